/*
 * Starts a helper program on two pipes and later signals, reaps and closes it. spawn_helper hands
 * back a HelperChild holding the parent's pipe ends and the pidfd, which end_helper finally
 * closes. Until the child is reaped its pid cannot pass to another process, so kill_helper,
 * end_helper and helper_alive look at the reaped flag, and whoever reaps the child elsewhere must
 * set it. The environment functions filter variables into the NAME=value strings that spawn_helper
 * passes on.
 */
#include "tw-app/picture_guard/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tw-core/thumbnail_cache/policy.hpp"

extern char** environ;

namespace {
// Through the system calls: the C library's declarations lack C linkage for C++ here.
int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int signal_pidfd(int pidfd, int signal) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0)); }
}  // namespace

namespace tw {

void pass_decoder_environment(HelperCommand& command,
                              const std::vector<std::pair<std::string, std::string>>& environment,
                              const std::function<bool(std::string_view)>& keep) {
  for (const auto& [name, value] : environment) {
    if (!keep(name)) continue;
    std::string entry = name + "=" + value;
    // The '=' must follow the name directly: PATH matches PATH=/bin but not PATHS=/bin. The size
    // test comes first so that the index stays inside the entry.
    auto same = std::ranges::find_if(command.environment, [&](const std::string& e) {
      return e.size() > name.size() && e.starts_with(name) && e[name.size()] == '=';
    });
    if (same != command.environment.end()) *same = std::move(entry);
    else command.environment.push_back(std::move(entry));
  }
}

namespace {

std::vector<std::pair<std::string, std::string>> own_environment() {
  std::vector<std::pair<std::string, std::string>> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    // Splits at the first '=', so A=b=c gives A and b=c; an entry without one is left out.
    if (equals != nullptr) environment.emplace_back(std::string(*entry, static_cast<std::size_t>(equals - *entry)), std::string(equals + 1));
  }
  return environment;
}

}  // namespace

std::vector<std::string> helper_environment() {
  HelperCommand command;
  pass_decoder_environment(command, own_environment(), keeps_helper_variable);
  return std::move(command.environment);
}

std::vector<std::string> environment_without_display() {
  HelperCommand command;
  pass_decoder_environment(command, own_environment(),
                           [](std::string_view name) { return name != "DISPLAY" && name != "WAYLAND_DISPLAY"; });
  return std::move(command.environment);
}

std::expected<HelperChild, std::string> spawn_helper(const HelperCommand& command) {
  if (command.argv.empty()) return std::unexpected(std::string("empty command line"));
  int to_child[2], from_child[2];
  // Close-on-exec keeps these ends out of other programs started meanwhile; a stray copy of a
  // write end would hold off the end of that pipe. The dup2 actions below give the child copies
  // without the flag.
  if (pipe2(to_child, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    int saved = errno;
    close(to_child[0]);
    close(to_child[1]);
    return std::unexpected(std::string(std::strerror(saved)));
  }
  // Room for a whole piece of a picture and a whole answer, so that writer and reader do not
  // take turns every 64 KiB; the system may give less, which only costs time.
  (void)fcntl(to_child[1], F_SETPIPE_SZ, 1 << 20);
  (void)fcntl(from_child[1], F_SETPIPE_SZ, 1 << 20);
  std::vector<char*> argv, envp;
  for (const auto& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : command.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Comes after the dup2 actions, which run in this order and still need the pipe ends, normally
  // numbered 3 or higher.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, and so does a blocked one. With SIGPIPE back at
  // its default, writing to a closed pipe ends the helper unless it arranges otherwise.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (command.own_group) {
    // Group 0 means a new group whose id is the child's pid, the one end_helper signals as -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent drops the child's ends: while it held a write end of the output pipe, reading that
  // pipe would never reach the end.
  close(to_child[0]);
  close(from_child[1]);
  if (failed != 0) {
    close(to_child[1]);
    close(from_child[0]);
    return std::unexpected(std::string(std::strerror(failed)));
  }
  HelperChild child;
  child.pid = pid;
  child.pidfd = open_pidfd(pid);
  child.input = to_child[1];
  child.output = from_child[0];
  return child;
}

void kill_helper(const HelperChild& child) {
  if (child.reaped) return;
  if (child.pidfd >= 0) signal_pidfd(child.pidfd, SIGKILL);
  else if (child.pid > 0) kill(child.pid, SIGKILL);
}

void end_helper(HelperChild& child) {
  // A reaped leader's group id may already name someone else's group: never signal it then.
  // A child in the caller's group leads none, so there is no group of its id to signal.
  bool group_killed = !child.reaped && child.pid > 0 && kill(-child.pid, SIGKILL) == 0;
  if (!group_killed && !child.reaped) kill_helper(child);
  if (child.pid > 0 && !child.reaped) {
    while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    child.reaped = true;
  }
  // -1 marks a descriptor that is closed or was handed to another owner, so a second call closes
  // nothing twice.
  for (int* fd : {&child.input, &child.output, &child.pidfd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool helper_alive(const HelperChild& child) {
  if (child.pid <= 0 || child.reaped) return false;
  siginfo_t info{};
  // With WNOHANG, si_pid stays 0 while the child has not ended; WNOWAIT leaves an ended one for
  // end_helper to reap.
  if (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

}  // namespace tw
