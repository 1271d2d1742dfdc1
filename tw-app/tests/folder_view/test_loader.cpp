// The listing tasks beside a pane's folder listing: archive folders from real TAR and ZIP
// files, folder-tree nodes and the shares of a browsed server.
#include "tw-app/folder_view/loader.hpp"

#include <gtest/gtest.h>

#include "tw-app/tests/folder_view/support.hpp"
#include "tw-app/tests/folder_view/zip_fixture.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

using test::spin_until;
using test::TempFolder;

// An empty member gives the address of the archive's root. list_archive_at parses the string back,
// so each listing also exercises the round trip through the address form.
std::string zip_address(const std::string& archive_uri, std::string_view member) {
  return collapse_slashes(ZipLocation{archive_uri, std::string(member)});
}

// The path must be absolute, since g_filename_to_uri returns null for a relative one and the
// string is built from its result unchecked. GLib allocates that result, hence the copy before
// g_free.
std::string uri_of(const std::string& path) {
  char* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(u);
  g_free(u);
  return out;
}

// What one listing delivered. Entries from all batches are joined, while the batch count tells "no
// batch came" apart from "an empty batch came".
struct Listed {
  bool done = false;
  ListingResult result;
  std::string notice;
  std::vector<Entry> entries;
  int batches = 0;
};

// Turns the callback-driven listing into a plain call by running the main loop until the finish
// callback has fired. The callbacks write into the local result by reference, so the task is held
// in this scope and, being declared later, is destroyed before it.
Listed list_archive_at(const std::string& address) {
  Listed out;
  auto zip = parse_zip_location(address);
  EXPECT_TRUE(zip && *zip);
  auto task = load_archive_folder(
      **zip,
      [&](std::vector<Entry> batch) {
        ++out.batches;
        for (Entry& e : batch) out.entries.push_back(std::move(e));
      },
      [&](ListingResult result, std::string notice) {
        out.result = std::move(result);
        out.notice = std::move(notice);
        // Set last, because the wait below ends on this flag and the result and notice must be in
        // place by then.
        out.done = true;
      });
  EXPECT_TRUE(spin_until([&] { return out.done; }));
  return out;
}

// The slash appended to folders lets one comparison check both name and kind. The order is kept as
// delivered, so callers can test it too.
std::vector<std::string> names_of(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.name + (e.is_dir ? "/" : ""));
  return out;
}

TEST(ArchiveFolder, TarMadeByTarListsFoldersAndFiles) {
  TempFolder src, out;
  src.mkdir("docs/deep");
  src.write("docs/deep/x.txt", "x");
  src.write("docs/b.txt", "bb");
  src.write("a.txt", "aaa");
  const std::string tar = (out.path() / "t.tar").string();
  // The spawn call takes mutable strings, so each argument is a GLib copy. The closing null ends
  // the list and is harmless in the freeing loop, as g_free ignores null. With -C the members are
  // stored relative to the source folder, as "a.txt" and "docs/...".
  gchar* argv[] = {g_strdup("tar"), g_strdup("-cf"), g_strdup(tar.c_str()), g_strdup("-C"),
                   g_strdup(src.path().c_str()), g_strdup("a.txt"), g_strdup("docs"), nullptr};
  // A true return only says that tar was started and waited for; the status, checked separately,
  // says whether it succeeded.
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                           nullptr));
  for (gchar* a : argv) g_free(a);
  ASSERT_EQ(status, 0);
  const std::string archive = uri_of(tar);

  Listed root = list_archive_at(zip_address(archive, ""));
  ASSERT_TRUE(root.result.has_value());
  EXPECT_EQ(root.batches, 1);
  EXPECT_EQ(names_of(root.entries), (std::vector<std::string>{"docs/", "a.txt"})) << "folders first";
  EXPECT_EQ(root.entries[1].size, 3u);
  // A folder entry's address ends in a slash, so it can be listed as it stands.
  EXPECT_EQ(root.entries[0].uri, zip_address(archive, "docs/"));

  // A folder named without its trailing slash lists that folder.
  Listed docs = list_archive_at(zip_address(archive, "docs"));
  ASSERT_TRUE(docs.result.has_value());
  std::vector<std::string> inside = names_of(docs.entries);
  // Sorted bytewise here, so this check does not depend on the delivered order: "b.txt" comes
  // before "deep/" although folders lead in the root check.
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(inside, (std::vector<std::string>{"b.txt", "deep/"}));

  // A member that exists but is a file differs in kind from one that is absent. The sentence holds
  // just the last part of the path: "docs/nothing" gives "nothing".
  struct Case {
    const char* member;
    ActionError::Kind kind;
    const char* sentence;
  } cases[] = {{"a.txt", ActionError::Kind::NotDirectory, "a.txt"},
               {"missing", ActionError::Kind::NotFound, "missing"},
               {"docs/nothing", ActionError::Kind::NotFound, "nothing"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    Listed failed = list_archive_at(zip_address(archive, c.member));
    ASSERT_FALSE(failed.result.has_value());
    EXPECT_EQ(failed.result.error().kind, c.kind);
    EXPECT_EQ(failed.result.error().sentence, c.sentence);
    EXPECT_TRUE(failed.entries.empty());
  }
}

TEST(ArchiveFolder, EveryFormatListsLikeAFolder) {
  TempFolder src, out;
  src.mkdir("docs");
  src.write("docs/b.txt", "bb");
  src.write("a.txt", "aaa");
  const std::string from = src.path().string();
  const std::string to = out.path().string();
  // With set -e the first failing tool ends the script, so the single status check covers all four
  // archives. The ISO takes the whole folder and needs -R to keep names such as "a.txt" as
  // written. The paths stand in single quotes and so must not contain one.
  const std::string script = "set -e; cd '" + from + "'; tar -czf '" + to + "/t.tar.gz' a.txt docs; tar -cJf '" + to +
                             "/t.tar.xz' a.txt docs; 7z a -bd '" + to + "/t.7z' a.txt docs >/dev/null; "
                             "genisoimage -quiet -R -o '" + to + "/t.iso' .";
  gchar* argv[] = {g_strdup("sh"), g_strdup("-c"), g_strdup(script.c_str()), nullptr};
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                           nullptr));
  for (gchar* a : argv) g_free(a);
  ASSERT_EQ(status, 0);
  for (const char* name : {"t.tar.gz", "t.tar.xz", "t.7z", "t.iso"}) {
    SCOPED_TRACE(name);
    const std::string archive = uri_of((out.path() / name).string());
    Listed root = list_archive_at(zip_address(archive, ""));
    ASSERT_TRUE(root.result.has_value()) << root.result.error().sentence;
    EXPECT_EQ(names_of(root.entries), (std::vector<std::string>{"docs/", "a.txt"}));
    Listed docs = list_archive_at(zip_address(archive, "docs/"));
    ASSERT_TRUE(docs.result.has_value());
    EXPECT_EQ(names_of(docs.entries), (std::vector<std::string>{"b.txt"}));
  }
}

TEST(ArchiveFolder, ZipMembersWithImpliedFoldersAndUnsafeNamesHidden) {
  TempFolder dir;
  // No member stands for "photos/" or "photos/2020/" themselves, so both folders must be derived
  // from the longer paths. "../evil.txt" climbs out of the root; it is left out and accounts for
  // the 1 in the notice.
  const std::string archive =
      uri_of(test::write_stored_zip(dir, "z.zip", {"photos/2020/a.jpg", "readme.txt", "../evil.txt", "photos/b.jpg"}));
  Listed root = list_archive_at(zip_address(archive, ""));
  ASSERT_TRUE(root.result.has_value());
  EXPECT_EQ(names_of(root.entries), (std::vector<std::string>{"photos/", "readme.txt"}));
  EXPECT_EQ(root.notice, "1 unsafe name or link is hidden.");
  Listed photos = list_archive_at(zip_address(archive, "photos/"));
  EXPECT_EQ(names_of(photos.entries), (std::vector<std::string>{"2020/", "b.jpg"}));
  EXPECT_EQ(photos.entries[1].size, 4u);
}

TEST(ArchiveFolder, DamagedArchiveIsAnErrorAndNothingShows) {
  TempFolder dir;
  const std::string archive = uri_of(dir.write("bad.zip", std::string(2048, 'x')).string());
  Listed listed = list_archive_at(zip_address(archive, ""));
  ASSERT_FALSE(listed.result.has_value());
  EXPECT_EQ(listed.result.error().kind, ActionError::Kind::Other);
  // Without a TAR suffix or signature it is read as ZIP; the detail goes to the debug log.
  EXPECT_EQ(listed.result.error().sentence, "The Compressed (zipped) Folder is invalid.");
  // The batch callback must not run at all before the failure, so no partial rows appear.
  EXPECT_EQ(listed.batches, 0);
}

TEST(TreeFolder, BatchesAppendToTheNodeStoreUntilItIsGone) {
  TempFolder dir;
  for (int i = 0; i < 5; ++i) dir.write("f" + std::to_string(i));
  GListStore* store = g_list_store_new(TW_TYPE_FILE_ITEM);
  append_entries(store, {test::file_entry("kept")});
  int appended = 0;
  auto task = load_tree_folder(dir.uri(), store, [&] { ++appended; });
  // One entry already there plus five files makes six. The number of batches is not fixed, so the
  // callback count below is only checked for at least one.
  ASSERT_TRUE(spin_until([&] { return g_list_model_get_n_items(G_LIST_MODEL(store)) == 6; }));
  EXPECT_GE(appended, 1);
  EXPECT_EQ(test::names(G_LIST_MODEL(store)).front(), "kept");
  g_object_unref(store);
  // A node dropped while its folder lists: the batches go nowhere.
  GListStore* gone = g_list_store_new(TW_TYPE_FILE_ITEM);
  int late = 0;
  // The task stays held to the end of the test, so what is tried is the loss of the store alone,
  // not of the task.
  auto orphan = load_tree_folder(dir.uri(), gone, [&] { ++late; });
  late = 0;  // what came before the drop (a listing already at hand) was the node's own
  g_object_unref(gone);
  // The condition is never true, so the loop runs for its whole limit and gives late batches the
  // chance to arrive.
  spin_until([] { return false; }, 1);
  EXPECT_EQ(late, 0);
}

TEST(ServerShares, DiscoveredSharesStayWhenTheServerRefusesToList) {
  TempFolder dir;
  const std::vector<DiscoveredService> services = {{"Media", "smb", "smb://nas/media"},
                                                   {"", "smb", "smb://nas/backup"}};
  const std::vector<Entry> entries = entries_of_services(services);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Media");
  // A service without a name is shown by its address.
  EXPECT_EQ(entries[1].name, "smb://nas/backup");
  EXPECT_TRUE(entries[0].is_virtual);

  // The row count is the two discovered services plus what the listing adds: 2 + 1 = 3 when the
  // folder holds "share-one". A refused listing is an error only when nothing was discovered.
  struct Case {
    const char* what;
    std::vector<DiscoveredService> services;
    std::optional<std::string> address;
    bool ok;
    std::size_t shown;
  } cases[] = {
      {"shares found, listing refused", services, dir.uri() + "/missing", true, 2},
      {"shares found, nothing to list", services, std::nullopt, true, 2},
      {"shares found, listing adds more", services, dir.uri(), true, 3},
      {"nothing found, listing refused", {}, dir.uri() + "/missing", false, 0},
  };
  // The cases hold only the folder's address, so the file may be written after them, but it must
  // exist before the loop lists the folder.
  dir.write("share-one");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t shown = 0;
    // Two layers: the outer optional says the task has finished, the inner result whether it
    // succeeded. The arrow in the check below reaches the inner one.
    std::optional<ListingResult> result;
    auto task = load_server_shares("nas", c.services, c.address, [&](std::vector<Entry> b) { shown += b.size(); },
                                   [&](ListingResult r) { result = std::move(r); });
    ASSERT_TRUE(spin_until([&] { return result.has_value(); }));
    EXPECT_EQ(result->has_value(), c.ok);
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
}  // namespace tw
