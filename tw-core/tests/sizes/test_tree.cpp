// The bounded size scan on real folders: what it counts, keeps and leaves out, its bounds and
// its outcome, and that it walks a wide tree with one folder open at a time and never follows a
// folder swapped for a link.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "tw-core/sizes/tree.hpp"
#include "tw-core/tests/support/descriptor_limit.hpp"
#include "tw-core/tests/entry/fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::number_from_command;
using test::TempFolder;
using test::uri_of;

// Bounds wide enough that small trees never meet them; tests copy this and tighten one field. The
// values are positional, so they must follow the order of the ScanLimits fields. The thousand-file
// test depends on the 200 files kept per folder.
constexpr ScanLimits kRoomy{1'000'000, 100'000, 64, 200, std::chrono::seconds(600)};

// The real local provider, with a hook run before each listing and after it.
class WatchedProvider final : public SizeProvider {
 public:
  explicit WatchedProvider(std::set<std::string> mount_points = {}) : local_(std::move(mount_points)) {}
  std::string description() const override { return local_.description(); }
  std::expected<SizeEntry, ActionError> stat(const std::string& location, GCancellable* c) override {
    return local_.stat(location, c);
  }
  std::expected<void, ActionError> list(const std::string& location, GCancellable* c, const SizeVisitor& visitor,
                                        std::optional<FileId> identity) override {
    // A before hook that returns false makes the listing fail as if access were denied, without
    // touching the disk. An unset hook is skipped.
    if (before && !before(location)) return std::unexpected(ActionError{ActionError::Kind::PermissionDenied, "no"});
    auto listed = local_.list(location, c, visitor, identity);
    // Runs whether or not the listing succeeded, at the point where the folder has been read but
    // the scan has not yet moved on.
    if (after) after(location);
    return listed;
  }
  std::function<bool(const std::string&)> before;
  std::function<void(const std::string&)> after;

 private:
  LocalSizeProvider local_;
};

// For scans that should succeed. A failure is recorded and an empty tree returned, so the caller's
// checks do not read a missing value; tests that expect an error call scan_size_tree themselves.
SizeTree scan(SizeProvider& provider, const std::string& location, const ScanLimits& limits = kRoomy,
              GCancellable* cancellable = nullptr) {
  auto tree = scan_size_tree(provider, limits, location, cancellable, {});
  EXPECT_TRUE(tree.has_value()) << (tree ? "" : tree.error().message());
  return tree ? std::move(*tree) : SizeTree{};
}

// The pointer leads into the node's own children, so it is valid only while the tree lives
// unchanged. It is null when no child has the name, and callers test for that where the child may
// be missing.
const SizeNode* child(const SizeNode& node, std::string_view name) {
  for (const auto& c : node.children)
    if (c.name == name) return &c;
  return nullptr;
}

TEST(SizeScan, EmptyFolderAndRefusals) {
  TempFolder dir;
  dir.write("file.txt", "abc");
  WatchedProvider provider;
  const SizeTree empty = scan(provider, uri_of(dir.mkdir("empty")));
  EXPECT_EQ(empty.outcome, ScanOutcome::Complete);
  EXPECT_EQ(empty.root.size, 0u);
  EXPECT_EQ(empty.root.item_count, 0u);
  EXPECT_TRUE(empty.root.children.empty());
  EXPECT_EQ(empty.root.name, "empty");

  struct Case {
    std::string location;
    ScanLimits limits;
    SizeScanError::Kind kind;
    const char* text;
  };
  // Each limits case has a single zero among positive values, so one bad field is enough for a
  // refusal. A missing folder is a System error whose text depends on the failure, so it is not
  // compared.
  const std::vector<Case> cases = {
      {uri_of(dir.path() / "file.txt"), kRoomy, SizeScanError::Kind::NotADirectory,
       "Select a directory, not a file or symbolic link."},
      {"smb://server/", kRoomy, SizeScanError::Kind::WholeSmbServer,
       "Open or select a share first, not the whole SMB server."},
      {dir.uri(), ScanLimits{0, 1, 1, 1, std::chrono::seconds(1)}, SizeScanError::Kind::LimitsNotPositive,
       "Scan limits must be positive."},
      {dir.uri(), ScanLimits{1, 1, 1, 1, std::chrono::seconds(0)}, SizeScanError::Kind::LimitsNotPositive,
       "Scan limits must be positive."},
      {uri_of(dir.path() / "missing"), kRoomy, SizeScanError::Kind::System, nullptr},
  };
  int listed = 0;
  // Counts the listings and lets them proceed; the comma expression yields true.
  provider.before = [&](const std::string&) { return ++listed, true; };
  for (const auto& c : cases) {
    auto tree = scan_size_tree(provider, c.limits, c.location, nullptr, {});
    ASSERT_FALSE(tree.has_value()) << c.location;
    EXPECT_EQ(tree.error().kind, c.kind) << c.location;
    if (c.text != nullptr) {
      EXPECT_EQ(tree.error().message(), c.text);
    }
  }
  // Every refusal in the table is decided before the folder is listed.
  EXPECT_EQ(listed, 0);
  // The whole-server refusal comes before any I/O, a share is scanned (and here fails to stat).
  GioSizeProvider gio;
  EXPECT_EQ(scan_size_tree(gio, kRoomy, "smb://server", nullptr, {}).error().kind,
            SizeScanError::Kind::WholeSmbServer);
}

TEST(SizeScan, SizesMatchTheFilesAndHardLinksCountOnce) {
  TempFolder dir;
  dir.mkdir("a/deep");
  dir.write("one.txt", std::string(1000, 'x'));
  dir.write("a/two.bin", std::string(70000, 'y'));
  dir.write("a/deep/three", "3");
  // Both names share one inode, so the 70000 bytes may be counted under only one of them.
  fs::create_hard_link(dir.path() / "a" / "two.bin", dir.path() / "again.bin");
  WatchedProvider provider;
  const SizeTree tree = scan(provider, dir.uri());
  EXPECT_EQ(tree.outcome, ScanOutcome::Complete);
  // find prints inode and size for each name, and sort -u merges the two identical lines of the
  // linked file, so awk adds it once: 1000 + 70000 + 1 = 71001.
  EXPECT_EQ(tree.root.size, number_from_command("find '" + dir.path().string() +
                                                "' -type f -printf '%i %s\\n' | sort -u | awk '{s+=$2} END {print s}'"));
  EXPECT_EQ(tree.root.size, 71001u);
  EXPECT_EQ(tree.items_scanned, 6u) << "both names of the linked file are visited";
  // Files: one.txt, two.bin (or again.bin), three; folders a and deep.
  EXPECT_EQ(tree.root.item_count, 5u);
  const SizeNode* a = child(tree.root, "a");
  ASSERT_NE(a, nullptr);
  const bool linked_in_a = child(*a, "two.bin") != nullptr;
  const bool linked_at_top = child(tree.root, "again.bin") != nullptr;
  EXPECT_NE(linked_in_a, linked_at_top) << "the file counts once, where the walk met it first";
  EXPECT_EQ(child(*a, "deep")->size, 1u);
  // Children are stored contiguously, so the pointer difference is the index. It cannot be written
  // down beforehand: with the linked file counted inside, a holds 70001 bytes and comes first;
  // with it counted at the top, a holds 1 byte and comes last.
  const std::size_t at_a = static_cast<std::size_t>(a - tree.root.children.data());
  const std::size_t at_deep = static_cast<std::size_t>(child(*a, "deep") - a->children.data());
  // A path is a list of child indexes from the root; the final 0 picks three, the only child of
  // deep.
  EXPECT_EQ(size_node_uri(tree.root, std::vector<std::size_t>{at_a, at_deep, 0}),
            uri_of(dir.path() / "a" / "deep" / "three"));
}

// A provider that notes the address of every entry it delivers.
class NotingProvider final : public SizeProvider {
 public:
  // Keeps a reference, so the wrapped provider must outlive this one.
  explicit NotingProvider(SizeProvider& inner) : inner_(inner) {}
  std::string description() const override { return inner_.description(); }
  std::expected<SizeEntry, ActionError> stat(const std::string& location, GCancellable* c) override {
    return inner_.stat(location, c);
  }
  std::expected<void, ActionError> list(const std::string& location, GCancellable* c, const SizeVisitor& visitor,
                                        std::optional<FileId> identity) override {
    // The visitor's answer is passed back and the identity passed on, so stopping and the swap
    // check work as they do without the wrapper.
    return inner_.list(location, c, [&](const SizeEntry& entry) {
      listed.insert(entry.uri);
      return visitor(entry);
    }, identity);
  }
  std::set<std::string> listed;

 private:
  SizeProvider& inner_;
};

// Walks depth first, with path holding the indexes from the root to the current node; each push is
// undone after its subtree. A SmallerFiles node stands for many files and has no single address,
// so it is passed over.
void collect_uris(const SizeNode& root, const SizeNode& node, std::vector<std::size_t>& path,
                  std::vector<std::string>& out) {
  if (node.kind != SizeNodeKind::SmallerFiles) out.push_back(size_node_uri(root, path));
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    path.push_back(i);
    collect_uris(root, node.children[i], path, out);
    path.pop_back();
  }
}

// The tree keeps few addresses of its own: every node's is rebuilt from its parents', and must
// be the one its listing gave, whatever the name holds and however the provider spells it.
TEST(SizeScan, EveryKeptNodeHasTheAddressItWasListedAt) {
  TempFolder dir;
  // Names chosen to break a careless rebuild: %41 would turn into A if its percent sign were not
  // escaped, # and ? delimit parts of a URI, and one name is not valid UTF-8.
  const std::vector<std::string> names = {"plain.txt", "with space", "caf\xc3\xa9", "a,b;c=d@e!", "%41",
                                          "not\xffutf8", "#hash?q", "tab\there"};
  // Each name serves as a folder and as a file in it, beside a plain x, so the 8 names give 24
  // items, and 25 nodes with the root.
  for (const auto& name : names) {
    dir.mkdir(name);
    dir.write(name + "/" + name, "12");
    dir.write(name + "/x", "3");
  }
  LocalSizeProvider local({});
  GioSizeProvider gio;
  for (SizeProvider* inner : std::initializer_list<SizeProvider*>{&local, &gio}) {
    NotingProvider provider(*inner);
    const SizeTree tree = scan(provider, dir.uri());
    EXPECT_EQ(tree.root.item_count, names.size() * 3) << inner->description();
    std::vector<std::string> uris;
    std::vector<std::size_t> path;
    collect_uris(tree.root, tree.root, path, uris);
    ASSERT_EQ(uris.size(), 1 + names.size() * 3) << inner->description();
    EXPECT_EQ(uris[0], dir.uri());
    for (std::size_t i = 1; i < uris.size(); ++i) EXPECT_TRUE(provider.listed.contains(uris[i])) << uris[i];
    // Without this, two nodes rebuilt to the same listed address would pass the check above.
    EXPECT_EQ(std::set<std::string>(uris.begin(), uris.end()).size(), uris.size()) << "each node its own";
    // The root has 8 children, at 0 to 7, so index 8 gives an empty address.
    EXPECT_TRUE(size_node_uri(tree.root, std::vector<std::size_t>{names.size()}).empty()) << "past the children";
  }
}

TEST(SizeScan, SnapshotsMountsLinksAndSpecialsAreLeftOut) {
  TempFolder dir;
  for (const char* name : {".zfs", ".snapshot", "#snapshot", ".snapshots", "mounted"}) {
    dir.mkdir(name);
    // Each left-out folder holds 5 bytes, so scanning one by mistake would change the total of 3.
    dir.write(std::string(name) + "/inside", "12345");
  }
  dir.mkdir(".ZFS");
  dir.write(".ZFS/kept", "123");
  fs::create_directory_symlink(dir.path() / "mounted", dir.path() / "link");
  ::mkfifo((dir.path() / "pipe").c_str(), 0600);
  // The scanned folder itself being a mount point does not matter.
  WatchedProvider provider({(dir.path() / "mounted").string(), dir.path().string()});
  const SizeTree tree = scan(provider, dir.uri());
  EXPECT_EQ(tree.outcome, ScanOutcome::Excluded);
  // Five folders, the link and the fifo. Snapshot names are compared with case, which is why .ZFS
  // is kept.
  EXPECT_EQ(tree.excluded, 7u);
  EXPECT_EQ(tree.unreadable, 0u);
  EXPECT_TRUE(tree.root.partial);
  EXPECT_EQ(tree.root.size, 3u) << "only the capitalised variant is scanned";
  // What is excluded is counted but gets no node.
  ASSERT_EQ(tree.root.children.size(), 1u);
  EXPECT_EQ(tree.root.children[0].name, ".ZFS");
  EXPECT_EQ(scan_outcome_text(tree.outcome),
            "Some links, mounts, snapshot collections or unreadable entries were excluded");
}

TEST(SizeScan, AThousandFilesKeepTheLargestAndFoldTheRest) {
  TempFolder dir;
  std::uint64_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    // File i holds i bytes, so no two sizes are equal and the kept names are known in advance.
    dir.write("f" + std::to_string(i), std::string(i, 'x'));
    total += i;
  }
  WatchedProvider provider;
  const SizeTree tree = scan(provider, dir.uri());
  // The 200 kept files and one node that stands for the rest.
  ASSERT_EQ(tree.root.children.size(), 201u);
  // The folded files together are the largest child.
  EXPECT_EQ(tree.root.children[1].name, "f999");
  EXPECT_EQ(tree.root.children[200].name, "f800");
  const SizeNode& rest = tree.root.children[0];
  EXPECT_EQ(rest.kind, SizeNodeKind::SmallerFiles);
  EXPECT_EQ(rest.item_count, 800u);
  // f0 to f799 add up to 319600 bytes, far above the 999 of f999, so the folded node sorts first.
  EXPECT_EQ(rest.size, 799u * 800u / 2);
  EXPECT_EQ(tree.root.size, total);
  EXPECT_EQ(tree.root.item_count, 1000u);
}

TEST(SizeScan, BoundsOfDepthFilesAndNodes) {
  TempFolder dir;
  dir.mkdir("a/b");
  dir.mkdir("c");
  dir.write("a/b/deep", "1234");
  dir.write("a/x", "12");
  dir.write("c/y", "1");
  dir.write("top", "123456");
  WatchedProvider provider;

  ScanLimits shallow = kRoomy;
  // Only the root's own files are within depth 1. The folders a and c are left out and counted as
  // excluded, which leaves the 6 bytes of top.
  shallow.max_depth = 1;
  const SizeTree flat = scan(provider, dir.uri(), shallow);
  EXPECT_EQ(flat.excluded, 2u);
  EXPECT_EQ(flat.outcome, ScanOutcome::Excluded);
  EXPECT_EQ(flat.root.size, 6u);

  ScanLimits no_files = kRoomy;
  // Zero is accepted for this limit: each file is folded, yet still counted in sizes.
  no_files.max_files_per_folder = 0;
  const SizeTree folded = scan(provider, dir.uri(), no_files);
  EXPECT_EQ(folded.outcome, ScanOutcome::Complete);
  for (const SizeNode* node : {&folded.root, child(folded.root, "a"), child(folded.root, "c")}) {
    ASSERT_NE(node, nullptr);
    for (const auto& c : node->children) EXPECT_NE(c.kind, SizeNodeKind::File);
  }
  ASSERT_EQ(folded.root.children.size(), 3u);
  // Folder a also holds 6 bytes, 4 in deep and 2 in x; the folded node has an empty name and so
  // wins the tie.
  EXPECT_EQ(folded.root.children[0].kind, SizeNodeKind::SmallerFiles) << "6 bytes, the largest";

  // Room for the root's two folders only: below them nothing is kept, sizes stay exact.
  ScanLimits tight = kRoomy;
  // The root, a and c use up all three nodes.
  tight.max_nodes = 3;
  const SizeTree budget = scan(provider, dir.uri(), tight);
  EXPECT_EQ(budget.outcome, ScanOutcome::Complete);
  EXPECT_EQ(budget.root.size, 13u);
  // The folders a, b and c and the files deep, x, y and top: items are counted even where no node
  // is kept for them.
  EXPECT_EQ(budget.root.item_count, 7u);
  const SizeNode* a = child(budget.root, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->children.empty());
  // Tells a folder whose contents were dropped for lack of room from one that is really empty.
  EXPECT_TRUE(a->children_omitted);
  EXPECT_EQ(a->size, 6u);
  EXPECT_EQ(a->item_count, 3u);
}

TEST(SizeScan, ChildrenSortBySizeThenLowerCasedName) {
  TempFolder dir;
  for (const char* name : {"Cat", "bee", "be", "big"}) dir.write(name, "xx");
  dir.write("small", "x");
  ScanLimits one_file = kRoomy;
  one_file.max_files_per_folder = 4;
  dir.write("zzz", "xx");
  WatchedProvider provider;
  const SizeTree tree = scan(provider, dir.uri(), one_file);
  std::vector<std::string> names;
  for (const auto& c : tree.root.children) names.push_back(c.name);
  // Five files of 2 bytes and one of 1; four kept: the larger name loses among equals.
  EXPECT_EQ(names, (std::vector<std::string>{"", "be", "bee", "big", "Cat"}));
  EXPECT_EQ(tree.root.children[0].item_count, 2u);
  EXPECT_EQ(tree.root.children[0].size, 3u) << "zzz and small";
}

TEST(SizeScan, TimeLimitBetweenFoldersAndScanLimitInAListing) {
  TempFolder dir;
  dir.mkdir("a");
  dir.mkdir("b");
  dir.write("a/x", "1");
  WatchedProvider provider;
  ScanLimits quick = kRoomy;
  quick.max_duration = std::chrono::milliseconds(50);
  // Sleeps 80 ms once the root is listed, past the 50 ms allowed, so the limit is noticed before a
  // or b is opened.
  provider.after = [&](const std::string& location) {
    if (location == dir.uri()) std::this_thread::sleep_for(std::chrono::milliseconds(80));
  };
  const SizeTree between = scan(provider, dir.uri(), quick);
  EXPECT_EQ(between.outcome, ScanOutcome::TimeLimit);
  EXPECT_TRUE(between.root.partial);
  EXPECT_TRUE(between.root.children.empty());

  provider.after = {};
  // One nanosecond is over before the first entry is handled, so the limit is met inside the
  // listing, and that is reported as ScanLimit and not as TimeLimit.
  quick.max_duration = std::chrono::nanoseconds(1);
  EXPECT_EQ(scan(provider, dir.uri(), quick).outcome, ScanOutcome::ScanLimit);
  ScanLimits few = kRoomy;
  // The root has two entries, so the second one exceeds the bound and just one is counted.
  few.max_items = 1;
  const SizeTree counted = scan(provider, dir.uri(), few);
  EXPECT_EQ(counted.outcome, ScanOutcome::ScanLimit);
  EXPECT_EQ(counted.items_scanned, 1u);
  EXPECT_EQ(scan_outcome_text(ScanOutcome::TimeLimit), "Time limit reached");
  EXPECT_EQ(scan_outcome_text(ScanOutcome::Complete), "");
}

TEST(SizeScan, AnUnlistableFolderStaysAPartialChild) {
  TempFolder dir;
  dir.mkdir("closed");
  dir.write("closed/x", "1234");
  dir.write("open", "12");
  WatchedProvider provider;
  // Refuses only the listing of closed. Its stat data still comes through, so the scan knows it is
  // a folder.
  provider.before = [&](const std::string& location) { return location != uri_of(dir.path() / "closed"); };
  const SizeTree tree = scan(provider, dir.uri());
  EXPECT_EQ(tree.outcome, ScanOutcome::Excluded);
  EXPECT_EQ(tree.unreadable, 1u);
  const SizeNode* closed = child(tree.root, "closed");
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->size, 0u);
  EXPECT_EQ(closed->item_count, 0u);
  EXPECT_TRUE(closed->partial);
  // closed and open; the file inside closed was never seen.
  EXPECT_EQ(tree.root.item_count, 2u);

  // The root that lists nothing is an error.
  provider.before = [](const std::string&) { return false; };
  // A refused subfolder only makes the tree partial, but with the root refused there is nothing to
  // show, so the scan returns an error.
  auto failed = scan_size_tree(provider, kRoomy, dir.uri(), nullptr, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, SizeScanError::Kind::System);
}

TEST(SizeScan, CancellingGivesAPartialTreeOrTheCancelledError) {
  TempFolder dir;
  dir.mkdir("a");
  dir.mkdir("b");
  dir.write("a/x", "1");
  WatchedProvider provider;
  GCancellable* cancellable = g_cancellable_new();
  // Cancels once the root has been listed, so the scan already has a root to return and gives a
  // partial tree instead of an error.
  provider.after = [&](const std::string&) { g_cancellable_cancel(cancellable); };
  const SizeTree during = scan(provider, dir.uri(), kRoomy, cancellable);
  EXPECT_EQ(during.outcome, ScanOutcome::Cancelled);
  EXPECT_TRUE(during.root.partial);
  EXPECT_EQ(scan_outcome_text(during.outcome), "Cancelled by user");

  // A cancellable stays cancelled until it is reset, and the next scan must get past its first
  // stat.
  g_cancellable_reset(cancellable);
  provider.after = {};
  // Cancels just before the root is listed, so the listing ends without an entry and the size
  // stays 0.
  provider.before = [&](const std::string&) { return g_cancellable_cancel(cancellable), true; };
  const SizeTree before = scan(provider, dir.uri(), kRoomy, cancellable);
  EXPECT_EQ(before.outcome, ScanOutcome::Cancelled);
  EXPECT_TRUE(before.root.partial);
  EXPECT_EQ(before.root.size, 0u);
  EXPECT_EQ(before.unreadable, 0u) << "a listing ended by the cancel is not unreadable";

  // Not reset this time, so the stat of the root is already cancelled. No tree exists yet, and the
  // cancel comes back as an error.
  auto at_stat = scan_size_tree(provider, kRoomy, dir.uri(), cancellable, {});
  ASSERT_FALSE(at_stat);
  EXPECT_TRUE(at_stat.error().cancelled());
  EXPECT_EQ(at_stat.error().message(), "Operation cancelled.");
  g_object_unref(cancellable);
}

// Walkers once held a descriptor per pending folder: a wide tree ran the process out of them.
TEST(SizeScan, AWideTreeNeedsOneFolderOpenAtATime) {
  TempFolder dir;
  for (int i = 0; i < 300; ++i) {
    dir.mkdir("d" + std::to_string(i));
    dir.write("d" + std::to_string(i) + "/f", "ab");
  }
  // With 300 folders and room for 40 descriptors, holding one open per pending folder would fail.
  testing::DescriptorLimit low(40);
  ASSERT_TRUE(low);
  WatchedProvider provider;
  auto tree = scan_size_tree(provider, kRoomy, dir.uri(), nullptr, {});
  // Restored before the checks, so that a failing check and the removal of the folder have
  // descriptors to work with.
  low.restore();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->outcome, ScanOutcome::Complete);
  EXPECT_EQ(tree->root.size, 600u);
}

TEST(SizeScan, AFolderSwappedForALinkIsNotFollowed) {
  TempFolder dir;
  TempFolder outside;
  outside.write("secret", std::string(500, 's'));
  dir.mkdir("a");
  dir.write("a/mine", "12");
  WatchedProvider provider;
  // Swaps a for a link after the root's listing has reported it as a folder and before a is listed
  // itself. The early return keeps the swap from running again after later listings.
  provider.after = [&](const std::string& location) {
    if (location != dir.uri()) return;
    fs::rename(dir.path() / "a", dir.path() / "a-old");
    fs::create_directory_symlink(outside.path(), dir.path() / "a");
  };
  const SizeTree tree = scan(provider, dir.uri());
  // Neither the 500 bytes outside nor the 2 bytes moved to a-old are counted; the refused folder
  // shows up as unreadable instead.
  EXPECT_EQ(tree.root.size, 0u) << "the files behind the link are not counted";
  EXPECT_EQ(tree.unreadable, 1u);
  EXPECT_EQ(tree.outcome, ScanOutcome::Excluded);
}

TEST(SizeScan, TheWorkerResolvesALocalLinkToAFolder) {
  TempFolder dir;
  dir.mkdir("real folder");
  dir.write("real folder/x", "123");
  fs::create_directory_symlink(dir.path() / "real folder", dir.path() / "link");
  // run_size_scan accepts a local link and scans its target, whereas scan_size_tree refuses one.
  const auto tree = run_size_scan(uri_of(dir.path() / "link"), nullptr, {});
  ASSERT_TRUE(tree) << tree.error().message();
  EXPECT_EQ(tree->root.size, 3u);
  // An empty path means the root itself, whose address is that of the resolved folder, not of the
  // link.
  EXPECT_EQ(size_node_uri(tree->root, {}), local_entry_uri(fs::canonical(dir.path() / "real folder").string()));
  // Over GIO a link is refused.
  GioSizeProvider gio;
  EXPECT_EQ(scan_size_tree(gio, kRoomy, uri_of(dir.path() / "link"), nullptr, {}).error().kind,
            SizeScanError::Kind::NotADirectory);
  std::uint64_t reports = 0, last_bytes = 0;
  // Here the link lies inside the scanned folder, so it is left out and the 3 bytes are counted
  // once. Even a scan this short reports at least once.
  ASSERT_TRUE(run_size_scan(dir.uri(), nullptr, [&](std::uint64_t, std::uint64_t bytes) {
    ++reports;
    last_bytes = bytes;
  }));
  EXPECT_GE(reports, 1u);
  EXPECT_EQ(last_bytes, 3u) << "the final report carries the root's size";
}

}  // namespace
}  // namespace tw
