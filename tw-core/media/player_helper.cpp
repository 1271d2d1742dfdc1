#include "tw-core/media/player_helper.hpp"

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasetransform.h>
#include <fcntl.h>
#include <gst/gst.h>
#include <gst/video/video-info.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <format>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "tw-core/media/player_protocol.hpp"

namespace tw {

namespace {

constexpr rlim_t kPlayerDataBytes = 2'147'483'648;
constexpr auto kRound = std::chrono::milliseconds(40);
constexpr int kReadyRounds = 24;
constexpr std::size_t kCommandPiece = 512;
constexpr std::int64_t kLastSeekable = std::numeric_limits<std::int64_t>::max() / 1000;  // microseconds
// One picture at most sits in the pipe by reference, checked for every few milliseconds: held
// longer, it could starve a bounded buffer pool upstream and stall the pipeline.
constexpr std::size_t kLentPictures = 1;
constexpr auto kLentCheck = std::chrono::milliseconds(2);

// A decoded picture's buffer, mapped for reading while the frame waits and is written: the
// bytes go from GStreamer's buffer straight into the pipe.
class MappedPicture {
 public:
  MappedPicture() = default;
  MappedPicture(GstBuffer* buffer, const GstMapInfo& map, std::size_t size)
      : buffer_(gst_buffer_ref(buffer)), map_(map), size_(size) {}
  MappedPicture(MappedPicture&& other) noexcept { *this = std::move(other); }
  MappedPicture& operator=(MappedPicture&& other) noexcept {
    if (this != &other) {
      release();
      buffer_ = std::exchange(other.buffer_, nullptr);
      map_ = other.map_;
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~MappedPicture() { release(); }
  [[nodiscard]] std::string_view bytes() const {
    return buffer_ ? std::string_view(reinterpret_cast<const char*>(map_.data), size_) : std::string_view();
  }

 private:
  void release() {
    if (buffer_ == nullptr) return;
    gst_buffer_unmap(buffer_, &map_);
    gst_buffer_unref(std::exchange(buffer_, nullptr));
  }
  GstBuffer* buffer_ = nullptr;
  GstMapInfo map_{};
  std::size_t size_ = 0;
};


// The window's shared frame slots, when it gave them: a picture is copied into a free one and
// only its line goes down the pipe, so the window neither reads nor reorders its bytes.
class FrameSlots {
 public:
  static std::unique_ptr<FrameSlots> from_environment() {
    const char* value = g_getenv(kPlayerSlotsVariable);
    if (value == nullptr) return nullptr;
    const std::string text = value;
    g_unsetenv(kPlayerSlotsVariable);
    const std::size_t space = text.find(' ');
    if (space == std::string::npos) return nullptr;
    const std::optional<std::uint32_t> fd = parse_frame_side(text.substr(0, space));
    const std::optional<std::uint32_t> bytes = parse_frame_side(text.substr(space + 1));
    if (!fd || !bytes || *fd < 3 || *fd > 1024 || *bytes == 0) return nullptr;
    const int descriptor = int(*fd);
    (void)fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    const std::size_t total = kPlayerSlotHead + std::size_t(kPlayerFrameSlots) * *bytes;
    struct stat st{};
    void* map = MAP_FAILED;
    if (fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) == total)
      map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    close(descriptor);
    if (map == MAP_FAILED) return nullptr;
    return std::unique_ptr<FrameSlots>(new FrameSlots(static_cast<char*>(map), total, *bytes));
  }
  ~FrameSlots() { munmap(map_, total_); }
  [[nodiscard]] std::size_t slot_bytes() const { return slot_bytes_; }
  // A free slot, now held; none while the window holds every one.
  std::optional<std::uint32_t> take() {
    for (std::uint32_t i = 0; i < kPlayerFrameSlots; ++i) {
      std::uint32_t free = 0;
      if (state(i).compare_exchange_strong(free, 1, std::memory_order_acquire)) return i;
    }
    return std::nullopt;
  }
  void give_back(std::uint32_t i) { state(i).store(0, std::memory_order_release); }
  char* slot(std::uint32_t i) { return map_ + kPlayerSlotHead + std::size_t(i) * slot_bytes_; }

  // A free slot, now held, as the memory of a buffer the converter writes its picture into: the
  // picture is then in place and needs no copy. Given back when the buffer goes unless its line
  // was sent (then the window lets it go). None while the window holds every slot.
  GstMemory* take_as_memory(std::size_t size) {
    if (size > slot_bytes_) return nullptr;
    const std::optional<std::uint32_t> i = take();
    if (!i) return nullptr;
    auto* filled = new FilledSlot{this, *i};
    GstMemory* memory = gst_memory_new_wrapped(GstMemoryFlags(0), slot(*i), size, 0, size, filled, +[](gpointer data) {
      auto* f = static_cast<FilledSlot*>(data);
      if (!f->sent.load(std::memory_order_acquire)) f->slots->give_back(f->index);
      delete f;
    });
    gst_mini_object_set_qdata(GST_MINI_OBJECT_CAST(memory), filled_quark(), filled, nullptr);
    return memory;
  }
  struct FilledSlot {
    FrameSlots* slots;
    std::uint32_t index;
    std::atomic<bool> sent = false;
  };
  // The slot a buffer's picture is already in, when the converter wrote it into one.
  static FilledSlot* filled_slot_of(GstBuffer* buffer) {
    if (gst_buffer_n_memory(buffer) != 1) return nullptr;
    return static_cast<FilledSlot*>(gst_mini_object_get_qdata(GST_MINI_OBJECT_CAST(gst_buffer_peek_memory(buffer, 0)),
                                                              filled_quark()));
  }

 private:
  FrameSlots(char* map, std::size_t total, std::size_t slot_bytes) : map_(map), total_(total), slot_bytes_(slot_bytes) {}
  static GQuark filled_quark() {
    static const GQuark quark = g_quark_from_static_string("tw-player-filled-slot");
    return quark;
  }
  std::atomic_ref<std::uint32_t> state(std::uint32_t i) {
    return std::atomic_ref<std::uint32_t>(reinterpret_cast<std::uint32_t*>(map_)[i]);
  }
  char* map_;
  std::size_t total_;
  std::size_t slot_bytes_;
};

struct PlayerFrame {
  MappedPicture bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  bool opaque = false;
  FrameSlots::FilledSlot* filled = nullptr;  // the picture's slot, when already in one
};

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  bool write_output(std::string_view head, std::string_view body = {}) {
    std::lock_guard hold(lock_);
    return write_all(head) && write_all(body);
  }
  bool event(const PlayerEvent& e) { return write_output(encode_player_event(e)); }
  // A frame line and its picture. The picture's pages are handed to the pipe by reference
  // (vmsplice), which spares the copy into pipe pages and the reader's wait on the pipe's lock
  // while that copy runs; the picture is then kept, unchanged, until the reader has taken it.
  bool write_frame(std::string_view head, MappedPicture picture) {
    std::lock_guard hold(lock_);
    if (!write_all(head)) return false;
    drop_taken_locked();
    if (lending_ && lent_.size() < kLentPictures) {
      if (std::optional<bool> lent = lend(picture.bytes())) {
        // Kept even after a failed hand-over: some of its pages may be in the pipe.
        lent_.push_back({sent_, std::move(picture)});
        return *lent;
      }
    }
    return write_all(picture.bytes());
  }
  // Whether a picture is still lent once those the reader has read whole are let go.
  bool lending() {
    std::lock_guard hold(lock_);
    drop_taken_locked();
    return lending_ && !lent_.empty();
  }

 private:
  struct Lent {
    std::uint64_t end = 0;  // count of bytes sent once the picture's last byte is in the pipe
    MappedPicture picture;
  };
  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(std::size_t(n));
      sent_ += std::uint64_t(n);
    }
    return true;
  }
  // Whether the bytes went into the pipe; none when the output is no pipe (then plain writes).
  std::optional<bool> lend(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      iovec piece{const_cast<char*>(bytes.data() + done), bytes.size() - done};
      const ssize_t n = vmsplice(fd_, &piece, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && done == 0 && (errno == EBADF || errno == EINVAL || errno == ENOSYS)) {
        lending_ = false;
        return std::nullopt;
      }
      if (n <= 0) return false;
      done += std::size_t(n);
      sent_ += std::uint64_t(n);
    }
    return true;
  }
  // What was sent less what still waits in the pipe is what the reader has taken.
  void drop_taken_locked() {
    if (lent_.empty()) return;
    int waiting = 0;
    // Cannot happen on a pipe; the picture then stays held and no other is lent.
    if (ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 0) {
      lending_ = false;
      return;
    }
    const std::uint64_t taken = sent_ - std::uint64_t(waiting);
    while (!lent_.empty() && lent_.front().end <= taken) lent_.pop_front();
  }
  int fd_;
  std::mutex lock_;
  std::uint64_t sent_ = 0;
  bool lending_ = true;
  std::deque<Lent> lent_;
};

// The newest frame not yet written; an older unsent one is dropped.
struct FrameMailbox {
  std::mutex lock;
  std::condition_variable wake;
  std::optional<PlayerFrame> pending;
  bool closed = false;
};

// Commands from the reader thread to the main loop, which also wakes for each bus message: a
// paused or prerolling helper sleeps until something happens instead of polling.
struct CommandChannel {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<PlayerCommand> commands;
  bool closed = false;
  bool bus_posted = false;
};

// Runs on whichever thread posts the message; the message stays on the bus for the main loop.
GstBusSyncReply wake_for_message(GstBus*, GstMessage*, gpointer data) {
  auto* channel = static_cast<CommandChannel*>(data);
  std::lock_guard hold(channel->lock);
  channel->bus_posted = true;
  channel->wake.notify_one();
  return GST_BUS_PASS;
}

struct Helper {
  Output* output = nullptr;
  std::unique_ptr<FrameSlots> slots;
  GstElement* convert = nullptr;  // whether its input has alpha tells whether a frame is opaque
  GstElement* scale = nullptr;
  FrameMailbox mailbox;
  std::shared_ptr<CommandChannel> channel = std::make_shared<CommandChannel>();
};

}  // namespace
}  // namespace tw

// Buffers whose memory is a free frame slot while there is one, else plain memory: offered to
// the converter or the scaler, whichever writes the picture last, so that it lands in the slot.
struct TwSlotPool {
  GstBufferPool parent;
  tw::FrameSlots* slots;
};
struct TwSlotPoolClass {
  GstBufferPoolClass parent_class;
};
G_DEFINE_TYPE(TwSlotPool, tw_slot_pool, GST_TYPE_BUFFER_POOL)

static GstFlowReturn tw_slot_pool_acquire(GstBufferPool* pool, GstBuffer** buffer, GstBufferPoolAcquireParams*) {
  GstStructure* config = gst_buffer_pool_get_config(pool);
  guint size = 0;
  const bool known = gst_buffer_pool_config_get_params(config, nullptr, &size, nullptr, nullptr);
  gst_structure_free(config);
  if (!known || size == 0) return GST_FLOW_ERROR;
  if (GstMemory* memory = reinterpret_cast<TwSlotPool*>(pool)->slots->take_as_memory(size)) {
    *buffer = gst_buffer_new();
    gst_buffer_append_memory(*buffer, memory);
  } else {
    *buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
  }
  return *buffer != nullptr ? GST_FLOW_OK : GST_FLOW_ERROR;
}

// Every buffer is made afresh: a slot goes back when its buffer does, not to a queue.
static void tw_slot_pool_release(GstBufferPool*, GstBuffer* buffer) { gst_buffer_unref(buffer); }

static void tw_slot_pool_class_init(TwSlotPoolClass* klass) {
  GstBufferPoolClass* pool = GST_BUFFER_POOL_CLASS(klass);
  pool->acquire_buffer = tw_slot_pool_acquire;
  pool->release_buffer = tw_slot_pool_release;
}

static void tw_slot_pool_init(TwSlotPool*) {}

namespace tw {
namespace {

// The element that writes the pictures the sink gets: the pool is offered only to the converter
// or the scaler, which let go of a picture once it is pushed (a decoder keeps its own).
bool written_by_our_elements(Helper* helper) {
  if (helper->convert == nullptr || helper->scale == nullptr) return false;
  return !gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(helper->scale)) ||
         !gst_base_transform_is_passthrough(GST_BASE_TRANSFORM(helper->convert));
}

GstPadProbeReturn offer_slot_pool(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* helper = static_cast<Helper*>(data);
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION || !written_by_our_elements(helper)) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gboolean need_pool = FALSE;
  gst_query_parse_allocation(query, &caps, &need_pool);
  GstVideoInfo video;
  if (caps == nullptr || !gst_video_info_from_caps(&video, caps) || GST_VIDEO_INFO_SIZE(&video) > helper->slots->slot_bytes())
    return GST_PAD_PROBE_OK;
  auto* pool = static_cast<TwSlotPool*>(g_object_new(tw_slot_pool_get_type(), nullptr));
  pool->slots = helper->slots.get();
  gst_query_add_allocation_pool(query, GST_BUFFER_POOL(pool), guint(GST_VIDEO_INFO_SIZE(&video)), 0, 0);
  gst_object_unref(pool);
  return GST_PAD_PROBE_HANDLED;
}

// Whether the pictures going into the converter have no alpha: then every converted pixel is opaque.
bool opaque_input(GstElement* convert) {
  if (convert == nullptr) return false;
  GstPad* pad = gst_element_get_static_pad(convert, "sink");
  if (pad == nullptr) return false;
  GstCaps* caps = gst_pad_get_current_caps(pad);
  gst_object_unref(pad);
  if (caps == nullptr) return false;
  GstVideoInfo info;
  const bool known = gst_video_info_from_caps(&info, caps);
  gst_caps_unref(caps);
  return known && !GST_VIDEO_INFO_HAS_ALPHA(&info);
}

std::optional<PlayerFrame> frame_from_sample(GstSample* sample) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (caps == nullptr || buffer == nullptr || gst_caps_get_size(caps) == 0) return std::nullopt;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  gint width = 0;
  gint height = 0;
  if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height) || width < 0 ||
      height <= 0)
    return std::nullopt;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return std::nullopt;
  const std::uint64_t stride = map.size / std::uint64_t(height);
  const player::FrameHeader header{std::uint32_t(width), std::uint32_t(height), std::uint32_t(stride)};
  if (stride <= 0xFFFFFFFFull && acceptable_frame(header) && map.size >= stride * std::uint64_t(height))
    return PlayerFrame{MappedPicture(buffer, map, std::size_t(stride * height)), header.width, header.height,
                       header.stride};
  gst_buffer_unmap(buffer, &map);
  return std::nullopt;
}

// Replaces the pending frame (an unsent one is dropped) and wakes the writer.
void post_frame(Helper* helper, PlayerFrame frame) {
  std::lock_guard hold(helper->mailbox.lock);
  helper->mailbox.pending = std::move(frame);
  helper->mailbox.wake.notify_one();
}

GstFlowReturn on_new_frame(GstElement* sink, Helper* helper, const char* pull) {
  GstSample* sample = nullptr;
  g_signal_emit_by_name(sink, pull, &sample);
  if (sample != nullptr) {
    if (std::optional<PlayerFrame> frame = frame_from_sample(sample)) {
      frame->opaque = opaque_input(helper->convert);
      if (helper->slots) frame->filled = FrameSlots::filled_slot_of(gst_sample_get_buffer(sample));
      post_frame(helper, std::move(*frame));
    }
    gst_sample_unref(sample);
  }
  return GST_FLOW_OK;
}

// Waits for a free slot (a newer picture meanwhile takes the place of the one waiting), copies
// the picture into it and writes its line. False when the output is gone or the helper ends.
bool write_to_slot(Helper* helper, PlayerFrame frame) {
  FrameSlots& slots = *helper->slots;
  FrameMailbox& mailbox = helper->mailbox;
  std::optional<std::uint32_t> slot;
  while (frame.filled == nullptr && !(slot = slots.take())) {
    std::unique_lock hold(mailbox.lock);
    mailbox.wake.wait_for(hold, kLentCheck, [&] { return mailbox.closed; });
    if (mailbox.closed) return false;
    if (mailbox.pending) {
      frame = std::move(*mailbox.pending);
      mailbox.pending.reset();
    }
  }
  if (frame.filled != nullptr) {
    // The same picture again (the first one, shown paused and then playing) is in the window already.
    if (frame.filled->sent.exchange(true, std::memory_order_acq_rel)) return true;
    const player::SlotFrame header{{frame.width, frame.height, frame.stride}, frame.filled->index, frame.opaque};
    frame = PlayerFrame();
    return helper->output->write_output(encode_player_event(header));
  }
  const std::string_view bytes = frame.bytes.bytes();
  // Cannot happen with slots made for the window's size; the frame is left out.
  if (bytes.size() > slots.slot_bytes()) {
    slots.give_back(*slot);
    return true;
  }
  std::memcpy(slots.slot(*slot), bytes.data(), bytes.size());
  frame.bytes = MappedPicture();
  const player::SlotFrame header{{frame.width, frame.height, frame.stride}, *slot, frame.opaque};
  return helper->output->write_output(encode_player_event(header));
}

void write_frames(Helper* helper) {
  FrameMailbox& mailbox = helper->mailbox;
  auto waiting = [&] { return mailbox.closed || mailbox.pending; };
  while (true) {
    PlayerFrame frame;
    {
      std::unique_lock hold(mailbox.lock);
      while (!waiting()) {
        hold.unlock();
        // A lent picture goes back to GStreamer as soon as the reader has it, not at the next frame.
        const bool lending = helper->output->lending();
        hold.lock();
        if (lending) mailbox.wake.wait_for(hold, kLentCheck, waiting);
        else mailbox.wake.wait(hold, waiting);
      }
      if (mailbox.closed) return;
      frame = std::move(*mailbox.pending);
      mailbox.pending.reset();
    }
    if (helper->slots) {
      if (!write_to_slot(helper, std::move(frame))) return;
      continue;
    }
    const std::string line = encode_player_event(player::FrameHeader{frame.width, frame.height, frame.stride});
    if (!helper->output->write_frame(line, std::move(frame.bytes))) return;
  }
}

void hand_over(CommandChannel& channel, PlayerCommand command) {
  std::lock_guard hold(channel.lock);
  channel.commands.push_back(std::move(command));
  channel.wake.notify_one();
}

// Reads standard input a line (or a 512-byte piece of one) at a time; ends at end of input,
// a read error, invalid UTF-8 or after Quit.
void read_commands(std::shared_ptr<CommandChannel> channel) {
  std::string buffer;
  char chunk[8192];
  bool done = false;
  while (!done) {
    std::size_t line_end;
    while (!done && ((line_end = buffer.find('\n')) != std::string::npos || buffer.size() >= kCommandPiece)) {
      const std::size_t take = line_end != std::string::npos ? std::min(line_end + 1, kCommandPiece) : kCommandPiece;
      const std::string piece = buffer.substr(0, take);
      buffer.erase(0, take);
      if (!g_utf8_validate(piece.data(), gssize(piece.size()), nullptr)) {
        done = true;
        break;
      }
      if (std::optional<PlayerCommand> command = parse_player_command(piece)) {
        const bool quit = std::holds_alternative<player::Quit>(*command);
        hand_over(*channel, std::move(*command));
        if (quit) done = true;
      }
    }
    if (done) break;
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, std::size_t(n));
  }
  std::lock_guard hold(channel->lock);
  channel->closed = true;
  channel->wake.notify_one();
}

GstElement* choose_audio_sink() {
  for (const char* name : {"autoaudiosink", "pipewiresink", "pulsesink", "alsasink"}) {
    GstElement* sink = gst_element_factory_make(name, nullptr);
    if (sink == nullptr) continue;
    const bool works = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(sink, GST_STATE_NULL);
    if (works) return sink;
    gst_object_unref(sink);
  }
  // No sound here: a clock-bound sink keeps the pace of playback.
  GstElement* quiet = gst_element_factory_make("fakesink", nullptr);
  if (quiet != nullptr) g_object_set(quiet, "sync", TRUE, nullptr);
  return quiet;
}

void set_flags(GstElement* playbin, const char* flags) {
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(playbin), "flags");
  GValue value = G_VALUE_INIT;
  g_value_init(&value, spec->value_type);
  if (gst_value_deserialize(&value, flags)) g_object_set_property(G_OBJECT(playbin), "flags", &value);
  g_value_unset(&value);
}

GstElement* build_pipeline(PlayerKind kind, std::uint32_t width, std::uint32_t height, const std::string& uri,
                           Helper& helper) {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (playbin == nullptr) return nullptr;
  g_object_set(playbin, "uri", uri.c_str(), nullptr);
  GstElement* audio = choose_audio_sink();
  if (audio == nullptr) {
    gst_object_unref(playbin);
    return nullptr;
  }
  g_object_set(playbin, "audio-sink", audio, nullptr);
  if (kind == PlayerKind::Audio) {
    set_flags(playbin, "audio+soft-volume");
    return playbin;
  }
  set_flags(playbin, "video+audio+soft-volume");
  // Into shared slots in the byte order the window draws from.
  const std::string description = std::format(
      "videoconvert name=convert ! videoscale name=scale ! video/x-raw,format={},pixel-aspect-ratio=1/1,width=[1,{}],"
      "height=[1,{}] ! appsink name=frames max-buffers=1 drop=true emit-signals=true",
      helper.slots ? "BGRA" : "RGBA", width, height);
  GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, nullptr);
  GstElement* frames = bin ? gst_bin_get_by_name(GST_BIN(bin), "frames") : nullptr;
  if (bin != nullptr && helper.slots) {
    helper.convert = gst_bin_get_by_name(GST_BIN(bin), "convert");
    helper.scale = gst_bin_get_by_name(GST_BIN(bin), "scale");
  }
  if (frames == nullptr) {
    if (bin) gst_object_unref(bin);
    gst_object_unref(playbin);
    return nullptr;
  }
  if (helper.slots) {
    GstPad* pad = gst_element_get_static_pad(frames, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, offer_slot_pool, &helper, nullptr);
    gst_object_unref(pad);
  }
  g_signal_connect(frames, "new-sample", G_CALLBACK(+[](GstElement* sink, gpointer data) {
                     return on_new_frame(sink, static_cast<Helper*>(data), "pull-sample");
                   }),
                   &helper);
  g_signal_connect(frames, "new-preroll", G_CALLBACK(+[](GstElement* sink, gpointer data) {
                     return on_new_frame(sink, static_cast<Helper*>(data), "pull-preroll");
                   }),
                   &helper);
  gst_object_unref(frames);
  g_object_set(playbin, "video-sink", bin, nullptr);
  return playbin;
}

// Waits for a command, the end of input or a bus message; a round at most when `timed`.
std::optional<PlayerCommand> next_command(CommandChannel& channel, bool timed, bool& closed) {
  std::unique_lock hold(channel.lock);
  auto woken = [&] { return channel.closed || !channel.commands.empty() || channel.bus_posted; };
  if (timed) channel.wake.wait_for(hold, kRound, woken);
  else channel.wake.wait(hold, woken);
  // Cleared before the bus is read: a message posted from now on wakes the next wait.
  channel.bus_posted = false;
  if (!channel.commands.empty()) {
    PlayerCommand command = std::move(channel.commands.front());
    channel.commands.pop_front();
    return command;
  }
  closed = channel.closed;
  return std::nullopt;
}

void run_loop(GstElement* playbin, GstBus* bus, PlayerKind kind, Output& out, CommandChannel& channel) {
  bool prepared = false;
  bool ready_sent = false;
  bool playing = false;
  bool seek_pending = false;
  bool settled_once = false;
  int attempts = 0;
  std::optional<std::int64_t> last_position;
  while (true) {
    bool closed = false;
    // Rounds only while the duration is awaited or the position is reported.
    const bool timed = (prepared && !ready_sent) || (playing && ready_sent);
    if (std::optional<PlayerCommand> command = next_command(channel, timed, closed)) {
      if (std::holds_alternative<player::Play>(*command)) {
        playing = gst_element_set_state(playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
      } else if (std::holds_alternative<player::Pause>(*command)) {
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        playing = false;
      } else if (const auto* seek = std::get_if<player::Seek>(&*command)) {
        // A position past what nanoseconds can hold is refused, not wrapped into a negative one.
        if (seek->position <= kLastSeekable &&
            gst_element_seek_simple(playbin, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                    seek->position * 1000))
          seek_pending = true;
        else if (!out.event(player::SeekFailed{}))
          return;
      } else if (const auto* volume = std::get_if<player::Volume>(&*command)) {
        g_object_set(playbin, "volume", volume->volume, "mute", gboolean(volume->muted), nullptr);
      } else {
        return;  // Quit
      }
    } else if (closed) {
      return;
    }
    while (GstMessage* message = gst_bus_pop(bus)) {
      const GstMessageType type = GST_MESSAGE_TYPE(message);
      bool leave = false;
      bool ok = true;
      if (type == GST_MESSAGE_EOS) {
        ok = out.event(player::Ended{});
        playing = false;
      } else if (type == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        (void)out.event(player::Failed{error ? error->message : ""});
        g_clear_error(&error);
        leave = true;
      } else if (type == GST_MESSAGE_ASYNC_DONE && GST_MESSAGE_SRC(message) == GST_OBJECT(playbin)) {
        if (!settled_once) {
          settled_once = true;
          attempts = 0;
          prepared = true;
        }
        if (seek_pending) {
          seek_pending = false;
          ok = out.event(player::Seeked{});
        }
      }
      gst_message_unref(message);
      if (leave || !ok) return;
    }
    if (prepared && !ready_sent) {
      ++attempts;
      gint64 duration = 0;
      const bool known = gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration) && duration >= 1000;
      if (known || attempts > kReadyRounds) {
        player::Ready ready{known ? duration / 1000 : 0, false, false, false};
        GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
        if (gst_element_query(playbin, query)) {
          gboolean seekable = FALSE;
          gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
          ready.seekable = seekable;
        }
        gst_query_unref(query);
        gint n_audio = 0;
        gint n_video = 0;
        g_object_get(playbin, "n-audio", &n_audio, "n-video", &n_video, nullptr);
        ready.has_audio = n_audio > 0;
        ready.has_video = kind == PlayerKind::Video && n_video > 0;
        if (!out.event(ready)) return;
        ready_sent = true;
      }
    }
    if (playing && ready_sent) {
      gint64 position = 0;
      if (gst_element_query_position(playbin, GST_FORMAT_TIME, &position)) {
        const std::int64_t us = position / 1000;
        if (us != last_position) {
          if (!out.event(player::Position{us})) return;
          last_position = us;
        }
      }
    }
  }
}

struct MediaPlayer {
  static int child_main(PlayerKind kind, std::uint32_t width, std::uint32_t height, const std::string& uri);
};

int MediaPlayer::child_main(PlayerKind kind, std::uint32_t width, std::uint32_t height, const std::string& uri) {
  (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
  const struct rlimit limit{kPlayerDataBytes, kPlayerDataBytes};
  (void)setrlimit(RLIMIT_DATA, &limit);
  // Protocol output goes to a copy of standard output; whatever a library prints lands on
  // standard error instead.
  const int protocol = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (protocol < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
  signal(SIGPIPE, SIG_IGN);
  Output out(protocol);
  if (!out.write_output(kPlayerGreeting)) return 1;
  // Read (and the variable dropped) before any library starts a thread.
  std::unique_ptr<FrameSlots> slots = FrameSlots::from_environment();
  if (kind != PlayerKind::Video) slots.reset();
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    (void)out.event(player::Failed{error ? error->message : ""});
    g_clear_error(&error);
    return 1;
  }
  auto helper = std::make_unique<Helper>();
  helper->output = &out;
  helper->slots = std::move(slots);
  GstElement* playbin = build_pipeline(kind, width, height, uri, *helper);
  if (playbin == nullptr) {
    (void)out.event(player::Failed{"GStreamer has no playbin"});
    return 1;
  }
  std::thread writer(write_frames, helper.get());
  std::thread(read_commands, helper->channel).detach();
  GstBus* bus = gst_element_get_bus(playbin);
  int status = 1;
  if (bus != nullptr) {
    gst_bus_set_sync_handler(bus, wake_for_message, helper->channel.get(), nullptr);
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
      (void)out.event(player::Failed{"The recording cannot be opened"});
    run_loop(playbin, bus, kind, out, *helper->channel);
    gst_object_unref(bus);
    status = 0;
  }
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  if (helper->convert != nullptr) gst_object_unref(helper->convert);
  if (helper->scale != nullptr) gst_object_unref(helper->scale);
  {
    std::lock_guard hold(helper->mailbox.lock);
    helper->mailbox.closed = true;
    helper->mailbox.wake.notify_one();
  }
  writer.join();
  // The command reader may still sit in read(): the process ends without waiting for it; it
  // holds the channel only.
  return status;
}

}  // namespace

std::pair<bool, int> play_media_mode(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1] != kPlayMediaSwitch) return {false, 0};
  if (args.size() < 6) return {true, 1};
  std::optional<PlayerKind> kind;
  if (args[2] == "audio") kind = PlayerKind::Audio;
  else if (args[2] == "video") kind = PlayerKind::Video;
  const std::optional<std::uint32_t> width = parse_frame_side(args[3]);
  const std::optional<std::uint32_t> height = parse_frame_side(args[4]);
  if (!kind || !width || !height) return {true, 1};
  return {true, MediaPlayer::child_main(*kind, std::max(*width, 1u), std::max(*height, 1u), args[5])};
}

}  // namespace tw
