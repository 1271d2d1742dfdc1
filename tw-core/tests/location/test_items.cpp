// Item locations, operation operands and the previous-version check.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/previous_version.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The strict normaliser's sentence. The item normaliser gives the same one when it cannot keep an
// address's bytes, so the tests below compare against a single text.
constexpr const char* kUtf8 = "Percent-encoded text in the address must be valid UTF-8.";

TEST(ItemLocations, KeepsTheItemsOwnBytes) {
  // An item's name may hold bytes that are not UTF-8, such as a lone %E9, and these must survive
  // so that the address still finds the file. The rest is still put in normal form: scheme and
  // server in lower case, a raw space written as %20.
  const std::pair<const char*, const char*> accepted[] = {
      {"file:///tmp/caf%E9", "file:///tmp/caf%E9"},
      {"FILE:///tmp/caf%E9", "file:///tmp/caf%E9"},
      {"file:///tmp/a%01", "file:///tmp/a%01"},
      {"file:///tmp/a b%FF", "file:///tmp/a%20b%FF"},
      {"smb://NAS/share/x%FF", "smb://nas/share/x%FF"},
      {"file:///tmp/ok", "file:///tmp/ok"},
  };
  for (auto [in, out] : accepted)
    EXPECT_EQ(normalise_item_location(in).value_or("<refused>"), out) << in;
  // The strict normaliser refuses the very address that the item normaliser accepted in the first
  // row.
  EXPECT_EQ(normalise_location("file:///tmp/caf%E9").error_or(""), kUtf8);

  // Keeping raw bytes is allowed just where nothing else in the address would need rewriting in a
  // way that changes its structure. An escaped slash, a trailing slash, a "." part, an escaped
  // backslash on SMB, a NUL or a host in a file address each bring back the UTF-8 refusal, while a
  // query keeps its own sentence.
  const std::pair<const char*, const char*> refused[] = {
      {"file:///tmp/a%2Fb%FF", kUtf8},
      {"file:///tmp/x%FF/", kUtf8},
      {"file:///tmp/./x%FF", kUtf8},
      {"smb://nas/share/a%5Cb%FF", kUtf8},
      {"file:///tmp/a%00%FF", kUtf8},
      {"file:///tmp/a%FF?x",
       "In a URL, encode “?” as %3F and “#” as %23, or enter a normal file/UNC path."},
      {"file://host/x%FF", kUtf8},
  };
  for (auto [in, sentence] : refused)
    EXPECT_EQ(normalise_item_location(in).error_or(""), sentence) << in;
  // Without a server name the root does not normalise, so the strict refusal stands.
  EXPECT_EQ(normalise_item_location("smb:///x%FF").error_or("<accepted>"),
            normalise_location("smb:///x%FF").error_or(""));
}

// Despite its name, operable_location_error returns the normalised address on success and a
// sentence on failure, which is why the accepted rows read its value.
TEST(ItemLocations, OperandRoots) {
  const char* share =
      "Open the network share first, then select files or folders inside it. The share itself "
      "cannot be renamed, moved, copied or trashed here.";
  const std::pair<const char*, const char*> refused[] = {
      {"smb://nas", share},
      {"smb://nas/share", share},
      {"sftp://host/",
       "Open a folder on the server first, then select files or folders inside it. The server "
       "itself cannot be renamed, moved, copied or trashed here."},
      {"google-drive://a@b/",
       "Open a folder on the drive first, then select files or folders inside it. The drive itself "
       "cannot be renamed, moved, copied or trashed here."},
      {"mtp://dev/",
       "Open the device storage first, then select files or folders inside it. The device itself "
       "cannot be moved or copied."},
      {"C:\\x", "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share."},
  };
  for (auto [in, sentence] : refused)
    EXPECT_EQ(operable_location_error(in).error_or(""), sentence) << in;
  // The local root is accepted here, unlike the roots of the network schemes. The last row shows
  // that operands go through the item form, since the strict one would refuse %E9.
  for (auto [in, out] :
       {std::pair{"smb://nas/share/x", "smb://nas/share/x"}, std::pair{"file:///", "file:///"},
        std::pair{"mtp://dev/DCIM", "mtp://dev/DCIM"}, std::pair{"sftp://h/x", "sftp://h/x"},
        std::pair{"file:///tmp/caf%E9", "file:///tmp/caf%E9"}})
    EXPECT_EQ(operable_location_error(in).value_or("<refused>"), out) << in;
}

// With false as the first argument even a path below /usr is visible. With true the system folders
// are hidden, matched by whole path parts: /usrlocal is not /usr, and /home/ann/usr does not count
// because usr is not its first part. Doubled and trailing slashes make no difference.
TEST(ItemLocations, HostVisiblePaths) {
  EXPECT_TRUE(is_host_visible_path(false, "/usr/share/x"));
  for (const char* hidden :
       {"/usr/share/x", "/usr", "/app/bin/x", "/etc/", "//usr/x", "/lib64/a", "/sbin"})
    EXPECT_FALSE(is_host_visible_path(true, hidden)) << hidden;
  for (const char* visible : {"/usrlocal/x", "/home/ann/usr", "/var/lib/x", "/tmp"})
    EXPECT_TRUE(is_host_visible_path(true, visible)) << visible;
}

// Gives each test an empty state folder of its own. The VersionsService is built on that folder,
// and write_sources puts there the file from which the snapshot sources are read.
class PreviousVersions : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = fs::path(g_get_user_state_dir()) / "tidewell-test-versions";
    // Clears what an earlier run may have left if it ended before TearDown.
    fs::remove_all(state_);
    fs::create_directories(state_);
    // Replacing the mode gives exactly 0700, whatever the umask made of the new folder.
    fs::permissions(state_, fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override { fs::remove_all(state_); }
  void write_sources(const std::string& json) {
    fs::path file = state_ / "snapshot-sources.json";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the mode is set and before a test reads it. An existing file is truncated and written
    // in place, not replaced by a new one.
    std::ofstream(file) << json;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
  }
  fs::path state_;
};

TEST_F(PreviousVersions, SourcesAndSnapshotFolders) {
  // The trailing slash is deliberate input: the source must match both the folder without a slash
  // and what lies below it.
  std::set<std::string> sources = {"file:///srv/keep/"};
  // An address counts for one of two reasons. Either it is a source or lies below one, compared by
  // whole parts and exact case, so /srv/keeper and /srv/Keep fail. Or one of its parts is a
  // snapshot name: .snapshot, .snapshots, #snapshot, a part that starts with @GMT-, or snapshot
  // directly below .zfs. Parts are compared after decoding, so .%73napshot reads as .snapshot.
  const std::pair<const char*, bool> cases[] = {
      {"file:///srv/keep", true},
      {"file:///srv/keep/docs", true},
      {"file:///srv/keeper", false},
      {"file:///srv/Keep/docs", false},
      {"file:///data/.snapshots/1", true},
      {"file:///data/x", false},
      {"smb://nas/s/@GMT-2024.05.01-10.00.00/x", true},
      // Each marker, plain and escaped, and look-alikes that are none.
      {"file:///data/.snapshot", true},
      {"file:///data/.snapshot/", true},
      {"file:///data/%23snapshot/x", true},
      {"file:///data/%2Esnapshots/x", true},
      {"file:///data/.%73napshot/x", true},
      {"file:///pool/.zfs/snapshot/daily/x", true},
      {"file:///pool/.zfs/%73napshot/x", true},
      {"file:///pool/zfs/snapshot/x", false},
      {"file:///pool/.zfs/snapshots/x", false},
      {"file:///data/snapshots/x", false},
      {"file:///data/x.snapshot", false},
      {"file:///data/@GMT-", true},
      {"file:///data/%40GMT-2024.05.01-10.00.00/x", true},
      {"file:///data/@GMT/x", false},
      {"file:///data/a@GMT-1/x", false},
      {"file:///data/caf%C3%A9/x", false},
      {"file:///data/x?y", false},
  };
  for (auto [address, expected] : cases)
    EXPECT_EQ(is_previous_version_location(sources, address), expected) << address;
  // With their slashes stripped these sources are empty, and an empty text is a prefix of every
  // address. They must be passed over, or all locations would become read-only.
  EXPECT_FALSE(is_previous_version_location({"///", ""}, "file:///x"));
}

TEST_F(PreviousVersions, CheckLoadsTheSourcesFile) {
  // A bad element costs just itself, not the file. The second one has its live folder inside its
  // snapshot folder and the third is a number; both are dropped and the first still counts.
  write_sources(R"([{"live":"/srv/live","snapshots":"/srv/keep","layout":"direct"},)"
                R"({"live":"/a/inside","snapshots":"/a"},7])");
  VersionsService service(state_);
  // Remembered roots live in the service and not in the file, yet load returns both kinds in one
  // set, the file's plain paths turned into file addresses.
  service.remember_root("file:///remembered");
  EXPECT_EQ(SnapshotSources::load(service),
            (std::set<std::string>{"file:///remembered", "file:///srv/keep"}));

  const std::string read_only =
      "Previous-version locations are read-only in Tidewell. Restore a copy to a different folder "
      "first.";
  // The check normalises its input first, so a plain path and a file address are judged alike.
  auto inside = check_previous_version_location(service, "/srv/keep/x");
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error().kind(), VersionsError::Kind::ReadOnly);
  EXPECT_EQ(inside.error().message(), read_only);
  EXPECT_FALSE(check_previous_version_location(service, "file:///remembered/y"));
  EXPECT_FALSE(check_previous_version_location(service, "file:///srv/keep/caf%E9"));  // item bytes
  EXPECT_TRUE(check_previous_version_location(service, "/srv/live/x"));
  EXPECT_TRUE(check_previous_version_location(service, "/a/x"));  // that source was invalid

  // An address that cannot be normalised is also an error, but of kind Message. Callers can tell
  // by the kind whether a place is read-only or the text was wrong.
  auto refused = check_previous_version_location(service, "C:\\x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), VersionsError::Kind::Message);
  EXPECT_EQ(refused.error().message(),
            "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share.");

  // The same check in another shape: goes_on() when nothing stands in the way, otherwise the
  // sentence in read_only_refusal.
  EXPECT_TRUE(previous_version_refusal(service, "/srv/live").goes_on());
  EXPECT_EQ(previous_version_refusal(service, "/srv/keep").read_only_refusal.value_or(""),
            read_only);
}

TEST_F(PreviousVersions, TheOperationsWriteGuardRefusesPreviousVersions) {
  write_sources(R"([{"live":"/srv/live","snapshots":"/srv/keep","layout":"direct"}])");
  VersionsService service(state_);
  // A collection folder a lookup listed counts although no source names it.
  service.remember_root("file:///mnt/collection");
  const auto guard = tw::PreviousVersions::write_guard(&service);
  // Without a service there are no sources or remembered roots to consult, so this guard refuses
  // by snapshot names alone.
  const auto plain = tw::PreviousVersions::write_guard(nullptr);
  const std::string read_only =
      "Previous-version locations are read-only in Tidewell. Restore a copy to a different folder "
      "first.";
  struct Case {
    const char* uri;
    bool refused;
    // The answer expected of the guard that was made without a service.
    bool refused_without_sources;
  };
  // The collection row shows why both columns are needed: its path has a part named snapshot, but
  // not below .zfs, so the plain guard lets it pass and the other refuses it for the remembered
  // root. The last two rows are plain paths, which the guard takes as well as addresses.
  const Case cases[] = {
      {"file:///srv/keep/x.txt", true, false},
      {"file:///srv/keeper/x.txt", false, false},
      {"file:///data/.snapshots/1/x.txt", true, true},
      {"file:///data/@GMT-2024.05.01-10.00.00/x.txt", true, true},
      {"file:///srv/live/x.txt", false, false},
      {"file:///home/u/caf%E9.txt", false, false},
      {"file:///mnt/collection/42/snapshot/notes", true, false},
      {"file:///mnt/collection", true, false},
      {"file:///mnt/collection-other/notes", false, false},
      {"/srv/share/@GMT-2024.01.01-00.00.00/report.txt", true, true},
      {"/home/user/Documents", false, false},
  };
  for (const Case& c : cases) {
    // An empty result means that the write may go on; a value is the error to report.
    const std::optional<NodeError> refusal = (*guard)(c.uri);
    EXPECT_EQ(refusal.has_value(), c.refused) << c.uri;
    if (refusal) {
      EXPECT_EQ(refusal->kind, NodeError::Kind::PermissionDenied);
      EXPECT_EQ(refusal->sentence, read_only);
    }
    EXPECT_EQ((*plain)(c.uri).has_value(), c.refused_without_sources) << c.uri;
  }
}

// A guard made before a source was added or a collection was listed refuses writes there from
// its next check on, and lets go of a source once it is removed.
TEST_F(PreviousVersions, TheWriteGuardFollowsTheSourcesAsTheyChange) {
  write_sources("[]");
  VersionsService service(state_);
  const auto guard = tw::PreviousVersions::write_guard(&service);
  // These first questions matter: the guard has now answered for both places, so a later refusal
  // proves that it did not hold on to its earlier answer.
  EXPECT_FALSE((*guard)("file:///srv/keep/x.txt").has_value());
  EXPECT_FALSE((*guard)("file:///mnt/collection/1/x.txt").has_value());
  write_sources(R"([{"live":"/srv/live","snapshots":"/srv/keep","layout":"direct"}])");
  EXPECT_TRUE((*guard)("file:///srv/keep/x.txt").has_value()) << "a source added while it runs";
  service.remember_root("file:///mnt/collection");
  EXPECT_TRUE((*guard)("file:///mnt/collection/1/x.txt").has_value()) << "a collection listed while it runs";
  write_sources("[]");
  EXPECT_FALSE((*guard)("file:///srv/keep/x.txt").has_value()) << "a source removed";
  // Emptying the file takes away the source and leaves the collection, because that root is
  // remembered by the service.
  EXPECT_TRUE((*guard)("file:///mnt/collection/1/x.txt").has_value());
}

// The guard follows the file through the ways it comes and goes: the folder made after the guard
// (two levels of it), the file rewritten by renaming a new one over it, the folder removed, and
// another folder put in its place.
TEST_F(PreviousVersions, TheWriteGuardFollowsTheSourcesFolderAsItComesAndGoes) {
  // SetUp made just state_, so neither of these two levels exists when the guard is created.
  const fs::path folder = state_ / "later" / "state";
  VersionsService service(folder);
  const auto guard = tw::PreviousVersions::write_guard(&service);
  // The address stays the same throughout, so a changed answer can come just from a change on
  // disk.
  const auto refused = [&] { return (*guard)("file:///srv/keep/x.txt").has_value(); };
  const auto keep = *tw::SnapshotSource::from_texts("/srv/live", "/srv/keep", tw::SnapshotLayout::Direct);
  EXPECT_FALSE(refused());
  ASSERT_TRUE(tw::SnapshotSources::add(service, keep));
  EXPECT_TRUE(refused()) << "the folder made with the file";
  // The source is removed by the address of its live folder, although it was added with the plain
  // path /srv/live.
  ASSERT_TRUE(tw::SnapshotSources::remove(service, "file:///srv/live"));
  EXPECT_FALSE(refused()) << "the file replaced";
  ASSERT_TRUE(tw::SnapshotSources::add(service, keep));
  EXPECT_TRUE(refused());
  fs::remove_all(folder);
  EXPECT_FALSE(refused()) << "the folder removed";
  ASSERT_TRUE(tw::SnapshotSources::add(service, keep));
  EXPECT_TRUE(refused()) << "the folder made again";
  // The file moves along with its folder and is itself unchanged; what changes is that nothing is
  // left at the path the service was given.
  fs::rename(folder, state_ / "later" / "old");
  EXPECT_FALSE(refused()) << "the folder moved away";
  fs::rename(state_ / "later" / "old", folder);
  EXPECT_TRUE(refused()) << "the folder moved back";
}

// A snapshot place reached by another road is still a snapshot place: through a link to it, as
// the administrator's address of the same folder, with other letter case on an SMB share; and a
// cloud drive takes no writes at all.
TEST_F(PreviousVersions, TheWriteGuardSeesThroughOtherFormsOfTheSamePlace) {
  const fs::path root = state_ / "places";
  fs::create_directories(root / "keep" / "sub");
  fs::create_directories(root / "live");
  fs::create_symlink(root / "keep", root / "alias");
  const std::string keep = (root / "keep").string();
  // The local paths are pasted into the JSON as they stand, which works as long as they hold no
  // quote or backslash. The second source is spelled Keep so that the SMB rows can ask with other
  // letter case.
  write_sources(R"([{"live":")" + (root / "live").string() + R"(","snapshots":")" + keep +
                R"(","layout":"direct"},{"live":"smb://nas/share/live","snapshots":"smb://nas/share/Keep","layout":"direct"}])");
  VersionsService service(state_);
  const auto guard = tw::PreviousVersions::write_guard(&service);
  const std::string read_only =
      "Previous-version locations are read-only in Tidewell. Restore a copy to a different folder "
      "first.";
  const std::string cloud = "Google Drive and OneDrive are read-only for now. Copy items to this PC to change them.";
  const auto uri = [](const fs::path& path) {
    // g_filename_to_uri returns newly allocated text, which GLibPtr frees after the copy. It needs
    // an absolute path and returns null otherwise, and std::string cannot be built from null.
    tw::GLibPtr<char> text{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
    return std::string(text.get());
  };
  const struct {
    std::string uri;
    std::optional<std::string> refusal;
  } cases[] = {
      {uri(root / "keep" / "x.txt"), read_only},
      {uri(root / "alias" / "x.txt"), read_only},
      {uri(root / "alias"), std::nullopt},  // the link itself lies outside the snapshot
      {uri(root / "alias" / "sub" / "new" / "y.txt"), read_only},
      {"admin://" + keep + "/x.txt", read_only},
      {uri(root / "live" / "x.txt"), std::nullopt},
      {"admin://" + (root / "live").string() + "/x.txt", std::nullopt},
      {"smb://nas/share/Keep/x.txt", read_only},
      {"smb://NAS/SHARE/keep/x.txt", read_only},
      {"smb://nas/share/keeper/x.txt", std::nullopt},
      {"onedrive://me/Documents/x.txt", cloud},
      {"google-drive://me@example.com/x.txt", cloud},
  };
  for (const auto& c : cases) {
    const std::optional<NodeError> refusal = (*guard)(c.uri);
    EXPECT_EQ(refusal.has_value(), c.refusal.has_value()) << c.uri;
    // Both are tested so that a mismatch is reported by the line above instead of reading an empty
    // optional here.
    if (refusal && c.refusal) {
      EXPECT_EQ(refusal->sentence, *c.refusal) << c.uri;
    }
  }
}

// A copy asks about one folder's entries after another: an entry asked right after a plain
// sibling is judged by its own normal form, never by the sibling's.
TEST_F(PreviousVersions, TheWriteGuardJudgesEachEntryOfAFolderByItsOwnForm) {
  write_sources(R"([{"live":"/srv/live","snapshots":"/srv/keep","layout":"direct"}])");
  VersionsService service(state_);
  const auto guard = tw::PreviousVersions::write_guard(&service);
  // The order of the rows is part of the test, since one guard answers them in turn. plain.txt is
  // allowed and keep in the same folder must still be refused; /srv/other/../keep/x.txt becomes
  // /srv/keep/x.txt and must not be judged as something in /srv/other.
  const struct {
    const char* uri;
    bool refused;
  } asked_in_turn[] = {
      {"file:///srv/plain.txt", false},
      {"file:///srv/keep", true},
      {"file:///srv/other/../keep/x.txt", true},
      {"file:///srv/plain2.txt", false},
      {"file:///srv/keep/./x.txt", true},
      {"file:///srv/@GMT-2024.05.01-10.00.00", true},
      {"file:///srv/keeper", false},
      {"file:///srv/keep/", true},
      {"file:///srv/keep/a/b.txt", true},
      {"file:///srv/keep/a/c.txt", true},
      {"file:///srv/live/a/b.txt", false},
  };
  for (const auto& c : asked_in_turn)
    EXPECT_EQ((*guard)(c.uri).has_value(), c.refused) << c.uri;
}

// A copy asks for whole folders of entries in turn. Each answer is the one a fresh guard gives
// that address alone: a snapshot name or a guarded place among plain siblings, at the start, in
// the middle or last, in a plain folder, below a guarded one, or reached through a link.
TEST_F(PreviousVersions, EntriesAskedInTurnGetTheAnswersEachGetsAlone) {
  const fs::path root = state_ / "tree";
  fs::create_directories(root / "keep");
  fs::create_directories(root / "plain");
  fs::create_directories(root / "data" / ".zfs");
  // The link points at the folder that contains it. This is harmless to TearDown, since remove_all
  // deletes links without following them.
  fs::create_symlink(root, root / "up");               // up/keep is the snapshot folder
  fs::create_symlink(root / "keep", root / "inside");  // everything below is in it
  // Ends in a slash because entry names are appended directly. The names are already in escaped
  // form, as in %23snapshot.
  const std::string top = "file://" + root.string() + "/";
  // The second source ends in a slash and names plain/held, which is never created, so a source
  // must count by its address even when no such folder exists.
  write_sources(R"([{"live":"/srv/live","snapshots":")" + (root / "keep").string() +
                R"(","layout":"direct"},{"live":"/srv/b","snapshots":")" +
                (root / "plain" / "held").string() + R"(/","layout":"direct"}])");
  VersionsService service(state_);
  // The folder plain/ comes twice with others in between, so that the guard also returns to a
  // folder it has left. In data/.zfs/ the entry snapshot is refused because of its parent, whereas
  // the same name in plain/ is allowed.
  const struct {
    std::string folder;
    std::vector<std::pair<std::string, bool>> entries;  // name, refused
  } folders[] = {
      {top,
       {{".snapshots", true},
        {"a.txt", false},
        {"keep", true},
        {"keeper", false},
        {"b.txt", false},
        {"@GMT-2024.05.01-10.00.00", true},
        {"c.txt", false},
        {"my.snapshot.txt", false},
        {"%23snapshot", true},
        {"d.txt", false},
        {".snapshot", true}}},
      {top + "plain/",
       {{"a.txt", false},
        {"held", true},
        {"held2", false},
        {"snapshot", false},
        {"%40GMT-2024.05.01-10.00.00", true},
        {"e.txt", false},
        {"@GMT-", true}}},
      {top + "data/.zfs/", {{"a.txt", false}, {"snapshot", true}, {"b.txt", false}}},
      {top + "keep/", {{"a.txt", true}, {"b.txt", true}}},
      {top + "up/", {{"a.txt", false}, {"keep", true}, {"b.txt", false}}},
      {top + "inside/", {{"a.txt", true}, {"b.txt", true}}},
      {"file:///srv/.snapshots/", {{"a.txt", true}, {"b.txt", true}}},
      {top + "plain/", {{"f.txt", false}, {"held", true}, {"g.txt", false}}},
  };
  // What a fresh guard says of each address alone, asked before the guard that asks in turn.
  std::vector<std::pair<std::string, bool>> asked;
  for (const auto& f : folders)
    for (const auto& [name, refused] : f.entries) {
      const std::string uri = f.folder + name;
      // The guard is a temporary, made anew for each address, so nothing from one question can
      // reach the next.
      const bool alone = (*tw::PreviousVersions::write_guard(&service))(uri).has_value();
      EXPECT_EQ(alone, refused) << uri;
      asked.emplace_back(uri, alone);
    }
  const auto guard = tw::PreviousVersions::write_guard(&service);
  // Now a single guard gets the same addresses in the same order and must repeat the answers just
  // recorded.
  for (const auto& [uri, alone] : asked) EXPECT_EQ((*guard)(uri).has_value(), alone) << uri;
  // Another guard's folder answers are not this one's.
  const auto plain = tw::PreviousVersions::write_guard(nullptr);
  // The questions alternate between two guards about one folder. Only the guard with the service
  // knows the source, so keep is refused by one and allowed by the other.
  EXPECT_FALSE((*plain)(top + "a.txt").has_value());
  EXPECT_TRUE((*guard)(top + "keep").has_value());
  EXPECT_FALSE((*plain)(top + "keep").has_value());
}

// Each operation's guard looks at the folders again: a folder that became a link into a
// snapshot since an earlier operation wrote there is judged where it leads now.
TEST_F(PreviousVersions, ALaterOperationJudgesAFolderThatBecameALinkWhereItLeads) {
  const fs::path root = state_ / "swap";
  fs::create_directories(root / "keep");
  fs::create_directories(root / "data" / ".snapshot" / "h1");
  write_sources(R"([{"live":"/srv/live","snapshots":")" + (root / "keep").string() + R"(","layout":"direct"}])");
  VersionsService service(state_);
  // The two targets are refused for different reasons: keep is a listed source, while h1 is
  // recognised by the .snapshot part that shows up once the link is resolved.
  for (const fs::path& target : {root / "keep", root / "data" / ".snapshot" / "h1"}) {
    SCOPED_TRACE(target.string());
    // In the second round work is still the link from the first. remove_all deletes the link
    // itself and leaves its target alone.
    fs::remove_all(root / "work");
    fs::create_directories(root / "work");
    const std::string into = "file://" + (root / "work" / "a.txt").string();
    EXPECT_FALSE((*tw::PreviousVersions::write_guard(&service))(into).has_value());
    // A plain remove is enough, because a guard just answers: a.txt was never written and the
    // folder is empty.
    fs::remove(root / "work");
    fs::create_symlink(target, root / "work");
    EXPECT_TRUE((*tw::PreviousVersions::write_guard(&service))(into).has_value());
  }
}

TEST_F(PreviousVersions, DamagedOrForeignFileReadsAsNone) {
  VersionsService service(state_);
  EXPECT_TRUE(SnapshotSources::load(service).empty());  // missing
  // Well-formed JSON, but an object where a list is expected.
  write_sources("{}");
  EXPECT_TRUE(SnapshotSources::load(service).empty());
  write_sources("[not json");
  EXPECT_TRUE(SnapshotSources::load(service).empty());
  // The file must go first, since a folder cannot be created under a name that a file holds.
  fs::remove(state_ / "snapshot-sources.json");
  fs::create_directory(state_ / "snapshot-sources.json");  // not a regular file
  EXPECT_TRUE(SnapshotSources::load(service).empty());
}

TEST_F(PreviousVersions, OnlyTheFirst64ElementsCount) {
  std::string json = "[";
  // Unusable elements count toward the limit too. These take places 1 to 64, so the one that names
  // two folders is the 65th and is not read.
  for (int i = 0; i < 64; ++i) json += R"({"live":5},)";
  json += R"({"live":"/l","snapshots":"/s"}])";
  write_sources(json);
  VersionsService service(state_);
  EXPECT_TRUE(SnapshotSources::load(service).empty());
}

}  // namespace
}  // namespace tw
