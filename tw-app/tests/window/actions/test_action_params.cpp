/*
 * Checks the functions that turn action parameters and addresses into typed values or refusals:
 * template choices, new items, filters, archive names, drive letters, share keys and the status
 * bar's disk usage menu. Most tests are plain calls that share no state. Tables of bad inputs
 * print the failing input, and a refusal is usually std::nullopt or an error sentence. The
 * UserTemplates tests need real files and links, so their fixture builds a folder tree before each
 * test and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/window/actions/action_params.hpp"
#include "tw-app/window/file_drop/drop_plan.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(ActionParams, NewItemKindsAndTemplateChoicesCompareExactly) {
  EXPECT_EQ(parse_new_item_kind("ods"), NewItemKind::Ods);
  EXPECT_EQ(parse_new_item_kind("txt"), NewItemKind::Txt);
  // Matching is exact: other letter case, a shortened name, a longer name and the empty string are
  // each refused rather than rounded to the nearest kind.
  for (const char* bad : {"ODS", "od", "odsx", "", "doc"}) EXPECT_EQ(parse_new_item_kind(bad), std::nullopt) << bad;
  EXPECT_EQ(new_item_kind_required_type(NewItemKind::Ods), "application/vnd.oasis.opendocument.spreadsheet");
  EXPECT_TRUE(new_item_kind_required_type(NewItemKind::Txt).empty());

  // std::get throws when the variant holds the other alternative, so these lines check which kind
  // of choice came back as well as its value.
  EXPECT_EQ(std::get<BuiltinTemplate>(parse_template_choice("markdown").value()), BuiltinTemplate::Markdown);
  EXPECT_EQ(std::get<UserTemplate>(parse_template_choice("user:/t/a.odt").value()).path, "/t/a.odt");
  // An empty path after the prefix still parses. Turning it down is left to checked_user_template,
  // which returns std::nullopt for an empty path in the test below.
  EXPECT_EQ(std::get<UserTemplate>(parse_template_choice("user:").value()).path, "");
  for (const char* bad : {"Text", "user", "USER:/x", ""})
    EXPECT_EQ(parse_template_choice(bad).error(), "Choose an available template or Empty file.") << bad;
}

// Builds a templates folder with two regular files, a folder outside it, and one link in each
// direction. The links let the tests tell where a path is written from where it leads.
class UserTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Clearing the folder
    // first removes what an interrupted run with the same id may have left, since create_symlink
    // fails on an existing name.
    base_ = fs::temp_directory_path() / ("tw-templates-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "Templates/sub");
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "Templates/letter.odt") << "x";
    std::ofstream(base_ / "Templates/sub/memo.txt") << "x";
    std::ofstream(base_ / "outside/secret") << "x";
    fs::create_symlink(base_ / "outside/secret", base_ / "Templates/escape");
    fs::create_symlink(base_ / "Templates/letter.odt", base_ / "outside/link-in");
  }
  void TearDown() override { fs::remove_all(base_); }
  std::string at(const char* p) const { return (base_ / p).string(); }
  fs::path base_;
};

TEST_F(UserTemplates, OnlyRegularFilesInsideTheFolderOrFromTheLastScan) {
  const std::string folder = at("Templates");
  const std::vector<std::string> none;
  EXPECT_EQ(checked_user_template(at("Templates/letter.odt"), folder, none), at("Templates/letter.odt"));
  EXPECT_EQ(checked_user_template(at("Templates/sub/memo.txt"), folder, none), at("Templates/sub/memo.txt"));
  // A link that leaves the folder, a path with "..", the folder itself, a missing file.
  EXPECT_EQ(checked_user_template(at("Templates/escape"), folder, none), std::nullopt);
  // As text this path begins with the templates folder, but it resolves to outside/secret, so a
  // mere prefix comparison would accept it.
  EXPECT_EQ(checked_user_template(at("Templates/../outside/secret"), folder, none), std::nullopt);
  EXPECT_EQ(checked_user_template(at("Templates/sub"), folder, none), std::nullopt);
  EXPECT_EQ(checked_user_template(folder, folder, none), std::nullopt);
  EXPECT_EQ(checked_user_template(at("Templates/missing"), folder, none), std::nullopt);
  EXPECT_EQ(checked_user_template("", folder, none), std::nullopt);
  EXPECT_EQ(checked_user_template("/etc/passwd", folder, none), std::nullopt);
  // A folder whose name merely begins like the templates folder is not inside it.
  fs::create_directories(base_ / "Templates2");
  std::ofstream(base_ / "Templates2/x") << "x";
  EXPECT_EQ(checked_user_template(at("Templates2/x"), folder, none), std::nullopt);
  // A link from outside into the folder resolves inside it.
  EXPECT_EQ(checked_user_template(at("outside/link-in"), folder, none), at("Templates/letter.odt"));
  // The last scan may list a template elsewhere; only its exact text counts.
  const std::vector<std::string> scanned{at("outside/secret")};
  // A path outside the folder is accepted here because it equals a scanned entry. The next check
  // spells the same file with an extra \"outside/..\" and is refused, so scanned entries are
  // compared as text, without resolving.
  EXPECT_EQ(checked_user_template(at("outside/secret"), folder, scanned), at("outside/secret"));
  EXPECT_EQ(checked_user_template(at("outside/../outside/secret"), folder, scanned), std::nullopt);
}

TEST(ActionParams, NewInRunsOnlyTheNewFamily) {
  // A request is folder, action and parameter separated by the byte 0x1f. The result drops the
  // \"win.\" prefix, and an empty parameter still needs the separator before it.
  const auto request = parse_new_in("file:///home/u/Documents\x1fwin.new-folder\x1f");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->folder, "file:///home/u/Documents");
  EXPECT_EQ(request->action, "new-folder");
  EXPECT_EQ(request->parameter, "");
  const auto with_kind = parse_new_in("/tmp\x1fwin.new-opendocument\x1fods");
  ASSERT_TRUE(with_kind);
  EXPECT_EQ(with_kind->parameter, "ods");
  // Refused in turn: two actions outside the new family, a missing prefix, another prefix, an
  // empty folder, a missing last separator, and no separator at all. The literal before
  // \"app.quit\" is split because a hex escape takes every hex digit that follows, so the \"a\"
  // would otherwise join it.
  for (const char* bad : {"/tmp\x1fwin.delete-folder\x1f/home/u", "/tmp\x1fwin.empty-trash\x1f",
                          "/tmp\x1fnew-folder\x1f", "/tmp\x1f" "app.quit\x1f", "\x1fwin.new-folder\x1f",
                          "/tmp\x1fwin.new-folder", "/tmp"})
    EXPECT_EQ(parse_new_in(bad), std::nullopt) << bad;
}

TEST(ActionParams, FilterPositionsAndHomeFilters) {
  EXPECT_EQ(parse_filter_position("+2", 6), 2u);
  EXPECT_EQ(parse_filter_position("0", 6), 0u);
  EXPECT_EQ(parse_filter_position("5", 6), 5u);
  // With six filters the positions run from 0 to 5, so 6 is the first one out of range. The last
  // entry is too large for 64 bits and must be refused, not wrapped into a valid position.
  for (const char* bad : {"6", "-1", "x", "", "+", "2 ", "99999999999999999999"})
    EXPECT_EQ(parse_filter_position(bad, 6), std::nullopt) << bad;
  EXPECT_EQ(parse_home_filter("pdf"), HomeFilter::Pdf);
  EXPECT_EQ(parse_home_filter("music"), std::nullopt);
}

TEST(ActionParams, CompressTargetsAndArchiveNames) {
  const auto target = compress_target_of("file:///tmp/reports/report.final.pdf");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->folder, "file:///tmp/reports");
  EXPECT_EQ(target->base_name, "report.final.pdf");
  // Only the last ending is replaced, so \"report.final.pdf\" becomes \"report.final.zip\". The
  // leading dot of \".profile\" starts a name, not an ending, so that name is kept whole.
  EXPECT_EQ(archive_name_for(target->base_name, ".zip"), "report.final.zip");
  EXPECT_EQ(archive_name_for(".profile", ".zip"), ".profile.zip");
  EXPECT_EQ(archive_name_for("notes", ".7z"), "notes.7z");
  // The root has no parent folder to put an archive in and no name to give it, so there is no
  // target.
  EXPECT_EQ(compress_target_of("file:///"), std::nullopt);
  EXPECT_EQ(compress_target_of(""), std::nullopt);
}

TEST(ActionParams, CopyAddressOfChoosesItemOrText) {
  EXPECT_TRUE(is_item_address("file:///home/u/a.txt"));
  EXPECT_TRUE(is_item_address("smb://nas/share/a.txt"));
  EXPECT_TRUE(is_item_address("smb://nas/share"));
  // A server without a share names no item, while a share itself does, as the line above shows.
  EXPECT_FALSE(is_item_address("smb://nas"));
  EXPECT_FALSE(is_item_address("sftp://host/home/u"));
  EXPECT_FALSE(is_item_address("tw:home"));
  EXPECT_FALSE(is_item_address("no scheme here"));
}

}  // namespace
}  // namespace tw

#include "tw-app/window/actions/drive_letters.hpp"

namespace tw {
namespace {

TEST(DriveLetters, LettersUsedByLabels) {
  // A letter counts as used when the label is the letter alone or ends with it in brackets. \"Old
  // (X:) \" ends with a space, so X: stays on offer; Z: is taken, so the first letter offered is
  // Y:.
  const std::vector<std::string> labels{"Projects (Z:)", "Z:", "Media (C:)", "Old (X:) ", "Films (W:)"};
  const auto offered = offered_drive_letters(labels);
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.front(), "Y:");
  EXPECT_EQ(std::ranges::count(offered, std::string_view("W:")), 0);
  EXPECT_EQ(std::ranges::count(offered, std::string_view("X:")), 1);
  // One label for each letter in kDriveLetters uses them all up, and the offer is then empty
  // instead of falling back to a used letter.
  std::vector<std::string> all;
  for (auto l : kDriveLetters) all.push_back("n (" + std::string(l) + ")");
  EXPECT_TRUE(offered_drive_letters(all).empty());
}

}  // namespace
}  // namespace tw

#include "tw-app/window/actions/places.hpp"
#include "tw-core/network/network_places.hpp"

namespace tw {
namespace {

TEST(SmbShareKey, ServerPortAndFoldedPath) {
  // Letter case, a trailing slash and the written default port 445 make no difference to the key.
  // Port 4450 does, because another port can be another server.
  EXPECT_EQ(smb_share_of("smb://NAS/Projects/"), smb_share_of("smb://nas:445/projects"));
  EXPECT_NE(smb_share_of("smb://nas:4450/projects"), smb_share_of("smb://nas/projects"));
  EXPECT_EQ(smb_share_of("smb://nas"), std::nullopt);
  EXPECT_EQ(smb_share_of("sftp://nas/projects"), std::nullopt);
}

}  // namespace
}  // namespace tw

#include "tw-app/window/actions/disk_usage.hpp"

namespace tw {
namespace {

TEST(DiskUsage, SupportedAddressesAndTheStatusBarMenu) {
  EXPECT_TRUE(disk_usage_supported("file:///home/u"));
  EXPECT_TRUE(disk_usage_supported("smb://server/share"));
  EXPECT_FALSE(disk_usage_supported("smb://server"));
  EXPECT_TRUE(disk_usage_supported("sftp://host/srv"));

  // The flag decides whether the menu has its item at all, as the check with false shows. An sftp
  // address gets no menu item although disk_usage_supported accepts it, so the two rules differ.
  const auto items = status_bar_menu_items("file:///home/u", true);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "Analyse disk usage");
  EXPECT_EQ(items[0].action, "win.analyse-disk-usage");
  EXPECT_STREQ(g_variant_get_string(items[0].target.get(), nullptr), "file:///home/u");
  EXPECT_TRUE(status_bar_menu_items("file:///home/u", false).empty());
  EXPECT_TRUE(status_bar_menu_items("sftp://host/srv", true).empty());
  EXPECT_TRUE(status_bar_menu_items("tw:home", true).empty());
}

}  // namespace
}  // namespace tw
