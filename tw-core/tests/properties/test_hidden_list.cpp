// The ".hidden" list of a folder: names listed and unlisted, written whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tw-core/properties/hidden_list.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// Each test gets a new temporary folder, and `list_` is only a path in it: no list exists until a
// test writes one.
class HiddenList : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tw-hidden-list-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    list_ = (dir_ / ".hidden").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next call reads it.
  void write(const std::string& text) { std::ofstream(list_, std::ios::binary) << text; }
  std::optional<std::string> read() const {
    // The link's own status is asked for, so even a dangling link counts as present. An empty
    // optional means no list at all, which is different from an empty one.
    if (!fs::exists(fs::symlink_status(list_))) return std::nullopt;
    std::ifstream in(list_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Nothing but the list itself is left in the folder.
  void expect_no_leftovers() const {
    // A temporary file left by a rewrite would show up here. An empty folder passes too, as it
    // must when the last name was removed.
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_EQ(entry.path().filename(), ".hidden") << entry.path();
  }
  fs::path dir_;
  std::string list_;
};

TEST_F(HiddenList, NamesAreListedAndUnlisted) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    const char* name;
    bool hidden;
    std::optional<std::string> after;
  };
  // `before` and `after` hold the whole file, and an empty optional means no file. A call that
  // changes nothing must leave the bytes alone: "x\r\ny" keeps its CRLF and its missing last line
  // feed.
  const Case cases[] = {
      {"hide into a list", "a\nb\n", "notes.txt", true, "a\nb\nnotes.txt\n"},
      {"show one of them", "a\nb\nnotes.txt\n", "a", false, "b\nnotes.txt\n"},
      {"a list without its last line feed", "a\nb", "c", true, "a\nb\nc\n"},
      {"hide with no list yet", std::nullopt, "x", true, "x\n"},
      {"already listed: untouched", "x\r\ny", "y", true, "x\r\ny"},
      {"showing the last name deletes the list", "only\n", "only", false, std::nullopt},
      {"blank lines alone count as no names", "\n  \nz\n", "z", false, std::nullopt},
      {"blank lines stay beside names", "\nq\n", "r", true, "\nq\nr\n"},
      {"a repeated name goes with every line", "d\ne\nd\n", "d", false, "e\n"},
      {"showing an unlisted name with no list", std::nullopt, "n", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // The previous case may have left a list behind, which would spoil the cases that start
    // without one.
    fs::remove(list_);
    if (c.before) write(*c.before);
    const auto done = set_dot_hidden_listing(list_, c.name, c.hidden);
    ASSERT_TRUE(done.has_value()) << c.what << ": " << done.error();
    EXPECT_EQ(read(), c.after) << c.what;
    expect_no_leftovers();
  }
}

// The writer reads lines as the listings do: a carriage return before a line feed is no part of
// the name, anywhere else it is.
TEST_F(HiddenList, LineEndingsAreReadAsTheListingsReadThem) {
  struct Case {
    const char* what;
    std::string before;
    const char* name;
    bool hidden;
    std::optional<std::string> after;
  };
  // A real change writes every line back with a plain line feed, so "a\r\nb\r\n" without a becomes
  // "b\n". In "a\nb\r" the last name is b plus the carriage return, so b itself is not found and
  // nothing is written.
  const Case cases[] = {
      {"show from a CRLF list", "a\r\nb\r\n", "a", false, "b\n"},
      {"show the last name of a CRLF list", "a\r\n", "a", false, std::nullopt},
      {"hide a name a CRLF list holds: untouched", "a\r\nb\r\n", "b", true, "a\r\nb\r\n"},
      {"hide into a CRLF list", "a\r\n", "c", true, "a\nc\n"},
      {"show from mixed endings", "a\r\nb\nc\r\n", "c", false, "a\nb\n"},
      {"a carriage return inside a line stays", "a\rb\n", "a", false, "a\rb\n"},
      {"one at the very end, with no line feed, stays", "a\nb\r", "b", false, "a\nb\r"},
      {"two before a line feed: one stays", "a\r\r\n", "a", false, "a\r\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove(list_);
    write(c.before);
    const auto done = set_dot_hidden_listing(list_, c.name, c.hidden);
    ASSERT_TRUE(done.has_value()) << c.what << ": " << done.error();
    EXPECT_EQ(read(), c.after) << c.what;
    expect_no_leftovers();
  }
}

TEST_F(HiddenList, WhatCannotBeReadSafelyIsRefusedAndLeftAlone) {
  // Names are separated by line feeds, so this one would be read back as two.
  const auto refused = set_dot_hidden_listing(list_, "line\nbreak", true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "a name with a line break cannot be listed as hidden");
  EXPECT_FALSE(read());

  // A FIFO in its place never holds the caller; a link is not followed; a huge list is kept.
  ASSERT_EQ(mkfifo(list_.c_str(), 0644), 0);
  // Opening a FIFO to read normally waits for a writer, and there is none here; reaching the next
  // line shows that the call did not wait.
  EXPECT_FALSE(set_dot_hidden_listing(list_, "a", true).has_value());
  EXPECT_TRUE(fs::is_fifo(list_));
  fs::remove(list_);

  std::ofstream(dir_ / "elsewhere") << "kept\n";
  fs::create_symlink(dir_ / "elsewhere", list_);
  EXPECT_FALSE(set_dot_hidden_listing(list_, "a", true).has_value());
  EXPECT_TRUE(fs::is_symlink(list_));
  std::ifstream elsewhere(dir_ / "elsewhere");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(elsewhere), {}), "kept\n");
  fs::remove(list_);
  // This file has to go before the final leftovers check, which accepts no name but the list's.
  fs::remove(dir_ / "elsewhere");

  // Two mebibytes in a single line, beyond what the writer agrees to load; cutting it short and
  // saving it would lose names.
  const std::string huge(2 * 1024 * 1024, 'n');
  write(huge);
  EXPECT_FALSE(set_dot_hidden_listing(list_, "a", true).has_value());
  EXPECT_EQ(read()->size(), huge.size());
  expect_no_leftovers();
}

}  // namespace
}  // namespace tw
