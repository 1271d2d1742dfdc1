#include "tw-core/git/git_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "tw-core/drives/mount_facts.hpp"

namespace tw {

namespace {

// Variables that would point git at another repository, index or object store, or make it run
// another program; the rest of the user's environment (their own git settings among it) is kept.
constexpr const char* kRemoved[] = {"GIT_DIR",          "GIT_WORK_TREE",
                                    "GIT_INDEX_FILE",   "GIT_OBJECT_DIRECTORY",
                                    "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR",
                                    "GIT_NAMESPACE",    "GIT_CONFIG",
                                    "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT",
                                    "GIT_EXTERNAL_DIFF", "GIT_PAGER"};

std::string read_all(int fd, std::size_t limit, bool* over) {
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      *over = true;
      // Keep draining so the child is never stuck on a full pipe before it is stopped.
      continue;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

}  // namespace

std::vector<std::string> git_environment(const std::optional<std::filesystem::path>& root) {
  gchar** env = g_get_environ();
  for (const char* name : kRemoved) env = g_environ_unsetenv(env, name);
  env = g_environ_setenv(env, "LC_ALL", "C", TRUE);
  env = g_environ_setenv(env, "GIT_OPTIONAL_LOCKS", "0", TRUE);
  env = g_environ_setenv(env, "GIT_TERMINAL_PROMPT", "0", TRUE);
  // A partial clone would fetch what it lacks from its remote, running the repository's own
  // upload-pack command; a status never needs that.
  env = g_environ_setenv(env, "GIT_NO_LAZY_FETCH", "1", TRUE);
  if (root && root->has_parent_path() && root->parent_path() != *root)
    env = g_environ_setenv(env, "GIT_CEILING_DIRECTORIES", root->parent_path().c_str(), TRUE);
  std::vector<std::string> out;
  for (gchar** e = env; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  g_strfreev(env);
  return out;
}

std::vector<std::string> git_argv(const GitCommand& command) {
  // The repository's configuration is the folder's, not the user's: every program it could
  // name is switched off, and no transport may start at all.
  static constexpr const char* kSafety[] = {
      "core.fsmonitor=false", "core.quotepath=false", "core.pager=cat",   "core.hooksPath=/dev/null",
      "core.askPass=",        "credential.helper=",   "protocol.allow=never", "protocol.ext.allow=never",
      "gc.auto=0",            "maintenance.auto=false", "submodule.recurse=false"};
  std::vector<std::string> argv = {"git", "--no-pager", "--no-optional-locks"};
  for (const char* option : kSafety) {
    argv.emplace_back("-c");
    argv.emplace_back(option);
  }
  // Commands that show differences would run the repository's external diff and text
  // conversion programs: they get the options that turn both off, right after their name.
  bool named = false;
  for (std::size_t i = 0; i < command.arguments.size(); ++i) {
    const std::string& word = command.arguments[i];
    argv.push_back(word);
    if (named) continue;
    if (word == "-c" || word == "-C") {
      if (++i < command.arguments.size()) argv.push_back(command.arguments[i]);
      continue;
    }
    if (word.starts_with('-')) continue;
    named = true;
    if (word == "diff" || word == "log" || word == "show") {
      argv.emplace_back("--no-ext-diff");
      argv.emplace_back("--no-textconv");
    }
  }
  return argv;
}

std::optional<std::string> run_git(const GitCommand& command, const GitRunLimits& limits) {
  if (limits.cancel != nullptr && limits.cancel->load()) return std::nullopt;
  if (std::chrono::steady_clock::now() >= limits.deadline) return std::nullopt;
  const std::vector<std::string> args = git_argv(command);
  const std::vector<std::string> env = git_environment(command.root);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  GPid pid = 0;
  gint out_fd = -1;
  GError* error = nullptr;
  const std::string folder = command.work_folder.string();
  if (!g_spawn_async_with_pipes(folder.c_str(), argv.data(), envp.data(),
                                GSpawnFlags(G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_DO_NOT_REAP_CHILD |
                                            G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, &pid, nullptr, &out_fd, nullptr, &error)) {
    g_debug("git could not start: %s", error->message);
    g_error_free(error);
    return std::nullopt;
  }
  // The reader is detached and shares only this record: something that keeps the pipe open
  // after git is gone (a process it left behind) must not hold this thread past the deadline.
  struct Output {
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    bool over = false;
    std::string bytes;
  };
  auto output = std::make_shared<Output>();
  std::thread([output, out_fd, limit = limits.output_limit] {
    bool over = false;
    std::string bytes = read_all(out_fd, limit, &over);
    std::lock_guard hold(output->lock);
    output->bytes = std::move(bytes);
    output->over = over;
    output->done = true;
    output->ready.notify_all();
  }).detach();
  int status = 0;
  bool exited = false;
  // The output closing is the usual sign that git is done: wait on it rather than sleeping
  // between polls, and check the cancel flag and the deadline every 10 ms meanwhile.
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      exited = true;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    const bool cancelled = limits.cancel != nullptr && limits.cancel->load();
    if (cancelled || std::chrono::steady_clock::now() >= limits.deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::unique_lock hold(output->lock);
    if (!output->done) {
      output->ready.wait_for(hold, std::chrono::milliseconds(10), [&] { return output->done; });
    } else {
      hold.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  g_spawn_close_pid(pid);
  if (!exited) return std::nullopt;
  std::string bytes;
  {
    std::unique_lock hold(output->lock);
    if (!output->ready.wait_until(hold, limits.deadline, [&] { return output->done; })) return std::nullopt;
    if (output->over) return std::nullopt;
    bytes = std::move(output->bytes);
  }
  if (!WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) == 0) return bytes;
  if (limits.allow_exit_one && WEXITSTATUS(status) == 1) return std::string();
  return std::nullopt;
}

std::optional<std::filesystem::path> find_git_root(const std::filesystem::path& folder) {
  if (!folder.is_absolute()) return std::nullopt;
  // Git never runs on a network or FUSE file system, nor inside a repository's own folder.
  const auto own = location_identity(folder.native(), true);
  if (!own || own->remote) return std::nullopt;
  std::filesystem::path walk = folder.lexically_normal();
  if (walk.has_filename() ? walk.filename() == ".git" : walk.parent_path().filename() == ".git") return std::nullopt;
  for (int step = 0; step < 64; ++step) {
    if (step > 0) {
      if (walk.filename() == ".git") return std::nullopt;
      // The walk stays on the folder's own file system.
      const auto here = location_identity(walk.native(), true);
      if (!here || here->remote || here->device != own->device) return std::nullopt;
      if (here->mount_id && own->mount_id && *here->mount_id != *own->mount_id) return std::nullopt;
    }
    struct stat dot{};
    if (lstat((walk / ".git").c_str(), &dot) == 0 && (S_ISDIR(dot.st_mode) || S_ISREG(dot.st_mode))) return walk;
    if (!walk.has_parent_path() || walk.parent_path() == walk) return std::nullopt;
    walk = walk.parent_path();
  }
  return std::nullopt;
}

}  // namespace tw
