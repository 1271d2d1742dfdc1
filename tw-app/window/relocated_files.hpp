// Applying a standard folder's new location from its Location tab: the desktop's setting
// changes, then the old folder's items may follow into the new one as a move job of the
// browser window that opened the properties window.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tw-app/properties/location_panel.hpp"

namespace tw {

// Holds the panel weakly; `done` gets the failure text for the properties window ("The change
// stopped." when the relocation worker gave nothing back), none after a successful change, once
// the move question and the move that may follow it have ended.
void relocate_known_folder_task(TwLocationPanel* panel, std::function<void(std::optional<std::string>)> done);

// Gives a CSS class, as text, to a widget.
void add_css_class(GtkWidget* widget, const std::string& name);

}  // namespace tw
