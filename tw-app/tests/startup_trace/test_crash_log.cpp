/*
 * Checks the crash log, thread names, run marker and pending paint records through their real
 * effects on disk and on threads. Most cases build a temporary folder, put a log or marker of
 * known bytes in it, call the function under test and read the files back. The crash hook cases
 * use the program's own crash folder instead, so they delete its log first. Marker flushes run in
 * the background and are counted across the whole process, so a test that counts them has to wait
 * for earlier ones before it starts.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"

namespace {

// Gives a test a folder of its own for as long as the object lives, so logs and markers of
// different cases do not mix. Declare it before anything that still uses the path when the scope
// ends.
class TempFolder {
 public:
  TempFolder() {
    gchar* path = g_dir_make_tmp("tw-crash-XXXXXX", nullptr);
    path_ = path;
    g_free(path);
  }
  ~TempFolder() {
    // Recursive, because tests leave nested folders, links and pipes behind; rm removes a link
    // itself and not its target. The quotes keep a path with spaces in one piece.
    std::string command = "rm -rf '" + path_ + "'";
    (void)std::system(command.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that is missing or cannot be opened reads as an empty string, so a comparison with ""
// holds both for no log at all and for an empty one.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Replaces whatever the file held. The stream is flushed and closed when it goes out of scope, so
// the bytes are in place before the caller runs the code under test.
void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

TEST(CrashLog, OversizedLogKeepsItsLastQuarterMegabyteBeforeTheNextRecord) {
  TempFolder folder;
  std::string log = folder.path() + "/crash.log";
  // 600000 bytes is above the 524288 limit, so the next record forces a cut. The kept tail starts
  // at 600000 - 262144 = 337856, where the 'S' goes.
  std::string big(600000, 'a');
  // Mark the byte where the kept tail starts so a cut at the wrong place shows.
  big[600000 - 262144] = 'S';
  // Byte 337855, the last one to be dropped: a cut one byte early would keep this 'X', a cut one
  // byte late would lose the 'S'.
  big[600000 - 262145] = 'X';
  write_file(log, big);
  tw::append_crash_record(folder.path(), "after the cut");
  std::string content = read_file(log);
  ASSERT_GT(content.size(), 262144u);
  EXPECT_EQ(content[0], 'S');
  EXPECT_EQ(content.find('X'), std::string::npos);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 262144 bytes.
  EXPECT_TRUE(content.substr(0, 262144) == big.substr(600000 - 262144));
  // What follows the tail is the new record, "[time] text" and a newline. The time varies, so just
  // the bracket at the front and the part from "] " on are compared.
  std::string record = content.substr(262144);
  EXPECT_EQ(record.front(), '[');
  EXPECT_TRUE(record.ends_with("] after the cut\n")) << record;
}

TEST(CrashLog, LogAtTheLimitIsNotCut) {
  TempFolder folder;
  std::string log = folder.path() + "/crash.log";
  // Exactly the limit, which still counts as fitting. Had the log been cut, it would hold 262144
  // bytes and a short record, far below the size expected here.
  write_file(log, std::string(524288, 'b'));
  tw::append_crash_record(folder.path(), "x");
  EXPECT_GT(read_file(log).size(), 524288u);
}

TEST(CrashLog, FolderAndLogArePrivate) {
  TempFolder folder;
  // Neither "a" nor "orvalend" exists yet, so the append has to create both levels before it can
  // open the log.
  std::string nested = folder.path() + "/a/orvalend";
  tw::append_crash_record(nested, "hello");
  GStatBuf st;
  ASSERT_EQ(g_stat(nested.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner alone may enter the
  // folder, and below, read and write the log.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(g_stat((nested + "/crash.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CrashLog, LogThatIsASymbolicLinkIsNotFollowed) {
  TempFolder folder;
  std::string target = folder.path() + "/elsewhere";
  write_file(target, "keep");
  ASSERT_EQ(symlink(target.c_str(), (folder.path() + "/crash.log").c_str()), 0);
  tw::append_crash_record(folder.path(), "must not land in the target");
  // Unchanged content shows that the record was not appended through the link and that the target
  // was not truncated.
  EXPECT_EQ(read_file(target), "keep");
}

TEST(CrashLog, ConcurrentFailuresNeitherInterleaveNorTruncate) {
  TempFolder folder;
  std::string log = folder.path() + "/crash.log";
  // Start just below the limit so several writers race through the cut at once.
  write_file(log, std::string(524000, 'z') + "\n");
  constexpr int kThreads = 8;
  // 8 threads with 40 records of over 3000 bytes write about 960000 bytes, more than the log may
  // hold, so it is cut several times while the others are appending.
  constexpr int kRecords = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRecords; ++i) {
        // Each thread fills its body with its own letter, 'a' for 0 up to 'h' for 7, so bytes of
        // another thread's record inside a line show up. The 'z' of the old content belongs to
        // none of them.
        std::string body = "T" + std::to_string(t) + "-" + std::to_string(i) + ":" +
                           std::string(3000, static_cast<char>('a' + t));
        tw::append_crash_record(folder.path(), body);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::string content = read_file(log);
  // The last record may carry the log past the limit, since size is checked before the append;
  // 4000 bytes cover one record with its time and head.
  EXPECT_LE(content.size(), 524288u + 4000u);
  // Every record that survived is whole: "[time] T<t>-<i>:" then 3000 copies of its letter.
  std::istringstream lines(content);
  std::string line;
  int whole = 0;
  bool first = true;
  while (std::getline(lines, line)) {
    if (first) {  // the first line may be the cut end of an older record
      first = false;
      continue;
    }
    // In "[time] T3-17:ddd" head is the position of "] T", so head + 3 is the first digit of the
    // thread number. Searching from there skips the colons and dashes the time may contain.
    auto head = line.find("] T");
    ASSERT_NE(head, std::string::npos) << line.substr(0, 80);
    auto colon = line.find(':', head + 3);
    ASSERT_NE(colon, std::string::npos);
    // The dash is looked for after head; its distance from head + 3 is the length of the number, 1
    // for "3-17".
    int t = std::stoi(line.substr(head + 3, line.find('-', head) - head - 3));
    EXPECT_EQ(line.substr(colon + 1), std::string(3000, static_cast<char>('a' + t)));
    ++whole;
  }
  // Guards against a log cut to almost nothing, in which the loop above would pass with few lines.
  // Even at 4000 bytes a record, the kept 262144 bytes hold 65.
  EXPECT_GT(whole, 50);
}

TEST(CrashLog, FailureTextNamesThreadPositionAndMessage) {
  // The message is empty, so a fixed sentence takes its place; the stack follows on a line of its
  // own, closed by a newline.
  std::string text = tw::failure_text("tw-file-chooser", "src/x.cpp", 42, "", "stack");
  EXPECT_EQ(text, "Tidewell 2.1.3: thread 'tw-file-chooser' panicked at src/x.cpp:42: "
                  "a panic without a message\nstack\n");
}

TEST(CrashLog, ThreadNamesAsTheLogShowsThem) {
  EXPECT_EQ(tw::crash_thread_name(), "main");
  std::string unnamed, named;
  // Joined before the string is read, which makes the thread's write visible here and keeps the
  // captured reference valid.
  std::thread([&] { unnamed = tw::crash_thread_name(); }).join();
  auto thread = tw::start_named_thread("tidewell-gallery-watch", [&] {
    named = tw::crash_thread_name();
    // The system call needs room for 16 bytes, 15 of name and the closing null. The kernel has the
    // cut name while the log's name, checked below, stays whole.
    char kernel[32] = {};
    pthread_getname_np(pthread_self(), kernel, sizeof kernel);
    EXPECT_STREQ(kernel, "tidewell-galler");
  });
  ASSERT_TRUE(thread.has_value());
  thread->join();
  EXPECT_EQ(unnamed, "unnamed");
  EXPECT_EQ(named, "tidewell-gallery-watch");
  // Threads that GLib or another library named through the system keep that name.
  std::string glib_named, system_named;
  // The plus turns the lambda into the plain function pointer GLib takes. Such a lambda cannot
  // capture, so the result goes out through the data pointer.
  GThread* glib = g_thread_new("tw-glib-worker", +[](gpointer out) -> gpointer {
    *static_cast<std::string*>(out) = tw::crash_thread_name();
    return nullptr;
  }, &glib_named);
  g_thread_join(glib);
  std::thread([&] {
    pthread_setname_np(pthread_self(), "gdbus");
    system_named = tw::crash_thread_name();
  }).join();
  // At 14 bytes this name fits the kernel's limit of 15, so reading it back from the system loses
  // nothing.
  EXPECT_EQ(glib_named, "tw-glib-worker");
  EXPECT_EQ(system_named, "gdbus");
}

TEST(NamedThread, KernelNameIsCutToFifteenBytesOnACharacterBoundary) {
  struct Case {
    std::string name, kernel;
  } cases[] = {
      {"tw-picture-batch", "tw-picture-batc"},
      {"tw-volume-monitor", "tw-volume-monit"},
      {"tw-file-look", "tw-file-look"},
      {"exactly15bytes!", "exactly15bytes!"},
      {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},  // é would straddle byte 15
  };
  for (const auto& c : cases) EXPECT_EQ(tw::kernel_thread_name(c.name), c.kernel) << c.name;
}

// A marker holding a number n gives n + 1, staying at 4294967295 once there; text that is no
// number in range gives 0 but still counts as an abnormal end. From a count of 2 the log says the
// tabs are not reopened: "0" gives 1 and the short sentence, "1" gives 2 and the long one.
TEST(RunMarker, CountsAbnormalEndsDuringStartUp) {
  const std::string again =
      "The last run ended abnormally while starting, again; the saved tabs are not reopened "
      "this time.\n";
  struct Case {
    std::optional<std::string> marker;  // nullopt: no marker
    std::uint32_t count;
    bool found;
    const char* logged;  // nullptr: nothing logged
  } cases[] = {
      {std::nullopt, 0, false, nullptr},
      {"1\n", 2, true,
       "The last run ended abnormally while starting, again; the saved tabs are not reopened "
       "this time.\n"},
      {"0\n", 1, true, "The last run ended abnormally.\n"},
      {"started\n", 0, true, "The last run ended abnormally.\n"},
      {"+7", 8, true, "The last run ended abnormally while starting, again; the saved tabs are "
                      "not reopened this time.\n"},
      {"-1", 0, true, "The last run ended abnormally.\n"},
      {"4294967295", 4294967295u, true, nullptr},
      {"4294967296", 0, true, "The last run ended abnormally.\n"},
      {"  3 \n", 4, true, nullptr},
      {"12 34\n", 0, true, "The last run ended abnormally.\n"},
      // However long the padding, the trimmed count is what counts.
      {"3" + std::string(200, ' ') + "\n", 4, true, again.c_str()},
      {std::string(100000, ' ') + "7" + std::string(100000, '\n'), 8, true, again.c_str()},
      // Leading zeros are allowed, however many: the number is what counts.
      {"007\n", 8, true, again.c_str()},
      {"+" + std::string(100000, '0') + "1\n", 2, true, again.c_str()},
      {std::string(70000, '0'), 1, true, "The last run ended abnormally.\n"},
      {std::string(70000, '0') + "4294967296", 0, true, "The last run ended abnormally.\n"},
      {"0 1", 0, true, "The last run ended abnormally.\n"},
      {"-" + std::string(100, '0') + "1", 0, true, "The last run ended abnormally.\n"},
      // A long text is found and is no count; a character cut by the reader's pieces is still text.
      {std::string(70000, 's'), 0, true, "The last run ended abnormally.\n"},
      {std::string(65535, ' ') + "\xC3\xA9\n", 0, true, "The last run ended abnormally.\n"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    std::string marker = tw::run_marker_path(folder.path());
    if (c.marker) write_file(marker, *c.marker);
    tw::LastRun run = tw::check_last_run_in(folder.path());
    EXPECT_EQ(run.count, c.count) << (c.marker ? c.marker->substr(0, 40) : "none");
    EXPECT_EQ(run.marker_found, c.found);
    // The check also leaves the marker for this run, holding the new count, so a further failed
    // start continues from it.
    EXPECT_EQ(read_file(marker), std::to_string(c.count) + "\n");
    std::string log = read_file(folder.path() + "/crash.log");
    // A row with a marker but no expected text makes no claim about the log; without a marker the
    // log has to be empty.
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.ends_with(std::string("] ") + c.logged)) << log;
    } else if (!c.found) {
      EXPECT_EQ(log, "");
    }
  }
}

TEST(RunMarker, OnlyTheUsersOwnTextFileIsRead) {
  struct Case {
    const char* name;
    // Puts the special file at the marker's path before the check. An ASSERT inside returns from
    // this function alone, and the test body goes on.
    std::function<void(const std::string& marker, const std::string& folder)> make;
    std::uint32_t count;
    bool found;
  } cases[] = {
      // A link is not followed: its target is neither read nor written.
      {"link", [](const std::string& marker, const std::string& folder) {
         write_file(folder + "/elsewhere", "5\n");
         ASSERT_EQ(symlink((folder + "/elsewhere").c_str(), marker.c_str()), 0);
       }, 0, false},
      // Nobody writes the pipe: reading it must not wait.
      {"pipe", [](const std::string& marker, const std::string&) {
         ASSERT_EQ(mkfifo(marker.c_str(), 0600), 0);
       }, 0, false},
      // Bytes that are not text are no record of an abnormal end, wherever they are.
      {"not text", [](const std::string& marker, const std::string&) {
         // Two literals, because a hex escape takes in every hex digit after it: written as one,
         // the 3 would become part of the escape.
         write_file(marker, "\xFF\xFE" "3\n");
       }, 0, false},
      {"not text far in", [](const std::string& marker, const std::string&) {
         // The count comes first and the bad byte after 200001 good ones, so the content has to be
         // checked to its end before the number is believed.
         write_file(marker, "3" + std::string(200000, ' ') + "\xFF");
       }, 0, false},
      {"cut character at the end", [](const std::string& marker, const std::string&) {
         // 0xC3 opens a two-byte character that never gets its second byte, so the file is not
         // valid text although "3" stands complete before it.
         write_file(marker, "3\n\xC3");
       }, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::string marker = tw::run_marker_path(folder.path());
    c.make(marker, folder.path());
    tw::LastRun run = tw::check_last_run_in(folder.path());
    EXPECT_EQ(run.count, c.count);
    EXPECT_EQ(run.marker_found, c.found);
    // The new marker is a regular file of its own in the link's or pipe's place.
    EXPECT_TRUE(g_file_test(marker.c_str(), G_FILE_TEST_IS_REGULAR));
    EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_EQ(read_file(marker), std::to_string(c.count) + "\n");
    if (std::string(c.name) == "link") { EXPECT_EQ(read_file(folder.path() + "/elsewhere"), "5\n"); }
    if (!c.found) {
      EXPECT_EQ(read_file(folder.path() + "/crash.log"), "") << "counted as an abnormal end";
    }
  }
}

TEST(RunMarker, StartedAfterAMinuteAndGoneAtShutdown) {
  TempFolder folder;
  std::string marker = tw::run_marker_path(folder.path());
  EXPECT_TRUE(marker.ends_with("/running-io.orvalend.Development"));
  tw::mark_run_started_in(folder.path());
  EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));  // no marker: nothing made
  tw::check_last_run_in(folder.path());
  // Rewrites the marker that the check has just made. From then on it holds no number, so a later
  // crash counts as 0 failed starts.
  tw::mark_run_started_in(folder.path());
  EXPECT_EQ(read_file(marker), "started\n");
  tw::remove_run_marker_in(folder.path());
  EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
}

// The marker's flush runs on a thread; the rewrite and the removal that follow at once must
// still leave exactly what the last step asked for, with no temporary file behind.
TEST(RunMarker, StepsInQuickSuccessionEndAsTheLastOneLeftIt) {
  TempFolder folder;
  std::string marker = tw::run_marker_path(folder.path());
  // Lists files starting with ".running-". The marker's own name has no leading dot, so it is not
  // among them.
  auto leftovers = [&] {
    std::vector<std::string> names;
    GDir* dir = g_dir_open(folder.path().c_str(), 0, nullptr);
    // A folder that cannot be opened ends the loop at once with an empty list. Names are copied
    // because GLib owns the string it returns.
    while (const char* name = dir != nullptr ? g_dir_read_name(dir) : nullptr)
      if (std::string_view(name).starts_with(".running-")) names.emplace_back(name);
    if (dir != nullptr) g_dir_close(dir);
    return names;
  };
  tw::wait_for_run_marker_flushes();  // those of earlier tests
  // The counter covers the whole process, so the test compares the difference from this value.
  std::uint64_t flushed = tw::run_marker_flushes();
  constexpr int kRounds = 40;
  for (int i = 0; i < kRounds; ++i) {
    tw::check_last_run_in(folder.path());
    EXPECT_EQ(read_file(marker), "0\n");  // in place before the call returns
    tw::mark_run_started_in(folder.path());
    tw::remove_run_marker_in(folder.path());  // a clean exit at once
    EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
  }
  // Looking again after the flushes shows that a late one does not bring a removed marker back.
  tw::wait_for_run_marker_flushes();
  EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(leftovers().empty());
  // Two writes a round, the count and then "started", make 80 for 40 rounds; the removal adds
  // none.
  EXPECT_EQ(tw::run_marker_flushes() - flushed, 2u * kRounds);  // every write reaches the disk

  // A run that crashed after its first minute: the flushes done, the next start still sees it.
  tw::check_last_run_in(folder.path());
  tw::mark_run_started_in(folder.path());
  tw::wait_for_run_marker_flushes();
  EXPECT_EQ(read_file(marker), "started\n");
  tw::LastRun next = tw::check_last_run_in(folder.path());
  EXPECT_TRUE(next.marker_found);
  EXPECT_EQ(next.count, 0u);
  // Lets the last flush finish while the folder still exists, before the destructor removes it.
  tw::wait_for_run_marker_flushes();
}

TEST(CrashHookDeathTest, ProgramFaultIsLoggedWithTheThreadName) {
  std::string log = tw::crash_folder() + "/crash.log";
  // This folder is not a temporary one, so a log from an earlier test or run could satisfy the
  // searches below. The statement under EXPECT_DEATH runs in a child process, and the file is how
  // its record gets back here.
  g_unlink(log.c_str());
  EXPECT_DEATH(
      {
        tw::install_crash_hook();
        auto thread = tw::start_named_thread("tw-a-rather-long-thread-name", [] {
          tw::program_fault("a new application has no launch yet");
        });
        thread->join();
      },
      "a new application has no launch yet");
  std::string content = read_file(log);
  // The name is longer than the kernel's 15 bytes, so finding it whole shows that it did not come
  // from the kernel.
  EXPECT_NE(content.find("Tidewell 2.1.3: thread 'tw-a-rather-long-thread-name' panicked at "),
            std::string::npos)
      << content;
  EXPECT_NE(content.find(": a new application has no launch yet\n"), std::string::npos);
  // The entry closes with an empty line, as a text from failure_text does once append_crash_record
  // adds its own newline.
  EXPECT_TRUE(content.ends_with("\n\n"));
}

// A fault on a thread that GLib named is logged with that name.
TEST(CrashHookDeathTest, AFaultOnAThreadNamedByGlibIsLoggedWithItsName) {
  std::string log = tw::crash_folder() + "/crash.log";
  g_unlink(log.c_str());
  EXPECT_DEATH(
      {
        tw::install_crash_hook();
        GThread* thread = g_thread_new("tw-glib-worker", +[](gpointer) -> gpointer {
          tw::program_fault("a fault on a GLib thread");
          return nullptr;
        }, nullptr);
        g_thread_join(thread);
      },
      "a fault on a GLib thread");
  const std::string content = read_file(log);
  EXPECT_NE(content.find("Tidewell 2.1.3: thread 'tw-glib-worker' panicked at "), std::string::npos) << content;
}

// A fault that a guard catches is recorded in the crash log although the program goes on.
TEST(CrashHook, AFaultCaughtByAGuardIsLoggedAndTheWorkSkipped) {
  const std::string log = tw::crash_folder() + "/crash.log";
  g_unlink(log.c_str());
  tw::install_crash_hook();
  bool after_fault = false;
  // What a log reader sees: the guard's own sentence; the fault itself is in the crash log.
  std::vector<std::string> warnings;
  // Collects warnings of this log domain in the local vector. The id is needed to remove the
  // handler, which must happen before the vector goes out of scope.
  const guint handler = g_log_set_handler(
      "tidewell", G_LOG_LEVEL_WARNING,
      +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(message);
      },
      &warnings);
  // The guard swallows the exception and reports it by returning false; the line after the throw
  // is not reached.
  EXPECT_FALSE(tw::run_guarded("the details pane", [&] {
    throw std::runtime_error("a request without its pane");
    after_fault = true;
  }));
  g_log_remove_handler("tidewell", handler);
  EXPECT_FALSE(after_fault);
  EXPECT_EQ(warnings, std::vector<std::string>{"Showing the details pane failed, and was skipped; see crash.log"});
  const std::string content = read_file(log);
  EXPECT_NE(content.find("Tidewell 2.1.3: thread 'main' panicked at "), std::string::npos) << content;
  EXPECT_NE(content.find("test_crash_log.cpp:"), std::string::npos) << "the guard's place is named: " << content;
  // The logged message is the guard's label, a colon and the exception's own text.
  EXPECT_NE(content.find(": the details pane: a request without its pane\n"), std::string::npos) << content;

  // Work that completes adds nothing.
  bool ran = false;
  EXPECT_TRUE(tw::run_guarded("the details pane", [&] { ran = true; }));
  EXPECT_TRUE(ran);
  // Compared with the log as it stood after the fault, so even one added byte fails.
  EXPECT_EQ(read_file(log), content);
}

TEST(StartupTrace, LineFormAndPendingPaints) {
  EXPECT_EQ(tw::startup_trace_line("main", 123456789), "tw-startup main 123456789");
  GObject* gone = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  GObject* kept = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  tw::add_pending_paint(gone, {"built", "painted", "listed"});
  tw::add_pending_paint(kept, {"window-built", "window-painted", "window-listed"});
  tw::add_pending_paint(kept, {"second", "entry", "here"});
  // Drops the last reference while an entry for this object is still pending. That entry must not
  // turn up among those taken for the other object.
  g_object_unref(gone);
  // Entries of one object come out in the order they were added, one per call, and then nothing:
  // "window-built" first, "second" next, and the third call is empty.
  auto first = tw::take_pending_paint(kept);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)[1], "window-painted");
  auto second = tw::take_pending_paint(kept);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)[0], "second");
  EXPECT_FALSE(tw::take_pending_paint(kept).has_value());
  g_object_unref(kept);
}

}  // namespace
