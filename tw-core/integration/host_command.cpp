/*
 * Runs one program to completion under a time limit and hands back its standard output as trimmed
 * text. run_host_command turns the HostCommand into a ProcessCommand, through to_command directly
 * or through to_flatpak_spawn with the host's `timeout` wrapped round it, and starts it with
 * start_child. A detached thread in read_all drains the pipe while the calling thread waits for
 * the process, and a promise and future carry the text between them. The exit status is judged
 * before the output, so what a failing command printed is dropped.
 */
#include "tw-core/integration/host_command.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <future>
#include <memory>
#include <thread>

#include "tw-core/i18n/plural.hpp"  // trim_white_space
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {
namespace {

using Kind = HostCommandError::Kind;

HostCommandError error_of(Kind kind, int status = 0) { return HostCommandError{kind, status, {}}; }
HostCommandError io_error(IoError io) { return HostCommandError{Kind::Io, 0, std::move(io)}; }

// Reads to the end of the pipe; the descriptor is the reader's and closed by it.
void read_all(int fd, std::promise<std::expected<std::string, IoError>> result) {
  pthread_setname_np(pthread_self(), "tidewell-output");
  std::string out;
  char buffer[16384];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // errno is saved first because close may overwrite it.
      const int code = errno;
      ::close(fd);
      result.set_value(std::unexpected(IoError::from_errno(code)));
      return;
    }
  }
  ::close(fd);
  // Validation waits for the whole stream, since a character of several bytes can be split between
  // two reads.
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr))
    result.set_value(std::unexpected(IoError::with_text(IoErrorKind::InvalidData, "stream did not contain valid UTF-8")));
  else
    result.set_value(std::move(out));
}

}  // namespace

ProcessCommand HostCommand::to_command() const {
  ProcessCommand out;
  out.argv.reserve(args.size() + 1);
  out.argv.push_back(program);
  out.argv.insert(out.argv.end(), args.begin(), args.end());
  out.directory = current_dir;
  gchar** environ = g_get_environ();
  // Removals come after additions, so a name found in both lists ends up unset.
  for (const auto& [name, value] : env) environ = g_environ_setenv(environ, name.c_str(), value.c_str(), TRUE);
  for (const std::string& name : env_removed) environ = g_environ_unsetenv(environ, name.c_str());
  // Made even if the list stays empty: an absent environment would mean that the child inherits
  // ours.
  out.environment.emplace();
  for (gchar** e = environ; e != nullptr && *e != nullptr; ++e) out.environment->emplace_back(*e);
  g_strfreev(environ);
  return out;
}

ProcessCommand HostCommand::to_flatpak_spawn() const {
  ProcessCommand out;
  out.argv = {"flatpak-spawn", "--host"};
  if (current_dir) out.argv.push_back("--directory=" + *current_dir);
  for (const auto& [name, value] : env) out.argv.push_back("--env=" + name + "=" + value);
  // From the program name on, flatpak-spawn hands the words to the host command, so its own
  // options must all come before.
  out.argv.push_back(program);
  out.argv.insert(out.argv.end(), args.begin(), args.end());
  return out;
}

std::string timeout_seconds_text(std::chrono::nanoseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const long long nanos = (limit - seconds).count();
  std::string text = std::to_string(seconds.count());
  if (nanos == 0) return text;
  std::string fraction = std::to_string(nanos);
  // Leading zeros are restored before the trailing ones go: 50 ms gives "50000000", padded to
  // "050000000" and cut to "05", so the text is "0.05" and not "0.5".
  fraction.insert(0, 9 - fraction.size(), '0');
  while (fraction.back() == '0') fraction.pop_back();
  return text + "." + fraction;
}

std::expected<std::string, HostCommandError> run_host_command(const HostCommand& command, bool in_flatpak,
                                                              std::chrono::nanoseconds limit) {
  // In a sandbox `timeout` needs the limit plus one second for its kill; the extra 3 s let its
  // exit code arrive before our own deadline. With a limit of 8 s we give up at 11 s.
  const auto outer = in_flatpak ? limit + std::chrono::seconds(3) : limit;
  const auto deadline = std::chrono::steady_clock::now() + outer;
  ProcessCommand process;
  if (in_flatpak) {
    // The host's `timeout` ends the command at the limit and kills it a second later.
    HostCommand wrapped("timeout");
    wrapped.arg("--kill-after=1").arg(timeout_seconds_text(limit)).arg(command.program);
    for (const std::string& a : command.args) wrapped.arg(a);
    wrapped.env = command.env;
    wrapped.env_removed = command.env_removed;
    wrapped.current_dir = command.current_dir;
    process = wrapped.to_flatpak_spawn();
  } else {
    process = command.to_command();
  }
  auto child = start_child(process, true);
  if (!child) {
    if (child.error().missing) return std::unexpected(error_of(Kind::Missing));
    return std::unexpected(io_error(IoError::with_text(io_error_kind_for_errno(child.error().code), child.error().message)));
  }
  const GPid pid = child->pid;
  // Woken the moment the child ends; a kernel without pidfds is asked again every 10 ms.
  const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  std::promise<std::expected<std::string, IoError>> promise;
  std::future<std::expected<std::string, IoError>> output = promise.get_future();
  const int fd = child->output_fd;
  // The thread is detached and owns both the descriptor and the promise, so it may outlive this
  // call when something keeps the pipe open.
  std::thread(read_all, fd, std::move(promise)).detach();

  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      const int code = errno;
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return std::unexpected(io_error(IoError::from_errno(code)));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      if (::kill(pid, SIGKILL) != 0) return std::unexpected(io_error(IoError::last_os_error()));
      pid_t reaped;
      // A killed child still has to be reaped, or it stays a zombie.
      while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      if (reaped < 0) return std::unexpected(io_error(IoError::last_os_error()));
      return std::unexpected(error_of(Kind::TimedOut));
    }
    if (ended) {
      // The cast cuts to whole milliseconds, so 0.4 ms left would become 0 and poll would spin;
      // adding one rounds it up to a wait of 1 ms.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count() + 1;
      pollfd watch{ended.get(), POLLIN, 0};
      (void)::poll(&watch, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    } else {
      // sleep_for resumes after a signal on its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  g_spawn_close_pid(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (!in_flatpak || !WIFEXITED(status)) return std::unexpected(error_of(Kind::Failed, status));
    const int code = WEXITSTATUS(status);
    // `timeout` exits with 124 when the limit ended the command; 137 is 128 + 9, a death by
    // SIGKILL. On a direct start these codes are the program's own and stay Failed.
    if (code == 124 || code == 137) return std::unexpected(error_of(Kind::TimedOut));
    if (code == 127) return std::unexpected(error_of(Kind::Missing));
    return std::unexpected(error_of(Kind::Failed, status));
  }
  // A child that left its output open (a daemon it started) must not hold us past the deadline.
  if (output.wait_until(deadline) != std::future_status::ready) return std::unexpected(error_of(Kind::TimedOut));
  std::expected<std::string, IoError> text;
  try {
    text = output.get();
  } catch (const std::future_error&) {
    return std::unexpected(io_error(IoError::with_text(IoErrorKind::Other, "the output of the program was lost")));
  }
  if (!text) return std::unexpected(io_error(std::move(text.error())));
  return std::string(trim_white_space(*text));
}

}  // namespace tw
