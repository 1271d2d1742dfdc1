#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/navigation/navigation.hpp"

#include <gio/gio.h>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/tree/tree_state.hpp"
#include "tw-app/settings_store/settings_reports.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/archive_formats.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/actions/drive_letters.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/pane_host.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/search_box/leave_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/sidebar/network_rows.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string_view without_trailing_slash(std::string_view address) {
  if (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return address;
}

bool same_folder(std::string_view a, std::string_view b) { return without_trailing_slash(a) == without_trailing_slash(b); }

std::string home_folder() { return g_get_home_dir(); }

// The folder typed text is resolved against.
std::optional<std::string> resolve_base(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return home_start_location(home_folder());
  const std::string& here = tab->history.current().address;
  switch (classify_location_text(here)) {
    case PageKind::Home:
    case PageKind::ThisPc:
    case PageKind::Network:
    case PageKind::Settings:
      return home_start_location(home_folder());
    default:
      break;
  }
  if (auto zip = parse_zip_location(here); zip && *zip) {
    if (auto parent = parent_location((*zip)->archive)) return *parent;
  }
  return here;
}

bool moving_refused(BrowserWindow& window) { return block_if_active_tab_moving(window); }

}  // namespace

bool focus_in_editable_text(BrowserWindow& window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  return focus != nullptr && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus));
}

bool focus_in_text_or_strip(BrowserWindow& window) {
  if (focus_in_editable_text(window)) return true;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  if (focus == nullptr) return false;
  GtkWidget* strip = window.parts().tab_bar != nullptr ? GTK_WIDGET(window.parts().tab_bar) : nullptr;
  return strip != nullptr && gtk_widget_is_ancestor(focus, strip);
}

std::optional<std::string> page_address_for_name(BrowserWindow& window, std::string_view text) {
  const std::string lower = [&] {
    std::string out(text);
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
  }();
  if (lower == "home") return startup_address(window);
  switch (special_place_of_text(text)) {
    case PageKind::ThisPc: return std::string("tw:pc");
    case PageKind::Network: return std::string("network:///");
    case PageKind::Gallery: return std::string("tw:gallery");
    case PageKind::RecycleBin: return std::string("trash:///");
    case PageKind::Recent: return std::string("recent:///");
    case PageKind::RecentLocations: return std::string("tw:recent-locations");
    default: return std::nullopt;
  }
}

namespace {

// A letter and ":", then nothing or a path after "/" or "\".
bool has_drive_letter_form(std::string_view text) {
  return text.size() >= 2 && g_ascii_isalpha(text[0]) && text[1] == ':' &&
         (text.size() == 2 || text[2] == '/' || text[2] == '\\');
}

}  // namespace

std::optional<std::string> resolve_mapped_drive(std::string_view text, const std::vector<MappedDriveLetter>& drives) {
  if (!has_drive_letter_form(text)) return std::nullopt;
  const char letter = g_ascii_toupper(text[0]);
  const auto drive = std::ranges::find_if(drives, [&](const MappedDriveLetter& d) {
    return !d.letter.empty() && g_ascii_toupper(d.letter.front()) == letter;
  });
  if (drive == drives.end()) return std::nullopt;
  std::vector<std::string> components;
  std::string_view rest = text.substr(2);
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of("/\\");
    const std::string_view piece = rest.substr(0, cut);
    if (piece == "..") return std::nullopt;
    if (!piece.empty() && piece != ".") components.push_back(percent_encode_component(piece));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (components.empty()) return drive->address;
  std::string out = drive->address;
  while (out.ends_with('/')) out.pop_back();
  for (const std::string& component : components) out += "/" + component;
  return out;
}

std::vector<MappedDriveLetter> mapped_drive_letters(BrowserWindow& window) {
  std::vector<MappedDriveLetter> out;
  for (const NetworkPlaceRecord& place : window.network_places())
    if (const std::string_view letter = drive_letter_of_label(place.title); !letter.empty() && !place.address.empty())
      out.push_back({std::string(letter), place.address});
  return out;
}

LocationResult canonical_address(BrowserWindow& window, std::string_view raw) {
  const std::string_view text = trimmed(raw);
  switch (classify_location_text(text)) {
    case PageKind::Home: return startup_address(window);
    case PageKind::ThisPc: return std::string("tw:pc");
    case PageKind::Network: return std::string("network:///");
    case PageKind::Settings: return std::string("tw:settings");
    case PageKind::Gallery: return std::string("tw:gallery");
    case PageKind::RecentLocations: return std::string("tw:recent-locations");
    default: break;
  }
  if (special_place_of_text(text) == PageKind::RecentLocations) return std::string("tw:recent-locations");
  if (auto page = page_address_for_name(window, text)) return *page;
  // The network places are looked up only for text of the drive letter form.
  if (has_drive_letter_form(text))
    if (auto mapped = resolve_mapped_drive(text, mapped_drive_letters(window))) return *mapped;
  if (auto typed = parse_typed_location(text)) {
    if (!*typed) return std::unexpected((*typed).error());
    return (*typed)->to_uri();
  }
  if (auto zip = parse_zip_location(text)) {
    if (!*zip) return std::unexpected((*zip).error());
    return collapse_slashes(**zip);
  }
  return resolve_typed_address(window, text);
}

LocationResult resolve_typed_address(BrowserWindow& window, std::string_view raw) {
  const std::string_view text = trimmed(raw);
  const auto base = resolve_base(window);
  const std::string home = home_folder();
  LocationResult resolved =
      normalise_location_text(text, base ? std::optional<std::string_view>(*base) : std::nullopt, home);
  // A path through an archive file is a place inside the archive, while archives open as folders.
  if (resolved && browses_archives(window))
    if (auto inside = archive_address_for_path(*resolved)) return *inside;
  return resolved;
}

bool browses_archives(BrowserWindow& window) {
  const Preferences prefs = window.preferences_snapshot();
  return prefs.browse_archives && prefs.zip_opening == ZipOpening::Folder;
}

std::optional<std::string> child_toward(std::string_view from, std::string_view to) {
  std::string walk(from);
  for (int guard = 0; guard < 4096; ++guard) {
    auto parent = parent_location(walk);
    if (!parent || *parent == walk) return std::nullopt;
    if (same_folder(*parent, to)) return walk;
    walk = std::move(*parent);
  }
  return std::nullopt;
}

std::optional<std::string> parent_for_up(std::string_view address, const std::vector<DriveRoot>& roots,
                                         bool show_full_path) {
  if (!show_full_path)
    for (const DriveRoot& root : roots)
      if (same_folder(root.address, address)) return std::string("tw:pc");
  return parent_location(address);
}

std::vector<DriveRoot> drive_roots() {
  std::vector<DriveRoot> out;
  // None while the shared monitor is still being made: nothing waits for it.
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  if (!monitor) return out;
  GList* mounts = g_volume_monitor_get_mounts(monitor.get());
  for (GList* l = mounts; l != nullptr; l = l->next) {
    GMount* mount = G_MOUNT(l->data);
    if (g_mount_is_shadowed(mount)) continue;
    Ref<GFile> root = adopt(g_mount_get_root(mount));
    GLibPtr<char> uri{g_file_get_uri(root.get())};
    const std::string address = uri ? uri.get() : "";
    if (!address.starts_with("file:") || address == "file:///") continue;
    GLibPtr<char> name{g_mount_get_name(mount)};
    out.push_back(DriveRoot{address, name ? name.get() : ""});
  }
  g_list_free_full(mounts, g_object_unref);
  return out;
}

TwFolderPane* active_pane(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  return PanePool::of(window).current_pane(tab != nullptr ? tab->side : PaneSide::Start);
}

void attach_panes(BrowserWindow& window) {
  TwFolderPane* pane = window.parts().folder_pane;
  FolderPane& folder = FolderPane::of(pane);
  if (!folder.attached()) {
    folder.attach(make_pane_host(window, pane));
    folder.set_activate_handler([&window, pane](guint position) { activate_from_view(window, pane, position); });
  }
  install_pane_input(window, pane);
}

std::optional<ViewState> current_view_state(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  // Only the program's own pages have no view to remember; the recycle bin and the other
  // listed places do.
  if (tab == nullptr || place_class_of(tab->history.current().address) != PlaceClass::Other) return std::nullopt;
  FolderPane& pane = FolderPane::of(active_pane(window));
  ViewState state;
  state.scroll = pane.scroll_position();
  state.selected = pane.selected_uris();
  // A folder remembers the first selected item; a search step keeps every result chosen.
  if (!tab->history.current().search_step && state.selected.size() > 1) state.selected.resize(1);
  state.expanded = pane.model().tree_state()->expanded_addresses();
  return state;
}

void give_active_pane_its_view(BrowserWindow& window, std::optional<TwFolderPane*> previous, TabId tab,
                               const std::string& address, bool reload) {
  TwFolderPane* shown = active_pane(window);
  if (previous && *previous != shown) carry_view_to_pane(window, shown, *previous, tab, address);
  if (!reload && !FolderPane::of(shown).view_chosen_for(tab, address)) choose_pane_view_for(window, shown, address);
  apply_folder_expanding(window);
  // The view menus show what this pane shows, whichever pane and view the tab came to.
  sync_view_actions(window);
  // Relative dates are worded against the day the pane arrives on.
  if (TwDetailsView* details = FolderPaneWidget::details_view(shown)) DetailsView::refresh_today(details);
}

void load_location(BrowserWindow& window, bool reload) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return;
  // A message does not outlive the place it was about, nor a typed prefix the list it was typed in.
  Toast::of(window.parts().toast).dismiss();
  cancel_type_to_select(window);
  if (classify_location_text(tab->history.current().address) == PageKind::Home &&
      !window.preferences_snapshot().home_quick_access) {
    // Without Quick access, Home is the home folder itself: the tab records that folder, and
    // the address bar, title and history follow it.
    tab->history.replace_current(HistoryEntry{home_address(location_environment(window)), std::nullopt});
    reload = false;
    after_location_change(window);
    tab = window.tabs().active_tab();
    if (tab == nullptr) return;
  }
  const std::string address = tab->history.current().address;
  const bool no_auto_mount = tab->no_auto_mount;
  const LoadOrigin origin = load_origin_of(*tab);
  // What the pane waited for gives way to a new place; a refresh of the place shown (F5, a
  // change seen by the folder's watch) leaves a typed address or an item being opened waiting.
  if (!reload) (void)cancel_pending_opening(window, tab->id);
  // Each tab lists into the pane of its own slot.
  const std::optional<TwFolderPane*> previous = PanePool::of(window).show_slot(tab->id, tab->side);
  FolderPane& pane = FolderPane::of(active_pane(window));
  if (!pane.attached()) attach_panes(window);
  if (place_class_of(address) != PlaceClass::Other) {
    // Home, This PC and Settings have no listing; every other place, the program's recent
    // locations and the gallery among them, is listed.
    pane.cancel_loading();
    pane.show_landing(address);
    update_pane_environments(window, active_pane(window));
    window.note_location_shown(address);
    // A load left behind stopped: Stop turns back into Refresh.
    update_loading_controls(window);
    return;
  }
  give_active_pane_its_view(window, previous, tab->id, address, reload);
  pane.load_location(address, reload, no_auto_mount, origin);
  update_pane_environments(window);
  window.note_location_shown(address);
  update_loading_controls(window);
}

void after_location_change(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  window.set_action_enabled(WindowAction::Back, tab != nullptr && tab->history.can_go_back());
  window.set_action_enabled(WindowAction::Forward, tab != nullptr && tab->history.can_go_forward());
  window.tabs_changed();
  follow_active_page_kind(window);
  if (tab == nullptr) return;
  // The address bar, titles, sidebar selection and folder tree follow in one pass.
  update_location_chrome(window);
}

void refocus_after_navigation(BrowserWindow& window) {
  if (focus_in_text_or_strip(window)) return;
  FolderPane::of(active_pane(window)).focus_items();
}

void set_arrival_focus(BrowserWindow& window, TabId id, const std::string& address) {
  if (TabState* tab = window.tabs().find(id)) {
    tab->selection = {address};
    tab->arrival_focus = address;
  }
}

std::optional<std::string> record_navigation(BrowserWindow& window, std::string_view text,
                                             const BeforeLoad& before_load) {
  auto address = canonical_address(window, text);
  if (!address) return address.error();
  if (moving_refused(window)) return std::nullopt;
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return open_in_new_tab(window, *address, false, true, std::nullopt, before_load);
  const std::string previous = tab->history.current().address;
  const auto captured = current_view_state(window);
  const std::size_t noted = tab->history.index();
  if (tab->history.visit(*address)) {
    tab->view_states.erase(tab->view_states.upper_bound(noted), tab->view_states.end());
    if (captured) tab->view_states[noted] = *captured;
  }
  tab->clear_pending_state();
  // The user goes on from here: what another program named no longer holds the tab back.
  tab->no_auto_mount = false;
  tab->named_outside = false;
  if (before_load) before_load(*tab);
  leave_search_for_navigation(window, false);
  after_location_change(window);
  if (auto child = child_toward(previous, *address)) set_arrival_focus(window, tab->id, *child);
  load_location(window, false);
  refocus_after_navigation(window);
  return std::nullopt;
}

std::optional<std::string> open_in_new_tab(BrowserWindow& window, std::string_view text, bool background, bool at_end,
                                           std::optional<SearchStep> search_step, const BeforeLoad& before_load) {
  auto address = canonical_address(window, text);
  if (!address) return address.error();
  if (window.serves_file_chooser() && !window.tabs().empty()) {
    if (*address == "tw:settings") return std::nullopt;
    return record_navigation(window, *address, before_load);
  }
  if (TabState* tab = window.tabs().active_tab()) {
    // The tab left behind keeps what it showed, as when another tab is chosen.
    remember_view_state(window);
    if (auto state = current_view_state(window)) tab->view_states[tab->history.index()] = *state;
  }
  const bool had_active = window.tabs().active_tab() != nullptr;
  const TabId id = window.tabs().add_tab(*address, background, at_end);
  if (search_step) {
    if (TabState* tab = window.tabs().find(id)) tab->history.push(HistoryEntry{*address, std::move(search_step)});
  }
  if (before_load)
    if (TabState* tab = window.tabs().find(id)) before_load(*tab);
  window.tabs_changed();
  if (window.tabs().active() == id) {
    // The new tab has one pane, on the start side: the split of the tab it came from goes
    // out of view with that tab, its columns and captions with it.
    if (const TabState* tab = window.tabs().find(id))
      window.activate_pane_side(tab->side == PaneSide::End ? BrowserWindow::PaneSide::End
                                                           : BrowserWindow::PaneSide::Start);
    after_location_change(window);
    load_location(window, false);
    refresh_split_view(window);
    // A new tab chosen from the tab strip takes the keys too; only typing is left alone.
    if (!focus_in_editable_text(window)) FolderPane::of(active_pane(window)).focus_items();
  } else {
    (void)had_active;
  }
  return std::nullopt;
}

void take_saved_view_state(TabState& tab) {
  auto node = tab.view_states.extract(tab.history.index());
  if (!node) return;
  ViewState& state = node.mapped();
  tab.pending_scroll = state.scroll;
  if (!state.selected.empty()) {
    tab.selection = state.selected;
    // Back at a folder, the item first selected there is the selection alone.
    if (!tab.history.current().search_step) tab.selection.resize(1);
  }
  tab.expanded = state.expanded;
}

void go_to_history_index(BrowserWindow& window, int step) {
  if (moving_refused(window)) return;
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return;
  const auto captured = current_view_state(window);
  const auto old_index = static_cast<long long>(tab->history.index());
  const long long target = old_index + step;
  if (target < 0 || target >= static_cast<long long>(tab->history.entries().size()) || step == 0) return;
  tab->history.go_to(static_cast<std::size_t>(target));
  if (captured) tab->view_states[static_cast<std::size_t>(old_index)] = *captured;
  tab->clear_pending_state();
  take_saved_view_state(*tab);
  leave_search_for_navigation(window, true);
  after_location_change(window);
  load_location(window, false);
  restore_search_step(window);
  refocus_after_navigation(window);
}

void go_up(BrowserWindow& window) {
  const bool full_path = bool_state(window, WindowAction::ShowFullPath);
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return;
  if (auto parent = parent_for_up(tab->history.current().address, drive_roots(), full_path))
    navigate_or_toast(window, *parent);
}

void refresh(BrowserWindow& window) {
  refresh_relative_dates(window);
  // Every refresh, of a search too, picks up what was written into settings.json from outside.
  if (window.context() != nullptr) reload_settings(window.context());
  // A search shown is run again: the folder under it is not listed.
  if (SearchBox::has_search_text(window.parts().search_box)) return start_live_search(window);
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return;
  store_selection_in_tab(window);
  const std::string& address = tab->history.current().address;
  if (classify_location_text(address) == PageKind::Network || is_smb_server_address(address))
    for (const NetworkPlaceRecord& place : refresh_network_pane(window))
      if (probe_network_place(window, place)) break;  // one read of the mount table answers for all
  tab->no_auto_mount = false;
  tab->named_outside = false;
  load_location(window, true);
}

}  // namespace tw
