#include "tw-app/window/context_menu/dispatch.hpp"

#include <gio/gdesktopappinfo.h>

#include <algorithm>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/actions/view_menus.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/window/context_menu/background_menus.hpp"
#include "tw-app/window/context_menu/entry_builders.hpp"
#include "tw-app/window/context_menu/item_menu.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/service_actions/service_actions.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/launch.hpp"
#include "tw-core/integration/terminal_icon.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {
namespace {

constexpr const char* kHeadingKey = "tw-menu-heading";

WeakObject<GtkWidget>& heading_cell(BrowserWindow& window) {
  auto* cell = static_cast<WeakObject<GtkWidget>*>(g_object_get_data(G_OBJECT(window.widget()), kHeadingKey));
  if (cell == nullptr) {
    cell = new WeakObject<GtkWidget>();
    g_object_set_data_full(G_OBJECT(window.widget()), kHeadingKey, cell,
                           +[](gpointer data) { delete static_cast<WeakObject<GtkWidget>*>(data); });
  }
  return *cell;
}

bool is_recycle_bin(std::string_view location) { return location == "trash:///" || location == "trash:"; }
bool in_archive(std::string_view location) { return location.starts_with("tw-zip:"); }

std::optional<SpecialPage> special_page_of(std::string_view location) {
  switch (classify_location_text(location)) {
    case PageKind::Home: return SpecialPage::Home;
    case PageKind::ThisPc: return SpecialPage::ThisPc;
    case PageKind::Network: return SpecialPage::Network;
    default: return std::nullopt;
  }
}


bool action_enabled(BrowserWindow& window, WindowAction action) {
  GSimpleAction* a = window.simple_action(action);
  return a != nullptr && g_action_get_enabled(G_ACTION(a));
}

// The journal's next step names the entry ("Undo Copy"); the plain word without one.
std::string undo_label(BrowserWindow& window, bool redo) {
  return window_journal(window)
      .next_step_caption(redo ? JournalDirection::Redo : JournalDirection::Undo)
      .value_or(translate(redo ? "Redo" : "Undo"));
}

UndoRedoLabels undo_redo_labels(BrowserWindow& window) {
  UndoRedoLabels labels;
  if (action_enabled(window, WindowAction::Undo)) labels.undo = undo_label(window, false);
  if (action_enabled(window, WindowAction::Redo)) labels.redo = undo_label(window, true);
  return labels;
}

BackgroundSubmenus background_submenus(BrowserWindow& window) {
  BackgroundSubmenus s;
  s.view = item_menu_view_section(window);
  s.sort = classify_location_text(window.current_location()) == PageKind::ThisPc ? drives_sort_menu()
                                                                                : sort_menu(view_menu_flags(window));
  for (const MenuItem& e : s.sort)
    if (!e.separator && e.is_window_action("group-by") && !e.submenu.empty()) s.group = e.submenu;
  // The templates read last time; a fresh reading serves the next menu.
  s.create = new_item_menu(template_submenu(known_templates(window)));
  template_menu_refresh_task(window);
  return s;
}

// The desktop's own system information program, as "Properties" on This PC starts it.
bool system_info_app_found() {
  const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
  for (std::string_view id : system_info_app_ids(desktops != nullptr ? desktops : "")) {
    Ref<GDesktopAppInfo> info = Ref<GDesktopAppInfo>::adopt(g_desktop_app_info_new(std::string(id).c_str()));
    if (info) return true;
  }
  return false;
}

void add_heading_entries(BrowserWindow& window, GtkWidget* heading, std::vector<MenuItem>& menu) {
  if (heading == nullptr) return;
  heading_cell(window) = WeakObject<GtkWidget>(heading);
  TwGroupSlot* slot = heading_slot_at_widget(heading);
  set_menu_group_heading(window, slot);
  // Compact mode's inline headings have no groups to collapse.
  TwGroupedSelection* grouped = slot != nullptr ? group_slot::model(slot) : nullptr;
  if (grouped == nullptr || GroupedSelection::inline_headings(grouped)) return;
  gboolean collapsed = FALSE;
  g_object_get(slot, "collapsed", &collapsed, nullptr);
  std::vector<MenuItem> entries = group_expand_menu_label(collapsed != FALSE);
  menu.insert(menu.begin(), entries.begin(), entries.end());
}

}  // namespace

MenuChoice choose_context_menu(std::string_view location, bool selected, bool compact) {
  if (in_archive(location)) return selected ? MenuChoice{MenuCase::ArchiveItems, false}
                                            : MenuChoice{MenuCase::ArchiveBackground, compact};
  if (!selected && special_page_of(location)) return {MenuCase::SpecialPageBackground, compact};
  if (is_recycle_bin(location)) return {selected ? MenuCase::RecycleBinItems : MenuCase::RecycleBinBackground, compact};
  if (selected) return {location == "tw:gallery" ? MenuCase::GalleryItems : MenuCase::Items, compact};
  return {MenuCase::FolderBackground, compact};
}

std::optional<std::string> administrator_target(std::span<const Entry> selected, const std::string& location,
                                                std::span<const std::string> snapshot_roots) {
  std::string address;
  if (selected.empty()) {
    address = location;
  } else {
    if (selected.size() != 1 || !selected.front().is_dir) return std::nullopt;
    address = selected.front().uri;
  }
  if (!address.starts_with("file:///") || is_snapshot_address(snapshot_roots, address)) return std::nullopt;
  return "admin://" + address.substr(std::string_view("file://").size());
}

GtkWidget* menu_heading(BrowserWindow& window) {
  Ref<GtkWidget> heading = heading_cell(window).lock();
  return heading.get();  // the widget tree holds it
}

namespace {

// The widget behind an empty or loading listing, which holds the empty page.
GtkWidget* empty_area_of(FolderPane& pane) {
  return pane.empty_area();
}

GtkWidget* landing_scroller_of(FolderPane& pane) {
  return pane.landing() != nullptr ? gtk_widget_get_ancestor(GTK_WIDGET(pane.landing()), GTK_TYPE_SCROLLED_WINDOW)
                                   : nullptr;
}

}  // namespace

GtkWidget* active_view_and_scroller(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return nullptr;
  FolderPane& p = FolderPane::of(pane);
  switch (p.state()) {
    case PaneState::Listing: return p.items_view();
    case PaneState::Empty: return empty_area_of(p);
    case PaneState::Landing: return landing_scroller_of(p);
    case PaneState::None: return nullptr;
  }
  return nullptr;
}

void build_item_context_menu(BrowserWindow& window, GtkWidget* view, const ContextMenuRequest& request) {
  TwMenuPopover* popover = context_menu_of(view);
  if (popover == nullptr) return;
  // The click that opened the menu may have just changed the selection: the rows read the
  // action states, which must be those of this selection, not of the one before.
  window.settle_action_states();
  heading_cell(window) = WeakObject<GtkWidget>();
  set_menu_group_heading(window, nullptr);

  const std::string location = window.current_location();
  const std::vector<Entry> selected = selected_entries(window);
  const MenuChoice choice = choose_context_menu(location, !selected.empty(), request.compact);
  const Preferences prefs = window.preferences_snapshot();

  auto context_of_first = [&] {
    ItemMenuContext c = build_item_menu_context(selected.front(), selected, item_menu_window_facts(window));
    c.compare_available = selected.size() == 2 && !selected[0].is_dir && !selected[1].is_dir &&
                          find_external_tool(ExternalToolKind::Compare);
    return c;
  };

  // Rename, Paste and New folder only where the archive can be rewritten.
  const bool editable = choice.menu == MenuCase::ArchiveItems || choice.menu == MenuCase::ArchiveBackground
                            ? archive_folder_accepts_changes(location)
                            : false;
  BuiltMenu menu;
  switch (choice.menu) {
    case MenuCase::ArchiveItems: menu.entries = archive_items_menu(editable); break;
    case MenuCase::ArchiveBackground:
      menu.entries = choice.compact
                         ? compact_archive_background_menu(undo_redo_labels(window), background_submenus(window), editable)
                         : archive_background_menu(editable);
      break;
    case MenuCase::SpecialPageBackground: {
      const SpecialPage page = *special_page_of(location);
      menu.entries = special_page_background_menu(page, undo_redo_labels(window),
                                                   page == SpecialPage::ThisPc && system_info_app_found(),
                                                   background_submenus(window), choice.compact);
      break;
    }
    case MenuCase::RecycleBinItems:
      if (choice.compact)
        menu = compact_recycle_bin_items_menu(context_of_first());
      else
        menu.entries = recycle_bin_items_menu(selected.size() == 1);
      break;
    case MenuCase::RecycleBinBackground:
      menu.entries = choice.compact ? compact_recycle_bin_background_menu(undo_redo_labels(window), background_submenus(window))
                                    : recycle_bin_background_menu(undo_redo_labels(window), background_submenus(window));
      break;
    case MenuCase::GalleryItems:
      menu = choice.compact ? gallery_item_compact_menu(context_of_first()) : item_context_menu(context_of_first(), false);
      break;
    case MenuCase::Items: menu = item_context_menu(context_of_first(), choice.compact); break;
    case MenuCase::FolderBackground:
      if (choice.compact) {
        menu = compact_background_menu(undo_redo_labels(window), background_submenus(window));
      } else {
        const bool page = special_page_of(location).has_value();
        const std::vector<AppRecord> apps = page ? std::vector<AppRecord>{} : open_with_short_list(location, std::nullopt, true, 4);
        menu.entries = folder_background_menu(undo_label(window, false), undo_label(window, true), apps, background_submenus(window),
                                              prefs.own_menu_commands);
      }
      break;
  }

  if (selected.empty() && !address_allows_terminal(location)) refuse_terminal_entries(menu.entries);
  add_heading_entries(window, request.heading, menu.entries);

  std::vector<MenuItem> extras;
  if (!is_recycle_bin(location) && !in_archive(location) && !special_page_of(location)) {
    const std::vector<ServiceActionEntry> listed = service_action_entries(window, service_action_targets(window));
    std::vector<MenuItem> services = service_action_menu_items(listed, prefs.enabled_service_actions);
    if (!services.empty()) {
      MenuItem manage = menu_entry("Service actions", "Apps", WindowAction::ManageServiceActions);
      manage.submenu = std::move(services);
      extras.push_back(std::move(manage));
    }
    if (!choice.compact && prefs.own_menu_commands)
      extras.push_back(menu_entry("Configure service actions\u2026", "Settings", WindowAction::ManageServiceActions));
  }
  if (prefs.own_menu_commands && administrator_target(selected, location, remembered_snapshot_roots(window)))
    extras.push_back(menu_entry("Open as administrator\u2026", "ShieldLock", WindowAction::OpenAsAdministrator));
  insert_menu_extras(menu.entries, std::move(extras));

  ContextMenuRequest shown = request;
  shown.compact = choice.compact;
  show_context_menu(popover, std::move(menu.entries), std::move(menu.strip), shown);
}

void install_window_context_menu(BrowserWindow& window, GtkWidget* area) {
  // The terminal's icon is ready by the time a menu asks for it.
  look_up_terminal_icon_once();
  const WeakObject<TwBrowserWindow> weak(window.widget());
  auto with_window = [weak](auto&& body) {
    Ref<TwBrowserWindow> w = weak.lock();
    if (!w) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    body(BrowserWindow::of(w.get()));
  };
  ContextMenuHooks hooks;
  hooks.build = [with_window](GtkWidget* view, const ContextMenuRequest& request) {
    with_window([&](BrowserWindow& w) { build_item_context_menu(w, view, request); });
  };
  hooks.popup_from_keyboard = [with_window](GtkWidget* view, bool compact) {
    with_window([&](BrowserWindow& w) {
      ContextMenuRequest request;
      request.compact = compact;
      request.keyboard = true;
      build_item_context_menu(w, view, request);
    });
  };
  install_context_menu_triggers(area, std::move(hooks));
}

void install_pane_menus(BrowserWindow& window, TwFolderPane* pane) {
  FolderPane& p = FolderPane::of(pane);
  for (GtkWidget* area : {empty_area_of(p), landing_scroller_of(p)})
    if (area != nullptr && !has_context_menu_triggers(area)) install_window_context_menu(window, area);
}

void install_pane_area_menus(BrowserWindow& window) {
  // The item menu offers the service actions from the window's own list, read once.
  load_service_actions(window);
  // A pane that has not listed yet gets its menus when it is prepared.
  for (TwFolderPane* pane : window.panes())
    if (FolderPane::of(pane).attached()) install_pane_menus(window, pane);
  // The items views' own triggers come to the same dispatch.
  set_item_menu_builder(window, [](BrowserWindow& w, GtkWidget* view, const ContextMenuRequest& request) {
    build_item_context_menu(w, view, request);
  });
}

void context_menu_at_pointer(BrowserWindow& window) {
  GtkWidget* view = active_view_and_scroller(window);
  if (view == nullptr) return;
  TwMenuPopover* popover = context_menu_of(view);
  if (popover == nullptr) return;
  ContextMenuRequest request;
  GdkRectangle rect;
  if (gtk_popover_get_pointing_to(GTK_POPOVER(popover), &rect)) request.rect = rect;
  request.keyboard = MenuPopover::of(popover).opened_by_keyboard();
  request.compact = false;
  request.heading = menu_heading(window);
  build_item_context_menu(window, view, request);
}

}  // namespace tw
