// The failure protocol and worker runner of file operations, the changed-copies check, the
// leftovers of stopped operations and the mount identity of an open file.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "tw-core/tests/transfer/transfer_fixture.hpp"
#include "tw-core/transfer/changed_copies.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/leftovers.hpp"
#include "tw-core/gio_node/mount_identity.hpp"

// Files under a folder named "refuses-locks" stand on a file system that refuses locks.
extern "C" int flock(int fd, int operation) noexcept {
  // `readlink` adds no terminator. The zero fill, with one byte held back from the size, keeps the
  // text terminated for `strstr`.
  char target[4096] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // The slashes on both sides mean that files below such a folder match, while the folder itself
  // or a longer name such as "refuses-locks-2" does not. If the link can't be read, the call goes
  // on to the real function.
  if (::readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strstr(target, "/refuses-locks/") != nullptr) {
    errno = ENOLCK;
    return -1;
  }
  using Flock = int (*)(int, int);
  // `RTLD_NEXT` finds the next definition after this one, which is the C library's. Calling
  // `flock` by name here would call this function again without end.
  static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
  return real(fd, operation);
}

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::ScratchTest;

const FileOpError kDenied{FileOpError::Kind::PermissionDenied, "Permission denied"};

// Runs the main loop until `done` is set.
template <typename F>
void spin_until(F done) {
  // The loop can also end at the deadline with `done` still false, so callers check their result
  // before they use it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
}

TEST(FailureProtocol, WithoutACallbackFailuresAreRecordedButNeverReported) {
  FailurePrompt prompt(nullptr, 0);
  OperationReport report;
  // The step fails on every attempt. That the call returns at all shows that, with no callback to
  // ask, it isn't tried again.
  const auto r = retry_step<int>(prompt, report, {"a.txt", "file:///a.txt", true}, [] {
    return std::expected<int, FileOpError>(std::unexpected(kDenied));
  });
  EXPECT_FALSE(r);
  EXPECT_EQ(report.failures, std::vector<std::string>{"a.txt: Permission denied"});
  EXPECT_TRUE(report.asked_failures.empty());
  EXPECT_FALSE(report.cancelled);
}

TEST(FailureProtocol, TryAgainAsksAgainAndSkipAllStopsAsking) {
  std::vector<ItemFailure> asked;
  // One answer for each expected question, taken from the front: attempt 1 fails and gets 0, which
  // means try again; attempt 2 fails and gets `kAnswerSkipAll`, which ends the step. A third
  // question would find the list empty.
  std::vector<FailureAnswer> answers = {0, kAnswerSkipAll};
  auto on_failure = std::make_shared<const OperationContext::OnFailure>([&](const ItemFailure& f) {
    asked.push_back(f);
    const FailureAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  FailurePrompt prompt(on_failure, 1);
  OperationReport report;
  int attempts = 0;
  const std::function<std::expected<int, FileOpError>()> failing = [&] {
    ++attempts;
    return std::expected<int, FileOpError>(std::unexpected(kDenied));
  };
  EXPECT_FALSE(retry_step<int>(prompt, report, {"a", "file:///a", true}, failing));
  EXPECT_EQ(attempts, 2);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].uri, "file:///a");
  EXPECT_TRUE(asked[0].more_items);
  EXPECT_EQ(asked[0].action, 1);
  EXPECT_EQ(asked[0].failure_class, 0);
  EXPECT_TRUE(prompt.skip_all());
  // Uses the same `prompt` on purpose: the skip-all choice is kept there and not in the report, so
  // a new prompt would ask again.
  EXPECT_FALSE(retry_step<int>(prompt, report, {"b", "file:///b", false}, failing));
  EXPECT_EQ(asked.size(), 2u);  // skipped without a question
  // Item "a" failed twice but leaves one line, since the text is recorded when the step is given
  // up and not at each attempt.
  EXPECT_EQ(report.failures,
            (std::vector<std::string>{"a: Permission denied", "b: Permission denied"}));
  EXPECT_EQ(report.asked_failures.size(), 2u);
  // A cancelled step stops the operation and records no text, even after SkipAll.
  const std::function<std::expected<int, FileOpError>()> cancelled = [] {
    return std::expected<int, FileOpError>(std::unexpected(FileOpError::cancelled()));
  };
  EXPECT_FALSE(retry_step<int>(prompt, report, {"c", "file:///c", false}, cancelled));
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(report.failures.size(), 2u);
}

TEST(FailureProtocol, NoticesAreToldButRecordedAsSkipped) {
  std::vector<ItemFailure> told;
  auto on_failure = std::make_shared<const OperationContext::OnFailure>([&](const ItemFailure& f) {
    told.push_back(f);
    return kAnswerCancel;  // ignored
  });
  FailurePrompt prompt(on_failure, 1);
  OperationReport report;
  // The failure is already final, so there is no step to run again. The notice differs from a
  // question in two ways: its class is 7 instead of 0, and `more_items` is false although the item
  // passed here says true.
  prompt.record_result(report, {"x", "file:///x", true}, kDenied);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].failure_class, 7);
  EXPECT_FALSE(told[0].more_items);
  EXPECT_FALSE(report.cancelled);
  EXPECT_EQ(report.asked_failures.size(), 1u);
}

TEST(OperationRunner, PausedWaitEndsOnCancelAndReturnsAtOnceWhenNotPaused) {
  std::atomic<bool> paused{false};
  const Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  EXPECT_FALSE(wait_until_done_or_cancelled(cancellable.get(), paused));
  paused = true;
  // Must come before the second wait. That call blocks this thread, and nothing else in the test
  // clears `paused`.
  g_cancellable_cancel(cancellable.get());
  EXPECT_TRUE(wait_until_done_or_cancelled(cancellable.get(), paused));
}

TEST(OperationRunner, HandsValuesErrorsAndFaultsBackOnTheMainContext) {
  OperationContext context;
  // The outer optional tells whether the callback has run, the inner `expected` whether the work
  // gave a value or an error. Reading the number therefore takes two dereferences.
  std::optional<std::expected<int, FileOpError>> value, fault;
  GThread* caller = g_thread_self();
  GThread* worker = nullptr;
  bool on_caller = false;
  run_worker<int>(
      context,
      [&](OperationContext& clone) -> std::expected<int, FileOpError> {
        worker = g_thread_self();
        // The worker gets a context of its own, but the cancellable in it is the same object, so
        // cancelling the caller's context reaches the running work.
        EXPECT_EQ(clone.cancellable.get(), context.cancellable.get());
        return 42;
      },
      [&](std::expected<int, FileOpError> r) {
        on_caller = g_thread_self() == caller;
        value = std::move(r);
      });
  run_worker<int>(
      context,
      [](OperationContext&) -> std::expected<int, FileOpError> {
        // An exception must not leave the worker thread, as that would end the process. It comes
        // back as an error of kind `Other` with a fixed sentence, without the exception's own
        // text.
        throw std::runtime_error("fault in the work");
      },
      [&](std::expected<int, FileOpError> r) { fault = std::move(r); });
  // Both callbacks write to locals of this test and are delivered by the main loop, so the loop
  // has to run here before anything is read.
  spin_until([&] { return value && fault; });
  ASSERT_TRUE(value && fault);
  EXPECT_EQ(**value, 42);
  EXPECT_TRUE(on_caller);
  EXPECT_NE(worker, caller);
  ASSERT_FALSE(*fault);
  EXPECT_EQ(fault->error().kind, FileOpError::Kind::Other);
  EXPECT_EQ(fault->error().sentence,
            "The file operation stopped unexpectedly. Check the folder before trying again.");
}

class ChangedCopies : public ScratchTest {
 protected:
  // Sets the date of a symbolic link itself and not of its target, which the link case below
  // depends on.
  void touch(const std::string& rel, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path(rel).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  // An empty answer is a valid result, so a missing one must look different: after a timeout the
  // list holds "no answer", and a test that expects an empty list fails instead of passing.
  std::vector<std::string> check(const std::vector<std::string>& copies, std::int64_t since) {
    std::optional<std::vector<std::string>> labels;
    check_changed_copies(OperationContext{}, copies, since,
                         [&](std::vector<std::string> l) { labels = std::move(l); });
    spin_until([&] { return labels.has_value(); });
    return labels.value_or(std::vector<std::string>{"no answer"});
  }
  // Lies in the past, so whatever a test writes counts as newer until `touch` gives it an older
  // date.
  static constexpr std::int64_t kSince = 1'600'000'000;
};

TEST_F(ChangedCopies, ReportsWhatIsNewerThanTheCopyOrCannotBeRead) {
  write("same.txt", "a");
  touch("same.txt", kSince);
  write("newer.txt", "b");
  touch("newer.txt", kSince + 1);
  fs::create_directories(path("tree/inner"));
  write("tree/inner/edited", "c");
  touch("tree/inner/edited", kSince + 5);
  // Folders are dated after their contents, from the inside out, because creating an entry renews
  // the date of the folder that holds it. Here the edited file alone, five seconds newer, can make
  // "tree" count as changed.
  touch("tree/inner", kSince);
  touch("tree", kSince);
  fs::create_directories(path("calm/inner"));
  write("calm/inner/f", "d");
  touch("calm/inner/f", kSince - 10);
  touch("calm/inner", kSince);
  touch("calm", kSince);
  // The target is 100 seconds newer than the copy, but the link has the copy's date. It isn't
  // reported, so the link is judged and not what it points to.
  write("target", "e");
  touch("target", kSince + 100);
  fs::create_symlink(path("target"), path("link"));
  touch("link", kSince);
  const std::vector<std::string> copies = {uri("same.txt"), uri("newer.txt"), uri("tree"),
                                           uri("calm"),     uri("link"),      uri("deleted.txt")};
  // The comparison is strict: a date equal to `kSince` is unchanged and one second more is
  // changed. A deep edit is reported under the name of the copied folder, and "deleted.txt", which
  // was never made, counts as unreadable. Labels keep the order of the copies.
  EXPECT_EQ(check(copies, kSince), (std::vector<std::string>{"newer.txt", "tree", "deleted.txt"}));
  EXPECT_TRUE(check({}, kSince).empty());
}

TEST_F(ChangedCopies, AFolderBeyondTheBudgetCountsAsChanged) {
  fs::create_directories(path("big"));
  // Every file is dated exactly `kSince`, so no date can give the label; it has to come from the
  // budget running out.
  for (int i = 0; i < 20'001; ++i) {
    const std::string rel = "big/" + std::to_string(i);
    write(rel, "");
    touch(rel, kSince);
  }
  touch("big", kSince);
  std::uint32_t budget = kChangedCopiesBudget;
  EXPECT_EQ(changed_copy_label(uri("big"), kSince, budget), "big");
}

// What an operation made is judged by what it wrote, not by dates: a file put in a copy's
// place with an older date, an edit in the same second, a folder that now holds files.
TEST_F(ChangedCopies, AMadeItemIsChangedWhenItNoLongerMatchesWhatWasWritten) {
  const auto old_date = [&](const std::string& rel) { touch(rel, kSince); };
  // Relies on `write` to make the missing folders, and dates the tree from the inside out so that
  // each date lasts.
  const auto tree = [&] {
    write("item/inner/f", "d");
    old_date("item/inner/f");
    old_date("item/inner");
    old_date("item");
  };
  // `make` builds the item, its state is then recorded, and `later` acts on it; `changed` is the
  // verdict expected after that.
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<void()> later;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"untouched file", [&] { write("item", "a"); }, [] {}, false},
      {"untouched empty folder", [&] { fs::create_directory(path("item")); }, [] {}, false},
      {"untouched tree with old dates", tree, [] {}, false},
      {"file renamed and back", [&] { write("item", "a"); },
       [&] {
         fs::rename(path("item"), path("renamed"));
         fs::rename(path("renamed"), path("item"));
       },
       false},
      {"file edited at once", [&] { write("item", "a"); }, [&] { write("item", "ab"); }, true},
      {"file replaced by an older one", [&] { write("item", "a"); },
       [&] {
         // The replacement has the same one-byte content and an older date, so neither the size
         // nor a newer date gives it away. It is another file under the same name.
         write("backup", "a");
         old_date("backup");
         fs::rename(path("backup"), path("item"));
       },
       true},
      {"folder now holding old files", [&] { fs::create_directory(path("item")); },
       [&] {
         write("item/mine.txt", "mine");
         old_date("item/mine.txt");
         old_date("item");
       },
       true},
      {"old file moved deep into a tree", tree,
       [&] {
         write("backup", "b");
         old_date("backup");
         // Moving the file in renews the folder's date, and the next line sets it back. The tree
         // then holds no recent modification date, yet has one entry more than was recorded.
         fs::rename(path("backup"), path("item/inner/backup"));
         old_date("item/inner");
       },
       true},
      {"deep file edited keeping its date", tree,
       [&] {
         // "e" replaces "d", so the size stays at one byte, and the modification date is put back
         // afterwards. Neither of the two shows the edit.
         write("item/inner/f", "e");
         old_date("item/inner/f");
       },
       true},
      {"item gone", [&] { write("item", "a"); }, [&] { fs::remove(path("item")); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without an item. Otherwise a folder left by one case would stand where the
    // next one writes a file.
    fs::remove_all(path("item"));
    c.make();
    const std::optional<MadeItem> made = read_made_item(uri("item"));
    ASSERT_TRUE(made);
    // File times come from the kernel's clock ticks, a few milliseconds apart.
    g_usleep(30'000);
    c.later();
    std::uint32_t budget = kChangedCopiesBudget;
    EXPECT_EQ(changed_made_label(*made, budget).has_value(), c.changed);
  }
}

// The record decides for the items it covers; the others are judged by their dates.
TEST_F(ChangedCopies, ItemsWithoutARecordAreJudgedByTheirDates) {
  write("made", "a");
  const std::optional<MadeItem> made = read_made_item(uri("made"));
  ASSERT_TRUE(made);
  // By date alone this item would pass, since `kSince` is not newer than `kSince`. Its label below
  // can therefore come only from the record.
  touch("made", kSince);  // an older version put back: its date says nothing changed
  write("unrecorded", "c");
  touch("unrecorded", kSince + 1);
  write("calm", "d");
  touch("calm", kSince);
  std::optional<std::vector<std::string>> labels;
  // The record list covers "made" alone. "unrecorded" is one second too new and is reported, while
  // "calm" has exactly the allowed date and is not.
  check_changed_items(OperationContext{}, {uri("made"), uri("unrecorded"), uri("calm")}, {*made},
                      kSince, [&](std::vector<std::string> l) { labels = std::move(l); });
  spin_until([&] { return labels.has_value(); });
  EXPECT_EQ(labels, (std::vector<std::string>{"made", "unrecorded"}));
}

class Leftovers : public ScratchTest {
 protected:
  std::string token(char c) { return std::string(32, c); }
  // Stands for the record of an operation that was cut short: the file is there, but nobody holds
  // its lock, so a scan may take it.
  void record(const std::string& name, const std::string& content) {
    fs::create_directories(path("records"));
    write("records/" + name, content);
    ::chmod(path("records/" + name).c_str(), 0600);
  }
};

TEST_F(Leftovers, StoppedOperationsReportTheirPrivateNamesOnce) {
  const std::vector<std::string> reported = {".orvalend-transfer-" + token('a') + ".part",
                                             ".orvalend-replaced-" + token('b') + ".backup"};
  // Near misses: a token in capitals, a token of 31 characters, and a "replaced" name with the
  // ending that belongs to "transfer".
  const std::vector<std::string> ignored = {".orvalend-transfer-" + token('A') + ".part",
                                            ".orvalend-transfer-" + std::string(31, 'a') + ".part",
                                            ".orvalend-replaced-" + token('b') + ".part",
                                            "plain.txt"};
  for (const auto& n : reported) write("dest/" + n, "x");
  for (const auto& n : ignored) write("dest/" + n, "x");
  record(token('1'), uri("dest"));
  // Folders are separated by line feeds. This record names "dest" a second time and a folder that
  // doesn't exist; the leftovers are still reported once each, and the missing folder is passed
  // over.
  record(token('2'), uri("dest") + "\n" + uri("missing-folder"));
  auto found = scan_unfinished_leftovers(path("records"), {});
  std::ranges::sort(found);
  std::vector<std::string> expected = {uri("dest/" + reported[0]), uri("dest/" + reported[1])};
  std::ranges::sort(expected);
  EXPECT_EQ(found, expected);
  // Each record is read at one start only.
  EXPECT_TRUE(fs::is_empty(path("records")));
  EXPECT_TRUE(scan_unfinished_leftovers(path("records"), {}).empty());
  // The leftovers themselves stay.
  EXPECT_TRUE(fs::exists(path("dest/" + reported[0])));
}

TEST_F(Leftovers, ARunningOperationsRecordIsLeftAloneAndOthersCanBeLeftOut) {
  write("dest/.orvalend-transfer-" + token('c') + ".part", "x");
  std::string dest = uri("dest");
  {
    // The object owns the record for as long as it lives, and the block around it stands for the
    // running operation: leaving the block removes the file.
    auto running = write_operation_record(path("records"), std::span(&dest, 1));
    ASSERT_TRUE(running);
    struct stat st {};
    ::stat(running->path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ::stat(path("records").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The scan runs in the same process and still finds the record in use, because an flock lock
    // belongs to the open file and not to the process.
    EXPECT_TRUE(scan_unfinished_leftovers(path("records"), {}).empty());
    EXPECT_FALSE(fs::is_empty(path("records")));
  }
  // Ended normally: the record went with it.
  EXPECT_TRUE(fs::is_empty(path("records")));
  record(token('3'), dest);
  // The record is free to be taken and its leftover exists, so the empty result comes from naming
  // this location as one to leave out.
  const std::string staging = uri("dest/.orvalend-transfer-" + token('c') + ".part");
  EXPECT_TRUE(scan_unfinished_leftovers(path("records"), std::span(&staging, 1)).empty());
}

// Where the record cannot be locked it is not written: left unlocked, the next start would take
// the running operation's record for an interrupted one and offer its staging files.
TEST_F(Leftovers, ARecordThatCannotBeLockedIsRefusedAndLeavesNothing) {
  write("dest/.orvalend-transfer-" + token('d') + ".part", "x");
  const std::string dest = uri("dest");
  // The folder's name makes the `flock` defined above fail for the record file created inside it.
  auto refused = write_operation_record(path("refuses-locks"), std::span(&dest, 1));
  ASSERT_FALSE(refused);
  const auto* system = std::get_if<PrivateStorageError::System>(&refused.error().value);
  ASSERT_NE(system, nullptr) << refused.error().message();
  EXPECT_EQ(system->error.os_error, ENOLCK);
  // `is_empty` throws for a missing folder, so this also shows that the folder was made and that
  // no file stayed in it after the refusal.
  EXPECT_TRUE(fs::is_empty(path("refuses-locks")));
  EXPECT_TRUE(scan_unfinished_leftovers(path("refuses-locks"), {}).empty());
}

// Equality is GIO's, never a prefix: what lies inside a location in use is still offered.
TEST(LocationsInUse, OnlyFindingsEqualToALocationInUseAreDropped) {
  using V = std::vector<std::string>;
  const struct {
    V findings;
    V in_use;
    V kept;
  } cases[] = {
      {{"file:///a", "file:///b"}, {}, {"file:///a", "file:///b"}},
      {{"file:///a", "file:///b/c", "file:///b", "file:///d"}, {"file:///b"}, {"file:///a", "file:///b/c", "file:///d"}},
      // The same location written another way is the same file.
      {{"file:///x/y%20z", "file:///w"}, {"file:///x/y z", "file:///w/"}, {}},
      {{"", "file:///a"}, {"file:///a"}, {""}},
  };
  for (const auto& c : cases) {
    std::vector<Ref<GFile>> used;
    for (const std::string& uri : c.in_use) used.push_back(adopt(g_file_new_for_uri(uri.c_str())));
    V findings = c.findings;
    drop_locations_in_use(findings, used);
    EXPECT_EQ(findings, c.kept);
  }
}

TEST_F(Leftovers, RecordsWrittenTogetherHaveNamesAndLocksOfTheirOwn) {
  const std::vector<std::string> lines = {uri("a"), uri("b")};
  auto first = write_operation_record(path("records"), lines);
  // Given the first line alone, so the two records also differ in content while both are open.
  auto second = write_operation_record(path("records"), std::span(lines).first(1));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first->path(), second->path());
  const std::string name = first->path().filename();
  EXPECT_EQ(name.size(), 32u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  std::ifstream in(first->path(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, lines[0] + "\n" + lines[1]) << "no final line feed";
  // Another open of the file stands for another process: the lock is held.
  for (const auto* record : {&*first, &*second}) {
    // A second open gets a lock of its own, which conflicts with the one already held even inside
    // one process. `LOCK_NB` makes the attempt fail at once; without it the test would wait for a
    // lock that isn't released.
    const int other = ::open(record->path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
  }
}

TEST_F(Leftovers, SummaryAndRefreshedList) {
  std::vector<std::string> uris;
  // The summary names ten items and counts the rest: of f0 to f11 it shows f0 to f9 and then "2
  // more". Exactly ten items give no such line. None of the files exists yet, so the summary lists
  // what it is given without looking.
  for (int i = 0; i < 12; ++i) uris.push_back(uri("f" + std::to_string(i)));
  const std::string summary = unfinished_operations_summary(uris);
  EXPECT_TRUE(summary.starts_with(
      "Tidewell stopped before a copy or move finished. It left these private items:\n\n" +
      path("f0").string() + "\n"));
  EXPECT_NE(summary.find(path("f9").string() + "\n…and 2 more\n\nInspect them"), std::string::npos);
  EXPECT_EQ(unfinished_operations_summary(std::span(uris).first(10)).find("more"),
            std::string::npos);
  write("f1", "x");
  // Of f0, f1 and f2 only f1 has been written, so the refreshed list keeps that one.
  EXPECT_EQ(existing_locations(std::span(uris).first(3)), std::vector<std::string>{uri("f1")});
}

TEST(MountIdentity, GivesTheDeviceOfTheOpenFileAndReportsABadDescriptor) {
  const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ::fstat(fd, &st);
  auto id = mount_identity(fd);
  // Asks for the path without statx directly, as `mount_identity` may not take it on a system that
  // has the call. It gives the same device numbers but no mount id.
  auto fallback = detail::mount_identity_without_statx(fd);
  ::close(fd);
  ASSERT_TRUE(id);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(id->dev_major, major(st.st_dev));
  EXPECT_EQ(id->dev_minor, minor(st.st_dev));
  EXPECT_FALSE(fallback->has_mount_id);
  EXPECT_EQ(fallback->dev_major, id->dev_major);
  EXPECT_EQ(fallback->dev_minor, id->dev_minor);
  // The number now names no open file, as nothing was opened since the close. The error must carry
  // a sentence as well as its kind.
  auto closed = mount_identity(fd);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().kind, NodeError::Kind::Failed);
  EXPECT_FALSE(closed.error().sentence.empty());
}

}  // namespace
}  // namespace tw
