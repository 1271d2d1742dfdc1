// The launch shortcut's records of the key it took, and the lock around them.
#include "tw-core/integration/launch_shortcut.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace tw {
namespace {

namespace fs = std::filesystem;

const ShortcutAction kDolphin{"org.kde.dolphin.desktop", "_launch", "Dolphin", "Launch"};

TEST(LaunchShortcutRecord, WritesTheStrandedMarkOnlyWhenSetAndReadsWhatItWrote) {
  EXPECT_EQ(launch_shortcut_record_text({kDolphin, false}),
            "{\n  \"previous\": {\n    \"component\": \"org.kde.dolphin.desktop\",\n    \"action\": \"_launch\",\n"
            "    \"component_name\": \"Dolphin\",\n    \"action_name\": \"Launch\"\n  }\n}");
  const std::string stranded = launch_shortcut_record_text({kDolphin, true});
  EXPECT_TRUE(stranded.ends_with("  },\n  \"stranded\": true\n}")) << stranded;

  const std::string action = R"("previous":{"component":"org.kde.dolphin.desktop","action":"_launch","component_name":"Dolphin","action_name":"Launch"})";
  using R = std::optional<LaunchShortcutRecord>;
  const std::vector<std::pair<std::string, R>> cases = {
      {launch_shortcut_record_text({kDolphin, true}), LaunchShortcutRecord{kDolphin, true}},
      {"{" + action + R"(,"extra":1})", LaunchShortcutRecord{kDolphin, false}},
      {R"({"stranded":true,)" + action + "}\n\t ", LaunchShortcutRecord{kDolphin, true}},
      {R"([["org.kde.dolphin.desktop","_launch","Dolphin","Launch"],true])", LaunchShortcutRecord{kDolphin, true}},
      {R"({"stranded":true})", std::nullopt},
      {R"({"previous":{"component":"a","action":"b","component_name":"c"}})", std::nullopt},
      {"{" + action + "} x", std::nullopt},
      {"{" + action + "," + action + "}", std::nullopt},
      {"{" + action + R"(,"stranded":"yes"})", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const auto& [text, record] : cases) EXPECT_EQ(parse_launch_shortcut_record(text), record) << text;
}

class LaunchShortcutFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    records_.settings = fs::temp_directory_path() / ("tw-launch-shortcut-" + std::to_string(getpid()));
    fs::remove_all(records_.settings);
    fs::create_directories(records_.settings);
  }
  void TearDown() override { fs::remove_all(records_.settings); }
  void write(const fs::path& path, const LaunchShortcutRecord& record) const {
    std::ofstream(path) << launch_shortcut_record_text(record);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  }

  LaunchShortcutRecords records_;
};

TEST_F(LaunchShortcutFiles, FindsTheLegacyRecordAndMovesItToThisBuildsOwn) {
  EXPECT_EQ(records_.record_path(kOwnDesktopComponent),
            records_.settings / "launch-shortcut-io.orvalend.Development.desktop.json");
  write(records_.legacy_path(), {kDolphin, false});
  EXPECT_EQ(records_.load_record(false), std::nullopt);
  auto loaded = records_.load_record(true);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->second);
  records_.mark_stranded(true);
  auto own = records_.load_record(false);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->first, (LaunchShortcutRecord{kDolphin, true}));
  EXPECT_EQ(LaunchShortcutRecords::read_record_file(records_.legacy_path()), (LaunchShortcutRecord{kDolphin, false}));
  records_.delete_records(true);
  EXPECT_FALSE(fs::exists(records_.record_path(kOwnDesktopComponent)));
  EXPECT_FALSE(fs::exists(records_.legacy_path()));
  records_.delete_records(true);  // nothing left: nothing said
}

TEST_F(LaunchShortcutFiles, ReadsOnlyTheUsersOwnRecordFilesOfTheOtherBuild) {
  const ShortcutAction ours{std::string(kOwnDesktopComponent), "NewWindow", "Tidewell", "New window"};
  const fs::path sibling = records_.record_path(kNativeDesktopComponent);
  write(sibling, {ours, false});
  write(records_.record_path(kOwnDesktopComponent), {kDolphin, false});
  write(records_.settings / ".orvalend-0123", {kDolphin, false});
  std::ofstream(records_.settings / "launch-shortcut.lock");
  const std::vector<std::pair<fs::path, LaunchShortcutRecord>> expected = {{sibling, {ours, false}}};
  EXPECT_EQ(records_.other_records(), expected);
  const ShortcutAction native{std::string(kNativeDesktopComponent), "_launch", "Tidewell", "Launch"};
  EXPECT_EQ(records_.sibling_record_for(native), expected.front());
  EXPECT_EQ(records_.sibling_record_for(kDolphin), std::nullopt);

  // A link to a record, or one too large to be a record, is not read.
  const fs::path elsewhere = records_.settings.parent_path() / ("tw-launch-elsewhere-" + std::to_string(getpid()));
  fs::rename(sibling, elsewhere);
  fs::create_symlink(elsewhere, sibling);
  EXPECT_TRUE(records_.other_records().empty());
  fs::remove(sibling);
  fs::remove(elsewhere);
  std::ofstream(sibling) << launch_shortcut_record_text({ours, false}) << std::string(70'000, ' ');
  fs::permissions(sibling, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(records_.other_records().empty());
}

TEST_F(LaunchShortcutFiles, ALockHeldElsewhereIsWaitedForThenGivenUp) {
  auto first = records_.lock_records();
  ASSERT_TRUE(first);
  EXPECT_EQ(fs::status(records_.settings / "launch-shortcut.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  auto second = records_.lock_records(std::chrono::milliseconds(200));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().path, records_.settings / "launch-shortcut.lock");
  EXPECT_EQ(second.error().io.os_error, EWOULDBLOCK);
  first = std::unexpected(LaunchShortcutFileError{});  // released
  EXPECT_TRUE(records_.lock_records(std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace tw
