#include "tw-app/window/file_ops/organize.hpp"

#include <gtk/gtk.h>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/search_box/search_box.hpp"

namespace tw {

bool organizer_available(BrowserWindow& window) {
  if (!window.preferences_snapshot().file_organizer || window.serves_file_chooser()) return false;
  if (TwSearchBox* box = window.parts().search_box) {
    const std::string text = gtk_editable_get_text(GTK_EDITABLE(SearchBox::entry(box)));
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) return false;
  }
  return window.current_location().starts_with("file://");
}

}  // namespace tw
