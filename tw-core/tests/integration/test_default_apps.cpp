// The default file explorer switch-over against the real xdg-mime, in private XDG folders.
#include "tw-core/integration/default_apps.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tw-core/tests/integration/desktop_tools.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = DefaultExplorerError::Kind;

class DefaultExplorer : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tw-default-apps-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "data" / "applications");
    fs::create_directories(root_ / "settings");
    fs::permissions(root_ / "settings", fs::perms::owner_all);
    g_setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (root_ / "data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), TRUE);
    g_setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), TRUE);
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
      g_unsetenv(name);
    for (const char* id : {"io.orvalend.Development", "otherfm", "thirdfm", "archiver", "café"}) install(id);
    apps_.record = root_ / "settings" / "previous-defaults.json";
  }
  void TearDown() override { fs::remove_all(root_); }

  // A launcher the desktop's own checker accepts, as the program's and other programs' are.
  void install(const std::string& id) const {
    const fs::path entry = root_ / "data" / "applications" / (id + ".desktop");
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/true\n";
    EXPECT_TRUE(test::valid_desktop_file(entry));
  }
  // As another program or the user would change it.
  void choose(MimeKind kind, const std::string& id) const {
    ASSERT_TRUE(set_default(apps_.mime_defaults, id, kind)) << id;
  }
  std::string handler(MimeKind kind) const { return query_default(apps_.mime_defaults, kind).value_or("(failed)"); }
  std::string record_text() const {
    std::ifstream in(apps_.record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root_;
  DefaultApps apps_;
};

TEST_F(DefaultExplorer, TakesFoldersOverAndGivesBackOnlyWhatItStillHandles) {
  choose(MimeKind::Directory, "otherfm.desktop");
  ASSERT_EQ(handler(MimeKind::SmbScheme), "");  // no handler is no error

  const std::vector<MimeKind> folders(kFolderKinds.begin(), kFolderKinds.end());
  auto taken = apps_.make_default(folders);
  ASSERT_TRUE(taken) << taken.error().message();
  EXPECT_EQ(taken->at(MimeKind::Directory), kOwnDesktopId);
  EXPECT_EQ(taken->at(MimeKind::SmbScheme), kOwnDesktopId);
  EXPECT_EQ(taken->at(MimeKind::Zip), "");
  const std::string recorded = R"({"inode/directory":"otherfm.desktop","x-scheme-handler/smb":""})";
  EXPECT_EQ(record_text(), recorded);
  EXPECT_EQ((fs::status(apps_.record).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
  // A second take-over sees its own handler and keeps the first record.
  ASSERT_TRUE(apps_.make_default(folders));
  EXPECT_EQ(record_text(), recorded);

  auto zip_only = apps_.restore_previous(true);
  ASSERT_FALSE(zip_only);
  EXPECT_EQ(zip_only.error().message(), "No previous handler was recorded. Choose one in your desktop settings.");

  auto restored = apps_.restore_previous(false);
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(handler(MimeKind::Directory), "otherfm.desktop");
  EXPECT_EQ(handler(MimeKind::SmbScheme), kOwnDesktopId);  // it had none to go back to
  EXPECT_EQ(record_text(), recorded);

  // A handler the user chose after the take-over is left alone.
  ASSERT_TRUE(apps_.make_default(folders));
  choose(MimeKind::Directory, "thirdfm.desktop");
  ASSERT_TRUE(apps_.restore_previous(false));
  EXPECT_EQ(handler(MimeKind::Directory), "thirdfm.desktop");
}

TEST_F(DefaultExplorer, RefusesToRecordAHandlerItCouldNotGiveBack) {
  choose(MimeKind::Directory, "café.desktop");
  auto taken = apps_.make_default({MimeKind::Directory, MimeKind::Zip});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message(), "The current desktop handler cannot be safely recorded.");
  EXPECT_FALSE(fs::exists(apps_.record));
  EXPECT_EQ(handler(MimeKind::Directory), "café.desktop");

  const std::vector<std::pair<std::string, bool>> ids = {
      {"org.kde.dolphin.desktop", true}, {"a_b@c+d-e.desktop", true}, {".desktop", false},
      {"two words.desktop", false},      {"café.desktop", false},     {"otherfm", false},
  };
  for (const auto& [id, recordable] : ids) EXPECT_EQ(is_recordable_desktop_id(id), recordable) << id;
}

TEST_F(DefaultExplorer, ReadsADamagedRecordAsEmpty) {
  const std::vector<std::pair<std::string, PreviousDefaults>> cases = {
      {R"({"application/zip":"archiver.desktop","inode/directory":""})",
       {{MimeKind::Zip, "archiver.desktop"}, {MimeKind::Directory, std::nullopt}}},
      {R"({"text/plain":"editor.desktop","application/x-zip":7,"inode/directory":"bad id.desktop"})", {}},
      {R"(["inode/directory","otherfm.desktop"])", {}},
      {"{not json", {}},
      {R"({"inode/directory":")" + std::string(70'000, 'a') + R"(.desktop"})", {}},
  };
  for (const auto& [text, expected] : cases) {
    std::ofstream(apps_.record, std::ios::trunc) << text;
    fs::permissions(apps_.record, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_previous_defaults(apps_.record), expected) << text.substr(0, 80);
  }
  // Not a record of the user's own making: a link to one.
  fs::rename(apps_.record, root_ / "elsewhere.json");
  std::ofstream(root_ / "elsewhere.json", std::ios::trunc) << R"({"application/zip":"archiver.desktop"})";
  fs::create_symlink(root_ / "elsewhere.json", apps_.record);
  EXPECT_EQ(read_previous_defaults(apps_.record), PreviousDefaults{});
  auto restored = apps_.restore_previous(true);
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().kind, Kind::NoPrevious);
}

TEST_F(DefaultExplorer, SaysWhatWentWrongWithTheToolOrTheRecord) {
  const std::string path = g_getenv("PATH");
  g_setenv("PATH", (root_ / "empty").c_str(), TRUE);
  auto missing = query_default(apps_.mime_defaults, MimeKind::Directory);
  g_setenv("PATH", path.c_str(), TRUE);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Install xdg-utils to manage the default file explorer.");

  std::ofstream(root_ / "a-file") << "x";
  auto written = write_previous_defaults({{MimeKind::Zip, std::nullopt}}, root_ / "a-file" / "previous-defaults.json");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, Kind::RecordFailed);
  EXPECT_NE(written.error().message().find((root_ / "a-file").string()), std::string::npos) << written.error().message();
}

TEST(DefaultPrompt, AsksAgainOnceItsSnoozeIsOverOrCannotBeRight) {
  constexpr std::int64_t now = 1'800'000'000, day = 86'400;
  struct Case {
    const char* what;
    bool ask;
    std::uint64_t snooze;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"never snoozed", true, 0, true},
      {"snoozed three days ahead", true, now + 3 * day, false},
      {"snoozed to exactly now", true, now, true},
      {"snoozed two years ahead by a clock that went back", true, now + 730 * day, true},
      {"snoozed twenty days ahead", true, now + 20 * day, true},
      {"switched off", false, 0, false},
      {"the largest time there is", true, UINT64_MAX, true},
  };
  for (const Case& c : cases) EXPECT_EQ(should_ask_to_make_default(c.ask, c.snooze, now), c.expected) << c.what;
}

TEST(DefaultAppsTexts, NameTheHandlersAndShowInFolderAsTheyStand) {
  const std::string own(kOwnDesktopId);
  HandlerFacts facts;
  facts.app_names = {{"org.kde.dolphin.desktop", "Dolphin"}, {"nameless.desktop", ""}};
  facts.handlers = {{MimeKind::Directory, own}, {MimeKind::SmbScheme, "org.kde.dolphin.desktop"},
                    {MimeKind::Zip, "ark-like.desktop"}, {MimeKind::XZip, ""}};
  EXPECT_FALSE(is_default_explorer(facts.handlers));  // SMB links go elsewhere
  const std::vector<std::pair<MimeKind, std::string>> names = {
      {MimeKind::Directory, "Tidewell"},
      {MimeKind::SmbScheme, "Dolphin"},
      {MimeKind::Zip, "ark-like.desktop"},
      {MimeKind::XZip, "Not set"},
      {MimeKind::XZipCompressed, "Not set"},
  };
  for (const auto& [kind, name] : names) EXPECT_EQ(handler_name(facts, kind), name) << mime_kind_type(kind);
  EXPECT_EQ(zip_line(facts), "ZIP opening uses ark-like.desktop. Opening a download is not Show in folder.");
  facts.handlers[MimeKind::Zip] = "nameless.desktop";
  EXPECT_EQ(handler_name(facts, MimeKind::Zip), "nameless.desktop");
  facts.handlers[MimeKind::Zip] = "";
  EXPECT_EQ(zip_line(facts), "ZIP opening uses the desktop choice. Opening a download is not Show in folder.");
  for (MimeKind kind : kMimeKinds) facts.handlers[kind] = own;
  EXPECT_TRUE(is_default_explorer(facts.handlers));
  EXPECT_TRUE(zip_is_default(facts.handlers));
  EXPECT_EQ(zip_line(facts), "ZIP opening: Tidewell. This is separate from folder defaults.");

  const std::vector<std::pair<ShowInFolderState, std::string>> lines = {
      {{"", true, true}, "Show in folder: Tidewell owns FileManager1. Browser portal routing is a separate check."},
      {{"Nautilus", true, false},
       "Show in folder: enabled, waiting for Nautilus. Close other file managers or log out and back in."},
      {{"", true, false},
       "Show in folder: enabled, waiting for the current file manager. Close other file managers or log out and back "
       "in."},
      {{"Nautilus", false, false},
       "Show in folder: not enabled. Folder associations alone do not control every browser route."},
  };
  for (const auto& [state, line] : lines) EXPECT_EQ(show_in_folder_line(state), line) << line;
}

}  // namespace
}  // namespace tw
