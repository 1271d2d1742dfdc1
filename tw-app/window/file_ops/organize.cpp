/*
 * Decides from preferences, search text and the shown address whether the organizer may act in a
 * window.
 */
#include "tw-app/window/file_ops/organize.hpp"

#include <gtk/gtk.h>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

bool organizer_available(BrowserWindow& window) {
  const Preferences preferences = window.preferences_snapshot();
  if (!preferences.file_organizer || !preferences.own_menu_commands || window.serves_file_chooser()) return false;
  if (SearchBox::has_search_text(window.parts().search_box)) return false;
  const std::string address = window.current_location();
  if (!address.starts_with("file:///")) return false;
  // The prefix alone is not enough; these four page kinds are refused too.
  switch (classify_location_text(address)) {
    case PageKind::Home:
    case PageKind::ThisPc:
    case PageKind::Network:
    case PageKind::Settings: return false;
    default: return true;
  }
}

}  // namespace tw
