// Commands on the items of the active pane: outside tools for the selection (file comparison,
// search), opening the selection in tabs, and the lists of the selection that other commands take.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/entry.hpp"

G_BEGIN_DECLS
typedef struct _TwFileItem TwFileItem;
typedef struct _TwFolderPane TwFolderPane;
G_END_DECLS

namespace tw {

class BrowserWindow;

enum class ExternalTool : std::uint8_t { Compare = 0, Search = 1 };
// The desktop ids of a tool, tried in order.
[[nodiscard]] std::span<const char* const> external_tool_ids(ExternalTool tool);
// The first installed application of the list that takes files or addresses.
[[nodiscard]] GAppInfo* find_external_tool(ExternalTool tool);  // owned by the caller, or null
void launch_external_tool(BrowserWindow& window, ExternalTool tool,
                          const std::vector<std::string>& addresses);
// Exactly two selected items go to the comparison tool; any other count does nothing.
void compare_selected_files(BrowserWindow& window);
// The search tool in the shown folder.
void search_in_folder(BrowserWindow& window);

// Launches the application with the files in order; GIO's error, if any (owned by the caller).
GError* launch_app_info(GAppInfo* app, const std::vector<Ref<GFile>>& files,
                        GAppLaunchContext* context);
GError* launch_with_addresses(GAppInfo* app, const std::vector<std::string>& addresses,
                              GtkWidget* widget);

// Every navigable selected item in a background tab of its own, in list order.
void open_selection_in_tabs(BrowserWindow& window);

// From the search box into the active pane's items: onto the first selected item, else the first
// item (selected too when `select_first`, as the arrow keys ask).
void focus_items_from_search(BrowserWindow& window, bool select_first);
// Enter or Escape in the search box: into the items, selecting nothing new.
void search_box_leaves_to_items(BrowserWindow& window);
// After an item context menu closed: the widget that had the focus when it opened takes it
// back; one that went out of sight gives it to the items of its column's current pane.
void context_menu_closed_focus(BrowserWindow& window, GtkWidget* remembered);

// "checks-on-ctrl" follows "item-checks-wait" and "ctrl-held", and every pane's cells hear
// whether their check boxes show.
void refresh_item_checks(BrowserWindow& window);
// One pane's cells after the window's "checks-on-ctrl" is set.
void refresh_pane_item_checks(BrowserWindow& window, TwFolderPane* pane);

// The window's copy and cut: a focused sidebar place or the selected This PC drives (copied
// only), else the active pane's selection, refused for the recycle bin, Recent rows (cut),
// share roots, archive members (cut) and previous versions (cut).
void copy_selection_action(BrowserWindow& window, bool cut);

// The active pane's selected items (borrowed: good until the next main-loop turn), in list order.
[[nodiscard]] std::vector<TwFileItem*> selected_file_items(BrowserWindow& window);
// Copies of the active pane's selected entries, in list order.
[[nodiscard]] std::vector<Entry> selected_entries(BrowserWindow& window);
// The position that takes the focus once the selected positions go: the one after the last
// selected, else the nearest unselected one above it.
[[nodiscard]] std::optional<guint> position_after_removal(const std::vector<guint>& selected,
                                                          guint count);
[[nodiscard]] std::optional<std::string> focus_after_removal_address(BrowserWindow& window);
// Where terminals open for these items: a folder's own place, another item's parent, each once.
[[nodiscard]] std::vector<std::string> terminal_addresses(const std::vector<Entry>& entries);

}  // namespace tw
