// Pieces of the file chooser's picker window: attaching it to the asking application's window
// on Wayland once it is realized, and the rows of its "File type" drop-down.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace tw {

// Runs once, on the window's first realize: makes it transient for the exported handle of the
// caller's window and, on success, modal as asked and sets `attached`. A compositor without
// xdg-foreign leaves the picker an independent window, with one warning.
void attach_picker_on_realize(GtkWindow* window, std::string handle, bool modal, std::shared_ptr<bool> attached);
// Whether an attached picker is modal: always, unless GNOME attaches modal dialogs by itself
// and the user did not ask for modal ones there.
[[nodiscard]] bool picker_modal(bool modal_on_gnome);
// The drop-down's factories: the button's shortens long names to 24 characters and shows the
// whole name as the tooltip; the list's shows names whole.
GtkListItemFactory* file_type_row_factory(bool button);

}  // namespace tw
