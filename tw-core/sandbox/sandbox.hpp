// The sandbox for untrusted programs that turn files into pictures (desktop thumbnailers,
// pdftoppm): the command line that confines one run (limits prefix, bubblewrap with a read-only
// system, a private /tmp and the input bound read-only under a fixed name), the blocking run
// with a deadline and a process-group kill, the private folders, and the detection of the
// sandbox that works here. Everything blocks: call it on a worker.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

struct SystemdScope {
  std::string systemd_run;
  std::string env;
  std::optional<std::string> prlimit;
  std::optional<std::string> nice;
  bool operator==(const SystemdScope&) const = default;
};
struct PerProcess {
  std::optional<std::string> prlimit;
  std::optional<std::string> nice;
  bool operator==(const PerProcess&) const = default;
};
struct Unlimited {
  bool operator==(const Unlimited&) const = default;
};
using ResourceLimits = std::variant<SystemdScope, PerProcess, Unlimited>;

struct SandboxRunner {
  std::string bwrap;
  ResourceLimits limits;
  bool mount_proc = false;
  [[nodiscard]] bool pass_runtime_dir() const { return std::holds_alternative<SystemdScope>(limits); }
};

inline constexpr const char* kSandboxOutput = "/tmp/tidewell-thumbnail.png";

[[nodiscard]] std::string sandbox_input_suffix(const std::string& input_path);
[[nodiscard]] bool program_available(const std::string& name);
// `start` plus the threads of the user's processes (a process whose task folder cannot be read
// counts one), saturating.
[[nodiscard]] std::uint64_t count_user_tasks(uid_t user, std::uint64_t start, const char* proc_root = "/proc");
[[nodiscard]] std::vector<std::string> per_process_limits_prefix(const std::optional<std::string>& prlimit,
                                                                 const std::optional<std::string>& nice);
[[nodiscard]] std::vector<std::string> limits_prefix(const ResourceLimits& limits);
// Whether `path` starts with `prefix` a whole component at a time.
[[nodiscard]] bool starts_with_component(std::string_view path, std::string_view prefix);
// A folder that may be bound into the sandbox: absolute without "." or "..", two components at
// least, neither a home folder, nor directly inside one, nor one of the user's base folders; the
// same for its canonical form.
[[nodiscard]] bool bindable_folder(const std::string& path);
[[nodiscard]] std::vector<std::string> base_binds(const std::vector<std::string>& extra, bool mount_proc);
[[nodiscard]] std::vector<std::string> program_binds(const std::string& program);
[[nodiscard]] std::vector<std::string> thumbnailer_sandbox_args(const std::string& private_dir, const std::string& input,
                                                                const std::string& inside_input,
                                                                const std::vector<std::string>& extra, bool mount_proc);
// The bubblewrap command around one of the program's own executables (no limits, a fresh empty
// /tmp, the program's folder bound read-only, plus the `extra` paths that exist); the caller
// appends the program's arguments. None when bubblewrap is not on the search path.
[[nodiscard]] std::optional<std::vector<std::string>> sandboxed_program_command(
    const std::string& program, bool mount_proc, const std::vector<std::string>& extra = {});
[[nodiscard]] std::vector<std::string> build_sandboxed_command(const SandboxRunner& runner,
                                                               const std::vector<std::string>& words,
                                                               const std::string& input, const std::string& private_dir,
                                                               std::int32_t size);

// The started program's id, or the errno of what kept it from starting (its exec included).
using ProgramStart = std::expected<pid_t, int>;
// Starts `argv` as the leader of a process group of its own, with exactly the environment `env`:
// `in` and `out` become its standard input and output (-1: /dev/null), its standard error is
// /dev/null, nothing else stays open, and `folder` (when given) is its working folder. A limits
// prefix of prlimit and nice words at its front is applied by the child itself. The caller
// reaps it.
[[nodiscard]] ProgramStart start_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                         int in, int out, const char* folder);

// The raw wait status of a program that ended by itself; none when it did not start, was
// cancelled or reached its deadline (its whole process group is then killed). Its standard
// output goes to `out` (-1: /dev/null).
[[nodiscard]] std::optional<int> run_thumbnailer_command(const std::vector<std::string>& argv, bool pass_runtime_dir,
                                                         GCancellable* cancellable, std::uint64_t timeout_seconds,
                                                         int out = -1);

// "tidewell-thumbnailer-XXXXXXXX" (mode 0700) under the temporary folder, removed when dropped.
class PrivateTempDir {
 public:
  explicit PrivateTempDir(std::string path) : path_(std::move(path)) {}
  PrivateTempDir(PrivateTempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateTempDir& operator=(PrivateTempDir&&) = delete;
  ~PrivateTempDir();
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};
[[nodiscard]] std::optional<PrivateTempDir> make_private_temp_dir();
// Removes the tree by descriptors, links never followed; each folder is set to 0700 before it
// is entered, so a program that locked its output away cannot leave it behind.
[[nodiscard]] bool remove_private_tree(const std::string& path);
void remove_private_dir_logged(const std::string& path);
// Whether the path is the office suite's program file: ".../program/soffice", a regular file
// (links followed).
[[nodiscard]] bool is_soffice_program(const std::string& path);
// Folders of earlier runs: this user's, real folders, at least 120 s old.
void remove_stale_private_dirs();

[[nodiscard]] bool probe_sandbox(const SandboxRunner& runner);
// The candidates in order: a systemd scope, per-process limits, none; each with /proc first.
[[nodiscard]] std::vector<ResourceLimits> sandbox_limit_candidates(const std::optional<std::string>& systemd_run,
                                                                   const std::optional<std::string>& env,
                                                                   const std::optional<std::string>& prlimit,
                                                                   const std::optional<std::string>& nice);
// The first runner the probe accepts: each candidate with bubblewrap's /proc, then without it.
[[nodiscard]] std::optional<SandboxRunner> first_working_sandbox(const std::vector<ResourceLimits>& candidates,
                                                                 const std::string& bwrap,
                                                                 const std::function<bool(const SandboxRunner&)>& probe);
[[nodiscard]] std::optional<SandboxRunner> detect_thumbnailer_sandbox();

}  // namespace tw
