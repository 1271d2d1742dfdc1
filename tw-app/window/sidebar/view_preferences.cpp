// BrowserWindow::apply_view_preferences: the window's one pass over the preferences and places,
// run when the window is built and after every change of them.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/recent_privacy.hpp"
#include "tw-app/window/folder_pane/click_mode.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/actions/view_menus.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_tree/expansion.hpp"
#include "tw-app/window/gallery_locations.hpp"
#include "tw-app/window/git_status/git_status.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/network_pane.hpp"
#include "tw-app/window/organizer_bar/organizer_bar.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/recycle_bin_place.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_preferences.hpp"
#include "tw-app/window/sidebar/folder_rows.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/sidebar_hiding.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/window/update_notice/update_indicators.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/grouping/grouping.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace tw {

namespace {

// The boolean state of a window action; none for an action that is missing or holds another type.
std::optional<bool> boolean_state(BrowserWindow& window, WindowAction action) {
  GSimpleAction* simple = window.simple_action(action);
  if (simple == nullptr) return std::nullopt;
  GVariant* state = g_action_get_state(G_ACTION(simple));
  if (state == nullptr) return std::nullopt;
  std::optional<bool> out;
  if (g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN)) out = g_variant_get_boolean(state) != FALSE;
  g_variant_unref(state);
  return out;
}

// The known folders taken out of Quick access, as the dimmed rows shown while all entries are.
std::vector<SidebarEntry> hidden_quick_rows(BrowserWindow& window, const Environment& env) {
  std::vector<SidebarEntry> rows;
  TwAppContext* context = window.context();
  if (context == nullptr) return rows;
  AppContext& app = AppContext::of(context);
  const TextList removed = app.settings()->copy_data().hidden_quick;
  if (removed.empty()) return rows;
  for (const KnownFolder& folder : app.known_folders) {
    const std::string address = place_path_address(folder.path);
    if (!std::ranges::any_of(removed, [&](const std::string& h) { return same_place(h, address); })) continue;
    SidebarEntry row = pin_row(env, {folder.name, address, folder.kind, false, false}, {});
    // Out of Quick access: no pin mark until "Show" puts it back.
    row.pinned = false;
    rows.push_back(std::move(row));
  }
  return rows;
}

// What the sidebar's rows read besides the places themselves.
struct SidebarInputs {
  bool home_quick_access = false;
  bool more_items = false;
  bool more_menu_items = false;
  bool show_drive_letters = false;
  bool recent_files = false;
  bool colour_tags = false;
  bool show_all = false;
  std::uint32_t trash_count = 0;
  TextList hidden_sections;
  TextList hidden_places;
  bool operator==(const SidebarInputs&) const = default;
};

SidebarInputs sidebar_inputs(BrowserWindow& window, const Preferences& prefs) {
  return {prefs.home_quick_access,
          prefs.more_navigation_pane_items,
          prefs.more_navigation_pane_menu_items,
          prefs.show_drive_letters,
          prefs.recent_files_in_navigation_pane,
          prefs.colour_tags,
          boolean_state(window, WindowAction::SidebarShowAll).value_or(false),
          recycle_bin_count(window),
          prefs.hidden_sidebar_sections,
          prefs.hidden_sidebar_places};
}

// True when the rows were last built from these inputs; records them otherwise.
bool sidebar_inputs_unchanged(BrowserWindow& window, SidebarInputs inputs) {
  constexpr const char* kKey = "tw-sidebar-inputs";
  GObject* widget = G_OBJECT(window.widget());
  auto* held = static_cast<SidebarInputs*>(g_object_get_data(widget, kKey));
  if (held != nullptr && *held == inputs) return true;
  g_object_set_data_full(widget, kKey, new SidebarInputs(std::move(inputs)),
                         +[](gpointer data) { delete static_cast<SidebarInputs*>(data); });
  return false;
}

// The sidebar's sections from the places, the hiding rules applied, then the shown location.
// Without a change of places, only a change of what the rows read builds them again.
void show_places(BrowserWindow& window, const Preferences& prefs, bool places_changed) {
  TwSidebar* sidebar = window.parts().sidebar;
  if (sidebar == nullptr) return;
  if (sidebar_inputs_unchanged(window, sidebar_inputs(window, prefs)) && !places_changed) return;
  Environment env = location_environment(window);
  SidebarPlaces places = window_sidebar_places(window);
  std::vector<SidebarEntry> entries = root_section_rows(env, places);
  if (places.more_items) {
    // Recent rows only while the desktop remembers recent files; the Recycle Bin always.
    const bool remember = recent_privacy_policy().remember;
    for (SidebarEntry& row : recent_section_rows(recycle_bin_count(window))) {
      if (row.place == SidebarPlaceKind::RecentFiles && !(remember && prefs.recent_files_in_navigation_pane)) continue;
      if (row.place == SidebarPlaceKind::RecentLocations && !remember) continue;
      entries.push_back(std::move(row));
    }
  }
  if (prefs.colour_tags) insert_tags_section(entries);
  entries = with_folder_rows(std::move(entries), env, navigation_folders(window));

  SidebarHiding hiding;
  hiding.more_menu_items = prefs.more_navigation_pane_menu_items;
  hiding.hidden_sections = prefs.hidden_sidebar_sections;
  hiding.hidden_places = prefs.hidden_sidebar_places;
  hiding.show_all = boolean_state(window, WindowAction::SidebarShowAll).value_or(false);
  HiddenRows hidden = apply_sidebar_hiding(std::move(entries), hiding, hidden_quick_rows(window, env));
  auto [shown, states] = split_hidden_states(std::move(hidden.rows));
  // A change of some other setting leaves the rows as they are: rebuilding them costs every
  // window several milliseconds a flip.
  // The fuller pane changes the rows' buttons, not always their entries.
  const bool more_changed = Sidebar::set_more_items(sidebar, prefs.more_navigation_pane_items);
  if (more_changed || shown != Sidebar::entries(sidebar) || states != Sidebar::hidden_states(sidebar)) {
    Sidebar::rebuild(sidebar, std::move(shown));
    Sidebar::apply_hidden(sidebar, std::move(states));
  }
  Sidebar::set_something_hidden(sidebar, hidden.something_hidden);
  // Without the fuller pane's "Pin to Quick access" row, an empty Quick access is pinned into
  // below the Gallery row.
  Sidebar::set_gallery_tail_drop(sidebar, !prefs.more_navigation_pane_items && places.quick.empty() &&
                                              std::ranges::find(prefs.hidden_sidebar_sections, "quickAccess") ==
                                                  prefs.hidden_sidebar_sections.end());
  if (!window.current_location().empty()) Sidebar::set_current_location(sidebar, window.current_location());
  // With its Network section built, the pane looks for the network's computers once.
  start_pane_discovery(window);
}

// The gallery's folders as this window last saw them; a change shows in a shown gallery at once
// (OK in Gallery Locations, another window's change). The first pass only records them.
void follow_gallery_folders(BrowserWindow& window) {
  constexpr const char* kKey = "tw-gallery-folders";
  GObject* widget = G_OBJECT(window.widget());
  std::vector<GalleryRow> now = gallery_rows(window);
  auto* held = static_cast<std::vector<GalleryRow>*>(g_object_get_data(widget, kKey));
  if (held != nullptr && *held == now) return;
  const bool had_folders = held != nullptr && !held->empty();
  g_object_set_data_full(widget, kKey, new std::vector<GalleryRow>(std::move(now)),
                         +[](gpointer data) { delete static_cast<std::vector<GalleryRow>*>(data); });
  if (!had_folders) return;
  refresh_gallery(window);
  window.schedule_action_state_update();
}

// "Keep address editable" stays as this window has it; the full path and the history button
// follow the preferences everywhere.
void follow_address_bar_preferences(BrowserWindow& window, const Preferences& prefs) {
  TwAddressBar* bar = window.parts().address_bar;
  if (bar == nullptr) return;
  if (const std::optional<bool> full = boolean_state(window, WindowAction::ShowFullPath);
      full && *full != prefs.show_full_path) {
    window.set_action_state(WindowAction::ShowFullPath, g_variant_new_boolean(prefs.show_full_path));
    update_location_chrome(window);
  }
  gtk_widget_set_visible(AddressBar::edit_button(bar), prefs.address_history_button);
}

// The default view's columns of each side's folder become that side's columns: a choice stored
// from another window (or as the defaults) shows in the tab in front at once.
void follow_default_columns(BrowserWindow& window, const Preferences& prefs) {
  const std::pair<TwFolderPane*, std::optional<std::string>> sides[] = {
      {active_pane(window), window.current_location()}, {other_side_pane(window), other_side_address(window)}};
  for (const auto& [pane, address] : sides) {
    if (pane == nullptr || !address || address->empty()) continue;
    TwDetailsView* details = FolderPaneWidget::details_view(pane);
    if (details == nullptr) continue;
    const ViewProperties view = default_folder_view_for(prefs, *address);
    if (view.details_columns) DetailsView::set_chosen_columns(details, column_kinds_from_ids(*view.details_columns));
  }
}

// The settings may have changed behind the actions (the settings page): the states follow.
void apply_display_preferences(BrowserWindow& window, const Preferences& prefs) {
  if (window.simple_action(WindowAction::CompactDensity) != nullptr)
    window.set_action_state(WindowAction::CompactDensity, g_variant_new_boolean(prefs.compact_density));
  if (window.simple_action(WindowAction::ItemCheckBoxes) != nullptr)
    window.set_action_state(WindowAction::ItemCheckBoxes, g_variant_new_boolean(prefs.selection_marker));
  set_compact_density(window, prefs.compact_density);
  // A size chosen in another window, or imported, reaches this sidebar and its menu too.
  if (TwSidebar* sidebar = window.parts().sidebar)
    Sidebar::set_icon_size(sidebar, sidebar_icon_size_allowed(prefs.sidebar_icon_size) ? int(prefs.sidebar_icon_size) : 0);
  if (window.simple_action(WindowAction::SidebarIconSize) != nullptr)
    window.set_action_state(WindowAction::SidebarIconSize,
                            g_variant_new_string(std::to_string(prefs.sidebar_icon_size).c_str()));
  // Looks of the details view that the stylesheet keys on the window.
  GtkWidget* widget = GTK_WIDGET(window.widget());
  const std::pair<const char*, bool> looks[] = {
      {"hide-expand-arrows", prefs.hide_expand_arrows},
      {"windows-column-headers", prefs.column_header_style == ColumnHeaderStyle::Windows},
      {"no-column-title-line", !prefs.column_title_line},
  };
  for (const auto& [css, on] : looks) {
    if (on) gtk_widget_add_css_class(widget, css);
    else gtk_widget_remove_css_class(widget, css);
  }
  for (TwFolderPane* pane : window.panes())
    if (pane != nullptr)
      if (TwDetailsView* details = FolderPaneWidget::details_view(pane))
        set_windows_name_width(details, prefs.name_column_windows_width);
  // The places button shows only while the sidebar is hidden, and only when it is wanted.
  if (window.parts().sidebar != nullptr) window.set_sidebar_visible(gtk_widget_get_visible(GTK_WIDGET(window.parts().sidebar)));
  if (TwCommandBar* bar = window.parts().command_bar) {
    gtk_widget_set_visible(GTK_WIDGET(CommandBar::settings_button(bar)), prefs.show_settings_button);
    CommandBar::refresh_sort_menus(bar, view_menu_flags(window));
  }
  follow_show_extensions_preference(window, prefs.show_extensions);
  set_show_extensions(window, window.extensions_shown());
  set_item_check_boxes(window, boolean_state(window, WindowAction::ItemCheckBoxes).value_or(prefs.selection_marker));
  set_checks_on_ctrl(window, prefs.item_checks_on_ctrl);
  window.update_status_bar_visibility();
  follow_default_columns(window, prefs);
  // Folders mixed in stay the user's choice only while the Sort menu offers "Folders first" to
  // turn back on; the model re-sorts only on a change.
  for (TwFolderPane* pane : window.panes())
    if (pane != nullptr) {
      FolderPane& p = FolderPane::of(pane);
      p.model().set_folders_first(!p.folders_mixed() || !prefs.more_sort_and_column_items);
    }
  // The Sort menu's check shows what the list does, not what the user last chose.
  if (TwFolderPane* active = active_pane(window))
    window.set_action_state(WindowAction::FoldersFirst,
                            g_variant_new_boolean(FolderPane::of(active).model().sort_options().folders_first));
  if (boolean_state(window, WindowAction::Hidden)) set_show_hidden(window, hidden_shown_after(window, prefs.show_hidden));
  apply_view_options(window);
  if (!prefs.offer_split_view) (void)leave_split_view(window);
  apply_folder_expanding(window);
  apply_click_mode(window);
}

// Colour tags on or off: listings read them, cells, columns and menus show them, only while
// the preference is on. A switch lists every tab again; the first pass only records it.
void follow_colour_tags(BrowserWindow& window, bool on, bool options_in_box) {
  set_colour_tags_enabled(on);
  set_colour_tags_shown(on);
  constexpr const char* kApplied = "tw-colour-tags-applied";
  GObject* widget = G_OBJECT(window.widget());
  const int before = GPOINTER_TO_INT(g_object_get_data(widget, kApplied));
  g_object_set_data(widget, kApplied, GINT_TO_POINTER(on ? 2 : 1));
  // The Tag submenu follows the flag; the options that mean any value go while choices are
  // written into the search box.
  if (TwCommandBar* bar = window.parts().command_bar) CommandBar::refresh_search_options_menu(bar, options_in_box ? 1 : 0);
  if (before == 0 || before == (on ? 2 : 1)) return;
  for (TwFolderPane* pane : window.panes())
    if (pane != nullptr)
      if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) DetailsView::apply_column_visibility(details);
  // Before the reload below, which puts a shown search back from its step.
  follow_colour_tags_in_search(window, on);
  const TabState* front = window.tabs().active_tab();
  for (const auto& tab : window.tabs().tabs())
    for (TabState* side : {tab.get(), tab->other_side.get()})
      if (side != nullptr && side != front) side->needs_reload = true;
  if (TwFolderPane* other = other_side_pane(window); other != nullptr && front != nullptr && front->other_side) {
    const std::string& address = front->other_side->history.current().address;
    if (place_class_of(address) == PlaceClass::Other) {
      front->other_side->needs_reload = false;
      FolderPane::of(other).load_location(address, true, false);
    }
  }
  if (front != nullptr) load_location(window, true);
}

}  // namespace

void BrowserWindow::apply_view_preferences(bool places_changed) {
  BrowserWindow& window = *this;
  const Preferences prefs = preferences_snapshot();
  follow_colour_tags(window, prefs.colour_tags, prefs.search_options_in_box);
  follow_search_contents_preference(window, prefs.search_contents);
  follow_search_bar_preferences(window, prefs.show_search_filter_bar, prefs.search_options_in_box);
  show_places(window, prefs, places_changed);
  follow_gallery_folders(window);
  follow_address_bar_preferences(window, prefs);
  apply_display_preferences(window, prefs);
  // The tab titles and previous-version marks follow their preferences.
  refresh_tab_strip(window);
  update_snapshot_banner(window);
  update_title(window);
  // Preview handlers off: the preview pane shows no file's contents, from the refresh below.
  DetailsPane::set_contents_suppressed(parts().details_pane, prefs.hide_preview_handlers);
  // Options off: an open options menu closes and the item under the pointer is forgotten.
  DetailsPane::set_options_menu_enabled(parts().details_pane, prefs.details_pane_options_menu);
  queue_details_update(window);
  apply_details_size_preferences(parts().details_pane, prefs);
  // The mapped drives of the "See more" menu, then the command bar from the new state.
  rebuild_network_drive_commands(window);
  update_command_bar(window);
  // The update button and notice follow their preference at once.
  refresh_update_button(window);
  // Git status off drops every kind, the column and the branch at once; on, the sides in view run.
  if (prefs.show_git_status)
    sync_git_status(window);
  else
    clear_all_git_status(window);
  update_watch_state_notice();
  schedule_action_state_update();
  // The known places are candidates for the search index.
  refresh_settings_tab();
  follow_organizer_preferences(window);
  // Open windows take a new decoration mode at once, not only the windows made after it.
  if (title_bar_parts(GTK_WINDOW(widget())) != nullptr)
    sync_system_decorations(GTK_WINDOW(widget()), prefs.system_window_decorations);
}

}  // namespace tw
