#include "tw-app/window/file_ops/organize.hpp"

#include <gtk/gtk.h>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/search_box/search_box.hpp"

namespace tw {

bool organizer_available(BrowserWindow& window) {
  if (!window.preferences_snapshot().file_organizer || window.serves_file_chooser()) return false;
  if (SearchBox::has_search_text(window.parts().search_box)) return false;
  return window.current_location().starts_with("file://");
}

}  // namespace tw
