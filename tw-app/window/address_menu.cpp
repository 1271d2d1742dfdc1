/*
 * Builds the address bar's context menu and opens it on a secondary press. The press handler finds
 * the window through the bar's root and passes the point on; show_location_menu_at turns the point
 * into an address and fills the popover with items made for it.
 */
#include "tw-app/window/address_menu.hpp"

#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

std::vector<MenuItem> address_menu_items(const std::string& address) {
  // Fixes the address in the item when the menu is built, so a copy acts on the crumb that was
  // pressed. The edit and delete items carry no address.
  auto with_address = [&address](MenuItem item) {
    item.target = MenuItem::make_parameter(g_variant_new_string(address.c_str()));
    return item;
  };
  return {
      with_address(MenuItem::create(translate("Copy Address"), "Copy", WindowAction::CopyAddressOf)),
      with_address(MenuItem::create(translate("Copy Address as Text"), "Copy", WindowAction::CopyAddressAsText)),
      MenuItem::create(translate("Edit Address"), "Rename", WindowAction::Location),
      MenuItem::create(translate("Delete History"), "Delete", WindowAction::DeleteAddressHistory),
  };
}

void show_location_menu_at(BrowserWindow& window, double x, double y) {
  TwAddressBar* bar = window.parts().address_bar;
  // A point that hits no crumb falls back to the location on show.
  std::string address = AddressBar::crumb_address_at(bar, x, y).value_or(window.current_location());
  TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(bar), "location-menu");
  MenuPopover::of(popover).set_items(address_menu_items(address));
  MenuPopover::of(popover).popup_at_rect(GdkRectangle{saturated_int(x), saturated_int(y), 1, 1}, false);
}

void connect_address_menu(BrowserWindow& window) {
  TwAddressBar* bar = window.parts().address_bar;
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer) {
    auto* bar = TW_ADDRESS_BAR(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
    if (AddressBar::is_editing(bar)) return;  // the entry keeps its own menu
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(bar));
    if (root == nullptr || !TW_IS_BROWSER_WINDOW(root)) return;
    // Claimed after the checks, so a press that is turned down stays available to other handlers.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    show_location_menu_at(BrowserWindow::of(TW_BROWSER_WINDOW(root)), x, y);
  }), nullptr);
  // The bar takes over the gesture, so it is not released here.
  gtk_widget_add_controller(GTK_WIDGET(bar), GTK_EVENT_CONTROLLER(click));
}

}  // namespace tw
