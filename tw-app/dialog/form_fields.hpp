#pragma once
// Rows of the forms shown on a browser window's dialog layer: a field label above its control,
// check rows and the destination line; and the small handlers those forms share.

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/dialog/frame.hpp"

namespace tw {

GtkEntry* labelled_entry(GtkBox* box, std::string_view label, std::string_view text);
struct LabelledSpin {
    GtkSpinButton* spin;
    GtkBox* box;
};
LabelledSpin labelled_spin_button(GtkBox* box, std::string_view label);
GtkDropDown* labelled_drop_down(GtkBox* box, std::string_view label,
                                const std::vector<std::string>& choices);
GtkDropDown* labelled_drop_down_fixed(GtkBox* box, std::string_view label,
                                      const std::vector<std::string>& choices);
GtkCheckButton* new_checkbox_row(std::string_view label, bool active);

// The text shown for `name` inside the folder at `folder_address`: its local path when it has
// one (invalid UTF-8 replaced), else its address. A name with a NUL is a program fault.
std::string destination_display_text(std::string_view folder_address, std::string_view name);

// Enter in `entry` acts as a click on `button` (held weakly).
void activate_clicks(GtkEntry* entry, GtkButton* button);

// The Copy version button: resolves the typed destination; on failure the sentence goes to the
// frame's error line and the form stays; on success the form closes, then `start` runs.
void connect_copy_version(GtkButton* button, TwDialogFrame* frame, GtkEntry* destination,
                          std::function<std::expected<std::string, std::string>(const std::string&)> resolve,
                          std::function<void(const std::string& destination)> start);

}  // namespace tw
