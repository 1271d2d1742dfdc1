// BrowserWindow::create after the object exists: the once-set parts, the panes, the actions,
// the controllers and the wiring, in the order the parts depend on each other.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/size_scan_strip.hpp"
#include "tw-app/properties/snapshot_banner.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/window/actions/action_registry.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-app/window/actions/disk_usage.hpp"
#include "tw-app/window/actions/tabs.hpp"
#include "tw-app/window/organizer_bar/organizer_bar.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/address_bar/middle_click.hpp"
#include "tw-app/window/share/send_to_phone.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/tab_strip/new_tab_button.hpp"
#include "tw-app/window/command_palette/palette_host.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/focus_regions/focus_regions.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/input/key_commands.hpp"
#include "tw-app/window/default_prompt.hpp"
#include "tw-app/window/input/star_prompt_watch.hpp"
#include "tw-app/window/input/tab_drag.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/network_info_bar.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/share/desktop_portals.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/startup_marks.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/timers/window_timers.hpp"
#include "tw-app/window/update_notice/update_indicators.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/window/wiring/drop_targets.hpp"
#include "tw-app/window/wiring/wire_parts.hpp"
#include "tw-app/window/file_ops/action_states.hpp"
#include "tw-app/window/file_ops/clipboard_read.hpp"
#include "tw-app/window/width_classes/text_scale_layout.hpp"
#include "tw-core/entry/folder_watch.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr int kSidebarDefault = 210;
constexpr int kSidebarMin = 140;
constexpr int kSidebarMax = 560;

// The title bar's parts become the window's, with the tab strip in its slot.
void adopt_title_bar(BrowserWindow& window, BrowserWindowParts& parts) {
  const TitleBarParts* bar = title_bar_parts(GTK_WINDOW(window.widget()));
  if (bar == nullptr) return;
  parts.tab_bar = bar->tab_bar;
  parts.start_caption_buttons = bar->start_caption_buttons;
  parts.end_caption_buttons = bar->end_caption_buttons;
  parts.new_tab_button = bar->new_tab_button;
  parts.title_drag = bar->title_drag;
  parts.tab_strip = TW_TAB_STRIP(g_object_new(TW_TYPE_TAB_STRIP, nullptr));
  gtk_box_append(bar->tab_strip_slot, GTK_WIDGET(parts.tab_strip));
  wire_new_tab_button(parts.new_tab_button);
  list_closed_tabs_in_window_menu(window);
}

GtkBox* make_bar(const char* css_class) {
  auto* bar = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_add_css_class(GTK_WIDGET(bar), css_class);
  gtk_widget_set_visible(GTK_WIDGET(bar), FALSE);
  return bar;
}

void install_bars(BrowserWindowParts& parts, BuiltParts& built) {
  if (built.size_scan_strip != nullptr) g_error("installed once");
  built.size_scan_strip = SizeScanStrip::create();
  gtk_box_insert_child_after(parts.content, GTK_WIDGET(built.size_scan_strip),
                             gtk_widget_get_prev_sibling(GTK_WIDGET(parts.status_bar)));
  built.snapshot_banner = SnapshotBanner::create();
  gtk_box_insert_child_after(parts.content, GTK_WIDGET(built.snapshot_banner), GTK_WIDGET(parts.command_bar));
  // The network bar, then the organizer bar above it, both over the search strip.
  built.network_info_bar = make_bar("network-info-bar");
  built.network_info_text = GTK_BUTTON(gtk_button_new());
  gtk_box_append(built.network_info_bar, GTK_WIDGET(built.network_info_text));
  build_network_info_bar(built.network_info_bar, built.network_info_text);
  gtk_box_prepend(parts.pane_area, GTK_WIDGET(built.network_info_bar));
  built.organizer_bar = make_bar("organizer-bar");
  built.organizer_text = GTK_LABEL(gtk_label_new(""));
  gtk_box_append(built.organizer_bar, GTK_WIDGET(built.organizer_text));
  organizer_bar_widget(built.organizer_bar, built.organizer_text);
  gtk_box_prepend(parts.pane_area, GTK_WIDGET(built.organizer_bar));
}

// A press or the focus entering a column makes its side the active one. While the tab in front
// is being moved the side stays (the toast says why) and the keys go back to the active pane's
// items once the loop is idle, so the focus does not rest in the side that was refused.
void column_takes_side(GtkWidget* inside, BrowserWindow::PaneSide side) {
  GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(inside));
  if (!TW_IS_BROWSER_WINDOW(root)) return;
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(root));
  if (side == window.active_side() || !block_if_active_tab_moving(window)) return window.activate_pane_side(side);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        if (Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock()) {
          if (TwFolderPane* pane = active_pane(BrowserWindow::of(alive.get()))) FolderPane::of(pane).focus_items();
        } else {
          g_debug("Failed to upgrade `window`");
        }
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwBrowserWindow>(window.widget()),
      [](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

void install_pane_columns(BrowserWindow& window, BrowserWindowParts& parts) {
  for (auto [column, side] : {std::pair{parts.start_pane_column, BrowserWindow::PaneSide::Start},
                              std::pair{parts.end_pane_column, BrowserWindow::PaneSide::End}}) {
    const gpointer side_data = GINT_TO_POINTER(static_cast<int>(side));
    GtkGesture* press = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGesture* gesture, int, double, double, gpointer data) {
                       column_takes_side(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)),
                                         static_cast<BrowserWindow::PaneSide>(GPOINTER_TO_INT(data)));
                     }),
                     side_data);
    gtk_widget_add_controller(GTK_WIDGET(column), GTK_EVENT_CONTROLLER(press));
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(+[](GtkEventController* controller, gpointer data) {
                       column_takes_side(gtk_event_controller_get_widget(controller),
                                         static_cast<BrowserWindow::PaneSide>(GPOINTER_TO_INT(data)));
                     }),
                     side_data);
    gtk_widget_add_controller(GTK_WIDGET(column), focus);
  }
  window.activate_pane_side(BrowserWindow::PaneSide::Start);
}

void install_places_button(BrowserWindowParts& parts, BuiltParts& built) {
  if (built.places_button != nullptr) g_error("the Places button is added once");
  built.places_button = GTK_MENU_BUTTON(gtk_menu_button_new());
  gtk_menu_button_set_child(built.places_button, new_glyph_image("Folder", 16));
  const std::string tip = translate("Places (F9 shows the navigation pane)");
  const std::string label = translate("Places");
  tw::set_tooltip_text(GTK_WIDGET(built.places_button), tip.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(built.places_button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                 -1);
  gtk_widget_set_valign(GTK_WIDGET(built.places_button), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(built.places_button), "nav-places");
  gtk_widget_set_visible(GTK_WIDGET(built.places_button), FALSE);
  gtk_box_insert_child_after(parts.navigation_row, GTK_WIDGET(built.places_button),
                             GTK_WIDGET(parts.navigation_buttons));
}

void start_recycle_bin_watch(BrowserWindow& window, BuiltParts& built) {
  if (built.recycle_bin_watch != nullptr) g_error("the recycle bin is watched once");
  auto weak = std::make_shared<WeakObject<TwBrowserWindow>>(window.widget());
  built.recycle_bin_watch = new FolderWatch(FolderWatch::start("trash:///", [weak] {
    if (Ref<TwBrowserWindow> alive = weak->lock()) schedule_recycle_bin_refresh(BrowserWindow::of(alive.get()));
  }));
}

// The status bar's right-click menu, at the press.
void install_status_bar_menu(BrowserWindow& window, BrowserWindowParts& parts) {
  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_SECONDARY);
  g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGesture* gesture, int, double x, double y, gpointer) {
                     GtkWidget* root = GTK_WIDGET(
                         gtk_widget_get_root(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture))));
                     if (!TW_IS_BROWSER_WINDOW(root)) return;
                     gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
                     show_status_bar_menu(BrowserWindow::of(TW_BROWSER_WINDOW(root)), x, y);
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(parts.status_bar), GTK_EVENT_CONTROLLER(press));
  (void)window;
}

// Focus routing, the focus ring and the slow-click cancel; then the press that closes menus.
void install_focus_handling(BrowserWindow& window) {
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  std::vector<std::string> names;
  gchar** actions = g_action_group_list_actions(G_ACTION_GROUP(gtk_window));
  for (gchar** a = actions; a != nullptr && *a != nullptr; ++a) {
    const GVariantType* state = g_action_group_get_action_state_type(G_ACTION_GROUP(gtk_window), *a);
    if (state == nullptr) names.emplace_back(*a);
  }
  g_strfreev(actions);
  std::vector<const char*> stateless;
  stateless.reserve(names.size());
  for (const std::string& name : names) stateless.push_back(name.c_str());
  install_input_hooks(gtk_window, stateless);
  install_focus_regions(window);
  install_palette_host(window);
  install_pane_area_menus(window);
  // Tooltips rest while a menu or a rename field has the focus.
  install_menu_focus_tracking(gtk_window);
  install_menu_dismissal(gtk_window);
}

void apply_layout_preferences(BrowserWindow& window, BrowserWindowParts& parts) {
  const Preferences prefs = window.preferences_snapshot();
  std::optional<std::int64_t> saved;
  if (prefs.sidebar_width) saved = *prefs.sidebar_width;
  gtk_paned_set_position(parts.workspace, first_sidebar_position(window, saved));
  window.set_sidebar_visible(!prefs.hide_sidebar);
  window.update_status_bar_visibility();
  DetailsPane::show_width_edge(parts.details_pane);
  apply_details_size_preferences(parts.details_pane, prefs);
  if (prefs.preview_pane) DetailsPane::set_preview_mode(parts.details_pane, true);
  gtk_widget_set_visible(GTK_WIDGET(parts.details_pane), prefs.show_details_pane || prefs.preview_pane);
}

// Whether a change of preferences alone reaches the window's pass: not when it touched only keys
// that are read where they act (a search's cap, the update checks), never by the pass.
bool view_pass_follows(const Preferences* before, const Preferences& now) {
  if (before == nullptr) return true;
  Preferences kept = *before;
  kept.show_all_search_matches = now.show_all_search_matches;
  kept.update_checks = now.update_checks;
  // Stored folder views reach the panes through "folder-views-changed".
  kept.folder_views = now.folder_views;
  return !(kept == now);
}

// A folder tree changed in another window (or by a preset) shows here too. Only a change of the
// stored value counts: this window's own tree is ahead of the store while its change is saved.
void follow_stored_folder_tree(BrowserWindow& window, const FolderTreeOptions& stored, FolderTreeOptions& seen) {
  if (stored == std::exchange(seen, stored) || window.parts().sidebar == nullptr) return;
  TwFolderTree* tree = Sidebar::folder_tree(window.parts().sidebar);
  if (tree == nullptr || FolderTree::options(tree) == stored) return;
  window.set_action_state(WindowAction::FolderTree, g_variant_new_boolean(stored.shown));
  set_folder_tree_options(window, stored);
}

// One handler for the context's changes of places and preferences: the window's whole pass.
void watch_view_preferences(BrowserWindow& window, BuiltParts& built) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  // The SMB mounts of the mount table, read afresh for each new window; a change comes back
  // as "places-changed".
  AppContext::of(context).refresh_network_mounts();
  auto weak = std::make_shared<WeakObject<TwBrowserWindow>>(window.widget());
  auto seen_tree = std::make_shared<FolderTreeOptions>(window.preferences_snapshot().folder_tree);
  auto seen_details = std::make_shared<DetailsPaneOptions>(window.preferences_snapshot().details_pane_options);
  built.view_preferences_watch = connect(context, "places-changed", [weak, seen_tree, seen_details](TwAppContext*) {
    Ref<TwBrowserWindow> alive = weak->lock();
    if (!alive) return;
    // Network places and mounts may have changed with them; a change of preferences alone
    // leaves them, which spares every window its places pass on each switch.
    TwAppContext* owner = BrowserWindow::of(alive.get()).context();
    const bool places = owner == nullptr || !AppContext::of(owner).announcing_preferences_only();
    if (owner != nullptr) {
      const Preferences stored = AppContext::of(owner).preferences_copy();
      follow_stored_folder_tree(BrowserWindow::of(alive.get()), stored.folder_tree, *seen_tree);
      // Details options changed elsewhere (another window, an import) replace this window's own.
      if (stored.details_pane_options != std::exchange(*seen_details, stored.details_pane_options))
        if (TwDetailsPane* details = BrowserWindow::of(alive.get()).parts().details_pane)
          DetailsPane::follow_stored_options(details);
    }
    BrowserWindow& window = BrowserWindow::of(alive.get());
    if (places || view_pass_follows(AppContext::of(owner).preferences_before_announcement(),
                                    AppContext::of(owner).preferences_copy())) {
      if (places) (void)refresh_location_environment(window);
      window.apply_view_preferences(places);
    }
    // The recent-locations page follows what other windows changed.
    if (window.current_location() == "tw:recent-locations") refresh(window);
  });
}

}  // namespace

int first_sidebar_width(std::optional<std::int64_t> saved, double text_factor) {
  if (saved) return *saved < 0 ? kSidebarDefault : static_cast<int>(std::clamp<std::int64_t>(*saved, kSidebarMin, kSidebarMax));
  if (text_factor > 0)
    return std::clamp(static_cast<int>(std::round(std::max(text_factor, 1.0) * kSidebarDefault)), kSidebarMin,
                      kSidebarMax);
  return kSidebarDefault;
}

void build_window(BrowserWindow& window) {
  BrowserWindowParts& parts = BrowserWindowAccess::parts(window);
  BuiltParts& built = BrowserWindowAccess::built(window);
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  if (window.context() != nullptr) install_browser_title_bar(gtk_window, parts.content);
  adopt_title_bar(window, parts);
  window.install_actions();
  install_window_input(window);
  install_window_shortcuts(window);
  arm_star_prompt_watch(window);
  check_default_prompt_when_active(window);
  install_pane_columns(window, parts);
  install_bars(parts, built);
  // The New menus list the user's templates from their first opening.
  template_menu_refresh_task(window);
  warm_editor_list_when_idle(window);
  register_window_actions(window, Registrar::Window, window.preferences_snapshot(), window.theme_choice());
  // The Send to menu offers the phones without waiting for the bus: the context's first
  // window starts the one watch, and later windows find its list ready.
  window_phone_watch(window);
  wire_parts(window);
  install_tab_drag(window);
  install_drop_targets(window);
  install_places_button(parts, built);
  install_places_menu(window.widget(), built.places_button);
  install_status_bar_menu(window, parts);
  install_address_bar_middle_click(parts.address_bar);
  install_focus_handling(window);
  apply_layout_preferences(window, parts);
  install_side_dividers(window);
  build_location_chrome(window);
  watch_view_preferences(window, built);
  start_window_timers(window);
  follow_updates(window);
  if (window.context() != nullptr) probe_desktop_portals(window);
  start_recycle_bin_watch(window, built);
  watch_action_state_inputs(window);
  watch_window_clipboard(window);
  mark_window_built(window.widget());
}

}  // namespace tw
