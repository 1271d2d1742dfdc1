// Context menus of the items views: a right click (acting on release, Shift giving the classic
// look), the Menu key and Shift+F10 open the view's menu popover; the menu builders fill it, the
// shared entries (group headings, service actions, "Open as administrator…") go in, and the
// classic look shows the classic form in legacy rows.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"

typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

struct ContextMenuRequest {
  GdkRectangle rect{40, 40, 1, 1};  // in the view's coordinates
  bool compact = true;
  bool keyboard = false;
  GtkWidget* heading = nullptr;  // the group heading the menu was opened on
};

// What the view's owner does for the triggers.
struct ContextMenuHooks {
  // A button-3 press at (x, y): the selection follows the pointer.
  std::function<void(GtkWidget* view, double x, double y)> select_for_click;
  // The Menu key: open the menu for the focused item, in the look given.
  std::function<void(GtkWidget* view, bool compact)> popup_from_keyboard;
  // Build and show the menu (the window's dispatch).
  std::function<void(GtkWidget* view, const ContextMenuRequest& request)> build;
  // The group heading under a point, if any.
  std::function<GtkWidget*(GtkWidget* view, double x, double y)> heading_at;
};

// The pointing rectangle of a click: the position rounded toward zero, clamped, NaN as 0.
GdkRectangle click_rectangle(double x, double y);

// The look of a right click: the contextMenu preference, but classic while Shift is held.
bool context_menu_compact(GtkWidget* view, GdkModifierType modifiers);

// Installs the right click, Menu and Shift+F10 on the view; its menu popover is made on first use.
void install_context_menu_triggers(GtkWidget* view, ContextMenuHooks hooks);
// Whether the view has the triggers.
bool has_context_menu_triggers(GtkWidget* view);
// The view's menu popover, made now if the view has the triggers and no menu yet; otherwise the
// view's first menu popover child, or null.
TwMenuPopover* context_menu_of(GtkWidget* view);

// "Collapse group" (or "Expand group"), "Expand all groups", "Collapse all groups", a separator.
std::vector<MenuItem> heading_entries(bool collapsed);

struct ServiceActionEntry {
  std::string id;
  std::string name;
  bool applies = true;  // to the current targets
};
// The entries of the "Service actions" submenu: the enabled actions that apply, in list order.
std::vector<MenuItem> service_action_menu_items(std::span<const ServiceActionEntry> actions,
                                                std::span<const std::string> enabled_ids);

// Puts the shared extras above "Show more options" (or around "Properties", else at the end).
void insert_menu_extras(std::vector<MenuItem>& menu, std::vector<MenuItem> extras);

// The last steps of a dispatch: classic form for the classic look, the look, the entries, the
// strip, the place, then the popup.
void show_context_menu(TwMenuPopover* popover, std::vector<MenuItem> items,
                       std::vector<MenuItem> strip, const ContextMenuRequest& request);

}  // namespace tw
