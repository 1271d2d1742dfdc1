// The window follows its parts: each part's signals are connected once, each closure holding
// the window weakly; connections on shared objects are undone on dispose.
#pragma once

#include <string>

#include "tw-app/window/browser_window.hpp"

namespace tw {

// The search state the strip's signals change (the search subsystem reads it).
struct SearchChoices {
  guint scope = 0;      // 0 this folder, 1 everywhere
  guint search_in = 0;  // 0 names, 1 names and contents
  int scope_changes = 0;
  int option_changes = 0;
};

void wire_parts(BrowserWindow& window);
// The command bar's appearance button and the "theme" state follow the skin.
void update_appearance_button(BrowserWindow& window);
// "Appearance: {shown}. Click to change." for the choice (0 system, 1 light, 2 dark).
std::string appearance_tooltip_text(int choice, bool dark);
void unwire_parts(BrowserWindow& window);
const SearchChoices& search_choices(BrowserWindow& window);
// Whether a key in the search entry moves the focus to the items: Up, Down, Page Up or Page
// Down (or their keypad forms) without modifiers and without pre-edit text.
bool search_key_goes_to_items(guint keyval, GdkModifierType state, bool preedit);

// Ctrl+wheel: the accumulator keeps the remainder; the result is the whole steps (a downward
// scroll gives a negative step). Pixel deltas count 50 to a wheel notch.
int zoom_steps(double& accumulator, double dy, bool surface_pixels);
// Steps the active pane's view mode and size (a negative step goes smaller).
void step_view_size(BrowserWindow& window, int steps);
// How often the search cache said its contents changed while the window was open.
int search_cache_contents_changes(BrowserWindow& window);

}  // namespace tw
