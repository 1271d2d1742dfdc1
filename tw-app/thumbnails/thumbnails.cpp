#include "tw-app/thumbnails/thumbnails.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <format>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/photo_facts.hpp"
#include "tw-app/thumbnails/cache_index.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/drives/mount_facts.hpp"

namespace tw {

namespace {

Ref<GdkTexture> texture_of_pixbuf(GdkPixbuf* pixbuf) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return adopt(gdk_texture_new_for_pixbuf(pixbuf));
  G_GNUC_END_IGNORE_DEPRECATIONS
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

// Pictures from files are decoded in a guarded helper process (or under the same limits in the
// application when no helper runs here).
Ref<GdkPixbuf> pixbuf_of_bytes(const std::vector<guint8>& bytes, int max_side, const PictureLimits& limits) {
  const int side = max_side > 0 ? max_side : INT32_MAX;
  auto decoded = decode_picture(PictureSource::reader(bytes_reader(bytes)), side, side, limits, nullptr);
  if (!decoded) return {};
  return std::move(decoded->pixbuf);
}

}  // namespace

std::string thumbnail_file_name(std::string_view uri) { return thumbnail_uri_hash(uri) + ".png"; }

bool path_is_remote_mount(const char* path) {
  struct statfs fs {};
  if (statfs(path, &fs) != 0) return false;
  return is_remote_file_system_type(static_cast<unsigned long>(fs.f_type));
}

namespace thumbnails {

// How long a cell must stay bound before the two frames it must also stay on screen through.
constexpr guint kSettleMs = 20;
// The longest wait between looks at a row kept bound outside the view.
constexpr guint kLongestWaitMs = 320;

Counters& counters() {
  static thread_local Counters value;
  return value;
}

bool has_cached_file(const ThumbnailRequest& request) {
  if (request.uri.empty() || !request.modified) return false;
  return has_indexed_thumbnail(g_get_user_cache_dir(), request.uri, size_class_for_pixels(request.pixel_size));
}

void request(const ThumbnailRequest& request, GCancellable* cancellable,
             std::function<void(Ref<GdkTexture>)> done, std::function<bool()> on_screen, GdkFrameClock* frames) {
  Ref<GCancellable> cancel = share(cancellable);
  auto start = [request, cancel, done = std::move(done)]() mutable {
    ++counters().decodes_started;
    Thumbnails::request(std::move(request), cancel.get(), [done = std::move(done)](Ref<GdkTexture> t) { done(std::move(t)); });
  };
  if (cancellable == nullptr) {
    start();
    return;
  }
  // A row that a fast scroll passes is bound for a frame or two: its read starts only once it
  // has stayed bound a little longer and then on screen through two more frames (a rebind
  // cancels it; a list binds rows ahead of the view, which a fling shows for one frame), so a
  // fling reads what stays on screen, however long its frames take.
  // A row kept bound just outside the view waits until it scrolls in.
  struct Pending {
    Ref<GCancellable> cancel;
    std::function<void()> start;
    std::function<bool()> on_screen;
    Ref<GdkFrameClock> frames;
    guint wait_ms = kSettleMs;
    int frames_left = 2;
    gulong painted = 0;
    guint no_frame = 0;
  };
  // One check per wait: a row that stays just outside the view is looked at less and less often,
  // so an idle view does not wake for it many times a second.
  struct Check {
    static void after(Pending* pending) {
      g_timeout_add_full(G_PRIORITY_DEFAULT, pending->wait_ms, [](gpointer data) -> gboolean {
        auto* p = static_cast<Pending*>(data);
        if (g_cancellable_is_cancelled(p->cancel.get()))
          delete p;
        else if (p->frames)
          after_next_frame(p);
        else
          decide(p);
        return G_SOURCE_REMOVE;
      }, pending, nullptr);
    }
    // Asks for a frame and decides once it is painted; a clock that paints nothing (a hidden
    // window) is not waited for long.
    static void after_next_frame(Pending* p) {
      p->painted = g_signal_connect(p->frames.get(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
        frame_came(static_cast<Pending*>(data));
      }), p);
      p->no_frame = g_timeout_add_full(G_PRIORITY_DEFAULT, 250, [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        pending->no_frame = 0;
        frame_came(pending);
        return G_SOURCE_REMOVE;
      }, p, nullptr);
      gdk_frame_clock_request_phase(p->frames.get(), GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    }
    static void frame_came(Pending* p) {
      // A clock disposed with its window has dropped the handler already.
      if (const gulong painted = std::exchange(p->painted, 0);
          painted != 0 && g_signal_handler_is_connected(p->frames.get(), painted))
        g_signal_handler_disconnect(p->frames.get(), painted);
      if (p->no_frame != 0) g_source_remove(std::exchange(p->no_frame, 0));
      decide(p);
    }
    static void decide(Pending* p) {
      if (g_cancellable_is_cancelled(p->cancel.get())) {
        delete p;
      } else if (p->on_screen && !p->on_screen()) {
        p->wait_ms = std::min<guint>(p->wait_ms * 2, kLongestWaitMs);
        p->frames_left = 2;
        after(p);
      } else if (p->frames && --p->frames_left > 0) {
        after_next_frame(p);
      } else {
        p->start();
        delete p;
      }
    }
  };
  Check::after(new Pending{cancel, std::move(start), std::move(on_screen), share(frames)});
}

}  // namespace thumbnails

Ref<GdkTexture> load_picture_file_texture(std::string_view uri) {
  // Any address with a local path: a picture on a mounted share or a GVfs location's FUSE path
  // shows too. This runs on a worker, so a slow mount holds no window.
  Ref<GFile> file = adopt(g_file_new_for_uri(std::string(uri).c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (!path) return {};
  auto bytes = read_bounded(path.get(), kPictureFileLimit);
  if (!bytes || bytes->empty()) return {};
  Ref<GdkPixbuf> pixbuf = pixbuf_of_bytes(*bytes, 256, kPictureLimits);
  if (!pixbuf) return {};
  return texture_of_pixbuf(pixbuf.get());
}

namespace {

std::uint32_t be16(const std::vector<std::uint8_t>& b, std::size_t at) { return (std::uint32_t(b[at]) << 8) | b[at + 1]; }
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (std::uint32_t(b[at + 1]) << 8); }
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }
std::uint32_t le24(const std::vector<std::uint8_t>& b, std::size_t at) { return le16(b, at) | (std::uint32_t(b[at + 2]) << 16); }

bool starts_with(const std::vector<std::uint8_t>& b, std::size_t at, std::string_view text) {
  return b.size() >= at + text.size() && std::equal(text.begin(), text.end(), b.begin() + long(at),
                                                    [](char c, std::uint8_t v) { return std::uint8_t(c) == v; });
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> jpeg_dimensions(const std::vector<std::uint8_t>& b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xff) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xff) {  // fill bytes
      ++at;
      continue;
    }
    if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
      at += 2;
      continue;
    }
    const std::uint32_t length = be16(b, at + 2);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      return std::pair{be16(b, at + 7), be16(b, at + 5)};
    }
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // no frame before the scan
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_dimensions_of_header(const std::vector<std::uint8_t>& b) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  if (starts_with(b, 0, "\x89PNG\r\n\x1a\n") && starts_with(b, 12, "IHDR") && b.size() >= 24) {
    size = std::pair{be32(b, 16), be32(b, 20)};
  } else if (b.size() >= 4 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) {
    size = jpeg_dimensions(b);
  } else if ((starts_with(b, 0, "GIF87a") || starts_with(b, 0, "GIF89a")) && b.size() >= 10) {
    size = std::pair{le16(b, 6), le16(b, 8)};
  } else if (starts_with(b, 0, "BM") && b.size() >= 26) {
    if (le32(b, 14) == 12) {
      size = std::pair{le16(b, 18), le16(b, 20)};
    } else {
      const auto height = std::int32_t(le32(b, 22));  // negative: stored top-down
      size = std::pair{le32(b, 18), height < 0 ? std::uint32_t(-std::int64_t(height)) : std::uint32_t(height)};
    }
  } else if (b.size() >= 22 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0 && le16(b, 4) > 0) {
    // The largest picture of the directory (a byte of 0 means 256).
    const std::uint32_t count = le16(b, 4);
    std::pair<std::uint32_t, std::uint32_t> best{0, 0};
    for (std::uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= b.size(); ++i) {
      const std::uint32_t w = b[6 + 16 * i] == 0 ? 256 : b[6 + 16 * i];
      const std::uint32_t h = b[7 + 16 * i] == 0 ? 256 : b[7 + 16 * i];
      if (std::uint64_t(w) * h > std::uint64_t(best.first) * best.second) best = {w, h};
    }
    size = best;
  } else if (starts_with(b, 0, "RIFF") && starts_with(b, 8, "WEBP") && b.size() >= 30) {
    if (starts_with(b, 12, "VP8 ")) {
      size = std::pair{le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff};
    } else if (starts_with(b, 12, "VP8L") && b[20] == 0x2f) {
      const std::uint32_t bits = le32(b, 21);
      size = std::pair{1 + (bits & 0x3fff), 1 + ((bits >> 14) & 0x3fff)};
    } else if (starts_with(b, 12, "VP8X")) {
      size = std::pair{1 + le24(b, 24), 1 + le24(b, 27)};
    }
  }
  if (!size || size->first == 0 || size->second == 0 || size->first >= 0x80000000u || size->second >= 0x80000000u)
    return std::nullopt;
  return size;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> read_image_dimensions(std::string_view uri) {
  GLibPtr<char> path{g_filename_from_uri(std::string(uri).c_str(), nullptr, nullptr)};
  if (!path || path_is_remote_mount(path.get())) return std::nullopt;
  int fd = open_regular(path.get(), UINT64_MAX, nullptr);
  if (fd < 0) return std::nullopt;
  std::vector<std::uint8_t> head(kDimensionsReadLimit);
  std::size_t filled = 0;
  while (filled < head.size()) {
    ssize_t n = read(fd, head.data() + filled, head.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += std::size_t(n);
  }
  close(fd);
  head.resize(filled);
  const auto size = image_dimensions_of_header(head);
  // A photo is shown turned as its orientation says; so is its size.
  if (size && head.size() >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff)
    if (const auto turn = exif_orientation(head); turn && *turn >= 5 && *turn <= 8)
      return std::pair{size->second, size->first};
  return size;
}

}  // namespace tw
