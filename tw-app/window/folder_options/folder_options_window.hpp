// The Folder Options window of a browser window: the General, View and Search pages over the
// stored preferences, written only on Apply or OK, and the folder views buttons that act at once
// after a question.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace tw {

class BrowserWindow;
class FolderOptionsForm;

// Builds and presents a new modal window over the browser window; returns it.
GtkWindow* open_folder_options(BrowserWindow& window);

// Writes the form's changed rows; `done` hears whether the write succeeded (at once with true
// when nothing changed). A failed write gives the changes back to the rows.
void apply_folder_options(BrowserWindow& window, FolderOptionsForm& form, std::function<void(bool ok)> done);

// "Apply to Folders" asks for a listed folder: no search, no program page, no trash, recent or
// network place.
[[nodiscard]] bool folder_views_apply_allowed(BrowserWindow& window);

// Asks the question over the Folder Options window; `answered` runs only for "Yes".
void confirm_folder_views(GtkWindow* options, std::string_view question, std::function<void()> answered);

// Enter activates the window's default button unless the focus is on a button that takes Enter.
void install_enter_activates_default(GtkWindow* window);
[[nodiscard]] bool focus_is_plain_button(GtkWidget* focus);

}  // namespace tw
