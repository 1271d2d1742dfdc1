/*
 * Lists RAR archives and reads their members by running external tools in a sandbox where one can
 * be made. With bsdtar, a detached thread feeds it the archive, and the pax TAR it writes is
 * listed and read by TarReader; without it, lsar lists a local file and unar writes out one member
 * per run. RarReader::open picks the road and records it in the RarArchive, and open_member and
 * RarMemberReader::read follow that record. The feeder thread has no caller to return an error to,
 * so it leaves its failure in a shared FeedFailureSlot, which is looked at before a TAR error is
 * reported.
 */
#include "tw-core/archive/rar.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include <zlib.h>

#include "tw-core/archive/source_io.hpp"
#include "tw-core/archive/tar.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/sandbox/sandbox.hpp"

namespace tw {

namespace {

using Failure = std::unexpected<ArchiveError>;
Failure fail(ArchiveError::Kind kind) { return Failure(ArchiveError::of(kind)); }

constexpr std::size_t kPiece = 65'536;
constexpr int kPipeBytes = 1 << 20;  // the largest an unprivileged process may ask for by default

// The words put in front of a tool's command line: prlimit and nice each set their value and then
// run what follows their "--", so the two chain. One that is not installed is left out. The list
// is built once, at the first call.
const std::vector<std::string>& resource_limit_prefix() {
  // Never destroyed: worker threads may still read it while the process exits.
  static const auto& prefix = *new std::vector<std::string>([] {
    std::vector<std::string> out;
    if (auto prlimit = canonical_tool_path("prlimit")) {
      struct rlimit data{};
      // A hard limit below this value wins, because an unprivileged process cannot raise its hard
      // limit and prlimit would fail instead of running the tool. With a hard limit of 1000000000
      // the option becomes --data=1000000000.
      std::uint64_t limit = 2'147'483'648u;
      if (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_max != RLIM_INFINITY)
        limit = std::min<std::uint64_t>(limit, data.rlim_max);
      out.insert(out.end(), {*prlimit, "--data=" + std::to_string(limit), "--core=0", "--"});
    }
    if (auto nice = canonical_tool_path("nice")) out.insert(out.end(), {*nice, "-n", "10", "--"});
    return out;
  }());
  return prefix;
}

// A child of its own process group with the standard streams the caller asks for.
struct ToolProcess {
  // 0 until a child has been started; kill_group() and stop() then send no signal.
  GPid pid = 0;
  int in = -1;
  int out = -1;
  // Once the child is reaped the kernel may give its pid to another process, so no signal may be
  // sent to it after this is set.
  bool reaped = false;

  ToolProcess() = default;
  // Not copyable: two objects would close the same descriptors and wait for the same child.
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  ~ToolProcess() { stop(); }

  // With `input_fd` the child reads that file; otherwise, with `with_input`, a pipe of ours.
  std::expected<void, IoError> start(const std::vector<std::string>& argv, bool with_input, int input_fd = -1) {
    int from_child[2] = {-1, -1};
    int to_child[2] = {-1, -1};
    // O_CLOEXEC keeps these ends out of other children started meanwhile; a stray copy of a write
    // end would keep its reader from ever seeing the end of the data.
    if (pipe2(from_child, O_CLOEXEC) != 0) return std::unexpected(IoError::last_os_error());
    if (with_input && input_fd < 0 && pipe2(to_child, O_CLOEXEC) != 0) {
      const IoError failure = IoError::last_os_error();
      ::close(from_child[0]);
      ::close(from_child[1]);
      return std::unexpected(failure);
    }
    const ProgramStart started = start_program(argv, {"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"},
                                               input_fd >= 0 ? input_fd : to_child[0], from_child[1], "/");
    ::close(from_child[1]);
    // The child has its own copies of these ends. Ours must go, or reading `out` would not end
    // when the tool exits, and writing to `in` would not fail with EPIPE once it has gone.
    if (to_child[0] >= 0) ::close(to_child[0]);
    if (!started) {
      ::close(from_child[0]);
      if (to_child[1] >= 0) ::close(to_child[1]);
      // Set only after the closes above, which may themselves change errno, because
      // last_os_error() reads it.
      errno = started.error();
      return std::unexpected(IoError::last_os_error());
    }
    pid = *started;
    out = from_child[0];
    in = to_child[1];
    return {};
  }
  // The negative pid signals the whole process group; the second kill reaches the child itself
  // even if no group bears its pid. The child still has to be reaped by wait().
  void kill_group() const {
    if (pid > 0 && !reaped) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
  }
  // The exit status, once.
  std::expected<int, IoError> wait() {
    // This is the raw wait status, not an exit code: callers pass it to
    // g_spawn_check_wait_status(). A signal that interrupts the wait only restarts it.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return std::unexpected(IoError::last_os_error());
    }
    reaped = true;
    return status;
  }
  // May be called repeatedly, since closed descriptors become -1 and a reaped child is skipped.
  // The kill comes before the wait, which would otherwise last as long as the tool chooses to run.
  void stop() {
    if (in >= 0) ::close(std::exchange(in, -1));
    if (out >= 0) ::close(std::exchange(out, -1));
    if (pid > 0 && !reaped) {
      kill_group();
      (void)wait();
    }
  }
};

// Waits for `fd` (for reading or writing) or the cancellable, whichever comes first.
bool wait_for(int fd, short events, GCancellable* cancellable) {
  GPollFD cancel{};
  // Without a descriptor to poll for the cancellable, only `fd` is waited for, and a cancel is
  // noticed once that wait ends.
  const bool pollable = cancellable != nullptr && g_cancellable_make_pollfd(cancellable, &cancel);
  for (;;) {
    struct pollfd fds[2]{{fd, events, 0}, {pollable ? cancel.fd : -1, POLLIN, 0}};
    const int rc = ::poll(fds, pollable ? 2 : 1, -1);
    if (rc < 0 && errno == EINTR) continue;
    // A successful g_cancellable_make_pollfd() must be matched by one release. Interrupted polls
    // loop back above without releasing, so the descriptor stays valid for them.
    if (pollable) g_cancellable_release_fd(cancellable);
    // False means cancelled, even if `fd` is ready as well. A poll error or a hang-up gives true,
    // and the caller's own read or write then meets the condition.
    return !g_cancellable_is_cancelled(cancellable);
  }
}

// Ended means that nothing is left to feed, be it at the end of the file, after a stored cancel or
// because the tool stopped reading. ReadOnward asks the caller to go on with plain reads.
enum class Spliced : std::uint8_t { Ended, ReadOnward };

// A local file goes into the pipe by splice, the same pieces with no copy through this process:
// bsdtar reads the page cache's own pages. Where the file system cannot splice, the caller reads
// on from where this stopped.
Spliced splice_local_file(ReadSource& source, int into, GCancellable* cancellable, FeedFailureSlot& slot) {
  const int from = source.local_fd();
  if (from < 0) return Spliced::ReadOnward;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) {
      slot.store(ArchiveError::of(ArchiveError::Kind::Cancelled));
      return Spliced::Ended;
    }
    if (!wait_for(into, POLLOUT, cancellable)) {
      slot.store(ArchiveError::of(ArchiveError::Kind::Cancelled));
      return Spliced::Ended;
    }
    // With null offsets splice uses and advances the file's own position, which is what lets plain
    // reads continue at the right byte. The piece size bounds one call, so the cancellable is
    // looked at again between pieces.
    const ssize_t n = ::splice(from, nullptr, into, nullptr, kPiece, SPLICE_F_MOVE);
    if (n == 0) return Spliced::Ended;
    if (n > 0) continue;
    if (errno == EINTR || errno == EAGAIN) continue;
    // bsdtar stopped reading: its exit status tells what happened.
    if (errno == EPIPE) return Spliced::Ended;
    // Anything else, a read failure among them, is met again and told by the plain road.
    return Spliced::ReadOnward;
  }
}

// Runs on its own thread and owns `into`: the close at the end is reached on every path and is how
// the tool learns that its input is complete. The arguments are held by value because the stream
// that started the thread may be gone before it ends.
void feed_rar_to_bsdtar(ArchiveSource source, std::string location, int into, Ref<GCancellable> cancellable,
                        std::shared_ptr<FeedFailureSlot> slot) {
  // The tool may stop reading at any time: a closed pipe is an EPIPE here, not a signal.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask belongs to this thread alone, so the rest of the process keeps its own handling of
  // SIGPIPE.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  auto opened = source(location, cancellable.get());
  if (!opened) {
    slot->store(opened.error());
  } else if (splice_local_file(*opened, into, cancellable.get(), *slot) == Spliced::ReadOnward) {
    std::vector<std::uint8_t> buffer(kPiece);
    for (;;) {
      if (g_cancellable_is_cancelled(cancellable.get())) {
        slot->store(ArchiveError::of(ArchiveError::Kind::Cancelled));
        break;
      }
      auto n = read_up_to(*opened, buffer);
      if (!n) {
        slot->store(archive_error_from_io_failure(n.error()));
        break;
      }
      if (*n == 0) break;
      bool written = true;
      // A pipe may take only part of a piece: if 40000 of 65536 bytes go in, the next write starts
      // at 40000 with 25536 left.
      for (std::size_t done = 0; done < *n && written;) {
        if (!wait_for(into, POLLOUT, cancellable.get())) {
          slot->store(ArchiveError::of(ArchiveError::Kind::Cancelled));
          written = false;
          break;
        }
        const ssize_t w = ::write(into, buffer.data() + done, *n - done);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A failed write is not stored in the slot; the loop just ends, and the tool's exit status
        // decides what is reported.
        if (w <= 0) written = false;
        else done += static_cast<std::size_t>(w);
      }
      if (!written) break;
    }
  }
  ::close(into);
}

// The pax TAR stream that bsdtar writes of the archive it is fed; started at its first read.
class RarPaxStream final : public ByteReader {
 public:
  RarPaxStream(std::string bsdtar, ArchiveSource source, std::string location, Ref<GCancellable> cancellable,
               std::shared_ptr<FeedFailureSlot> slot)
      : bsdtar_(std::move(bsdtar)),
        source_(std::move(source)),
        location_(std::move(location)),
        cancellable_(std::move(cancellable)),
        slot_(std::move(slot)) {}

  // Returns 0 for an empty buffer, or at the end of a stream whose tool exited successfully. A
  // later call after the end keeps returning 0.
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    if (finished_ || buffer.empty()) return 0;
    if (!process_) {
      process_ = std::make_unique<ToolProcess>();
      if (auto started = process_->start(
              sandboxed_tool_command(bsdtar_, {"-c", "-P", "-f", "-", "--format", "pax", "@-"}), true);
          !started)
        return std::unexpected(started.error());
      // Pipes of 1 MiB rather than 64 KiB: the feeder, bsdtar and this reader each move many
      // blocks per wake-up instead of taking turns at every block.
      for (const int end : {process_->in, process_->out}) (void)::fcntl(end, F_SETPIPE_SZ, kPipeBytes);
      // The feeder thread takes over this descriptor. Leaving -1 behind keeps ToolProcess from
      // closing it too, by which time the number could belong to another file.
      const int into = std::exchange(process_->in, -1);
      // Nobody joins this thread. If the stream is destroyed early, ToolProcess kills the tool,
      // the pipe loses its reader and the feeder's next write fails, which ends it.
      std::thread(
          [source = source_, location = location_, into, cancellable = cancellable_, slot = slot_]() mutable {
            pthread_setname_np(pthread_self(), "rar-feed");
            feed_rar_to_bsdtar(std::move(source), std::move(location), into, std::move(cancellable),
                               std::move(slot));
          })
          .detach();
    }
    for (;;) {
      if (!wait_for(process_->out, POLLIN, cancellable_.get())) {
        // A stalled tool must not hold the worker: the whole group goes.
        process_->kill_group();
        // wait_for() fails only on a cancel, so check_cancelled() normally supplies the error;
        // Other stands in if it has none.
        return std::unexpected(check_cancelled(cancellable_.get()).value_or(IoError::of_kind(IoErrorKind::Other)));
      }
      const ssize_t n = ::read(process_->out, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(IoError::last_os_error());
      if (n > 0) return static_cast<std::size_t>(n);
      break;
    }
    ::close(std::exchange(process_->out, -1));
    // The end of the output does not prove success, since a tool that fails halfway closes its
    // pipe as well. The exit status is therefore checked before 0 is returned.
    auto status = process_->wait();
    // Set before the status is judged, so that a read after a failure does not wait again for a
    // child already reaped.
    finished_ = true;
    if (!status) return std::unexpected(status.error());
    if (!g_spawn_check_wait_status(*status, nullptr))
      return std::unexpected(IoError::with_text(IoErrorKind::InvalidData, "bsdtar could not read the archive"));
    return 0;
  }

 private:
  std::string bsdtar_;
  ArchiveSource source_;
  std::string location_;
  Ref<GCancellable> cancellable_;
  // Filled by the feeder thread and not read in this class: RarReader and RarMemberReader hold the
  // same slot and consult it.
  std::shared_ptr<FeedFailureSlot> slot_;
  // Null until the first read with a non-empty buffer.
  std::unique_ptr<ToolProcess> process_;
  bool finished_ = false;
};

// Finds out by trial whether bwrap works here, since an installed bwrap can still be refused the
// namespaces it needs. It runs `true` inside the sandbox once per process; concurrent first
// callers wait for that one result.
const std::optional<std::string>& probe_bwrap() {
  // Never destroyed: worker threads may still read it while the process exits.
  static const auto& sandbox = *new std::optional<std::string>([]() -> std::optional<std::string> {
    auto bwrap = canonical_tool_path("bwrap");
    auto truth = canonical_tool_path("true");
    if (!bwrap || !truth) return std::nullopt;
    std::vector<std::string> argv = bwrap_arguments(*bwrap, *truth);
    argv.push_back(*truth);
    // These pointers borrow from the strings in `argv`, which must stay unchanged until the spawn
    // returns. The null pointer added below ends the list.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    gint status = -1;
    // Without a flag for it, the trial's standard input is /dev/null as well.
    const bool ran = g_spawn_sync("/", args.data(), nullptr,
                                  GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                  nullptr, nullptr, nullptr, nullptr, &status, nullptr);
    if (ran && g_spawn_check_wait_status(status, nullptr)) return bwrap;
    g_log("tidewell", G_LOG_LEVEL_WARNING, "%s",
          "bubblewrap cannot make its sandbox here: RAR archives are read without it");
    return std::nullopt;
  }());
  return sandbox;
}

// Reads what the tool writes, with the cancellable polled beside the pipe; a cancel kills the
// tool's process group. At most `limit` bytes are kept; `overflow` says whether more came.
std::expected<std::string, IoError> read_tool_output(ToolProcess& process, std::size_t limit, bool& overflow,
                                                     GCancellable* cancellable) {
  std::string out;
  std::vector<char> buffer(kPiece);
  overflow = false;
  for (;;) {
    if (!wait_for(process.out, POLLIN, cancellable)) {
      // The child is only killed here; reaping it is left to the caller, which needs its status.
      process.kill_group();
      return std::unexpected(check_cancelled(cancellable).value_or(IoError::of_kind(IoErrorKind::Other)));
    }
    const ssize_t n = ::read(process.out, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(IoError::last_os_error());
    if (n == 0) return out;
    out.append(buffer.data(), static_cast<std::size_t>(n));
    // Exactly `limit` bytes are no overflow; one more byte sets the flag, and the excess of the
    // last piece is cut off. The tool may still be writing at that point, so the caller has to
    // kill it.
    if (out.size() > limit) {
      overflow = true;
      out.resize(limit);
      return out;
    }
  }
}

}  // namespace

// One member that unar writes to its standard output.
struct UnarMember {
  ToolProcess process;
  // Bytes still to be delivered, counted down from the size in the listing.
  std::uint64_t left = 0;
  // Running CRC-32 of the bytes delivered so far; 0 is zlib's starting value.
  std::uint32_t crc = 0;
  // Empty when the listing gave no checksum, in which case none is compared.
  std::optional<std::uint32_t> expected_crc;
};

// The bytes of one member in an unnamed memory file, written while the listing passed them.
struct KeptRarMember {
  UniqueFd fd;
  // Position in the listing's members; open_member() serves the copy for this index alone.
  std::size_t index = 0;
  std::uint64_t size = 0;
  // Must equal `size` when the listing ends, or the copy is dropped.
  std::uint64_t written = 0;
};

namespace {

// Lists the archive from lsar's JSON. The opened file becomes the tool's standard input, so the
// sandbox needs no path to the archive, but the location must have a local or FUSE path to open.
std::expected<RarArchive, ArchiveError> open_through_lsar(const std::string& lsar, const std::string& unar,
                                                          std::string_view location, std::size_t max_members,
                                                          Ref<GCancellable> cancellable) {
  const auto path = local_or_fuse_path(location);
  if (!path) return fail(ArchiveError::Kind::RarRemoteNeedsBsdtar);
  UniqueFd file(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return Failure(archive_error_from_io_failure(IoError::last_os_error()));
  ToolProcess process;
  if (auto started = process.start(sandboxed_tool_command(lsar, {"-nr", "-j", "/dev/stdin"}, true), true, file.get());
      !started)
    return Failure(archive_error_from_io_failure(started.error()));
  bool overflow = false;
  auto output = read_tool_output(process, 67'108'864, overflow, cancellable.get());
  // A tool whose output is no longer read can block on a full pipe for good, so it must be killed
  // before the wait.
  if (!output || overflow) process.kill_group();
  auto status = process.wait();
  if (!status) return Failure(archive_error_from_io_failure(status.error()));
  // The order of these checks matters: a cancel or an overflow has killed the tool, and looking at
  // its exit status first would report either one as an unreadable archive.
  if (g_cancellable_is_cancelled(cancellable.get())) return fail(ArchiveError::Kind::Cancelled);
  if (!output) return Failure(archive_error_from_io_failure(output.error()));
  if (overflow) return fail(ArchiveError::Kind::NamesTooLong);
  if (!g_spawn_check_wait_status(*status, nullptr)) return fail(ArchiveError::Kind::RarUnreadable);
  auto parsed = parse_lsar_json(*output, max_members);
  if (!parsed) return Failure(parsed.error());
  RarArchive archive;
  // The cancellable is copied here and moved only in the next statement. On this road the members
  // live in `lsar`, and `listing` carries just the cancellable.
  archive.lsar = LsarListing{std::move(parsed->first), std::move(parsed->second), unar, *path, cancellable};
  archive.listing.cancellable = std::move(cancellable);
  return archive;
}

}  // namespace

// The first failure is kept and later ones are dropped. The mutex is needed because the feeder
// thread stores while a reader may be asking.
void FeedFailureSlot::store(ArchiveError error) {
  std::lock_guard lock(mutex);
  if (!failure) failure = std::move(error);
}

std::optional<ArchiveError> FeedFailureSlot::get() {
  std::lock_guard lock(mutex);
  return failure;
}

// One slot serves successive runs of bsdtar, so it is emptied before a new run, or an old failure
// would be blamed on it.
void FeedFailureSlot::clear() {
  std::lock_guard lock(mutex);
  failure.reset();
}

// Follows links to the real file, so the path can be compared with the folders that the sandbox
// binds. Empty when the program is not in PATH or cannot be resolved. The two strings come from
// different allocators, hence g_free() for one and free() for the other.
std::optional<std::string> canonical_tool_path(const std::string& name) {
  char* found = g_find_program_in_path(name.c_str());
  if (found == nullptr) return std::nullopt;
  char* real = ::realpath(found, nullptr);
  g_free(found);
  if (real == nullptr) return std::nullopt;
  std::string out = real;
  std::free(real);
  return out;
}

// Builds the command up to and including the "--" after which the caller appends the tool. Host
// folders are bound read-only, and the archive's own folder is not among them.
std::vector<std::string> bwrap_arguments(const std::string& bwrap, const std::string& tool, bool system_config) {
  std::vector<std::string> out{bwrap, "--ro-bind", "/usr", "/usr"};
  for (const char* path : {"/etc/ld.so.cache", "/etc/alternatives", "/nix/store", "/run/current-system"})
    out.insert(out.end(), {"--ro-bind-try", path, path});
  // Where such a folder is a link it is made again as a link: /bin pointing to usr/bin gives
  // "--symlink usr/bin /bin". A real folder is bound, and an absent one is skipped.
  for (const char* path : {"/bin", "/sbin", "/lib", "/lib32", "/lib64"}) {
    char target[PATH_MAX];
    // readlink() adds no terminating null, so the string is built from the returned length. It
    // fails for a path that is not a link.
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    if (n >= 0) {
      out.insert(out.end(), {"--symlink", std::string(target, static_cast<std::size_t>(n)), path});
    } else if (::access(path, F_OK) == 0) {
      out.insert(out.end(), {"--ro-bind", path, path});
    }
  }
  // A tool outside the folders bound above has to be bound by itself: /opt/bin/unar gets its own
  // entry, /usr/bin/unar needs none.
  if (!tool.starts_with("/usr/") && !tool.starts_with("/nix/store/") && !tool.starts_with("/run/current-system/"))
    out.insert(out.end(), {"--ro-bind", tool, tool});
  if (system_config) {
    // GNUstep starts only with an account list to read, and gives dates in the zone that
    // /etc/timezone or the link /etc/localtime names; nothing else of /etc is needed.
    out.insert(out.end(), {"--ro-bind-try", "/etc/passwd", "/etc/passwd", "--ro-bind-try", "/etc/timezone",
                           "/etc/timezone"});
    char zone[PATH_MAX];
    const ssize_t n = ::readlink("/etc/localtime", zone, sizeof zone - 1);
    if (n >= 0)
      out.insert(out.end(), {"--symlink", std::string(zone, static_cast<std::size_t>(n)), "/etc/localtime"});
    else
      out.insert(out.end(), {"--ro-bind-try", "/etc/localtime", "/etc/localtime"});
    out.insert(out.end(), {"--tmpfs", "/tmp"});
  }
  // --new-session takes the tool out of the process group that kill_group() signals;
  // --die-with-parent makes it end when bwrap is killed.
  out.insert(out.end(), {"--proc", "/proc", "--dev", "/dev", "--chdir", "/", "--unshare-all", "--die-with-parent",
                         "--new-session", "--"});
  return out;
}

// Each program runs the next one, so the order is prlimit, nice, bwrap, tool, and the limits and
// niceness are inherited by the sandbox and the tool in it. Without a working bwrap its part is
// left out and the rest stays the same.
std::vector<std::string> sandboxed_tool_command(const std::string& tool, const std::vector<std::string>& arguments,
                                                bool system_config) {
  std::vector<std::string> out = resource_limit_prefix();
  if (const auto& bwrap = probe_bwrap()) {
    const std::vector<std::string> sandbox = bwrap_arguments(*bwrap, tool, system_config);
    out.insert(out.end(), sandbox.begin(), sandbox.end());
  }
  out.push_back(tool);
  out.insert(out.end(), arguments.begin(), arguments.end());
  return out;
}

// Picks the cause closest to the root: a cancel first, then the feeder's failure, since a feed cut
// short also makes the TAR look damaged. TAR damage that remains is told as an unreadable RAR, the
// format that was opened.
ArchiveError rar_stream_error(FeedFailureSlot& slot, ArchiveError error, GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) return ArchiveError::of(ArchiveError::Kind::Cancelled);
  if (auto feed = slot.get()) return *feed;
  if (error.kind == ArchiveError::Kind::TarDamaged || error.kind == ArchiveError::Kind::TruncatedMember)
    return ArchiveError::of(ArchiveError::Kind::RarUnreadable);
  return error;
}

std::expected<RarArchive, ArchiveError> RarReader::open(ArchiveSource source, std::string location,
                                                        std::uint64_t length, std::size_t max_members,
                                                        Ref<GCancellable> cancellable, std::string_view wanted) {
  auto bsdtar = canonical_tool_path("bsdtar");
  if (!bsdtar) {
    auto lsar = canonical_tool_path("lsar");
    auto unar = lsar ? canonical_tool_path("unar") : std::nullopt;
    if (!lsar || !unar) return fail(ArchiveError::Kind::RarToolsMissing);
    return open_through_lsar(*lsar, *unar, location, max_members, std::move(cancellable));
  }
  auto slot = std::make_shared<FeedFailureSlot>();
  // Starts a fresh run from the beginning of the archive. It captures copies, among them the
  // shared slot, so it does not depend on the variables of this call.
  auto restart = [bsdtar = *bsdtar, source, location, cancellable, slot]() -> std::unique_ptr<ByteReader> {
    slot->clear();
    return std::make_unique<RarPaxStream>(bsdtar, source, location, cancellable, slot);
  };
  // The listing reads the whole stream anyway: the member asked for is kept as it passes, the
  // same bytes a second run would give, and the listing's checks of the whole stream cover them.
  std::shared_ptr<KeptRarMember> kept;
  TarDataKeep keep;
  if (!wanted.empty())
    keep = [&kept, wanted](std::size_t index, const ArchiveMember& member) -> TarDataSink {
      // An empty sink means that this member is not kept. The first member with the wanted path
      // takes the place, so a later duplicate is not kept, nor is one above the size limit.
      if (kept || member.path != wanted || member.size.value_or(0) > kRarKeptMemberLimit) return {};
      UniqueFd fd(::memfd_create("rar-member", MFD_CLOEXEC));
      if (!fd) return {};  // read by a second run instead
      kept = std::make_shared<KeptRarMember>(std::move(fd), index, member.size.value_or(0), 0);
      // A plain pointer is enough: `kept` owns the record and is not reset until the listing is
      // over.
      return [member = kept.get()](std::span<const std::uint8_t> piece) {
        while (!piece.empty()) {
          const ssize_t n = ::write(member->fd.get(), piece.data(), piece.size());
          if (n < 0 && errno == EINTR) continue;
          // Stops the copy with `written` short of `size`, which the check after the listing
          // notices.
          if (n <= 0) return false;
          member->written += static_cast<std::uint64_t>(n);
          piece = piece.subspan(static_cast<std::size_t>(n));
        }
        return true;
      };
    };
  auto listing = TarReader::list_stream(restart(), restart, max_members, cancellable, keep);
  if (!listing) return Failure(rar_stream_error(*slot, listing.error(), cancellable.get()));
  // The listing reads the stream to its end, so the tool's exit status is known by now.
  if (auto feed = slot->get()) return Failure(*feed);
  // A member cut short (the memory file full) is read by a second run instead.
  if (kept && kept->written != kept->size) kept.reset();
  // bsdtar turns a signature followed by garbage into an empty stream without complaint.
  if (listing->members.empty()) return fail(ArchiveError::Kind::RarUnreadable);
  // Scales sizes measured in the TAR stream to the archive's real length, rounding up: a member of
  // 10 in a stream of 4000 from an archive of 1000 gives (10 * 1000 + 3999) / 4000 = 3. At least 1
  // is used as divisor so that it cannot be zero, and 128 bits hold the product of two 64-bit
  // values.
  const unsigned __int128 consumed = std::max<std::uint64_t>(listing->position, 1);
  for (ArchiveMember& m : listing->members) {
    const unsigned __int128 share = (static_cast<unsigned __int128>(m.compressed_size) * length + consumed - 1) / consumed;
    m.compressed_size = share > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(share);
  }
  return RarArchive{std::move(*listing), std::move(slot), std::nullopt, std::move(kept)};
}

// Tries three sources in turn: a new unar run if the archive was listed by lsar, the copy kept
// during the listing, and otherwise the TAR stream.
std::expected<RarMemberReader, ArchiveError> RarReader::open_member(RarArchive& archive, std::size_t index) {
  if (archive.lsar) {
    const LsarListing& lsar = *archive.lsar;
    auto unar = std::make_shared<UnarMember>();
    unar->left = lsar.members.at(index).size.value_or(0);
    unar->expected_crc = lsar.entries.at(index).crc32;
    // An empty member needs no tool: the reader returns 0 at once because nothing is left. An
    // unknown size counts as 0 too.
    if (unar->left == 0) return RarMemberReader(std::move(unar), lsar.cancellable);
    UniqueFd file(::open(lsar.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return Failure(archive_error_from_io_failure(IoError::last_os_error()));
    // unar is told the entry's own xad_index, not the position in our list. The at() calls above
    // have already checked `index` for both vectors.
    const std::vector<std::string> args{"-q", "-nr", "-D", "-o", "-", "-i", "/dev/stdin",
                                        std::to_string(lsar.entries[index].xad_index)};
    if (auto started = unar->process.start(sandboxed_tool_command(lsar.unar, args, true), true, file.get()); !started)
      return Failure(archive_error_from_io_failure(started.error()));
    return RarMemberReader(std::move(unar), lsar.cancellable);
  }
  // The reader shares ownership of the copy and has its own offset, so the same member can be
  // opened several times.
  if (archive.kept && archive.kept->index == index) return RarMemberReader(archive.kept, archive.listing.cancellable);
  auto member = TarReader::open_member(archive.listing, index);
  if (!member)
    return Failure(rar_stream_error(*archive.feed_failure, member.error(), archive.listing.cancellable.get()));
  return RarMemberReader(*member, archive.feed_failure, archive.listing.cancellable);
}

RarMemberReader::RarMemberReader(TarMemberReader inner, std::shared_ptr<FeedFailureSlot> slot,
                                 Ref<GCancellable> cancellable)
    : inner_(inner), slot_(std::move(slot)), cancellable_(std::move(cancellable)) {}

RarMemberReader::RarMemberReader(std::shared_ptr<UnarMember> unar, Ref<GCancellable> cancellable)
    : unar_(std::move(unar)), cancellable_(std::move(cancellable)) {}

RarMemberReader::RarMemberReader(std::shared_ptr<KeptRarMember> kept, Ref<GCancellable> cancellable)
    : kept_(std::move(kept)), cancellable_(std::move(cancellable)) {}

// May return fewer bytes than the buffer holds; 0 means the end of the member or an empty buffer.
// Which of the three sources is used was settled by the constructor.
std::expected<std::size_t, ArchiveError> RarMemberReader::read(std::span<std::uint8_t> buffer) {
  if (unar_) {
    if (unar_->left == 0 || buffer.empty()) return 0;
    if (g_cancellable_is_cancelled(cancellable_.get())) return fail(ArchiveError::Kind::Cancelled);
    // Never asks for more than the listed size: with 10 bytes left and a buffer of 4096 it reads
    // at most 10.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(unar_->left, buffer.size()));
    ssize_t n = -1;
    for (;;) {
      if (!wait_for(unar_->process.out, POLLIN, cancellable_.get())) {
        unar_->process.kill_group();
        return fail(ArchiveError::Kind::Cancelled);
      }
      n = ::read(unar_->process.out, buffer.data(), want);
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    if (n < 0) return Failure(archive_error_from_io_failure(IoError::last_os_error()));
    // The output ended while bytes were still owed, so the member is incomplete.
    if (n == 0) return fail(ArchiveError::Kind::RarUnreadable);
    const auto got = static_cast<std::size_t>(n);
    unar_->crc = static_cast<std::uint32_t>(crc32(unar_->crc, buffer.data(), static_cast<uInt>(got)));
    unar_->left -= got;
    // The checksum can only be compared with the last piece, when earlier ones have already been
    // handed out. A caller must read to the end before it relies on the content.
    if (unar_->left == 0 && unar_->expected_crc && *unar_->expected_crc != unar_->crc)
      return fail(ArchiveError::Kind::RarUnreadable);
    return got;
  }
  if (kept_) {
    if (kept_at_ == kept_->size || buffer.empty()) return 0;
    if (g_cancellable_is_cancelled(cancellable_.get())) return fail(ArchiveError::Kind::Cancelled);
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kept_->size - kept_at_, buffer.size()));
    for (;;) {
      // pread() is needed because the descriptor's own position was left at the end by the writes,
      // and readers of the same copy share it.
      const ssize_t n = ::pread(kept_->fd.get(), buffer.data(), want, static_cast<off_t>(kept_at_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failure(archive_error_from_io_failure(IoError::last_os_error()));
      if (n == 0) return fail(ArchiveError::Kind::TruncatedMember);
      kept_at_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }
  if (inner_->left() == 0 || buffer.empty()) return 0;
  if (g_cancellable_is_cancelled(cancellable_.get())) return fail(ArchiveError::Kind::Cancelled);
  auto n = inner_->read(buffer);
  // The TAR error may only be a consequence, so it goes through rar_stream_error() to find a
  // cancel or a feeder failure behind it.
  if (!n) return Failure(rar_stream_error(*slot_, n.error(), cancellable_.get()));
  return n;
}

}  // namespace tw
