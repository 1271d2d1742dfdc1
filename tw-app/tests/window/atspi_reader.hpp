// Runs an AT-SPI reader script on this process while its main loop keeps answering, and gives
// back what the script printed.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tw-app/tests/window/ui_wait.hpp"

namespace tw::testing {

// `script` is relative to the source tree; it gets this process's id and then `argument`, if any.
inline std::string read_through_atspi(const std::string& script, int timeout_ms = 20000,
                                      const std::string& argument = {}) {
  const std::string path = std::string(g_getenv("TW_SOURCE_ROOT")) + "/" + script;
  const std::string pid = std::to_string(getpid());
  const char* argv[] = {"python3", path.c_str(), pid.c_str(), argument.empty() ? nullptr : argument.c_str(), nullptr};
  GPid child = 0;
  int out = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &child,
                                nullptr, &out, nullptr, &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return "";
  }
  bool done = false;
  g_child_watch_add(child, +[](GPid pid, int, gpointer data) {
    g_spawn_close_pid(pid);
    *static_cast<bool*>(data) = true;
  }, &done);
  EXPECT_TRUE(wait_for([&] { return done; }, timeout_ms));
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(out);
  return text;
}

// The main of a test program that reads its own windows through the accessibility bus.
inline int run_tests_read_through_atspi(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_setenv("GTK_A11Y", "atspi", TRUE);
  g_unsetenv("NO_AT_BRIDGE");
  gtk_init();
  return RUN_ALL_TESTS();
}

}  // namespace tw::testing
