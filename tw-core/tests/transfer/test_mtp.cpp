// Copies onto and within an MTP device, through a stand-in device over a scratch folder: no
// staging folder on the device, no move-and-rename in one step, no replacing in one step.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "transfer_fixture.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class Mtp : public testing::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    fs::create_directories(path("phone"));
    fs::create_directories(path("camera"));
    add_mtp_stand_in(uri("phone"), "phone");
    add_mtp_stand_in(uri("camera"), "camera", /*moves_between_folders=*/false);
  }
  void TearDown() override {
    remove_mtp_stand_in(uri("phone"));
    remove_mtp_stand_in(uri("camera"));
    ScratchTest::TearDown();
  }
  // Each transfer starts from a fresh run, since the tests hang their own callbacks on it.
  static TransferRun run() {
    TransferRun r;
    r.options = CopyOptions::create(0, CopyVerify::Full);
    return r;
  }
};

TEST_F(Mtp, NodesFollowTheDeviceRules) {
  write("phone/a/x.txt", "x");
  fs::create_directories(path("phone/b"));
  write("local/y.txt", "y");
  EXPECT_TRUE(node("phone/a/x.txt").is_mtp());
  EXPECT_TRUE(node("phone").is_mtp());
  EXPECT_FALSE(node("local/y.txt").is_mtp());
  EXPECT_TRUE(node("phone/a").same_mtp_device(node("phone/b")));
  EXPECT_FALSE(node("phone/a").same_mtp_device(node("camera")));
  // Even the same local folder twice is not one MTP device: the answer is not a mere comparison of
  // paths.
  EXPECT_FALSE(node("local").same_mtp_device(node("local")));
  // A rename, or a move to another folder, is one step; both at once are not.
  auto both = node("phone/a/x.txt").move_to(node("phone/b/z.txt"), nullptr);
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().kind, NodeError::Kind::Failed);
  EXPECT_EQ(both.error().message(),
            "This device can move an item to another folder or rename it, but not both in one "
            "step. Nothing was changed.");
  EXPECT_TRUE(fs::exists(path("phone/a/x.txt")));
  // The change refused above works as two steps: x.txt becomes z.txt inside a, then z.txt moves to
  // b with its name unchanged.
  ASSERT_TRUE(node("phone/a/x.txt").move_to(node("phone/a/z.txt"), nullptr));
  ASSERT_TRUE(node("phone/a/z.txt").move_to(node("phone/b/z.txt"), nullptr));
  EXPECT_EQ(read("phone/b/z.txt"), "x");
  write("phone/b/old.txt", "old");
  // The error has a kind of its own, ReplaceUnsupported, so a caller can tell this refusal from
  // the plain Failed of the move above.
  auto replaced = node("phone/b/z.txt").move_replacing(node("phone/b/old.txt"));
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().kind, NodeError::Kind::ReplaceUnsupported);
  EXPECT_EQ(replaced.error().message(), "This device cannot replace an item in one step.");
  EXPECT_EQ(read("phone/b/old.txt"), "old");
}

TEST_F(Mtp, CopiesOntoTheDeviceCarryTheStagingNameThemselves) {
  write("src/tree/a.txt", "alpha");
  write("src/tree/sub/b.bin", pattern(200000));
  write("src/single.bin", pattern(300000, 2));
  fs::create_directories(path("phone/DCIM"));
  for (const std::string item : {"src/tree", "src/single.bin"}) {
    TransferRun r = run();
    std::size_t checked = 0;
    r.progress = [&](const FileProgress& p) {
      // The listing is examined only on reports of kind 0 with a total above zero; the others are
      // passed over without a check.
      if (p.kind != 0 || p.total == 0) return;
      // The only new item is the copy itself under a private name: no staging folder, no
      // "payload" in it.
      const auto listing = names("phone/DCIM");
      const auto staged = std::ranges::find_if(listing, is_transfer_staging_name);
      ASSERT_NE(staged, listing.end()) << item;
      EXPECT_FALSE(fs::exists(path("phone/DCIM/" + *staged + "/payload")));
      ++checked;
    };
    auto result = transfer_items(r, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("phone/DCIM")},
                                 {uri(item)});
    ASSERT_TRUE(result) << result.error().sentence;
    EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
    // Without this count the test would pass even if the callback had never reached its checks.
    EXPECT_GT(checked, 0u) << item;
  }
  // The exact listing also proves that no private name is left once both copies are published.
  EXPECT_EQ(names("phone/DCIM"), (std::vector<std::string>{"single.bin", "tree"}));
  EXPECT_EQ(read("phone/DCIM/tree/sub/b.bin"), read("src/tree/sub/b.bin"));
  EXPECT_EQ(read("phone/DCIM/single.bin"), read("src/single.bin"));
}

TEST_F(Mtp, ACopyWithinTheDeviceIsRenamedInsideItsStagingFolder) {
  write("phone/a/photo.jpg", pattern(150000, 3));
  fs::create_directories(path("phone/b"));
  TransferRun r = run();
  // Set once and never cleared, because the source name is visible in the staging folder for only
  // part of the copy.
  bool staged_under_source_name = false;
  r.progress = [&](const FileProgress& p) {
    if (p.kind != 0) return;
    for (const std::string& name : names("phone/b"))
      if (is_transfer_staging_name(name) && fs::exists(path("phone/b/" + name + "/photo.jpg")))
        staged_under_source_name = true;
  };
  // The new name differs from the source's, and the device cannot move and rename in one step. The
  // copy therefore first sits in staging as photo.jpg and has to be renamed there before it can
  // move out to phone/b.
  auto result = transfer_item_under_name(r, TransferMode::Copy, uri("phone/b"),
                                         uri("phone/a/photo.jpg"), "photo (2).jpg");
  ASSERT_TRUE(result) << result.error().sentence;
  EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
  EXPECT_TRUE(staged_under_source_name);
  EXPECT_EQ(names("phone/b"), std::vector<std::string>{"photo (2).jpg"});
  EXPECT_EQ(read("phone/b/photo (2).jpg"), read("phone/a/photo.jpg"));
}

TEST_F(Mtp, ADeviceThatCannotMoveBetweenFoldersPublishesNothing) {
  write("camera/a/clip.mov", pattern(50000, 4));
  fs::create_directories(path("camera/b"));
  TransferRun r = run();
  auto result = transfer_items(r, {TransferMode::Copy, ExistingItemPolicy::Skip, uri("camera/b")},
                               {uri("camera/a/clip.mov")});
  // The transfer itself returns a result; the device's refusal appears as the single failure in
  // its report.
  ASSERT_TRUE(result) << result.error().sentence;
  ASSERT_EQ(result->report.failures.size(), 1u);
  EXPECT_NE(result->report.failures[0].find(
                "This device cannot move items between folders, so a copy within the device "
                "cannot be finished. Nothing was published."),
            std::string::npos)
      << result->report.failures[0];
  // The sentence shown to the user must not reveal the private staging name.
  EXPECT_EQ(result->report.failures[0].find(".orvalend-transfer-"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("camera/b/clip.mov")));
  // A staged copy may remain in the folder, so the listing need not be empty, but nothing may
  // stand there under a public name.
  for (const std::string& name : names("camera/b")) EXPECT_TRUE(is_transfer_staging_name(name)) << name;
  EXPECT_EQ(read("camera/a/clip.mov"), pattern(50000, 4));
}

// A move within the device to another folder under another name is refused as it stands: it is
// never made by copying, even where the move-by-copying question would agree.
TEST_F(Mtp, AMoveThatAlsoRenamesFailsAndIsNotCopied) {
  write("phone/a/photo.jpg", "photo");
  fs::create_directories(path("phone/b"));
  TransferRun r = run();
  int asked = 0;
  r.move_question = [&](const std::string&, const std::string&) {
    ++asked;
    return std::uint8_t{1};
  };
  auto result = transfer_item_under_name(r, TransferMode::Move, uri("phone/b"),
                                         uri("phone/a/photo.jpg"), "renamed.jpg");
  ASSERT_TRUE(result) << result.error().sentence;
  ASSERT_EQ(result->report.failures.size(), 1u);
  EXPECT_NE(result->report.failures[0].find(
                "This device can move an item to another folder or rename it, but not both in "
                "one step. Nothing was changed."),
            std::string::npos)
      << result->report.failures[0];
  // The question would have been answered with agreement, so zero calls show that the refusal came
  // without asking.
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(names("phone/b").empty());
  EXPECT_EQ(read("phone/a/photo.jpg"), "photo");
}

// Whether each watched folder was opened (listed) after the last change inside it.
class ListingWatch {
 public:
  // Non-blocking, so that reading stops once the queue is empty instead of waiting for another
  // event. Only what happens after construction is seen.
  explicit ListingWatch(const std::vector<std::string>& folders) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const std::string& folder : folders) {
      // Changes and opens share one watch and arrive in one queue in the order they happened,
      // which is what lets the later of the two decide.
      const int wd = inotify_add_watch(fd_, folder.c_str(), kChanges | IN_OPEN);
      watches_.emplace_back(wd, folder);
      listed_[wd] = false;
    }
  }
  ~ListingWatch() { ::close(fd_); }
  std::vector<std::string> listed_after_last_change() {
    // The buffer is read in place as inotify_event records, so it needs their alignment.
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // Records vary in length: len bytes of name follow the fixed part, and both must be
        // stepped over to reach the next record.
        at += sizeof(inotify_event) + event->len;
        const auto found = listed_.find(event->wd);
        // Events for no watched folder are skipped, such as the queue overflow notice, which
        // carries the descriptor -1.
        if (found == listed_.end()) continue;
        // The last event wins: delete, open, delete ends as false, while delete, delete, open ends
        // as true. An open with a name (len above 0) is of an entry inside the folder and does not
        // count as listing it.
        if (event->mask & kChanges) found->second = false;
        else if ((event->mask & IN_OPEN) && event->len == 0) found->second = true;  // the folder itself
      }
    }
    std::vector<std::string> out;
    // Goes through watches_ and not the map, so that the result keeps the order in which the
    // folders were given.
    for (const auto& [wd, folder] : watches_)
      if (listed_[wd]) out.push_back(folder);
    return out;
  }

 private:
  static constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB;
  int fd_;
  std::vector<std::pair<int, std::string>> watches_;
  std::map<int, bool> listed_;
};

// The device shows a changed folder only once it is listed again: after the last item, each
// device folder that items went into or left is listed, and a local one is not.
TEST_F(Mtp, EveryDeviceFolderAnItemChangedIsListedOnceAtTheEnd) {
  struct Case {
    const char* what;
    TransferMode mode;
    const char* destination;  // nullptr: none
    std::vector<std::string> items;
    // listed is the part of watched that must be opened after its last change, in the same order,
    // because the vectors are compared whole.
    std::vector<std::string> watched, listed;
  };
  const Case cases[] = {
      {"delete on the device", TransferMode::Delete, nullptr, {"phone/del/a.txt", "phone/del/b.txt"},
       {"phone/del"}, {"phone/del"}},
      {"copy onto the device", TransferMode::Copy, "phone/in", {"local/c.txt"}, {"phone/in"}, {"phone/in"}},
      {"move off the device", TransferMode::Move, "local/out", {"phone/from/d.txt"},
       {"phone/from", "local/out"}, {"phone/from"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& item : c.items) write(item, "x");
    if (c.destination != nullptr) fs::create_directories(path(c.destination));
    std::vector<std::string> watched, listed, items;
    for (const std::string& folder : c.watched) watched.push_back(path(folder));
    for (const std::string& folder : c.listed) listed.push_back(path(folder));
    for (const std::string& item : c.items) items.push_back(uri(item));
    // Starts after the items are written and the destination is made: the folders must exist to be
    // watched, and the setup's own writes must not count as changes.
    ListingWatch watch(watched);
    TransferRun r = run();
    auto result = transfer_items(r, {c.mode, ExistingItemPolicy::Skip, c.destination ? uri(c.destination) : ""},
                                 items);
    ASSERT_TRUE(result) << result.error().sentence;
    EXPECT_TRUE(result->report.failures.empty()) << result->report.failures.front();
    // In the move case local/out changes too, but only phone/from may come back.
    EXPECT_EQ(watch.listed_after_last_change(), listed);
  }
}

}  // namespace
}  // namespace tw
