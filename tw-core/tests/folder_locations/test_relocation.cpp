// Moving standard folders: the checks a new location must pass, SMB shares through CIFS mounts,
// the backups and history around a change, and the desktop's own xdg-user-dirs-update.
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/folder_locations/history.hpp"
#include "tw-core/folder_locations/relocation.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = RelocationError::Kind;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read(const fs::path& p) {
  std::stringstream s;
  s << std::ifstream(p).rdbuf();
  return s.str();
}

// Creates the parent folders first, because std::ofstream will not, and replaces whatever the file
// held. Tests also use it to get a folder with something in it, by writing a file named "x" below
// it.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Keeps home, configuration, state and transient folders under one temporary root, so a test never
// touches the user's own. `relocation_` starts with its default setter; tests that need another
// outcome from the tool put a lambda in its place.
class RelocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-relocation-XXXXXX", nullptr);
    // Canonical, because the temporary directory may itself be reached through a symbolic link,
    // and expected paths are compared with ones that the code may have resolved.
    root_ = fs::canonical(dir);
    g_free(dir);
    home_ = root_ / "home";
    fs::create_directories(home_ / "Desktop");
    relocation_.locations = FolderLocations{home_, root_ / "config" / "user-dirs.dirs"};
    relocation_.state_directory = root_ / "state";
    // Stand-alone roots instead of the system's: the fixture itself usually lives under /tmp, so
    // with the real one every test folder would count as transient.
    relocation_.transient_roots = {(root_ / "run").string(), (root_ / "tmp").string()};
    // Reads `mounts_` at each call, so a test can fill in the mount table after SetUp.
    relocation_.mount_reader = [this] { return mounts_; };
  }
  void TearDown() override {
    std::error_code ignored;
    // Errors are ignored so that cleaning up cannot throw. The "ReadOnly" folder of one test may
    // still lack its write bit here, but it is empty, and removing it needs write access only to
    // its parent.
    fs::permissions(root_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  // A missing backup folder gives an empty list, not an exception, which is how a test shows that
  // nothing was backed up. The directory order is unspecified, so front() is meaningful only when
  // there is a single backup.
  std::vector<fs::path> backups() const {
    std::vector<fs::path> out;
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(root_ / "state" / kLocationBackupsFolder, ignored)) out.push_back(e.path());
    return out;
  }
  fs::path root_, home_;
  std::vector<MountRecord> mounts_;
  FolderRelocation relocation_;
};

TEST_F(RelocationTest, NewLocationsAreChecked) {
  fs::create_directories(root_ / "tmp" / "there");
  fs::create_directories(home_ / "Work");
  fs::create_directories(home_ / "gvfs" / "share");
  fs::create_directories(home_ / "quote\"d");
  fs::create_directories(home_ / "cost$HOME");
  write(home_ / "file.txt", "x");
  fs::create_directory_symlink(home_, root_ / "home-link");
  // On disk "gvfs/share" is an ordinary folder; only this record makes it part of a GVfs mount.
  mounts_ = {{"/", (home_ / "gvfs").string(), "rw", "fuse.gvfsd-fuse", "gvfsd-fuse", "rw"}};
  struct Case {
    std::string text;
    std::optional<Kind> refusal;
  } cases[] = {
      {(root_ / "tmp" / "missing").string(), Kind::NotAFolder},  // existence first
      {(root_ / "tmp" / "there").string(), Kind::TransientLocation},
      {home_.string(), Kind::HomeOrRoot},
      {(root_ / "home-link").string(), Kind::HomeOrRoot},
      {"/", Kind::HomeOrRoot},
      {(home_ / "file.txt").string(), Kind::NotAFolder},
      {(home_ / "gvfs" / "share").string(), Kind::GvfsSession},
      {(home_ / "quote\"d").string(), Kind::UnsafePath},
      // Shells source the folder configuration: "$" would expand there.
      {(home_ / "cost$HOME").string(), Kind::UnsafePath},
      {"smb://nas/share", Kind::SmbNotMounted},
      {(home_ / "Work").string(), std::nullopt},
      {"~/Work", std::nullopt},
      {"file://" + (home_ / "Work").string(), std::nullopt},
  };
  for (const Case& c : cases) {
    auto checked = validate_new_location(c.text, home_, mounts_, relocation_.transient_roots);
    if (!c.refusal) {
      ASSERT_TRUE(checked) << c.text << ": " << checked.error().sentence();
      EXPECT_EQ(*checked, home_ / "Work");
    } else {
      ASSERT_FALSE(checked) << c.text;
      EXPECT_EQ(checked.error().kind, *c.refusal) << c.text << ": " << checked.error().sentence();
    }
  }
  EXPECT_EQ(validate_new_location("/", home_, mounts_, {}).error().sentence(),
            "Choose a dedicated folder, not your entire home directory or the filesystem root.");

  // Root normally passes access checks whatever the permission bits say, so the refusal can be
  // seen only as a user. Read and execute stay set, which leaves the missing write bit as the only
  // obstacle.
  if (geteuid() != 0) {
    fs::create_directories(home_ / "ReadOnly");
    fs::permissions(home_ / "ReadOnly", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(validate_new_location((home_ / "ReadOnly").string(), home_, mounts_, {}).error().kind, Kind::NoWriteAccess);
  }
}

// The mount whose source covers most of the address wins, and what remains of the address is
// appended to its mount point. For share/Photos, `b` leaves nothing over and gives /mnt/b; with
// `a` alone "Photos" remains and gives /mnt/a/Photos. Listing both orders shows that the table's
// order does not decide. The address has "Share" where the mounts have "share", so case must not
// matter either.
TEST_F(RelocationTest, SmbSharesMapThroughTheDeepestCifsMount) {
  const MountRecord a{"/", "/mnt/a", "rw", "cifs", "//nas/share", "rw"};
  const MountRecord b{"/", "/mnt/b", "rw", "smb3", "//nas/share/Photos", "rw"};
  const MountRecord other{"/", "/mnt/c", "rw", "cifs", "//other/share", "rw"};
  struct Case {
    std::vector<MountRecord> mounts;
    std::optional<fs::path> path;
  } cases[] = {
      {{a, b}, "/mnt/b"},
      {{b, a}, "/mnt/b"},
      {{a}, "/mnt/a/Photos"},
      {{other}, std::nullopt},
      {{}, std::nullopt},
  };
  // No matching mount is a successful result holding an empty optional; the error side is for
  // addresses that cannot be read as a share.
  for (const Case& c : cases) {
    auto mapped = share_address_to_mount_path("\\\\nas\\Share\\Photos", c.mounts);
    ASSERT_TRUE(mapped) << mapped.error();
    EXPECT_EQ(*mapped, c.path) << c.mounts.size();
  }
  auto deeper = share_address_to_mount_path("smb://nas/share/Photos/2024", {a, b});
  ASSERT_TRUE(deeper && *deeper);
  EXPECT_EQ(**deeper, "/mnt/b/2024");
  // A server without a share name is such an error, even though a mount from that server exists.
  EXPECT_FALSE(share_address_to_mount_path("smb://nas", {a}));
}

// The destination may lie inside the folder being emptied, as Desktop/Work does here. It must be
// left out, since a folder cannot be moved into itself.
TEST_F(RelocationTest, MovableItemsLeaveTheNewPlaceAndOtherFolders) {
  // All three names become folders, "a.txt" too, each holding an empty file "x". Only the
  // top-level entries are expected below, in sorted order.
  for (const char* name : {"a.txt", "b", "Work"}) write(home_ / "Desktop" / name / "x", "");
  fs::create_directories(home_ / "Documents");
  RelocationPlan plan{home_ / "Desktop" / "Work", "", home_ / "Desktop", std::nullopt, false, StandardFolderKind::Desktop};
  EXPECT_EQ(relocation_.movable_items(plan),
            (std::vector<fs::path>{home_ / "Desktop" / "a.txt", home_ / "Desktop" / "b"}));
  // home_ does contain entries, but a previous place that is the whole home or the root must offer
  // none of them.
  plan.previous = home_;
  EXPECT_TRUE(relocation_.movable_items(plan).empty());
  plan.previous = "/";
  EXPECT_TRUE(relocation_.movable_items(plan).empty());
  plan.previous = home_ / "Documents";  // another standard folder
  EXPECT_TRUE(relocation_.movable_items(plan).empty());
}

TEST_F(RelocationTest, HistoryKeepsOtherEntriesAndBackupsAreFresh) {
  const fs::path state = root_ / "state";
  // Valid JSON that is not an object: it reads as an empty history, and recording a change over it
  // must still succeed.
  write(state / kLocationHistoryFile, "[1, 2]");
  EXPECT_TRUE(read_location_history(state).empty());
  RelocationPlan plan{home_ / "New", "", home_ / "Desktop", std::nullopt, false, StandardFolderKind::Desktop};
  ASSERT_TRUE(record_location_change(state, plan, "/b1"));
  write(state / kLocationHistoryFile,
        R"({"MUSIC":{"previous":"/m"},"elsewhere":[true],"DESKTOP":{"previous":"/old"}})");
  // Only the DESKTOP entry may be replaced. Its new `previous` comes from the plan, so "/old"
  // gives way to home_/Desktop, while MUSIC and the unrelated "elsewhere" survive.
  ASSERT_TRUE(record_location_change(state, plan, "/b2"));
  const auto history = read_location_history(state);
  EXPECT_EQ(history["MUSIC"]["previous"], "/m");
  EXPECT_EQ(history["elsewhere"], nlohmann::json::array({true}));
  EXPECT_EQ(history["DESKTOP"]["backup"], "/b2");
  EXPECT_EQ(previous_location(state, StandardFolderKind::Desktop), home_ / "Desktop");
  EXPECT_EQ(previous_location(state, StandardFolderKind::Music), fs::path("/m"));
  EXPECT_FALSE(previous_location(state, StandardFolderKind::Videos));
  const std::string text = read(state / kLocationHistoryFile);
  // Fixes the layout on disk: two-space indentation and sorted keys, so DESKTOP precedes MUSIC and
  // "backup" precedes "changedAt". The text ends at the closing brace, without a newline.
  EXPECT_TRUE(text.starts_with("{\n  \"DESKTOP\": {\n    \"backup\": \"/b2\",\n    \"changedAt\": ")) << text;
  EXPECT_EQ(text.back(), '}');

  // No user-dirs.dirs: an empty backup; two backups never share a name.
  auto first = backup_user_dirs(state, relocation_.locations.user_dirs_file);
  write(relocation_.locations.user_dirs_file, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  auto second = backup_user_dirs(state, relocation_.locations.user_dirs_file);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(read(*first), "");
  EXPECT_EQ(read(*second), "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  // "user-dirs-" has 10 characters and ".dirs" has 5, which leaves 32 in between to tell backups
  // apart.
  const std::string name = first->filename().string();
  EXPECT_TRUE(name.starts_with("user-dirs-") && name.ends_with(".dirs") && name.size() == 10 + 32 + 5) << name;
}

// Walks apply() through its outcomes in sequence on one fixture. The backup counts build on each
// other, so a step added or moved in between changes the later expectations.
TEST_F(RelocationTest, ApplyBacksUpChangesAndKeepsTheBackupOfWhatWasNotRetained) {
  const std::string original = "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
  write(relocation_.locations.user_dirs_file, original);
  fs::create_directories(home_ / "New");
  // Counts setter calls, to show that choosing the current folder never reaches the tool.
  int runs = 0;
  EXPECT_EQ(relocation_.apply(StandardFolderKind::Desktop, (home_ / "New").string(), false).error().kind, Kind::NotConfirmed);

  // The current place again: nothing to do.
  relocation_.setter = [&](StandardFolderKind, const fs::path&) -> RelocationResult<void> { ++runs; return {}; };
  auto same = relocation_.apply(StandardFolderKind::Desktop, (home_ / "Desktop").string(), true);
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->backup);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(backups().empty());

  // A tool that leaves another path: the backup of the file as it was stays, no history is written.
  const std::string elsewhere = "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n";
  // Reports success but writes a different path, so apply() can notice only by reading the
  // configuration again afterwards.
  relocation_.setter = [&](StandardFolderKind, const fs::path&) -> RelocationResult<void> {
    write(relocation_.locations.user_dirs_file, elsewhere);
    return {};
  };
  auto lost = relocation_.apply(StandardFolderKind::Desktop, (home_ / "New").string(), true);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().sentence(),
            "The folder configuration did not retain the requested path. A backup was saved; no user files were moved.");
  EXPECT_EQ(read(relocation_.locations.user_dirs_file), elsewhere);
  // Exactly one: the unconfirmed and the unchanged request before it left none. Its content is the
  // original text, so it was taken before the setter ran.
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(read(backups().front()), original);
  EXPECT_FALSE(fs::exists(relocation_.state_directory / kLocationHistoryFile));
  // Back to Desktop, so that the next request again starts from the original configuration.
  write(relocation_.locations.user_dirs_file, original);

  // A missing tool: the install sentence, and one more backup.
  relocation_.setter = [](StandardFolderKind kind, const fs::path& path) {
    return set_user_dir_with_tool(false, kind, path, "tw-no-such-tool");
  };
  auto missing = relocation_.apply(StandardFolderKind::Desktop, (home_ / "New").string(), true);
  EXPECT_EQ(missing.error().sentence(), "Install xdg-user-dirs before changing a standard folder.");
  EXPECT_EQ(backups().size(), 2u);

  // Retained, but the history cannot be written: the storage error, though the change stands.
  relocation_.setter = [&](StandardFolderKind, const fs::path& path) -> RelocationResult<void> {
    write(relocation_.locations.user_dirs_file, "XDG_DESKTOP_DIR=\"" + path.string() + "\"\n");
    return {};
  };
  // A non-empty folder in place of the history file: it can be neither opened for writing nor
  // replaced by renaming a file over it. Unlike permission bits, this also stops root.
  fs::create_directories(relocation_.state_directory / kLocationHistoryFile / "in-the-way");
  auto unrecorded = relocation_.apply(StandardFolderKind::Desktop, (home_ / "New").string(), true);
  ASSERT_FALSE(unrecorded);
  EXPECT_EQ(unrecorded.error().kind, Kind::Storage);
  EXPECT_NE(unrecorded.error().sentence().find(kLocationHistoryFile), std::string::npos) << unrecorded.error().sentence();
  EXPECT_EQ(relocation_.locations.read_paths().at(StandardFolderKind::Desktop), home_ / "New");
}

// Uses the default setter, so the real program edits the file and apply() must then find the new
// path in it.
TEST_F(RelocationTest, TheDesktopToolMovesAFolder) {
  GLibPtr<char> tool{g_find_program_in_path("xdg-user-dirs-update")};
  if (!tool) TW_SKIP_UNLESS_IN_ROOT("xdg-user-dirs-update is not installed");
  // The tool writes the file of the real configuration folder: point it at ours.
  g_setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), TRUE);
  // Both variables are inherited by the tool. HOME must be the fixture's home for "$HOME/Desktop"
  // to mean the same folder to the tool as to `relocation_`.
  g_setenv("HOME", home_.c_str(), TRUE);
  write(relocation_.locations.user_dirs_file, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  fs::create_directories(home_ / "Moved");
  auto applied = relocation_.apply(StandardFolderKind::Desktop, (home_ / "Moved").string(), true);
  ASSERT_TRUE(applied) << applied.error().sentence();
  ASSERT_TRUE(applied->backup);
  EXPECT_EQ(relocation_.locations.read_paths().at(StandardFolderKind::Desktop), home_ / "Moved");
  // The earlier place comes from the recorded history, since the configuration now names only the
  // new one.
  EXPECT_EQ(relocation_.location_state(StandardFolderKind::Desktop).previous, home_ / "Desktop");
  EXPECT_EQ(read(*applied->backup), "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
}

}  // namespace
}  // namespace tw
