// Clipboard text split into lines at every line end other programs may write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/clipboard/lines.hpp"

namespace tw {
namespace {

TEST(ClipboardLines, SplitsAtEveryLineEndAndKeepsInnerEmptyLines) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\vb\fc", {"a", "b", "c"}},
      {"a\x1c" "b\x1d" "c\x1e" "d", {"a", "b", "c", "d"}},
      {"a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}},
      // Other characters sharing those lead bytes are no line ends.
      {"a\u00a0b\u2027c\u202ad", {"a\u00a0b\u2027c\u202ad"}},
      {"a\tb", {"a\tb"}},
  };
  for (const auto& [text, expected] : cases) {
    const auto lines = split_clipboard_lines(text);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), expected) << text;
  }
}

}  // namespace
}  // namespace tw
