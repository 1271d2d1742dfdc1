// Links typed in by the user, made in real folders: symbolic links to paths and desktop link
// files for Internet addresses and shares.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tw-core/new_items/link_files.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class LinkFiles : public testing::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::create_directories(root_ / "shown");
    std::ofstream(root_ / "notes.txt") << "n";
    gchar* uri = g_filename_to_uri((root_ / "shown").c_str(), nullptr, nullptr);
    folder_ = uri;
    g_free(uri);
  }
  std::expected<std::string, FileOpError> make(const std::string& target, const std::string& name = {}) {
    return create_link(LinkRequest{folder_, name, target}, OperationContext{});
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string folder_;
};

const char* const kNotALocation =
    "Type the location of a file or folder on this computer, a network share such as \\\\server\\share, or an "
    "Internet address that starts with http:// or https://.";

TEST_F(LinkFiles, TypedTargetsAreClassifiedOrRefused) {
  fs::create_symlink(root_ / "nowhere", root_ / "dangling");
  struct Case {
    std::string typed;
    std::optional<LinkTarget> target;
    std::string refusal;  // when no target
  };
  const Case cases[] = {
      {"  \" https://example.com/a \"  ", UrlLinkTarget{"https://example.com/a"}, {}},
      {"mailto:ann@example.com", UrlLinkTarget{"mailto:ann@example.com"}, {}},
      {"\\\\server\\share\\docs", UrlLinkTarget{"smb://server/share/docs"}, {}},
      {"../notes.txt", LocalLinkTarget{"../notes.txt"}, {}},
      {(root_ / "dangling").string(), LocalLinkTarget{(root_ / "dangling").string()}, {}},
      {"ftp://example.com/pub", std::nullopt, kNotALocation},
      {"http:example.com", std::nullopt, "Nothing exists at “" + (root_ / "shown" / "http:example.com").string() +
                                             "”. Check the path."},
      {"missing.txt", std::nullopt, "Nothing exists at “" + (root_ / "shown" / "missing.txt").string() + "”. Check the path."},
      {"   ", std::nullopt, "Enter the path of the file or folder to link to."},
  };
  for (const Case& c : cases) {
    auto target = resolve_link_target(c.typed, folder_);
    if (c.target) {
      ASSERT_TRUE(target.has_value()) << c.typed << ": " << target.error().message();
      EXPECT_EQ(*target, *c.target) << c.typed;
    } else {
      ASSERT_FALSE(target.has_value()) << c.typed;
      EXPECT_EQ(target.error().message(), c.refusal) << c.typed;
    }
  }
  const auto home = resolve_link_target("~/", folder_);
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(std::get<LocalLinkTarget>(*home).path, std::string(g_get_home_dir()) + "/");
}

TEST_F(LinkFiles, NamesAreProposedFromTheTarget) {
  const std::pair<LinkTarget, std::string> cases[] = {
      {UrlLinkTarget{"https://example.com/a"}, "New Internet Shortcut"},
      {UrlLinkTarget{"smb://server/share/my%20docs/"}, "my docs"},
      {UrlLinkTarget{"smb://server/share"}, "share"},
      {UrlLinkTarget{"smb://server/"}, "smb://server/"},
      {LocalLinkTarget{"../notes.txt"}, "notes.txt"},
      {LocalLinkTarget{"/"}, "/"},
  };
  for (const auto& [target, name] : cases) EXPECT_EQ(internet_shortcut_name(target), name);
  EXPECT_FALSE(link_name_from_target("/").has_value());
  EXPECT_EQ(link_name_from_target("a/b/").value_or(""), "b");
}

TEST_F(LinkFiles, MakesLinkFilesAndRelativeLinksAndReplacesNothing) {
  auto web = make(" \"https://example.com/a\" ");
  ASSERT_TRUE(web.has_value()) << web.error().message();
  const fs::path desktop = root_ / "shown" / "New Internet Shortcut.desktop";
  EXPECT_EQ(read(desktop),
            "[Desktop Entry]\nType=Link\nName=New Internet Shortcut\nURL=https://example.com/a\nIcon=text-html\n");
  ASSERT_TRUE(make("\\\\server\\share\\docs").has_value());
  EXPECT_NE(read(root_ / "shown" / "docs.desktop").find("Icon=folder-remote"), std::string::npos);

  auto relative = make("../notes.txt");
  ASSERT_TRUE(relative.has_value()) << relative.error().message();
  EXPECT_EQ(fs::read_symlink(root_ / "shown" / "notes.txt"), "../notes.txt");
  EXPECT_EQ(read(root_ / "shown" / "notes.txt"), "n");

  // A second link of the same name is refused, and the first stays as it was.
  const auto again = make("https://example.org/", "New Internet Shortcut");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(),
            "An item named “New Internet Shortcut.desktop” already exists. Nothing was overwritten.");
  EXPECT_NE(read(desktop).find("example.com"), std::string::npos);
  const auto clash = make(root_.string(), "notes.txt");
  ASSERT_FALSE(clash.has_value());
  EXPECT_EQ(fs::read_symlink(root_ / "shown" / "notes.txt"), "../notes.txt");

  const auto server_root = make("smb://server/");
  ASSERT_FALSE(server_root.has_value());
  EXPECT_TRUE(fs::exists(root_ / "shown" / "docs.desktop"));
}

TEST(LinkFilesElsewhere, OnlyFoldersOnThisComputerTakeLinks) {
  auto made = create_link(LinkRequest{"smb://server/share/dir", "", "https://example.com"}, OperationContext{});
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().message(), "Links can only be created in folders on this computer.");
}

}  // namespace
}  // namespace tw
