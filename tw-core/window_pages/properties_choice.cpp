#include "tw-core/window_pages/properties_choice.hpp"

#include <algorithm>

#include "tw-core/entry/type_names.hpp"

namespace tw {

bool selection_has_properties(std::span<const Entry> selected) {
  return selected.empty() || !std::ranges::all_of(selected, &Entry::is_network_computer);
}

std::string properties_item_title(std::string_view display_name, bool whole, bool show_extensions) {
  const auto hidden = shown_name(display_name, whole, show_extensions);
  if (!hidden) return std::string(display_name);
  return std::string(display_name.substr(0, display_name.size() - hidden->size()));
}

}  // namespace tw
