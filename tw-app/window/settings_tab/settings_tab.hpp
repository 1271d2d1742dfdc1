// The window's side of the Settings tab: the one tab at tw:settings shows the window's settings
// page, the page's notes reach the toast, and the page is kept supplied with the index facts.
#pragma once

#include <optional>

#include "tw-core/session/tab/window_tabs.hpp"

typedef struct _TwSettingsPage TwSettingsPage;

namespace tw {

class BrowserWindow;

// The window's settings page, made and wired the first time it is asked for: a window that never
// shows its settings builds none, and its parts().settings_page stays null until then.
TwSettingsPage* settings_page_of(BrowserWindow& window);

// The first tab whose current entry is at Settings, in tab order.
[[nodiscard]] std::optional<TabId> settings_tab_of(const BrowserWindow& window);
// The page or the browsing surface, as the active tab's current entry asks; runs after every
// navigation and tab switch.
void follow_active_page_kind(BrowserWindow& window);
// A Settings tab moved into another window opens Settings there at the place it showed, so that
// the target keeps at most one; false (nothing done) for any other tab.
[[nodiscard]] bool carry_settings_tab(BrowserWindow& source, TabId tab, BrowserWindow& target);

}  // namespace tw
