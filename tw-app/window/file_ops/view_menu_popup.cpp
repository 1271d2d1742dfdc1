#include "tw-app/window/file_ops/view_menu_popup.hpp"

#include <gtk/gtk.h>

#include <cmath>

#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {

TwMenuPopover* popup_menu_for_view(BrowserWindow& window, std::vector<MenuItem> items) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return nullptr;
  GtkWidget* anchor = GTK_WIDGET(pane);
  GdkRectangle at{8, 8, 1, 1};
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  graphene_rect_t bounds;
  if (focus != nullptr && gtk_widget_is_ancestor(focus, anchor) &&
      gtk_widget_compute_bounds(focus, anchor, &bounds)) {
    at.x = static_cast<int>(std::lround(bounds.origin.x + bounds.size.width / 2));
    at.y = static_cast<int>(std::lround(bounds.origin.y + bounds.size.height / 2));
  }
  TwMenuPopover* menu = MenuPopover::attached_to(anchor, kViewMenuName);
  MenuPopover::of(menu).set_items(std::move(items));
  // Reached from the keyboard or another program: the menu takes the focus.
  MenuPopover::of(menu).popup_at_rect(at, true);
  return menu;
}

}  // namespace tw
