// The bar over the panes that offers the rules marked "Suggest when opening folder": it counts in
// the background what they would move or copy in the shown folder, and offers "Review & Run…"
// and "Dismiss" (which hides it for that folder for the rest of the window's life).
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

class BrowserWindow;

// Adds the glyph and the two buttons to the window's bar box, with the state it keeps.
void organizer_bar_widget(GtkBox* bar, GtkLabel* text);
// Hides the bar, stops a running count and starts one for the shown folder when a suggested
// rule of the folder exists.
void update_organizer_bar(BrowserWindow& window);
// After a change of preferences: starts a count when the organizer is available and neither a
// count nor the bar is there yet; hides the bar and stops its count otherwise.
void follow_organizer_preferences(BrowserWindow& window);
void show_organizer_count(BrowserWindow& window, std::size_t count);
// Every "{count}" of the text as the value in plain digits.
[[nodiscard]] std::string replace_count_placeholder(std::string_view text, std::size_t value);
void dismiss_organizer_suggestion(BrowserWindow& window);

}  // namespace tw
