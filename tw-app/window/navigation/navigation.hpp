// Moving a window's active tab from place to place: any address text made canonical, visits
// recorded in the tab's history with the view state of the step left, back, forward, up and
// refresh, new tabs, and the window's chrome and focus kept in step after each move. Listing
// the place is loading's job; navigation decides what to list and prepares the tab for it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/search/search_step.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/location/address.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

// A drive's mount root as "up" sees it: going up from it leads to This PC.
struct DriveRoot {
  std::string address;
  std::string name;
};

[[nodiscard]] LocationResult canonical_address(BrowserWindow& window, std::string_view text);
// Text taken as a path or address against the active folder, without the place-name rules.
[[nodiscard]] LocationResult resolve_typed_address(BrowserWindow& window, std::string_view text);
// Archives open as folders ("browseArchives" on and "zipOpening" set to folder).
[[nodiscard]] bool browses_archives(BrowserWindow& window);
// The address of a typed place name ("home", "Recycle Bin", "trash" ...), or none.
[[nodiscard]] std::optional<std::string> page_address_for_name(BrowserWindow& window, std::string_view text);

// A network place mapped to a drive letter: the letter text ("Z:") and the place's address.
struct MappedDriveLetter {
  std::string letter;
  std::string address;
};
// The address behind a drive letter typed with an optional path ("z:\docs"), or none; a path
// that climbs with ".." is not mapped.
[[nodiscard]] std::optional<std::string> resolve_mapped_drive(std::string_view text,
                                                              const std::vector<MappedDriveLetter>& drives);
// The window's network places that carry a drive letter.
[[nodiscard]] std::vector<MappedDriveLetter> mapped_drive_letters(BrowserWindow& window);

// What a request gives the tab it opens in (its holds, the items to choose), before the tab's
// load starts.
using BeforeLoad = std::function<void(TabState&)>;

// Goes to the address in the active tab; a failure text or nothing.
std::optional<std::string> record_navigation(BrowserWindow& window, std::string_view text,
                                             const BeforeLoad& before_load = {});
std::optional<std::string> open_in_new_tab(BrowserWindow& window, std::string_view text, bool background,
                                           bool at_end, std::optional<SearchStep> search_step = std::nullopt,
                                           const BeforeLoad& before_load = {});
void go_to_history_index(BrowserWindow& window, int step);
// The view saved with the tab's current history entry (scroll, selection, expanded folders)
// becomes what its next listing restores; the saved copy is used up.
void take_saved_view_state(TabState& tab);
void go_up(BrowserWindow& window);
void refresh(BrowserWindow& window);

void after_location_change(BrowserWindow& window);
void refocus_after_navigation(BrowserWindow& window);
// Whether the keys go to a text field, which a new tab leaves alone.
[[nodiscard]] bool focus_in_editable_text(BrowserWindow& window);
// Whether the keys go to a text field or the tab strip, which a change of place leaves alone.
[[nodiscard]] bool focus_in_text_or_strip(BrowserWindow& window);
void set_arrival_focus(BrowserWindow& window, TabId tab, const std::string& address);
// Lists the active tab's current place into the active pane.
void load_location(BrowserWindow& window, bool reload);
// The view the active pane shows the tab's place in: carried over from the pane shown before
// (`previous`), or chosen for the place unless it already was or the place is read again.
void give_active_pane_its_view(BrowserWindow& window, std::optional<TwFolderPane*> previous, TabId tab,
                               const std::string& address, bool reload);
// The active pane's view as a step remembers it; none for pages without a view.
[[nodiscard]] std::optional<ViewState> current_view_state(BrowserWindow& window);

// The item one step below `to` on the way up from `from`, or none when `from` is not below it.
[[nodiscard]] std::optional<std::string> child_toward(std::string_view from, std::string_view to);
// Where "up" leads from the address: This PC from a drive's root (unless the full path is shown).
[[nodiscard]] std::optional<std::string> parent_for_up(std::string_view address, const std::vector<DriveRoot>& roots,
                                                       bool show_full_path);
// Mounted drives with a local root other than "/".
[[nodiscard]] std::vector<DriveRoot> drive_roots();

// The window's pane that shows the active tab.
[[nodiscard]] TwFolderPane* active_pane(BrowserWindow& window);
// Gives the template's pane its loading road and its activation (the pool's panes get theirs
// when built).
void attach_panes(BrowserWindow& window);

}  // namespace tw
