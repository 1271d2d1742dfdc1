#include "tw-app/thumbnails/thumbnails.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <format>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tw-core/base/main_context.hpp"
#include "tw-core/drives/mount_facts.hpp"

namespace tw {

namespace {

struct SizeClass {
  const char* folder;
  std::uint32_t pixels;
};
constexpr SizeClass kSizeClasses[] = {
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

std::string cache_root() {
  return std::string(g_get_user_cache_dir()) + "/thumbnails";
}

Ref<GdkTexture> texture_of_pixbuf(GdkPixbuf* pixbuf) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return adopt(gdk_texture_new_for_pixbuf(pixbuf));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

bool usable_size(int width, int height) {
  return std::min(width, height) >= 4 && std::max(width, height) >= 8;
}

// Opens a local path for reading without following a FIFO's block, only a regular file.
int open_regular(const char* path, std::uint64_t limit, struct stat* out) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) {
    close(fd);
    return -1;
  }
  if (out != nullptr) *out = st;
  return fd;
}

// Reads at most `limit` bytes of a regular file; none on any failure.
std::optional<std::vector<guint8>> read_bounded(const char* path, std::uint64_t limit) {
  struct stat st {};
  int fd = open_regular(path, limit, &st);
  if (fd < 0) return std::nullopt;
  std::vector<guint8> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  guint8 buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      close(fd);
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  close(fd);
  return bytes;
}

Ref<GdkPixbuf> pixbuf_of_bytes(const std::vector<guint8>& bytes, int max_side) {
  Ref<GdkPixbufLoader> loader = adopt(gdk_pixbuf_loader_new());
  if (max_side > 0) {
    g_signal_connect(loader.get(), "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer data) {
                       int side = GPOINTER_TO_INT(data);
                       if (w <= side && h <= side) return;
                       double scale = std::min(double(side) / w, double(side) / h);
                       gdk_pixbuf_loader_set_size(l, std::max(1, int(w * scale)), std::max(1, int(h * scale)));
                     }),
                     GINT_TO_POINTER(max_side));
  }
  bool ok = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), nullptr) != FALSE;
  ok = (gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE) && ok;
  if (!ok) return {};
  return share(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// A cached thumbnail is usable only for its own address and, when both are known, the same
// modification time.
Ref<GdkPixbuf> read_thumbnail_file(const std::string& path, const ThumbnailRequest& request) {
  auto bytes = read_bounded(path.c_str(), kPictureFileLimit);
  if (!bytes) return {};
  Ref<GdkPixbuf> pixbuf = pixbuf_of_bytes(*bytes, 0);
  if (!pixbuf) return {};
  const char* uri = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::URI");
  if (uri == nullptr || request.uri != uri) return {};
  const char* mtime = gdk_pixbuf_get_option(pixbuf.get(), "tEXt::Thumb::MTime");
  if (request.modified && mtime != nullptr &&
      g_ascii_strtoll(mtime, nullptr, 10) != *request.modified)
    return {};
  if (!usable_size(gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get()))) return {};
  return pixbuf;
}

struct KeptKey {
  std::string uri;
  std::uint32_t size;
  bool operator==(const KeptKey&) const = default;
};
struct KeptHash {
  std::size_t operator()(const KeptKey& k) const {
    return std::hash<std::string>()(k.uri) ^ (std::size_t(k.size) << 1);
  }
};
constexpr std::size_t kKeptLimit = 1024;
thread_local std::unordered_map<KeptKey, Ref<GdkTexture>, KeptHash> kept;

struct Waiter {
  std::function<bool()> wanted;
  Ref<GCancellable> cancellable;
  std::function<void(ThumbnailSlot)> granted;
};
thread_local unsigned slots_busy = 0;
thread_local std::deque<Waiter> slot_waiters;

void grant_next();

ThumbnailSlot make_slot() {
  ++slots_busy;
  return ThumbnailSlot(static_cast<void*>(nullptr), [](void*) {
    --slots_busy;
    // Hand the slot on from the main loop, never from inside the releasing call.
    post_to_context(g_main_context_default(), [] { grant_next(); });
  });
}

void grant_next() {
  std::erase_if(slot_waiters, [](const Waiter& w) {
    return w.cancellable && g_cancellable_is_cancelled(w.cancellable.get());
  });
  while (slots_busy < ThumbnailSlots::limit() && !slot_waiters.empty()) {
    auto it = std::find_if(slot_waiters.begin(), slot_waiters.end(),
                           [](const Waiter& w) { return !w.wanted || w.wanted(); });
    if (it == slot_waiters.end()) it = slot_waiters.begin();
    Waiter waiter = std::move(*it);
    slot_waiters.erase(it);
    waiter.granted(make_slot());
  }
}

std::mutex trace_lock;
int trace_fd = -1;

// The trace file is the user's own: created 0600, never through a link, only a regular file.
int open_trace() {
  const char* path = g_getenv("TW_THUMBNAIL_TRACE");
  if (path == nullptr || *path == '\0') return -1;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string thumbnail_file_name(std::string_view uri) {
  GLibPtr<char> md5{g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.data(), static_cast<gssize>(uri.size()))};
  return std::string(md5.get()) + ".png";
}

std::optional<std::string> cached_thumbnail_path(const ThumbnailRequest& request) {
  const std::string name = thumbnail_file_name(request.uri);
  const std::string root = cache_root();
  for (const SizeClass& size_class : kSizeClasses) {
    if (size_class.pixels < request.pixel_size && size_class.pixels != 1024) continue;
    std::string path = root + "/" + size_class.folder + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return path;
  }
  return std::nullopt;
}

bool path_is_remote_mount(const char* path) {
  struct statfs fs {};
  if (statfs(path, &fs) != 0) return false;
  return is_remote_file_system_type(static_cast<unsigned long>(fs.f_type));
}

namespace thumbnails {

Counters& counters() {
  static thread_local Counters value;
  return value;
}

bool has_cached_file(const ThumbnailRequest& request) {
  return cached_thumbnail_path(request).has_value();
}

void request(const ThumbnailRequest& request, GCancellable* cancellable,
             std::function<void(Ref<GdkTexture>)> done) {
  auto path = cached_thumbnail_path(request);
  if (!path) {
    done({});
    return;
  }
  Ref<GCancellable> cancel = share(cancellable);
  ThumbnailSlots::acquire(nullptr, cancellable, [request, path = *path, cancel, done = std::move(done)](ThumbnailSlot slot) mutable {
    ++counters().decodes_started;
    struct Work {
      ThumbnailRequest request;
      std::string path;
      Ref<GdkPixbuf> result;
      // Held until the worker has returned, so a fast scroll cannot start unbounded reads.
      ThumbnailSlot slot;
      std::function<void(Ref<GdkTexture>)> done;
    };
    auto* work = new Work{std::move(request), std::move(path), {}, std::move(slot), std::move(done)};
    GTask* task = g_task_new(nullptr, cancel.get(), [](GObject*, GAsyncResult* result, gpointer data) {
      auto* w = static_cast<Work*>(data);
      GCancellable* c = g_task_get_cancellable(G_TASK(result));
      bool cancelled = c != nullptr && g_cancellable_is_cancelled(c);
      w->slot.reset();
      if (!cancelled) w->done(w->result ? texture_of_pixbuf(w->result.get()) : Ref<GdkTexture>());
      delete w;
    }, work);
    g_task_set_task_data(task, work, nullptr);
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable* c) {
      auto* w = static_cast<Work*>(data);
      if (c == nullptr || !g_cancellable_is_cancelled(c)) w->result = read_thumbnail_file(w->path, w->request);
      g_task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  });
}

}  // namespace thumbnails

Ref<GdkTexture> kept_thumbnail(const ThumbnailRequest& request) {
  auto it = kept.find(KeptKey{request.uri, request.pixel_size});
  return it == kept.end() ? Ref<GdkTexture>() : it->second;
}

void keep_thumbnail(const ThumbnailRequest& request, GdkTexture* texture) {
  if (kept.size() >= kKeptLimit) kept.clear();
  kept[KeptKey{request.uri, request.pixel_size}] = share(texture);
}

void drop_kept_thumbnails() { kept.clear(); }

void ThumbnailSlots::acquire(std::function<bool()> wanted, GCancellable* cancellable,
                             std::function<void(ThumbnailSlot)> granted) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) return;
  if (slots_busy < limit() && slot_waiters.empty()) {
    granted(make_slot());
    return;
  }
  slot_waiters.push_back(Waiter{std::move(wanted), share(cancellable), std::move(granted)});
}

unsigned ThumbnailSlots::busy() { return slots_busy; }

unsigned ThumbnailSlots::limit() {
  static const unsigned value = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u);
  return value;
}

Ref<GdkTexture> load_picture_file_texture(std::string_view uri) {
  GLibPtr<char> path{g_filename_from_uri(std::string(uri).c_str(), nullptr, nullptr)};
  if (!path || path_is_remote_mount(path.get())) return {};
  auto bytes = read_bounded(path.get(), kPictureFileLimit);
  if (!bytes || bytes->empty()) return {};
  Ref<GdkPixbuf> pixbuf = pixbuf_of_bytes(*bytes, 256);
  if (!pixbuf) return {};
  return texture_of_pixbuf(pixbuf.get());
}

bool picture_trace_on() {
  static const int fd = open_trace();
  trace_fd = fd;
  return fd >= 0;
}

void picture_trace(std::string_view event, std::string_view detail) {
  if (!picture_trace_on()) return;
  std::string line = std::format("{} {} {}\n", g_get_monotonic_time(), event, detail);
  std::lock_guard lock(trace_lock);
  ssize_t ignored = write(trace_fd, line.data(), line.size());
  (void)ignored;
}

}  // namespace tw
