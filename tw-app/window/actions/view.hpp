// View mode, density, item display and the view menus.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

typedef struct _TwDetailsView TwDetailsView;

namespace tw {

// What the cells of every pane draw from the view options: thumbnails (kept local unless remote
// previews are allowed), the preview limits, the type overlay and folder item counts.
void apply_view_options(BrowserWindow& window);
// Every pane lists or stops listing hidden items; the "hidden" state follows.
void set_show_hidden(BrowserWindow& window, bool show);
// What the window shows of hidden items after the stored preference was read again: its own
// choice while the writes it made are on their way, else the preference, so that a change made
// on the settings page or in another window reaches it.
[[nodiscard]] bool hidden_shown_after(BrowserWindow& window, bool preference);
// Every pane's cells show or hide their check boxes.
void set_item_check_boxes(BrowserWindow& window, bool on);
// Every pane's cells show or drop file-name extensions.
void set_show_extensions(BrowserWindow& window, bool on);
// The extensions preference the window's switch started from, or last followed.
void note_show_extensions_preference(BrowserWindow& window, bool preference);
// A preference changed elsewhere (Folder Options) becomes the state of the window's switch.
void follow_show_extensions_preference(BrowserWindow& window, bool preference);
// The window's "compact-density" look; the icon grids refit on their next allocation.
void set_compact_density(BrowserWindow& window, bool on);
// The Name column's fixed width in the Windows-like mode: 256 pixels at the text scale, plus 2.
int windows_name_width(double scale);
// Turns the mode on or off for one view; only a change acts.
void set_windows_name_width(TwDetailsView* view, bool on);
// A location whose items come over the network: SMB, device, server and cloud addresses, and
// local paths on a network file system.
bool location_is_remote(std::string_view address);

void activate_compact_density(BrowserWindow& window, const ActionCall& call);
void activate_item_check_boxes(BrowserWindow& window, const ActionCall& call);
void activate_view(BrowserWindow& window, const ActionCall& call);
void activate_hidden(BrowserWindow& window, const ActionCall& call);
void activate_file_name_extensions(BrowserWindow& window, const ActionCall& call);
void activate_show_sort_menu(BrowserWindow& window, const ActionCall& call);
void activate_show_view_menu(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
