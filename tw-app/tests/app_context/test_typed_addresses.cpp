#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tw-app/app_context/typed_addresses.hpp"

namespace {

struct Folder {
  std::filesystem::path path;
  Folder() {
    gchar* p = g_dir_make_tmp("tw-typed-XXXXXX", nullptr);
    path = std::filesystem::path(p) / "orvalend";
    g_free(p);
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path.parent_path(), ignored);
  }
  std::filesystem::path file() const { return path / "typed-addresses.json"; }
};

std::string read(const std::filesystem::path& p) {
  std::stringstream s;
  s << std::ifstream(p).rdbuf();
  return s.str();
}

void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
  chmod(p.c_str(), 0600);
}

TEST(TypedAddresses, WhatMayBeRemembered) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"smb://server/share", true},
      {"smb://user@server/share", false},
      {"sftp://user:secret@host", false},
      {"file:///home/a@b/x", true},  // an at sign in the path is fine
      {"mail@example.org", true},
      {"   ", false},
      {"a\tb", false},
      {"a\nb", false},
      {"a\xC2\x85" "b", false},  // U+0085
      {std::string(4097, 'a'), false},
      {std::string(4096, 'a'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::is_rememberable_address(c.text), c.ok) << c.text.substr(0, 40);
}

TEST(TypedAddresses, RememberTrimsMovesToFrontAndKeepsTwenty) {
  Folder folder;
  tw::TypedAddresses typed(folder.file());
  typed.remember("  smb://server/share  ");
  EXPECT_EQ(typed.list(), std::vector<std::string>{"smb://server/share"});
  EXPECT_EQ(read(folder.file()), "{\n  \"addresses\": [\n    \"smb://server/share\"\n  ]\n}");
  struct stat st{};
  ASSERT_EQ(stat(folder.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (int i = 0; i < 21; ++i) typed.remember("/place/" + std::to_string(i));
  ASSERT_EQ(typed.list().size(), 20u);
  EXPECT_EQ(typed.list().front(), "/place/20");
  EXPECT_EQ(typed.list().back(), "/place/1");  // the oldest two went
  typed.remember("/place/5");
  EXPECT_EQ(typed.list().front(), "/place/5");
  EXPECT_EQ(typed.list().size(), 20u);
  // A refused address leaves the file untouched.
  std::string before = read(folder.file());
  typed.remember("smb://me@server/x");
  EXPECT_EQ(read(folder.file()), before);
}

TEST(TypedAddresses, LoadingIsLenient) {
  struct Case {
    std::string file;
    std::vector<std::string> expected;
  } cases[] = {
      {R"({"addresses": [" /home", "/a", "/a", "smb://u@h/x", "/b"], "other": 1})", {"/a", "/b"}},
      {R"({"addresses": [1, "/a"]})", {}},
      {R"({"addresses": ["/a"], "addresses": ["/b"]})", {}},
      {R"({"addresses": ["/a"]} x)", {}},
      {R"([])", {}},
      {"not json", {}},
      {R"({})", {}},
  };
  for (const auto& c : cases) {
    Folder folder;
    write(folder.file(), c.file);
    tw::TypedAddresses typed(folder.file());
    EXPECT_EQ(typed.list(), c.expected) << c.file;
  }
  Folder many;
  std::string file = R"({"addresses": [)";
  for (int i = 0; i < 25; ++i) file += (i ? "," : "") + std::string("\"/d") + std::to_string(i) + "\"";
  write(many.file(), file + "]}");
  tw::TypedAddresses typed(many.file());
  ASSERT_EQ(typed.list().size(), 20u);
  EXPECT_EQ(typed.list().back(), "/d19");
}

TEST(TypedAddresses, MalformedFileIsReplacedAndLinksAreNotRead) {
  Folder folder;
  write(folder.file(), R"({"addresses": [3]})");
  tw::TypedAddresses typed(folder.file());
  typed.remember("/new");
  EXPECT_EQ(read(folder.file()), "{\n  \"addresses\": [\n    \"/new\"\n  ]\n}");
  // A link in place of the file is not a private file: it reads as empty.
  Folder linked;
  std::filesystem::create_directories(linked.path);
  write(linked.path / "real.json", R"({"addresses": ["/secret"]})");
  std::filesystem::create_symlink(linked.path / "real.json", linked.file());
  EXPECT_FALSE(tw::TypedAddresses::load(linked.file()).has_value());
  // Clearing removes the file; clearing again is quiet.
  typed.clear();
  EXPECT_FALSE(std::filesystem::exists(folder.file()));
  typed.clear();
  EXPECT_TRUE(typed.list().empty());
}

TEST(TypedAddresses, RememberKeepsWhatAnotherWindowStored) {
  Folder folder;
  tw::TypedAddresses first(folder.file());
  tw::TypedAddresses second(folder.file());
  first.remember("/one");
  second.remember("/two");
  EXPECT_EQ(second.list(), (std::vector<std::string>{"/two", "/one"}));
}

}  // namespace
