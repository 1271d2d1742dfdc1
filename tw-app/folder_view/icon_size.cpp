/*
 * Turns view modes into words and back, and steps between them for zooming. Icon sizes travel as
 * indexes into kViewIconSizes, so the order of that table is also the zoom order. The gallery
 * functions first snap an index to one of the four named sizes through nearest_named_size, then
 * step or pick a height from there.
 */
#include "tw-app/folder_view/icon_size.hpp"

#include <algorithm>
#include <cstdlib>

namespace tw {

namespace {
// Indexes of the named sizes in rising pixel order, which the tie rule of nearest_named_size
// relies on.
constexpr std::uint8_t kNamed[] = {0, 5, 9, 13};
}

std::string_view view_word(ViewMode mode) {
  switch (mode.kind) {
    case ViewMode::Kind::Details: return "details";
    case ViewMode::Kind::Compact: return "compact";
    case ViewMode::Kind::Tiles: return "tiles";
    case ViewMode::Kind::Content: return "content";
    case ViewMode::Kind::Icons: return kViewIconSizes[mode.icon_size % 14].word;
  }
  return "details";
}

std::optional<ViewMode> view_mode_from_word(std::string_view word) {
  if (word == "details") return ViewMode{ViewMode::Kind::Details};
  if (word == "compact") return ViewMode{ViewMode::Kind::Compact};
  if (word == "tiles") return ViewMode{ViewMode::Kind::Tiles};
  if (word == "content") return ViewMode{ViewMode::Kind::Content};
  for (std::size_t i = 0; i < kViewIconSizes.size(); ++i)
    if (kViewIconSizes[i].word == word) return ViewMode{ViewMode::Kind::Icons, static_cast<std::uint8_t>(i)};
  return std::nullopt;
}

std::uint8_t nearest_named_size(std::uint8_t index) {
  const int px = kViewIconSizes[index % 14].pixels;
  std::uint8_t best = 0;
  // Index 3 is 32 pixels, 16 away from both 16 and 48, so the later candidate wins and 5 is
  // returned.
  for (std::uint8_t n : kNamed) {
    const int d = std::abs(kViewIconSizes[n].pixels - px);
    const int bd = std::abs(kViewIconSizes[best].pixels - px);
    if (d <= bd) best = n;  // a tie goes to the larger size
  }
  return best;
}

ViewMode zoom_step(ViewMode current, int steps) {
  if (steps == 0) return current;
  int place = 0;
  if (current.kind == ViewMode::Kind::Compact) place = 1;
  // Icons take places 2 to 15: medium (5) sits at 7, and one step up gives 8, which is size 6.
  if (current.kind == ViewMode::Kind::Icons) place = current.icon_size + 2;
  place = std::clamp(place + steps, 0, 15);
  if (place == 0) return ViewMode{ViewMode::Kind::Details};
  if (place == 1) return ViewMode{ViewMode::Kind::Compact};
  return ViewMode{ViewMode::Kind::Icons, static_cast<std::uint8_t>(place - 2)};
}

ViewMode gallery_zoom_step(ViewMode current, int steps) {
  if (current.kind != ViewMode::Kind::Icons) return ViewMode{ViewMode::Kind::Icons, 5};
  // Runs from largest to smallest, so a positive step is subtracted: from 9, at position 1, one
  // step gives 13.
  static constexpr std::uint8_t order[] = {13, 9, 5, 0};
  const std::uint8_t named = nearest_named_size(current.icon_size);
  int position = static_cast<int>(std::find(std::begin(order), std::end(order), named) - std::begin(order));
  position = std::clamp(position - steps, 0, 3);
  return ViewMode{ViewMode::Kind::Icons, order[position]};
}

int gallery_row_height(std::uint8_t index) {
  switch (nearest_named_size(index)) {
    case 0: return 100;
    case 5: return 160;
    case 9: return 240;
    default: return 320;
  }
}

}  // namespace tw
