// The "Map network drive" and "Add a network location" dialogs: they collect a network
// location and hand it to the window's connect operation, staying open until it succeeds.
#pragma once

#include <gtk/gtk.h>

#include <span>
#include <string>
#include <string_view>

#include "tw-app/dialog/window.hpp"

namespace tw {

// Shows or hides a dialog field together with the "field-label" heading before it.
void set_field_row_visible(GtkWidget* field, bool visible);

// Built and presented; their answer loops run until the dialog closes. `place_labels` are the
// labels of the window's network places, whose drive letters are not offered again.
TwDialog* map_network_drive_dialog(GtkWindow* window, std::span<const std::string> place_labels,
                                   bool show_letters);
TwDialog* add_network_location_dialog(GtkWindow* window);

}  // namespace tw
