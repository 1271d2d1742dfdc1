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
// Lines longer than this are broken for showing and never coloured: one minified line of a
// mebibyte would stall the text view.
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
  // Some line was longer than kCodeLongLine and was broken: the text is shown uncoloured.
  bool long_lines = false;
};

// The cutting of bytes already read (at most the limit plus one byte); none for text with a
// NUL byte in its first mebibyte.
[[nodiscard]] std::optional<CodePreview> cut_code_text(std::string_view bytes);
// Breaks every line longer than kCodeLongLine characters into pieces of that length; whether
// any was broken.
bool break_long_lines(std::string& text);
// Blocking: run off the main thread. `extension` chooses the syntax; `dark` the colour theme.
[[nodiscard]] std::optional<CodePreview> show_code_preview(const std::string& path, std::string_view extension,
                                                           bool dark, GCancellable* cancellable);

}  // namespace tw
