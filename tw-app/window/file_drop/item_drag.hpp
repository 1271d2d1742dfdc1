// Dragging items out of an items view, and where a press may start a rubber band instead.
// Hook: drag and drop will own the item drag (its content types, drag icon and archive members);
// this is what the pane's input and the views need: which presses drag, which draw a band, the
// click-suppression deadline around a drag, the dragged marks on the cells and quiet tooltips
// while it lasts.
#pragma once

#include <gtk/gtk.h>

#include <span>
#include <string>

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

// False on a group heading and outside the view; on an item's cell only in the details view, on
// an unselected row right of the end of its name; true on the view's background and on the free
// area of a list row.
[[nodiscard]] bool press_starts_rubber_band(BrowserWindow& window, TwFolderPane* pane,
                                            GtkWidget* view, double x, double y);

// The drag source of an items view: the selection (or the item under the press) as a file list;
// the dragged items carry "drag-source" and every window's tooltips stay quiet while it lasts.
void install_item_drag_source(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view);

// What an item drag carries: the addresses as a file list.
[[nodiscard]] GdkContentProvider* file_list_content(std::span<const std::string> uris);

// "drag-begin" and "drag-end" of an item drag.
void prepare_item_drag(BrowserWindow& window);
void end_item_drag(BrowserWindow& window);
// Connects both to the drag source's "drag-begin" and "drag-end" (the window held weakly).
void connect_item_drag_ends(BrowserWindow& window, GtkDragSource* source);

}  // namespace tw
