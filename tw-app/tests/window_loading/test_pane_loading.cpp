/*
 * Tests how a pane lists locations, using folders on disk, live watches and a host that records
 * what the pane asks of its owner. load_location and reload set the state at once while results
 * arrive through the main loop, so tests check the state right after the call and then spin until
 * `finished` reaches the expected count. To show that something does not happen, they keep the
 * loop turning for a fixed time and compare again. Address routing and error texts are checked
 * without a pane. main brings GTK up before the tests run.
 */
#include "tw-app/window/loading/pane_loading.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tw-core/tests/entry/fixture.hpp"
#include <fstream>

#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::spin_until;

// Records the pane's requests instead of carrying them out. Tests set `win`, `active` and
// `allow_step_back`; the counters and lists are what they read back.
struct FakeHost : LoadHost {
  GtkWindow* win = nullptr;
  bool active = true;
  bool allow_step_back = true;
  int finished = 0;
  int step_backs = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> navigations;
  std::vector<std::string> launched;
  std::vector<std::string> toasts;
  GtkWindow* window() override { return win; }
  bool is_active_pane() override { return active; }
  // A refresh is refused whatever the switch says, so a folder that vanishes under a listed pane
  // is left to the pane itself, which walks up to an ancestor.
  bool step_back_after_failure(const std::string&, bool refresh) override {
    if (refresh || !allow_step_back) return false;
    ++step_backs;
    return true;
  }
  void navigate(const std::string& a, std::optional<std::string> s) override { navigations.emplace_back(a, s); }
  void launch(const std::string& a) override { launched.push_back(a); }
  void show_toast(const std::string& t) override { toasts.push_back(t); }
  void load_finished(std::uint64_t) override { ++finished; }
  void update_watch_state() override {}
  std::uint32_t network_interval() override { return 60; }
  std::string location_title(const std::string& a) override { return location_display_path(a); }
};

std::string uri_of(const fs::path& p) {
  char* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
  std::string out(u);
  g_free(u);
  return out;
}

class PaneLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("pane-" + std::to_string(g_random_int()));
    fs::create_directories(root / "docs");
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) std::ofstream(root / "docs" / n) << n;
    // The folders were changed a moment ago, and a new watch lists such a folder again. Dating
    // them back keeps that extra listing out of the `finished` counts.
    for (const fs::path& folder : {root, root / "docs"}) test::date_back(folder);
    host.win = GTK_WINDOW(gtk_window_new());
  }
  void TearDown() override {
    gtk_window_destroy(host.win);
    std::error_code ec;
    // Gives a folder left at mode 0 its rights back so that it can be removed. In tests without a
    // `locked` folder this fails, which the error code takes without a throw.
    fs::permissions(root / "locked", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
  std::size_t count(PaneLoading& p) { return g_list_model_get_n_items(G_LIST_MODEL(p.store())); }
  fs::path root;
  FakeHost host;
  // The pane is built on `host` and `model`; as fixture members they outlive the pane, which is
  // local to the test body.
  FolderModel model;
};

TEST_F(PaneLoadingTest, ListsThenRefreshKeepsItemsAndSelection) {
  PaneLoading pane(host, model);
  pane.load_location(uri_of(root / "docs"), false);
  ASSERT_TRUE(spin_until([&] { return host.finished == 1; }));
  EXPECT_EQ(count(pane), 3u);
  EXPECT_TRUE(pane.stored_outcome().has_value());
  EXPECT_EQ(pane.state(), LoadState::Settled);
  ASSERT_NE(pane.watch(), nullptr);
  const std::uint64_t watch_id = pane.watch()->id();
  // g_list_model_get_item returns a new reference. This one keeps the object alive over the
  // refresh, so an equal pointer later means the same item and not a reused address. The
  // comparison below takes a second reference, hence two unrefs at the end.
  gpointer first = g_list_model_get_item(G_LIST_MODEL(pane.store()), 0);
  model.select_uris({uri_of(root / "docs" / "b.txt")});
  std::ofstream(root / "docs" / "d.txt") << "d";
  pane.reload();
  ASSERT_TRUE(spin_until([&] { return host.finished == 2; }));
  EXPECT_EQ(count(pane), 4u);
  EXPECT_EQ(g_list_model_get_item(G_LIST_MODEL(pane.store()), 0), first) << "unchanged items stay";
  EXPECT_EQ(model.selected_uris(), (std::vector<std::string>{uri_of(root / "docs" / "b.txt")}));
  EXPECT_EQ(pane.watch()->id(), watch_id) << "a refresh keeps the watch";
  g_object_unref(first);
  g_object_unref(first);
}

// A cancelled first listing leaves the pane unlisted (its tab lists again when shown); a
// cancelled refresh, or a cancelled new location, leaves the pane settled, no longer watched.
TEST_F(PaneLoadingTest, CancellingEndsUnlistedOrWithTheKeptListing) {
  PaneLoading pane(host, model);
  pane.load_location(uri_of(root / "docs"), false);
  ASSERT_EQ(pane.state(), LoadState::Loading);
  pane.cancel_loading();
  EXPECT_EQ(pane.state(), LoadState::Unlisted);
  EXPECT_EQ(pane.tab_load().state, TabLoadState::NeverListed);
  pane.load_location(uri_of(root / "docs"), false);
  ASSERT_TRUE(spin_until([&] { return host.finished == 1; }));
  pane.reload();
  // The state tells whether a listing is on show: once the first one is applied, a further load is
  // LoadingKept and not Loading, and cancelling it returns to Settled instead of Unlisted.
  ASSERT_EQ(pane.state(), LoadState::LoadingKept);
  pane.cancel_loading();
  EXPECT_EQ(pane.state(), LoadState::Settled);
  EXPECT_EQ(count(pane), 3u);
  // The folder's watch went with the load: a change there lists nothing again.
  EXPECT_EQ(pane.watch(), nullptr);
  const int finished = host.finished;
  std::ofstream(root / "docs" / "late.txt") << "x";
  // Turns the loop without blocking for 900 ms (the clock counts microseconds), time for a watch
  // that was still there to see the file and list again.
  const gint64 end = g_get_monotonic_time() + 900'000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(host.finished, finished);
  EXPECT_EQ(count(pane), 3u);

  // A new location over the settled listing runs over it too: stopped, the tab stays listed
  // (it takes drops as a listed one does), not never listed.
  pane.load_location(uri_of(root), false);
  ASSERT_EQ(pane.state(), LoadState::LoadingKept);
  pane.cancel_loading();
  EXPECT_EQ(pane.state(), LoadState::Settled);
  EXPECT_EQ(pane.tab_load().state, TabLoadState::Listed);
}

TEST_F(PaneLoadingTest, ChangesMadeElsewhereAppearLive) {
  PaneLoading pane(host, model);
  pane.load_location(uri_of(root / "docs"), false);
  ASSERT_TRUE(spin_until([&] { return host.finished == 1; }));
  g_usleep(200'000);
  std::ofstream(root / "docs" / "new.txt") << "x";
  ASSERT_TRUE(spin_until([&] { return count(pane) == 4u; }));
}

TEST_F(PaneLoadingTest, NewLocationDropsTheOldWatch) {
  PaneLoading pane(host, model);
  pane.load_location(uri_of(root / "docs"), false);
  ASSERT_TRUE(spin_until([&] { return host.finished == 1; }));
  // The id is kept, not the pointer, since a new watch could be placed at the address of the old
  // one.
  const std::uint64_t old_id = pane.watch()->id();
  pane.load_location(uri_of(root), false);
  ASSERT_TRUE(spin_until([&] { return host.finished == 2; }));
  EXPECT_NE(pane.watch()->id(), old_id);
  // A change in the old folder lists nothing again.
  const int finished = host.finished;
  std::ofstream(root / "docs" / "late.txt") << "x";
  const gint64 end = g_get_monotonic_time() + 900'000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(host.finished, finished);
  pane.load_location("tw:home", false);
  EXPECT_EQ(pane.watch(), nullptr) << "pages without listing drop the watch";
  EXPECT_EQ(pane.state(), LoadState::Settled);
}

TEST_F(PaneLoadingTest, VanishedFolderWalksUpToAnExistingAncestor) {
  fs::create_directories(root / "x" / "y");
  PaneLoading pane(host, model);
  pane.load_location(uri_of(root / "x" / "y"), false);
  ASSERT_TRUE(spin_until([&] { return host.finished == 1; }));
  // Removing `x` takes `y` along, so the walk has two missing levels to pass before it reaches
  // `root`. One toast is expected, not one per level.
  fs::remove_all(root / "x");
  pane.reload();
  ASSERT_TRUE(spin_until([&] { return !host.navigations.empty(); }));
  EXPECT_EQ(host.navigations.back().first, uri_of(root));
  ASSERT_EQ(host.toasts.size(), 1u);
  EXPECT_NE(host.toasts[0].find("is no longer accessible"), std::string::npos);
  // The walk ran with the tab settled: nothing was left for Stop, and the tab's record said so.
  EXPECT_EQ(pane.state(), LoadState::Settled);
  EXPECT_FALSE(pane.tab_load().under_way());
}

TEST_F(PaneLoadingTest, DeniedFolderStepsBackInsteadOfFailing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::create_directories(root / "locked");
  // Mode 0 refuses the reading of the folder. Root is not bound by it, hence the skip above.
  chmod((root / "locked").c_str(), 0);
  PaneLoading pane(host, model);
  host.allow_step_back = true;
  pane.load_location(uri_of(root / "locked"), false);
  ASSERT_TRUE(spin_until([&] { return host.step_backs == 1; }));
  EXPECT_TRUE(pane.stored_outcome().has_value()) << "nothing recorded for the note page";
  // The first location of a tab cannot be stepped back from: the note page shows it.
  host.allow_step_back = false;
  pane.load_location(uri_of(root / "locked"), false);
  // Waits for the recorded failure as well as a finish, because a finish alone might stem from the
  // load that was stepped back from.
  ASSERT_TRUE(spin_until([&] { return host.finished >= 1 && !pane.stored_outcome().has_value(); }));
  EXPECT_EQ(pane.stored_outcome().error().kind, ActionError::Kind::PermissionDenied);
  EXPECT_EQ(pane.watch(), nullptr) << "a failed load drops the watch";
}

TEST_F(PaneLoadingTest, FileAddressFromOutsideIsRevealedNotLaunched) {
  PaneLoading pane(host, model);
  const std::string file = uri_of(root / "docs" / "a.txt");
  // The same address is loaded twice with different origins. From outside, the pane navigates to
  // the parent folder and names the file to select; typed, the file is launched.
  pane.load_location(file, false, LoadOrigin::Outside);
  ASSERT_TRUE(spin_until([&] { return !host.navigations.empty(); }));
  EXPECT_TRUE(host.launched.empty());
  EXPECT_EQ(host.navigations[0].first, uri_of(root / "docs"));
  EXPECT_EQ(host.navigations[0].second, file);
  pane.load_location(file, false, LoadOrigin::Typed);
  ASSERT_TRUE(spin_until([&] { return !host.launched.empty(); }));
  EXPECT_EQ(host.launched[0], file);
}

// A reload asked for while the folder still lists does not restart it: the running listing is
// applied, then the folder is listed once more over it.
TEST_F(PaneLoadingTest, AReloadDuringALoadListsOnceMoreAfterIt) {
  fs::create_directories(root / "big");
  // 4000 files make the listing last long enough for the reload below to fall into it.
  for (int i = 0; i < 4000; ++i) std::ofstream(root / "big" / ("f" + std::to_string(i)));
  test::date_back(root / "big");  // else the new watch lists a just-changed folder again
  PaneLoading pane(host, model);
  pane.load_location(uri_of(root / "big"), false);
  ASSERT_EQ(pane.state(), LoadState::Loading);
  pane.reload();
  EXPECT_TRUE(pane.reload_after_load());
  ASSERT_TRUE(spin_until([&] { return host.finished >= 1; }));
  EXPECT_EQ(count(pane), 4000u) << "the first listing is applied";
  // Read with no turn of the loop after the first finish, so the second listing is caught while it
  // still runs.
  EXPECT_EQ(pane.state(), LoadState::LoadingKept) << "and listed again over what it shows";
  ASSERT_TRUE(spin_until([&] { return host.finished == 2; }));
  EXPECT_EQ(pane.state(), LoadState::Settled);
  EXPECT_FALSE(pane.reload_after_load());
  EXPECT_EQ(count(pane), 4000u);
  const gint64 end = g_get_monotonic_time() + 300'000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(host.finished, 2) << "listed once more, not again and again";
}

// A listed local folder goes to the desktop's recent files under this program's name and its
// installed command, not the process's program name; an administrator's address never does.
TEST_F(PaneLoadingTest, AListedFolderIsAddedToTheRecentFilesWithTheProgramsCommand) {
  if (g_get_prgname() == nullptr) g_set_prgname("io.orvalend.ListingTest");  // as a started program has
  PaneLoading pane(host, model);
  const std::string docs = uri_of(root / "docs");
  pane.load_location(docs, false);
  ASSERT_TRUE(spin_until([&] { return host.finished == 1; }));
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  // The recent list is updated through the main loop, so the entry is waited for and not read at
  // once.
  ASSERT_TRUE(spin_until([&] { return gtk_recent_manager_has_item(recent, docs.c_str()) != FALSE; }));
  GtkRecentInfo* info = gtk_recent_manager_lookup_item(recent, docs.c_str(), nullptr);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(gtk_recent_info_get_mime_type(info), "inode/directory");
  const char* exec = nullptr;
  ASSERT_TRUE(gtk_recent_info_get_application_info(info, "Tidewell", &exec, nullptr, nullptr));
  // `exec` points into `info`, so it has to be compared before the unref below.
  EXPECT_EQ(std::string(exec), "tidewell " + docs) << "the command's %u, as GTK reads it";
  gtk_recent_info_unref(info);

  add_recent_location("admin:///root/secret");
  add_recent_location(uri_of(root));  // written after it, so the admin address had its turn
  ASSERT_TRUE(spin_until([&] { return gtk_recent_manager_has_item(recent, uri_of(root).c_str()) != FALSE; }));
  EXPECT_FALSE(gtk_recent_manager_has_item(recent, "admin:///root/secret"));
}

TEST_F(PaneLoadingTest, StaleResultsAreDropped) {
  for (int i = 0; i < 2000; ++i) std::ofstream(root / ("f" + std::to_string(i)));
  PaneLoading pane(host, model);
  // The next load starts while the 2000 files of this one are still being listed. This one must
  // neither count as finished nor add rows: one finish and the three files of `docs` are expected,
  // also after 300 ms more.
  pane.load_location(uri_of(root), false);
  pane.load_location(uri_of(root / "docs"), false);
  ASSERT_TRUE(spin_until([&] { return host.finished == 1; }));
  const gint64 end = g_get_monotonic_time() + 300'000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(host.finished, 1);
  EXPECT_EQ(count(pane), 3u) << "nothing of the first listing reaches the pane";
}

// Which listing fills the pane: a known computer only for an SMB server address, a malformed
// archive address as any folder.
TEST(ListingRoad, EachAddressGoesToItsListing) {
  // An archive address writes the slashes of the archive's own URI as %2F, so the first plain
  // slash starts the path inside. `known_computer` changes the road for a bare SMB server, with or
  // without the closing slash; with a share after it, or with sftp, the result is still Folder.
  const struct {
    const char* address;
    bool known_computer;
    ListingRoad road;
  } cases[] = {
      {"network:///", false, ListingRoad::NetworkPage},
      {"network:///", true, ListingRoad::NetworkPage},
      {"smb://nas", true, ListingRoad::KnownComputer},
      {"smb://nas/", true, ListingRoad::KnownComputer},
      {"smb://nas", false, ListingRoad::Folder},
      {"smb://nas/share", true, ListingRoad::Folder},
      {"sftp://nas/", true, ListingRoad::Folder},
      {"tw:gallery", false, ListingRoad::Gallery},
      {"tw:recent-locations", false, ListingRoad::RecentLocations},
      {"tw-zip:file%3A%2F%2F%2Ftmp%2Fa.zip/docs/", false, ListingRoad::Archive},
      {"tw-zip:file%3A%2F%2F%2Ftmp%2Fa.zip/", false, ListingRoad::Archive},
      {"tw-zip:nothing-inside", false, ListingRoad::Folder},
      {"tw-zip:file%3A%2F%2F%2Ftmp%2Fa.zip/q?x", false, ListingRoad::Folder},
      {"file:///tmp", false, ListingRoad::Folder},
  };
  for (const auto& c : cases)
    EXPECT_EQ(listing_road(c.address, c.known_computer), c.road) << c.address << " " << c.known_computer;
}

// A host whose discovery knows one server; its SMB address is served from a local folder, so a
// listing that asks the network shows what that folder holds.
struct KnownServerHost : FakeHost {
  std::optional<std::vector<DiscoveredService>> discovered_services(const std::string& address) override {
    // The comparison is exact, closing slash included, so the test has to load the address in this
    // form; others get no record.
    if (address != "smb://tw-known/") return std::nullopt;
    return std::vector<DiscoveredService>{{"Projects", "smb", "smb://tw-known/projects"},
                                          {"Web files", "dav", "dav://tw-known/files"}};
  }
};

TEST_F(PaneLoadingTest, AKnownComputerAndAMalformedArchiveTakeTheirOwnListings) {
  fs::create_directories(root / "served" / "stray");
  // The scheme handler has no captures and stays registered for the process, so the folder it
  // serves is a static. It is assigned on each run while the registration happens once: a repeated
  // run points the existing handler to its new folder.
  static std::string served;
  served = uri_of(root / "served");
  static const bool registered = g_vfs_register_uri_scheme(
      g_vfs_get_default(), "smb",
      [](GVfs*, const char* identifier, gpointer) -> GFile* {
        return std::string_view(identifier).starts_with("smb://tw-known") ? g_file_new_for_uri(served.c_str())
                                                                           : nullptr;
      },
      nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(registered);
  KnownServerHost known;
  known.win = host.win;
  const auto names = [&](PaneLoading& pane) {
    std::vector<std::string> out;
    for (guint i = 0; i < g_list_model_get_n_items(G_LIST_MODEL(pane.store())); ++i) {
      // The item comes with a reference of its own, which `adopt` takes over.
      Ref<TwFileItem> item = adopt(TW_FILE_ITEM(g_list_model_get_item(G_LIST_MODEL(pane.store()), i)));
      out.push_back(file_item::entry(item.get()).entry.name);
    }
    // Sorted so that the checks do not depend on the store's order.
    std::ranges::sort(out);
    return out;
  };
  {
    PaneLoading pane(known, model);
    pane.load_location("smb://tw-known/", false);
    ASSERT_TRUE(spin_until([&] { return known.finished == 1; }));
    EXPECT_TRUE(pane.stored_outcome().has_value());
    // `stray` exists only in the served folder, so its absence here tells that the folder was not
    // listed.
    EXPECT_EQ(names(pane), (std::vector<std::string>{"Projects", "Web files"})) << "only the record's shares";
  }
  {
    // The same address with nothing discovered is listed as any folder.
    PaneLoading pane(host, model);
    pane.load_location("smb://tw-known/", false);
    ASSERT_TRUE(spin_until([&] { return host.finished == 1; }));
    EXPECT_EQ(names(pane), (std::vector<std::string>{"stray"}));
  }
  {
    PaneLoading pane(host, model);
    pane.load_location("tw-zip:nothing-inside", false);
    // `host` already counted the finish of the block before, so this load is its second.
    ASSERT_TRUE(spin_until([&] { return host.finished == 2; }));
    ASSERT_FALSE(pane.stored_outcome().has_value());
    EXPECT_NE(pane.stored_outcome().error().sentence, "This is not a location inside a ZIP.")
        << "the folder listing's own failure, not the archive parser's";
  }
}

TEST(NetworkError, RecognisedFailuresAndTexts) {
  auto info = network_error_of({ActionError::Kind::NotFound, "smb://x: The network path was not found."});
  ASSERT_TRUE(info);
  EXPECT_EQ(static_cast<std::uint32_t>(info->code), 0x80070035u);
  EXPECT_EQ(network_error_details_text(*info), "Error code: 0x80070035\nThe network path was not found.");
  EXPECT_FALSE(network_error_of({ActionError::Kind::PermissionDenied, "The network path was not found."}));
  EXPECT_FALSE(network_error_of({ActionError::Kind::Other, "Access is denied."}));
  EXPECT_EQ(denied_location_message("/x"), "/x is not accessible.\n\nAccess is denied.");
  EXPECT_TRUE(is_sftp_server_root("sftp://host/"));
  EXPECT_FALSE(is_sftp_server_root("sftp://host/home"));
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // The fixture builds windows, so GTK has to be up before any test runs; gtk_init ends the
  // program when there is no display.
  gtk_init();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
