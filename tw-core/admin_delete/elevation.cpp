/*
 * Runs the deletion helper as a child process under pkexec and turns its output lines into one
 * result. Control passes from delete_admin_folder, which checks the address and identity, through
 * the search for the helper program to run_with_cancel_line, which owns the pipes, the threads and
 * the wait. Each line read there goes back through a callback that parses it, hands item events to
 * the sink and keeps the final event. cancel_on_input_line and write_output_line serve the other
 * end of the same pipes. The admin address works only once install_admin_folder_deleter has
 * registered the handler.
 */
#include "tw-core/admin_delete/elevation.hpp"
#include "tw-core/gio_node/gio_node.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <format>
#include <thread>
#include <utility>

#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

namespace {

// File names may hold any bytes, so invalid sequences are replaced before the text goes into a
// message. The result is for display and may no longer name the file.
std::string shown(const std::string& bytes) {
  char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

NodeError no_helper() {
  return NodeError{NodeError::Kind::NotSupported,
                   translate("This build has no administrator deletion helper, so a whole folder "
                             "cannot be deleted under admin://. Delete the items inside it one at "
                             "a time, or install the distribution package of Tidewell.")};
}

NodeError changed_folder() {
  return NodeError::failed(
      translate("The folder changed during deletion. Remaining items were left in place."));
}

// A pipe may take only part of the bytes, so the loop drops what was written and goes on. An
// interrupted call is repeated; another error ends the write without a report, as the return type
// shows.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// A "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" has size 3, so 0 + 2 < 3 holds and 4 * 16 + 1 =
    // 65 gives "A". In "%4" the test 2 < 2 fails and the percent sign is copied.
    if (text[i] == '%' && i + 2 < text.size() + 0 && g_ascii_isxdigit(text[i + 1]) &&
        g_ascii_isxdigit(text[i + 2])) {
      out += static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                               g_ascii_xdigit_value(text[i + 2]));
      // Skips the two digits; the loop's own step skips the percent sign. The decoded byte is not
      // looked at again, so "%2541" gives "%41" and not "A".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Refused, Cancelled and Done events name no item and are passed over. The last argument is true
// for a deleted item and false for one that was left.
void ErrorLineCollector::add(const HelperEvent& event) {
  const bool left = event.kind == HelperEvent::Kind::Skipped || event.kind == HelperEvent::Kind::Failed;
  if (event.kind == HelperEvent::Kind::Deleted || left)
    error_line_collector(*this)(shown(event.path), event.text, !left);
}

NodeResult<std::string> find_admin_delete_helper_for(const std::string& executable,
                                                     bool sandboxed) {
  if (sandboxed) return std::unexpected(no_helper());
  const std::filesystem::path exe(executable);
  // Two steps up from the program: "/usr/bin/tidewell" gives the prefix "/usr" and the name
  // "tidewell". The folder named after the program is tried first, so
  // "/usr/libexec/tidewell/tidewell-admin-delete" wins over "/usr/libexec/tidewell-admin-delete".
  std::filesystem::path prefix = exe.parent_path().parent_path();
  // A relative path such as "bin/tidewell" leaves nothing after two steps up; the root is used
  // then, so the candidates do not depend on the working directory.
  if (prefix.empty()) prefix = "/";
  const std::filesystem::path name = exe.filename();
  for (const std::filesystem::path& candidate :
       {prefix / "libexec" / name / "tidewell-admin-delete",
        prefix / "libexec" / "tidewell-admin-delete"}) {
    // With the error code given, an unreadable or absent candidate counts as no file and the
    // search goes on instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
  }
  return std::unexpected(no_helper());
}

NodeResult<std::string> find_admin_delete_helper() {
  if (running_in_flatpak()) return std::unexpected(no_helper());
  std::error_code error;
  // The kernel's link names the running executable itself, whatever argv[0] says, so the helper is
  // looked for beside the installation that is really running.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return std::unexpected(NodeError::failed(translate_format(
        "The running program has no path: {reason}", {{"reason", error.message()}})));
  return find_admin_delete_helper_for(exe.string(), false);
}

// Decodes the raw value from waitpid, not an exit code: 256 gives "exit status: 1" and 9 gives
// "signal: 9 (SIGKILL)". A number without a known abbreviation shows "SIG?".
std::string wait_status_text(int status) {
  if (WIFEXITED(status)) return std::format("exit status: {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    const char* name = ::sigabbrev_np(number);
    std::string text = std::format("signal: {} (SIG{})", number, name ? name : "?");
    if (WCOREDUMP(status)) text += " (core dumped)";
    return text;
  }
  return std::format("wait status: {}", status);
}

NodeResult<HelperCounts> run_admin_delete_helper(const std::string& path, ItemIdentity identity,
                                                 GCancellable* cancellable,
                                                 const HelperSink& sink) {
  auto helper = find_admin_delete_helper();
  if (!helper) return std::unexpected(helper.error());
  return run_admin_delete_helper_at(*helper, path, identity, cancellable, sink);
}

// Three parties share the work: this thread reads the output, the watcher owns the child's input,
// and an optional third thread drains the error output. Both threads are joined before the return,
// because they use locals and the caller's string by reference or pointer.
std::expected<int, CancelLineFailure> run_with_cancel_line(const std::vector<std::string>& argv, bool search_path,
                                                           GCancellable* cancellable,
                                                           const std::function<bool(std::string line)>& on_line,
                                                           std::string* error_output,
                                                           std::optional<std::chrono::milliseconds> prompt_limit) {
  std::vector<char*> args;
  // The pointers lead into the caller's strings, which must stay unchanged until the spawn call
  // returns. The null pointer after them marks the end of the list.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  int child_in = -1;
  int child_out = -1;
  int child_err = -1;
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would not leave the child to this process, and the
  // waitpid below could not fetch its status.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | (search_path ? G_SPAWN_SEARCH_PATH : 0));
  // A null place for the error pipe makes the child inherit this process's error output. No thread
  // or open pipe exists yet when this fails, so the early return has only the GError to free.
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, flags, nullptr, nullptr, &pid, &child_in, &child_out,
                                error_output != nullptr ? &child_err : nullptr, &error)) {
    CancelLineFailure failure{false, error->message};
    g_error_free(error);
    return std::unexpected(std::move(failure));
  }
  // Set by the reading thread and polled by the watcher: `finished` says that reading is over,
  // `heard` that a first full line has come and the prompt limit no longer applies.
  std::atomic<bool> finished = false;
  std::atomic<bool> heard = false;
  // The watcher holds a reference of its own and drops it at its end. A null cancellable stays
  // null, and the watcher then only looks after the time limit and the input pipe.
  GCancellable* watched = cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr;
  std::thread watcher([watched, input = child_in, pid, prompt_limit, &finished, &heard] {
    // From here the descriptor belongs to this thread; -1 means already closed, so it is closed
    // once on whichever way the loop ends.
    int child_in = input;
    const auto started = std::chrono::steady_clock::now();
    // The flags are polled every 100 ms, so a cancel may reach the child that much later, and the
    // join below may wait about as long.
    while (!finished.load()) {
      // One "cancel" line, then the input is closed: a helper still behind its prompt reads it
      // once it starts.
      if (child_in >= 0 && watched && g_cancellable_is_cancelled(watched)) {
        write_all(child_in, "cancel\n");
        ::close(std::exchange(child_in, -1));
        // With a limit and no line heard the loop must go on after the cancel, or an unanswered
        // prompt would outlive the limit.
        if (!prompt_limit || heard.load()) break;
      }
      // A prompt nobody answers is ended in the end, so the windows do not wait for ever. The
      // child is not reaped before this thread ends, so its pid stays its own.
      if (prompt_limit && !heard.load() && std::chrono::steady_clock::now() - started >= *prompt_limit) {
        ::kill(pid, SIGTERM);
        break;
      }
      // The cancel has been sent and the prompt is over, so nothing is left to watch.
      if (prompt_limit && heard.load() && child_in < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (child_in >= 0) ::close(child_in);
    if (watched) g_object_unref(watched);
  });
  // The error output needs its own reader: a child that fills that pipe would block, stop writing
  // its output and leave the main loop waiting. The string must not be touched by others until the
  // join.
  std::thread error_reader;
  if (child_err >= 0) {
    error_reader = std::thread([child_err, error_output] {
      char chunk[4096];
      while (true) {
        const ssize_t got = ::read(child_err, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        error_output->append(chunk, static_cast<std::size_t>(got));
      }
      ::close(child_err);
    });
  }
  // Holds the bytes after the last line feed. If the reads give "dele" and then "ted\ta\ncan", the
  // first yields no line, the second hands over "deleted\ta" and leaves "can" for the next read.
  std::string pending;
  char buffer[8192];
  bool reading = true;
  while (reading) {
    const ssize_t got = ::read(child_out, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    if (pending.find('\n') != std::string::npos) heard.store(true);
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      // A false answer ends both loops. The rest of the buffer is dropped, also the unfinished
      // last line, and the child's further output is not read.
      if (!on_line(pending.substr(start, end - start))) {
        reading = false;
        break;
      }
    }
    pending.erase(0, start);
  }
  // A last line without its line feed still counts.
  if (reading && !pending.empty()) (void)on_line(std::move(pending));
  ::close(child_out);
  // The helper has closed its output: its input is closed before the wait, so a helper that
  // reads its input to the end cannot keep the wait from ending.
  finished.store(true);
  // The join comes before waitpid on purpose: until the child is reaped its pid cannot be given to
  // another process, so the watcher's signal cannot hit a stranger.
  watcher.join();
  int status = 0;
  pid_t waited;
  do waited = ::waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  // Saved at once, since the calls that follow may change errno. It means something only when
  // `waited` is negative.
  const int wait_error = errno;
  g_spawn_close_pid(pid);
  // After this join the caller's string holds all that was read from the error output.
  if (error_reader.joinable()) error_reader.join();
  if (waited < 0) return std::unexpected(CancelLineFailure{true, std::strerror(wait_error)});
  return status;
}

// Takes a reference for the thread, so the caller may drop its own at once. An input that ends
// without the line cancels nothing.
void cancel_on_input_line(GCancellable* cancellable) {
  // Detached: it blocks in read until the caller writes or closes its end.
  std::thread([cancellable = G_CANCELLABLE(g_object_ref(cancellable))] {
    std::string pending;
    char buffer[256];
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
      if (pending.find("cancel\n") != std::string::npos) {
        g_cancellable_cancel(cancellable);
        break;
      }
      // Keeps the buffer small while unrelated input comes in. The 8 bytes kept are more than the
      // 6 that an unfinished "cancel\n" can have, so a line split over two reads is still found.
      if (pending.size() > 64) pending.erase(0, pending.size() - 8);
    }
    g_object_unref(cancellable);
  }).detach();
}

// Standard output on a pipe is buffered in blocks; without the flush the reader would see lines
// late and in bunches.
void write_output_line(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

NodeResult<HelperCounts> run_admin_delete_helper_at(const std::string& helper,
                                                    const std::string& path,
                                                    ItemIdentity identity,
                                                    GCancellable* cancellable,
                                                    const HelperSink& sink) {
  const std::string item = std::format("{}:{}", identity.device, identity.inode);
  enum class Slot { Empty, Refused, Cancelled, Done };
  // The final event seen so far. A later one replaces an earlier one, except that Done does not
  // replace Cancelled: a run that was cancelled and then sent its counts still ends as cancelled.
  Slot slot = Slot::Empty;
  std::string refused_text;
  HelperCounts counts{};
  auto take = [&](std::string line) {
    if (line.ends_with('\r')) line.pop_back();
    // Text that is not UTF-8 cannot come from the protocol, which escapes such bytes, so reading
    // stops there. A valid line that does not parse is merely skipped, and later lines still
    // count.
    if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) return false;
    auto event = parse_helper_line(line);
    if (!event) return true;
    switch (event->kind) {
      case HelperEvent::Kind::Deleted:
      case HelperEvent::Kind::Skipped:
      case HelperEvent::Kind::Failed: sink(*event); break;
      case HelperEvent::Kind::Refused:
        slot = Slot::Refused;
        refused_text = event->text;
        break;
      case HelperEvent::Kind::Cancelled: slot = Slot::Cancelled; break;
      case HelperEvent::Kind::Done:
        if (slot != Slot::Cancelled) {
          slot = Slot::Done;
          std::copy(std::begin(event->counts), std::end(event->counts), counts.begin());
        }
        break;
    }
    return true;
  };
  // "pkexec" is looked up in PATH, hence `true`. "--" ends the options before the path. No prompt
  // limit is given, so the user may take any time to answer.
  auto status = run_with_cancel_line({"pkexec", helper, "--item", item, "--", path}, true, cancellable, take, nullptr);
  if (!status && !status.error().started)
    return std::unexpected(NodeError::failed(translate_format(
        "The administrator deletion helper could not be started with pkexec. {reason}",
        {{"reason", status.error().reason}})));
  if (!status)
    return std::unexpected(NodeError::failed(translate_format(
        "The administrator deletion helper was lost: {reason}", {{"reason", status.error().reason}})));
  // The final event decides, not the exit status. The status is used only for the text when no
  // final event arrived, as when pkexec ends before the helper starts.
  switch (slot) {
    case Slot::Refused: return std::unexpected(NodeError::failed(refused_text));
    case Slot::Cancelled: return std::unexpected(NodeError::cancelled());
    case Slot::Done: return counts;
    case Slot::Empty: break;
  }
  return std::unexpected(NodeError::failed(translate_format(
      "The administrator deletion did not run ({status}). Your desktop may have refused the "
      "authentication, or no administrator deletion helper is installed.",
      {{"status", wait_status_text(*status)}})));
}

NodeResult<void> delete_admin_folder(
    const std::string& uri, ItemIdentity identity, std::optional<ItemIdentity> expected,
    GCancellable* cancellable,
    const std::function<NodeResult<void>(const std::string& uri)>& observer,
    const HelperRunner& run) {
  // Compares what the caller expected with what was found, before any prompt appears; a mismatch
  // starts nothing.
  if (expected && *expected != identity) return std::unexpected(changed_folder());
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  auto parts = parse_address(uri);
  // The helper takes a plain file path, so the escapes of the address are undone: "/a%20b" becomes
  // "/a b". The test for the leading "/" is made on the decoded path.
  std::string path = parts ? percent_decoded(parts->path) : std::string();
  if (!parts || parts->scheme != "admin" || !parts->authority.empty() || !path.starts_with('/'))
    return std::unexpected(NodeError::failed(translate_format(
        "{uri} is not an administrator location of this computer.", {{"uri", uri}})));
  // The observer may refuse, and its error is returned unchanged. It may also take a while, so
  // cancellation is checked again before the password prompt can appear.
  if (observer) {
    if (auto allowed = observer(uri); !allowed) return allowed;
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  }
  ErrorLineCollector collector;
  auto counts = run(path, identity, cancellable,
                    [&collector](const HelperEvent& event) { collector.add(event); });
  if (!counts) return std::unexpected(counts.error());
  // Success needs both later counts at zero; the first has no say. The counts decide even if no
  // failure line was collected, so a lost line cannot turn a partial deletion into a success.
  if ((*counts)[1] == 0 && (*counts)[2] == 0) return {};
  std::string items;
  for (const std::string& line : collector.lines()) {
    if (!items.empty()) items += '\n';
    items += line;
  }
  // The collector keeps a limited list, so the second message adds how many lines it left out.
  if (collector.dropped() == 0)
    return std::unexpected(NodeError::failed(
        translate_format("Some items were not deleted:\n{items}", {{"items", items}})));
  return std::unexpected(NodeError::failed(translate_format(
      "Some items were not deleted:\n{items}\n… and {more} more.",
      {{"items", items}, {"more", std::to_string(collector.dropped())}})));
}

void install_admin_folder_deleter() {
  set_admin_folder_deleter([](const std::string& uri, ItemIdentity identity,
                              std::optional<ItemIdentity> expected, GCancellable* cancellable,
                              const DeleteObserver& observer) {
    // No runner is passed, so the default argument run_admin_delete_helper applies and real calls
    // go through pkexec.
    return delete_admin_folder(uri, identity, expected, cancellable, observer);
  });
}

}  // namespace tw
