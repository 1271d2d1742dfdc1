// Drive names as shown: what a device's own label could use to break a line or turn the text
// around reads as U+FFFD.
#include <gtest/gtest.h>

#include "tw-core/window_pages/drive_names.hpp"

namespace tw {
namespace {

TEST(DriveNames, ControlsSeparatorsAndDirectionMarksBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const std::pair<std::string, std::string> cases[] = {
      {"Backup Stick", "Backup Stick"},
      {"Pixel\xE2\x80\xA8" "7", "Pixel" + r + "7"},                  // U+2028
      {"a\xE2\x80\xA9" "b", "a" + r + "b"},                          // U+2029
      {"Tab\there", "Tab" + r + "here"},
      {std::string("nul\0x", 5), "nul" + r + "x"},
      {"del\x7F", "del" + r},
      {"c1\xC2\x85" "x", "c1" + r + "x"},                             // U+0085
      {"Photos\xE2\x80\xAEgpj.exe", "Photos" + r + "gpj.exe"},         // right-to-left override
      {"x\xE2\x81\xA6y\xE2\x81\xA9", "x" + r + "y" + r},              // isolates
      {"\xE2\x80\x8F" "mark", r + "mark"},                            // right-to-left mark
      {"Caf\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "Caf\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"bad\xFF" "byte", "bad" + r + "byte"},
      {"cut\xE2\x80", "cut" + r + r},
      {"", ""},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(display_safe_name(name), shown) << name;
}

}  // namespace
}  // namespace tw
