// Shared by the archive benchmarks: timing one piece of work, running a tool in a folder, a
// path's address, and removing the work folder however the run ends.
#pragma once

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace bench {

inline double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void shell(const std::filesystem::path& in, const std::string& command) {
  const std::string full = "cd '" + in.string() + "' && " + command + " > /dev/null 2>&1";
  const char* argv[] = {"sh", "-c", full.c_str(), nullptr};
  gint status = 0;
  g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
               &status, nullptr);
}

inline std::string uri_of(const std::filesystem::path& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

// The edit rows write gigabytes: a watcher process removes `folder` once this process is gone,
// whether it returned, failed, or was ended by a signal (even SIGKILL). It waits for the end of
// a pipe only this process holds. Call before any thread starts.
inline void remove_when_gone(const std::filesystem::path& folder) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  const std::string path = folder.string();
  const pid_t watcher = fork();
  if (watcher < 0) {
    close(ends[0]);
    close(ends[1]);
    return;
  }
  if (watcher == 0) {
    // An interrupt from the terminal reaches the whole group; the watcher outlives it.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    close(ends[1]);
    char byte;
    for (;;) {
      const ssize_t got = read(ends[0], &byte, 1);
      if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    execlp("rm", "rm", "-rf", "--", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[0]);
  // The write end stays open, unseen by the tools spawned (close-on-exec), until this process ends.
}

}  // namespace bench
