// A window manager (openbox) on the test's own X display, for what only a manager does:
// activating and focusing windows, full screen, a resize it carries out for a window's edge.
// Without one, every window maps at the screen's corner and none ever becomes active.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <glib.h>

#include <filesystem>
#include <string>

namespace tw::testing {

class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { stop(); }

  // Starts openbox and waits until it manages the screen; "" then, else why it could not.
  std::string start() {
    if (process_ != nullptr) return "";
    if (g_getenv("DISPLAY") == nullptr) return "no X display";
    gchar* program = g_find_program_in_path("openbox");
    if (program == nullptr) return "openbox is not installed";
    g_free(program);
    gchar* folder = g_dir_make_tmp("tw-wm-XXXXXX", nullptr);
    if (folder == nullptr) return "no temporary folder";
    folder_ = folder;
    g_free(folder);
    const std::string ready = folder_ + "/ready";
    // openbox runs its start-up command once it manages the screen.
    const std::string startup = "touch '" + ready + "'";
    GError* error = nullptr;
    process_ = g_subprocess_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), &error,
                                "openbox", "--sm-disable", "--startup", startup.c_str(), nullptr);
    if (process_ == nullptr) {
      std::string why = error->message;
      g_error_free(error);
      return why;
    }
    const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!g_file_test(ready.c_str(), G_FILE_TEST_EXISTS) && g_get_monotonic_time() < end) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(5000);
    }
    if (!g_file_test(ready.c_str(), G_FILE_TEST_EXISTS)) {
      stop();
      return "openbox did not take the screen";
    }
    return "";
  }

  void stop() {
    if (process_ != nullptr) {
      g_subprocess_send_signal(process_, SIGTERM);
      g_subprocess_wait(process_, nullptr, nullptr);
      g_clear_object(&process_);
    }
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
      folder_.clear();
    }
  }

  // What a test does when start() gave a reason: in the build root, where openbox is installed,
  // that is a failure; elsewhere the case is skipped.
  static bool must_have_one() { return g_strcmp0(g_getenv("TW_IN_ROOT"), "1") == 0; }

 private:
  GSubprocess* process_ = nullptr;
  std::string folder_;
};

// Starts the manager for the rest of the test, failing (in the build root) or skipping the
// test when there is none. Use as: TW_NEED_WINDOW_MANAGER(wm);
#define TW_NEED_WINDOW_MANAGER(wm)                                                   \
  ::tw::testing::WindowManager wm;                                                   \
  if (const std::string why = wm.start(); !why.empty()) {                             \
    if (::tw::testing::WindowManager::must_have_one()) FAIL() << "no window manager: " << why; \
    GTEST_SKIP() << "no window manager: " << why;                                    \
  }

}  // namespace tw::testing
