// Starting and stopping the stand-in programs of a test (private buses, python3-dbusmock
// services, peers standing for other processes).
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <vector>

namespace tw::testing_support {

// The child's pid, or 0 (and a test failure) when it could not start. With `out`, its standard
// output is a pipe read there; with `envp`, that is its whole environment.
inline GPid spawn(std::vector<const char*> argv, int* out = nullptr, const char* const* envp = nullptr,
                  GSpawnFlags flags = G_SPAWN_SEARCH_PATH) {
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), const_cast<char**>(envp), flags, nullptr,
                                nullptr, &pid, nullptr, out, nullptr, &error)) {
    ADD_FAILURE() << argv[0] << ": " << error->message;
    g_error_free(error);
  }
  return pid;
}

inline void stop(GPid pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_spawn_close_pid(pid);
}

}  // namespace tw::testing_support
