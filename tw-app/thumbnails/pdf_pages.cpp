/*
 * Runs poppler's command line tools in the sandbox and turns what they leave behind into pictures
 * or a page count. Each call makes a private temporary folder, runs its command to the end and
 * reads the result back from that folder. When several pages are rendered, a helper thread watches
 * the folder and decodes pages while the command still runs. The caller must stop that thread
 * before it uses its pictures, and decodes itself whatever the thread missed. Both sides pick page
 * files with the same name filter.
 */
#include "tw-app/thumbnails/pdf_pages.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "tw-app/thumbnails/desktop_thumbnailers.hpp"

namespace tw {

namespace {

// A null cancellable counts as never cancelled.
bool cancelled(GCancellable* c) { return c != nullptr && g_cancellable_is_cancelled(c); }

// Shared by the early and the final decode, so a page comes out under the same limit whichever
// side decodes it.
constexpr std::int32_t kPageBox = 16'384;

// The bytes stay beside the picture because picture_for compares them with what the caller reads
// later.
struct EarlyPage {
  std::vector<std::uint8_t> bytes;
  Ref<GdkPixbuf> picture;
};

// pdftoppm writes one page after the other and closes each file before it starts the next, so
// a page can be decoded while the later ones are still rendering. This thread decodes each page
// file the moment it is closed; the caller still reads the folder's final state, and takes a
// picture from here only when the file holds exactly the bytes it was decoded from.
class EarlyPages {
 public:
  // Must be built before the command starts, since inotify reports only what happens after the
  // watch is added. When any step fails there is no thread, picture_for finds nothing and the
  // caller decodes every page itself.
  explicit EarlyPages(const std::string& dir) : dir_(dir) {
    // Nonblocking, so drain can read until the queue is empty and then return to poll.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (watch_ < 0 || stop_ < 0 || inotify_add_watch(watch_, dir.c_str(), IN_CLOSE_WRITE | IN_ONLYDIR) < 0) return;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
  }
  // The thread holds this object's address and the descriptors have one owner, so a copy must not
  // exist.
  EarlyPages(const EarlyPages&) = delete;
  EarlyPages& operator=(const EarlyPages&) = delete;
  ~EarlyPages() {
    // Joining comes first: the thread polls both descriptors until it ends, so they may be closed
    // only afterwards.
    finish();
    if (watch_ >= 0) close(watch_);
    if (stop_ >= 0) close(stop_);
  }

  // Decodes what is still queued, then stops; the pages are the caller's after this. A run
  // that did not end by itself leaves its queue undecoded and cuts a decode short.
  void finish(bool ended = true) {
    // Covers both a thread that never started and a second call, such as the destructor's after an
    // explicit finish.
    if (!thread_.joinable()) return;
    if (!ended) {
      // Set before the wake-up below, so a thread that wakes for it already sees that the queue is
      // to be left alone.
      abandoned_ = true;
      g_cancellable_cancel(cancel_.get());
    }
    // Nobody reads the counter back, so it stays readable: a stop sent during a long decode is
    // still seen at the next poll.
    const std::uint64_t one = 1;
    if (write(stop_, &one, sizeof one) != sizeof one) {
      // An eventfd write of 1 fails only at its counter's limit, which nothing here reaches.
    }
    // After the join nothing else touches pages_, which is why picture_for takes no lock.
    thread_.join();
  }

  // The picture decoded early from exactly these bytes, when there is one.
  [[nodiscard]] Ref<GdkPixbuf> picture_for(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const auto found = pages_.find(name);
    if (found == pages_.end() || found->second.bytes != bytes) return {};
    return found->second.picture;
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "tw-pdf-pages");
    for (;;) {
      struct pollfd fds[2] = {{watch_, POLLIN, 0}, {stop_, POLLIN, 0}};
      // A signal leaves revents at zero, so that round only drains and polls again.
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      // Draining before the stop check matters: pages closed just before the stop are still
      // decoded.
      drain();
      if ((fds[1].revents & POLLIN) != 0) return;
    }
  }

  void drain() {
    // Events are read in place through a struct pointer, so the buffer needs that struct's
    // alignment.
    alignas(struct inotify_event) char buffer[4096];
    while (!abandoned_) {
      const ssize_t n = read(watch_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // An empty queue ends here too, with EAGAIN as the error.
      if (n <= 0) return;
      // Events vary in length: each is the fixed header plus len bytes of name, so the step is
      // computed from the event itself.
      for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += ssize_t(sizeof(struct inotify_event) + event->len);
        if (abandoned_) return;
        // An event without a name, such as the notice of an overflowed queue, points to no file.
        // Pages lost that way are decoded by the caller.
        if (event->len == 0 || (event->mask & IN_CLOSE_WRITE) == 0) continue;
        // The kernel pads the name with null bytes; building from the C string drops them.
        const std::string name(event->name);
        if (page_files_in_order({name}).empty()) continue;
        auto bytes = read_thumbnailer_output(dir_ + "/" + name);
        if (!bytes) continue;
        Ref<GdkPixbuf> picture = decode_thumbnailer_output(*bytes, kPageBox, cancel_.get());
        // A file closed twice keeps its latest bytes and picture.
        if (picture) pages_.insert_or_assign(name, EarlyPage{std::move(*bytes), std::move(picture)});
      }
    }
  }

  std::string dir_;
  int watch_ = -1;
  int stop_ = -1;
  // Written by the thread that calls finish and read by the helper, hence atomic.
  std::atomic<bool> abandoned_ = false;
  Ref<GCancellable> cancel_ = Ref<GCancellable>::adopt(g_cancellable_new());
  std::map<std::string, EarlyPage> pages_;
  std::thread thread_;
};

}  // namespace

Ref<GdkPixbuf> pdf_first_page_picture(const SandboxRunner& runner, const std::string& pdf, std::int32_t size,
                                      GCancellable* cancellable) {
  auto dir = make_private_temp_dir();
  if (!dir) return {};
  // What the command writes to /tmp/first-page is read back from the private folder. With
  // -singlefile the name carries no page number.
  const std::vector<std::string> words{"pdftoppm", "-png", "-f", "1", "-l", "1", "-singlefile", "-scale-to",
                                       std::to_string(size), "%i", "/tmp/first-page"};
  const auto argv = build_sandboxed_command(runner, words, pdf, dir->path(), 0);
  if (!run_thumbnailer_command(argv, runner.pass_runtime_dir(), cancellable, 15)) return {};
  return read_thumbnailer_png(dir->path() + "/first-page.png", size);
}

// Sorts by value, not by text, so "page-2.png" comes before "page-10.png".
std::vector<std::string> page_files_in_order(const std::vector<std::string>& names) {
  std::vector<std::pair<std::uint64_t, std::string>> pages;
  for (const std::string& name : names) {
    if (!g_utf8_validate(name.c_str(), -1, nullptr) || !name.starts_with("page-") || !name.ends_with(".png")) continue;
    // The prefix has 5 characters and the suffix 4: "page-12.png" has 11, so 2 are taken from
    // position 5. A name that passed both tests has at least 9, so the subtraction cannot wrap.
    const std::string digits = name.substr(5, name.size() - 9);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::uint64_t number = 0;
    bool fits = true;
    for (char c : digits) {
      number = number * 10 + std::uint64_t(c - '0');
      // Once too large, a number stays rejected even if later digits wrap the 64-bit value.
      // 4294967295 is kept, 4294967296 is dropped.
      if (number > UINT32_MAX) fits = false;
    }
    if (fits) pages.emplace_back(number, name);
  }
  // Equal numbers fall back to the name, so "page-01.png" precedes "page-1.png" and both stay.
  std::ranges::sort(pages);
  std::vector<std::string> out;
  for (auto& [number, name] : pages) out.push_back(std::move(name));
  return out;
}

std::optional<std::vector<Ref<GdkPixbuf>>> render_pdf_pages(const SandboxRunner& runner, const std::string& pdf,
                                                            std::uint32_t first, std::uint32_t last, std::int32_t width,
                                                            GCancellable* cancellable) {
  auto dir = make_private_temp_dir();
  if (!dir) return std::nullopt;
  // Multiplied in 64 bits and then clamped: 800 gives 3200, while 600000000 would give 2400000000
  // and becomes 2147483647.
  const std::int64_t crop = std::clamp<std::int64_t>(std::int64_t(width) * 4, INT32_MIN, INT32_MAX);
  // The -1 lets the height follow the page's proportions, and -H then cuts a tall page.
  const std::vector<std::string> words{"pdftoppm", "-png", "-f", std::to_string(first), "-l", std::to_string(last),
                                       "-scale-to-x", std::to_string(width), "-scale-to-y", "-1", "-H",
                                       std::to_string(crop), "%i", "/tmp/page"};
  const auto argv = build_sandboxed_command(runner, words, pdf, dir->path(), 0);
  // Declared after dir and so destroyed before it: the thread is gone before the folder's owner
  // is.
  EarlyPages early(dir->path());
  const bool ran = run_thumbnailer_command(argv, runner.pass_runtime_dir(), cancellable, 30).has_value();
  early.finish(ran);
  if (!ran) return std::nullopt;
  GDir* listing = g_dir_open(dir->path().c_str(), 0, nullptr);
  if (listing == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const char* name = g_dir_read_name(listing)) names.emplace_back(name);
  g_dir_close(listing);
  std::vector<Ref<GdkPixbuf>> pictures;
  // The folder is listed in no set order, so the page number decides it.
  for (const std::string& name : page_files_in_order(names)) {
    auto bytes = read_thumbnailer_output(dir->path() + "/" + name);
    // Stops instead of skipping, so a page that fails never leaves a hole between the pictures
    // returned.
    if (!bytes) break;
    Ref<GdkPixbuf> page = early.picture_for(name, *bytes);
    if (!page) page = decode_thumbnailer_output(std::move(*bytes), kPageBox);
    if (!page) break;
    pictures.push_back(std::move(page));
  }
  // The last decodes take no cancellable, so a cancel that came during them is noticed here.
  if (pictures.empty() || cancelled(cancellable)) return std::nullopt;
  return pictures;
}

std::optional<std::uint32_t> pdf_page_count(const SandboxRunner& runner, const std::string& pdf,
                                            GCancellable* cancellable) {
  auto dir = make_private_temp_dir();
  if (!dir) return std::nullopt;
  // Its answer goes to a file of ours in the private folder, read back bounded.
  const std::string answer = dir->path() + "/info.txt";
  // O_EXCL refuses a name that already exists, so the descriptor belongs to a newly created file.
  const int out = open(answer.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return std::nullopt;
  const auto argv = build_sandboxed_command(runner, {"pdfinfo", "%i"}, pdf, dir->path(), 0);
  const std::optional<int> status = run_thumbnailer_command(argv, runner.pass_runtime_dir(), cancellable, 15, out);
  // Closed before the status is judged, so every later return leaves no descriptor open; a failed
  // close may mean lost output and counts as failure.
  const bool closed = close(out) == 0;
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || !closed) return std::nullopt;
  const auto bytes = read_thumbnailer_output(answer);
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the text's end; at then passes the size and the loop
    // stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("Pages:")) continue;
    line.remove_prefix(6);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::uint32_t pages = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), pages);
    // The whole rest of the line must be one number: "Pages:   12" gives 12, while "12x", 0 or a
    // value beyond 32 bits gives none.
    if (error != std::errc() || rest != line.data() + line.size() || pages == 0) return std::nullopt;
    return pages;
  }
  return std::nullopt;
}

// An empty answer is kept as well, so a pdftoppm installed later is not noticed by this process.
// call_once also makes the finished value visible to the other threads.
const std::optional<SandboxRunner>& pdf_page_runner() {
  static std::once_flag once;
  // Never destroyed: worker threads may still read it while the process exits.
  static auto& runner = *new std::optional<SandboxRunner>();
  std::call_once(once, [] {
    if (program_available("pdftoppm")) runner = detect_thumbnailer_sandbox();
  });
  return runner;
}

}  // namespace tw
