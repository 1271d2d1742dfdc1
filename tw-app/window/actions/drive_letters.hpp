// The drive letters that the "Map network drive" dialog offers: a network place's label may end
// in a letter such as "Projects (Z:)", and a letter in use is not offered again.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Z: down to A:, without C:.
extern const std::array<std::string_view, 25> kDriveLetters;

// The letter a place label uses ("Projects (Z:)" uses "Z:"), or empty.
[[nodiscard]] std::string_view drive_letter_of_label(std::string_view label);
// The letters in table order that none of the labels uses.
[[nodiscard]] std::vector<std::string_view> offered_drive_letters(std::span<const std::string> labels);

}  // namespace tw
