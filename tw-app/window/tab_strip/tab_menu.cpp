/*
 * Builds the entries of a tab's context menu and shows them in a popover attached to the strip.
 * tab_menu and tab_destination_menu work from plain values; window_tab_menu_flags and
 * tab_menu_items collect those values from the strip, the window's preferences and the saved
 * sessions. The show functions then hand the entries to the popover and point it at the click or
 * at the tab's bottom left. Commands on a tab carry its id as the action's target, so they reach
 * the tab the menu was opened for even when another one is active.
 */
#include "tw-app/window/tab_strip/tab_menu.hpp"

#include <algorithm>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-app/window/shortcuts_window/key_labels.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr const char* kTabMenuName = "tab-menu";

// Translates the label and packs the id as a 64-bit unsigned variant, the type close_menu_tab
// checks for before it reads the target back.
MenuItem tab_item(const char* label, const char* glyph, WindowAction action, std::uint64_t tab) {
  MenuItem item = MenuItem::create(translate(label), glyph, action);
  item.target = MenuItem::make_parameter(g_variant_new_uint64(tab));
  return item;
}

// The item stays in the menu as refused instead of being left out, so the entries keep their
// places. When unavailable is false, the item passes through unchanged.
MenuItem unavailable_when(MenuItem item, bool unavailable) {
  if (unavailable) item.availability = MenuAvailability::Refused;
  return item;
}

}  // namespace

// Builds the close and duplicate entries first, since both menu forms use them. Without more_items
// the result is those four entries with the close commands leading; with it, moving and
// duplicating come first and the close commands last, after a separator.
std::vector<MenuItem> tab_menu(std::uint64_t tab, const TabMenuFlags& flags, std::vector<TabSessionName> sessions) {
  MenuItem close = tab_item("Close tab", "Cancel", WindowAction::CloseTabById, tab);
  // The label follows the user's own keys for closing a tab.
  close.accel_label = menu_accel_label("win.close-tab", "Ctrl+W");
  const MenuItem others =
      unavailable_when(tab_item("Close other tabs", "Cancel", WindowAction::CloseOtherTabs, tab), flags.only_tab);
  const MenuItem right =
      unavailable_when(tab_item("Close tabs to the right", "Cancel", WindowAction::CloseTabsToTheRight, tab), flags.is_last);
  const MenuItem duplicate = tab_item("Duplicate tab", "Copy", WindowAction::DuplicateTab, tab);
  if (!flags.more_items) return {close, others, right, duplicate};

  std::vector<MenuItem> items;
  items.push_back(tab_item("Move tab to new window", "Share", WindowAction::MoveTabToNewWindow, tab));
  items.push_back(tab_item("Move tab to window…", "TVMonitor", WindowAction::MoveTabToWindow, tab));
  items.push_back(duplicate);
  items.push_back(MenuItem::create(translate("Open windows…"), "TVMonitor", WindowAction::OpenWindows));
  if (flags.sessions) {
    std::vector<MenuItem> submenu;
    submenu.push_back(MenuItem::create(translate("Save current tabs as session…"), "Add", WindowAction::SaveTabSession));
    submenu.push_back(MenuItem::make_separator());
    // Sorted by lower-cased name, so "beta" comes after "Alpha". Names that differ only in case
    // keep the order they came in.
    std::ranges::stable_sort(sessions, {}, [](const TabSessionName& s) { return location_detail::default_lower_case(s.name); });
    for (const TabSessionName& session : sessions) {
      MenuItem open = MenuItem::create(session.name, "OpenInNewWindow", WindowAction::OpenTabSession);
      // The session is opened by its id, so two sessions with the same name remain distinct
      // entries.
      open.target = MenuItem::make_parameter(g_variant_new_string(session.id.c_str()));
      submenu.push_back(std::move(open));
    }
    // With no saved sessions this separator is left out; otherwise it would directly follow the
    // one after the save entry.
    if (!sessions.empty()) submenu.push_back(MenuItem::make_separator());
    submenu.push_back(MenuItem::create(translate("Manage sessions…"), "Settings", WindowAction::ManageTabSessions));
    items.push_back(MenuItem::create(translate("Tab sessions"), "ChromeRestore", WindowAction::SaveTabSession, std::move(submenu)));
  }
  items.push_back(MenuItem::make_separator());
  items.push_back(close);
  items.push_back(others);
  items.push_back(right);
  return items;
}

// Starts from what the strip knows (only tab, last tab) and adds the window's preferences. A strip
// outside a browser window gets just the strip's own flags, with more_items and sessions at their
// defaults.
TabMenuFlags window_tab_menu_flags(TwTabStrip* strip, std::uint64_t tab) {
  TabMenuFlags flags = TabStrip::tab_menu_flags(strip, tab);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(strip));
  TwBrowserWindow* window = GTK_IS_WINDOW(root) ? BrowserWindow::from(GTK_WINDOW(root)) : nullptr;
  if (window == nullptr) return flags;
  const Preferences prefs = BrowserWindow::of(window).preferences_snapshot();
  flags.more_items = prefs.more_tab_menu_items;
  // A window that serves as a file chooser offers no sessions, whatever the preference says.
  flags.sessions = prefs.named_tab_sessions && !BrowserWindow::of(window).serves_file_chooser();
  return flags;
}

// A window without a title is listed under a translated general name, and one that is not ready is
// listed but refused.
std::vector<MenuItem> tab_destination_menu(std::uint64_t tab, const std::vector<TabDestination>& destinations) {
  std::vector<MenuItem> items;
  for (const TabDestination& to : destinations) {
    MenuItem item = MenuItem::create(to.title.empty() ? translate("Tidewell window") : to.title, "",
                                     WindowAction::MoveTabIntoWindow);
    // The format asks for a 64-bit tab id and a 32-bit window id. The call is variadic, so the
    // argument types have to match the format exactly, hence the cast.
    item.target = MenuItem::make_parameter(g_variant_new("(tu)", static_cast<guint64>(tab), to.window_id));
    items.push_back(unavailable_when(std::move(item), !to.ready));
  }
  if (destinations.empty())
    items.push_back(unavailable_when(MenuItem::create(translate("No other Tidewell windows"), "", WindowAction::MoveTabIntoWindow), true));
  items.push_back(MenuItem::make_separator());
  items.push_back(tab_item("Move tab to new window", "OpenInNewWindow", WindowAction::MoveTabToNewWindow, tab));
  return items;
}

namespace {

// The close-tab keys, while a tab's menu is open, close the tab the menu belongs to rather
// than the active one.
gboolean close_menu_tab(GtkWidget* widget, GVariant*, gpointer) {
  // FALSE leaves the key press unhandled here, so it can go on to other handlers.
  if (!gtk_widget_get_visible(widget)) return FALSE;
  // The tab is found through the menu's own close entry, so no second record of it has to be kept
  // in step. A menu without that entry, such as the one from tab_destination_menu, ends in FALSE.
  for (const MenuItem& item : MenuPopover::of(TW_MENU_POPOVER(widget)).items()) {
    if (item.action != "win.close-tab-by-id" || item.target == nullptr ||
        !g_variant_is_of_type(item.target.get(), G_VARIANT_TYPE_UINT64))
      continue;
    const guint64 tab = g_variant_get_uint64(item.target.get());
    // The id and the parent are taken before the popover closes, and the action is then activated
    // from the strip, not from the closing popover.
    GtkWidget* strip = gtk_widget_get_parent(widget);
    gtk_popover_popdown(GTK_POPOVER(widget));
    if (strip != nullptr) gtk_widget_activate_action(strip, "win.close-tab-by-id", "t", tab);
    return TRUE;
  }
  return FALSE;
}

void install_close_tab_shortcuts(TwMenuPopover* popover) {
  GtkEventController* keys = gtk_shortcut_controller_new();
  // In the capture phase the popover sees the keys before the widgets inside it do.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(GTK_WIDGET(popover), keys);
  GtkShortcutAction* close = gtk_callback_action_new(close_menu_tab, nullptr, nullptr);
  // Follows the user's own keys for closing a tab.
  install_refreshable(GTK_SHORTCUT_CONTROLLER(keys), close, command_rebuild("win.close-tab", {"<Primary>w"}));
  g_object_unref(close);
}

TwMenuPopover* tab_popover(TwTabStrip* strip) {
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(strip), kTabMenuName);
  // The mark on the popover records that the shortcuts are in place. Without it, each opening of
  // the same popover would add one more controller.
  if (g_object_get_data(G_OBJECT(menu), "tw-close-tab-keys") == nullptr) {
    g_object_set_data(G_OBJECT(menu), "tw-close-tab-keys", GINT_TO_POINTER(1));
    install_close_tab_shortcuts(menu);
  }
  return menu;
}

// The bottom left of the tab, or the strip's origin when the tab has no widget.
GdkRectangle below_tab(TwTabStrip* strip, std::uint64_t tab) {
  GdkRectangle rect{0, 0, 1, 1};
  if (GtkWidget* widget = TabStrip::tab_widget(strip, tab)) {
    graphene_rect_t bounds;
    // A tab at (120, 4) that is 180 wide and 32 high gives the point (120, 36). If the bounds
    // cannot be computed, the strip's origin stands.
    if (gtk_widget_compute_bounds(widget, GTK_WIDGET(strip), &bounds)) {
      rect.x = saturated_int(bounds.origin.x);
      rect.y = saturated_int(bounds.origin.y + bounds.size.height);
    }
  }
  return rect;
}

}  // namespace

// Leaves the popover's closing callback as it is; show_tab_menu_for_index clears it before
// calling.
void show_menu_below_tab(TwTabStrip* strip, std::uint64_t tab, std::vector<MenuItem> items) {
  const GdkRectangle rect = below_tab(strip, tab);
  TwMenuPopover* menu = tab_popover(strip);
  MenuPopover::of(menu).set_items(std::move(items));
  MenuPopover::of(menu).popup_at_rect(rect, false);
}

namespace {

// The tab's menu entries, with the user's saved sessions when the menu lists them.
std::vector<MenuItem> tab_menu_items(TwTabStrip* strip, std::uint64_t tab) {
  const TabMenuFlags flags = window_tab_menu_flags(strip, tab);
  std::vector<TabSessionName> sessions;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(strip));
  TwBrowserWindow* window = GTK_IS_WINDOW(root) ? BrowserWindow::from(GTK_WINDOW(root)) : nullptr;
  // Sessions are read only when tab_menu would list them and the window has an application
  // context; otherwise the list stays empty.
  if (flags.more_items && flags.sessions && window != nullptr && BrowserWindow::of(window).context() != nullptr)
    for (const NamedSession& saved : *AppContext::of(BrowserWindow::of(window).context()).tab_sessions())
      sessions.push_back({saved.id, saved.name});
  return tab_menu(tab, flags, std::move(sessions));
}

}  // namespace

void show_tab_menu(TwTabStrip* strip, std::uint64_t tab, std::optional<graphene_point_t> at) {
  std::vector<MenuItem> items = tab_menu_items(strip, tab);
  // One pixel in size, since the popover needs a rectangle to point at: the click when there is
  // one, else the place below the tab.
  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    rect.x = saturated_int(at->x);
    rect.y = saturated_int(at->y);
  } else {
    rect = below_tab(strip, tab);
  }
  TwMenuPopover* menu = tab_popover(strip);
  MenuPopover::of(menu).set_items(std::move(items));
  // Opened from the keyboard, the menu gives the focus back where it found it; opened with the
  // pointer, it gives nothing back.
  MenuPopover::of(menu).set_closing_callback(nullptr);
  if (!at)
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(strip)))
      if (GtkWidget* focus = gtk_root_get_focus(root)) MenuPopover::of(menu).restore_widget_on_close(focus);
  MenuPopover::of(menu).popup_at_rect(rect, !at.has_value());
}

bool show_tab_menu_for_index(TwTabStrip* strip, std::size_t index) {
  const std::vector<TabView> views = TabStrip::tab_views(strip);
  // A strip with three tabs accepts 0 to 2; 3 returns false before the popover is touched.
  if (index >= views.size()) return false;
  const std::uint64_t tab = views[index].id;
  MenuPopover::of(tab_popover(strip)).set_closing_callback(nullptr);
  show_menu_below_tab(strip, tab, tab_menu_items(strip, tab));
  return true;
}

}  // namespace tw
