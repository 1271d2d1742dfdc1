/*
 * Checks how the program enters itself as the desktop portal's back end for Open and Save dialogs,
 * and how it takes itself out again. The first tests cover the parts: editing the settings text,
 * telling which back end it names, and finding the file in effect. The fixture then points a
 * registration at private folders and runs the whole switch on real files. Switching on writes the
 * portal settings and a JSON record, and switching off reads that record to decide what to give
 * back. Steps within a test therefore build on the files that earlier steps left, and their order
 * matters.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "tw-core/integration/file_dialogs.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kComment = "# Open and Save dialogs: set by Tidewell (Settings > Default apps).\n";
// The comment and the entry below it are put in and taken out together, so the tests treat them as
// one piece of text.
const std::string kEntry = std::string(kComment) + "org.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n";

TEST(PortalSettings, AddsTheProgramsEntryWithoutDisturbingTheRest) {
  struct Case {
    const char* what;
    std::string text, result;
  };
  // The entry goes after the last line with content in the section, ahead of blank lines that part
  // it from the next one. An older FileChooser line is dropped, not left beside the new one. A
  // missing section is added at the end after exactly one blank line, for which trailing blank
  // lines are cut first, Unicode spaces included; an empty file gets no blank line. Line ends come
  // out as plain newlines.
  const std::vector<Case> cases = {
      {"an empty file", "", "[preferred]\n" + kEntry},
      {"a preferred section", "[preferred]\ndefault=gnome\n", "[preferred]\ndefault=gnome\n" + kEntry},
      {"blank lines before the next section", "[preferred]\ndefault=gnome\n\n\n[other]\nx=1\n",
       "[preferred]\ndefault=gnome\n" + kEntry + "\n\n[other]\nx=1\n"},
      {"another FileChooser entry", "[preferred]\norg.freedesktop.impl.portal.FileChooser=gtk\ndefault=gnome\n",
       "[preferred]\ndefault=gnome\n" + kEntry},
      {"no preferred section, blank lines at the end", "[other]\nx=1\n\n\n",
       "[other]\nx=1\n\n[preferred]\n" + kEntry},
      {"no-break and ideographic spaces at the end", "[other]\nx=1\n\u00a0\n\u3000\n",
       "[other]\nx=1\n\n[preferred]\n" + kEntry},
      {"carriage returns", "[preferred]\r\ndefault=gnome\r\n", "[preferred]\ndefault=gnome\n" + kEntry},
      {"a header in other letter case is another section", "[Preferred]\nx=1\n",
       "[Preferred]\nx=1\n\n[preferred]\n" + kEntry},
  };
  for (const Case& c : cases)
    EXPECT_EQ(set_preferred_entry(c.text, kFileChooserPortalKey, "io.orvalend.Development"), c.result) << c.what;
}

TEST(PortalSettings, TakesOutOnlyTheProgramsOwnLines) {
  // The same key under [other] and the user's note right above the program's comment are the two
  // things a careless removal would take along.
  const std::string text = "[other]\norg.freedesktop.impl.portal.FileChooser=kde\n[preferred]\n# my note\n" + kEntry +
                           "default=gnome\n";
  EXPECT_EQ(remove_preferred_entry(text, kFileChooserPortalKey),
            "[other]\norg.freedesktop.impl.portal.FileChooser=kde\n[preferred]\n# my note\ndefault=gnome\n");
  // The header stays even when its section is left empty.
  EXPECT_EQ(remove_preferred_entry("[preferred]\n" + kEntry, kFileChooserPortalKey), "[preferred]\n");
}

TEST(PortalSettings, TellsWhichBackEndServesTheDialogs) {
  // The first name in the list decides, once blanks and empty items are skipped: ` ;;
  // io.orvalend.Development;gtk` counts, `gtk;io.orvalend.Development` does not. When the key is
  // there twice the later line holds, so the last case is true although gtk comes first. Section
  // names are compared with their letter case.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[preferred]\norg.freedesktop.impl.portal.FileChooser= ;; io.orvalend.Development;gtk\n", true},
      {"[preferred]\norg.freedesktop.impl.portal.FileChooser=gtk;io.orvalend.Development\n", false},
      {"[preferred]\n#org.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n", false},
      {"[Preferred]\norg.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n", false},
      {"[preferred]\norg.freedesktop.impl.portal.FileChooser=gtk\norg.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n",
       true},
  };
  for (const auto& [text, named] : cases) EXPECT_EQ(names_backend(text, "io.orvalend.Development"), named) << text;
}

TEST(PortalSettings, FindsTheFileInEffect) {
  const fs::path root = fs::temp_directory_path() / ("tw-portals-" + std::to_string(getpid()));
  // Clears what an earlier run with the same process id may have left.
  fs::remove_all(root);
  const fs::path user = root / "config" / "xdg-desktop-portal";
  const fs::path first = root / "sys1", second = root / "sys2";
  fs::create_directories(user);
  fs::create_directories(first / "xdg-desktop-portal");
  fs::create_directories(second / "xdg-desktop-portal");
  const std::vector<std::string> desktops = {"kde", "plasma"};
  // These two must run while the folder is still empty. With no file to find, the answer is the
  // one to create, named after the first desktop, or plain portals.conf when no desktop is known.
  EXPECT_EQ(portal_settings_path(std::nullopt, root / "config", desktops), user / "kde-portals.conf") << "to create";
  EXPECT_EQ(portal_settings_path(std::nullopt, root / "config", {}), user / "portals.conf");
  std::ofstream(user / "portals.conf") << "";
  std::ofstream(user / "plasma-portals.conf") << "";
  // Two files exist now but none for kde. The second desktop's file is preferred to the plain one.
  EXPECT_EQ(portal_settings_path(std::nullopt, root / "config", desktops), user / "plasma-portals.conf");
  // A portal folder of its own replaces the user's configuration: the existing plasma file there
  // is ignored, and the settings file lies directly in the folder, without an xdg-desktop-portal
  // level.
  EXPECT_EQ(portal_settings_path(root / "custom", root / "config", desktops), root / "custom" / "kde-portals.conf");
  // Every name of one system folder comes before the next folder.
  std::ofstream(first / "xdg-desktop-portal" / "portals.conf") << "";
  std::ofstream(second / "xdg-desktop-portal" / "kde-portals.conf") << "";
  // Trying each name across the folders first would give kde-portals.conf from sys2 instead.
  EXPECT_EQ(find_system_portal_settings({first, second}, desktops), first / "xdg-desktop-portal" / "portals.conf");
  fs::remove_all(root);
}

// The switch-over of other programs' dialogs, in private folders: the user's configuration, the
// program's settings and one system folder holding the desktop's own portal settings.
class FileDialogSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tw-file-dialogs-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "system" / "xdg-desktop-portal");
    std::ofstream(root_ / "system" / "xdg-desktop-portal" / "gnome-portals.conf") << "[preferred]\ndefault=gnome\n";
    fs::create_directories(root_ / "settings");
    // Each path the switch uses is set inside `root_`, so the settings of whoever runs the tests
    // stay untouched.
    r_.paths.settings = root_ / "settings";
    r_.paths.config_home = root_ / "config";
    r_.paths.system_dirs = {root_ / "system"};
    r_.paths.desktops = {"gnome"};
    // Fixed without a folder means it is known that the portal has no XDG_DESKTOP_PORTAL_DIR, so
    // `config_home` applies. An empty string would be a folder that is set but cannot be used.
    r_.paths.portal_dir = {PortalDir::Kind::Fixed, std::nullopt, {}};
    r_.paths.systemd_session = false;
  }
  void TearDown() override { fs::remove_all(root_); }
  // SetUp creates neither this file nor its folders, so the first switch-on has to make them.
  fs::path user_file() const { return root_ / "config" / "xdg-desktop-portal" / "gnome-portals.conf"; }
  // A missing file reads as empty text, which is why the tests ask separately whether a file
  // exists.
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A file that is replaced by a new one gets another inode, so an unchanged number shows that no
  // replacement took place. 0 means that there is no such file.
  static ino_t inode(const fs::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }

  fs::path root_;
  // Tests that need other settings for a single case change a copy, so the change does not reach
  // the next one.
  FileDialogRegistration r_;
};

TEST_F(FileDialogSwitch, SwitchesOnAndOffKeepingWhatTheUserWrote) {
  auto on = enable_file_dialogs(r_);
  ASSERT_TRUE(on) << on.error().text();
  EXPECT_EQ(*on, 0);
  EXPECT_EQ(read(user_file()), "[preferred]\ndefault=gnome\n" + kEntry) << "the system's settings, copied";
  const std::string record = read(r_.paths.settings / "file-dialogs.json");
  // There was no user file before, so there is no text to give back, and switching off deletes the
  // file. The copied system text does not count as the user's.
  EXPECT_NE(record.find("\"previous\": null"), std::string::npos) << record;
  EXPECT_EQ(record.find("\"link\""), std::string::npos) << record;
  const FileDialogStatus status = file_dialog_status(r_);
  EXPECT_TRUE(status.available);
  EXPECT_TRUE(status.active);
  EXPECT_EQ(status.backend, "io.orvalend.Development");

  // Once on, switching on again writes the settings file no more.
  const ino_t first = inode(user_file());
  ASSERT_TRUE(enable_file_dialogs(r_));
  EXPECT_EQ(inode(user_file()), first);
  // Had the second switch-on recorded anew, "previous" would hold text that already has the
  // program's entry, and switching off would put that entry back.
  EXPECT_EQ(read(r_.paths.settings / "file-dialogs.json"), record);

  auto off = disable_file_dialogs(r_);
  ASSERT_TRUE(off) << off.error().text();
  // The file is still exactly as written, so the earlier state returns in full, which here means
  // no file.
  EXPECT_EQ(*off, DialogRestoreOutcome::Restored);
  EXPECT_FALSE(fs::exists(user_file()));
  EXPECT_FALSE(fs::exists(r_.paths.settings / "file-dialogs.json"));
  EXPECT_FALSE(file_dialog_status(r_).active);
  // With the user's file gone, the system folder's file is the one in effect again.
  EXPECT_EQ(file_dialog_status(r_).backend, "gnome") << "the desktop's own, from its \"default\"";

  // The user's edits after switching on stay; only the program's lines go.
  ASSERT_TRUE(enable_file_dialogs(r_));
  std::ofstream(user_file(), std::ios::app) << "[other]\nx=1\n";
  // The file no longer matches what was written, so deleting it would lose the added section. Just
  // the program's two lines are cut, and the copied `default=gnome` stays.
  off = disable_file_dialogs(r_);
  ASSERT_TRUE(off);
  EXPECT_EQ(*off, DialogRestoreOutcome::RemovedLine);
  EXPECT_EQ(read(user_file()), "[preferred]\ndefault=gnome\n[other]\nx=1\n");
  off = disable_file_dialogs(r_);
  ASSERT_TRUE(off);
  // Switching off when nothing is on counts as success with an outcome of its own, not as an
  // error.
  EXPECT_EQ(*off, DialogRestoreOutcome::NotInUse);
  // ...and the next switch-on keeps the edited text as the one to give back.
  ASSERT_TRUE(enable_file_dialogs(r_));
  ASSERT_TRUE(disable_file_dialogs(r_));
  EXPECT_EQ(read(user_file()), "[preferred]\ndefault=gnome\n[other]\nx=1\n");

  // A link where the settings file stands is never replaced.
  fs::remove(user_file());
  fs::create_symlink(root_ / "system" / "xdg-desktop-portal" / "gnome-portals.conf", user_file());
  on = enable_file_dialogs(r_);
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error().text(), "Refusing to replace a symlink: " + user_file().string());
  EXPECT_TRUE(fs::is_symlink(user_file()));
  // Reading goes through the link, so this also shows that the system's file behind it was not
  // written to.
  EXPECT_EQ(read(user_file()), "[preferred]\ndefault=gnome\n");
}

// A settings path that is not UTF-8 cannot be recorded for the switch-off: the switch-on is
// refused with nothing left written, and the program goes on.
TEST_F(FileDialogSwitch, ASettingsPathThatIsNotUtf8IsRefused) {
  // The byte ff occurs in no UTF-8 text, yet Linux accepts it in a file name. The path is thus
  // usable on disk but cannot be put in the JSON record.
  r_.paths.config_home = root_ / "config-\xff";
  const fs::path file = r_.paths.config_home / "xdg-desktop-portal" / "gnome-portals.conf";
  auto on = enable_file_dialogs(r_);
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error().kind, FileDialogError::Kind::Io);
  // The error names the settings file itself, not the record that could not hold its path.
  EXPECT_EQ(on.error().path, file.string());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(r_.paths.settings / "file-dialogs.json"));
  EXPECT_FALSE(fs::exists(r_.paths.settings / "file-dialogs" / "gtk-apps"));
  EXPECT_FALSE(file_dialog_status(r_).active);
}

TEST_F(FileDialogSwitch, WritesOnlyTheLoginSwitchFilesThatAreMissingAndLeavesOthersFilesAlone) {
  // The kde desktop brings the Plasma script into play, and the systemd session the GTK marker.
  r_.paths.desktops = {"kde"};
  r_.paths.systemd_session = true;
  const fs::path marker = switch_file_path(r_.paths, SwitchFile::GtkMarker);
  const fs::path script = switch_file_path(r_.paths, SwitchFile::PlasmaEnvironment);
  fs::create_directories(marker.parent_path());
  // This file is in place before the switch and its text is not the program's, so it must come
  // through both switch-on and switch-off unchanged.
  std::ofstream(marker) << "mine\n";
  auto on = enable_file_dialogs(r_);
  ASSERT_TRUE(on) << on.error().text();
  EXPECT_EQ(*on, 2) << "KDE apps follow after the next login; GTK 3 apps keep the user's own marker";
  EXPECT_EQ(read(script), switch_file_contents(SwitchFile::PlasmaEnvironment));
  EXPECT_EQ(read(marker), "mine\n");
  FileDialogStatus status = file_dialog_status(r_);
  EXPECT_EQ(status.gtk3, ToolkitState::KeptForeign);
  EXPECT_EQ(status.kde, ToolkitState::AfterLogin);
  ASSERT_TRUE(disable_file_dialogs(r_));
  EXPECT_FALSE(fs::exists(script));
  EXPECT_EQ(read(marker), "mine\n");
  status = file_dialog_status(r_);
  EXPECT_EQ(status.kde, ToolkitState::Off);
  r_.paths.systemd_session = false;
  // The marker still exists here, but without a systemd session it has no bearing on the state.
  EXPECT_EQ(file_dialog_status(r_).gtk3, ToolkitState::NotApplicable);

  // The older environment.d file becomes the marker once, and only when both are the program's.
  fs::remove(marker);
  const fs::path legacy = switch_file_path(r_.paths, SwitchFile::EnvironmentD);
  fs::create_directories(legacy.parent_path());
  // The test writes this file itself, and it is still taken for the program's: its text is what
  // tells.
  std::ofstream(legacy) << switch_file_contents(SwitchFile::EnvironmentD);
  auto migrated = migrate_gtk_environment_file(r_);
  ASSERT_TRUE(migrated);
  EXPECT_TRUE(*migrated);
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_EQ(read(marker), switch_file_contents(SwitchFile::GtkMarker));
  std::ofstream(legacy) << switch_file_contents(SwitchFile::EnvironmentD);
  // Now the marker is the user's. Migration succeeds but answers false, and the older file stays,
  // because removing it would leave the program with neither.
  std::ofstream(marker) << "mine\n";
  migrated = migrate_gtk_environment_file(r_);
  ASSERT_TRUE(migrated);
  EXPECT_FALSE(*migrated);
  EXPECT_TRUE(fs::exists(legacy));
}

TEST_F(FileDialogSwitch, AUsablePortalFolderIsLinkedToTheProgramsPortalAndAnUnusableOneIsSaid) {
  const fs::path custom = root_ / "custom";
  const fs::path installed = root_ / "system" / "xdg-desktop-portal" / "portals" / "io.orvalend.Development.portal";
  const std::string in_the_way = " is in the way and was not made by Tidewell";
  struct Case {
    const char* what;
    std::optional<std::string> folder;
    // Sets up the files of one case, run after both folders have been cleared.
    std::function<void()> prepare;
    std::string error;  // empty: switched on
    bool linked;
  };
  // The first two fail on the path alone. A folder that is set but empty is an error and does not
  // fall back to the user's configuration; its text has two spaces after "from" because the empty
  // name stands between them.
  const std::vector<Case> cases = {
      {"a relative folder", "rel/dir", [] {}, "The desktop portal reads its settings only from rel/dir "
                                             "(XDG_DESKTOP_PORTAL_DIR), which cannot be used: it is not an absolute path",
       false},
      {"set but empty", "", [] {}, "The desktop portal reads its settings only from  (XDG_DESKTOP_PORTAL_DIR), "
                                   "which cannot be used: it is not an absolute path",
       false},
      {"the program's portal not installed", custom.string(), [] {},
       "The desktop portal reads its settings only from " + custom.string() +
           " (XDG_DESKTOP_PORTAL_DIR), which cannot be used: io.orvalend.Development.portal is not installed in the "
           "system's data folders",
       false},
      {"a folder in the way", custom.string(), [&] { fs::create_directories(custom / "io.orvalend.Development.portal"); },
       "The desktop portal reads its settings only from " + custom.string() +
           " (XDG_DESKTOP_PORTAL_DIR), which cannot be used: " + (custom / "io.orvalend.Development.portal").string() +
           in_the_way,
       false},
      {"a dangling link in the way", custom.string(),
       [&] {
         fs::create_directories(custom);
         // The target does not exist, so a check that follows links would take the name for free.
         // The link itself has to be looked at.
         fs::create_symlink(root_ / "nowhere", custom / "io.orvalend.Development.portal");
       },
       "The desktop portal reads its settings only from " + custom.string() +
           " (XDG_DESKTOP_PORTAL_DIR), which cannot be used: " + (custom / "io.orvalend.Development.portal").string() +
           in_the_way,
       false},
      {"a portal file of the user's own is used as it is", custom.string(),
       [&] {
         // The portal already finds a file by this name, so no link is made, and a portal
         // installed in the system's folders is not needed.
         fs::create_directories(custom);
         std::ofstream(custom / "io.orvalend.Development.portal") << "[portal]\n";
       },
       "", false},
      {"the installed portal is linked", custom.string(),
       [&] {
         fs::create_directories(installed.parent_path());
         std::ofstream(installed) << "[portal]\n";
       },
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share these folders. An installed portal left from one case would turn a later
    // refusal into a success.
    fs::remove_all(custom);
    fs::remove_all(installed.parent_path());
    c.prepare();
    FileDialogRegistration r = r_;
    r.paths.portal_dir = {PortalDir::Kind::Fixed, c.folder, {}};
    auto on = enable_file_dialogs(r);
    if (!c.error.empty()) {
      ASSERT_FALSE(on);
      EXPECT_EQ(on.error().text(), c.error);
      // A refusal must leave no record, or a later switch-off would act on a switch that did not
      // happen.
      EXPECT_FALSE(fs::exists(r.paths.settings / "file-dialogs.json"));
      continue;
    }
    ASSERT_TRUE(on) << on.error().text();
    EXPECT_EQ(read(custom / "gnome-portals.conf"), "[preferred]\n" + kEntry) << "no system text in a folder of its own";
    EXPECT_EQ(fs::is_symlink(custom / "io.orvalend.Development.portal"), c.linked);
    // The record mentions the link just when the program made it. That is how switching off can
    // remove its own link and leave a portal file of the user's.
    EXPECT_EQ(read(r.paths.settings / "file-dialogs.json").find("\"link\"") != std::string::npos, c.linked);
    EXPECT_TRUE(file_dialog_status(r).active);
    ASSERT_TRUE(disable_file_dialogs(r));
    EXPECT_FALSE(fs::exists(custom / "gnome-portals.conf"));
    // fs::exists follows the link, and the installed file it points to is still there, so a link
    // left behind would be noticed.
    EXPECT_EQ(fs::exists(custom / "io.orvalend.Development.portal"), !c.linked) << "only the program's link goes";
  }
}

// Make default leaves a marker file when it turns the dialogs on, and its undo acts on that
// marker. The undo also removes it, so a second undo has nothing to do and answers false.
TEST_F(FileDialogSwitch, MakeDefaultsSwitchIsUndoneOnlyWhenItMadeIt) {
  auto on = enable_file_dialogs_for_default(r_);
  ASSERT_TRUE(on) << on.error().text();
  EXPECT_EQ(*on, 0);
  EXPECT_TRUE(fs::exists(r_.paths.settings / "file-dialogs-by-make-default"));
  EXPECT_EQ(enable_file_dialogs_for_default(r_), 4) << "nothing left to do";
  EXPECT_EQ(undo_file_dialogs_for_default(r_), true);
  EXPECT_FALSE(fs::exists(user_file()));
  EXPECT_FALSE(fs::exists(r_.paths.settings / "file-dialogs-by-make-default"));
  EXPECT_EQ(undo_file_dialogs_for_default(r_), false);
  // Switched on by the user first: Make default leaves it to the user.
  ASSERT_TRUE(enable_file_dialogs(r_));
  // The dialogs are already on, so no marker is written. The undo then finds none and leaves the
  // user's choice in place.
  ASSERT_EQ(enable_file_dialogs_for_default(r_), 4);
  EXPECT_EQ(undo_file_dialogs_for_default(r_), false);
  EXPECT_TRUE(file_dialog_status(r_).active);

  // Inside the sandbox nothing is switched and the page says why.
  FileDialogRegistration sandboxed = r_;
  // The switch is still on from the steps above, so the copy sees the same files, and its status
  // must say inactive all the same.
  sandboxed.sandboxed = true;
  auto refused = enable_file_dialogs(sandboxed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "Open and Save dialogs can be changed only in the installed package, not the Flatpak.");
  EXPECT_EQ(restart_desktop_portal(sandboxed).error().kind, FileDialogError::Kind::Unavailable);
  // Making the program the default must not fail for want of the dialogs, so this gives the same
  // answer as when nothing is left to do, while a direct switch-on is an error.
  EXPECT_EQ(enable_file_dialogs_for_default(sandboxed), 4);
  EXPECT_EQ(undo_file_dialogs_for_default(sandboxed), false);
  EXPECT_FALSE(file_dialog_status(sandboxed).available);
  EXPECT_FALSE(file_dialog_status(sandboxed).active);
}

// file-dialogs.json is the program's state: a planted or linked one never makes it touch a file
// that is not a portal settings file.
TEST_F(FileDialogSwitch, ARecordNamingAnyOtherFileIsNotActedOn) {
  const fs::path victim = root_ / "victim.conf";
  const std::string text = "[preferred]\norg.freedesktop.impl.portal.FileChooser=io.orvalend.Development\n";
  std::ofstream(victim) << text;
  const fs::path record = r_.paths.settings / "file-dialogs.json";
  // The record matches the file in everything but its place: `\\n` puts the JSON escape for a line
  // end in the text, so "written" reads back as exactly what victim.conf holds. With "previous"
  // null, acting on it would delete that file, and nothing but the check of the path prevents
  // this.
  std::ofstream(record) << R"({"file": ")" << victim.string() << R"(", "previous": null, "written": ")"
                        << "[preferred]\\norg.freedesktop.impl.portal.FileChooser=io.orvalend.Development\\n" << "\"}";
  fs::permissions(record, fs::perms::owner_read | fs::perms::owner_write);
  auto off = disable_file_dialogs(r_);
  ASSERT_TRUE(off) << off.error().text();
  EXPECT_EQ(*off, DialogRestoreOutcome::NotInUse);
  EXPECT_EQ(read(victim), text);
  // Switching on is not held up by the foreign record and does not follow it either; the
  // switch-off after it removes the file that was really written.
  ASSERT_TRUE(enable_file_dialogs(r_));
  EXPECT_EQ(read(victim), text);
  ASSERT_TRUE(disable_file_dialogs(r_));
  EXPECT_FALSE(fs::exists(user_file()));

  // The desktop names the portal matches its files by.
  const std::vector<std::pair<const char*, std::vector<std::string>>> names = {
      {"GNOME:ubuntu", {"gnome", "ubuntu"}},
      {"KDE", {"kde"}},
      {"GNOME Classic:x.y::ok", {"ok"}},
      {"", {}},
      {nullptr, {}},
  };
  // Names are split at colons and put in lower case. `GNOME Classic:x.y::ok` leaves just ok: the
  // space and the dot rule out the first two, and the empty one is dropped. The message swaps a
  // null value for "unset", as a null string must not be streamed.
  for (const auto& [value, expected] : names) EXPECT_EQ(portal_desktop_names(value), expected) << (value ? value : "unset");
}

// "Apply now" through a systemctl in PATH that logs its arguments and answers each verb with the
// exit codes it is given, one per call.
TEST_F(FileDialogSwitch, ApplyNowRestartsThePortalServiceAndSaysWhenItCannot) {
  const fs::path bin = root_ / "bin";
  fs::create_directories(bin);
  // The second argument is the verb and names a file of exit codes. The script takes the first
  // line as its code and writes the rest back for the next call, so `0` and `3` on two lines
  // answer 0 and then 3. When the lines run out it exits with 1, so an unexpected extra call
  // counts as a failure.
  std::ofstream(bin / "systemctl") << "#!/bin/sh\necho \"$*\" >> \"" << (root_ / "systemctl.log").string() << "\"\n"
                                   << "f=\"" << bin.string() << "/$2\"\ncode=$(head -n 1 \"$f\")\n"
                                   << "tail -n +2 \"$f\" > \"$f.rest\"; mv \"$f.rest\" \"$f\"\nexit ${code:-1}\n";
  fs::permissions(bin / "systemctl", fs::perms::owner_all);
  const std::string path = g_getenv("PATH") ? g_getenv("PATH") : "/usr/bin:/bin";
  // The folder goes in front of the old PATH instead of replacing it, because the script itself
  // needs head, tail and mv.
  g_setenv("PATH", (bin.string() + ":" + path).c_str(), TRUE);
  struct Case {
    const char* what;
    const char* is_active;  // exit codes, one per call
    const char* try_restart;
    std::string answer;
  };
  // The service is asked for first, restarted only if it is active, and asked for again
  // afterwards. In the last case the restart succeeds with 0, but the second question gets 3, so
  // the answer is that it did not start again.
  const std::vector<Case> cases = {
      {"not running as a service", "3\n", "", "NotRunning"},
      {"restarted", "0\n0\n", "0\n", "Restarted"},
      {"refused", "0\n", "1\n", "systemctl: xdg-desktop-portal.service could not be restarted"},
      {"gone after the restart", "0\n3\n", "0\n", "systemctl: xdg-desktop-portal.service did not start again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, since the script uses the lines up.
    std::ofstream(bin / "is-active") << c.is_active;
    std::ofstream(bin / "try-restart") << c.try_restart;
    fs::remove(root_ / "systemctl.log");
    auto restarted = restart_desktop_portal(r_);
    // Outcome and error are turned into one string, so a single table can hold both.
    const std::string answer = restarted ? (*restarted == RestartOutcome::Restarted ? "Restarted" : "NotRunning")
                                         : restarted.error().text();
    EXPECT_EQ(answer, c.answer);
    // The first 41 characters of the log cover the first call up to part of the unit's name. They
    // show that each case begins with the question and not with a restart.
    EXPECT_EQ(read(root_ / "systemctl.log").substr(0, 41), "--user is-active --quiet xdg-desktop-port");
  }
  // No systemctl to start: the system's reason, in its own words.
  g_setenv("PATH", (root_ / "nowhere").c_str(), TRUE);
  auto unstarted = restart_desktop_portal(r_);
  ASSERT_FALSE(unstarted);
  // The expected text is built from ENOENT at run time, so it does not depend on the wording of
  // the system or its language.
  EXPECT_EQ(unstarted.error().text(), "systemctl: " + system_error_text(IoError::from_errno(ENOENT)));
  // The script is back within reach, so the refusal below cannot come from a missing systemctl.
  g_setenv("PATH", (bin.string() + ":" + path).c_str(), TRUE);
  FileDialogRegistration unknown = r_;
  unknown.paths.portal_dir = {PortalDir::Kind::Unknown, std::nullopt, "no answer"};
  auto refused = restart_desktop_portal(unknown);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Cannot tell where the desktop portal reads its settings: no answer");
  // The environment belongs to the whole process, so later tests would otherwise run with the
  // script in their PATH.
  g_setenv("PATH", path.c_str(), TRUE);
}

}  // namespace
}  // namespace tw
