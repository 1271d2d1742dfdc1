/*
 * Turns player commands and events into single text lines and back, and holds the size rules for
 * frames and shared slots. The encoders write one line ended by a line feed; the parsers strip
 * that, split the rest into words and match keyword and word count together, giving nullopt for
 * whatever does not fit exactly. Failure text is the exception: it is cleaned when encoded and
 * taken whole when parsed. The functions share no state, so they can be called in any order.
 */
#include "tw-core/media/player_protocol.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <format>

namespace tw {

namespace {

// The words are views into `line`, so they must not outlive its buffer. Runs of whitespace count
// as one gap, which means no word is empty; a blank line gives an empty list.
std::vector<std::string_view> words_of(std::string_view line) {
  constexpr std::string_view kSpace = " \t\n\f\r";
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(kSpace, at)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find_first_of(kSpace, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Accepts a number only if it fills the whole text and fits T: "12x", an empty text and an
// overflowing value all give nullopt.
template <typename T>
std::optional<T> decimal(std::string_view text, bool minus_allowed) {
  // from_chars takes no plus sign, so it is dropped first. The check after it refuses "+-5", which
  // a signed T would otherwise read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  } else if (text.starts_with('-') && !minus_allowed) {
    return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<bool> flag(std::string_view word) {
  if (word == "1") return true;
  if (word == "0") return false;
  return std::nullopt;
}

std::string_view strip_line_feed(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string encode_player_command(const PlayerCommand& command) {
  using namespace player;
  if (std::holds_alternative<Play>(command)) return "play\n";
  if (std::holds_alternative<Pause>(command)) return "pause\n";
  if (std::holds_alternative<Quit>(command)) return "quit\n";
  if (const auto* seek = std::get_if<Seek>(&command)) return std::format("seek {}\n", seek->position);
  // Volume is the only alternative left here; std::get would throw for a new command type not
  // handled above. The {} format writes the shortest digits that read back as the same double.
  const auto& volume = std::get<Volume>(command);
  return std::format("volume {} {}\n", volume.volume, volume.muted ? 1 : 0);
}

std::optional<PlayerCommand> parse_player_command(std::string_view line) {
  using namespace player;
  const std::vector<std::string_view> w = words_of(strip_line_feed(line));
  if (w.empty()) return std::nullopt;
  if (w.size() == 1 && w[0] == "play") return Play{};
  if (w.size() == 1 && w[0] == "pause") return Pause{};
  if (w.size() == 1 && w[0] == "quit") return Quit{};
  if (w.size() == 2 && w[0] == "seek") {
    // The minus sign is let through so that "-0" reads as 0, while "-5" fails the range check.
    auto position = decimal<std::int64_t>(w[1], true);
    if (!position || *position < 0) return std::nullopt;
    return Seek{*position};
  }
  if (w.size() == 3 && w[0] == "volume") {
    double volume = 0;
    auto [end, error] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), volume);
    // from_chars also reads "nan", which passes both range comparisons because they are false for
    // it, hence the separate test.
    if (error != std::errc() || end != w[1].data() + w[1].size() || std::isnan(volume) || volume < 0 || volume > 1)
      return std::nullopt;
    auto muted = flag(w[2]);
    if (!muted) return std::nullopt;
    return Volume{volume, *muted};
  }
  return std::nullopt;
}

// The limit counts characters kept, not bytes, so 200 characters can take up to 800 bytes.
// Dropping control characters also removes line feeds, which would split the event into two lines.
std::string clean_failure_text(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string out;
  std::size_t kept = 0;
  for (const gchar* p = valid; *p != '\0' && kept < kPlayerFailedText; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c < 32 || c == 127 || (c >= 128 && c <= 159)) continue;
    out.append(p, std::size_t(g_utf8_next_char(p) - p));
    ++kept;
  }
  g_free(valid);
  return out;
}

std::string encode_player_event(const PlayerEvent& event) {
  using namespace player;
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        // The flags are cast to int because a bool would be formatted as "true" or "false", which
        // flag() refuses.
        if constexpr (std::is_same_v<T, Ready>)
          return std::format("ready {} {} {} {}\n", e.duration, int(e.seekable), int(e.has_audio), int(e.has_video));
        else if constexpr (std::is_same_v<T, Position>) return std::format("position {}\n", e.position);
        else if constexpr (std::is_same_v<T, Seeked>) return "seeked\n";
        else if constexpr (std::is_same_v<T, SeekFailed>) return "seek-failed\n";
        else if constexpr (std::is_same_v<T, Ended>) return "ended\n";
        else if constexpr (std::is_same_v<T, Failed>) return "failed " + clean_failure_text(e.text) + "\n";
        else if constexpr (std::is_same_v<T, SlotFrame>)
          return std::format("slot-frame {} {} {} {} {}\n", e.shape.width, e.shape.height, e.shape.stride, e.slot,
                             int(e.opaque));
        else return std::format("frame {} {} {}\n", e.width, e.height, e.stride);
      },
      event);
}

std::optional<PlayerEvent> parse_player_event(std::string_view line) {
  using namespace player;
  line = strip_line_feed(line);
  // Tested before the line is split, so spacing inside the text survives. An empty text after the
  // space is still a valid failure.
  if (line.starts_with("failed ")) return Failed{std::string(line.substr(7))};
  const std::vector<std::string_view> w = words_of(line);
  if (w.empty()) return std::nullopt;
  auto time = [](std::string_view word) -> std::optional<std::int64_t> {
    auto v = decimal<std::int64_t>(word, false);
    if (!v || *v < 0) return std::nullopt;
    return v;
  };
  if (w[0] == "ready" && w.size() == 5) {
    auto duration = time(w[1]);
    auto seekable = flag(w[2]);
    auto audio = flag(w[3]);
    auto video = flag(w[4]);
    if (!duration || !seekable || !audio || !video) return std::nullopt;
    return Ready{*duration, *seekable, *audio, *video};
  }
  if (w[0] == "position" && w.size() == 2) {
    auto position = time(w[1]);
    if (!position) return std::nullopt;
    return Position{*position};
  }
  if (w.size() == 1 && w[0] == "seeked") return Seeked{};
  if (w.size() == 1 && w[0] == "seek-failed") return SeekFailed{};
  if (w.size() == 1 && w[0] == "ended") return Ended{};
  if ((w[0] == "frame" && w.size() == 4) || (w[0] == "slot-frame" && w.size() == 6)) {
    auto width = parse_frame_side(w[1]);
    auto height = parse_frame_side(w[2]);
    auto stride = parse_frame_side(w[3]);
    if (!width || !height || !stride) return std::nullopt;
    const FrameHeader shape{*width, *height, *stride};
    // The word count alone tells the two forms apart by now. Numbers are only parsed here; the
    // limits on a shape are in acceptable_frame.
    if (w.size() == 4) return shape;
    auto slot = parse_frame_side(w[4]);
    auto opaque = flag(w[5]);
    if (!slot || !opaque) return std::nullopt;
    return SlotFrame{shape, *slot, *opaque};
  }
  return std::nullopt;
}

// The 64-bit arithmetic keeps 4 * width from wrapping, and the lower bound is tested first so the
// subtraction cannot go below zero. A width of 100 allows strides 400 to 463.
bool acceptable_frame(const player::FrameHeader& h) {
  return h.width >= 1 && h.width <= kPlayerFrameSide && h.height >= 1 && h.height <= kPlayerFrameSide &&
         std::uint64_t(h.stride) >= 4ull * h.width && std::uint64_t(h.stride) - 4ull * h.width < kPlayerStridePadding;
}

// Sides are clamped, so 0 counts as 1. For 100 by 100 this is 100 * (400 + 64) = 46400 bytes,
// rounded up to 12 pages, 49152.
std::size_t player_slot_bytes(std::uint32_t width, std::uint32_t height) {
  const std::size_t side_w = std::clamp<std::uint32_t>(width, 1, kPlayerFrameSide);
  const std::size_t side_h = std::clamp<std::uint32_t>(height, 1, kPlayerFrameSide);
  const std::size_t bytes = side_h * (side_w * 4 + kPlayerStridePadding);
  return (bytes + 4095) / 4096 * 4096;
}

std::vector<std::string> player_arguments(PlayerKind kind, std::uint32_t width, std::uint32_t height,
                                          const std::string& uri) {
  return {kPlayMediaSwitch, kind == PlayerKind::Video ? "video" : "audio", std::to_string(width),
          std::to_string(height), uri};
}

std::optional<std::uint32_t> parse_frame_side(std::string_view text) { return decimal<std::uint32_t>(text, false); }

}  // namespace tw
