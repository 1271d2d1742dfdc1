#include "tw-app/player/player_stream.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <expected>
#include <format>
#include <memory>
#include <system_error>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/player/busy_files.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr std::size_t kLinePiece = 512;
constexpr std::size_t kChannelRoom = 2;
constexpr guint kReapSeconds = 1;
constexpr int kEventsPipeBytes = 1 << 20;

struct FrameMessage {
  GBytes* bytes = nullptr;  // owned
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  GdkMemoryFormat format = GDK_MEMORY_R8G8B8A8;
};
struct ClosedMessage {};
using PlayerMessage = std::variant<PlayerEvent, FrameMessage, ClosedMessage>;

// The frame slots shared with the helper: it fills a free one, the window holds it while a
// texture shows it and then marks it free again. Mapped here until the last texture is gone.
class FrameSlotMap {
 public:
  // None when no memory file can be made: the pictures then come down the pipe.
  static std::shared_ptr<FrameSlotMap> make(std::uint32_t width, std::uint32_t height, int* fd) {
    const std::size_t slot_bytes = player_slot_bytes(width, height);
    const std::size_t total = kPlayerSlotHead + std::size_t(kPlayerFrameSlots) * slot_bytes;
    const int memory = memfd_create("tw-player-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0) return nullptr;
    void* map = MAP_FAILED;
    // Sealed at its size: the helper cannot shrink it under the window's textures.
    if (ftruncate(memory, off_t(total)) == 0 &&
        fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
      map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (map == MAP_FAILED) {
      close(memory);
      return nullptr;
    }
    *fd = memory;
    return std::shared_ptr<FrameSlotMap>(new FrameSlotMap(static_cast<char*>(map), total, slot_bytes));
  }
  ~FrameSlotMap() { munmap(map_, total_); }
  [[nodiscard]] std::size_t slot_bytes() const { return slot_bytes_; }
  // The slot's picture as bytes that free the slot when the last holder lets them go.
  static GBytes* picture(const std::shared_ptr<FrameSlotMap>& map, std::uint32_t slot, std::size_t size) {
    auto* held = new Held{map, slot};
    return g_bytes_new_with_free_func(map->map_ + kPlayerSlotHead + std::size_t(slot) * map->slot_bytes_, size,
                                      let_go, held);
  }

 private:
  struct Held {
    std::shared_ptr<FrameSlotMap> map;
    std::uint32_t slot;
  };
  FrameSlotMap(char* map, std::size_t total, std::size_t slot_bytes)
      : map_(map), total_(total), slot_bytes_(slot_bytes) {}
  static void let_go(gpointer data) {
    auto* held = static_cast<Held*>(data);
    std::atomic_ref<std::uint32_t>(reinterpret_cast<std::uint32_t*>(held->map->map_)[held->slot])
        .store(0, std::memory_order_release);
    delete held;
  }
  char* map_;
  std::size_t total_;
  std::size_t slot_bytes_;
};

// From the events thread to the main thread; at most two messages wait, so a busy main thread
// makes the helper drop pictures instead of queueing them.
struct Channel {
  std::mutex lock;
  std::condition_variable room;
  std::deque<PlayerMessage> messages;
  bool receiver_gone = false;
  bool posted = false;
  // Locked on the main thread only: the events thread never holds the stream.
  WeakObject<TwPlayerStream> stream;
  std::shared_ptr<FrameSlotMap> slots;  // none: pictures follow their lines
};

// Frame buffers of the last size are kept for the next frames: a fresh 1.4 MB block is mapped
// pages that fault in, zeroed, on every frame. The last texture may die on any thread.
class FrameBuffers {
 public:
  static FrameBuffers& shared() {
    static auto* buffers = new FrameBuffers();  // never destroyed: textures may outlive everything
    return *buffers;
  }
  GBytes* take(std::size_t size, char** data) {
    char* bytes = nullptr;
    {
      std::lock_guard hold(lock_);
      if (size != size_) {
        for (char* b : free_) g_free(b);
        free_.clear();
        size_ = size;
      }
      if (!free_.empty()) {
        bytes = free_.back();
        free_.pop_back();
      }
    }
    if (bytes == nullptr) bytes = static_cast<char*>(g_malloc(size));
    *data = bytes;
    return g_bytes_new_with_free_func(bytes, size, give_back, new Held{bytes, size});
  }

 private:
  static constexpr std::size_t kKept = 4;
  struct Held {
    char* bytes;
    std::size_t size;
  };
  static void give_back(gpointer data) {
    auto* held = static_cast<Held*>(data);
    shared().put(held->bytes, held->size);
    delete held;
  }
  void put(char* bytes, std::size_t size) {
    {
      std::lock_guard hold(lock_);
      if (size == size_ && free_.size() < kKept) {
        free_.push_back(bytes);
        return;
      }
    }
    g_free(bytes);
  }
  std::mutex lock_;
  std::size_t size_ = 0;
  std::vector<char*> free_;
};

void free_message(PlayerMessage& m) {
  if (auto* frame = std::get_if<FrameMessage>(&m); frame && frame->bytes) g_bytes_unref(std::exchange(frame->bytes, nullptr));
}

}  // namespace

}  // namespace tw

struct _TwPlayerStream {
  GtkMediaStream parent_instance;
  struct State {
    std::string uri;
    std::string item_uri;
    tw::Ref<GSubprocess> process;
    int command_fd = -1;
    tw::Ref<GdkTexture> texture;
    bool stopped = false;
    std::shared_ptr<tw::Channel> channel;
  };
  State* state;
};

static void tw_player_stream_paintable_init(GdkPaintableInterface* iface);
G_DEFINE_FINAL_TYPE_WITH_CODE(TwPlayerStream, tw_player_stream, GTK_TYPE_MEDIA_STREAM,
                              G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, tw_player_stream_paintable_init))

namespace tw {

namespace {

guint released_signal = 0;

_TwPlayerStream::State& state_of(TwPlayerStream* s) { return *s->state; }

bool handle_message(TwPlayerStream* stream, PlayerMessage& message);

// Runs on the main context: applies what waits, frees what is dropped.
void receive_player_messages(const std::shared_ptr<Channel>& channel) {
  while (true) {
    PlayerMessage message;
    {
      std::lock_guard hold(channel->lock);
      if (channel->messages.empty()) {
        channel->posted = false;
        return;
      }
      message = std::move(channel->messages.front());
      channel->messages.pop_front();
      channel->room.notify_one();
    }
    Ref<TwPlayerStream> stream = channel->stream.lock();
    const bool go_on = stream && handle_message(stream.get(), message);
    free_message(message);
    if (!go_on) {
      std::lock_guard hold(channel->lock);
      channel->receiver_gone = true;
      for (PlayerMessage& m : channel->messages) free_message(m);
      channel->messages.clear();
      channel->room.notify_one();
      return;
    }
  }
}

// False when the receiving side is gone.
bool send_message(const std::shared_ptr<Channel>& channel, PlayerMessage message) {
  std::unique_lock hold(channel->lock);
  channel->room.wait(hold, [&] { return channel->receiver_gone || channel->messages.size() < kChannelRoom; });
  if (channel->receiver_gone) {
    free_message(message);
    return false;
  }
  channel->messages.push_back(std::move(message));
  if (!channel->posted) {
    channel->posted = true;
    post_to_context(nullptr, [channel] { receive_player_messages(channel); });
  }
  return true;
}

// A buffered reader over the events pipe: lines of at most 512 bytes, then exact byte runs.
class PipeReader {
 public:
  explicit PipeReader(int fd) : fd_(fd) {}
  ~PipeReader() { close(fd_); }
  // A line with its line feed (or a 512-byte piece); none at the end or on an error.
  std::optional<std::string> line() {
    while (true) {
      const std::size_t end = buffer_.find('\n', start_);
      if (end != std::string::npos && end - start_ < kLinePiece) return take(end + 1 - start_);
      if (buffer_.size() - start_ >= kLinePiece) return take(kLinePiece);
      if (!fill()) return std::nullopt;
    }
  }
  // What is buffered first, then the rest straight from the pipe into `out`: a frame's bytes are
  // not copied through the line buffer.
  bool exact(char* out, std::size_t count) {
    const std::size_t buffered = std::min(count, buffer_.size() - start_);
    std::memcpy(out, buffer_.data() + start_, buffered);
    start_ += buffered;
    out += buffered;
    count -= buffered;
    while (count > 0) {
      const ssize_t n = read(fd_, out, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      count -= std::size_t(n);
    }
    return true;
  }

 private:
  std::string take(std::size_t n) {
    std::string out = buffer_.substr(start_, n);
    start_ += n;
    return out;
  }
  bool fill() {
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    char chunk[8192];
    while (true) {
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer_.append(chunk, std::size_t(n));
      return true;
    }
  }
  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;
};

// An opaque frame is turned in place into the byte order the software renderer draws from
// (blue, green, red, alpha; premultiplied, which changes nothing at full alpha), on this thread
// and in one pass. Otherwise GDK converts every frame again on the main thread's draw, spread
// over its worker pool. A frame with any translucent pixel keeps its straight red-first bytes.
using PixelQuad = std::uint32_t __attribute__((vector_size(16)));

// One pixel or four at a time; `alpha` gathers the alpha bytes.
template <typename Pixels>
Pixels swap_red_blue(Pixels p, Pixels& alpha) {
  alpha &= p;
  return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
}

// Swaps red and blue of a row's pixels; false when one of them is not opaque.
bool swap_row(char* row, std::uint32_t width) {
  PixelQuad alpha_quad = {~0u, ~0u, ~0u, ~0u};
  std::uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    PixelQuad q;
    std::memcpy(&q, row + std::size_t(x) * 4, sizeof q);
    q = swap_red_blue(q, alpha_quad);
    std::memcpy(row + std::size_t(x) * 4, &q, sizeof q);
  }
  std::uint32_t alpha = alpha_quad[0] & alpha_quad[1] & alpha_quad[2] & alpha_quad[3];
  for (; x < width; ++x) {
    std::uint32_t p;
    std::memcpy(&p, row + std::size_t(x) * 4, 4);
    p = swap_red_blue(p, alpha);
    std::memcpy(row + std::size_t(x) * 4, &p, 4);
  }
  return (alpha >> 24) == 0xFF;
}

// An opaque frame is turned in place into the byte order the software renderer draws from
// (blue, green, red, alpha; premultiplied, which changes nothing at full alpha), on this thread
// and in one pass. Otherwise GDK converts every frame again on the main thread's draw, spread
// over its worker pool. A frame with any translucent pixel keeps its straight red-first bytes.
GdkMemoryFormat to_native_order(char* bytes, std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
  if constexpr (std::endian::native != std::endian::little) return GDK_MEMORY_R8G8B8A8;
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!swap_row(bytes + std::size_t(y) * stride, width)) {
      // The swap is its own inverse: undo this row and those before it.
      for (std::uint32_t done = 0; done <= y; ++done) (void)swap_row(bytes + std::size_t(done) * stride, width);
      return GDK_MEMORY_R8G8B8A8;
    }
  }
  return GDK_MEMORY_B8G8R8A8_PREMULTIPLIED;
}

void read_player_events(int fd, const std::shared_ptr<Channel>& channel) {
  PipeReader reader(fd);
  auto closed = [&] { (void)send_message(channel, ClosedMessage{}); };
  while (true) {
    std::optional<std::string> line = reader.line();
    if (!line || !g_utf8_validate(line->data(), gssize(line->size()), nullptr)) return closed();
    if (line->size() >= kPlayerGreeting.size() && line->ends_with(kPlayerGreeting)) break;
  }
  while (true) {
    std::optional<std::string> line = reader.line();
    if (!line || !g_utf8_validate(line->data(), gssize(line->size()), nullptr)) return closed();
    std::optional<PlayerEvent> event = parse_player_event(*line);
    if (!event) return closed();
    if (const auto* header = std::get_if<player::FrameHeader>(&*event)) {
      if (!acceptable_frame(*header)) return closed();
      const std::size_t size = std::size_t(header->height) * header->stride;
      char* bytes = nullptr;
      GBytes* owned = FrameBuffers::shared().take(size, &bytes);
      if (!reader.exact(bytes, size)) {
        g_bytes_unref(owned);
        return closed();
      }
      const GdkMemoryFormat format = to_native_order(bytes, header->width, header->height, header->stride);
      FrameMessage frame{owned, header->width, header->height, header->stride, format};
      if (!send_message(channel, std::move(frame))) return;
    } else if (const auto* slotted = std::get_if<player::SlotFrame>(&*event)) {
      const player::FrameHeader& shape = slotted->shape;
      const std::size_t size = std::size_t(shape.height) * shape.stride;
      const std::shared_ptr<FrameSlotMap>& slots = channel->slots;
      if (!acceptable_frame(shape) || !slots || slotted->slot >= kPlayerFrameSlots || size > slots->slot_bytes())
        return closed();
      // Already in the order the renderer draws from; only a translucent picture needs GDK's turn.
      const GdkMemoryFormat format = slotted->opaque ? GDK_MEMORY_B8G8R8A8_PREMULTIPLIED : GDK_MEMORY_B8G8R8A8;
      FrameMessage frame{FrameSlotMap::picture(slots, slotted->slot, size), shape.width, shape.height, shape.stride,
                         format};
      if (!send_message(channel, std::move(frame))) return;
    } else if (!send_message(channel, std::move(*event))) {
      return;
    }
  }
}

void fail(TwPlayerStream* stream, int code, const std::string& message) {
  gtk_media_stream_gerror(GTK_MEDIA_STREAM(stream), g_error_new_literal(G_IO_ERROR, code, message.c_str()));
}

void stop_and_kill(TwPlayerStream* stream) {
  if (Ref<GSubprocess> process = PlayerStream::stop(stream)) g_subprocess_force_exit(process.get());
}

bool handle_message(TwPlayerStream* stream, PlayerMessage& message) {
  auto& s = state_of(stream);
  if (s.stopped) return false;
  GtkMediaStream* media = GTK_MEDIA_STREAM(stream);
  if (std::holds_alternative<ClosedMessage>(message)) {
    stop_and_kill(stream);
    fail(stream, G_IO_ERROR_FAILED, translate("The player stopped"));
    return false;
  }
  if (auto* frame = std::get_if<FrameMessage>(&message)) {
    const bool same_size = s.texture && gdk_texture_get_width(s.texture.get()) == int(frame->width) &&
                           gdk_texture_get_height(s.texture.get()) == int(frame->height);
    s.texture = adopt(gdk_memory_texture_new(int(frame->width), int(frame->height), frame->format, frame->bytes,
                                             frame->stride));
    if (same_size) {
      gdk_paintable_invalidate_contents(GDK_PAINTABLE(stream));
    } else {
      gdk_paintable_invalidate_size(GDK_PAINTABLE(stream));
      gdk_paintable_invalidate_contents(GDK_PAINTABLE(stream));
    }
    return true;
  }
  const PlayerEvent& event = std::get<PlayerEvent>(message);
  if (const auto* ready = std::get_if<player::Ready>(&event)) {
    gtk_media_stream_stream_prepared(media, ready->has_audio, ready->has_video, ready->seekable, ready->duration);
  } else if (const auto* position = std::get_if<player::Position>(&event)) {
    gtk_media_stream_update(media, position->position);
  } else if (std::holds_alternative<player::Seeked>(event)) {
    if (gtk_media_stream_is_seeking(media)) gtk_media_stream_seek_success(media);
  } else if (std::holds_alternative<player::SeekFailed>(event)) {
    if (gtk_media_stream_is_seeking(media)) gtk_media_stream_seek_failed(media);
  } else if (std::holds_alternative<player::Ended>(event)) {
    if (gtk_media_stream_is_prepared(media)) {
      // The last position the helper told of lies a frame or so before the end: at the end the
      // time is the whole length, and none of it remains.
      const gint64 duration = gtk_media_stream_get_duration(media);
      if (duration > gtk_media_stream_get_timestamp(media)) gtk_media_stream_update(media, duration);
      gtk_media_stream_stream_ended(media);
    }
  } else if (const auto* failed = std::get_if<player::Failed>(&event)) {
    stop_and_kill(stream);
    fail(stream, G_IO_ERROR_FAILED, failed->text);
    return false;
  }
  return true;
}

std::string error_text(int number) { return g_strerror(number); }

}  // namespace

std::optional<std::vector<std::string>> player_command_line(PlayerKind kind, std::uint32_t max_width,
                                                            std::uint32_t max_height, const std::string& uri) {
  const std::expected<std::string, std::string> program = helper_program_path();
  if (!program) return std::nullopt;
  std::vector<std::string> args = player_arguments(kind, max_width, max_height, uri);
  args.insert(args.begin(), *program);
  return args;
}

Ref<TwPlayerStream> PlayerStream::start(const std::string& path, const std::string& item_uri, PlayerKind kind,
                                        std::uint32_t max_width, std::uint32_t max_height) {
  Ref<TwPlayerStream> stream = adopt(TW_PLAYER_STREAM(g_object_new(TW_TYPE_PLAYER_STREAM, nullptr)));
  auto& s = state_of(stream.get());
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  s.uri = uri;
  g_free(uri);
  s.item_uri = item_uri;
  if (files_busy(s.uri, s.item_uri)) {
    s.stopped = true;
    fail(stream.get(), G_IO_ERROR_BUSY, translate("The file is being changed"));
    return stream;
  }
  TwPlayerStream* raw = stream.get();
  register_player(GTK_MEDIA_STREAM(raw), s.uri, s.item_uri, [weak = WeakObject<TwPlayerStream>(raw)] {
    Ref<TwPlayerStream> held = weak.lock();
    if (!held) return Ref<GSubprocess>();
    // The release waits for the helper; the owner hears of the stop before it has ended.
    Ref<GSubprocess> helper = PlayerStream::stop(held.get());
    g_signal_emit(held.get(), released_signal, 0);
    return helper;
  });

  int commands[2] = {-1, -1};
  int events[2] = {-1, -1};
  if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(events, O_CLOEXEC) != 0 ||
      fcntl(commands[1], F_SETFL, fcntl(commands[1], F_GETFL) | O_NONBLOCK) != 0) {
    const int saved = errno;
    for (int fd : {commands[0], commands[1], events[0], events[1]})
      if (fd >= 0) close(fd);
    fail(raw, G_IO_ERROR_FAILED, error_text(saved));
    return stream;
  }
  // Room for a whole frame in the events pipe (best effort): fewer turns between helper and reader.
  (void)fcntl(events[1], F_SETPIPE_SZ, kEventsPipeBytes);
  Ref<GSubprocessLauncher> launcher = adopt(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
  g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
  g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
  g_subprocess_launcher_take_stdin_fd(launcher.get(), commands[0]);
  g_subprocess_launcher_take_stdout_fd(launcher.get(), events[1]);
  std::shared_ptr<FrameSlotMap> slots;
  if (kind == PlayerKind::Video) {
    int memory = -1;
    slots = FrameSlotMap::make(max_width, max_height, &memory);
    if (slots) {
      constexpr int kSlotsFd = 3;
      g_subprocess_launcher_take_fd(launcher.get(), memory, kSlotsFd);
      const std::string value = std::format("{} {}", kSlotsFd, slots->slot_bytes());
      g_subprocess_launcher_setenv(launcher.get(), kPlayerSlotsVariable, value.c_str(), TRUE);
    }
  }
  const std::optional<std::vector<std::string>> args = player_command_line(kind, max_width, max_height, s.uri);
  if (!args) {
    close(commands[1]);
    close(events[0]);
    fail(raw, G_IO_ERROR_NOT_FOUND, "no player program");
    return stream;
  }
  std::vector<const gchar*> argv;
  for (const std::string& a : *args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error);
  if (process == nullptr) {
    close(commands[1]);
    close(events[0]);
    gtk_media_stream_gerror(GTK_MEDIA_STREAM(raw), error);
    return stream;
  }
  s.process = adopt(process);
  s.command_fd = commands[1];
  s.channel = std::make_shared<Channel>();
  s.channel->stream = WeakObject<TwPlayerStream>(raw);
  s.channel->slots = std::move(slots);
  try {
    std::thread reader([fd = events[0], channel = s.channel] {
      pthread_setname_np(pthread_self(), "tw-player-event");
      read_player_events(fd, channel);
    });
    reader.detach();
  } catch (const std::system_error& e) {
    close(events[0]);
    stop_and_kill(raw);
    fail(raw, G_IO_ERROR_FAILED, error_text(e.code().value()));
  }
  return stream;
}

Ref<GSubprocess> PlayerStream::stop(TwPlayerStream* stream) {
  auto& s = state_of(stream);
  if (s.stopped) return {};
  if (gtk_media_stream_get_playing(GTK_MEDIA_STREAM(stream))) gtk_media_stream_pause(GTK_MEDIA_STREAM(stream));
  s.stopped = true;
  (void)send_command(stream, player::Quit{});
  if (s.command_fd >= 0) close(std::exchange(s.command_fd, -1));
  return std::move(s.process);
}

bool PlayerStream::holds_file(TwPlayerStream* stream, GFile* file) {
  auto& s = state_of(stream);
  for (const std::string& uri : {s.uri, s.item_uri}) {
    Ref<GFile> mine = adopt(g_file_new_for_uri(uri.c_str()));
    if (g_file_equal(mine.get(), file) || g_file_has_prefix(mine.get(), file)) return true;
  }
  return false;
}

bool PlayerStream::send_command(TwPlayerStream* stream, const PlayerCommand& command) {
  auto& s = state_of(stream);
  if (s.stopped && !std::holds_alternative<player::Quit>(command)) return false;
  if (s.command_fd < 0) return false;
  const std::string line = encode_player_command(command);
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = write(s.command_fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // A full pipe (the helper stopped reading) or a closed one: the line is dropped.
    if (n <= 0) return false;
    rest.remove_prefix(std::size_t(n));
  }
  return true;
}

bool PlayerStream::is_stopped(TwPlayerStream* stream) { return state_of(stream).stopped; }

void reap_player_helper(Ref<GSubprocess> process) {
  if (!process) return;
  struct Reap {
    Ref<GSubprocess> process;
    guint timer = 0;
  };
  auto* reap = new Reap{std::move(process)};
  reap->timer = g_timeout_add_seconds(kReapSeconds, +[](gpointer data) -> gboolean {
    auto* r = static_cast<Reap*>(data);
    r->timer = 0;
    g_subprocess_force_exit(r->process.get());
    return G_SOURCE_REMOVE;
  }, reap);
  g_subprocess_wait_async(reap->process.get(), nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<Reap*>(data);
    (void)g_subprocess_wait_finish(r->process.get(), result, nullptr);
    if (r->timer != 0) g_source_remove(r->timer);
    delete r;
  }, reap);
}

}  // namespace tw

using tw::PlayerStream;

static void tw_player_stream_init(TwPlayerStream* self) { self->state = new _TwPlayerStream::State(); }

static void tw_player_stream_dispose(GObject* object) {
  auto* self = TW_PLAYER_STREAM(object);
  tw::reap_player_helper(PlayerStream::stop(self));
  G_OBJECT_CLASS(tw_player_stream_parent_class)->dispose(object);
}

static void tw_player_stream_finalize(GObject* object) {
  delete TW_PLAYER_STREAM(object)->state;
  G_OBJECT_CLASS(tw_player_stream_parent_class)->finalize(object);
}

static gboolean tw_player_stream_play(GtkMediaStream* stream) {
  return PlayerStream::send_command(TW_PLAYER_STREAM(stream), tw::player::Play{});
}

static void tw_player_stream_pause(GtkMediaStream* stream) {
  (void)PlayerStream::send_command(TW_PLAYER_STREAM(stream), tw::player::Pause{});
}

static void tw_player_stream_seek(GtkMediaStream* stream, gint64 timestamp) {
  if (!PlayerStream::send_command(TW_PLAYER_STREAM(stream), tw::player::Seek{std::max<gint64>(timestamp, 0)}))
    gtk_media_stream_seek_failed(stream);
}

static void tw_player_stream_update_audio(GtkMediaStream* stream, gboolean muted, double volume) {
  (void)PlayerStream::send_command(TW_PLAYER_STREAM(stream), tw::player::Volume{std::clamp(volume, 0.0, 1.0), bool(muted)});
}

static void tw_player_stream_class_init(TwPlayerStreamClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->dispose = tw_player_stream_dispose;
  object->finalize = tw_player_stream_finalize;
  GtkMediaStreamClass* media = GTK_MEDIA_STREAM_CLASS(klass);
  media->play = tw_player_stream_play;
  media->pause = tw_player_stream_pause;
  media->seek = tw_player_stream_seek;
  media->update_audio = tw_player_stream_update_audio;
  tw::released_signal = g_signal_new("released", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                     nullptr, G_TYPE_NONE, 0);
}

static void tw_player_stream_snapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
  auto& s = *TW_PLAYER_STREAM(paintable)->state;
  if (s.texture) gdk_paintable_snapshot(GDK_PAINTABLE(s.texture.get()), snapshot, width, height);
}

static GdkPaintable* tw_player_stream_current_image(GdkPaintable* paintable) {
  auto& s = *TW_PLAYER_STREAM(paintable)->state;
  if (s.texture) return GDK_PAINTABLE(g_object_ref(s.texture.get()));
  return gdk_paintable_new_empty(0, 0);
}

static int tw_player_stream_intrinsic_width(GdkPaintable* paintable) {
  auto& s = *TW_PLAYER_STREAM(paintable)->state;
  return s.texture ? gdk_texture_get_width(s.texture.get()) : 0;
}

static int tw_player_stream_intrinsic_height(GdkPaintable* paintable) {
  auto& s = *TW_PLAYER_STREAM(paintable)->state;
  return s.texture ? gdk_texture_get_height(s.texture.get()) : 0;
}

static void tw_player_stream_paintable_init(GdkPaintableInterface* iface) {
  iface->snapshot = tw_player_stream_snapshot;
  iface->get_current_image = tw_player_stream_current_image;
  iface->get_intrinsic_width = tw_player_stream_intrinsic_width;
  iface->get_intrinsic_height = tw_player_stream_intrinsic_height;
}
