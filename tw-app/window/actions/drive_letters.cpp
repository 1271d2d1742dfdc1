/*
 * Reads the drive letter at the end of a label, and offers the table's letters that no label uses
 * by running that reading over the labels for each letter.
 */
#include "tw-app/window/actions/drive_letters.hpp"

#include <algorithm>

namespace tw {

const std::array<std::string_view, 25> kDriveLetters{"Z:", "Y:", "X:", "W:", "V:", "U:", "T:", "S:", "R:",
                                                     "Q:", "P:", "O:", "N:", "M:", "L:", "K:", "J:", "I:",
                                                     "H:", "G:", "F:", "E:", "D:", "B:", "A:"};

std::string_view drive_letter_of_label(std::string_view label) {
  if (!label.ends_with(')')) return {};
  const std::size_t open = label.rfind(" (");
  if (open == std::string_view::npos) return {};
  // The label ends in ")", so the length cannot wrap below zero. "Projects (Z:)" has 13 characters
  // and open is 8: two characters from index 10, "Z:".
  const std::string_view inside = label.substr(open + 2, label.size() - open - 3);
  return std::ranges::find(kDriveLetters, inside) != kDriveLetters.end() ? inside : std::string_view{};
}

std::vector<std::string_view> offered_drive_letters(std::span<const std::string> labels) {
  std::vector<std::string_view> out;
  for (std::string_view letter : kDriveLetters)
    if (std::ranges::none_of(labels, [&](const std::string& l) { return drive_letter_of_label(l) == letter; }))
      out.push_back(letter);
  return out;
}

}  // namespace tw
