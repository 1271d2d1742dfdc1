// Reading a code or text file for its preview: at most 1 MiB and 20,000 lines, refused when it
// holds a NUL byte, decoded as UTF-8 with invalid sequences shown as U+FFFD.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::size_t kCodeByteLimit = 1'048'576;
inline constexpr std::size_t kCodeLineLimit = 20'000;
// Only the first lines of a code preview are coloured; the rest is shown plain.
inline constexpr std::size_t kCodeColouredLines = 5'000;
// Longer lines stall a text view's highlighter: the details pane's text preview breaks them for
// showing, and the card shows a text holding one uncoloured.
inline constexpr std::size_t kCodeLongLine = 4'096;

struct StyledSpan {
  std::int32_t start = 0;  // characters, not bytes
  std::int32_t end = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const StyledSpan&, const StyledSpan&) = default;
};

struct CodePreview {
  std::string text;
  std::vector<StyledSpan> spans;
  std::string syntax_name;
  bool truncated = false;
};

// The cutting of bytes already read (at most the limit plus one byte); none for text with a
// NUL byte in its first mebibyte.
[[nodiscard]] std::optional<CodePreview> cut_code_text(std::string_view bytes);
// Breaks every line longer than kCodeLongLine characters into pieces of that length; whether
// any was broken.
bool break_long_lines(std::string& text);
// Blocking: run off the main thread. The text comes back with "Plain Text" as its syntax and no
// spans: the card's highlighter chooses the syntax from `extension`, names it, and colours the
// text in the scheme that `dark` chooses, on the main thread.
[[nodiscard]] std::optional<CodePreview> show_code_preview(const std::string& path, std::string_view extension,
                                                           bool dark, GCancellable* cancellable);

}  // namespace tw
