// Drops on every part of the window that stands for a location (the sidebar's places, the
// folder tree, the address bar, the tabs, the items), and dragging a place or crumb out.
#pragma once

#include <gtk/gtk.h>

#include <utility>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/targets.hpp"

namespace tw {

// A drop target for the item formats with all four actions, holding the window weakly.
void add_drop_target(BrowserWindow& window, GtkWidget* widget, DropTargetKind kind);
// The pointer left the target: no hover, no marks, no hint.
void drop_target_leave(BrowserWindow& window, DropTargetKind kind);
// Whether the drop is accepted (its task then finishes it).
bool view_drop_handler(BrowserWindow& window, DropTargetKind kind, GtkDropTargetAsync* target, GdkDrop* drop, double x,
                 double y);
// The targets on the sidebar, folder tree, address bar and tab strip, and the two place drags.
void install_drop_targets(BrowserWindow& window);
// Where the last accepted drop landed, in the active pane's coordinates.
std::pair<double, double> last_drop_point(BrowserWindow& window);
// The widget of the pane on the window's active side (none before the panes exist).
GtkWidget* active_pane_widget(BrowserWindow& window);

// The actions of a place drag: link alone off every known place; else by button and modifiers.
GdkDragAction place_drag_actions(bool on_known_place, guint button, GdkModifierType modifiers);
// Only the primary and secondary buttons drag places.
bool place_drag_button(guint button);

}  // namespace tw
