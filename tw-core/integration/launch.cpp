/*
 * Starts outside programs with GLib's spawn call and sees to it that children left running are
 * reaped. The public start functions differ in how they call spawn_child: start_child can open a
 * pipe for the output, while start_program_child lets the child share our output and error
 * streams. The caller of these two must reap the pid; the detached variants pass the result on to
 * reap_detached, which gives that duty to a thread. system_info_app_ids stands apart and only
 * orders desktop ids.
 */
#include "tw-core/integration/launch.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

namespace tw {
namespace {

// Runs in the child between fork and exec, so it may call only async-signal-safe functions. With a
// group of its own, the child is not reached by a Ctrl+C in our terminal.
void child_setup(gpointer) { setpgid(0, 0); }

}  // namespace

namespace {

std::expected<StartedChild, StartFailure> spawn_child(const ProcessCommand& command, bool capture_output,
                                                      bool keep_output) {
  if (command.argv.empty() || command.argv.front().empty())
    return std::unexpected(StartFailure{false, EINVAL, "no program to start"});
  const std::string& program = command.argv.front();
  const bool bare = program.find('/') == std::string::npos;
  if (!bare && program.front() != '/')
    return std::unexpected(StartFailure{false, EINVAL, "the program must be an absolute path"});
  std::vector<char*> args;
  args.reserve(command.argv.size() + 1);
  // The pointers borrow from `command`, which outlives the spawn call; the const_cast is there
  // because GLib's parameter is not const.
  for (const std::string& a : command.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  if (command.environment) {
    env.reserve(command.environment->size() + 1);
    for (const std::string& e : *command.environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
  }
  // Never a shell: the arguments reach the program as they are.
  int flags = G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL;
  if (!keep_output) flags |= G_SPAWN_STDERR_TO_DEV_NULL;
  if (!capture_output && !keep_output) flags |= G_SPAWN_STDOUT_TO_DEV_NULL;
  // The name is looked up in our own PATH, even if the given environment carries another.
  if (bare) flags |= G_SPAWN_SEARCH_PATH;
  StartedChild child;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(command.directory ? command.directory->c_str() : nullptr, args.data(),
                                command.environment ? env.data() : nullptr, static_cast<GSpawnFlags>(flags),
                                child_setup, nullptr, &child.pid, nullptr, capture_output ? &child.output_fd : nullptr,
                                nullptr, &error)) {
    StartFailure failure{false, EIO, error->message};
    if (error->domain == G_SPAWN_ERROR) {
      // G_SPAWN_ERROR_NOENT alone counts as missing; a refused execution becomes EACCES and the
      // rest EIO.
      failure.missing = error->code == G_SPAWN_ERROR_NOENT;
      failure.code = failure.missing ? ENOENT : error->code == G_SPAWN_ERROR_ACCES ? EACCES : EIO;
    }
    g_error_free(error);
    return std::unexpected(std::move(failure));
  }
  return child;
}

// A failed start passes through untouched and no thread is made.
std::expected<void, StartFailure> reap_detached(std::expected<StartedChild, StartFailure> child, const char* waiter) {
  if (!child) return std::unexpected(std::move(child.error()));
  const GPid pid = child->pid;
  try {
    // The kernel takes 15 bytes of a thread's name and refuses a longer one whole.
    std::thread([pid, name = std::string(waiter).substr(0, 15)] {
      // "tidewell-program" has 16 characters and arrives here as "tidewell-progra".
      pthread_setname_np(pthread_self(), name.c_str());
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      g_spawn_close_pid(pid);
    }).detach();
  } catch (...) {
    // Without a reaper the child stays a zombie until we exit; the start itself worked.
  }
  return {};
}

}  // namespace

std::expected<StartedChild, StartFailure> start_child(const ProcessCommand& command, bool capture_output) {
  return spawn_child(command, capture_output, false);
}

std::expected<StartedChild, StartFailure> start_program_child(const ProcessCommand& command) {
  return spawn_child(command, false, true);
}

std::expected<void, StartFailure> start_detached_child(const ProcessCommand& command, const char* waiter) {
  return reap_detached(start_child(command, false), waiter);
}

std::expected<void, std::string> start_detached(const ProcessCommand& command, const char* waiter) {
  return start_detached_child(command, waiter).transform_error([](StartFailure f) { return std::move(f.message); });
}

std::expected<void, std::string> run_program_detached(const ProcessCommand& command) {
  return reap_detached(start_program_child(command), "tidewell-program").transform_error([](StartFailure f) {
    return std::move(f.message);
  });
}

std::vector<std::string_view> system_info_app_ids(std::string_view current_desktops) {
  bool kde = false;
  // A value that is not text names no desktop at all.
  if (!g_utf8_validate_len(current_desktops.data(), current_desktops.size(), nullptr)) current_desktops = {};
  // The bound is inclusive, so an empty value still takes one harmless pass. For "X:KDE" the first
  // pass takes "X" and moves to 2, the second takes "KDE" and moves to 6, past the size of 5.
  for (std::size_t start = 0; start <= current_desktops.size();) {
    const std::size_t end = std::min(current_desktops.find(':', start), current_desktops.size());
    const std::string_view part = current_desktops.substr(start, end - start);
    // The length test keeps a longer name such as "kdeneon" from matching on its first three
    // letters.
    kde = kde || (part.size() == 3 && g_ascii_strncasecmp(part.data(), "kde", 3) == 0);
    start = end + 1;
  }
  if (kde) return {"org.kde.kinfocenter.desktop", "gnome-about-panel.desktop", "gnome-system-panel.desktop"};
  return {"gnome-about-panel.desktop", "gnome-system-panel.desktop", "org.kde.kinfocenter.desktop"};
}

}  // namespace tw
