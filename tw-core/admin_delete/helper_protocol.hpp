// The line protocol between the program and its administrator deletion companion: one event
// per line, fields split by tabs and escaped so that any path bytes pass through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

struct HelperEvent {
  enum class Kind { Deleted, Skipped, Failed, Refused, Cancelled, Done };
  Kind kind = Kind::Done;
  std::string path;  // raw bytes: Deleted, Skipped, Failed
  std::string text;  // Skipped's reason, Failed's message, Refused's text
  std::uint64_t counts[3] = {0, 0, 0};  // Done: deleted, then two kinds of left items
};

[[nodiscard]] inline HelperEvent helper_event(HelperEvent::Kind kind, std::string path = {},
                                              std::string text = {}) {
  HelperEvent event;
  event.kind = kind;
  event.path = std::move(path);
  event.text = std::move(text);
  return event;
}

// Escapes bytes for one field: backslash, tab, line ends and every byte that is a control
// character or not part of valid UTF-8 become escapes.
[[nodiscard]] std::string escape_helper_field(std::string_view bytes);
[[nodiscard]] std::optional<std::string> unescape_helper_field(std::string_view field);
// As above, and the result must be UTF-8.
[[nodiscard]] std::optional<std::string> unescape_helper_text(std::string_view field);

// Nothing for a line that is no event.
[[nodiscard]] std::optional<HelperEvent> parse_helper_line(std::string_view line);
[[nodiscard]] std::string format_helper_event(const HelperEvent& event);

// Arguments quoted for a shell and joined by blanks.
[[nodiscard]] std::string shell_join(const std::vector<std::string>& arguments);

}  // namespace tw
