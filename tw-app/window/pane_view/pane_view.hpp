// A pane's view, sort and grouping as the window changes them: the "view", "sort",
// "direction" and "group-by" actions act on the active pane, and each location gets its
// effective folder view (stored per folder or as the defaults, and the Downloads grouping)
// when it is listed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "tw-app/folder_view/grid/grid_mode.hpp"
#include "tw-app/folder_view/icon_size.hpp"
#include "tw-core/grouping/grouping.hpp"
#include "tw-core/settings/model/preferences.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/settings/view_properties/view_properties.hpp"

G_BEGIN_DECLS
typedef struct _TwFolderPane TwFolderPane;
G_END_DECLS

namespace tw {

class BrowserWindow;

// A sort key: a details column, or a key that only the model sorts by.
struct SortRequest {
  bool model_sort = false;
  Column column = Column::Name;
  Role role = Role::Created;
  bool descending = false;
  friend bool operator==(const SortRequest&, const SortRequest&) = default;
};
// Column ids first, so "created" is the Date created column.
[[nodiscard]] std::optional<SortRequest> column_sort_key(std::string_view text);
[[nodiscard]] std::string sort_key_text(const SortRequest& request);

void set_pane_sort(TwFolderPane* pane, const SortRequest& request);
[[nodiscard]] SortRequest current_pane_sort(TwFolderPane* pane);

// The grid mode of a view word with its icon size ("details" gives none).
[[nodiscard]] std::optional<std::optional<GridMode>> grid_mode_of_view_word(std::string_view word);

// Applies a whole view record to a pane: mode, icon size, sort, grouping, folders first.
void set_pane_view_mode(BrowserWindow& window, TwFolderPane* pane, const ViewProperties& view);
// What a pane shows now, as a view record.
[[nodiscard]] ViewProperties pane_view_properties(TwFolderPane* pane);
// The pane's whole current view as a record to store: mode, icon size, sort, grouping, folders
// first, the chosen columns and the widths the user set.
[[nodiscard]] ViewProperties column_choice_of_pane(TwFolderPane* pane);

// The View button's glyph and the status bar's view buttons show the active pane's view.
void show_view_controls(BrowserWindow& window);
// The action handlers' work on the active pane; each stores the view afterwards.
void set_view_keeping_selection(BrowserWindow& window, std::optional<GridMode> mode);
// The idle step after a view change: the first selected item comes into view, unless the
// focus is in a text field or the selection changed meanwhile.
void rescroll_selection_after_view_change(BrowserWindow& window, const std::vector<guint>& selected);
// Sorts the active pane by a sort key; false (nothing changed) for a text that is none.
bool sort_by(BrowserWindow& window, std::string_view key);
void set_sort_direction(BrowserWindow& window, bool descending);
void group_by(BrowserWindow& window, GroupBy choice);
// Folders before files in the active pane, or mixed with them; the choice is kept with the view.
void set_folders_first(BrowserWindow& window, bool on);
// A pane's folders-first choice: recorded as given, while the sorter keeps folders first also
// when they are mixed and the Sort menu shows no more items.
void apply_folders_first(BrowserWindow& window, TwFolderPane* pane, bool on);

// Date groups ("Today", "Yesterday" ...) and relative date texts of every pane worded again
// against the clock, where the day moved on since they were made.
void refresh_relative_dates(BrowserWindow& window);

// Folders expand in place in a pane exactly when the preference is on, the pane shows Details
// ungrouped, and (for the active pane) nothing is being searched.
void apply_folder_expanding(BrowserWindow& window);

// Before a pane shows an address: its effective view, chosen for `owner`'s record (the active
// tab's when none is given).
void choose_pane_view_for(BrowserWindow& window, TwFolderPane* pane, const std::string& address,
                          std::optional<TabId> owner = std::nullopt);
// When the pane pool shows another pane for a tab: the new pane takes its view (the previous
// pane's with per-folder views off, so a tab keeps what the user set) and records the choice.
void carry_view_to_pane(BrowserWindow& window, TwFolderPane* pane, TwFolderPane* previous, TabId tab,
                        const std::string& address);
// Stores what the pane shows: with per-folder views off as the defaults for all folders.
void remember_folder_view(BrowserWindow& window, TwFolderPane* pane);
// Stores one address's record (the oldest go past 500; a stored folder keeps its subfolders part).
// Once saved, every window's panes take the stored views again, all but the source pane; a
// failure is told in the window.
void store_view_record(BrowserWindow& window, const std::string& address, const ViewProperties& view,
                       TwFolderPane* source);
[[nodiscard]] std::optional<std::string> downloads_folder_address(BrowserWindow& window);

// A patch that sets only "view" (on for the icon grid and tiles) and "viewDefaults".
[[nodiscard]] PreferencesPatch view_defaults_patch(const ViewProperties& view, std::string_view mode);
// The stored views changed elsewhere: both sides of the active tab take their effective view.
void reapply_folder_views(BrowserWindow& window);
// Shows a view mode in the active pane and its view controls, without storing it (the view
// a scripted launch asks for).
void apply_view_mode(BrowserWindow& window, ViewMode mode);
// Moves the active pane's view that many steps along its zoom order (the gallery's own in the
// gallery) through the "view" action; nothing when the mode stays.
void set_view_mode_action(BrowserWindow& window, int steps);
// The "view", "sort", "direction" and "group-by" states show what the active pane does.
void sync_view_actions(BrowserWindow& window);
// The View state and the view buttons alone, from the active pane.
void sync_view_mode_action(BrowserWindow& window);

}  // namespace tw
