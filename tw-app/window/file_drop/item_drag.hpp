// Dragging items out of an items view, and where a press may start a rubber band instead.
// Which presses drag and which draw a band, the click-suppression deadline around a drag, the
// dragged marks on the cells, quiet tooltips while it lasts, the drag icon and its announcement.
// Members of an archive drag as copies made on demand (zip_drag_content.hpp).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// The in-process form of an item drag: the addresses, read without parsing text.
struct DraggedItems {
  std::vector<std::string> uris;
};
[[nodiscard]] GType dragged_items_get_type();
// The dragged addresses of a value holding DraggedItems or a GdkFileList (none otherwise).
[[nodiscard]] std::vector<std::string> dragged_items_of(const GValue* value);

// What an item drag carries: the addresses as DraggedItems, as a file list ("text/uri-list"),
// as text and as "application/x-kde4-urilist" (addresses joined with CR LF).
[[nodiscard]] GdkContentProvider* file_list_content(std::span<const std::string> uris);
// The text form: local paths, else addresses, one a line. A path with a control character goes
// as its escaped file URI, so no name splits into two lines or reaches a terminal raw.
[[nodiscard]] std::string item_drag_text(std::span<const std::string> uris);

// The item drag of this thread now: the dragged addresses, a generation counted up by each
// drag, whether the secondary button started it, and what its icon shows.
struct CurrentItemDrag {
  std::vector<std::string> uris;
  std::uint64_t generation = 0;
  bool secondary = false;
  bool active = false;
  std::uint32_t art = 7;  // the first item's art (the plain folder without items)
  bool has_non_folder = false;
  // Set when content is made, taken at drag end: drag begin shows the icon only for it.
  bool pending = false;
};
[[nodiscard]] CurrentItemDrag& current_item_drag();
// An item drag of this process under way that the secondary button started.
[[nodiscard]] bool is_own_secondary_drag();

// "drag-begin" and "drag-end" of an item drag.
void prepare_item_drag(BrowserWindow& window);
void end_item_drag(BrowserWindow& window);
// With a pending item drag: announces it and gives the drag its icon (count and hint row).
void show_item_drag_icon(BrowserWindow& window, GdkDrag* drag);
// Takes the pending drag out; when there was one, announces that the drag ended.
void finish_item_drag_icon(BrowserWindow& window);
// Connects both to the drag source's "drag-begin" and "drag-end" (the window held weakly).
void connect_item_drag_ends(BrowserWindow& window, GtkDragSource* source);

}  // namespace tw
