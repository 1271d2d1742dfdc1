// The window's side of the Settings tab: the one tab at tw:settings shows the window's settings
// page, the page's notes reach the toast, and the page is kept supplied with the index facts.
#pragma once

#include <optional>

#include "tw-app/settings_page/settings_target.hpp"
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
// What a tab carries when it shows Settings: the place the window's page shows; none for any
// other tab.
struct CarriedSettings {
  std::optional<SettingsTarget> section;
};
[[nodiscard]] std::optional<CarriedSettings> carried_settings(BrowserWindow& source, TabId tab);
// A Settings tab moved into a window opens Settings there at the place it showed, so that the
// window keeps at most one; a Settings tab it makes for it goes to `before` (none: the end).
void take_settings_tab(BrowserWindow& target, const CarriedSettings& settings, std::optional<TabId> before);

}  // namespace tw
