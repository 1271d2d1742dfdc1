// The diagnosis report's derived members and its text, and the default-application facts it
// gathers from the real xdg-mime in private XDG folders.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tw-core/update/diagnosis.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// matches has three states: absent when there is no owner, false when the owner gives no identity
// or another build, and true for an equal identity. An owner without an identity is what sets
// legacy_process.
TEST(IntegrationReport, TheRunningInstanceIsComparedOnlyWhenThereIsOne) {
  const RuntimeIdentity installed{"2.1.3", 1, std::string(64, 'a')};
  RuntimeIdentity other_build = installed;
  // Version and protocol stay equal, so the build alone must be enough to make the two differ.
  other_build.build = std::string(64, 'b');
  struct Case {
    const char* name;
    std::optional<std::string> owner;
    std::optional<RuntimeIdentity> running;
    std::optional<bool> matches;
    bool legacy;
  };
  const Case cases[] = {
      {"nothing runs", std::nullopt, std::nullopt, std::nullopt, false},
      {"an older release that cannot tell", ":1.7", std::nullopt, false, true},
      {"the same build", ":1.7", installed, true, false},
      {"the same version, another build", ":1.7", other_build, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IntegrationReport report = build_integration_report(installed, c.owner, c.running, {}, {});
    EXPECT_EQ(report.matches, c.matches);
    EXPECT_EQ(report.legacy_process, c.legacy);
  }
  ShowInFolderReport show{":1.9", "Tidewell", true, false};
  // With an error set, the associations object must hold that error and none of its usual members.
  AssociationReport failed;
  failed.error = "x";
  // Compared as literal text, so key order, indentation and the nulls written for absent values
  // are all part of what is checked.
  const std::string text =
      write_integration_report(build_integration_report(installed, std::nullopt, std::nullopt, failed, show));
  EXPECT_EQ(text, R"({
  "installed": {
    "version": "2.1.3",
    "protocol": 1,
    "build": ")" + std::string(64, 'a') + R"("
  },
  "owner": null,
  "running": null,
  "matches": null,
  "legacyProcess": false,
  "associations": {
    "error": "x"
  },
  "showInFolder": {
    "owner": ":1.9",
    "ownerLabel": "Tidewell",
    "ownedByTidewell": true,
    "enabled": false
  }
})");
}

// Each flag covers its own group: is_default needs the folder type, all_default needs folders and
// SMB, and zip_default needs all three ZIP types. Two ZIP types out of three therefore count as
// not default, and a full ZIP group says nothing about folders.
TEST(AssociationReport, NamesTheProgramDefaultOnlyWhereEveryTypeOfAGroupIsItsOwn) {
  const std::string own(kOwnDesktopId);
  struct Case {
    const char* name;
    DefaultHandlers current;
    bool is_default, all_default, zip_default;
  };
  const Case cases[] = {
      {"nothing is set", {}, false, false, false},
      {"folders only", {{MimeKind::Directory, own}, {MimeKind::SmbScheme, "otherfm.desktop"}}, true, false, false},
      {"folders and SMB", {{MimeKind::Directory, own}, {MimeKind::SmbScheme, own}}, true, true, false},
      {"two of the three ZIP types", {{MimeKind::Zip, own}, {MimeKind::XZip, own}}, false, false, false},
      {"every ZIP type", {{MimeKind::Zip, own}, {MimeKind::XZip, own}, {MimeKind::XZipCompressed, own}}, false, false,
       true},
      // Compared byte for byte: a file of another name is another program.
      {"a near name", {{MimeKind::Directory, own + " "}}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two flags are given different values, the ZIP one first, so a report that swapped them
    // would fail below.
    const AssociationReport report = association_report(IntegrationStatus{c.current, false, true});
    EXPECT_FALSE(report.error);
    EXPECT_EQ(report.is_default, c.is_default);
    EXPECT_EQ(report.all_default, c.all_default);
    EXPECT_EQ(report.zip_default, c.zip_default);
    EXPECT_FALSE(report.can_restore_zip);
    EXPECT_TRUE(report.can_restore);
  }
  // Two of the five types are set here. The other three must still appear in the output, each with
  // an empty string.
  const IntegrationReport written = build_integration_report(
      {"2.1.3", 1, "b"}, std::nullopt, std::nullopt,
      association_report(
          IntegrationStatus{{{MimeKind::Directory, own}, {MimeKind::XZip, "archiver.desktop"}}, true, true}),
      {});
  // ordered_json keeps the keys in the order they were written, so the dump below checks that
  // order too. The plain json type would sort them.
  const auto json = nlohmann::ordered_json::parse(write_integration_report(written));
  EXPECT_EQ(json["associations"].dump(),
            R"({"current":{"application/x-zip":"archiver.desktop","application/x-zip-compressed":"",)"
            R"("application/zip":"","inode/directory":"io.orvalend.Development.desktop","x-scheme-handler/smb":""},)"
            R"("isDefault":true,"allDefault":false,"zipDefault":false,"canRestoreZip":true,"canRestore":true,)"
            R"("appId":"io.orvalend.Development.desktop"})");
}

// Points the XDG folders at a private tree, so xdg-mime and GIO see the desktop files written here
// and the user's own defaults are neither read nor changed.
class GatheredDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. Removing the folder first
    // clears what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() / ("tw-diagnosis-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "data" / "applications");
    fs::create_directories(root_ / "settings");
    fs::create_directories(root_ / "empty");
    fs::permissions(root_ / "settings", fs::perms::owner_all);
    g_setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (root_ / "data").c_str(), TRUE);
    // "none" is never created, so no system-wide desktop file or default can slip in.
    g_setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), TRUE);
    g_setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), TRUE);
    // xdg-mime chooses its method by the desktop these variables name. Without them it takes the
    // generic one, whatever session the tests run in.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
      g_unsetenv(name);
    // GIO leaves out an app whose program it cannot find, so both entries run /bin/true.
    for (const auto& [id, name] : {std::pair{"io.orvalend.Development", "Tidewell"}, {"archiver", "Archive Keeper"}})
      std::ofstream(root_ / "data" / "applications" / (std::string(id) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true\n";
    // On disk for xdg-mime, but its program is missing, so GIO lists no such app.
    std::ofstream(root_ / "data" / "applications" / "gone.desktop")
        << "[Desktop Entry]\nType=Application\nName=Gone\nTryExec=/nonexistent/gone\nExec=/bin/true\n";
    // Only the path is set here. A test that needs a record writes the file itself.
    record_ = root_ / "settings" / "previous-defaults.json";
  }
  void TearDown() override { fs::remove_all(root_); }
  // Goes through the real xdg-mime, so SetUp must have set the variables first. A failed ASSERT
  // leaves this helper, not the calling test, but still marks the test as failed.
  void choose(MimeKind kind, const std::string& id) const { ASSERT_TRUE(set_default(XdgMime{}, id, kind)) << id; }

  fs::path root_;
  fs::path record_;
};

TEST_F(GatheredDefaults, TheDesktopsHandlersAndTheRecordOfWhatCanBeGivenBack) {
  // SMB is left without a handler on purpose: it must come back as an empty string, not be missing
  // from the map.
  choose(MimeKind::Directory, std::string(kOwnDesktopId));
  choose(MimeKind::Zip, "archiver.desktop");
  choose(MimeKind::XZip, "archiver.desktop");
  choose(MimeKind::XZipCompressed, "gone.desktop");
  std::ofstream(record_) << R"({"x-scheme-handler/smb":"otherfm.desktop","application/zip":""})";
  auto status = collect_integration_status(record_, false);
  ASSERT_TRUE(status) << status.error().message();
  const DefaultHandlers expected{{MimeKind::Directory, std::string(kOwnDesktopId)},
                                 {MimeKind::SmbScheme, ""},
                                 {MimeKind::Zip, "archiver.desktop"},
                                 {MimeKind::XZip, "archiver.desktop"},
                                 {MimeKind::XZipCompressed, "gone.desktop"}};
  EXPECT_EQ(status->current, expected);
  // Only the SMB entry names a handler; the empty ZIP entry gives nothing back.
  EXPECT_TRUE(status->can_restore);
  EXPECT_FALSE(status->can_restore_zip);

  // One name for an app that handles several types; none for an id nothing installs.
  auto named = integration_status_with_names(record_, false);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->status.current, expected);
  // Five types yield two names: archiver.desktop handles two of them but is listed once, SMB has
  // no handler, and gone.desktop has no entry because GIO does not list it. Its id still stands in
  // the current handlers.
  const std::map<std::string, std::string> names{{"archiver.desktop", "Archive Keeper"},
                                                 {std::string(kOwnDesktopId), "Tidewell"}};
  EXPECT_EQ(named->app_names, names);

  // A damaged record is nothing to give back, not a failure.
  std::ofstream(record_) << "{not json";
  auto damaged = collect_integration_status(record_, false);
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(damaged->can_restore);
}

TEST_F(GatheredDefaults, AFailedQueryIsTheOnlyAssociationFactAndTheRestOfTheReportStays) {
  // Copied into a string, because the pointer g_getenv returns may no longer be valid once the
  // variable is set again.
  const std::string path = g_getenv("PATH");
  // An empty folder as the whole PATH means xdg-mime cannot be found, so the query itself fails.
  g_setenv("PATH", (root_ / "empty").c_str(), TRUE);
  auto gathered = collect_integration_status(record_, false);
  auto named = integration_status_with_names(record_, false);
  // Restored before the first ASSERT, so that a failure here cannot leave later tests without
  // their programs.
  g_setenv("PATH", path.c_str(), TRUE);
  ASSERT_FALSE(gathered);
  ASSERT_FALSE(named);
  ShowInFolderReport show{std::nullopt, "", false, true};
  const auto json = nlohmann::ordered_json::parse(write_integration_report(
      build_integration_report({"2.1.3", 1, "b"}, ":1.4", std::nullopt, association_report(gathered), show)));
  // One member means that no half-filled flags or handlers are written beside the error.
  ASSERT_EQ(json["associations"].size(), 1u);
  EXPECT_EQ(json["associations"]["error"], gathered.error().message());
  // Without this, the comparison above would also hold for two empty messages.
  EXPECT_FALSE(gathered.error().message().empty());
  // The owner ":1.4" comes with no identity, which makes it a legacy process. This part and
  // showInFolder must be filled in although the associations failed.
  EXPECT_EQ(json["legacyProcess"], true);
  EXPECT_EQ(json["showInFolder"]["enabled"], true);
}

}  // namespace
}  // namespace tw
