/*
 * Runs programs inside bubblewrap, with limits on memory, processor time and tasks where the
 * system allows them. Detection clears old private folders, then tries the limit candidates from
 * strongest to none with a real run and keeps the first runner that works. For a thumbnailer, the
 * command is built as plain words (limits prefix, bwrap, binds, program), started in a child that
 * shares this process's memory until its exec, and watched until it ends, is cancelled or runs out
 * of time. The private folder made for a run is bound as its /tmp and removed with the object that
 * owns it.
 */
#include "tw-core/sandbox/sandbox.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <charconv>
#include <format>

#include "tw-core/location/typed/typed.hpp"

extern char** environ;

namespace tw {

namespace {

// Programs under these need no bind of their own in program_binds, because base_binds already
// brings these folders in. The two lists have to stay in step.
constexpr const char* kSystemPrefixes[] = {"/usr", "/nix/store", "/run/current-system", "/run/opengl-driver", "/bin",
                                           "/sbin", "/lib", "/lib32", "/lib64"};
// remove_stale_private_dirs recognises leftovers by this prefix plus eight hex digits, the form
// make_private_temp_dir gives them.
constexpr const char* kPrivatePrefix = "tidewell-thumbnailer-";

std::string found_in_path(const char* name) {
  char* path = g_find_program_in_path(name);
  if (path == nullptr) return {};
  std::string out(path);
  g_free(path);
  return out;
}

std::optional<std::string> optional_program(const char* name) {
  std::string path = found_in_path(name);
  if (path.empty()) return std::nullopt;
  return path;
}

// The path with every link followed; none when it does not exist or cannot be resolved.
std::optional<std::string> canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  free(resolved);
  return out;
}

// Works on the text alone: "/opt/app" gives "/opt", "/opt" gives "/", and a name without a slash
// gives an empty string.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Counts the named parts, so "/opt//app" has 2, and refuses "." and ".." because the prefix
// comparisons made later read paths as text.
bool plain_absolute(const std::string& path, std::size_t& components) {
  if (path.empty() || path[0] != '/') return false;
  components = 0;
  for (std::size_t at = 1; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + at, end - at);
    if (part == "." || part == "..") return false;
    if (!part.empty()) ++components;
    at = end + 1;
  }
  return true;
}

// Keeps a bind from exposing too much. A path needs two components, so "/opt" is refused and
// "/opt/app" may pass. With /home/ann as a home, the home itself and its direct children are
// refused, while /home/ann/apps/tool passes unless it is one of the other base folders.
bool bindable_form(const std::string& path, const UserBaseDirs& dirs) {
  std::size_t components = 0;
  if (!plain_absolute(path, components) || components < 2) return false;
  const std::string parent = parent_of(path);
  for (const std::string& home : dirs.home)
    if (parent == home || path == home) return false;
  for (const std::string& other : dirs.others)
    if (path == other) return false;
  return true;
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Changes a folder reached through a descriptor opened without following links.
// Through an O_PATH descriptor, so a folder swapped for a link meanwhile is not followed.
bool give_owner_rights(int parent, const char* name) {
  const int fd = openat(parent, name, O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // fchmod does not accept an O_PATH descriptor; its /proc entry leads chmod to the very folder
  // that was opened.
  const std::string proc = std::format("/proc/self/fd/{}", fd);
  bool ok = chmod(proc.c_str(), S_IRWXU) == 0;
  close(fd);
  return ok;
}

// One descriptor per level stays open on the way down: folders deeper than this are only
// removed when already empty.
constexpr int kRemovalDepth = 32;

// `depth` is that of the folder's entries, 0 below the folder being removed.
bool remove_below(int dir, int depth) {
  // closedir closes the descriptor it was given, so the listing gets a duplicate and `dir` stays
  // usable for the removals.
  DIR* listing = fdopendir(dup(dir));
  if (listing == nullptr) return false;
  // Listed whole before anything goes, so removals do not disturb the reading.
  std::vector<std::pair<std::string, unsigned char>> entries;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.emplace_back(name, entry->d_type);
  }
  closedir(listing);
  bool ok = true;
  for (const auto& [name, type] : entries) {
    bool folder = type == DT_DIR;
    // Some file systems do not report types in a listing, so the entry is asked for its own,
    // without following a link.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      folder = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder && depth >= kRemovalDepth) {
      if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (folder) {
      // The program may have left a folder without read or search rights. The result is not
      // needed: the open below shows whether the folder can be entered.
      give_owner_rights(dir, name.c_str());
      const int child = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        // The call stands before "&& ok", so an earlier failure does not keep this folder from
        // being emptied.
        ok = remove_below(child, depth + 1) && ok;
        close(child);
      } else {
        ok = false;
      }
      if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (unlinkat(dir, name.c_str(), 0) != 0) {
      // An entry whose status could not be read is removed as a file too.
      ok = false;
    }
  }
  return ok;
}

// What the child of a run does between its start and its exec, all prepared by the parent: the
// child shares the parent's memory until it execs, so it only makes system calls.
struct ChildStart {
  std::vector<std::string> programs;  // tried in order
  // Points into the strings given to start_program and ends with a null pointer, as execve
  // expects; envp likewise.
  std::vector<char*> argv;
  char** envp = nullptr;
  std::vector<std::pair<int, rlim_t>> limits;
  bool lower_priority = false;
  // The calling thread's signal mask from before the start, put back just before the exec.
  sigset_t mask{};
  int in = -1;                     // -1: /dev/null
  int out = -1;                    // -1: /dev/null
  const char* folder = nullptr;    // the working folder, or the parent's
  // Also set when the working folder cannot be entered. It stays 0 when a limit is refused: that
  // child counts as started and ends with status 1.
  int exec_error = 0;              // set by the child when no exec worked
};

// The limits prefix at the front of a command, taken as what it does rather than run: prlimit
// sets each limit on itself and execs nice, which adds 10 to the niceness and execs the rest.
// The child does the same itself, so the same limits and niceness reach bubblewrap with two
// program starts fewer. Any other word there leaves the command to run as it is.
std::size_t apply_limits_prefix(const std::vector<std::string>& argv, ChildStart& start) {
  // Returns where the real command begins. For prlimit --cpu=60 -- nice -n 10 -- bwrap, the first
  // loop stops at the "--" at 2, nice is found at 3, and the result is 7, the place of bwrap.
  std::size_t at = 0;
  if (!argv.empty() && name_of(argv[0]) == "prlimit") {
    static constexpr std::pair<std::string_view, int> kResources[] = {
        {"--data=", RLIMIT_DATA}, {"--fsize=", RLIMIT_FSIZE}, {"--cpu=", RLIMIT_CPU},
        {"--nproc=", RLIMIT_NPROC}, {"--core=", RLIMIT_CORE}};
    for (at = 1; at < argv.size() && argv[at] != "--"; ++at) {
      const std::string_view word = argv[at];
      const auto* known = std::ranges::find_if(kResources, [&](const auto& r) { return word.starts_with(r.first); });
      if (known == std::end(kResources)) return 0;
      const std::string_view digits = word.substr(known->first.size());
      std::uint64_t value = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return 0;
      start.limits.emplace_back(known->second, rlim_t(value));
    }
    if (at == argv.size()) return 0;
    ++at;
  }
  // The test on at + 4 makes sure that a command follows the second "--".
  if (at + 4 < argv.size() && name_of(argv[at]) == "nice" && argv[at + 1] == "-n" && argv[at + 2] == "10" &&
      argv[at + 3] == "--") {
    start.lower_priority = true;
    at += 4;
  }
  // Nothing follows the prefix, as with prlimit and "--" alone: the limits read so far are dropped
  // and prlimit itself is run.
  if (at == argv.size()) {
    start.limits.clear();
    start.lower_priority = false;
    return 0;
  }
  return at;
}

int start_child(void* data) {
  auto& start = *static_cast<ChildStart*>(data);
  // A process group of its own lets run_thumbnailer_command kill the program together with the
  // children that stayed in its group.
  setpgid(0, 0);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(start.in >= 0 ? start.in : null, 0);
    dup2(start.out >= 0 ? start.out : null, 1);
    dup2(null, 2);
  }
  // Closes everything else the parent had open.
  syscall(SYS_close_range, 3u, ~0u, 0u);
  // The error number reaches the caller of start_program through the shared memory, as a failed
  // exec's does.
  if (start.folder != nullptr && chdir(start.folder) != 0) {
    start.exec_error = errno;
    _exit(127);
  }
  // The parent's handlers must not run here, on its memory: every caught signal goes back to
  // its default before the mask opens again (the exec would reset them anyway).
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action {};
    // The clone shares memory but not the table of signal actions, so these changes leave the
    // parent's handlers in place. Ignored signals stay ignored, as they would across an exec.
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL) {
      action.sa_handler = SIG_DFL;
      action.sa_flags = 0;
      sigaction(sig, &action, nullptr);
    }
  }
  for (const auto& [resource, value] : start.limits) {
    // Soft and hard limit get the same value, so the program cannot raise its own limit again.
    const struct rlimit limit {value, value};
    if (setrlimit(resource, &limit) != 0) _exit(1);  // as prlimit fails
  }
  if (start.lower_priority) (void)setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + 10);
  sigprocmask(SIG_SETMASK, &start.mask, nullptr);
  // execve returns only on failure, so the next program is then tried. When none works, the error
  // kept is that of the last one.
  for (const std::string& program : start.programs) execve(program.c_str(), start.argv.data(), start.envp);
  start.exec_error = errno;  // the parent reads it once this child is gone: the memory is shared
  _exit(127);
}

}  // namespace

// Whether `path` starts with `prefix` a whole component at a time.
bool starts_with_component(std::string_view path, std::string_view prefix) {
  // "/usr/lib" lies under "/usr" but "/usrlocal" does not: the character after the prefix must be
  // a slash unless the prefix ends in one, as "/" does.
  if (!path.starts_with(prefix)) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/' || prefix.ends_with('/');
}

// Both the path as written and the place it resolves to must pass, so a link under /opt that leads
// to the home folder is refused.
bool bindable_folder(const std::string& path) {
  auto resolved = canonical(path);
  if (!resolved) return false;
  struct stat st {};
  if (stat(resolved->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const UserBaseDirs dirs = user_base_dirs();
  return bindable_form(path, dirs) && bindable_form(*resolved, dirs);
}


// "photo.JPG" gives ".JPG" and "a.tar.gz" gives ".gz"; ".profile", "name." and an ending with a
// space give nothing. Letters and digits alone mean that the ending needs no escaping in the file
// URI built from it.
std::string sandbox_input_suffix(const std::string& input_path) {
  const std::string name = name_of(input_path);
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  const std::string ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 16) return {};
  if (!std::ranges::all_of(ext, [](char c) { return g_ascii_isalnum(c); })) return {};
  return "." + ext;
}

bool program_available(const std::string& name) {
  // A name with a slash is checked as a path: a regular file with an execute bit for anyone. Other
  // names are looked up in PATH.
  if (name.find('/') != std::string::npos) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
  }
  return !found_in_path(name.c_str()).empty();
}

// Adds the user's running tasks to `start`, stopping at the largest value instead of wrapping
// round. If the process folder cannot be opened, `start` comes back unchanged.
std::uint64_t count_user_tasks(uid_t user, std::uint64_t start, const char* proc_root) {
  DIR* proc = opendir(proc_root);
  if (proc == nullptr) return start;
  const auto add = [&](std::uint64_t n) { start = n > UINT64_MAX - start ? UINT64_MAX : start + n; };
  char task_dir[300];
  while (const dirent* entry = readdir(proc)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    struct stat st {};
    if (fstatat(dirfd(proc), entry->d_name, &st, 0) != 0 || st.st_uid != user) continue;
    // One stat a process: a task folder's link count is its threads plus two. Listing every
    // task folder cost milliseconds per command on a busy machine.
    std::snprintf(task_dir, sizeof task_dir, "%s/task", entry->d_name);
    struct stat tasks {};
    const bool read = fstatat(dirfd(proc), task_dir, &tasks, 0) == 0 && S_ISDIR(tasks.st_mode);
    // A link count of 5 means 3 threads. A task folder that cannot be read, or with a count of 2
    // or less, still counts as one task.
    add(read && tasks.st_nlink > 2 ? std::uint64_t(tasks.st_nlink) - 2 : 1);
  }
  closedir(proc);
  return start;
}

// Writes the words that apply_limits_prefix reads back. An option added here needs its entry in
// that function's table, and the nice words must keep their exact form, or the prefix is no longer
// taken over by the child.
std::vector<std::string> per_process_limits_prefix(const std::optional<std::string>& prlimit,
                                                   const std::optional<std::string>& nice) {
  std::vector<std::string> words;
  if (prlimit) {
    // A process without privileges cannot go above its hard limit, so the smaller value is asked
    // for: with a hard limit of 30 seconds, the cap of 60 becomes --cpu=30. An unlimited or
    // unreadable limit gives the cap.
    auto hard = [](int resource, std::uint64_t cap) {
      struct rlimit r {};
      if (getrlimit(resource, &r) != 0 || r.rlim_max == RLIM_INFINITY) return cap;
      return std::min<std::uint64_t>(r.rlim_max, cap);
    };
    // The tasks the user runs now, plus room for the program's own. The limit counts every thread
    // of the user's, not processes: a desktop's many-threaded programs would leave no room.
    const std::uint64_t tasks = count_user_tasks(getuid(), 0);
    // Memory is capped at 2 GiB of data, a written file at 64 MiB and processor time at 60
    // seconds. With 900 tasks running, --nproc becomes 964 unless the hard limit is lower.
    words = {*prlimit,
             std::format("--data={}", hard(RLIMIT_DATA, 2'147'483'648ull)),
             std::format("--fsize={}", hard(RLIMIT_FSIZE, 67'108'864ull)),
             std::format("--cpu={}", hard(RLIMIT_CPU, 60)),
             std::format("--nproc={}", hard(RLIMIT_NPROC, tasks + 64)),
             "--core=0",
             "--"};
  }
  if (nice) words.insert(words.end(), {*nice, "-n", "10", "--"});
  return words;
}

std::vector<std::string> limits_prefix(const ResourceLimits& limits) {
  if (const auto* scope = std::get_if<SystemdScope>(&limits)) {
    // The scope's limits hold for all processes of the run together. systemd-run needs
    // XDG_RUNTIME_DIR to reach the user's service manager, and env takes the variable out again
    // before the rest of the command. As the first word is not prlimit or nice,
    // apply_limits_prefix leaves such a command whole.
    std::vector<std::string> words{scope->systemd_run,
                                   "--user",
                                   "--scope",
                                   "--quiet",
                                   "--collect",
                                   "--property=MemoryMax=2147483648",
                                   "--property=MemorySwapMax=0",
                                   "--property=TasksMax=64",
                                   "--property=CPUQuota=100%",
                                   "--",
                                   scope->env,
                                   "-u",
                                   "XDG_RUNTIME_DIR",
                                   "--"};
    auto rest = per_process_limits_prefix(scope->prlimit, scope->nice);
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
  }
  // Unlimited falls through to an empty prefix, so the command then begins with bwrap.
  if (const auto* each = std::get_if<PerProcess>(&limits)) return per_process_limits_prefix(each->prlimit, each->nice);
  return {};
}

// The read-only system view that both kinds of sandbox start from. bwrap carries out its options
// in order, so the extra binds come after the system folders. An extra path must exist, since a
// plain --ro-bind of a missing one makes bwrap fail.
std::vector<std::string> base_binds(const std::vector<std::string>& extra, bool mount_proc) {
  std::vector<std::string> args{"--ro-bind", "/usr", "/usr"};
  for (const char* p : {"/etc/ld.so.cache", "/etc/alternatives", "/etc/fonts", "/var/cache/fontconfig", "/nix/store",
                        "/run/current-system", "/run/opengl-driver"})
    args.insert(args.end(), {"--ro-bind-try", p, p});
  for (const char* p : {"/bin", "/sbin", "/lib", "/lib32", "/lib64"}) {
    char target[4096];
    // Where /bin is a link to usr/bin, the same link is made inside, and it leads into the /usr
    // already bound. On a real folder readlink fails, and the folder is bound below; a missing one
    // is left out.
    const ssize_t n = readlink(p, target, sizeof target - 1);
    if (n > 0) {
      args.insert(args.end(), {"--symlink", std::string(target, std::size_t(n)), p});
      continue;
    }
    struct stat st {};
    if (stat(p, &st) == 0 && S_ISDIR(st.st_mode)) args.insert(args.end(), {"--ro-bind", p, p});
  }
  for (const std::string& x : extra) args.insert(args.end(), {"--ro-bind", x, x});
  if (mount_proc) args.insert(args.end(), {"--proc", "/proc"});
  return args;
}

// The paths a program outside the system folders needs in order to run, chosen as wide as
// bindable_folder permits. /opt/app/bin/tool brings in /opt/app with its libraries and data.
// /home/ann/bin/tool, with /home/ann as a home, brings in the file alone, because both its folder
// and the one above are refused.
std::vector<std::string> program_binds(const std::string& program) {
  std::vector<std::string> candidates{program};
  // A program reached through a link needs the link's target inside as well, so both places are
  // looked at.
  if (auto resolved = canonical(program); resolved && *resolved != program) candidates.push_back(*resolved);
  std::vector<std::string> out;
  auto add = [&](const std::string& path) {
    // Skips a path that an earlier bind already covers.
    for (const std::string& have : out)
      if (starts_with_component(path, have)) return;
    out.push_back(path);
  };
  for (const std::string& p : candidates) {
    if (std::ranges::any_of(kSystemPrefixes, [&](const char* prefix) { return starts_with_component(p, prefix); }))
      continue;
    const std::string d = parent_of(p);
    if (d.empty()) {
      add(p);
    } else if (name_of(d) == "bin") {
      const std::string x = parent_of(d);
      if (bindable_folder(x)) {
        add(x);
      } else if (bindable_folder(d)) {
        // For /home/ann/.local/bin/tool the folder above is a direct child of the home and is
        // refused. If the bin folder passes, it is bound with just /home/ann/.local/lib and
        // /home/ann/.local/share/tool, where those exist and pass too.
        add(d);
        if (bindable_folder(x + "/lib")) add(x + "/lib");
        const std::string share = x + "/share/" + name_of(p);
        if (exists(share) && bindable_folder(share)) add(share);
      } else {
        add(p);
      }
    } else if (bindable_folder(d)) {
      add(d);
    } else {
      add(p);
    }
  }
  return out;
}

std::vector<std::string> thumbnailer_sandbox_args(const std::string& private_dir, const std::string& input,
                                                  const std::string& inside_input, const std::vector<std::string>& extra,
                                                  bool mount_proc) {
  std::vector<std::string> args = base_binds(extra, mount_proc);
  // The input is bound after the private folder because its inside path lies under /tmp: mounted
  // earlier, it would be hidden. The private folder is bound writable, so what the program writes
  // to /tmp lands there, while the input stays read-only.
  args.insert(args.end(), {"--dev", "/dev", "--chdir", "/", "--setenv", "GIO_USE_VFS", "local", "--setenv", "HOME",
                           "/tmp", "--setenv", "TMPDIR", "/tmp", "--unshare-all", "--die-with-parent", "--new-session",
                           "--bind", private_dir, "/tmp", "--ro-bind", input, inside_input});
  return args;
}

// None only when bubblewrap is not installed. Unlike a thumbnailer's, this /tmp is an empty one in
// memory, so nothing written there remains after the run.
std::optional<std::vector<std::string>> sandboxed_program_command(const std::string& program, bool mount_proc,
                                                                 const std::vector<std::string>& extra) {
  const std::string bwrap = found_in_path("bwrap");
  if (bwrap.empty()) return std::nullopt;
  std::vector<std::string> binds = program_binds(program);
  for (const std::string& path : extra) {
    struct stat st {};
    // Relative and missing paths are passed over, as one bind that fails would stop the whole
    // command.
    if (!g_path_is_absolute(path.c_str()) || stat(path.c_str(), &st) != 0) continue;
    if (std::ranges::none_of(binds, [&](const std::string& have) { return starts_with_component(path, have); }))
      binds.push_back(path);
  }
  // The fresh /tmp comes first: mounted after the binds it would hide a program kept under /tmp.
  std::vector<std::string> argv{bwrap, "--tmpfs", "/tmp"};
  auto common = base_binds(binds, mount_proc);
  argv.insert(argv.end(), common.begin(), common.end());
  argv.insert(argv.end(), {"--dev", "/dev", "--chdir", "/", "--setenv", "GIO_USE_VFS", "local",
                           "--setenv", "HOME", "/tmp", "--setenv", "TMPDIR", "/tmp", "--unshare-all",
                           "--die-with-parent", "--new-session", "--", program});
  return argv;
}

std::vector<std::string> build_sandboxed_command(const SandboxRunner& runner, const std::vector<std::string>& words,
                                                 const std::string& input, const std::string& private_dir,
                                                 std::int32_t size) {
  // The program sees "photo.png" as "/tmp/tidewell-item.png": the ending is kept for programs that
  // go by it, and the user's own path and name are not in the words it is given.
  const std::string inside = "/tmp/tidewell-item" + sandbox_input_suffix(input);
  const std::string inside_uri = "file://" + inside;
  const std::string size_text = std::to_string(size);
  const PercentCode codes[] = {{'i', inside}, {'u', inside_uri}, {'o', kSandboxOutput}, {'s', size_text}};
  std::vector<std::string> expanded;
  for (const std::string& word : words) expanded.push_back(expand_percent_codes(word, codes));
  std::vector<std::string> extra;
  if (!expanded.empty()) {
    std::string& program = expanded.front();
    if (program.starts_with('/')) {
      extra = program_binds(program);
    } else if (program.find('/') == std::string::npos) {
      // A bare name is replaced by its full path here, where the user's PATH applies; the run
      // itself gets a short fixed PATH. A name with a slash that does not begin with one is left
      // as it is and brings no binds.
      if (std::string found = found_in_path(program.c_str()); !found.empty()) {
        program = found;
        extra = program_binds(program);
      }
    }
  }
  std::vector<std::string> argv = limits_prefix(runner.limits);
  argv.push_back(runner.bwrap);
  auto args = thumbnailer_sandbox_args(private_dir, input, inside, extra, runner.mount_proc);
  argv.insert(argv.end(), args.begin(), args.end());
  // Ends bwrap's own options, so a program's words that begin with a dash are not read as such.
  argv.emplace_back("--");
  argv.insert(argv.end(), expanded.begin(), expanded.end());
  return argv;
}

// Returns the child's pid, which the caller must reap, or the error number of a start that failed.
// The strings of argv and env are used in place, not copied; that works because this call does not
// return before the child has execed or ended.
ProgramStart start_program(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in,
                           int out, const char* folder) {
  if (argv.empty()) return std::unexpected(EINVAL);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  ChildStart start;
  start.in = in;
  start.out = out;
  start.folder = folder;
  // Less than argv.size(), since a prefix with nothing after it gives 0; argv[first] below relies
  // on this.
  const std::size_t first = apply_limits_prefix(argv, start);
  for (std::size_t i = first; i < argv.size(); ++i) start.argv.push_back(const_cast<char*>(argv[i].c_str()));
  start.argv.push_back(nullptr);
  start.envp = envp.data();
  const std::string& program = argv[first];
  // The full paths are put together here because the child must not allocate memory. A name
  // without a slash is looked for in these three folders, not in the user's PATH.
  if (program.find('/') != std::string::npos) {
    start.programs.push_back(program);
  } else {
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) start.programs.push_back(std::string(dir) + "/" + program);
  }
  // The child runs on its own stack in this process's memory until its exec (no copy of the
  // parent's page tables, which a large program pays for at every fork), with every signal held.
  constexpr std::size_t kChildStack = 256 * 1024;
  std::vector<std::uint8_t> stack(kChildStack);
  sigset_t all;
  sigfillset(&all);
  // Saves the old mask in start.mask, from which the child and this thread each restore their own.
  // With signals held, no handler of the parent can run in the child on the shared memory.
  pthread_sigmask(SIG_SETMASK, &all, &start.mask);
  // The stack grows downwards, so the child gets its upper end. CLONE_VFORK holds this thread
  // until the child execs or exits, which keeps `start` and `stack` valid for as long as the child
  // uses them.
  const pid_t pid = clone(start_child, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  pthread_sigmask(SIG_SETMASK, &start.mask, nullptr);
  if (pid < 0) return std::unexpected(errno);
  // Started but never exec'd (a missing program): reaped here, the caller gets the reason.
  if (start.exec_error != 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(start.exec_error);
  }
  return pid;
}

// The result is the raw status from waitpid, not an exit code. None means that the program did not
// start, was cancelled or ran out of time.
std::optional<int> run_thumbnailer_command(const std::vector<std::string>& argv, bool pass_runtime_dir,
                                           GCancellable* cancellable, std::uint64_t timeout_seconds, int out) {
  if (argv.empty()) return std::nullopt;
  std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin"};
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const std::string_view name = entry.substr(0, entry.find('='));
    if (!g_utf8_validate_len(name.data(), name.size(), nullptr)) continue;
    // Of the user's environment only the language settings are passed on, beside the fixed PATH
    // and, when asked for, the runtime folder.
    if (name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_")) env.emplace_back(entry);
  }
  if (pass_runtime_dir) env.push_back(std::string("XDG_RUNTIME_DIR=") + g_get_user_runtime_dir());
  const pid_t pid = start_program(argv, env, -1, out, nullptr).value_or(-1);
  if (pid < 0) return std::nullopt;
  setpgid(pid, pid);  // both sides, so the group exists before any kill
  // The pidfd turns each 50 ms pause into a wait that ends as soon as the child does: a short
  // run is not rounded up to the next pause. Cancellation and the deadline are still looked at
  // every 50 ms at the latest.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // Measured on the monotonic clock, so a change of the system time neither shortens nor extends
  // the run.
  const std::int64_t deadline = g_get_monotonic_time() + std::int64_t(timeout_seconds) * G_USEC_PER_SEC;
  for (;;) {
    int status = 0;
    // Looked at before the deadline, so a program that has already ended gives its status even
    // when time has just run out.
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (pidfd >= 0) close(pidfd);
      return status;
    }
    const bool cancelled = cancellable != nullptr && g_cancellable_is_cancelled(cancellable);
    const std::int64_t now = g_get_monotonic_time();
    if (cancelled || now >= deadline) {
      // The negative pid addresses the whole process group; if that fails, the child alone is
      // killed. The wait that follows reaps it, so no zombie is left.
      if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (pidfd >= 0) close(pidfd);
      return std::nullopt;
    }
    if (pidfd >= 0) {
      struct pollfd child {pidfd, POLLIN, 0};
      // Rounded up to whole milliseconds: with 1 microsecond left the wait is 1 ms, not 0, which
      // would make the loop spin until the deadline.
      const auto wait_ms = static_cast<int>(std::min<std::int64_t>(50, (deadline - now + 999) / 1000));
      poll(&child, 1, wait_ms);  // an interrupted wait only looks again sooner
      continue;
    }
    // Without a pidfd, as on a kernel that lacks the call, the loop sleeps the full 50 ms. An
    // interrupted sleep goes on with the time that was left.
    struct timespec wait {0, 50'000'000}, left {};
    while (nanosleep(&wait, &left) != 0 && errno == EINTR) wait = left;
  }
}

PrivateTempDir::~PrivateTempDir() {
  // An empty path means that there is no folder to remove.
  if (!path_.empty()) remove_private_dir_logged(path_);
}

std::optional<PrivateTempDir> make_private_temp_dir() {
  const std::string tmp = g_get_tmp_dir();
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Padded to eight digits, so 0x2a becomes "0000002a"; the search for leftovers skips names of
    // any other length.
    std::string path = std::format("{}/{}{:08x}", tmp, kPrivatePrefix, g_random_int());
    // mkdir fails on a name already taken, so success means a new folder that only this user can
    // enter. A taken name leads to another draw, up to 8 in all; other errors end the attempt.
    if (mkdir(path.c_str(), 0700) == 0) return PrivateTempDir(std::move(path));
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Tells whether nothing is left at `path`, which must not end in a slash, as its last part would
// then be empty. A link standing there is removed itself and its target left alone.
bool remove_private_tree(const std::string& path) {
  const std::string parent = parent_of(path);
  const std::string name = name_of(path);
  // The parent is only a place to work from: a folder that may not be listed still serves.
  const int up = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  // Without a parent to reach it through, nothing can be there that a status read can find.
  if (up < 0) return ::stat(path.c_str(), &st) != 0;
  bool gone = false;
  if (fstatat(up, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
    // Anything but a folder (or a path whose status cannot be read) goes as a file; when that
    // fails, nothing is left only if the path cannot be read even through a link.
    gone = unlinkat(up, name.c_str(), 0) == 0 || fstatat(up, name.c_str(), &st, 0) != 0;
  } else {
    give_owner_rights(up, name.c_str());
    const int dir = openat(up, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
      remove_below(dir, 0);
      close(dir);
    }
    // Decides the result by itself: the folder cannot be removed while anything remains in it, so
    // the result of remove_below is not needed.
    gone = unlinkat(up, name.c_str(), AT_REMOVEDIR) == 0;
  }
  close(up);
  return gone;
}

void remove_private_dir_logged(const std::string& path) {
  if (!remove_private_tree(path))
    g_log("tidewell", G_LOG_LEVEL_WARNING, "%s", ("A thumbnailer's folder could not be removed: " + path).c_str());
}

// True for "/opt/office/program/soffice", also with doubled slashes before the name, but not for
// "/usr/bin/soffice": the path is judged as written, and a link is not resolved to its target's
// folder.
bool is_soffice_program(const std::string& path) {
  const std::string_view whole = path;
  const auto slash = whole.rfind('/');
  if (slash == std::string_view::npos || whole.substr(slash + 1) != "soffice") return false;
  std::string_view folder = whole.substr(0, slash);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  const auto up = folder.rfind('/');
  if (folder.substr(up == std::string_view::npos ? 0 : up + 1) != "program") return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void remove_stale_private_dirs() {
  const std::string tmp = g_get_tmp_dir();
  DIR* dir = opendir(tmp.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // The length and the digits are checked as well as the prefix, so other folders that merely
    // begin alike are kept.
    if (!name.starts_with(kPrivatePrefix) || name.size() != std::strlen(kPrivatePrefix) + 8) continue;
    const std::string_view digits = name.substr(std::strlen(kPrivatePrefix));
    if (!std::ranges::all_of(digits, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Links and other users' folders in the shared temporary folder are passed over.
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    // A folder changed within the last 120 seconds may belong to a run still going on in another
    // process, so it is kept.
    if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec >= 1'000'000'000 || st.st_mtime > now - 120) continue;
    stale.emplace_back(name);
  }
  closedir(dir);
  // Removed only after the listing is closed; what cannot be removed is left without a message.
  for (const std::string& name : stale) (void)remove_private_tree(tmp + "/" + name);
}

// Runs "true" through the same building and starting steps as a real thumbnailer, so a refused
// limit, scope, bind or namespace shows up here as a failure.
bool probe_sandbox(const SandboxRunner& runner) {
  auto dir = make_private_temp_dir();
  if (!dir) return false;
  const std::string probe = dir->path() + "/probe";
  // The file exists only to be bound as the input, which bwrap requires to be there.
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  const auto argv = build_sandboxed_command(runner, {"true"}, probe, dir->path(), 0);
  GCancellable* cancel = g_cancellable_new();
  auto status = run_thumbnailer_command(argv, runner.pass_runtime_dir(), cancel, 30);
  g_object_unref(cancel);
  // A raw status of 0 means exit code 0 and no ending signal.
  return status && *status == 0;
}

// Strongest limits first. The scope needs env as well as systemd-run, because its prefix uses
// both, while prlimit and nice may each be missing. Unlimited is always added, so the list is
// never empty, and detect_thumbnailer_sandbox relies on that when it reads the first entry.
std::vector<ResourceLimits> sandbox_limit_candidates(const std::optional<std::string>& systemd_run,
                                                     const std::optional<std::string>& env,
                                                     const std::optional<std::string>& prlimit,
                                                     const std::optional<std::string>& nice) {
  std::vector<ResourceLimits> out;
  if (systemd_run && env) out.emplace_back(SystemdScope{*systemd_run, *env, prlimit, nice});
  if (prlimit || nice) out.emplace_back(PerProcess{prlimit, nice});
  out.emplace_back(Unlimited{});
  return out;
}

std::optional<SandboxRunner> first_working_sandbox(const std::vector<ResourceLimits>& candidates,
                                                   const std::string& bwrap,
                                                   const std::function<bool(const SandboxRunner&)>& probe) {
  // Each kind of limit is tried with /proc and then without it before a weaker kind gets its turn:
  // a limited sandbox without /proc is preferred to an unlimited one that has it. Three candidates
  // mean at most six probes.
  for (const ResourceLimits& limits : candidates)
    for (bool proc : {true, false})
      if (SandboxRunner runner{bwrap, limits, proc}; probe(runner)) return runner;
  return std::nullopt;
}

// Blocks while it probes, and a single probe may take up to 30 seconds. None means that the
// desktop's thumbnailers are not to be started.
std::optional<SandboxRunner> detect_thumbnailer_sandbox() {
  remove_stale_private_dirs();
  const std::string bwrap = found_in_path("bwrap");
  if (bwrap.empty()) {
    g_log("tidewell", G_LOG_LEVEL_MESSAGE, "%s",
          "bubblewrap is not installed: the desktop's thumbnailers are not started");
    return std::nullopt;
  }
  const auto candidates = sandbox_limit_candidates(optional_program("systemd-run"), optional_program("env"),
                                                   optional_program("prlimit"), optional_program("nice"));
  if (auto runner = first_working_sandbox(candidates, bwrap, probe_sandbox)) {
    // Reported only when a scope was among the candidates and did not work, not when systemd-run
    // or env was missing from the start.
    if (std::holds_alternative<PerProcess>(runner->limits) && std::holds_alternative<SystemdScope>(candidates.front()))
      g_log("tidewell", G_LOG_LEVEL_DEBUG, "%s", "No systemd user scope for the thumbnailers: their limits apply to each process");
    if (std::holds_alternative<Unlimited>(runner->limits))
      g_log("tidewell", G_LOG_LEVEL_WARNING, "%s",
            "The thumbnailers' resource limits could not be applied (systemd-run, prlimit and nice are missing or "
            "refused): they run within their timeout alone");
    return runner;
  }
  g_log("tidewell", G_LOG_LEVEL_WARNING, "%s",
        "bubblewrap cannot make its sandbox here (a kernel or AppArmor setting may forbid user namespaces): the "
        "desktop's thumbnailers are not started");
  return std::nullopt;
}

}  // namespace tw
