/*
 * Finds out whether this program supports passwordless installation, and switches it by running a
 * helper command as a child process. The outcome is judged in two parts: the exit status tells
 * whether the attempt failed, and a fresh look at the system tells which setting now holds.
 */
#include "tw-app/update/passwordless.hpp"

#include <gio/gio.h>

#include <memory>

#include "tw-core/update/identity.hpp"
#include "tw-core/update/installation.hpp"

namespace tw {

namespace {

struct PasswordlessRun {
  PasswordlessSupport support;
  std::function<void(bool, bool)> done;
};

}  // namespace

// The lambda runs on the first call only, and an empty result is kept as well.
const std::optional<PasswordlessSupport>& running_passwordless_support() {
  static const std::optional<PasswordlessSupport> support = [] {
    const Installation installation = detect_installation(current_executable_path(), "/");
    return passwordless_support(installation, install_helper_path(installation, "/"));
  }();
  return support;
}

void set_passwordless_installation(const PasswordlessSupport& support, bool enable,
                                   std::function<void(bool failed, bool enabled)> done) {
  const std::vector<std::string> command = passwordless_command(support, enable);
  std::vector<const char*> argv;
  // These pointers borrow from `command`, which must stay unchanged until the spawn call has
  // copied them.
  for (const std::string& arg : command) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  GSubprocess* child = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDERR_SILENCE, nullptr);
  auto* run = new PasswordlessRun{support, std::move(done)};
  // If the child cannot start, `done` runs before this function returns; otherwise it runs later,
  // from the main context.
  if (child == nullptr) {
    run->done(true, passwordless_enabled(run->support));
    delete run;
    return;
  }
  g_subprocess_wait_async(
      child, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PasswordlessRun> run(static_cast<PasswordlessRun*>(data));
        GSubprocess* child = G_SUBPROCESS(source);
        bool failed = !g_subprocess_wait_finish(child, result, nullptr) || !g_subprocess_get_if_exited(child);
        if (!failed) {
          // 126 and 127: the administrator prompt was dismissed or the approval refused.
          const int status = g_subprocess_get_exit_status(child);
          // Statuses 0 and 126 both count as not failed and differ only in the state read below;
          // status 1 counts as failed.
          failed = status != 0 && status != 126 && status != 127;
        }
        g_object_unref(child);
        run->done(failed, passwordless_enabled(run->support));
      },
      run);
}

}  // namespace tw
