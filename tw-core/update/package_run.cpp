/*
 * Runs the package tools and judges what they answer. A PackageCommand is turned into a program
 * and its arguments, SystemPackageRunner runs it and returns both output streams as valid UTF-8
 * with a status, and the free functions turn that into success or an UpdateError. Two routes lead
 * to an installation: install_checked_file runs the install command itself, while run_helper_route
 * starts the helper and follows its lines. Both end with a dpkg-query run, so success means the
 * package database names the wanted version, not merely that a command ended well.
 */
#include "tw-core/update/package_run.hpp"

#include <sys/wait.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tw-core/admin_delete/elevation.hpp"
#include "tw-core/i18n/plural.hpp"

namespace tw {

namespace {

// Invalid bytes are replaced, not refused, so tool output in any encoding can be shown. GLib
// returns a new string, which is freed here after copying.
std::string valid_text(std::string_view bytes) {
  char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

std::string bytes_text(GBytes* bytes) {
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return valid_text(std::string_view(data != nullptr ? data : "", size));
}

// Folds a wait status into one number, with signals negative: exit code 3 gives 3, death by signal
// 9 gives -9. run() builds its status the same way.
std::int32_t status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return -WTERMSIG(wait_status);
  return wait_status;
}

// Counts characters, not bytes, so a cut never splits one; the text must already be valid UTF-8.
// For "añb" and a count of 2, the length is 3, the start moves one character on and the result is
// "ñb", three bytes long.
std::string last_characters(std::string_view text, glong count) {
  const glong length = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
  if (length <= count) return std::string(text);
  const char* start = g_utf8_offset_to_pointer(text.data(), length - count);
  return std::string(start, static_cast<std::size_t>(text.data() + text.size() - start));
}

// Cancels `cancellable` when the limit passes before stop() is called.
class Deadline {
 public:
  Deadline(std::chrono::milliseconds limit, GCancellable* cancellable)
      : thread_([this, limit, cancellable] {
          std::unique_lock lock(mutex_);
          // wait_for returns the predicate's value, so a spurious wake-up does not cancel, and a
          // stop() that came before the wait began is still seen.
          if (!wake_.wait_for(lock, limit, [this] { return stopped_; })) g_cancellable_cancel(cancellable);
        }) {}
  ~Deadline() { stop(); }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
    // After the join the thread can no longer touch the cancellable. The joinable test makes a
    // second call harmless, which happens when the destructor follows an explicit stop().
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  // Declared last because members are initialised in order: the thread uses the mutex, the
  // condition and the flag as soon as it starts.
  std::thread thread_;
};

}  // namespace

std::string package_command_program(const PackageCommand& command) {
  if (std::holds_alternative<PackageInspect>(command)) return kDpkgDeb;
  if (std::holds_alternative<PackageQuery>(command)) return kDpkgQuery;
  if (std::holds_alternative<PackageInstall>(command)) return kAptGet;
  return kPkexec;
}

// The program itself is not included. For the approved install pkexec is the program, so apt-get's
// path comes first among the arguments.
std::vector<std::string> package_command_arguments(const PackageCommand& command) {
  if (const auto* inspect = std::get_if<PackageInspect>(&command))
    return {"-f", inspect->file.string(), "Package", "Version", "Architecture"};
  if (const auto* approve = std::get_if<PackageApproveInstall>(&command))
    return {kAptGet, "-y", "--no-remove", "install", approve->file.string()};
  if (const auto* install = std::get_if<PackageInstall>(&command))
    return {"-y", "--no-remove", "install", install->file.string()};
  if (const auto* helper = std::get_if<PackageHelper>(&command)) {
    if (!helper->file) return {helper->helper.string(), helper->version.text()};
    // The words after the helper's path must keep the order that parse_install_helper_arguments
    // reads: the option, version, size, digest, file.
    return {helper->helper.string(), "--install-file", helper->version.text(), std::to_string(helper->file->size),
            helper->file->digest, helper->file->file.string()};
  }
  return {"-W", "-f=${Status}\n${Version}", "tidewell"};
}

std::string SystemPackageRunner::located(std::string_view program) const {
  // relative_path drops the leading slash; joining an absolute path would discard the root. Root
  // "/tmp/t" and "/usr/bin/x" give "/tmp/t/usr/bin/x".
  return (tools_root_ / std::filesystem::path(program).relative_path()).string();
}

std::expected<PackageOutput, UpdateError> SystemPackageRunner::run(const PackageCommand& command) {
  const std::string program = package_command_program(command);
  std::vector<std::string> argv{located(program)};
  for (std::string& arg : package_command_arguments(command)) argv.push_back(std::move(arg));
  std::vector<const char*> args;
  // The pointers are taken once argv is complete, since growing the vector could move its strings
  // and leave them dangling. The closing null ends the list for GLib.
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  // apt-get under the helper must not read the helper's input, which carries the cancel line.
  const bool own_input = std::holds_alternative<PackageInstall>(command);
  GSubprocess* child = g_subprocess_newv(
      args.data(),
      static_cast<GSubprocessFlags>((own_input ? G_SUBPROCESS_FLAGS_NONE : G_SUBPROCESS_FLAGS_STDIN_INHERIT) |
                                    G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error);
  if (child == nullptr) {
    UpdateError failure = UpdateError::from_spawn_error(program, error);
    g_error_free(error);
    return std::unexpected(std::move(failure));
  }
  GCancellable* cancellable = g_cancellable_new();
  // The administrator prompt waits for the user: no limit for it.
  const bool limited = !std::holds_alternative<PackageApproveInstall>(command) && !own_input;
  std::optional<Deadline> deadline;
  if (limited) deadline.emplace(limit_, cancellable);
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  const gboolean collected = g_subprocess_communicate(child, nullptr, cancellable, &out, &err, &error);
  // Stopped before the result is examined, so the deadline cannot fire between the checks below or
  // use the cancellable after it is released.
  if (deadline) deadline->stop();
  std::expected<PackageOutput, UpdateError> result;
  if (!collected) {
    // This cancellable belongs to this call and only the deadline cancels it, so a cancelled state
    // here means the time ran out. The child is then killed and waited for.
    if (g_cancellable_is_cancelled(cancellable)) {
      g_subprocess_force_exit(child);
      g_subprocess_wait(child, nullptr, nullptr);
      // Whole seconds, rounded up, as the limit is reported.
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit_).count();
      result = std::unexpected(UpdateError::package_tool_timed_out(
          program, std::chrono::duration<std::uint64_t>(static_cast<std::uint64_t>(seconds))));
    } else {
      result = std::unexpected(UpdateError::from_spawn_error(program, error));
    }
    g_clear_error(&error);
  } else {
    // GLib allows the exit status to be asked for only after a normal exit, so the signal case is
    // split off first.
    const int status = g_subprocess_get_if_exited(child) ? g_subprocess_get_exit_status(child)
                                                          : -g_subprocess_get_term_sig(child);
    result = PackageOutput{bytes_text(out), bytes_text(err), status};
  }
  if (out != nullptr) g_bytes_unref(out);
  if (err != nullptr) g_bytes_unref(err);
  g_object_unref(cancellable);
  g_object_unref(child);
  return result;
}

std::expected<PackageOutput, UpdateError> SystemPackageRunner::run_with_lines(
    const PackageHelper& command, GCancellable* cancellable, const std::function<void(std::string_view)>& line) {
  std::vector<std::string> argv{located(kPkexec)};
  for (std::string& arg : package_command_arguments(command)) argv.push_back(std::move(arg));
  std::string out;
  std::string err;
  auto status = run_with_cancel_line(
      argv, false, cancellable,
      [&](std::string raw) {
        // The caller gets each line repaired for display, while the raw bytes are collected and
        // repaired once at the end.
        line(valid_text(raw));
        out += raw;
        out += '\n';
        return true;
      },
      &err, prompt_limit_);
  if (!status) {
    return std::unexpected(
        UpdateError::io(kPkexec, IoError::with_text(IoErrorKind::Other, std::move(status.error().reason))));
  }
  return PackageOutput{valid_text(out), valid_text(err), status_of(*status)};
}

std::expected<void, UpdateError> install_output_result(const PackageOutput& output) {
  if (output.status == 0) return {};
  const std::string_view err = trim_white_space(output.err);
  // Standard error is preferred; standard output stands in when the former is blank. Only the last
  // 2000 characters are kept.
  return std::unexpected(UpdateError::install_failed(last_characters(err.empty() ? trim_white_space(output.out) : err, 2000)));
}

std::expected<void, UpdateError> confirm_installed_version(const PackageOutput& output, const Version& wanted) {
  if (output.status != 0) return std::unexpected(UpdateError::package_tool_failed(kDpkgQuery, output.status));
  // The text mirrors the format string of the PackageQuery arguments: status, newline, version. A
  // package left half-configured, or one with another version, therefore does not count as
  // installed.
  if (trim_white_space(output.out) != "install ok installed\n" + wanted.text())
    return std::unexpected(UpdateError::of(UpdateError::Kind::InstallNotConfirmed));
  return {};
}

namespace {

std::expected<void, UpdateError> run_helper_route(PackageRunner& runner, PackageHelper command,
                                                  const ProgressSink& progress, GCancellable* cancellable) {
  // Checked before anything starts, so an update already cancelled does not bring up the
  // administrator prompt.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(UpdateError::of(UpdateError::Kind::Cancelled));
  const Version wanted = command.version;
  std::optional<HelperOutcome> outcome;
  auto output = runner.run_with_lines(command, cancellable,
                                      [&](std::string_view line) { on_helper_line(line, outcome, progress); });
  if (!output) return std::unexpected(output.error());
  if (outcome) {
    // A failure the helper reported outranks its exit status, because it carries the precise
    // cause.
    if (auto* failed = std::get_if<HelperFailed>(&*outcome))
      return std::unexpected(UpdateError::from_helper_failure(std::move(failed->failure)));
    // The report, its version and a zero exit status must all agree before the database is asked;
    // otherwise control falls through to the judgement at the end.
    if (std::get<HelperInstalled>(*outcome).version == wanted && output->status == 0) {
      auto query = runner.run(PackageQuery{});
      if (!query) return std::unexpected(query.error());
      return confirm_installed_version(*query, wanted);
    }
  }
  // A cancel the helper did not answer (pkexec ended at its prompt) is still a cancel.
  if (!outcome && g_cancellable_is_cancelled(cancellable))
    return std::unexpected(UpdateError::of(UpdateError::Kind::Cancelled));
  PackageOutput rest{helper_output_text(output->out), output->err, output->status};
  // A non-zero status becomes an install failure with the output's text. A zero status without a
  // matching success report still ends as not confirmed.
  if (auto judged = install_output_result(rest); !judged) return judged;
  return std::unexpected(UpdateError::of(UpdateError::Kind::InstallNotConfirmed));
}

}  // namespace

std::expected<void, UpdateError> install_through_helper(PackageRunner& runner, const std::filesystem::path& helper,
                                                        const Version& wanted, const ProgressSink& progress,
                                                        GCancellable* cancellable) {
  return run_helper_route(runner, PackageHelper{helper, wanted}, progress, cancellable);
}

std::expected<void, UpdateError> install_file_through_helper(PackageRunner& runner, const std::filesystem::path& helper,
                                                             const Version& wanted, HelperFile file,
                                                             const ProgressSink& progress, GCancellable* cancellable) {
  return run_helper_route(runner, PackageHelper{helper, wanted, std::move(file)}, progress, cancellable);
}

std::expected<void, UpdateError> install_checked_file(PackageRunner& runner, const PackageCommand& install,
                                                      const Version& wanted, const ProgressSink& progress,
                                                      GCancellable* cancellable) {
  // The last point at which a cancel counts: the cancellable is not passed on to the runner.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(UpdateError::of(UpdateError::Kind::Cancelled));
  if (progress) progress(InstallInstalling{});
  // From here on apt-get runs to its end: stopping the package manager halfway helps nobody.
  auto installed = runner.run(install);
  // This error means the command could not be run or followed; a command that ran and failed is
  // judged by its status in the next step.
  if (!installed) return std::unexpected(installed.error());
  if (auto judged = install_output_result(*installed); !judged) return judged;
  auto query = runner.run(PackageQuery{});
  if (!query) return std::unexpected(query.error());
  return confirm_installed_version(*query, wanted);
}

}  // namespace tw
