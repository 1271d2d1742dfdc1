// The window side of the command palette: building it into the window's overlay, opening it
// with the window's commands, recent locations and places, typed-path results, keys, carrying
// out a result and closing it.
//
// Threading: main thread only; the folder of a typed path is listed by GIO's workers.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-app/window/command_palette/command_palette.hpp"

namespace tw {

// What the window's other parts give the palette. Empty members are left out or fall back to
// the browser window's own navigation.
// A browser window fills them all (palette_host); other windows leave them empty.
struct PaletteHost {
  std::function<std::vector<PaletteEntry>()> recent_locations;  // the window's, newest first
  std::function<std::vector<PaletteEntry>()> places;
  std::function<void(const std::string& location)> navigate_or_toast;
  std::function<void(const std::string& text)> open_typed_address;
  std::function<void()> focus_active_pane;
};
void set_palette_host(GtkWindow* window, PaletteHost host);

// The window's palette, built into the overlay of its dialog layer on first use.
CommandPalette& window_command_palette(GtkWindow* window);
// The palette's command entries: every enabled win. and app. action with a title, view modes and
// tab numbers one per value, ordered by category, then title.
std::vector<PaletteEntry> palette_command_entries(GtkWindow* window);

void open_command_palette(GtkWindow* window);
// The entry's "changed": typed-path results, or the ranking of the stored entries.
void palette_location_results(GtkWindow* window);
// Keys of the entry (capture phase); whether the key was handled.
bool palette_key_pressed(GtkWindow* window, guint keyval, GdkModifierType mods);
void activate_palette_result(GtkWindow* window, bool has_selection, std::size_t index);
void close_command_palette(GtkWindow* window, bool restore_focus);

}  // namespace tw
