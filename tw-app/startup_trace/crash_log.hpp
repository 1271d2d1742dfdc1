// The crash log (crash.log in the private cache folder) and the run marker that tells the
// next start whether this run ended abnormally.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace tw {

inline constexpr std::uintmax_t kCrashLogLimit = 524288;  // cut once the log passes this
inline constexpr std::uintmax_t kCrashLogKeep = 262144;   // and keep this much of its end

// <user cache>/orvalend; nothing is created.
std::string crash_folder();

// Creates the folder (0700), bounds the log and appends "[time] text\n". Best effort: every
// failure is ignored. Callers in several threads never interleave or cut each other's records.
void append_crash_record(const std::string& folder, std::string_view text);

// "Tidewell <version>: thread '<name>' panicked at <file>:<line>: <message>\n<trace>\n".
std::string failure_text(std::string_view thread_name, std::string_view file, unsigned line,
                         std::string_view message, std::string_view stack_trace);

// The calling thread's name as the crash log shows it ("main", the full name, or "unnamed").
std::string crash_thread_name();

// A stack trace of the calling thread as text.
std::string capture_stack_trace();

// Installs the hook once: program faults, uncaught exceptions and fatal GLib messages are
// appended to the crash log before the previous handling goes on.
void install_crash_hook();

// Appends a failure record for the calling thread (when the hook is installed).
void record_failure(std::string_view message, std::string_view file, unsigned line);

// What a fault guard does with a fault it caught: the crash log gets its record (when the hook
// is installed) and a warning says "Showing {what} failed, and was skipped; see crash.log".
void record_caught_fault(std::string_view what, std::string_view message,
                         std::source_location where = std::source_location::current());

// A fault guard: runs the work, and a fault thrown inside is recorded and skipped so that the
// program goes on. True when the work completed.
template <typename Work>
bool run_guarded(std::string_view what, Work&& work,
                 std::source_location where = std::source_location::current()) {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::exception& fault) {
    record_caught_fault(what, fault.what(), where);
    return false;
  }
}

// An internal error: recorded, reported on standard error, and the process stops.
[[noreturn]] void program_fault(std::string_view message,
                                std::source_location where = std::source_location::current());

struct LastRun {
  std::uint32_t count = 0;
  bool marker_found = false;
};

// "running-io.orvalend.Development" in the folder.
std::string run_marker_path(const std::string& folder);

// Reads and rewrites the marker in the folder, logs an abnormal last end and returns the
// record (check_last_run also stores it for last_run_record).
LastRun check_last_run_in(const std::string& folder);
void check_last_run();
std::optional<LastRun> last_run_record();

// Whether the saved tabs may be reopened after the last run.
bool last_run_allows_restore();

void mark_run_started_in(const std::string& folder);
void mark_run_started();
void remove_run_marker_in(const std::string& folder);
void remove_run_marker();

// The marker's writes are in place at once and flushed to disk on a thread: waits until every
// flush started so far is done (for tests), and counts the flushes done.
void wait_for_run_marker_flushes();
std::uint64_t run_marker_flushes();

}  // namespace tw
