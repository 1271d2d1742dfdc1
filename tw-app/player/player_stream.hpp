// A GTK media stream played by a helper process of the program (--tw-play-media): GtkVideo
// and GtkMediaControls drive it, and for video it is the paintable of the helper's frames.
// Decoders never run in the application; a crashed helper only stops its stream.
//
// Threading: main thread only, except the one events thread per stream ("tw-player-events"),
// which touches only its pipe, its message channel and the shared frame slots.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/media/player_protocol.hpp"

G_BEGIN_DECLS
#define TW_TYPE_PLAYER_STREAM (tw_player_stream_get_type())
G_DECLARE_FINAL_TYPE(TwPlayerStream, tw_player_stream, TW, PLAYER_STREAM, GtkMediaStream)
G_END_DECLS

namespace tw {

class PlayerStream {
 public:
  // Always a new stream; a failure (a busy file, no helper, a failed spawn) is the stream's error.
  [[nodiscard]] static Ref<TwPlayerStream> start(const std::string& path, const std::string& item_uri, PlayerKind kind,
                                                 std::uint32_t max_width, std::uint32_t max_height);
  // Ends the stream's use of its helper; the helper, when there was one still held.
  [[nodiscard]] static Ref<GSubprocess> stop(TwPlayerStream* stream);
  // Whether the played file or the item is `file` or lies below it.
  [[nodiscard]] static bool holds_file(TwPlayerStream* stream, GFile* file);
  // Whether the command's line was written whole (never blocks).
  static bool send_command(TwPlayerStream* stream, const PlayerCommand& command);
  [[nodiscard]] static bool is_stopped(TwPlayerStream* stream);
};

// The helper's program path and arguments; none when the program's own path is unknown.
[[nodiscard]] std::optional<std::vector<std::string>> player_command_line(PlayerKind kind, std::uint32_t max_width,
                                                                          std::uint32_t max_height,
                                                                          const std::string& uri);

// Waits up to a second for the helper to end, then kills it; nobody waits for this.
void reap_player_helper(Ref<GSubprocess> process);

}  // namespace tw
