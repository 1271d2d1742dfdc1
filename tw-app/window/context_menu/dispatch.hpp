// The window's side of the context menus: which menu the active pane's place and selection
// ask for, in which look, with the shared extras, shown in the view's menu popover; and
// "Show more options", which reopens the same menu in the classic look at the same place.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <span>
#include <string>

#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-core/entry/entry.hpp"

G_BEGIN_DECLS
typedef struct _TwFolderPane TwFolderPane;
G_END_DECLS

namespace tw {

class BrowserWindow;

// The menu the dispatcher picks.
enum class MenuCase : std::uint8_t {
  ArchiveItems,
  ArchiveBackground,
  SpecialPageBackground,
  RecycleBinItems,
  RecycleBinBackground,
  GalleryItems,
  Items,
  FolderBackground,
};
struct MenuChoice {
  MenuCase menu;
  bool compact;  // the look after the archive rule
};
MenuChoice choose_context_menu(std::string_view location, bool selected, bool compact);

// Builds and shows the menu for the active pane in the view's popover.
void build_item_context_menu(BrowserWindow& window, GtkWidget* view, const ContextMenuRequest& request);
// Puts the window's context menus on a widget of a pane (the empty area, the landing page's
// scroller): right click, Menu and Shift+F10 open the menu for the place and the selection.
void install_window_context_menu(BrowserWindow& window, GtkWidget* area);
// The empty area and the landing page of each of the window's listing panes; the items views' menus
// come to the same dispatch.
void install_pane_area_menus(BrowserWindow& window);
// The context menus of one pane's empty area and landing page, once each.
void install_pane_menus(BrowserWindow& window, TwFolderPane* pane);
// "show-more-options": the active view's menu again, classic, where it was.
void context_menu_at_pointer(BrowserWindow& window);
// The widget of the active pane that carries the menu popover.
GtkWidget* active_view_and_scroller(BrowserWindow& window);
// The group heading the last menu was opened on, while it exists.
GtkWidget* menu_heading(BrowserWindow& window);

// The "admin://" address "Open as administrator…" opens: the one selected folder, else the
// shown folder with nothing selected; only for file:/// places outside snapshots, those of the
// remembered snapshot roots included.
std::optional<std::string> administrator_target(std::span<const Entry> selected, const std::string& location,
                                                std::span<const std::string> snapshot_roots);

}  // namespace tw
