#include "tw-core/entry/listing.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "fixture.hpp"
#include "tw-core/tests/support/fresh_process.hpp"
#include "tw-core/tests/support/thread_names.hpp"

namespace tw {
namespace {

using test::TempFolder;

// The chunks the listing thread sends for a folder of `count` files.
std::vector<std::size_t> chunk_sizes(std::size_t count, bool* ended) {
  TempFolder dir;
  for (std::size_t i = 0; i < count; ++i) dir.write("f" + std::to_string(i));
  ListingChannel channel(1000);
  GCancellable* cancellable = g_cancellable_new();
  run_folder_listing(dir.uri(), channel, cancellable);
  g_object_unref(cancellable);
  std::vector<std::size_t> sizes;
  *ended = false;
  while (auto message = channel.take(nullptr)) {
    if (auto* batch = std::get_if<ListingBatch>(&*message)) {
      EXPECT_FALSE(*ended) << "nothing follows the end";
      sizes.push_back(batch->entries.size());
    } else if (std::holds_alternative<ListingEnd>(*message)) {
      *ended = true;
    } else {
      ADD_FAILURE() << "unexpected error";
    }
  }
  return sizes;
}

TEST(Listing, ChunksOf64ThenOf512) {
  struct Case {
    std::size_t files;
    std::vector<std::size_t> chunks;
  };
  for (const Case& c : {Case{0, {}}, Case{63, {63}}, Case{64, {64}}, Case{1000, {64, 512, 424}}}) {
    bool ended = false;
    EXPECT_EQ(chunk_sizes(c.files, &ended), c.chunks) << c.files;
    EXPECT_TRUE(ended);
  }
}

TEST(Listing, TaskDeliversEverythingThenSucceeds) {
  TempFolder dir;
  for (int i = 0; i < 700; ++i) dir.write("n" + std::to_string(i) + ".txt");
  dir.mkdir("sub");
  std::size_t delivered = 0;
  int batches = 0;
  std::optional<ListingResult> result;
  auto task = ListingTask::start(
      dir.uri(),
      [&](std::vector<Entry> batch) {
        EXPECT_FALSE(result.has_value());
        delivered += batch.size();
        ++batches;
      },
      [&](ListingResult r) { result = r; });
  ASSERT_TRUE(test::spin_until([&] { return result.has_value(); }));
  EXPECT_TRUE(result->has_value());
  EXPECT_EQ(delivered, 701u);
  EXPECT_GE(batches, 1);
}

TEST(Listing, MissingAndDeniedFoldersFailWithTheirKinds) {
  TempFolder dir;
  std::optional<ListingResult> result;
  auto task = ListingTask::start(dir.uri() + "/absent", nullptr, [&](ListingResult r) { result = r; });
  ASSERT_TRUE(test::spin_until([&] { return result.has_value(); }));
  ASSERT_FALSE(result->has_value());
  EXPECT_EQ(result->error().kind, ActionError::Kind::NotFound);
  EXPECT_FALSE(result->error().sentence.empty());

  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  auto locked = dir.mkdir("locked");
  chmod(locked.c_str(), 0);
  result.reset();
  auto denied = ListingTask::start(dir.uri() + "/locked", nullptr, [&](ListingResult r) { result = r; });
  ASSERT_TRUE(test::spin_until([&] { return result.has_value(); }));
  ASSERT_FALSE(result->has_value());
  EXPECT_EQ(result->error().kind, ActionError::Kind::PermissionDenied);
}

// A caller hears nothing from a listing before `start` has returned, even when the listing
// thread is done first: the pane keeps the task `start` gives it, and a result heard inside the
// call once let the pane start its next load there, whose task the assignment then dropped.
// The main thread is interrupted often, so that the listing thread wins the race now and then.
TEST(Listing, NothingIsHeardBeforeStartReturns) {
  TempFolder dir;
  dir.write("plain.txt");
  dir.mkdir("folder");
  struct sigaction busy{};
  busy.sa_handler = +[](int) {
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    do clock_gettime(CLOCK_MONOTONIC, &now);
    while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) < 300000);
  };
  busy.sa_flags = SA_RESTART;
  struct sigaction before{};
  ASSERT_EQ(sigaction(SIGALRM, &busy, &before), 0);
  sigevent at_main{};
  at_main.sigev_notify = SIGEV_THREAD_ID;
  at_main.sigev_signo = SIGALRM;
  at_main._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
  timer_t timer{};
  ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &at_main, &timer), 0);
  const itimerspec often{{0, 400000}, {0, 400000}};
  timer_settime(timer, 0, &often, nullptr);
  int heard_inside = 0, finished = 0;
  const std::string addresses[] = {dir.uri() + "/plain.txt", dir.uri() + "/absent", dir.uri() + "/folder"};
  for (int round = 0; round < 300; ++round) {
    for (const std::string& address : addresses) {
      const int goal = finished + 1;
      bool inside = true;
      auto task = ListingTask::start(
          address, [&](std::vector<Entry>) { heard_inside += inside; },
          [&](ListingResult) {
            heard_inside += inside;
            ++finished;
          });
      inside = false;
      ASSERT_TRUE(test::spin_until([&] { return finished >= goal; })) << address;
    }
  }
  timer_delete(timer);
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_EQ(heard_inside, 0) << "of " << finished << " listings";
}

TEST(Listing, DroppingTheTaskStopsTheListingSilently) {
  TempFolder dir;
  for (int i = 0; i < 3000; ++i) dir.write("x" + std::to_string(i));
  int calls = 0;
  auto task = ListingTask::start(dir.uri(), [&](std::vector<Entry>) { ++calls; },
                                 [&](ListingResult) { ++calls; });
  task.reset();
  const int seen = calls;
  test::spin_for(300);
  EXPECT_EQ(calls, seen) << "nothing reaches anyone after the drop";
}

TEST(Listing, CancelledListingIsCancelledNotFailed) {
  TempFolder dir;
  for (int i = 0; i < 200; ++i) dir.write("c" + std::to_string(i));
  ListingChannel channel(1000);
  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  run_folder_listing(dir.uri(), channel, cancellable);
  g_object_unref(cancellable);
  auto message = channel.take(nullptr);
  ASSERT_TRUE(message);
  auto* error = std::get_if<ActionError>(&*message);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, ActionError::Kind::Cancelled);
  EXPECT_TRUE(error->sentence.empty());
}

TEST(Listing, BoundedChannelHoldsTheListerBackAndReleasesItOnClose) {
  ListingChannel channel(2);
  EXPECT_TRUE(channel.send(ListingEnd{}));
  EXPECT_TRUE(channel.send(ListingEnd{}));
  std::atomic<int> state{0};
  std::thread sender([&] { state = channel.send(ListingEnd{}) ? 1 : 2; });
  g_usleep(50'000);
  EXPECT_EQ(state.load(), 0) << "a full channel makes the lister wait";
  channel.close();
  sender.join();
  EXPECT_EQ(state.load(), 2) << "a closed channel refuses the message";
  EXPECT_FALSE(channel.send(ListingEnd{}));
}

TEST(Listing, SinkPacesHandOversByTheirDuration) {
  std::vector<std::size_t> handed;
  std::vector<std::string> names;
  int sleep_ms = 1;
  BatchSink sink("file:///x", [&](std::vector<Entry> b) {
    handed.push_back(b.size());
    for (const Entry& e : b) names.push_back(e.name);
    g_usleep(sleep_ms * 1000);
  });
  // Batches held back are handed over whole and in the order they came.
  int made = 0;
  auto two_more = [&] {
    std::vector<Entry> two(2);
    for (Entry& e : two) e.name = "entry with a name too long to be short " + std::to_string(made++);
    return two;
  };
  EXPECT_TRUE(sink.push(two_more(), 1'000'000)) << "the first batch goes at once";
  EXPECT_EQ(sink.interval_us(), BatchSink::kMinimumIntervalUs);
  EXPECT_FALSE(sink.push(two_more(), 1'010'000)) << "10 ms later it waits";
  EXPECT_FALSE(sink.push(two_more(), 900'000)) << "a clock going back counts as no time";
  EXPECT_EQ(sink.pending(), 4u);
  sleep_ms = 200;
  EXPECT_TRUE(sink.push(two_more(), 1'260'000));
  EXPECT_EQ(handed, (std::vector<std::size_t>{2, 6}));
  EXPECT_GE(sink.interval_us(), 600'000) << "three times a 200 ms hand-over";
  EXPECT_FALSE(sink.push(two_more(), 1'300'000));
  sleep_ms = 0;
  sink.finish();
  EXPECT_EQ(handed.back(), 2u);
  ASSERT_EQ(names.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(names[i], "entry with a name too long to be short " + std::to_string(i));
}

TEST(Listing, BoundedSourceListsAndQueries) {
  TempFolder dir;
  for (const char* n : {"a", "b", "c"}) dir.write(n);
  auto three = GioEntrySource::list(dir.uri(), 2, nullptr);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->entries.size(), 2u);
  EXPECT_TRUE(three->more);
  auto all = GioEntrySource::list(dir.uri(), 3, nullptr);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->entries.size(), 3u);
  EXPECT_FALSE(all->more);
  auto one = GioEntrySource::query(dir.uri() + "/b", nullptr);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->name, "b");
  GCancellable* cancelled = g_cancellable_new();
  g_cancellable_cancel(cancelled);
  auto none = GioEntrySource::list(dir.uri(), 3, cancelled);
  g_object_unref(cancelled);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ActionError::Kind::Cancelled);
}

// A local folder whose ".hidden" is a FIFO with no writer: the bounded lister and the one-item
// query still come back, with the list's names unread, and a dotted name hidden. GIO would wait
// on the FIFO if it were asked for its own hidden mark.
TEST(Listing, AFifoForTheHiddenListHoldsNoLocalListingOrQuery) {
  TempFolder dir;
  dir.write("plain");
  dir.write(".dotted");
  ASSERT_EQ(mkfifo((dir.path() / ".hidden").c_str(), 0600), 0);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread worker([uri = dir.uri(), done] {
    auto listed = GioEntrySource::list(uri, 10, nullptr);
    auto one = GioEntrySource::query(uri + "/.dotted", nullptr);
    EXPECT_TRUE(listed && listed->entries.size() == 3u);
    EXPECT_TRUE(one && one->is_hidden);
    *done = true;
  });
  const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!*done && g_get_monotonic_time() < until) g_usleep(10000);
  EXPECT_TRUE(*done) << "the listing waited on the FIFO";
  // A writer lets a held reader go, so the case ends either way.
  if (!*done) {
    const int fd = open((dir.path() / ".hidden").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  worker.join();
}

// The Recycle Bin shown in a window is watched from its first listing on, so that the bin's
// back end keeps its picture of the trash folders current. The watch lasts as long as the
// process, so the case runs alone in a fresh one: no earlier case can have started it.
TEST(Listing, ShowingTheRecycleBinStartsItsWatch) {
  constexpr const char* kAlone = "TW_TEST_BIN_LISTING_ALONE";
  if (!testing::in_fresh_process(kAlone)) return testing::run_alone_in_fresh_process(kAlone);
  GFile* bin = g_file_new_for_uri("trash:///");
  GFileInfo* info = g_file_query_info(bin, "standard::type", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(bin);
  if (info == nullptr) GTEST_SKIP() << "no trash:/// (GVfs) on this bus";
  g_object_unref(info);
  ASSERT_FALSE(testing_support::thread_names().contains("recycle-bin-wat")) << "watched before any listing";
  ListingChannel channel(1000);
  run_folder_listing("trash:///", channel, nullptr);
  bool ended = false;
  while (auto message = channel.take(nullptr)) ended = std::holds_alternative<ListingEnd>(*message);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(testing_support::thread_names().contains("recycle-bin-wat"));
}

TEST(Listing, LinksShowTheirOwnSizeAndTime) {
  TempFolder dir;
  auto target = dir.mkdir("target");
  symlink(target.c_str(), (dir.path() / "projects").c_str());
  auto list = GioEntrySource::list(dir.uri(), 10, nullptr);
  ASSERT_TRUE(list);
  bool ended = false;
  ListingChannel channel(10);
  run_folder_listing(dir.uri(), channel, nullptr);
  auto message = channel.take(nullptr);
  ASSERT_TRUE(message);
  for (const Entry& e : std::get<ListingBatch>(*message).entries) {
    if (e.name != "projects") continue;
    ended = true;
    EXPECT_TRUE(e.is_dir);
    EXPECT_EQ(e.size, std::filesystem::path(target).string().size()) << "lstat size of the link";
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace tw

#include <sys/xattr.h>

#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/local_listing.hpp"

namespace tw {
namespace {

TEST(LocalListing, EntriesEqualWhatGioReports) {
  TempFolder dir;
  dir.write("notes.txt", "hello");
  dir.write("empty.txt");
  // Empty files whose whole name is all there is: one certain to its type, one not.
  dir.write("Makefile");
  dir.write("jotting");
  dir.write("mystery.zzqx", "data");
  dir.write("README", "read me");
  dir.write("café menu #1?.pdf", "%PDF");
  dir.write(".profile", "x");
  dir.write("listed", "x");
  // More whole names no glob matches, between ones a glob does: each still reads as GIO says.
  // Some share a glob's first byte and length, or its last byte, and match none.
  for (const char* name : {"jotting2", "core", "zz-unknown", "notes~", "corf", "readm", "tv", "Rmaix"})
    dir.write(name);
  for (const char* name : {"listed2", "foo~", "Makefile.in-not", "zz-plain", "CORF", "Readme", "x%y"})
    dir.write(name, "y");
  // Names a glob reads beyond their last extension, beside plain ones of that extension, and
  // extensions that differ only in case: each reads its own type.
  for (const char* name : {"todo.txt", "CMakeLists.txt", "plain.txt", "a.tar.gz", "b.gz", "main.C", "main.c", "pkg.so.1"})
    dir.write(name, "y");
  // Names that say nothing of the type, over text, a PNG's first bytes and binary data: GIO reads
  // the start of each, and so does the lister.
  dir.write("letter", "Dear Ann,\nthe notes are attached.\n");
  dir.write("picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  dir.write("blob.zzqx", std::string("\x01\x02\0\x03binary", 10));
  dir.write(".hidden", "listed\n");
  dir.mkdir("Photos.2024");
  auto target = dir.mkdir("target");
  symlink(target.c_str(), (dir.path() / "projects").c_str());
  symlink((dir.path() / "notes.txt").c_str(), (dir.path() / "photo.jpg").c_str());
  symlink("/nonexistent-tw", (dir.path() / "broken").c_str());
  mkfifo((dir.path() / "pipe").c_str(), 0600);
  lsetxattr((dir.path() / "notes.txt").c_str(), "user.xdg.tags", "Red,Work", 8, 0);
  // Tags on a folder, and a list longer than the lister's first read.
  auto tagged = dir.mkdir("Tagged folder");
  lsetxattr(tagged.c_str(), "user.xdg.tags", "Blue", 4, 0);
  std::string long_tags = "Green";
  for (int i = 0; i < 80; ++i) long_tags += ",label" + std::to_string(i);
  dir.write("long tags.txt", "z");
  lsetxattr((dir.path() / "long tags.txt").c_str(), "user.xdg.tags", long_tags.data(), long_tags.size(), 0);
  // Addresses escaped at the start, the end, in runs and alone.
  for (const char* name : {"100% real", "#start", "end?", "a  b##c", "ünï côdé.txt", "x\x7fy", "[1]{2}"})
    dir.write(name, "n");

  std::map<std::string, Entry> gio;
  GFile* folder = g_file_new_for_path(dir.path().c_str());
  GFileEnumerator* e = g_file_enumerate_children(folder, std::string(ENTRY_ATTRIBUTES).c_str(),
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  ASSERT_NE(e, nullptr);
  while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) {
    GFile* child = g_file_enumerator_get_child(e, info);
    Entry entry = Entry::from_file_info(child, info);
    read_colour_tags_into_entry(entry, child);
    if (entry.is_shortcut_link()) {
      struct stat st{};
      char* p = g_file_get_path(child);
      lstat(p, &st);
      g_free(p);
      entry.size = static_cast<std::uint64_t>(st.st_size);
      entry.modified = st.st_mtime;
    }
    gio.emplace(entry.name, std::move(entry));
    g_object_unref(child);
    g_object_unref(info);
  }
  g_object_unref(e);
  g_object_unref(folder);
  EXPECT_EQ(gio.at("letter").content_type, "text/plain") << "GIO reads the letter as text";

  ListingChannel channel(100);
  run_folder_listing(dir.uri(), channel, nullptr);
  std::size_t compared = 0;
  while (auto message = channel.take(nullptr)) {
    auto* batch = std::get_if<ListingBatch>(&*message);
    if (batch == nullptr) continue;
    for (Entry& mine : batch->entries) {
      auto found = gio.find(mine.name);
      ASSERT_NE(found, gio.end()) << mine.name;
      const Entry& theirs = found->second;
      EXPECT_EQ(mine.uri, theirs.uri);
      EXPECT_EQ(mine.kind, theirs.kind) << mine.name;
      EXPECT_EQ(mine.is_dir, theirs.is_dir) << mine.name;
      EXPECT_EQ(mine.can_operate, theirs.can_operate) << mine.name;
      EXPECT_EQ(mine.size, theirs.size) << mine.name;
      EXPECT_EQ(mine.type_label, theirs.type_label) << mine.name;
      EXPECT_EQ(mine.content_type, theirs.content_type) << mine.name;
      EXPECT_EQ(mine.modified, theirs.modified) << mine.name;
      EXPECT_EQ(mine.is_hidden, theirs.is_hidden) << mine.name;
      EXPECT_EQ(mine.is_symlink, theirs.is_symlink) << mine.name;
      EXPECT_EQ(mine.can_rename, theirs.can_rename) << mine.name;
      EXPECT_EQ(mine.can_delete, theirs.can_delete) << mine.name;
      EXPECT_EQ(mine.can_trash, theirs.can_trash) << mine.name;
      EXPECT_EQ(mine.can_write, theirs.can_write) << mine.name;
      EXPECT_TRUE(mine.serialized_icon == theirs.serialized_icon) << mine.name;
      EXPECT_EQ(mine.meta.permissions, theirs.meta.permissions) << mine.name;
      EXPECT_EQ(mine.meta.owner, theirs.meta.owner) << mine.name;
      EXPECT_EQ(mine.meta.group, theirs.meta.group) << mine.name;
      EXPECT_EQ(mine.meta.link_target, theirs.meta.link_target) << mine.name;
      EXPECT_EQ(mine.meta.colour_tags, theirs.meta.colour_tags) << mine.name;
      ++compared;
    }
  }
  EXPECT_EQ(compared, gio.size());
  EXPECT_EQ(child_uri("file:///a", "b c%#?é"), "file:///a/b%20c%25%23%3F%C3%A9");
}

// Whether an item can go to the Recycle Bin is GIO's answer, on a drive with a bin and on one
// without (the shared memory file system, which has none for the user): the folder's write
// right alone says nothing of it.
TEST(LocalListing, CanTrashIsWhatGioAnswers) {
  namespace fs = std::filesystem;
  using test::uri_of;
  TempFolder with_bin;
  char pattern[] = "/dev/shm/tw-no-bin-XXXXXX";
  ASSERT_NE(g_mkdtemp(pattern), nullptr);
  const fs::path without_bin = pattern;
  struct Case {
    fs::path folder;
    bool expected;
  } cases[] = {{with_bin.path(), true}, {without_bin, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    std::ofstream(c.folder / "note.txt") << "n";
    fs::create_directories(c.folder / "sub");
    symlink("note.txt", (c.folder / "link").c_str());
    std::size_t seen = 0;
    ListingChannel channel(100);
    run_folder_listing(uri_of(c.folder), channel, nullptr);
    while (auto message = channel.take(nullptr)) {
      auto* batch = std::get_if<ListingBatch>(&*message);
      if (batch == nullptr) continue;
      for (const Entry& e : batch->entries) {
        GFile* file = g_file_new_for_uri(e.uri.c_str());
        GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                            G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
        ASSERT_NE(info, nullptr) << e.name;
        EXPECT_EQ(e.can_trash, g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH) != FALSE)
            << e.name;
        EXPECT_EQ(e.can_trash, c.expected) << e.name;
        EXPECT_EQ(e.can_delete, true) << e.name;
        g_object_unref(info);
        g_object_unref(file);
        ++seen;
      }
    }
    EXPECT_EQ(seen, 3u);
  }
  fs::remove_all(without_bin);
}

// What one listing of a folder handed over, batch by batch.
struct Handed {
  std::vector<std::vector<Entry>> batches;
  std::vector<std::string> errors;
  bool ended = false;
};

Handed list_with(const test::TempFolder& dir, unsigned helpers, GCancellable* cancellable = nullptr,
                 std::size_t cancel_after = 0) {
  Handed out;
  char* uri = g_filename_to_uri(dir.path().c_str(), nullptr, nullptr);
  list_local_folder(
      dir.path().string(), uri, cancellable,
      [&](ListingMessage message) {
        EXPECT_FALSE(out.ended) << "nothing follows the end";
        EXPECT_TRUE(out.errors.empty()) << "nothing follows an error";
        if (auto* batch = std::get_if<ListingBatch>(&message)) {
          out.batches.push_back(std::move(batch->entries));
          if (cancellable != nullptr && out.batches.size() == cancel_after)
            g_cancellable_cancel(cancellable);
        } else if (auto* error = std::get_if<ActionError>(&message)) {
          out.errors.push_back(error->kind == ActionError::Kind::Cancelled ? "cancelled"
                                                                           : error->sentence);
        } else {
          out.ended = true;
        }
        return true;
      },
      true, helpers);
  g_free(uri);
  return out;
}

// A large folder read with helper threads: the same batches of the same entries in the same
// order as read alone, whatever kind each entry is; a cancel between batches still ends it.
TEST(LocalListing, HelpersHandOverWhatOneThreadWould) {
  TempFolder dir;
  static const char* exts[] = {".txt", ".jpg", "", ".tar.gz", ".PDF", "~"};
  std::string hidden;
  for (int i = 0; i < 4000; ++i) {
    const std::string name =
        (i % 9 == 0 ? "." : "") + std::string("n") + std::to_string(i) + exts[i % 6];
    if (i % 13 == 0) {
      dir.mkdir(name);
    } else if (i % 29 == 0) {
      symlink(i % 2 == 0 ? "n1.jpg" : "/nonexistent-tw", (dir.path() / name).c_str());
    } else {
      const auto file = dir.write(name, i % 3 == 0 ? "" : "x");
      if (i % 17 == 0) lsetxattr(file.c_str(), "user.xdg.tags", "Red", 3, 0);
    }
    if (i % 41 == 0) hidden += name + "\n";
  }
  mkfifo((dir.path() / "pipe").c_str(), 0600);
  dir.write(".hidden", hidden);

  // Reading a link sets its access time once, which the listings after it then agree on.
  (void)list_with(dir, 0);
  const Handed alone = list_with(dir, 0);
  const Handed shared = list_with(dir, 3);
  ASSERT_TRUE(alone.ended);
  EXPECT_TRUE(shared.ended);
  EXPECT_TRUE(shared.errors.empty());
  std::size_t total = 0;
  for (const auto& batch : alone.batches) total += batch.size();
  EXPECT_EQ(total, 4002u);
  ASSERT_EQ(shared.batches.size(), alone.batches.size());
  for (std::size_t b = 0; b < alone.batches.size(); ++b) {
    ASSERT_EQ(shared.batches[b].size(), alone.batches[b].size()) << "batch " << b;
    for (std::size_t i = 0; i < alone.batches[b].size(); ++i)
      EXPECT_TRUE(shared.batches[b][i] == alone.batches[b][i]) << alone.batches[b][i].name;
  }

  GCancellable* cancellable = g_cancellable_new();
  const Handed cancelled = list_with(dir, 3, cancellable, 2);
  g_object_unref(cancellable);
  EXPECT_EQ(cancelled.batches.size(), 2u) << "no batch after the cancel";
  EXPECT_EQ(cancelled.errors, std::vector<std::string>{"cancelled"});
  EXPECT_FALSE(cancelled.ended);
}

// A child's address is GIO's for the same path, byte by byte: each byte alone and beside others
// in a name, under a folder written with and without its closing slash.
TEST(ChildUri, EscapesEveryByteAsGio) {
  for (int b = 1; b < 256; ++b) {
    if (b == '/') continue;
    const std::string name = std::string("a") + static_cast<char>(b) + "z" + static_cast<char>(b);
    char* expected = g_filename_to_uri(("/f/" + name).c_str(), nullptr, nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(child_uri("file:///f", name), expected) << b;
    EXPECT_EQ(child_uri("file:///f/", name), expected) << b;
    g_free(expected);
  }
  EXPECT_EQ(child_uri("file:///f", "plain-name_0.txt"), "file:///f/plain-name_0.txt");
  EXPECT_EQ(child_uri("file:///", "x"), "file:///x");
}

}  // namespace
}  // namespace tw
