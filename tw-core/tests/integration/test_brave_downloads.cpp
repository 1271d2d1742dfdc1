// Changing and restoring Brave's download folder on real profile trees, with a /proc-like
// process table of our own and the backups in a private folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tw-core/integration/brave_downloads.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = BraveError::Kind;

// Checks that changing Brave's download folder is refused cleanly, can be undone, and fails one
// profile at a time. The fixture fills a BraveIntegration with paths inside a temporary folder,
// and the tests hand it to the apply and restore functions. Apply leaves two things in the backup
// folder, a copy of the Preferences file and a JSON undo record; restore reads the record and
// compares it with the present settings. The tests therefore compare whole files byte by byte,
// before and after, and tamper with the files between the two calls.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class BraveDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tw-brave-downloads-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home" / "Downloads");
    // An empty process table, so that Brave counts as not running; a missing one would count as
    // running and block the changes.
    fs::create_directories(root_ / "proc");
    brave_.home = (root_ / "home").string();
    brave_.config_home = (root_ / "config").string();
    // Only the path is set. The folder is not created, so a test can tell whether a call has made
    // it.
    brave_.backups = (root_ / "settings" / "brave-backups").string();
    brave_.process_root = (root_ / "proc").string();
    brave_.uid = getuid();
    downloads_ = (root_ / "home" / "Downloads").string();
  }
  void TearDown() override { fs::remove_all(root_); }
  // Returns the path of the Preferences file itself, ready for read_all.
  fs::path profile(const char* name, const std::string& prefs) {
    const fs::path at = root_ / "config" / "BraveSoftware" / "Brave-Browser" / name;
    fs::create_directories(at);
    std::ofstream(at / "Preferences", std::ios::binary) << prefs;
    return at / "Preferences";
  }
  // Lists everything in the backup folder, undo records as well as copies. Iterating a missing
  // folder would throw, hence the check.
  std::vector<fs::path> backups() const {
    std::vector<fs::path> out;
    if (fs::exists(brave_.backups))
      for (const auto& e : fs::directory_iterator(brave_.backups)) out.push_back(e.path());
    return out;
  }
  std::string record_path(const std::string& id) const { return brave_.backups + "/" + brave_profile_key(id) + ".json"; }
  fs::path root_;
  BraveIntegration brave_;
  std::string downloads_;
};

TEST_F(BraveDownloads, RefusalsComeBeforeAnythingIsWritten) {
  const std::string original = R"({"download":{"default_directory":"/old"},"zeta":1})";
  const fs::path prefs = profile("Default", original);
  profile("Profile 1", R"({"savefile":"a string"})");
  fs::create_directories(root_ / "elsewhere");
  fs::create_symlink(root_ / "home", root_ / "home-link");
  std::ofstream(root_ / "plain-file") << "x";
  std::vector<std::string> many;
  // Ids 0 to 40, which makes 41. Hardly any of them exist as profiles, yet the expected error is
  // about the selection, so the count is judged before the profiles are looked up.
  for (int i = 0; i < 41; ++i) many.push_back("Brave-Browser:Profile " + std::to_string(i));
  // The length of 8 keeps the zero byte and the "b" after it; without it the string would be plain
  // "/tmp/a".
  const std::string with_nul = std::string("/tmp/a\0b", 8);

  const struct {
    const char* what;
    std::vector<std::string> ids;
    std::string folder;
    Kind expected;
    // The defaults describe an ordinary confirmed call, so only the first two cases need to name
    // these flags.
    bool flatpak = false;
    bool confirmed = true;
  } cases[] = {
      {"sandboxed", {"Brave-Browser:Default"}, downloads_, Kind::Sandboxed, true},
      {"unconfirmed", {"Brave-Browser:Default"}, downloads_, Kind::ApplyUnconfirmed, false, false},
      {"no profile", {}, downloads_, Kind::ProfileSelection},
      {"41 profiles", many, downloads_, Kind::ProfileSelection},
      {"one profile twice", {"Brave-Browser:Default", "Brave-Browser:Default"}, downloads_, Kind::ProfileSelection},
      {"relative", {"Brave-Browser:Default"}, "relative/path", Kind::RelativeFolder},
      {"zero byte", {"Brave-Browser:Default"}, with_nul, Kind::InvalidFolder},
      {"missing", {"Brave-Browser:Default"}, (root_ / "missing").string(), Kind::UnusableFolder},
      {"a file", {"Brave-Browser:Default"}, (root_ / "plain-file").string(), Kind::UnusableFolder},
      {"under /dev", {"Brave-Browser:Default"}, "/dev/shm", Kind::NotDedicatedFolder},
      {"home", {"Brave-Browser:Default"}, brave_.home, Kind::NotDedicatedFolder},
      {"a link to home", {"Brave-Browser:Default"}, (root_ / "home-link").string(), Kind::NotDedicatedFolder},
      {"unknown profile", {"Brave-Browser:Default", "Brave-Browser:Profile 9"}, downloads_, Kind::UnknownProfile},
      {"savefile is no object", {"Brave-Browser:Default", "Brave-Browser:Profile 1"}, downloads_,
       Kind::UnsupportedStructure},
  };
  for (const auto& c : cases) {
    // A copy for each case, so the sandbox flag of one does not carry over to the next.
    BraveIntegration brave = brave_;
    brave.in_flatpak = c.flatpak;
    auto outcome = apply_brave_downloads(brave, c.ids, c.folder, false, c.confirmed);
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_EQ(outcome.error().kind, c.expected) << c.what;
    EXPECT_FALSE(outcome.error().message().empty()) << c.what;
  }
  // Checked once after the whole table. The last two cases name the good Default profile before a
  // bad one, so an unchanged file shows that the full selection is examined before the first
  // write.
  EXPECT_EQ(read_all(prefs), original);
  EXPECT_FALSE(fs::exists(brave_.backups));

  // A running Brave, and a backup folder that is a link.
  fs::create_directories(root_ / "proc" / "4242");
  // No comm file is written here: the command line alone has to reveal the process, and its
  // "--type=gpu" does not excuse it.
  std::ofstream(root_ / "proc" / "4242" / "cmdline", std::ios::binary) << std::string("/opt/brave\0--type=gpu", 21);
  auto running = apply_brave_downloads(brave_, {"Brave-Browser:Default"}, downloads_, false, true);
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error().kind, Kind::RunningOnApply);
  // The process must go first, or the next call would be refused for the running browser and not
  // for the link.
  fs::remove_all(root_ / "proc" / "4242");
  fs::create_directories(root_ / "settings");
  fs::create_symlink(root_ / "elsewhere", brave_.backups);
  auto linked = apply_brave_downloads(brave_, {"Brave-Browser:Default"}, downloads_, false, true);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().kind, Kind::SymlinkedBackups);
  // Nothing was written through the link into the folder it points to.
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
  EXPECT_EQ(read_all(prefs), original);
}

TEST_F(BraveDownloads, ApplyKeepsABackupAndRestorePutsThePreviousSettingsBack) {
  // The keys are unsorted and there is an unrelated "extra" member, so the results below show both
  // the sorting and what is left alone.
  const std::string first = R"({"zeta":[1,2],"download":{"default_directory":"/old","extra":true},"alpha":"a"})";
  const fs::path one = profile("Default", first);
  const std::string second = R"({"profile":{"name":"Work"}})";
  const fs::path two = profile("Profile 2", second);
  fs::create_symlink(downloads_, root_ / "to-downloads");

  // The profiles are given in reverse order, and `updated` must report them in the order asked
  // for.
  auto applied = apply_brave_downloads(brave_, {"Brave-Browser:Profile 2", "Brave-Browser:Default"},
                                       (root_ / "to-downloads").string(), true, true);
  ASSERT_TRUE(applied) << applied.error().message();
  EXPECT_EQ(applied->updated, (std::vector<std::string>{"Brave-Browser:Profile 2", "Brave-Browser:Default"}));
  EXPECT_TRUE(applied->failures.empty());
  EXPECT_EQ(applied->destination, downloads_);  // the canonical form, not the link

  // Sorted keys, compact, one line feed; nothing else of the file changed.
  const std::string d = "\"" + downloads_ + "\"";
  // The folder is set in both "download" and "savefile", the latter being created here, while the
  // prompt setting goes into "download" only.
  EXPECT_EQ(read_all(one), R"({"alpha":"a","download":{"default_directory":)" + d +
                               R"(,"extra":true,"prompt_for_download":true},"savefile":{"default_directory":)" + d +
                               R"(},"zeta":[1,2]})" + "\n");
  // Mode 0600 for the file and 0700 for the backup folder: no access for group or others.
  EXPECT_EQ(fs::status(one).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(brave_.backups).permissions() & fs::perms::all, fs::perms::owner_all);

  // One byte-exact backup each, and the undo record with its members in order.
  std::vector<std::string> copies;
  for (const fs::path& p : backups())
    if (p.string().ends_with(".preferences.bak")) copies.push_back(read_all(p));
  // Directory iteration has no fixed order, so both lists are sorted before they are compared.
  std::ranges::sort(copies);
  std::vector<std::string> expected_copies{first, second};
  std::ranges::sort(expected_copies);
  EXPECT_EQ(copies, expected_copies);
  const std::string record = read_all(record_path("Brave-Browser:Default"));
  // "present" tells a setting that did not exist from one that was null. Here download had "/old",
  // while savefile had nothing and is stored as false with null. "applied" keeps the folder that
  // was set, which restore needs to recognise its own change.
  EXPECT_TRUE(record.starts_with(R"({"profile":"Brave-Browser:Default","previous":{"download":{"present":true,)"
                                 R"("value":"/old"},"savefile":{"present":false,"value":null}},"applied":)" + d +
                                 R"(,"backup":")")) << record;
  EXPECT_TRUE(record.ends_with(R"(.preferences.bak","prompt_for_download":{"present":false,"value":null}})")) << record;

  auto restored = restore_brave_downloads(brave_, "Brave-Browser:Default", true);
  ASSERT_TRUE(restored) << restored.error().message();
  // The prompt setting is reported by a flag of its own and not in this list.
  EXPECT_EQ(restored->restored, (std::vector<std::string>{"download", "savefile"}));
  EXPECT_TRUE(restored->prompt);
  // A setting that was not there before is removed again; its section stays. No line feed.
  EXPECT_EQ(read_all(one), R"({"alpha":"a","download":{"default_directory":"/old","extra":true},"savefile":{},"zeta":[1,2]})");
  // A successful restore uses up its record, which is why a second attempt finds none.
  EXPECT_FALSE(fs::exists(record_path("Brave-Browser:Default")));
  auto again = restore_brave_downloads(brave_, "Brave-Browser:Default", true);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, Kind::NoUndoRecord);
}

TEST_F(BraveDownloads, RestoreLeavesSettingsChangedInBraveSince) {
  const fs::path prefs = profile("Default", R"({"download":{"default_directory":"/old"}})");
  ASSERT_TRUE(apply_brave_downloads(brave_, {"Brave-Browser:Default"}, downloads_, false, true));
  const std::string record = read_all(record_path("Brave-Browser:Default"));
  // With the prompt argument false the setting is not touched, so the record has no member for it.
  EXPECT_EQ(record.find("prompt_for_download"), std::string::npos);

  // The user picked another download folder in Brave: only savefile comes back.
  std::ofstream(prefs, std::ios::binary) << R"({"download":{"default_directory":"/mine"},"savefile":{"default_directory":)"
                                         << "\"" << downloads_ << "\"}}";
  auto partly = restore_brave_downloads(brave_, "Brave-Browser:Default", true);
  ASSERT_TRUE(partly) << partly.error().message();
  EXPECT_EQ(partly->restored, (std::vector<std::string>{"savefile"}));
  EXPECT_EQ(read_all(prefs), R"({"download":{"default_directory":"/mine"},"savefile":{}})");

  // Neither is ours any more: nothing is written and the record stays.
  std::ofstream(record_path("Brave-Browser:Default"), std::ios::binary) << record;
  const std::string theirs = R"({"download":{"default_directory":"/mine"},"savefile":{"default_directory":"/too"}})";
  std::ofstream(prefs, std::ios::binary) << theirs;
  auto nothing = restore_brave_downloads(brave_, "Brave-Browser:Default", true);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().kind, Kind::NothingRestorable);
  EXPECT_EQ(read_all(prefs), theirs);
  EXPECT_TRUE(fs::exists(record_path("Brave-Browser:Default")));

  // The same state gave NothingRestorable a moment ago, so the missing confirmation is noticed
  // before the settings are compared.
  auto unconfirmed = restore_brave_downloads(brave_, "Brave-Browser:Default", false);
  ASSERT_FALSE(unconfirmed);
  EXPECT_EQ(unconfirmed.error().kind, Kind::RestoreUnconfirmed);
}

// A Preferences file that cannot be replaced (a mount point refuses the rename) fails that
// profile alone, and the undo record of the earlier change it still holds is kept; a record that
// cannot be removed after a restore fails the restore, though the settings are back.
TEST_F(BraveDownloads, AFailedWriteKeepsTheEarlierUndoRecord) {
  const fs::path one = profile("Default", R"({"download":{"default_directory":"/old"}})");
  const fs::path two = profile("Profile 2", R"({})");
  ASSERT_TRUE(apply_brave_downloads(brave_, {"Brave-Browser:Default"}, downloads_, false, true));
  // The record of the first change, from "/old" to the Downloads folder; it must come through the
  // failed second change byte for byte.
  const std::string record = read_all(record_path("Brave-Browser:Default"));
  fs::create_directories(root_ / "second");

  // Read before the namespace is entered: until the maps are written, getuid there would return
  // the overflow id instead of the real one.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  // The namespaces and mounts belong to the child and vanish with it. It leaves through _exit, so
  // it neither runs the fixture's cleanup nor goes on with the parent's tests. Its exit code
  // carries the verdict: 0 for success, 1 for a wrong apply, 2 for a wrong restore, 77 for mounts
  // not being possible.
  const pid_t child = fork();
  if (child == 0) {
    // A user namespace of our own may mount, where a plain one may not.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
    // An unprivileged process must deny setgroups before the kernel lets it write gid_map. Each
    // temporary stream is closed at the end of its statement, which keeps the writes in this
    // order.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    // The tree is made private first, so the mounts do not spread to other namespaces. Binding the
    // file onto itself then turns it into a mount point while its content stays the same.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(one.c_str(), one.c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(77);
    BraveIntegration brave = brave_;
    // The map shows the outer user as 0 inside, so the files appear to belong to 0; with the old
    // id they would look like another user's.
    brave.uid = 0;  // our own files, as seen in the namespace
    auto outcome = apply_brave_downloads(brave, {"Brave-Browser:Default", "Brave-Browser:Profile 2"},
                                         (root_ / "second").string(), false, true);
    // The call as a whole succeeds. Default, though first in the list, lands in `failures` with an
    // Io error, and Profile 2 after it is still updated.
    const bool as_expected = outcome && outcome->updated == std::vector<std::string>{"Brave-Browser:Profile 2"} &&
                             outcome->failures.size() == 1 && outcome->failures[0].second.kind == Kind::Io;
    if (!as_expected) _exit(1);
    const std::string kept = record_path("Brave-Browser:Profile 2");
    // The record becomes a mount point too, so it can still be read but not removed.
    if (mount(kept.c_str(), kept.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(77);
    auto restored = restore_brave_downloads(brave, "Brave-Browser:Profile 2", true);
    // The error must name the record that is left behind. Profile 2 began as "{}", so its settings
    // are back once both folders are gone, with the empty sections remaining.
    _exit(!restored && restored.error().kind == Kind::Io && restored.error().message().find(kept) != std::string::npos &&
                  read_all(two) == R"({"download":{},"savefile":{}})"
              ? 0
              : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // WEXITSTATUS means something only after a normal exit; a child killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child worked on the same files, so its effect is visible here, but its mounts are gone and
  // Default can be replaced again.
  EXPECT_EQ(read_all(record_path("Brave-Browser:Default")), record);
  auto restored = restore_brave_downloads(brave_, "Brave-Browser:Default", true);
  ASSERT_TRUE(restored) << restored.error().message();
  // "/old" comes back only because the kept record still says that Downloads was applied. A record
  // rewritten for "second" would not match the file, and nothing would be restored.
  EXPECT_EQ(read_all(one), R"({"download":{"default_directory":"/old"},"savefile":{}})");
}

// The undo record is written before the Preferences file: when the record cannot be written,
// the profile's settings are left as they were and only its backup copy is new.
TEST_F(BraveDownloads, NoChangeIsMadeWithoutItsUndoRecord) {
  const std::string before = R"({"download":{"default_directory":"/old"}})";
  const fs::path prefs = profile("Default", before);
  // This also creates the backup folder. A file cannot be renamed over a folder, so the record
  // cannot be put in place.
  fs::create_directories(record_path("Brave-Browser:Default"));  // a folder where the record goes
  auto outcome = apply_brave_downloads(brave_, {"Brave-Browser:Default"}, downloads_, false, true);
  // A failure of one profile is listed in the outcome and does not turn the call into an error,
  // even when no profile was updated.
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_TRUE(outcome->updated.empty());
  ASSERT_EQ(outcome->failures.size(), 1u);
  EXPECT_EQ(outcome->failures[0].second.kind, Kind::Io);
  EXPECT_EQ(read_all(prefs), before);
  EXPECT_EQ(backups().size(), 2u);  // the backup copy beside the folder in the record's place
}

}  // namespace
}  // namespace tw
