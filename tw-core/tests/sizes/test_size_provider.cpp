// Both size providers on a real folder: kinds without following links, sizes and identity,
// local uris escaped byte by byte, listings that stop, cancel, or meet a folder swapped since
// it was listed.
#include "tw-core/sizes/size_provider.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tw {
namespace {

namespace fs = std::filesystem;

// Tests compare provider addresses with this GIO spelling, so the local provider's own escaping
// has to agree with it for these names.
std::string uri_of(const fs::path& path) {
  GFile* f = g_file_new_for_path(path.c_str());
  gchar* u = g_file_get_uri(f);
  std::string text(u);
  g_free(u);
  g_object_unref(f);
  return text;
}

// Collects a whole listing. A failure is recorded without ending the test, and the entries
// delivered before it are still returned, so callers that index the result check its size first.
std::vector<SizeEntry> list_all(SizeProvider& provider, const std::string& location) {
  std::vector<SizeEntry> out;
  auto listed = provider.list(location, nullptr, [&](const SizeEntry& e) {
    out.push_back(e);
    return VisitStep::Continue;
  });
  EXPECT_TRUE(listed.has_value()) << location << ": " << (listed ? "" : listed.error().sentence);
  return out;
}

class SizeProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-sizes-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "folder");
    std::ofstream(root_ / "folder" / "inside.bin") << std::string(5000, 'z');
    std::ofstream(root_ / "file.txt") << "hello";
    fs::create_directory_symlink(root_ / "folder", root_ / "link");
    ::mkfifo((root_ / "pipe").c_str(), 0600);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Both providers, local one knowing `folder` as a mount point.
  std::vector<std::pair<const char*, std::unique_ptr<SizeProvider>>> providers() const {
    std::vector<std::pair<const char*, std::unique_ptr<SizeProvider>>> out;
    // The provider takes its mount points from the caller, so an ordinary folder can play one and
    // no real mount is needed.
    out.emplace_back("local", std::make_unique<LocalSizeProvider>(std::set<std::string>{(root_ / "folder").string()}));
    out.emplace_back("gio", std::make_unique<GioSizeProvider>());
    return out;
  }
  fs::path root_;
};

TEST_F(SizeProviderTest, StatReportsEachKindWithoutFollowingLinks) {
  struct Case {
    const char* name;
    SizeEntryKind kind;
  };
  const std::vector<Case> cases = {
      {"folder", SizeEntryKind::Folder},
      {"file.txt", SizeEntryKind::File},
      {"link", SizeEntryKind::Link},
      {"pipe", SizeEntryKind::Special},
  };
  // The loop keeps the returned vector alive, so both providers last until it ends.
  for (auto& [which, provider] : providers()) {
    for (const auto& c : cases) {
      const auto entry = provider->stat(uri_of(root_ / c.name), nullptr);
      // Asserted, not expected, since the lines below dereference the entry.
      ASSERT_TRUE(entry.has_value()) << which << " " << c.name;
      EXPECT_EQ(entry->kind, c.kind) << which << " " << c.name;
      EXPECT_EQ(entry->name, c.name);
      EXPECT_EQ(entry->uri, uri_of(root_ / c.name));
      EXPECT_TRUE(entry->filesystem_id.has_value());
    }
    const auto file = provider->stat(uri_of(root_ / "file.txt"), nullptr);
    EXPECT_EQ(file->size, 5u) << which;
    EXPECT_TRUE(file->allocated_size.has_value());
    // The link's own size is the length of its target path, not the folder's.
    const auto link = provider->stat(uri_of(root_ / "link"), nullptr);
    // The link was made with an absolute target: for a root such as /tmp/tw-sizes-abcdef, the
    // target /tmp/tw-sizes-abcdef/folder gives a size of 27.
    EXPECT_EQ(link->size, (root_ / "folder").string().size()) << which;

    const auto missing = provider->stat(uri_of(root_ / "missing"), nullptr);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ActionError::Kind::NotFound) << which;
  }
}

TEST_F(SizeProviderTest, LocalEntriesCarryIdentityAndMountPoints) {
  LocalSizeProvider local({(root_ / "folder").string()});
  struct stat st {};
  // lstat supplies the expected values independently of the provider, from the same inode.
  ASSERT_EQ(::lstat((root_ / "file.txt").c_str(), &st), 0);
  const auto file = local.stat(uri_of(root_ / "file.txt"), nullptr);
  ASSERT_TRUE(file);
  // An inode number is unique only within its device, so identity needs both numbers.
  EXPECT_EQ(file->file_id, (FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}));
  EXPECT_EQ(file->filesystem_id, std::to_string(std::uint64_t(st.st_dev)));
  // On Linux st_blocks counts units of 512 bytes whatever the filesystem's block size: 8 blocks
  // are 4096 bytes. The allocated size can therefore exceed the 5 bytes of content.
  EXPECT_EQ(file->allocated_size, std::uint64_t(st.st_blocks) * 512);
  EXPECT_FALSE(file->is_mount_point);
  EXPECT_TRUE(local.stat(uri_of(root_ / "folder"), nullptr)->is_mount_point);

  // GIO knows no identity and no mount points.
  GioSizeProvider gio;
  EXPECT_FALSE(gio.stat(uri_of(root_ / "file.txt"), nullptr)->file_id.has_value());
  EXPECT_FALSE(gio.stat(uri_of(root_ / "folder"), nullptr)->is_mount_point);

  // An address that is not a local file is refused as unsupported, and the sentence quotes the
  // address as it was given.
  const auto remote = local.stat("sftp://host/folder", nullptr);
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error().kind, ActionError::Kind::NotSupported);
  EXPECT_EQ(remote.error().sentence, "sftp://host/folder is not on this computer.");
}

// A listing marks the entries that are mount points themselves: not those whose names only begin
// like one, nor a folder with a mount deeper inside it.
TEST_F(SizeProviderTest, ALocalListingMarksTheMountPointsInTheFolder) {
  const std::string top = root_.string();
  // In the second case top + "/fil" and top + "/file.txt.d" surround the real name file.txt, which
  // catches a plain prefix comparison in either direction. In the fourth, the listed folder and
  // its ancestor are mount points, yet neither is an entry of the listing, so nothing is marked.
  const struct {
    std::set<std::string> points;
    const char* folder;
    std::set<std::string> marked;
  } cases[] = {
      {{top + "/folder"}, "", {"folder"}},
      {{top + "/folder/inside.bin", top + "/fil", top + "/file.txt.d"}, "", {}},
      {{top + "/folder/inside.bin"}, "folder", {"inside.bin"}},
      {{top, "/"}, "", {}},
      {{}, "folder", {}},
  };
  for (const auto& c : cases) {
    LocalSizeProvider local(c.points);
    std::set<std::string> marked;
    // An empty folder name appends only a trailing slash to root_, which GIO drops when it builds
    // the address, so the root itself is listed.
    ASSERT_TRUE(local.list(uri_of(root_ / c.folder), nullptr, [&](const SizeEntry& entry) {
      if (entry.is_mount_point) marked.insert(entry.name);
      return VisitStep::Continue;
    }));
    EXPECT_EQ(marked, c.marked) << c.folder << " with " << c.points.size() << " mount points";
  }
}

TEST(LocalEntryUri, EscapesEveryByteButTheSafeOnes) {
  struct Case {
    const char* path;
    const char* uri;
  };
  // Escaping works on bytes, not characters: the accented letter is two bytes in UTF-8 and becomes
  // %C3%A9. The percent sign is escaped too, as %25, or a name holding one would decode to another
  // name. Slashes stay, as they separate the path's parts.
  const std::vector<Case> cases = {
      {"/tmp/a b#1", "file:///tmp/a%20b%231"},
      {"/tmp/caf\xC3\xA9", "file:///tmp/caf%C3%A9"},
      {"/Az09-._~/x", "file:///Az09-._~/x"},
      {"/q?%&=+", "file:///q%3F%25%26%3D%2B"},
      {"/usr", "file:///usr"},
  };
  for (const auto& c : cases) EXPECT_EQ(local_entry_uri(c.path), c.uri) << c.path;
}

TEST_F(SizeProviderTest, LocalListingOfARootAndOfANameToEscape) {
  // A space and a # both need escaping; left bare, the # would begin a fragment and cut the name
  // short.
  std::ofstream(root_ / "folder" / "a b#2") << "xy";
  LocalSizeProvider local({});
  std::set<std::string> uris;
  for (const auto& e : list_all(local, uri_of(root_ / "folder"))) uris.insert(e.uri);
  EXPECT_EQ(uris, (std::set<std::string>{uri_of(root_ / "folder" / "inside.bin"),
                                         local_entry_uri((root_ / "folder").string() + "/a b#2")}));
  for (const auto& e : list_all(local, "file:///")) EXPECT_EQ(e.uri, "file:///" + e.name);

  // A folder whose name is not UTF-8 is read at the address its parent's listing gave.
  fs::create_directory(root_ / "folder" / "not\xFFutf8");
  std::ofstream(root_ / "folder" / "not\xFFutf8" / "x") << "abc";
  // The byte 0xFF travels as %FF in the address, so the exact name can be recovered from it even
  // though the name is not valid text.
  const std::string odd = local_entry_uri((root_ / "folder").string() + "/not\xFFutf8");
  const auto stated = local.stat(odd, nullptr);
  ASSERT_TRUE(stated) << stated.error().message();
  EXPECT_EQ(stated->kind, SizeEntryKind::Folder);
  const auto inside = list_all(local, odd);
  ASSERT_EQ(inside.size(), 1u);
  // The child's address extends the parent's unchanged, which is what lets a walk go on below such
  // a folder.
  EXPECT_EQ(inside[0].uri, odd + "/x");
  EXPECT_EQ(inside[0].size, 3u);
  // An escaped NUL names no file.
  EXPECT_FALSE(local.stat(uri_of(root_ / "folder") + "%00/x", nullptr));
}

// Attributes the record lacks must come out as empty optionals, not zeros, so that an unknown size
// can be told from that of an empty file.
TEST(SizeRecordFromInfo, MissingAttributesStayAbsent) {
  GFile* file = g_file_new_for_path("/nowhere/x");
  struct Case {
    bool has_type;
    GFileType type;
    bool symlink_flag;
    SizeEntryKind kind;
  };
  // A set symlink flag decides the kind whatever the type says. Shortcuts and untyped records are
  // Special, while a mountable is treated as a Folder.
  const std::vector<Case> cases = {
      {false, G_FILE_TYPE_UNKNOWN, false, SizeEntryKind::Special},
      {false, G_FILE_TYPE_UNKNOWN, true, SizeEntryKind::Link},
      {true, G_FILE_TYPE_REGULAR, true, SizeEntryKind::Link},
      {true, G_FILE_TYPE_SYMBOLIC_LINK, false, SizeEntryKind::Link},
      {true, G_FILE_TYPE_MOUNTABLE, false, SizeEntryKind::Folder},
      {true, G_FILE_TYPE_SHORTCUT, false, SizeEntryKind::Special},
      {true, G_FILE_TYPE_SPECIAL, false, SizeEntryKind::Special},
  };
  for (const auto& c : cases) {
    GFileInfo* info = g_file_info_new();
    // 0xFF can never occur in UTF-8, so the displayed name carries the replacement character
    // U+FFFD in its place.
    g_file_info_set_name(info, "bad\xFFname");
    if (c.has_type) g_file_info_set_file_type(info, c.type);
    g_file_info_set_is_symlink(info, c.symlink_flag);
    const SizeEntry facts = size_record_from_info(file, info);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(facts.name, "bad\uFFFDname");
    EXPECT_FALSE(facts.size.has_value());
    EXPECT_FALSE(facts.allocated_size.has_value());
    EXPECT_FALSE(facts.filesystem_id.has_value());
    EXPECT_EQ(facts.uri, "file:///nowhere/x");
    g_object_unref(info);
  }
  GFileInfo* negative = g_file_info_new();
  g_file_info_set_size(negative, -4);
  // The size must be dropped, since -4 read as unsigned would swamp any total it was added to.
  EXPECT_FALSE(size_record_from_info(file, negative).size.has_value());
  g_object_unref(negative);
  g_object_unref(file);
}

// Names are gathered in a set because the order in which a directory gives its entries is not
// fixed.
TEST_F(SizeProviderTest, ListingGivesEveryChildAndStopsWhenAsked) {
  for (auto& [which, provider] : providers()) {
    std::set<std::string> names;
    for (const auto& e : list_all(*provider, uri_of(root_))) {
      names.insert(e.name);
      EXPECT_EQ(e.uri, uri_of(root_ / e.name));
      if (e.name == "link") {
        EXPECT_EQ(e.kind, SizeEntryKind::Link) << which;
      }
    }
    EXPECT_EQ(names, (std::set<std::string>{"folder", "file.txt", "link", "pipe"})) << which;

    int seen = 0;
    const auto first_only = provider->list(uri_of(root_), nullptr, [&](const SizeEntry&) {
      ++seen;
      return VisitStep::Stop;
    });
    // Stopping is the visitor's own choice, so it is a success and not an error like a cancel.
    EXPECT_TRUE(first_only.has_value()) << which;
    EXPECT_EQ(seen, 1);

    const auto not_folder =
        provider->list(uri_of(root_ / "file.txt"), nullptr, [](const SizeEntry&) { return VisitStep::Continue; });
    ASSERT_FALSE(not_folder.has_value());
    EXPECT_EQ(not_folder.error().kind, ActionError::Kind::NotDirectory) << which;
    // A link to a folder is never listed as the folder.
    const auto through_link =
        provider->list(uri_of(root_ / "link"), nullptr, [](const SizeEntry&) { return VisitStep::Continue; });
    // The label is a char pointer, so it is made a string to compare text instead of addresses.
    // Only the local provider is held to refusing the link; the GIO result is left unchecked.
    if (std::string(which) == "local") {
      EXPECT_FALSE(through_link.has_value());
    }
  }
}

TEST_F(SizeProviderTest, CancellingEndsTheListingAtTheNextEntry) {
  for (auto& [which, provider] : providers()) {
    GCancellable* cancellable = g_cancellable_new();
    int seen = 0;
    const auto outcome = provider->list(uri_of(root_), cancellable, [&](const SizeEntry&) {
      ++seen;
      // Cancelling from inside the visitor fixes the moment exactly: the current entry is
      // finished, and the next check ends the listing even though the visitor asked to continue.
      g_cancellable_cancel(cancellable);
      return VisitStep::Continue;
    });
    ASSERT_FALSE(outcome.has_value()) << which;
    EXPECT_EQ(outcome.error().kind, ActionError::Kind::Cancelled);
    EXPECT_EQ(seen, 1) << which;

    // The cancellable is not reset, so a listing that starts already cancelled must fail without
    // one visit.
    seen = 0;
    const auto before = provider->list(uri_of(root_), cancellable, [&](const SizeEntry&) {
      ++seen;
      return VisitStep::Continue;
    });
    ASSERT_FALSE(before.has_value());
    EXPECT_EQ(before.error().kind, ActionError::Kind::Cancelled);
    EXPECT_EQ(seen, 0) << which;
    g_object_unref(cancellable);
  }
}

TEST_F(SizeProviderTest, AnEntryGoneBeforeItsMetadataIsUnreadable) {
  // The directory stream has read every name up front; the first visit removes the others.
  for (int i = 0; i < 5; ++i) std::ofstream(root_ / "folder" / ("gone" + std::to_string(i))) << i;
  LocalSizeProvider local({});
  std::vector<SizeEntry> seen;
  // The folder holds inside.bin and gone0 to gone4. Whichever comes first is visited intact, and
  // the other five vanish before their metadata is read. They are still delivered, so the listing
  // as a whole succeeds with 6 entries.
  ASSERT_TRUE(local.list(uri_of(root_ / "folder"), nullptr, [&](const SizeEntry& e) {
    if (seen.empty())
      for (const auto& child : fs::directory_iterator(root_ / "folder"))
        if (child.path().filename() != e.name) fs::remove(child.path());
    // Pushed only after the removal, so seen.empty() holds for the first visit alone.
    seen.push_back(e);
    return VisitStep::Continue;
  }));
  ASSERT_EQ(seen.size(), 6u);
  // Starts at 1 because entry 0 is the one that survived.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].kind, SizeEntryKind::Unreadable) << seen[i].name;
    EXPECT_TRUE(seen[i].uri.empty());
    EXPECT_FALSE(seen[i].size || seen[i].file_id || seen[i].filesystem_id);
    // The name came from the directory stream, not from the metadata, so it is known even when
    // nothing else is.
    EXPECT_FALSE(seen[i].name.empty());
  }
}

TEST_F(SizeProviderTest, AFolderSwappedSinceItWasListedIsRefused) {
  LocalSizeProvider local({});
  const auto listed = local.stat(uri_of(root_ / "folder"), nullptr);
  ASSERT_TRUE(listed && listed->file_id);
  auto visit = [](const SizeEntry&) { return VisitStep::Continue; };
  // The unchanged folder passes with its identity, which shows that the refusals below come from
  // the swap.
  EXPECT_TRUE(local.list(uri_of(root_ / "folder"), nullptr, visit, listed->file_id));

  // Renaming keeps the first folder's inode in use, so the new folder cannot be given the same
  // number and pass for the old one.
  fs::rename(root_ / "folder", root_ / "moved");
  fs::create_directory(root_ / "folder");
  const auto swapped = local.list(uri_of(root_ / "folder"), nullptr, visit, listed->file_id);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().kind, ActionError::Kind::NotFound);

  fs::remove(root_ / "folder");
  // The link leads to the very folder whose identity is expected, so an identity check made after
  // following it would pass. The refusal therefore has to come from not following links.
  fs::create_directory_symlink(root_ / "moved", root_ / "folder");
  EXPECT_FALSE(local.list(uri_of(root_ / "folder"), nullptr, visit, listed->file_id));
}

// Expects a Linux system, where the root and /proc are both mounted.
TEST(ScanMountPoints, HoldsTheRootAndProc) {
  const auto points = scan_mount_points();
  ASSERT_TRUE(points) << points.error().sentence;
  EXPECT_TRUE(points->contains("/"));
  EXPECT_TRUE(points->contains("/proc"));
}

// A table that cannot be read gives the kind of its failure and names the table.
TEST_F(SizeProviderTest, AnUnreadableMountTableGivesTheKindOfItsFailure) {
  const fs::path locked = root_ / "locked";
  // The line is a well-formed mount entry, so only the missing permission can make this case fail.
  std::ofstream(locked) << "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
  // Permission bits do not hold back root, so this case needs an ordinary user.
  fs::permissions(locked, fs::perms::none);
  // Each path fails in its own way: no read permission, no such name, a regular file used as a
  // folder, and a folder that cannot be read as a file. The last has no kind of its own and ends
  // as Other.
  const struct {
    fs::path table;
    ActionError::Kind kind;
  } cases[] = {
      {locked, ActionError::Kind::PermissionDenied},
      {root_ / "missing", ActionError::Kind::NotFound},
      {root_ / "file.txt" / "inside", ActionError::Kind::NotDirectory},
      {root_ / "folder", ActionError::Kind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const auto points = scan_mount_points(c.table.c_str());
    ASSERT_FALSE(points);
    EXPECT_EQ(points.error().kind, c.kind);
    EXPECT_TRUE(points.error().sentence.ends_with(": " + c.table.string())) << points.error().sentence;
  }
  // The file holds only the text hello. Content that describes no mount is not a failure, unlike a
  // table that cannot be read.
  ASSERT_TRUE(scan_mount_points((root_ / "file.txt").c_str())) << "a table of no lines holds no mount";
}

}  // namespace
}  // namespace tw
