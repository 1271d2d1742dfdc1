/*
 * Checks that opening a file for preview gives a descriptor for a regular file, directly or
 * through a link, and an empty one for the other cases, and that a prefix read is bounded.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scratch.hpp"
#include "tw-core/preview/preview_file.hpp"

namespace {

// Only regular files are opened; a named pipe must not block the worker (the test would hang).
TEST(PreviewFile, OpensRegularFilesAlone) {
  Scratch scratch;
  const std::string file = scratch.write("a.txt", "hello");
  const std::string fifo = scratch.dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = scratch.dir + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  const std::string dangling = scratch.dir + "/dangling";
  ASSERT_EQ(symlink((scratch.dir + "/none").c_str(), dangling.c_str()), 0);

  // The explicit length 3 keeps the NUL inside the path; without it the string would end at "a"
  // and test a merely missing name.
  struct Case {
    std::string path;
    bool opens;
  } cases[] = {
      {file, true}, {link, true}, {fifo, false}, {scratch.dir, false}, {dangling, false},
      {"", false},  {std::string("a\0b", 3), false}, {"/dev/null", false},
  };
  for (const Case& c : cases) {
    tw::UniqueFd fd = tw::open_preview_file(c.path);
    EXPECT_EQ(static_cast<bool>(fd), c.opens) << c.path;
  }
}

// Reads go on from the descriptor's position: 4 of 10 bytes, then the remaining 6 though 100 are
// asked for, then an empty string at the end.
TEST(PreviewFile, ReadsABoundedPrefix) {
  Scratch scratch;
  tw::UniqueFd fd = tw::open_preview_file(scratch.write("b", "0123456789"));
  ASSERT_TRUE(fd);
  EXPECT_EQ(tw::read_prefix(fd.get(), 4), "0123");
  EXPECT_EQ(tw::read_prefix(fd.get(), 100), "456789");
  EXPECT_EQ(tw::read_prefix(fd.get(), 100), "");
}

}  // namespace
