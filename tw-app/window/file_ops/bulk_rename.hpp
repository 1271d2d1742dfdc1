// The bulk rename dialog on the window's dialog layer: a name template with tokens, find and
// replace, a case change, a prefix and a suffix, with a live preview that marks clashes; the
// confirmed renames run as one operation of the window.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace tw {

class BrowserWindow;

// "bulk-rename": two or more selected items, with the preference on.
void bulk_rename_dialog(BrowserWindow& window);
// Inserts `token` at the template entry's cursor, which then stands after it.
void insert_template_token(GtkEditable* entry, std::string_view token);

}  // namespace tw
