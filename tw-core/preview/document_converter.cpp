/*
 * Converts office documents to PDF with LibreOffice in a sandbox and keeps the results in a cache
 * folder. A request first looks in the cache and the remembered failures, checks the file's first
 * bytes, then waits for the converter's single slot; foreground requests go first and can cancel a
 * background job for another file. The run writes into a temporary work folder, and its PDF is
 * read back, checked and stored before the slot is released, so the next waiter for the same file
 * finds it in the cache. Queue, failures and time-outs each have their own mutex.
 */
#include "tw-core/preview/document_converter.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <format>
#include <fstream>
#include <ranges>
#include <tuple>

#include "tw-core/base/handoff.hpp"
#include "tw-core/sandbox/sandbox.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace tw {

namespace {

constexpr std::size_t kHeadBytes = 64;
constexpr std::size_t kTailBytes = 1024;
constexpr std::size_t kMostWaitingBackground = 3;
constexpr std::size_t kMostCachedPdfs = 256;
constexpr std::uint64_t kMostCachedBytes = 536'870'912;
constexpr std::int64_t kStaleTemporarySeconds = 3600;
constexpr auto kWaitStep = std::chrono::milliseconds(50);
constexpr const char* kTemporarySuffix = ".tidewell.tmp";
constexpr std::size_t kMostOfficeBinds = 64;

// Reads up to `length` bytes at `offset`; short only at the end of the file. The buffer grows
// with what is read: a bound of 64 MiB must not cost 64 MiB of zeroed pages for a small file.
std::optional<std::vector<std::uint8_t>> read_at(int fd, std::uint64_t offset, std::size_t length) {
  std::vector<std::uint8_t> bytes(std::min<std::size_t>(length, 65536));
  std::size_t got = 0;
  while (got < length) {
    // For a length of 200,000 the buffer goes 65,536, 131,072, 200,000. It is enlarged whenever it
    // is full, so pread is never asked for zero bytes and a result of 0 means the end of the file.
    if (got == bytes.size()) bytes.resize(std::min(length, bytes.size() * 2));
    const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += std::size_t(n);
  }
  bytes.resize(got);
  return bytes;
}

// Opened without blocking or following a last link; a regular file by its descriptor.
int open_regular(const std::string& path, struct stat& st) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
  // seen. The type is then read from the descriptor, so it belongs to the very file that was
  // opened.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool make_private_folder(const std::string& path) { return g_mkdir_with_parents(path.c_str(), 0700) == 0; }

bool write_text_file(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += std::size_t(n);
  }
  return close(fd) == 0 && at == text.size();
}

// The bubblewrap words a conversion adds: the suite's thread bound, its own folders and the
// configuration it needs beyond the system folders.
std::vector<std::string> office_sandbox_words(const std::vector<std::string>& binds) {
  std::vector<std::string> words = {"--setenv", "MAX_CONCURRENCY", "4"};
  for (const std::string& bind : binds) words.insert(words.end(), {"--ro-bind", bind, bind});
  // Debian's suite reads its main configuration through links from its own folder to
  // /etc/libreoffice; without it every start ends in an uncaught exception.
  struct stat st {};
  if (stat("/etc/libreoffice", &st) == 0 && S_ISDIR(st.st_mode))
    words.insert(words.end(), {"--ro-bind", "/etc/libreoffice", "/etc/libreoffice"});
  return words;
}

// The runner's command with those words after bubblewrap and without the per-user process bound.
std::vector<std::string> office_command(std::vector<std::string> argv, const std::string& bwrap,
                                        const std::vector<std::string>& binds) {
  // The bound is looked for only before the bubblewrap word: {a, --nproc=900, b, bwrap, c} becomes
  // {a, b, bwrap, --setenv, ..., c}. A command without bubblewrap comes back unchanged.
  const auto sandbox = std::ranges::find(argv, bwrap);
  if (sandbox == argv.end()) return argv;
  // The per-user process bound counts every task of the user, taken when the command is built
  // plus a margin: the suite starts threads for seconds while the user's other programs start
  // theirs, and past the bound its thread starts fail, so that a sound document ends as one the
  // suite could not load, remembered. A systemd scope still bounds the suite's own tasks, the
  // deadline and the process group's kill its time.
  const auto words_end = std::remove_if(
      argv.begin(), sandbox, [](const std::string& w) { return w.starts_with("--nproc="); });
  auto at = argv.erase(words_end, sandbox);
  const std::vector<std::string> more = office_sandbox_words(binds);
  argv.insert(at + 1, more.begin(), more.end());
  return argv;
}

// The work folder of a run, removed in GLib's worker pool once the run is judged: the suite
// leaves a profile of about a hundred files there, 15-30 ms to remove, which the caller waiting
// for the PDF does not need to wait for.
class WorkFolder {
 public:
  explicit WorkFolder(PrivateTempDir dir) : dir_(std::move(dir)) {}
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  // The folder moves to the heap because the worker may outlive this object; the worker deletes
  // it, so the task data gets no destroy function.
  ~WorkFolder() {
    GTask* task = task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_set_task_data(task, new PrivateTempDir(std::move(dir_)), nullptr);
    task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
      delete static_cast<PrivateTempDir*>(data);
    });
    g_object_unref(task);
  }
  [[nodiscard]] const std::string& path() const { return dir_.path(); }

 private:
  PrivateTempDir dir_;
};

// Deletes the oldest PDFs until at most 256 files and 512 MiB remain, but never `kept`, the one
// just stored. With 258 small files the two oldest go. A file that cannot be unlinked still
// counts, so the next oldest is tried instead.
void prune_cache_folder(const std::string& folder, const std::string& kept) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  struct Cached {
    std::int64_t seconds, nanoseconds;
    std::uint64_t size;
    std::string path;
  };
  std::vector<Cached> pdfs;
  const std::int64_t now = std::int64_t(time(nullptr));
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (name.starts_with('.') && name.ends_with(kTemporarySuffix)) {
      // A temporary file younger than an hour may belong to a write still going on, perhaps in
      // another process.
      if (now - std::int64_t(st.st_mtim.tv_sec) >= kStaleTemporarySeconds) unlinkat(dirfd(dir), name.c_str(), 0);
      continue;
    }
    if (name.size() > 4 && name.ends_with(".pdf"))
      pdfs.push_back({st.st_mtim.tv_sec, st.st_mtim.tv_nsec, std::uint64_t(st.st_size), folder + "/" + name});
  }
  closedir(dir);
  std::ranges::sort(pdfs, {}, [](const Cached& c) { return std::tie(c.seconds, c.nanoseconds, c.size, c.path); });
  std::size_t count = pdfs.size();
  std::uint64_t total = 0;
  for (const Cached& c : pdfs) total += c.size;
  for (const Cached& c : pdfs) {
    if (count <= kMostCachedPdfs && total <= kMostCachedBytes) break;
    if (c.path == kept || unlink(c.path.c_str()) != 0) continue;
    --count;
    total -= c.size;
  }
}

}  // namespace

// A change of the document's path, size, modification time, device or inode gives another key, so
// an edited file is converted anew and its old failure no longer applies. A path cannot contain
// NUL, so the NUL after it keeps it apart from the numbers. Size 10, time 5 s and 7 ns, device 2
// and inode 3 end the key with "10:5.7:2:3".
std::string document_cache_key(const std::string& canonical, std::uint64_t size, std::int64_t seconds,
                               std::int64_t nanoseconds, std::uint64_t device, std::uint64_t inode) {
  std::string key("1\0", 2);
  key += canonical;
  key.push_back('\0');
  key += std::format("{}:{}.{}:{}:{}", size, seconds, nanoseconds, device, inode);
  return key;
}

// Gives a file name of fixed length, 64 hexadecimal digits and ".pdf", whatever the path's bytes
// and length. The key's size is passed on because the key contains NUL bytes.
std::string document_cache_name(const std::string& key) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(key.data()), gssize(key.size()));
  std::string name = g_checksum_get_string(sum);
  g_checksum_free(sum);
  return name + ".pdf";
}

// A cheap look at the first bytes before the costly start of the suite. Markup may follow a byte
// order mark and white space, so "<" is looked for behind them, while the other signatures must
// stand at the very start. A head of nothing but white space is refused.
bool looks_like_document(std::span<const std::uint8_t> head) {
  std::span<const std::uint8_t> rest = head;
  if (rest.size() >= 3 && rest[0] == 0xEF && rest[1] == 0xBB && rest[2] == 0xBF) rest = rest.subspan(3);
  while (!rest.empty() && std::strchr(" \t\n\f\r", rest.front()) != nullptr && rest.front() != 0) rest = rest.subspan(1);
  if (!rest.empty() && rest.front() == '<') return true;
  auto begins = [&](std::initializer_list<std::uint8_t> sig) {
    return head.size() >= sig.size() && std::equal(sig.begin(), sig.end(), head.begin());
  };
  return begins({0x50, 0x4B, 0x03, 0x04}) || begins({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}) ||
         begins({'{', '\\', 'r', 't', 'f'});
}

// `tail` may be the whole file: only its last 1,024 bytes are searched for the end marker, which
// need not be the very last thing there. A PDF cut short lacks the marker and fails.
bool has_pdf_markers(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail) {
  static constexpr std::string_view kStart = "%PDF-", kEnd = "%%EOF";
  if (head.size() < kStart.size() || !std::equal(kStart.begin(), kStart.end(), head.begin())) return false;
  if (tail.size() > kTailBytes) tail = tail.subspan(tail.size() - kTailBytes);
  return std::search(tail.begin(), tail.end(), kEnd.begin(), kEnd.end()) != tail.end();
}

// The user settings of a run's throwaway profile, written before the suite starts so that its
// first start already has macro execution disabled.
std::string office_registry_modifications() {
  auto item = [](const char* path, const char* prop, const char* value) {
    return std::format("<item oor:path=\"{}\"><prop oor:name=\"{}\" oor:op=\"fuse\"><value>{}</value></prop></item>\n",
                       path, prop, value);
  };
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  const char* scripting = "/org.openoffice.Office.Common/Security/Scripting";
  xml += item(scripting, "DisableMacrosExecution", "true");
  xml += item(scripting, "MacroSecurityLevel", "3");
  xml += item(scripting, "BlockUntrustedRefererLinks", "true");
  xml += item("/org.openoffice.Office.Writer/Content/Update", "Link", "0");
  xml += item("/org.openoffice.Office.Calc/Content/Update", "Link", "1");
  xml += item("/org.openoffice.Office.Common/Misc", "UseOpenCL", "false");
  xml += item("/org.openoffice.Office.Common/Misc", "FirstRun", "false");
  xml += "</oor:items>\n";
  return xml;
}

// Answers with a path only if the file is regular, below the size limit and carries both PDF
// markers; a damaged entry is a miss, so the document gets converted again.
std::optional<std::string> cached_pdf(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) >= kLargestCachedPdf)
    return std::nullopt;
  const int fd = open_regular(path, st);
  if (fd < 0) return std::nullopt;
  const std::uint64_t size = std::uint64_t(st.st_size);
  const std::uint64_t tail_at = size - std::min<std::uint64_t>(size, kTailBytes);
  const auto head = read_at(fd, 0, 5);
  const auto tail = read_at(fd, tail_at, std::size_t(size - tail_at));
  bool valid = head && tail && size < kLargestCachedPdf && has_pdf_markers(*head, *tail);
  // A hit keeps the file young in the cache: only its modification time changes, through the
  // descriptor opened for reading (opening it for writing could empty it).
  if (valid) {
    // Pruning goes by modification time, so this makes the least recently used files go first. If
    // the time cannot be set, the hit counts as a miss.
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    valid = futimens(fd, times) == 0;
  }
  close(fd);
  return valid ? std::optional<std::string>(path) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> read_converted_pdf(const std::string& folder, const std::string& name) {
  // The converter ran with this folder writable: neither it nor the file in it may be a link.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return std::nullopt;
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  close(dir);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> bytes;
  // The file could grow after fstat, so the read itself is bounded too and a full buffer is
  // refused below. The caller stores these same bytes, so what was checked is what gets cached.
  if (std::uint64_t(st.st_size) < kLargestCachedPdf) bytes = read_at(fd, 0, std::size_t(kLargestCachedPdf));
  close(fd);
  if (!bytes || bytes->size() >= kLargestCachedPdf || !has_pdf_markers(*bytes, *bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> store_cached_pdf(const std::string& folder, const std::string& name,
                                            std::span<const std::uint8_t> bytes) {
  if (!make_private_folder(folder)) return std::nullopt;
  const std::string path = folder + "/" + name;
  if (!write_cache_file_atomically(path, bytes)) return std::nullopt;
  // Pruned after the write and with the new path spared; otherwise a large new PDF could be
  // removed before the caller opens it.
  prune_cache_folder(folder, path);
  return path;
}

std::string document_cache_folder() {
  return std::string(g_get_user_cache_dir()) + "/orvalend/document-previews";
}

std::vector<std::string> office_launchers_in(const std::string& folder) {
  std::vector<std::string> out;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.starts_with("libreoffice") && g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
      out.push_back(folder + "/" + std::string(name));
  }
  closedir(dir);
  return out;
}

// Candidates are the two plain names found on the search path, then the versioned launchers. Each
// is resolved through its links, because detect_office_setup cuts the installation folder out of
// the path returned here. The result is empty when no candidate leads to the suite's program.
std::string find_office_program() {
  const char* search = g_getenv("PATH");
  if (search == nullptr) return {};
  std::vector<std::string> candidates;
  for (const char* name : {"soffice", "libreoffice"})
    if (char* found = g_find_program_in_path(name)) {
      candidates.emplace_back(found);
      g_free(found);
    }
  // Folder by folder in the search path's order, each folder's launchers sorted by path.
  for (const auto part : std::views::split(std::string_view(search), ':')) {
    const std::string folder(part.begin(), part.end());
    if (folder.empty()) continue;
    std::vector<std::string> versioned = office_launchers_in(folder);
    std::ranges::sort(versioned);
    std::ranges::move(versioned, std::back_inserter(candidates));
  }
  for (const std::string& candidate : candidates) {
    char* resolved = realpath(candidate.c_str(), nullptr);
    if (resolved == nullptr) continue;
    const std::string canonical = resolved;
    std::free(resolved);
    // A candidate that resolves to something else brings in the two usual paths at once, before
    // the later candidates are tried.
    if (is_soffice_program(canonical)) return canonical;
    // A wrapper script on the search path leads to the usual installation.
    for (const char* installed :
         {"/usr/lib/libreoffice/program/soffice", "/usr/lib64/libreoffice/program/soffice"})
      if (is_soffice_program(installed)) return installed;
  }
  return {};
}

// Lists what the suite needs in its sandbox from outside /usr: the installation itself when it
// lies elsewhere, and the targets of links found inside it.
std::vector<std::string> office_binds(const std::string& root) {
  std::vector<std::string> binds;
  if (!starts_with_component(root, "/usr") && bindable_folder(root)) binds.push_back(root);
  // Links out of the suite's folders lead to configuration it reads (a distribution's /etc
  // folder, for one); folders three levels down are read, and 64 binds at most are made.
  std::vector<std::pair<std::string, int>> stack{{root, 0}};
  while (!stack.empty()) {
    const auto [folder, depth] = std::move(stack.back());
    stack.pop_back();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + std::string(name);
      struct stat st {};
      // lstat makes a link to a folder count as a link: it is resolved and perhaps bound but never
      // walked, so a cycle of links cannot trap the search.
      if (lstat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (depth < 3) stack.emplace_back(path, depth + 1);
        continue;
      }
      if (!S_ISLNK(st.st_mode) || binds.size() >= kMostOfficeBinds) continue;
      char* resolved = realpath(path.c_str(), nullptr);
      if (resolved == nullptr) continue;
      const std::string target = resolved;
      std::free(resolved);
      // A target below an earlier bind adds nothing: once /etc/a is bound, a link to /etc/a/b is
      // skipped.
      if (starts_with_component(target, "/usr") || starts_with_component(target, root) ||
          std::ranges::any_of(binds, [&](const std::string& have) { return starts_with_component(target, have); }) ||
          !bindable_folder(target))
        continue;
      binds.push_back(target);
    }
    closedir(dir);
  }
  return binds;
}

std::optional<ConverterSetup> detect_office_setup() {
  const std::string office = find_office_program();
  if (office.empty()) {
    g_debug("%s", "LibreOffice is not installed: documents get no previews");
    return std::nullopt;
  }
  if (!program_available("pdftoppm")) {
    g_message("%s", "poppler's pdftoppm is not installed: documents get no previews");
    return std::nullopt;
  }
  std::optional<SandboxRunner> runner = detect_thumbnailer_sandbox();
  if (!runner) return std::nullopt;  // said by the detection
  // The suite reads its own process's files under /proc as it starts.
  if (!runner->mount_proc) {
    g_message("%s", "The sandbox has no /proc here, which LibreOffice needs: documents get no previews");
    return std::nullopt;
  }
  const std::string root = office.substr(0, office.rfind("/program/"));
  return ConverterSetup{office, *runner, document_cache_folder(), 15, office_binds(root)};
}

// Detection runs once, on the first call, and callers arriving meanwhile wait for it. A null
// answer is kept as well, so a suite installed later is seen only after a restart. The converter
// is never deleted here, so the pointer stays valid.
DocumentConverter* DocumentConverter::shared() {
  static DocumentConverter* converter = []() -> DocumentConverter* {
    std::optional<ConverterSetup> setup = detect_office_setup();
    return setup ? new DocumentConverter(std::move(*setup)) : nullptr;
  }();
  return converter;
}

void DocumentConverter::remember_failure(const std::string& name, ConversionFailure kind) {
  std::lock_guard lock(failures_mutex_);
  failures_[name] = kind;
}

// Called once by the request that got Turn::Run, after its result is stored. Drops the reference
// that wait_for_turn took and wakes all waiters, because only the best placed may go on and each
// must check that for itself.
void DocumentConverter::release_slot() {
  std::lock_guard lock(queue_mutex_);
  if (running_) g_object_unref(running_->cancellable);
  running_.reset();
  queue_changed_.notify_all();
}

// Blocks until this request may run or is cancelled, or turns it away at once as Busy. Whoever
// gets Turn::Run holds the only slot and must call release_slot; the other answers leave nothing
// queued.
DocumentConverter::Turn DocumentConverter::wait_for_turn(const std::string& name, bool background,
                                                         GCancellable* internal) {
  std::unique_lock lock(queue_mutex_);
  if (background &&
      std::size_t(std::ranges::count_if(waiting_, [](const Waiter& w) { return w.background; })) > kMostWaitingBackground)
    return Turn::Busy;
  const std::uint64_t ticket = next_ticket_++;
  waiting_.push_back({background, ticket});
  auto leave = [&] { std::erase_if(waiting_, [&](const Waiter& w) { return w.ticket == ticket; }); };
  for (;;) {
    if (g_cancellable_is_cancelled(internal)) {
      leave();
      queue_changed_.notify_all();
      return Turn::Cancelled;
    }
    if (!running_) {
      // Foreground before background, then the lower ticket: background 7, foreground 9 and
      // foreground 8 run as 8, 9, 7. The list holds at least this request, so min_element has
      // something to point at.
      const Waiter& best = *std::ranges::min_element(
          waiting_, {}, [](const Waiter& w) { return std::pair(w.background, w.ticket); });
      if (best.ticket == ticket) {
        leave();
        running_ = Running{name, background, G_CANCELLABLE(g_object_ref(internal))};
        return Turn::Run;
      }
    } else if (!background && running_->background && running_->name != name) {
      // A background job for another file gives way; one for this file will serve this request.
      g_cancellable_cancel(running_->cancellable);
    }
    // Cancelling does not signal the condition variable, so the wait is bounded: a cancelled
    // request notices within about 50 ms.
    queue_changed_.wait_for(lock, kWaitStep);
  }
}

// Runs the suite once in a fresh work folder. Interrupted covers failures that are no verdict on
// the document, such as a folder that cannot be made, a PDF that cannot be stored or a
// cancellation, and convert does not remember it. NotConvertible means exit status 0 without a
// usable PDF.
std::expected<std::string, ConversionFailure> DocumentConverter::run_office(const std::string& source,
                                                                            const std::string& name,
                                                                            GCancellable* internal) {
  std::optional<PrivateTempDir> made = make_private_temp_dir();
  if (!made) return std::unexpected(ConversionFailure::Interrupted);
  const WorkFolder work(std::move(*made));
  const std::string profile = work.path() + "/profile";
  if (!make_private_folder(profile + "/user") || !make_private_folder(work.path() + "/out") ||
      !write_text_file(profile + "/user/registrymodifications.xcu",
                       office_registry_modifications()))
    return std::unexpected(ConversionFailure::Interrupted);
  // The /tmp paths are the profile and out folders made above, as the suite sees them inside the
  // sandbox. The profile holds the settings just written, so the user's own profile is not used.
  const std::vector<std::string> words = {
      setup_.office, "--headless", "--invisible", "--norestore", "--nolockcheck", "--nodefault", "--nologo",
      "--nofirststartwizard", "-env:UserInstallation=file:///tmp/profile", "--convert-to", "pdf", "--outdir",
      "/tmp/out", "%i"};
  // The document is bound read-only into the sandbox: the suite's lock and recovery files
  // cannot reach it.
  std::vector<std::string> argv = office_command(
      build_sandboxed_command(setup_.runner, words, source, work.path(), 0), setup_.runner.bwrap, setup_.binds);
  const auto started = std::chrono::steady_clock::now();
  const std::optional<int> status =
      run_thumbnailer_command(argv, setup_.runner.pass_runtime_dir(), internal, setup_.time_limit_seconds);
  const auto took = std::chrono::steady_clock::now() - started;
  // Tested before the status: a cancelled run may have been killed, and its status or elapsed time
  // must not be taken for a verdict on the document.
  if (g_cancellable_is_cancelled(internal)) return std::unexpected(ConversionFailure::Interrupted);
  if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
    const std::optional<std::vector<std::uint8_t>> pdf =
        read_converted_pdf(work.path() + "/out", "tidewell-item.pdf");
    if (!pdf) return std::unexpected(ConversionFailure::NotConvertible);
    std::optional<std::string> stored = store_cached_pdf(setup_.cache_folder, name, *pdf);
    if (!stored) return std::unexpected(ConversionFailure::Interrupted);
    return *stored;
  }
  // The elapsed time tells a time-out from other failures: with a limit of 15 seconds, a failure
  // after 3 is Interrupted and one after 15 is TimedOut.
  if (took >= std::chrono::seconds(setup_.time_limit_seconds)) return std::unexpected(ConversionFailure::TimedOut);
  return std::unexpected(ConversionFailure::Interrupted);
}

std::expected<std::string, ConversionFailure> DocumentConverter::convert(const std::string& source, bool background,
                                                                         GCancellable* cancellable) {
  using F = ConversionFailure;
  struct stat st {};
  if (stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kLargestConvertedSource)
    return std::unexpected(F::NotAttempted);
  char* resolved = realpath(source.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(F::NotAttempted);
  const std::string canonical = resolved;
  std::free(resolved);
  const std::string name = document_cache_name(document_cache_key(
      canonical, std::uint64_t(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_dev, st.st_ino));
  if (std::optional<std::string> hit = cached_pdf(setup_.cache_folder, name)) return *hit;
  {
    std::lock_guard lock(failures_mutex_);
    if (auto it = failures_.find(name); it != failures_.end()) return std::unexpected(it->second);
  }
  auto refuse = [&] {
    remember_failure(name, F::NotConvertible);
    return std::unexpected(F::NotConvertible);
  };
  if (stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse();
  const int fd = open_regular(source, st);
  if (fd < 0) return refuse();
  const std::optional<std::vector<std::uint8_t>> head = read_at(fd, 0, kHeadBytes);
  close(fd);
  if (!head || !looks_like_document(*head)) return refuse();

  for (;;) {
    // A new one each round, because a cancelled GCancellable stays cancelled and a preempted job
    // needs a fresh try. It is separate from the caller's so that preemption stops the job without
    // cancelling the caller.
    GCancellable* internal = g_cancellable_new();
    const gulong link = cancellable == nullptr ? 0
                                               : g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer c) {
                                                                         g_cancellable_cancel(G_CANCELLABLE(c));
                                                                       }),
                                                                       internal, nullptr);
    auto unlink_caller = [&] {
      // Disconnecting waits for a handler still running, so `internal` cannot be released under
      // it. Preemption is judged only after that: the job was cancelled but the caller was not.
      if (cancellable != nullptr) g_cancellable_disconnect(cancellable, link);
      const bool preempted = g_cancellable_is_cancelled(internal) &&
                             (cancellable == nullptr || !g_cancellable_is_cancelled(cancellable));
      g_object_unref(internal);
      return preempted;
    };
    const Turn turn = wait_for_turn(name, background, internal);
    if (turn != Turn::Run) {
      unlink_caller();
      return std::unexpected(F::Interrupted);
    }
    // Another request for the same file may have finished while this one waited.
    if (std::optional<std::string> hit = cached_pdf(setup_.cache_folder, name)) {
      release_slot();
      unlink_caller();
      return *hit;
    }
    std::expected<std::string, F> outcome = run_office(source, name, internal);
    if (!outcome && outcome.error() == F::NotConvertible) remember_failure(name, F::NotConvertible);
    if (!outcome && outcome.error() == F::TimedOut) {
      bool again;
      {
        std::lock_guard lock(timed_out_mutex_);
        // insert reports false for a name already there: the first time-out is only noted, the
        // second is remembered as a failure. The block ends before that, so the two mutexes are
        // never held together.
        again = !timed_out_once_.insert(name).second;
      }
      if (again) remember_failure(name, F::TimedOut);
    }
    // The slot goes first: once running_ is empty no other request can cancel `internal`, so the
    // preemption test sees a final answer.
    release_slot();
    const bool preempted = unlink_caller();
    // A preempted job queues again with a new ticket, while a success that came despite the
    // cancellation is returned.
    if (!outcome && outcome.error() == F::Interrupted && preempted) continue;
    return outcome;
  }
}

}  // namespace tw
