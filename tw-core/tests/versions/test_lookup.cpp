// Finding an item's earlier versions in snapshot folders made on disk and read through GIO,
// and in an SMB share's shadow copies (the share is a local folder seen under an smb address,
// the server's answer a stand-in list).
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tw-core/network/shadow_copies.hpp"
#include "tw-core/versions/lookup.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Reads smb://nas/share/... from a local folder, answering in smb addresses.
class ShareLister final : public VersionLister {
 public:
  // Both prefixes come without a slash at the end. What follows either one then begins with a
  // slash and can be put behind the other.
  ShareLister(std::string share, std::string folder) : share_(std::move(share)), folder_(std::move(folder)) {}
  std::expected<Listing, ActionError> list(std::string_view address, std::size_t limit,
                                           GCancellable* cancellable) override {
    // The address is translated on the way in and the entries on the way out, so the lookup sees
    // nothing but smb addresses. An error passes through as it is.
    auto listing = gio_.list(local(address), limit, cancellable);
    if (listing)
      for (auto& entry : listing->entries) entry.uri = remote(entry.uri);
    return listing;
  }
  std::expected<Entry, ActionError> query(std::string_view address, GCancellable* cancellable) override {
    ++queries;
    auto entry = gio_.query(local(address), cancellable);
    if (entry) entry->uri = remote(entry->uri);
    return entry;
  }
  int queries = 0;

 private:
  std::string local(std::string_view address) const {
    return address.starts_with(share_) ? folder_ + std::string(address.substr(share_.size())) : std::string(address);
  }
  std::string remote(std::string_view uri) const {
    return uri.starts_with(folder_) ? share_ + std::string(uri.substr(folder_.size())) : std::string(uri);
  }
  GioVersionLister gio_;
  std::string share_, folder_;
};

class StandInShadowCopies final : public ShadowCopyProvider {
 public:
  explicit StandInShadowCopies(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}
  std::string describe() const override { return "stand-in"; }
  // Gives the same tokens for whatever address is asked, in the order the test listed them, valid
  // or not.
  std::expected<ShadowCopyList, ShadowCopyError> list(std::string_view, GCancellable*) override {
    ++calls;
    return ShadowCopyList{tokens_, false};
  }
  // Lets a test tell whether the server was asked at all, which the versions found would not show.
  int calls = 0;

 private:
  std::vector<std::string> tokens_;
};

// Gives each test its own folder on disk, with a state folder inside for the service to keep its
// settings in. Nothing carries over from one test to another.
class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    char* dir = g_dir_make_tmp("tw-lookup-XXXXXX", nullptr);
    root_ = fs::path(dir);
    g_free(dir);
    fs::create_directories(root_ / "state");
  }
  void TearDown() override {
    // A test may have taken all access from a folder, and remove_all would fail there. The
    // iterator hands out a folder before going into it, so access is back in time. Links are left
    // out because changing permissions through a link would change its target.
    for (auto& p : fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied))
      if (p.is_directory() && !p.is_symlink()) fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  void make_file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  // Joins without escaping, so the bytes of the path stand in the address as they are.
  std::string uri(const fs::path& path) const { return "file://" + path.string(); }
  // Keeps the order of the result, so comparing with a list checks the sorting as well as the
  // names.
  std::vector<std::string> snapshots(const VersionsLookup& found) const {
    std::vector<std::string> out;
    for (const auto& v : found.versions) out.push_back(v.snapshot);
    return out;
  }
  // Passes no cancellable; the test about cancelling calls version_lookup itself.
  std::expected<VersionsLookup, VersionsError> look(VersionsService& service, VersionLister& lister,
                                                    const std::string& address, bool is_folder) {
    return version_lookup(service, lister, address, is_folder, nullptr);
  }

  fs::path root_;
  GioVersionLister gio_;
};

TEST_F(Lookup, AFileBesideItsSnapshotFolders) {
  const fs::path data = root_ / "data";
  make_file(data / "a.txt");
  make_file(data / ".snapshot" / "h2" / "a.txt");
  fs::create_directories(data / ".snapshot" / "h1");
  fs::create_symlink("/nowhere", data / ".snapshot" / "h1" / "a.txt");  // a link is a version too
  fs::create_directories(data / ".snapshot" / "h0");                     // no a.txt: no version
  fs::create_directory_symlink(data / ".snapshot" / "h2", data / ".snapshot" / "h3");  // skipped
  VersionsService service(root_ / "state");
  auto found = look(service, gio_, uri(data / "a.txt"), false);
  ASSERT_TRUE(found) << found.error().message();
  // Names come in descending order, h2 before h1. h0 lacks the item and h3 is a link to a
  // snapshot, so neither counts.
  EXPECT_EQ(snapshots(*found), (std::vector<std::string>{"h2", "h1"}));
  for (const auto& v : found->versions) EXPECT_EQ(v.source_address, uri(data / ".snapshot"));
  // Three addresses belong to a version: the item inside the snapshot, the snapshot folder to
  // browse, and the collection that holds the snapshots.
  EXPECT_EQ(found->versions[0].entry.uri, uri(data / ".snapshot" / "h2" / "a.txt"));
  EXPECT_EQ(found->versions[0].browse_address, uri(data / ".snapshot" / "h2"));
  EXPECT_TRUE(found->versions[0].folder_time);
  EXPECT_FALSE(found->truncated);
  EXPECT_EQ(found->readable_collections, std::vector<std::string>{uri(data / ".snapshot")});
  // The folder read once is a snapshot root from now on, for the write guard too.
  EXPECT_TRUE(service.remembered_roots().contains(uri(data / ".snapshot")));
  // Both missing built-in folders were problems of their own.
  EXPECT_EQ(found->problems.size(), 2u);
}

TEST_F(Lookup, AFolderLooksInsideItselfAFileBesideItself) {
  // The folder sub has a collection of its own and also appears in a snapshot of its parent, so
  // the result tells which of the two places was searched.
  const fs::path data = root_ / "data";
  make_file(data / ".zfs" / "snapshot" / "daily" / "sub" / "b.txt");
  make_file(data / "sub" / ".zfs" / "snapshot" / "inner" / "b.txt");
  make_file(data / "sub" / "b.txt");
  // This layout has one more level: the content of snapshot 7 lies in 7/snapshot, not in 7 itself.
  fs::create_directories(data / ".snapshots" / "7" / "snapshot" / "sub");
  VersionsService service(root_ / "state");
  auto folder = look(service, gio_, uri(data / "sub"), true);
  ASSERT_TRUE(folder);
  EXPECT_EQ(snapshots(*folder), std::vector<std::string>{"inner"}) << "the folder itself is the base";
  // For a file the search starts in its parent, here sub, so it meets the same collection as the
  // folder did.
  auto file = look(service, gio_, uri(data / "sub" / "b.txt"), false);
  ASSERT_TRUE(file);
  EXPECT_EQ(snapshots(*file), std::vector<std::string>{"inner"});
  auto of_data = look(service, gio_, uri(data), true);
  ASSERT_TRUE(of_data);
  EXPECT_EQ(snapshots(*of_data), (std::vector<std::string>{"daily", "7"}));
  // Browsing opens the inner snapshot folder, while the version is still named 7 and its source
  // remains the .snapshots folder.
  EXPECT_EQ(of_data->versions[1].browse_address, uri(data / ".snapshots" / "7" / "snapshot"));
  EXPECT_EQ(of_data->versions[1].source_address, uri(data / ".snapshots"));
}

TEST_F(Lookup, NamesSortAsBytesAndLimitsLeaveTheRestOut) {
  const fs::path data = root_ / "data";
  for (const char* name : {"9", "10"}) make_file(data / ".snapshot" / name / "a.txt");
  VersionsService service(root_ / "state");
  // No live a.txt was made: an item that is gone can still have its versions found.
  auto few = look(service, gio_, uri(data / "a.txt"), false);
  ASSERT_TRUE(few);
  // In descending byte order "9" comes before "10", because the first characters decide and 9 is
  // greater than 1. Sorted as numbers they would be the other way round.
  EXPECT_EQ(snapshots(*few), (std::vector<std::string>{"9", "10"}));

  // With the two from above there are now 152 snapshots holding the file; 100 are returned and the
  // rest is reported as left out.
  for (int i = 0; i < 150; ++i) make_file(data / ".snapshot" / std::format("s{:03}", i) / "a.txt");
  auto many = look(service, gio_, uri(data / "a.txt"), false);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->versions.size(), 100u);
  EXPECT_TRUE(many->truncated);
}

// Reaching the hundredth version is the limit: the list says so even with no listed entry left.
TEST_F(Lookup, TheHundredthVersionMarksTheListTruncated) {
  const fs::path data = root_ / "data";
  for (int i = 0; i < 100; ++i) make_file(data / ".snapshot" / std::format("s{:03}", i) / "a.txt");
  VersionsService service(root_ / "state");
  auto found = look(service, gio_, uri(data / "a.txt"), false);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->versions.size(), 100u);
  EXPECT_TRUE(found->truncated);
  // One snapshot fewer gives 99 versions, below the limit, so the list is complete again.
  fs::remove_all(data / ".snapshot" / "s099");
  auto fewer = look(service, gio_, uri(data / "a.txt"), false);
  ASSERT_TRUE(fewer);
  EXPECT_EQ(fewer->versions.size(), 99u);
  EXPECT_FALSE(fewer->truncated);
}

TEST_F(Lookup, AtMostEightProblemsAreKept) {
  // Snapshot folders whose names are no item names: a problem each, no version.
  const fs::path data = root_ / "data";
  make_file(data / "a.txt");
  // The name is a p, a backslash and a digit: the file system allows it, but it is refused as an
  // item name. Nine of these and the absent .snapshot folder make at least ten problems, of which
  // eight stay.
  for (int i = 0; i < 9; ++i) make_file(data / ".zfs" / "snapshot" / std::format("p\\{}", i) / "a.txt");
  VersionsService service(root_ / "state");
  auto found = look(service, gio_, uri(data / "a.txt"), false);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->versions.empty());
  // Stops the test on another count, as the lines below index into the list.
  ASSERT_EQ(found->problems.size(), 8u);
  // The absent .snapshot folder is the first problem, so it was tried before .zfs/snapshot, where
  // the refused names are.
  EXPECT_EQ(found->problems[0], uri(data / ".snapshot") + ": The system cannot find the file specified.");
  EXPECT_TRUE(found->problems[1].ends_with(": A name cannot contain slashes or control characters.")) << found->problems[1];
}

// The folders on the way to the item only have to be folders; the item may be anything. The
// shortcut for local folders finds what a lister that only queries finds, with the same
// problems, also past a folder it may not look into.
TEST_F(Lookup, TheWayToTheItemPassesOnlyThroughFolders) {
  // Each folder in kept is a snapshot that differs on the way to a/b/c.txt. In whole everything is
  // in place, and in folder-item the item itself is a folder, which is allowed. In file, a is a
  // regular file; in link, a is a link to a folder; in missing, b does not exist. These three give
  // no version. In shut the item exists, but a may not be entered.
  const fs::path data = root_ / "data", kept = root_ / "kept";
  make_file(data / "a" / "b" / "c.txt");
  make_file(kept / "whole" / "a" / "b" / "c.txt");
  fs::create_directories(kept / "folder-item" / "a" / "b" / "c.txt");
  make_file(kept / "file" / "a");
  fs::create_directories(kept / "link");
  fs::create_directory_symlink(kept / "whole" / "a", kept / "link" / "a");
  fs::create_directories(kept / "missing" / "a");
  make_file(kept / "shut" / "a" / "b" / "c.txt");
  const bool shut = ::geteuid() != 0;  // the administrator looks into every folder
  if (shut) fs::permissions(kept / "shut" / "a", fs::perms::none);
  VersionsService service(root_ / "state");
  // Maps data to kept: the path below data, a/b/c.txt, is looked for inside each direct subfolder
  // of kept.
  ASSERT_TRUE(write_snapshot_sources(service, {*SnapshotSource::from_texts(uri(data), uri(kept), SnapshotLayout::Direct)}));
  // Its prefixes match no address used here, so nothing is translated and it reads the same
  // folders as gio_, but as another kind of lister.
  ShareLister queries_only("smb://unused", "file:///unused");
  auto fast = look(service, gio_, uri(data / "a" / "b" / "c.txt"), false);
  auto plain = look(service, queries_only, uri(data / "a" / "b" / "c.txt"), false);
  ASSERT_TRUE(fast && plain);
  // Descending by name again. The administrator can enter shut, so it then stands between whole
  // and folder-item.
  const std::vector<std::string> expected =
      shut ? std::vector<std::string>{"whole", "folder-item"} : std::vector<std::string>{"whole", "shut", "folder-item"};
  EXPECT_EQ(snapshots(*fast), expected);
  EXPECT_EQ(snapshots(*plain), expected);
  EXPECT_EQ(fast->problems, plain->problems);
  EXPECT_EQ(fast->versions[1].entry.kind, EntryKind::Directory);
  // Folders whose names the address escapes are found on the way as well.
  make_file(data / "caf\xc3\xa9 %" / "d.txt");
  make_file(kept / "whole" / "caf\xc3\xa9 %" / "d.txt");
  auto escaped = look(service, gio_, uri(data / "caf\xc3\xa9 %" / "d.txt"), false);
  ASSERT_TRUE(escaped);
  EXPECT_EQ(snapshots(*escaped), std::vector<std::string>{"whole"});
}

TEST_F(Lookup, AUserSourceCoversItsLiveFolder) {
  const fs::path live = root_ / "live", kept = root_ / "kept";
  make_file(live / "docs" / "a.txt");
  // This would be found beside the file if the user's source did not take its place.
  make_file(live / "docs" / ".snapshot" / "builtin" / "a.txt");
  make_file(kept / "monday" / "docs" / "a.txt");
  // A snapshot without docs/a.txt, so tuesday must not turn up in the result.
  make_file(kept / "tuesday" / "other.txt");
  VersionsService service(root_ / "state");
  // Only the part below live is carried over: live/docs/a.txt is looked for as docs/a.txt in each
  // subfolder of kept.
  ASSERT_TRUE(write_snapshot_sources(service, {*SnapshotSource::from_texts(uri(live), uri(kept), SnapshotLayout::Direct)}));
  auto found = look(service, gio_, uri(live / "docs" / "a.txt"), false);
  ASSERT_TRUE(found);
  EXPECT_EQ(snapshots(*found), std::vector<std::string>{"monday"}) << "the built-in folder is not scanned";
  ASSERT_EQ(found->covering_sources.size(), 1u);
  EXPECT_EQ(found->versions[0].entry.uri, uri(kept / "monday" / "docs" / "a.txt"));
}

TEST_F(Lookup, ShadowCopiesOfAShareComeFirst) {
  const fs::path share = root_ / "share";
  make_file(share / "docs" / "a.txt");
  // Ordinary folders named like shadow copy tokens, directly under the share's root, so that a
  // path through a token can be opened on a local disk.
  make_file(share / "@GMT-2024.01.02-03.04.05" / "docs" / "a.txt");
  make_file(share / "@GMT-2025.01.02-03.04.05" / "docs" / "a.txt");
  make_file(share / ".snapshot" / "builtin" / "docs" / "a.txt");
  ShareLister lister("smb://nas/share", uri(share));
  const std::string item = "smb://nas/share/docs/a.txt";
  const std::string valid_a = "@GMT-2024.01.02-03.04.05", valid_b = "@GMT-2025.01.02-03.04.05";

  // Two valid tokens of three: only the shadow copies count.
  auto provider = std::make_shared<StandInShadowCopies>(std::vector<std::string>{valid_b, "@GMT-2024.1.2-03.04.05", valid_a});
  VersionsService service(root_ / "state", provider);
  auto found = look(service, lister, item, false);
  ASSERT_TRUE(found);
  // The middle token writes month and day without leading zeros and is dropped. The valid ones
  // have a fixed width, so descending order by name is also newest first.
  EXPECT_EQ(snapshots(*found), (std::vector<std::string>{valid_b, valid_a}));
  // The token becomes one folder name below the share's root, with @ escaped as %40.
  EXPECT_EQ(found->versions[0].browse_address, "smb://nas/share/%40GMT-2025.01.02-03.04.05");
  EXPECT_EQ(found->versions[0].source_address, "smb://nas/share");
  // Unlike a version from a snapshot folder on disk, for which the first test expects this to be
  // set.
  EXPECT_FALSE(found->versions[0].folder_time);

  // None listed: the four names under the share root are scanned.
  VersionsService none(root_ / "state", std::make_shared<StandInShadowCopies>(std::vector<std::string>{}));
  // The snapshot folder is looked for at the root of the share, not beside the file, so the rest
  // of the path, docs/a.txt, is found below builtin.
  auto scanned = look(none, lister, item, false);
  ASSERT_TRUE(scanned);
  EXPECT_EQ(snapshots(*scanned), std::vector<std::string>{"builtin"});

  // Inside a snapshot already, or inside a user source: the server is not asked.
  for (const char* inside : {"smb://nas/share/%23snapshot/x/docs/a.txt", "smb://nas/share/.snapshot/builtin/docs/a.txt"}) {
    // Taken anew for each address, because the lookups above have already raised the count.
    const int before = provider->calls;
    // It is enough that the lookup succeeds; it may find nothing, as for the %23snapshot folder,
    // which was never made.
    ASSERT_TRUE(look(service, lister, inside, false));
    EXPECT_EQ(provider->calls, before) << inside;
  }
  // The source covers docs and so the item too. Its snapshot folder was never created, yet the
  // lookup still succeeds and the shadow copies are not tried instead.
  ASSERT_TRUE(write_snapshot_sources(service, {*SnapshotSource::from_texts("smb://nas/share/docs", uri(root_ / "kept"),
                                                                           SnapshotLayout::Direct)}));
  const int before = provider->calls;
  ASSERT_TRUE(look(service, lister, item, false));
  EXPECT_EQ(provider->calls, before);
}

TEST_F(Lookup, ACancelOrAnUnusableAddressEndsIt) {
  // A version that could be found, so an error can only come from the cancelling.
  make_file(root_ / "data" / ".snapshot" / "h1" / "a.txt");
  VersionsService service(root_ / "state");
  GCancellable* cancel = g_cancellable_new();
  // Cancelled before the lookup begins, which makes the outcome independent of timing.
  g_cancellable_cancel(cancel);
  auto cancelled = version_lookup(service, gio_, uri(root_ / "data" / "a.txt"), false, cancel);
  // Released before the assertions, since a failing ASSERT leaves the test at once and would skip
  // it.
  g_object_unref(cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind(), VersionsError::Kind::Cancelled);
  // A file address that names a host is no local path, so it ends the lookup with a message
  // instead of an empty result.
  auto unusable = look(service, gio_, "file://server/share/a", false);
  ASSERT_FALSE(unusable);
  EXPECT_EQ(unusable.error().kind(), VersionsError::Kind::Message);
}

TEST(ShareRoots, FromAddresses) {
  const struct {
    const char* address;
    std::optional<std::string> root;
  } cases[] = {
      {"smb://nas/share/a/b", "smb://nas/share"},
      {"SMB://NAS:4450/Share", "smb://NAS:4450/Share"},
      {"smb://nas/", std::nullopt},
      {"sftp://nas/share/a", std::nullopt},
      {"file:///share/a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(smb_share_root(c.address), c.root) << c.address;
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST_F(Lookup, ARestoredCopyNeverGoesIntoASnapshot) {
  VersionsService service(root_ / "state");
  const std::string kept = "file://" + (root_ / "kept").string();
  // Has to be stored before the cases run: this source is what makes kept/monday a place inside a
  // snapshot.
  ASSERT_TRUE(write_snapshot_sources(service, {*SnapshotSource::from_texts(uri(root_ / "live"), kept, SnapshotLayout::Direct)}));
  const struct {
    std::string text;
    std::optional<std::string> destination;  // none: refused as inside a snapshot
  } cases[] = {
      {"~/restored", "file://" + (root_ / "home" / "restored").string()},
      {uri(root_ / "out"), uri(root_ / "out")},
      {"/mnt/data/.snapshot/hourly.1", std::nullopt},
      {kept + "/monday", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_restore_destination(service, c.text, (root_ / "home").string());
    if (c.destination) {
      // Also fails if parsed holds an error, since an error never equals a text.
      EXPECT_EQ(parsed, *c.destination) << c.text;
    } else {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error().message(), "Choose a folder outside the snapshot collection.") << c.text;
    }
  }
  // An address that cannot be used is an error of its own, reported before any question of
  // snapshots.
  auto unusable = parse_restore_destination(service, "file://server/share", "/home");
  ASSERT_FALSE(unusable);
  EXPECT_EQ(unusable.error().kind(), VersionsError::Kind::Message);
}

}  // namespace
}  // namespace tw
