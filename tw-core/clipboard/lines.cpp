#include "tw-core/clipboard/lines.hpp"

#include <array>

namespace tw {
namespace {

// The length in bytes of the line end at i, or 0.
std::size_t line_end_at(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E)) return 1;
  if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
  if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
    const auto d = static_cast<unsigned char>(text[i + 2]);
    if (d == 0xA8 || d == 0xA9) return 3;
  }
  return 0;
}

// The bytes a line end can begin with; every other byte is skipped without a closer look.
constexpr std::array<bool, 256> kLineEndStarts = [] {
  std::array<bool, 256> starts{};
  for (const unsigned char c : {'\n', '\r', '\v', '\f', '\x1C', '\x1D', '\x1E', '\xC2', '\xE2'}) starts[c] = true;
  return starts;
}();

}  // namespace

std::vector<std::string_view> split_clipboard_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!kLineEndStarts[static_cast<unsigned char>(text[i])]) {
      ++i;
      continue;
    }
    if (const std::size_t end = line_end_at(text, i)) {
      lines.push_back(text.substr(start, i - start));
      i += end;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace tw
