// The properties window of several selected items: General sums them up (counts, common type
// and folder, sizes) with three-state Read-only and Hidden; Security follows their facts.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/properties/item_window.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

// "All of type {first}" or "Multiple Types".
[[nodiscard]] std::string selection_type_text(const std::vector<Entry>& entries);
// "All in {display_location}" when every entry lies in the same folder, else "Multiple locations".
[[nodiscard]] std::string selection_location_text(const std::vector<Entry>& entries, const Environment& titles);

// Builds the window; the caller registers, makes transient and presents it.
[[nodiscard]] TwPropertiesWindow* build_selection_properties(GtkWindow* browser, std::vector<Entry> entries,
                                                             PropertiesContext context, PropertiesTab tab);

}  // namespace tw
