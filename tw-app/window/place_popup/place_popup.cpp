#include "tw-app/window/place_popup/place_popup.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_tree/tree_menu.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/crumbs.hpp"

namespace tw {

namespace {

BrowserWindow* browser_of(GtkWidget* widget) {
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  return root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
}

const std::string* address_of(const PlaceMenuTarget& place) {
  return std::visit(
      [](const auto& p) -> const std::string* {
        if constexpr (requires { p.address; }) return &p.address;
        return nullptr;
      },
      place);
}

struct PlaceMenuRequest {
  PlaceMenuTarget place;
  WeakObject<GtkWidget> anchor;
  WeakObject<GtkWidget> focus_return;
  float x = 0, y = 0;
};

constexpr char kRequestKey[] = "tw-place-menu-request";

int saturated(double value) {
  if (std::isnan(value)) return 0;
  return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

TwMenuPopover* at_folder_pane(const PlaceMenuTarget& place, GtkWidget* widget, bool modern, GtkWidget* focus_return,
                              double x, double y) {
  GtkWidget* pane = gtk_widget_get_ancestor(widget, TW_TYPE_FOLDER_PANE);
  if (pane == nullptr) pane = widget;
  graphene_point_t from;
  graphene_point_t at;
  graphene_point_init(&from, float(x), float(y));
  if (pane != widget && gtk_widget_compute_point(widget, pane, &from, &at)) {
    x = at.x;
    y = at.y;
  }
  return popup_place_menu(place, pane, modern, focus_return, x, y);
}

}  // namespace

PlaceMenuFacts place_menu_flags(const PlaceMenuTarget& place, GtkWidget* widget) {
  PlaceMenuFacts facts;
  BrowserWindow* window = browser_of(widget);
  if (window == nullptr) return facts;  // own commands on, everything else off
  const Preferences prefs = window->preferences_snapshot();
  facts.own_commands = prefs.own_menu_commands;
  const std::string* address = address_of(place);
  if (address != nullptr) {
    for (const QuickPlace& pin : quick_access_places(*window))
      if (same_place(pin.address, *address)) facts.pinned = true;
    facts.cache_state = folder_cache_state(*window, *address);
  }
  if (const auto* drive = std::get_if<place_target::Drive>(&place))
    facts.disk_usage = prefs.disk_usage_analyzer && prefs.own_menu_commands && supports_disk_usage(drive->address);
  // A mapped drive may be disconnected when the window's drive list can unmount it.
  if (const auto* network = std::get_if<place_target::NetworkPlace>(&place); network != nullptr && network->kind == 2)
    for (const SidebarDrive& drive : window_sidebar_places(*window).drives)
      if (!drive.address.empty() && same_place(drive.address, network->address) && drive.can_unmount) facts.unmountable = true;
  return facts;
}

TwMenuPopover* popup_place_menu(const PlaceMenuTarget& place, GtkWidget* widget, bool modern,
                                GtkWidget* focus_return, double x, double y) {
  BrowserWindow* window = browser_of(widget);
  PlaceMenuTarget target = place;
  // A saved location that is also a mapped drive can be disconnected through that drive.
  if (auto* saved = std::get_if<place_target::SavedNetworkLocation>(&target); saved != nullptr && window != nullptr)
    for (const MappedDrive& drive : network_drive_commands(*window))
      if (same_place(drive.address, saved->address)) saved->disconnect_address = drive.address;
  ContextMenuModel model = place_menu(target, place_menu_flags(target, widget), modern);
  if (model.items.empty() && model.strip.empty()) return nullptr;
  if (modern) model.items = append_more_options_entry(std::move(model.items), true, WindowAction::PlaceMoreOptions);
  TwMenuPopover* popover = MenuPopover::attached_to(widget, "place-menu");
  MenuPopover& menu = MenuPopover::of(popover);
  const bool keyboard = gtk_widget_get_visible(GTK_WIDGET(popover))
                            ? menu.keyboard_mode()
                            : window != nullptr && gtk_window_get_focus_visible(GTK_WINDOW(window->widget()));
  menu.set_legacy(!modern, keyboard);
  menu.set_items(std::move(model.items));
  menu.set_styled_items(modern, std::move(model.strip));
  gtk_popover_set_offset(GTK_POPOVER(popover), 0, 0);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  if (focus_return != nullptr) menu.restore_widget_on_close(focus_return);
  menu.popup_at_rect(GdkRectangle{saturated(x), saturated(y), 1, 1}, false);
  if (window != nullptr) remember_place_menu(*window, place, widget, focus_return, x, y);
  return popover;
}

TwMenuPopover* popup_place_menu_at(const PlaceMenuTarget& place, GtkWidget* widget, bool modern, double x, double y) {
  return at_folder_pane(place, widget, modern, widget, x, y);
}

TwMenuPopover* point_in_folder_pane(const PlaceMenuTarget& place, GtkWidget* widget, bool modern, double x, double y) {
  return at_folder_pane(place, widget, modern, nullptr, x, y);
}

void remember_place_menu(BrowserWindow& window, const PlaceMenuTarget& place, GtkWidget* anchor,
                         GtkWidget* focus_return, double x, double y) {
  auto* request = new PlaceMenuRequest{place, WeakObject<GtkWidget>(anchor), WeakObject<GtkWidget>(focus_return),
                                       float(x), float(y)};
  g_object_set_data_full(G_OBJECT(window.widget()), kRequestKey, request,
                         +[](gpointer data) { delete static_cast<PlaceMenuRequest*>(data); });
}

TwMenuPopover* show_place_menu(BrowserWindow& window) {
  auto* held = static_cast<PlaceMenuRequest*>(g_object_steal_data(G_OBJECT(window.widget()), kRequestKey));
  if (held == nullptr) return nullptr;
  const std::unique_ptr<PlaceMenuRequest> request(held);
  Ref<GtkWidget> anchor = request->anchor.lock();
  if (!anchor) return nullptr;
  Ref<GtkWidget> focus_return = request->focus_return.lock();
  return popup_place_menu(request->place, anchor.get(), false, focus_return.get(), request->x, request->y);
}

}  // namespace tw
