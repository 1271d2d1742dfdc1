// The Location tab's assistant for a folder on an SMB share: it prepares, and never runs, the
// command that makes the share a permanent local folder, and hands its Linux path to the tab.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tw-app/properties/location_panel.hpp"

namespace tw {

[[nodiscard]] GtkWidget* build_network_mount_assistant(TwLocationPanel* panel);
// Replaces the plan box's content with the plan for the typed folder, or its refusal.
void prepare_mount_setup(GtkBox* plan_box, const std::string& typed, TwLocationPanel* panel);
void copy_text_to_clipboard(GtkWidget* widget, const std::string& text);

}  // namespace tw
