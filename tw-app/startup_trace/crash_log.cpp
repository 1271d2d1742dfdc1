#include "tw-app/startup_trace/crash_log.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tw-core/base/product.hpp"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <format>
#include <mutex>
#include <vector>

#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {

constexpr std::string_view kAppId = "io.orvalend.Development";

std::mutex g_append_mutex;
std::atomic<bool> g_hook_installed{false};
std::string* g_hook_folder = nullptr;  // set once at installation, never freed
std::terminate_handler g_previous_terminate = nullptr;
std::once_flag g_last_run_once;
LastRun g_last_run;
std::atomic<bool> g_last_run_set{false};

std::string time_stamp() {
  GDateTime* now = g_date_time_new_now_local();
  if (now == nullptr) return {};
  gchar* text = g_date_time_format_iso8601(now);
  g_date_time_unref(now);
  if (text == nullptr) return {};
  std::string result(text);
  g_free(text);
  return result;
}

bool write_all(int fd, std::string_view data, off_t offset, bool positioned) {
  while (!data.empty()) {
    ssize_t n = positioned ? ::pwrite(fd, data.data(), data.size(), offset)
                           : ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

// Keeps the last kCrashLogKeep bytes of an oversized log, in place under the lock.
void bound_log(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || static_cast<std::uintmax_t>(st.st_size) <= kCrashLogLimit) return;
  std::vector<char> tail(kCrashLogKeep);
  off_t from = st.st_size - static_cast<off_t>(kCrashLogKeep);
  size_t got = 0;
  while (got < tail.size()) {
    ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, from + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    got += static_cast<size_t>(n);
  }
  if (!write_all(fd, std::string_view(tail.data(), got), 0, true)) return;
  (void)::ftruncate(fd, static_cast<off_t>(got));
}

void terminate_hook() {
  std::string message = "a panic without a message";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      message = std::format("uncaught exception: {}", error.what());
    } catch (...) {
      message = "uncaught exception";
    }
  }
  record_failure(message, "<unknown>", 0);
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

GLogWriterOutput log_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                            gpointer) {
  if ((level & G_LOG_FLAG_FATAL) != 0 || (level & G_LOG_LEVEL_ERROR) != 0) {
    std::string message = "a panic without a message";
    std::string file = "<unknown>";
    unsigned line = 0;
    for (gsize i = 0; i < n_fields; ++i) {
      std::string_view key = fields[i].key;
      auto value = [&] {
        return fields[i].length < 0
                   ? std::string(static_cast<const char*>(fields[i].value))
                   : std::string(static_cast<const char*>(fields[i].value),
                                 static_cast<size_t>(fields[i].length));
      };
      if (key == "MESSAGE") message = value();
      else if (key == "CODE_FILE") file = value();
      else if (key == "CODE_LINE") line = static_cast<unsigned>(std::atoi(value().c_str()));
    }
    record_failure(message, file, line);
  }
  return g_log_writer_default(level, fields, n_fields, nullptr);
}

// The longest trimmed content kept, leading zeros of a count aside: a count or "started" is
// far shorter, and anything longer parses as no count whatever it holds.
constexpr std::size_t kMarkerCoreLimit = 64;

bool is_marker_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

struct MarkerRead {
  bool found = false;
  std::optional<std::string> text;
};

// Only the user's own regular file counts; a link, a pipe or a device is never followed or
// waited on. A marker of any length is read, in pieces, so that a huge one costs no memory:
// what is kept is its trimmed content, cut once it is too long to be a count.
MarkerRead read_marker(const std::string& path) {
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) return {};
  std::string core;      // from the first non-space byte to the last one so far
  std::string trailing;  // spaces after core, part of the content only if more follows
  bool overlong = false;  // more content than a count can have
  std::string pending;    // the start of a character cut by the end of a piece
  char piece[65536];
  for (;;) {
    ssize_t n = ::read(file->get(), piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    std::string bytes = std::move(pending);
    pending.clear();
    bytes.append(piece, static_cast<std::size_t>(n));
    const gchar* end = nullptr;
    if (!g_utf8_validate_len(bytes.data(), bytes.size(), &end)) {
      std::size_t valid = static_cast<std::size_t>(end - bytes.data());
      std::size_t rest = bytes.size() - valid;
      if (rest >= 4 || g_utf8_get_char_validated(end, static_cast<gssize>(rest)) != static_cast<gunichar>(-2)) {
        return {};  // not text
      }
      pending.assign(end, rest);
      bytes.resize(valid);
    }
    for (char c : bytes) {
      if (overlong) continue;
      if (is_marker_space(c)) {
        if (!core.empty() && trailing.size() <= kMarkerCoreLimit) trailing.push_back(c);
        continue;
      }
      // A count's leading zeros say nothing: "+0001" is kept as "+1", so a count padded
      // past the limit still reads as its number.
      if (trailing.empty() && c >= '0' && c <= '9' && (core == "0" || core == "+0")) {
        core.back() = c;
        continue;
      }
      if (core.size() + trailing.size() + 1 > kMarkerCoreLimit) {
        overlong = true;
        continue;
      }
      core += trailing;
      trailing.clear();
      core.push_back(c);
    }
  }
  if (!pending.empty()) return {};  // ends inside a character
  if (overlong) return {true, std::string()};
  return {true, std::move(core)};
}

std::optional<std::uint32_t> parse_count(std::string_view text) {
  while (!text.empty() && is_marker_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_marker_space(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Flushes of written markers still running, and those done.
struct MarkerFlushes {
  std::mutex mutex;
  std::condition_variable idle;
  unsigned pending = 0;
  std::uint64_t done = 0;
};

MarkerFlushes& marker_flushes() {
  static auto* flushes = new MarkerFlushes;  // flushing threads may outlive main
  return *flushes;
}

// The file's bytes, then the rename in its folder, reach the disk.
void flush_marker(int fd, const std::string& folder) {
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
  flush_folder(folder);
  MarkerFlushes& flushes = marker_flushes();
  std::lock_guard lock(flushes.mutex);
  --flushes.pending;
  ++flushes.done;
  flushes.idle.notify_all();
}

// Replaces whatever is at the marker's path (never writing through a link or into a pipe). The
// new marker is in place when this returns, so that a crash from here on finds it; only the
// flush to disk, which can take many milliseconds on a busy disk, goes to a thread of its own.
// Every later change of the marker (rewrite, removal) is made on the calling thread after the
// rename, so a late flush can never bring an old marker back.
void write_marker(const std::string& folder, std::string_view content) {
  g_mkdir_with_parents(folder.c_str(), 0700);
  auto created = temporary_sibling_name(folder, ".running-");
  if (!created) return;
  auto [temporary, file] = std::move(*created);
  if (::fchmod(file.get(), 0600) != 0 || !write_all(file.get(), content, 0, false) ||
      ::rename(temporary.c_str(), run_marker_path(folder).c_str()) != 0) {
    file.reset();
    ::unlink(temporary.c_str());
    return;
  }
  MarkerFlushes& flushes = marker_flushes();
  {
    std::lock_guard lock(flushes.mutex);
    ++flushes.pending;
  }
  int fd = file.release();
  auto started = start_detached_thread("tw-run-marker", [fd, folder] { flush_marker(fd, folder); });
  if (!started) flush_marker(fd, folder);
}

}  // namespace

std::string crash_folder() {
  gchar* path = g_build_filename(g_get_user_cache_dir(), "orvalend", nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

void append_crash_record(const std::string& folder, std::string_view text) {
  std::string record = std::format("[{}] {}\n", time_stamp(), text);
  std::lock_guard lock(g_append_mutex);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return;
  std::string path = folder + "/crash.log";
  // Not O_APPEND: the cut rewrites the start of the file, and Linux appends every pwrite on an
  // O_APPEND descriptor.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // The lock on the file keeps other processes of the program out of the check, cut and append.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  bound_log(fd);
  if (::lseek(fd, 0, SEEK_END) >= 0) (void)write_all(fd, record, 0, false);
  ::close(fd);
}

std::string failure_text(std::string_view thread_name, std::string_view file, unsigned line,
                         std::string_view message, std::string_view stack_trace) {
  if (message.empty()) message = "a panic without a message";
  return std::format("{} {}: thread '{}' panicked at {}:{}: {}\n{}\n", kProductName, kProductVersion, thread_name,
                     file, line, message, stack_trace);
}

std::string crash_thread_name() {
  const std::string& name = current_thread_name();
  if (!name.empty()) return name;
  if (on_first_thread()) return "main";
  std::string named = system_thread_name();
  return named.empty() ? "unnamed" : named;
}

std::string capture_stack_trace() {
  void* frames[64];
  int count = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string trace = "stack backtrace:";
  for (int i = 0; i < count; ++i) {
    trace += std::format("\n  {}: {}", i, symbols != nullptr ? symbols[i] : "?");
  }
  std::free(symbols);
  return trace;
}

void install_crash_hook() {
  if (g_hook_installed.exchange(true)) return;
  g_hook_folder = new std::string(crash_folder());
  g_previous_terminate = std::set_terminate(&terminate_hook);
  g_log_set_writer_func(&log_writer, nullptr, nullptr);
}

void record_failure(std::string_view message, std::string_view file, unsigned line) {
  if (!g_hook_installed.load() || g_hook_folder == nullptr) return;
  append_crash_record(*g_hook_folder, failure_text(crash_thread_name(), file, line, message,
                                                   capture_stack_trace()));
}

void record_caught_fault(std::string_view what, std::string_view message, std::source_location where) {
  record_failure(std::format("{}: {}", what, message), where.file_name(), where.line());
  const std::string name(what);
  g_warning("Showing %s failed, and was skipped; see crash.log", name.c_str());
}

void program_fault(std::string_view message, std::source_location where) {
  record_failure(message, where.file_name(), where.line());
  std::string report = std::format("thread '{}' panicked at {}:{}:\n{}\n", crash_thread_name(),
                                   where.file_name(), where.line(), message);
  (void)write_all(STDERR_FILENO, report, 0, false);
  std::abort();
}

std::string run_marker_path(const std::string& folder) {
  return std::format("{}/running-{}", folder, kAppId);
}

LastRun check_last_run_in(const std::string& folder) {
  LastRun result;
  MarkerRead marker = read_marker(run_marker_path(folder));
  result.marker_found = marker.found;
  if (marker.text) {
    if (auto n = parse_count(*marker.text)) {
      result.count = *n == UINT32_MAX ? UINT32_MAX : *n + 1;
    }
  }
  write_marker(folder, std::format("{}\n", result.count));
  if (result.marker_found) {
    std::string text = "The last run ended abnormally";
    if (result.count >= 2) text += " while starting, again; the saved tabs are not reopened this time";
    text += ".";
    append_crash_record(folder, text);
  }
  return result;
}

void check_last_run() {
  LastRun run = check_last_run_in(crash_folder());
  std::call_once(g_last_run_once, [&] {
    g_last_run = run;
    g_last_run_set.store(true);
  });
}

std::optional<LastRun> last_run_record() {
  if (!g_last_run_set.load()) return std::nullopt;
  return g_last_run;
}

bool last_run_allows_restore() {
  auto run = last_run_record();
  return !run || run->count < 2;
}

void mark_run_started_in(const std::string& folder) {
  std::string path = run_marker_path(folder);
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return;
  write_marker(folder, "started\n");
}

void mark_run_started() { mark_run_started_in(crash_folder()); }

void remove_run_marker_in(const std::string& folder) { g_unlink(run_marker_path(folder).c_str()); }

void remove_run_marker() { remove_run_marker_in(crash_folder()); }

void wait_for_run_marker_flushes() {
  MarkerFlushes& flushes = marker_flushes();
  std::unique_lock lock(flushes.mutex);
  flushes.idle.wait(lock, [&] { return flushes.pending == 0; });
}

std::uint64_t run_marker_flushes() {
  MarkerFlushes& flushes = marker_flushes();
  std::lock_guard lock(flushes.mutex);
  return flushes.done;
}

}  // namespace tw
