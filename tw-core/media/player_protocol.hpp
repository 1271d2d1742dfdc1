// The line protocol between a player stream and its helper process: commands down, events
// (and raw RGBA frames after their "frame" line) up, each one line ended by a line feed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

inline constexpr const char* kPlayMediaSwitch = "--tw-play-media";
inline constexpr std::string_view kPlayerGreeting = "tw-player 1\n";
inline constexpr std::uint32_t kPlayerFrameSide = 4096;  // widest and tallest frame sent
inline constexpr std::uint32_t kPlayerStridePadding = 64;  // padding of a row stays below this
inline constexpr std::size_t kPlayerFailedText = 200;    // characters of a failure text

enum class PlayerKind { Audio, Video };

namespace player {
struct Play {
  friend bool operator==(const Play&, const Play&) = default;
};
struct Pause {
  friend bool operator==(const Pause&, const Pause&) = default;
};
struct Seek {
  std::int64_t position = 0;  // microseconds
  friend bool operator==(const Seek&, const Seek&) = default;
};
struct Volume {
  double volume = 1.0;
  bool muted = false;
  friend bool operator==(const Volume&, const Volume&) = default;
};
struct Quit {
  friend bool operator==(const Quit&, const Quit&) = default;
};
struct Ready {
  std::int64_t duration = 0;  // microseconds, 0 when unknown
  bool seekable = false;
  bool has_audio = false;
  bool has_video = false;
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Position {
  std::int64_t position = 0;
  friend bool operator==(const Position&, const Position&) = default;
};
struct Seeked {
  friend bool operator==(const Seeked&, const Seeked&) = default;
};
struct SeekFailed {
  friend bool operator==(const SeekFailed&, const SeekFailed&) = default;
};
struct Ended {
  friend bool operator==(const Ended&, const Ended&) = default;
};
struct Failed {
  std::string text;
  friend bool operator==(const Failed&, const Failed&) = default;
};
struct FrameHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
};
// A picture in a shared frame slot (blue, green, red, alpha) in place of one following its line
// (red, green, blue, alpha); `opaque` when its alpha is full throughout.
struct SlotFrame {
  FrameHeader shape;
  std::uint32_t slot = 0;
  bool opaque = false;
  friend bool operator==(const SlotFrame&, const SlotFrame&) = default;
};
}  // namespace player

using PlayerCommand = std::variant<player::Play, player::Pause, player::Seek, player::Volume, player::Quit>;
using PlayerEvent = std::variant<player::Ready, player::Position, player::Seeked, player::SeekFailed, player::Ended,
                                 player::Failed, player::FrameHeader, player::SlotFrame>;

[[nodiscard]] std::string encode_player_command(const PlayerCommand& command);
[[nodiscard]] std::optional<PlayerCommand> parse_player_command(std::string_view line);
// A failure text is cleaned of control characters and cut to 200 characters on the way out.
[[nodiscard]] std::string encode_player_event(const PlayerEvent& event);
[[nodiscard]] std::optional<PlayerEvent> parse_player_event(std::string_view line);
// Whether a frame of this shape may cross the pipe.
[[nodiscard]] bool acceptable_frame(const player::FrameHeader& header);
[[nodiscard]] std::string clean_failure_text(std::string_view text);

// The helper's arguments after the program path.
[[nodiscard]] std::vector<std::string> player_arguments(PlayerKind kind, std::uint32_t width, std::uint32_t height,
                                                        const std::string& uri);
// Shared frame slots: a memory file the window makes and hands to the helper (its descriptor and
// the bytes of one slot in this variable, "FD BYTES"). A page of state words, one per slot (0
// free, 1 held: filled by the helper and not yet let go by the window), then the slots.
inline constexpr const char* kPlayerSlotsVariable = "TW_PLAYER_SLOTS";
inline constexpr std::uint32_t kPlayerFrameSlots = 4;
inline constexpr std::size_t kPlayerSlotHead = 4096;
// The bytes of a slot that holds any acceptable frame up to this size, in whole pages.
[[nodiscard]] std::size_t player_slot_bytes(std::uint32_t width, std::uint32_t height);

// A decimal unsigned 32-bit number with an optional leading plus sign.
[[nodiscard]] std::optional<std::uint32_t> parse_frame_side(std::string_view text);

}  // namespace tw
