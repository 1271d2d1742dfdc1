#include "tw-app/window/file_ops/view_menu_popup.hpp"

#include <gtk/gtk.h>

#include <cmath>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {

TwMenuPopover* popup_menu_for_view(BrowserWindow& window, std::vector<MenuItem> items) {
  GtkWidget* view = active_view_and_scroller(window);
  TwMenuPopover* menu = view != nullptr ? context_menu_of(view) : nullptr;
  if (menu == nullptr) return nullptr;
  // Reached from the keyboard or another program: the menu opens at what holds the focus in the
  // view and takes the focus; it is never the classic look.
  ContextMenuRequest request;
  request.keyboard = true;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  graphene_rect_t bounds;
  if (focus != nullptr && (focus == view || gtk_widget_is_ancestor(focus, view)) &&
      gtk_widget_compute_bounds(focus, view, &bounds)) {
    request.rect.x = static_cast<int>(std::lround(bounds.origin.x + bounds.size.width / 2));
    request.rect.y = static_cast<int>(std::lround(bounds.origin.y + bounds.size.height / 2));
  }
  show_context_menu(menu, std::move(items), {}, request);
  return menu;
}

}  // namespace tw
