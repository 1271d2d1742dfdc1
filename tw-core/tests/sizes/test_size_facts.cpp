/*
 * Checks how file metadata turns into SizeFacts values, on a real temporary folder and on
 * hand-built GIO records. The fixture makes a folder, a file, a link and a fifo before each of its
 * tests and deletes them after, and tests name them by URI because the functions under test take
 * URIs. Single entries go through query_size_facts, folders through list_child_size_facts, whose
 * visitor returns true to stop, and the last test reaches both through the SizeFactsSource
 * interface. Records lacking attributes are fed straight to size_record_from_info, with no disk
 * involved.
 */
#include "tw-core/sizes/size_facts.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tw {
namespace {

namespace fs = std::filesystem;

// GIO does the escaping, so expected addresses have GIO's own spelling. g_file_get_uri hands over
// a newly allocated string, which is copied before it is freed.
std::string uri_of(const fs::path& path) {
  GFile* f = g_file_new_for_path(path.c_str());
  gchar* u = g_file_get_uri(f);
  std::string text(u);
  g_free(u);
  g_object_unref(f);
  return text;
}

class SizeFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, and root_ may
    // be set only after the call.
    char pattern[] = "/tmp/tw-sizes-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "folder");
    std::ofstream(root_ / "folder" / "inside.bin") << std::string(5000, 'z');
    std::ofstream(root_ / "file.txt") << "hello";
    // The link stores the absolute target path, and the query test relies on that when it checks
    // the link's size.
    fs::create_directory_symlink(root_ / "folder", root_ / "link");
    ::mkfifo((root_ / "pipe").c_str(), 0600);
  }
  // remove_all deletes the link itself and does not descend through it.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(SizeFactsTest, QueryReportsEachKindWithoutFollowingLinks) {
  struct Case {
    const char* name;
    SizeFactsKind kind;
  };
  const std::vector<Case> cases = {
      {"folder", SizeFactsKind::Folder},
      {"file.txt", SizeFactsKind::File},
      {"link", SizeFactsKind::Symlink},
      {"pipe", SizeFactsKind::Other},
  };
  for (const auto& c : cases) {
    const auto facts = query_size_facts(uri_of(root_ / c.name), nullptr);
    ASSERT_TRUE(facts.has_value()) << c.name;
    EXPECT_EQ(facts->kind, c.kind) << c.name;
    EXPECT_EQ(facts->name, c.name);
    EXPECT_EQ(facts->address, uri_of(root_ / c.name));
    EXPECT_TRUE(facts->filesystem_id.has_value());
    EXPECT_FALSE(facts->extra.has_value());
    EXPECT_FALSE(facts->flag);
  }
  const auto file = query_size_facts(uri_of(root_ / "file.txt"), nullptr);
  // An empty optional never equals a value, so this also proves that a size was reported.
  EXPECT_EQ(file->size, 5u);
  EXPECT_TRUE(file->allocated_size.has_value());
  // The link's own size is the length of its target path, not the folder's.
  const auto link = query_size_facts(uri_of(root_ / "link"), nullptr);
  EXPECT_EQ(link->size, (root_ / "folder").string().size());

  const auto missing = query_size_facts(uri_of(root_ / "missing"), nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, GioFailure::Kind::NotFound);
}

TEST(SizeRecordFromInfo, MissingAttributesStayAbsent) {
  // Creating a GFile does no I/O, so the path need not exist.
  GFile* file = g_file_new_for_path("/nowhere/x");
  struct Case {
    bool has_type;
    GFileType type;
    bool symlink_flag;
    SizeFactsKind kind;
  };
  // The symlink flag wins over the type, so a regular file with the flag is a Symlink. Without a
  // flag or a type the kind falls back to Other, and a mountable counts as a Folder.
  const std::vector<Case> cases = {
      {false, G_FILE_TYPE_UNKNOWN, false, SizeFactsKind::Other},
      {false, G_FILE_TYPE_UNKNOWN, true, SizeFactsKind::Symlink},
      {true, G_FILE_TYPE_REGULAR, true, SizeFactsKind::Symlink},
      {true, G_FILE_TYPE_SYMBOLIC_LINK, false, SizeFactsKind::Symlink},
      {true, G_FILE_TYPE_MOUNTABLE, false, SizeFactsKind::Folder},
      {true, G_FILE_TYPE_SHORTCUT, false, SizeFactsKind::Other},
      {true, G_FILE_TYPE_SPECIAL, false, SizeFactsKind::Other},
  };
  for (const auto& c : cases) {
    GFileInfo* info = g_file_info_new();
    g_file_info_set_name(info, "bad\xFFname");
    // Left unset instead of set to UNKNOWN, so the record truly lacks the attribute.
    if (c.has_type) g_file_info_set_file_type(info, c.type);
    g_file_info_set_is_symlink(info, c.symlink_flag);
    const SizeFacts facts = size_record_from_info(file, info);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(facts.name, "bad\uFFFDname");
    EXPECT_FALSE(facts.size.has_value());
    EXPECT_FALSE(facts.allocated_size.has_value());
    EXPECT_FALSE(facts.filesystem_id.has_value());
    EXPECT_EQ(facts.address, "file:///nowhere/x");
    g_object_unref(info);
  }
  GFileInfo* negative = g_file_info_new();
  // Converted to unsigned, -4 would become an enormous size, so a negative size has to come out
  // absent.
  g_file_info_set_size(negative, -4);
  EXPECT_FALSE(size_record_from_info(file, negative).size.has_value());
  g_object_unref(negative);
  g_object_unref(file);
}

TEST_F(SizeFactsTest, ListingGivesEveryChildAndStopsWhenAsked) {
  std::set<std::string> names;
  const auto all = list_child_size_facts(uri_of(root_), nullptr, [&](SizeFacts facts) {
    names.insert(facts.name);
    EXPECT_EQ(facts.address, uri_of(root_ / facts.name));
    return false;
  });
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, ListingOutcome::Completed);
  EXPECT_EQ(names, (std::set<std::string>{"folder", "file.txt", "link", "pipe"}));

  int seen = 0;
  const auto first_only = list_child_size_facts(uri_of(root_), nullptr, [&](SizeFacts) {
    ++seen;
    return true;
  });
  // A stop asked for by the visitor still counts as Completed; only the cancellable gives
  // Cancelled.
  EXPECT_EQ(first_only, ListingOutcome::Completed);
  EXPECT_EQ(seen, 1);

  const auto not_folder = list_child_size_facts(uri_of(root_ / "file.txt"), nullptr,
                                                [](SizeFacts) { return false; });
  ASSERT_FALSE(not_folder.has_value());
  EXPECT_EQ(not_folder.error().kind, GioFailure::Kind::NotDirectory);
}

TEST_F(SizeFactsTest, CancellingEndsTheListingAfterTheCurrentChild) {
  GCancellable* cancellable = g_cancellable_new();
  int seen = 0;
  const auto outcome = list_child_size_facts(uri_of(root_), cancellable, [&](SizeFacts) {
    ++seen;
    g_cancellable_cancel(cancellable);
    return false;
  });
  EXPECT_EQ(outcome, ListingOutcome::Cancelled);
  EXPECT_EQ(seen, 1);

  // The cancellable is still cancelled from the first listing, so this one must end before it
  // delivers a child.
  seen = 0;
  const auto before = list_child_size_facts(uri_of(root_), cancellable, [&](SizeFacts) {
    ++seen;
    return false;
  });
  EXPECT_EQ(before, ListingOutcome::Cancelled);
  EXPECT_EQ(seen, 0);
  g_object_unref(cancellable);
}

TEST_F(SizeFactsTest, TheGioSourceAnswersThroughTheInterface) {
  GioSizeFactsSource gio;
  SizeFactsSource& source = gio;
  EXPECT_EQ(source.query(uri_of(root_ / "folder"), nullptr)->kind, SizeFactsKind::Folder);
  std::vector<SizeFacts> inside;
  EXPECT_EQ(source.list_children(uri_of(root_ / "folder"), nullptr,
                                 [&](SizeFacts f) {
                                   inside.push_back(std::move(f));
                                   return false;
                                 }),
            ListingOutcome::Completed);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].size, 5000u);
}

}  // namespace
}  // namespace tw
