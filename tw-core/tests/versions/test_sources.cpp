// The snapshot sources file: what a source may be, how edits rewrite the file, and the errors
// the user reads.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tw-core/versions/sources.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using K = VersionsError::Kind;

TEST(SnapshotSourceTexts, WhatASourceMayBe) {
  const struct {
    const char* live;
    const char* snapshots;
    const char* refusal;  // null when accepted
  } cases[] = {
      {"/data", "/data2", nullptr},
      {"/data2", "/data", nullptr},
      {"/data", "/data", "The snapshot folder must not contain the current live folder."},
      {"/data/x", "/data/", "The snapshot folder must not contain the current live folder."},
      {"smb://NAS/live", "smb://nas/live/..",
       "The snapshot folder must not contain the current live folder."},
      {"C:\\x", "/data",
       "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share."},
      {"/data", "C:\\x",
       "Windows drive letters are not Linux paths. Use /home/… or \\\\server\\share."},
  };
  for (const auto& c : cases) {
    auto source = SnapshotSource::from_texts(c.live, c.snapshots, SnapshotLayout::Snapper);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(source) << c.live;
      // Plain paths are stored as file URIs. Prepending the scheme is enough here because the
      // accepted rows hold no character that needs escaping.
      EXPECT_EQ(source->live, "file://" + std::string(c.live));
      EXPECT_EQ(source->layout, SnapshotLayout::Snapper);
    } else {
      ASSERT_FALSE(source) << c.live;
      EXPECT_EQ(source.error().message(), c.refusal) << c.live;
    }
  }
}

// A layout that is missing, misspelled, in capitals or not a string falls back to Direct and keeps
// the source. A missing folder, a live folder inside the snapshot folder or a value that is not an
// object refuses the whole source.
TEST(SnapshotSourceTexts, LayoutsReadFromJson) {
  const struct {
    const char* json;
    std::optional<SnapshotLayout> layout;
  } cases[] = {
      {R"({"live":"/l","snapshots":"/s","layout":"snapper"})", SnapshotLayout::Snapper},
      {R"({"live":"/l","snapshots":"/s","layout":"direct"})", SnapshotLayout::Direct},
      {R"({"live":"/l","snapshots":"/s","layout":"SNAPPER"})", SnapshotLayout::Direct},
      {R"({"live":"/l","snapshots":"/s","layout":5})", SnapshotLayout::Direct},
      {R"({"live":"/l","snapshots":"/s"})", SnapshotLayout::Direct},
      {R"({"live":"/s/l","snapshots":"/s"})", std::nullopt},
      {R"({"live":"/l"})", std::nullopt},
      {R"(["/l","/s"])", std::nullopt},
  };
  for (const auto& c : cases) {
    auto source = SnapshotSource::from_json(nlohmann::json::parse(c.json));
    // A refused source becomes an empty optional, so one comparison covers both the layout and the
    // refusal.
    EXPECT_EQ(source ? std::optional(source->layout) : std::nullopt, c.layout) << c.json;
  }
}

TEST(SnapshotSourceTexts, FixedSentences) {
  const std::pair<K, const char*> cases[] = {
      {K::InsideCollection, "Choose a folder outside the snapshot collection."},
      {K::UnknownLayout, "Unknown snapshot folder layout."},
      {K::TooManySources, "At most 64 snapshot sources are supported."},
      {K::Cancelled, "Operation cancelled."},
  };
  for (auto [kind, sentence] : cases) EXPECT_EQ(VersionsError::fixed(kind).message(), sentence);
}

// Each test works in a temporary folder of its own, made before it and removed with everything in
// it afterwards.
class SourcesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // GLib hands over an allocated string. The path copies it, after which it must be released
    // with g_free.
    char* dir = g_dir_make_tmp("tw-sources-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Returns the raw text, so the tests also pin key order and spacing. A missing file reads as an
  // empty string, which differs from the "[]" of an empty list.
  [[nodiscard]] std::string file_text() const {
    std::ifstream in(root_ / "state" / "snapshot-sources.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Only for pairs that from_texts accepts, since the result is dereferenced without a check.
  static SnapshotSource source(const std::string& live, const std::string& snapshots) {
    return *SnapshotSource::from_texts(live, snapshots, SnapshotLayout::Direct);
  }

  fs::path root_;
};

TEST_F(SourcesFile, EditsRewriteTheWholeFile) {
  // The state folder does not exist in the fresh temporary folder, so the first write has to bring
  // it into being.
  VersionsService service(root_ / "state");
  // Removing from a missing file still writes it.
  ASSERT_TRUE(SnapshotSources::remove(service, "file:///nothing"));
  EXPECT_EQ(file_text(), "[]");

  // The live folder is the key. Adding "/live" a second time drops the entry with "/keep" and
  // appends the new one, which leaves "/other" first and "/live" last.
  ASSERT_TRUE(SnapshotSources::add(service, source("/live", "/keep")));
  auto snapper = *SnapshotSource::from_texts("/other", "/snaps", SnapshotLayout::Snapper);
  ASSERT_TRUE(SnapshotSources::add(service, snapper));
  ASSERT_TRUE(SnapshotSources::add(service, source("/live", "/keep2")));  // replaces, goes last
  EXPECT_EQ(file_text(),
            R"([{"live":"file:///other","snapshots":"file:///snaps","layout":"snapper"},)"
            R"({"live":"file:///live","snapshots":"file:///keep2","layout":"direct"}])");
  EXPECT_EQ(read_snapshot_sources(service),
            (std::vector<SnapshotSource>{snapper, source("/live", "/keep2")}));
  // The loaded set holds only the snapshot folders, without their live folders. "/keep" must be
  // gone from it after the replacement.
  EXPECT_EQ(SnapshotSources::load(service),
            (std::set<std::string>{"file:///keep2", "file:///snaps"}));

  const std::string before = file_text();
  // An unknown live folder is no error: the call succeeds, returns the two remaining sources and
  // leaves the text of the file as it was.
  auto removed = SnapshotSources::remove(service, "file:///unknown");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->size(), 2u);
  EXPECT_EQ(file_text(), before);
  ASSERT_TRUE(SnapshotSources::remove(service, "file:///other"));
  EXPECT_EQ(read_snapshot_sources(service),
            (std::vector<SnapshotSource>{source("/live", "/keep2")}));
}

// The limit counts live folders. All 64 sources share the snapshot folder "/s", so counting
// distinct snapshot folders would never reach it.
TEST_F(SourcesFile, AtMost64LiveFolders) {
  VersionsService service(root_ / "state");
  for (int i = 0; i < 64; ++i)
    ASSERT_TRUE(SnapshotSources::add(service, source("/l" + std::to_string(i), "/s")));
  const std::string full = file_text();
  auto refused = SnapshotSources::add(service, source("/l64", "/s"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), K::TooManySources);
  EXPECT_EQ(file_text(), full);  // nothing written

  // Replacing works on a full list because the count stays at 64. The new "/l7" entry moves to the
  // end, as any added source does.
  auto replaced = SnapshotSources::add(service, source("/l7", "/t"));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->size(), 64u);
  EXPECT_EQ(replaced->back(), source("/l7", "/t"));

  // Of a longer file only the first 64 elements are read.
  std::string json = "[";
  // Every element ends in a comma, and the last comma is then overwritten by the closing bracket.
  // This gives valid JSON with 70 elements.
  for (int i = 0; i < 70; ++i)
    json += R"({"live":"/m)" + std::to_string(i) + R"(","snapshots":"/s"},)";
  json.back() = ']';
  // The unnamed stream closes at the end of this statement, so the text is flushed before the
  // service reads the file.
  std::ofstream(root_ / "state" / "snapshot-sources.json") << json;
  EXPECT_EQ(read_snapshot_sources(service).size(), 64u);
}

TEST_F(SourcesFile, AFailedWriteSaysWhere) {
  // A plain file where a parent folder is needed makes the write fail for every user, even one
  // whom permission bits would not stop.
  std::ofstream(root_ / "plain") << "a file, not a folder";
  VersionsService service(root_ / "plain" / "state");
  auto refused = SnapshotSources::add(service, source("/live", "/keep"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), K::Io);
  // Only the start of the message is pinned, since the rest depends on the system's own error
  // text.
  EXPECT_TRUE(refused.error().message().starts_with((root_ / "plain").string()))
      << refused.error().message();
}

}  // namespace
}  // namespace tw
