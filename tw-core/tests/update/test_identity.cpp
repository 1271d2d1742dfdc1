/*
 * Tests the identity by which one build of the program can be told from another: a version, a
 * protocol number and a digest of the bytes. The JSON tests read and write that identity as text,
 * with or without a stamp of the executable. The FileIdentity fixture supplies temporary files for
 * the digest and the stamp. The last test ties both ends together by comparing the running program
 * with a digest of its own file.
 */
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "tw-core/update/identity.hpp"

namespace tw {
namespace {

TEST(RuntimeIdentity, ReadsOnlyAcceptableTexts) {
  struct Case {
    std::string_view text;
    std::optional<RuntimeIdentity> identity;
  };
  const std::string digest(64, 'a');
  // Only the version is required; a missing protocol reads as 0 and a missing build as empty.
  // Unknown members are ignored, and of two versions the last counts. The protocol must be written
  // as an integer from 0 to 4294967295, so 1.0 and 1e0 are refused although they equal 1. A known
  // member of the wrong type spoils the whole text.
  const Case cases[] = {
      {R"({"version":"2.0.0"})", RuntimeIdentity{"2.0.0", 0, ""}},
      {R"({"build":"b","executable":"1:2:3:4.000000000:5.000000000","protocol":1,"version":"2.1.3"})",
       RuntimeIdentity{"2.1.3", 1, "b"}},
      {R"({"version":"2.1.3","version":"2.1.4"})", RuntimeIdentity{"2.1.4", 0, ""}},
      {R"({"version":"2.1.3","protocol":4294967295,"other":[1,{}]})", RuntimeIdentity{"2.1.3", 4294967295U, ""}},
      {R"({"version":2})", std::nullopt},
      {R"({"build":"b"})", std::nullopt},
      {R"({"version":"2.1.3","build":null})", std::nullopt},
      {R"({"version":"2.1.3","protocol":1.0})", std::nullopt},
      {R"({"version":"2.1.3","protocol":1e0})", std::nullopt},
      {R"({"version":"2.1.3","protocol":-1})", std::nullopt},
      {R"({"version":"2.1.3","protocol":4294967296})", std::nullopt},
      {R"({"version":"2.1.3","protocol":"1"})", std::nullopt},
      {R"(["2.1.3"])", std::nullopt},
      {"null", std::nullopt},
      {"tidewell 2.1.3 exe:abc protocol:1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(RuntimeIdentity::from_json(c.text), c.identity);
  }
}

TEST(RuntimeIdentity, WritesCompactJsonWithTheStampInKeyOrder) {
  // The quote inside the build shows that both forms escape their strings.
  const RuntimeIdentity identity{"2.1.3", 1, "ab\"c"};
  EXPECT_EQ(identity.to_json(), R"({"version":"2.1.3","protocol":1,"build":"ab\"c"})");
  // With a stamp the members come out in alphabetical order; without one the order is version,
  // protocol, build.
  const std::string stamped = identity.to_json("8:12:300:100.000000005:200.000000000");
  EXPECT_EQ(stamped,
            R"({"build":"ab\"c","executable":"8:12:300:100.000000005:200.000000000","protocol":1,"version":"2.1.3"})");
  // The stamp is not part of the identity, so reading the text back gives an equal value.
  // runtime_info_executable is the way to get at the stamp.
  EXPECT_EQ(RuntimeIdentity::from_json(stamped), identity);
  EXPECT_EQ(runtime_info_executable(stamped), "8:12:300:100.000000005:200.000000000");
}

TEST(RuntimeIdentity, ExecutableMemberOnlyAsAString) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {R"({"executable":"x","executable":"y"})", "y"},
      {R"({"version":"2.1.3"})", std::nullopt},
      {R"({"executable":5})", std::nullopt},
      {R"(["executable"])", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& [text, stamp] : cases) EXPECT_EQ(runtime_info_executable(text), stamp) << text;
}

class FileIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-identity-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  std::filesystem::path dir_;
};

TEST_F(FileIdentity, BuildIsTheSha256OfTheBytes) {
  auto empty = RuntimeIdentity::of_file(write("empty", ""), "2.1.3");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->build, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(empty->protocol, 1U);
  EXPECT_EQ(empty->version, "2.1.3");
  // Longer than one read chunk, so every chunk counts.
  std::string big(20000, 'x');
  // The two files have equal length and differ only in the last of 20000 bytes, so a digest that
  // stopped after the first chunk would be the same for both.
  big.back() = 'y';
  auto a = RuntimeIdentity::of_file(write("a", big), "2.1.3");
  big.back() = 'z';
  auto b = RuntimeIdentity::of_file(write("b", big), "2.1.3");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->build, b->build);
  EXPECT_FALSE(RuntimeIdentity::of_file(dir_ / "missing", "2.1.3").has_value());
}

TEST_F(FileIdentity, StampPadsNanosecondsAndKeepsNegativeSeconds) {
  const auto path = write("exe", "12345");
  // The first entry of each pair is the access time, left alone by UTIME_OMIT; the second is the
  // modification time. Seconds and nanoseconds are printed side by side, not added up: -100 and 5
  // give -100.000000005.
  const struct timespec times[2][2] = {{{0, UTIME_OMIT}, {100, 5}}, {{0, UTIME_OMIT}, {-100, 5}}};
  const std::pair<const struct timespec*, std::string> cases[] = {{times[0], ":100.000000005:"},
                                                                   {times[1], ":-100.000000005:"}};
  for (const auto& [time, part] : cases) {
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), time, 0), 0);
    auto stamp = executable_stamp(path);
    ASSERT_TRUE(stamp.has_value());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The stamp begins with device, inode and size, here 5 for "12345", followed by the
    // modification time just set.
    EXPECT_TRUE(stamp->starts_with(std::format("{}:{}:5{}", st.st_dev, st.st_ino, part))) << *stamp;
    // The last time in the stamp is checked for its form only: an optional minus and exactly nine
    // digits after the point.
    EXPECT_TRUE(std::regex_search(*stamp, std::regex(R"(:-?[0-9]+\.[0-9]{9}$)"))) << *stamp;
  }
  EXPECT_FALSE(executable_stamp(dir_ / "missing").has_value());
}

TEST(RuntimeIdentity, CurrentIsTheDigestOfTheRunningImage) {
  // On Linux this link leads to the file of the running program, here the test itself.
  auto own = RuntimeIdentity::of_file("/proc/self/exe", "2.1.3");
  auto current = RuntimeIdentity::current(Version{2, 1, 3});
  ASSERT_TRUE(own && current);
  EXPECT_EQ(*current, *own);
  // The version is taken from the caller and not from the file, so the same program can be given
  // another one.
  EXPECT_EQ(RuntimeIdentity::current(Version{2, 1, 4})->version, "2.1.4");
}

}  // namespace
}  // namespace tw
