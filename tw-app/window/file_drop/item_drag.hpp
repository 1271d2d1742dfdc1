// Dragging items out of an items view, and where a press may start a rubber band instead.
// Which presses drag and which draw a band, the click-suppression deadline around a drag, the
// dragged marks on the cells, quiet tooltips while it lasts, the drag icon and its announcement.
// Members of an archive drag as copies made on demand (zip_drag_content.hpp).
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/entry/entry.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

// False on a group heading and outside the view; on an item's cell only in the details view, on
// an unselected row right of the end of its name; true on the view's background and on the free
// area of a list row.
[[nodiscard]] bool pointer_on_blank_space(BrowserWindow& window, TwFolderPane* pane,
                                            GtkWidget* view, double x, double y);

// The drag source of an items view: the selection (or the item under the press) as a file list;
// the dragged items carry "drag-source" and every window's tooltips stay quiet while it lasts.
void install_item_drag_source(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view);

// What an item drag carries, once its size is known to be bearable.
struct DragPayload {
  std::vector<std::string> addresses;
  std::vector<std::string> list_uris;
  std::string text;  // one form a line, no line end after the last
  std::size_t no_local_path_count = 0;
};

// Set when the content is made, read at drag begin, taken out at drag end. An archive-member
// drag holds the members' addresses with no list or text forms.
struct PendingItemDrag {
  DragPayload payload;
  bool has_non_folder = false;
  std::uint32_t art = 7;  // the first item's art (the plain folder without items)
};

// The window's pending drag (none between drags).
[[nodiscard]] std::optional<PendingItemDrag>& pending_item_drag(BrowserWindow& window);

// Why no item drag starts; its text goes to the window's toast.
enum class DragRefusal : std::uint8_t { Count = 0, NotDraggable = 1, TooLarge = 2 };
[[nodiscard]] std::string drag_refusal_text(DragRefusal refusal);

// One dragged address as the file list and the text carry it.
struct DragItemForms {
  std::string list_uri;  // a mounted share's item as its local file address
  std::string text;      // the local path, else the address
  bool no_local_path = false;
  friend bool operator==(const DragItemForms&, const DragItemForms&) = default;
};
// A path with a control character goes as its escaped file URI, so no name splits into two
// lines or reaches a terminal raw.
[[nodiscard]] DragItemForms drag_item_forms(const std::string& address);

// Addresses, list forms and text forms together.
inline constexpr std::size_t kDragPayloadLimit = 100'663'296;
[[nodiscard]] std::expected<DragPayload, DragRefusal> drag_payload(std::vector<std::string> addresses);
// The addresses of 1 to 100,000 entries, each once (a recent item as the file it points to):
// files, folders and links that are local, on a share or in the Recycle Bin.
[[nodiscard]] std::expected<std::vector<std::string>, DragRefusal> item_drag_addresses(std::span<const Entry> entries);

// The in-process form of an item drag: the addresses, read without parsing text.
struct DraggedItems {
  std::vector<std::string> uris;
};
[[nodiscard]] GType dragged_items_get_type();
// The dragged addresses of a value holding DraggedItems or a GdkFileList (none otherwise).
[[nodiscard]] std::vector<std::string> dragged_items_of(const GValue* value);
// A dropped file's address, as g_file_get_uri gives it.
[[nodiscard]] std::string address_of_dropped_file(GFile* file);

// The addresses as DraggedItems, the text, a file list ("text/uri-list") and
// "application/x-kde4-urilist" (addresses joined with CR LF).
[[nodiscard]] GdkContentProvider* item_drag_formats(const DragPayload& payload);
// A refusal goes to the toast (no content); a payload becomes the window's pending drag.
[[nodiscard]] GdkContentProvider* offer_item_drag(BrowserWindow& window,
                                                  std::expected<DragPayload, DragRefusal> payload,
                                                  std::uint32_t art, bool has_non_folder);
// The drag of the item at `position` of the pane: the item alone when it is not selected (it
// becomes the selection), else the selection; members of an archive drag as copies made on
// demand. None while the window may not start a drag.
[[nodiscard]] GdkContentProvider* item_drag_content(BrowserWindow& window, TwFolderPane* pane,
                                                    guint position);
// A local or share location of the search information strip.
[[nodiscard]] GdkContentProvider* info_strip_location_content(BrowserWindow& window,
                                                              const std::string& address);
// The strip's "prepare": the searched folder, to be linked only.
[[nodiscard]] GdkContentProvider* info_strip_drag_prepare(GtkDragSource* source);
void install_info_strip_drag_source(BrowserWindow& window, GtkWidget* strip);
// No file operation, dialog, transient window or open popover holds the window.
[[nodiscard]] bool drag_may_start(BrowserWindow& window);

// Which button started the press that became the current item drag; drag begin takes it.
enum class DragButtonSlot : std::uint8_t { Primary = 0, Secondary = 1, Other = 2 };
[[nodiscard]] DragButtonSlot& drag_button_slot();
// The slot of a pressed button: 1 primary, 3 secondary, any other other.
void set_drag_button_slot(guint button);
// The actions an item drag offers for the button that started it and the keys held then;
// members of an archive are never linked or asked about.
[[nodiscard]] GdkDragAction item_drag_actions(guint button, GdkModifierType keys, bool archive_members);

// The item drag of this thread now: the dragged addresses with a generation that grows each
// time they are replaced, and the drag itself (and again when the secondary button started it).
struct CurrentItemDrag {
  std::unordered_set<std::string> dragged_uris;
  std::uint64_t generation = 0;
  bool has_non_folder = false;
  WeakObject<GdkDrag> drag;
  WeakObject<GdkDrag> secondary_drag;
  // The drag carries the items of a view, not a place or a crumb: a plain drop of it may move.
  bool of_view_items = false;
};
[[nodiscard]] CurrentItemDrag& current_item_drag();
// Set by a view's "prepare" for the drag it starts; the drag begin takes it.
[[nodiscard]] bool& view_drag_slot();
// The drop's drag is the live item drag of a view.
[[nodiscard]] bool is_own_view_drag(GdkDrop* drop);
// The drop's drag is the live item drag that the secondary button started.
[[nodiscard]] bool is_own_secondary_drag(GdkDrop* drop);
// An item drag of this window's process is under way.
[[nodiscard]] bool item_drag_under_way();

// What the drop side asks of the current item drag.
[[nodiscard]] std::vector<std::string> dragged_uris();
[[nodiscard]] bool dragged_uris_contains(std::string_view address);
[[nodiscard]] std::uint64_t dragged_generation();
// The addresses of a drop whose drag is one of this process carrying DraggedItems; none for
// any other drop.
[[nodiscard]] std::optional<std::vector<std::string>> own_drag_items(GdkDrop* drop);

// The window's "drag-begin" and "drag-end" of an item drag: the dragged marks, quiet
// tooltips, the click-suppression deadline, the icon and the announcements.
void begin_item_drag(BrowserWindow& window, GdkDrag* drag);
void end_item_drag(BrowserWindow& window);
// Connects the window's "drag-begin" and "drag-end" to the drag source (the window held weakly).
void connect_item_drag_ends(BrowserWindow& window, GtkDragSource* source);
// The window's Escape: cancels a live item drag; any other key, or no drag, is not handled.
[[nodiscard]] bool item_drag_escape(guint keyval);
void install_item_drag_escape(BrowserWindow& window);

}  // namespace tw
