/*
 * Turns the active tab's address into what the window shows around its panes: title, crumbs,
 * address text, folder tree, action states and banner. The names used for this come from an
 * environment of drives, network folders and server names, which is gathered once per window, kept
 * on its widget and replaced only when a new gathering differs. update_location_chrome reads that
 * environment once and passes it to the helpers ending in _in, while the public functions of the
 * same names fetch it themselves. build_location_chrome wires the signal handlers, which hold the
 * window weakly and so do not keep it alive.
 */
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/version_tabs/version_tabs.hpp"

#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/network_info_bar.hpp"

#include "tw-app/properties/snapshot_banner.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-core/versions/snapshot_location.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <tuple>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/settings/model/settings.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_bar/middle_click.hpp"
#include "tw-app/window/address_bar/crumb_strip.hpp"
#include "tw-app/window/address_completion.hpp"
#include "tw-app/window/address_menu.hpp"
#include "tw-app/window/crumb_drop.hpp"
#include "tw-app/window/crumb_menus.hpp"
#include "tw-app/window/disk_tools/removed_mounts.hpp"
#include "tw-app/window/folder_tree/expansion.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/history_menu.hpp"
#include "tw-app/window/quiet_tooltips.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/recycle_bin_place.hpp"
#include "tw-app/window/root_places.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/organizer_bar/organizer_bar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/network/computers.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/window_pages/drive_names.hpp"

namespace tw {

namespace {

// Looks in the window's action map, so it can tell whether an action has been added yet without
// needing its state.
bool has_action(BrowserWindow& window, WindowAction action) {
  return g_action_map_lookup_action(G_ACTION_MAP(window.widget()), window_action_name(action)) != nullptr;
}

// A missing action, one without a state and one whose state is not a boolean all read as off, so
// callers need no checks of their own. g_action_get_state hands over a reference, which is why the
// state is released after it is read.
bool action_bool_state(BrowserWindow& window, WindowAction action) {
  GSimpleAction* simple = window.simple_action(action);
  if (simple == nullptr) return false;
  GVariant* state = g_action_get_state(G_ACTION(simple));
  if (state == nullptr) return false;
  const bool on = g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(state);
  g_variant_unref(state);
  return on;
}

// These pages have no folder to show in the tree, to pin or to name by a full path. Recycle Bin,
// Gallery and the recent pages are not among them and go through the same branches as ordinary
// folders.
bool is_special_page(PageKind kind) {
  return kind == PageKind::Home || kind == PageKind::ThisPc || kind == PageKind::Network || kind == PageKind::Settings;
}

}  // namespace

std::string place_path_address(const std::string& path) {
  if (!path.starts_with('/')) return path;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return path;
  std::string out(uri);
  g_free(uri);
  return out;
}

void each_mount(const std::function<void(GMount* mount, const std::string& root_address)>& visit) {
  // None while the shared monitor is still being made: nothing waits for it.
  if (Ref<GVolumeMonitor> monitor = volume_monitor_to_read()) each_mount_of(monitor.get(), visit);
}

// The monitor must not be null; the callers in this file check that first. The mount given to
// visit is only borrowed: the list's references are dropped after the loop, so a visitor that
// keeps a mount has to take its own reference. The address is empty when the root gives no URI.
void each_mount_of(GVolumeMonitor* monitor, const std::function<void(GMount* mount, const std::string& root_address)>& visit) {
  GList* mounts = g_volume_monitor_get_mounts(monitor);
  for (GList* l = mounts; l != nullptr; l = l->next) {
    GMount* mount = G_MOUNT(l->data);
    GFile* root = g_mount_get_root(mount);
    gchar* uri = g_file_get_uri(root);
    const std::string address = uri != nullptr ? uri : "";
    g_free(uri);
    g_object_unref(root);
    visit(mount, address);
  }
  g_list_free_full(mounts, g_object_unref);
}

std::string mount_name(GMount* mount) {
  gchar* name = g_mount_get_name(mount);
  // The device's own label: shown only as a safe text.
  std::string out = display_safe_name(name != nullptr ? name : "");
  g_free(name);
  return out;
}

// A mount table that can't be read counts as empty, so the GVfs folder under the user's runtime
// directory is still passed on.
std::vector<std::string> local_network_folders() {
  auto mounts = read_mountinfo();
  GLibPtr<char> fuse_root{g_build_filename(g_get_user_runtime_dir(), "gvfs", nullptr)};
  return network_mount_folders(fuse_root.get(), mounts ? *mounts : std::vector<MountRecord>{});
}

namespace {

constexpr const char* kEnvironmentKey = "tw-window-environment";

// The mounts and drives of the monitor this thread reads (none while it is still being made:
// the watch gathers again once it is ready).
Environment gather_location_environment(GVolumeMonitor* monitor, TwAppContext* context) {
  // Without a monitor or a context the matching lists stay empty, and the result is still a usable
  // environment. A computer is added only if it has a title, an SMB address and a server key,
  // since its name is later looked up by that key.
  Environment env;
  if (monitor != nullptr)
    each_mount_of(monitor, [&env](GMount* mount, const std::string& address) { env.drives.push_back({address, mount_name(mount)}); });
  // A share reached through its local path (GVfs's FUSE folder, a kernel mount) is still a share.
  env.network_folders = local_network_folders();
  // The computers the network shows by name: an SMB address on one is titled with that name.
  if (context != nullptr)
    for (const NetworkComputer& computer : AppContext::of(context).computer_list())
      if (const auto scheme = address_scheme(computer.address);
          !computer.title.empty() && scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb)
        if (std::optional<std::string> key = server_key(computer.address)) env.server_names.push_back({*key, computer.title});
  return env;
}

// Drives and servers are compared pair by pair in their order, so the same entries in another
// order count as a change. The tuples hold references to the fields, which lets the fields be
// compared without copying the strings.
bool same_environment(const Environment& a, const Environment& b) {
  auto drive = [](const DriveName& x) { return std::tie(x.root_address, x.display_name); };
  auto server = [](const ServerName& x) { return std::tie(x.server_key, x.display_name); };
  return a.home == b.home && a.network_folders == b.network_folders &&
         std::ranges::equal(a.drives, b.drives, {}, drive, drive) &&
         std::ranges::equal(a.server_names, b.server_names, {}, server, server);
}

// The drives as the monitor shows them, flags and kinds included: a signal that leaves them and
// the environment unchanged changes nothing that is shown.
struct WindowEnvironment {
  Environment env;
  std::vector<SidebarDrive> drives;
  // Counts gatherings, not changes: it starts at 1 with the first one and also goes up when a
  // gathering finds nothing new.
  std::uint64_t gathered = 0;
};

// Gathers on the first call for a window and hands back the kept record after that. The record
// belongs to the widget and is deleted with it, so the reference must not outlive the window. The
// later refresh writes into the same record, so a reference held across it sees the new values.
WindowEnvironment& window_environment(BrowserWindow& window) {
  GObject* widget = G_OBJECT(window.widget());
  auto* held = static_cast<WindowEnvironment*>(g_object_get_data(widget, kEnvironmentKey));
  if (held == nullptr) {
    // If the monitor isn't ready, a record without drives is kept all the same; it takes a
    // refresh, not another read, to fill it.
    Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
    held = new WindowEnvironment{gather_location_environment(monitor.get(), window.context()),
                                 monitor ? monitor_drives(monitor.get()) : std::vector<SidebarDrive>{}, 1};
    g_object_set_data_full(widget, kEnvironmentKey, held, +[](gpointer data) { delete static_cast<WindowEnvironment*>(data); });
  }
  return *held;
}

}  // namespace

// Returns a copy, so a caller can go on using one consistent set of names even if a refresh
// replaces the kept one in the meantime.
Environment location_environment(BrowserWindow& window) { return window_environment(window).env; }

std::vector<SidebarDrive> location_drives(BrowserWindow& window) { return window_environment(window).drives; }

// On a window with no record yet, the first line gathers once and the rest gathers again and
// compares with that. In that case the count ends at 2 and the result is normally false, although
// the window had nothing before.
bool refresh_location_environment(BrowserWindow& window) {
  WindowEnvironment& held = window_environment(window);
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  Environment fresh = gather_location_environment(monitor.get(), window.context());
  std::vector<SidebarDrive> drives = monitor ? monitor_drives(monitor.get()) : std::vector<SidebarDrive>{};
  // Counted before the comparison, so that a gathering with an unchanged result is counted too.
  ++held.gathered;
  // Both parts are needed: a drive's flags can change while its address and name, which are all
  // the environment holds, stay equal. When nothing differs, the kept record is left untouched.
  if (same_environment(fresh, held.env) && drives == held.drives) return false;
  held.env = std::move(fresh);
  held.drives = std::move(drives);
  return true;
}

std::uint64_t location_environment_gatherings(BrowserWindow& window) { return window_environment(window).gathered; }

// Without a context there are no anchors. Kinds outside 0 to 5 are skipped, and paths become
// addresses so that they can be matched with the shown address.
std::vector<CrumbAnchor> known_folder_anchors(BrowserWindow& window) {
  std::vector<CrumbAnchor> out;
  TwAppContext* context = window.context();
  if (context == nullptr) return out;
  for (const KnownFolder& folder : AppContext::of(context).known_folders)
    if (folder.kind >= 0 && folder.kind < 6) out.push_back({place_path_address(folder.path), folder.name});
  return out;
}

std::vector<CrumbAnchor> local_mount_anchors(BrowserWindow& window) {
  std::vector<CrumbAnchor> out;
  for (const DriveName& drive : window_environment(window).env.drives)
    if (drive.root_address.starts_with("file:") && !same_place(drive.root_address, "file:///"))
      out.push_back({drive.root_address, drive.display_name});
  return out;
}

std::string window_title_text(const std::string& place) {
  return translate_format("{place} - Tidewell", {{"place", place}});
}

// With the query "  cats " and the place name "Search Results in Music" the result is "cats -
// Search Results in Music". An entry without a search step gives the plain place name, whatever
// with_query says.
std::string history_entry_title(const Environment& env, const HistoryEntry& entry, bool with_query) {
  const bool search = entry.search_step.has_value();
  std::string results = location_name(env, entry.address, search);
  if (!with_query || !search) return results;
  std::string query = entry.search_step->query;
  // For a query of blanks only, the first erase runs to the end of the text. The second then finds
  // nothing, npos + 1 wraps to 0, and erasing from 0 leaves the text empty, so the title falls
  // back to the results name alone.
  query.erase(0, query.find_first_not_of(" \t\r\n"));
  query.erase(query.find_last_not_of(" \t\r\n") + 1);
  if (query.empty()) return results;
  return translate_format("{query} - {results}", {{"query", query}, {"results", results}});
}

// The pointer leads into the tab's own history, so use it at once and don't keep it across a
// navigation or the closing of the tab.
const HistoryEntry* active_history_entry(BrowserWindow& window) {
  const TabState* tab = window.tabs().empty() ? nullptr : window.tabs().active_tab();
  return tab != nullptr ? &tab->history.current() : nullptr;
}

namespace {

// The chrome pass reads the mounts once and hands them to each part it updates.
void update_title_in(BrowserWindow& window, const Environment& env) {
  // A picker keeps the title its caller gave; without one it is named like any window.
  if (window.serves_file_chooser() && !window.picker_title().empty()) return;
  const std::string& address = window.current_location();
  if (address.empty()) return;
  const Preferences prefs = window.preferences_snapshot();
  const PageKind kind = classify_location_text(address);
  // The entry counts as a search only when its address is also the window's current one; otherwise
  // the title would name a search for a place that is not shown. The typed query is put in the
  // title only while the search filter bar preference is off.
  const HistoryEntry* entry = active_history_entry(window);
  std::string place;
  if (entry != nullptr && entry->search_step && entry->address == address)
    place = history_entry_title(env, *entry, !prefs.show_search_filter_bar);
  else if (prefs.full_path_in_title && !is_special_page(kind))
    place = location_title(env, address);
  else
    place = location_home_title(env, address);
  // Control characters in a folder's name are made visible before the name reaches the title,
  // since names can contain them.
  gtk_window_set_title(GTK_WINDOW(window.widget()), window_title_text(shown_with_visible_controls(place)).c_str());
}

// The full-path choice is read from the action's state and not from the preferences, so that state
// has to be set before the crumbs are built.
void update_address_crumbs_in(BrowserWindow& window, const Environment& env, const std::string& address) {
  const bool full = action_bool_state(window, WindowAction::ShowFullPath);
  std::vector<Crumb> crumbs =
      address_crumbs(env, address, full, known_folder_anchors(window), local_mount_anchors(window));
  // A search step gets a last crumb of its own, which runs the search again.
  if (const HistoryEntry* entry = active_history_entry(window);
      entry != nullptr && entry->search_step && entry->address == address)
    crumbs.push_back(search_crumb(env, address));
  const std::string text = location_title(env, address);
  // This view points into the first crumb's string. It may be taken only after the search crumb
  // has been added, because growing the vector can move the strings, and crumbs must stay
  // unchanged until the icon is chosen.
  std::optional<std::string_view> first;
  if (!crumbs.empty()) first = crumbs.front().address;
  const LocationIcon icon = location_icon_code(address, first, home_address(env));
  AddressBar::show_location(window.parts().address_bar, crumbs, text, icon);
}

// On a special page the tree is told that there is no folder, so it does not go on following the
// last one.
void sync_folder_tree_in(BrowserWindow& window, const Environment& env) {
  const std::string& address = window.current_location();
  std::optional<std::string> folder;
  if (!address.empty() && !is_special_page(classify_location_text(address))) folder = address;
  FolderTree::show_folder(Sidebar::folder_tree(window.parts().sidebar), folder, home_address(env));
}

}  // namespace

void update_title(BrowserWindow& window) { update_title_in(window, location_environment(window)); }

void update_address_crumbs(BrowserWindow& window, const std::string& address) {
  update_address_crumbs_in(window, location_environment(window), address);
}

// Puts the current place back as the entry's text, dropping what was typed. With no location yet,
// the entry is left alone.
void update_address_bar(BrowserWindow& window) {
  const std::string& address = window.current_location();
  if (address.empty()) return;
  TwAddressBar* bar = window.parts().address_bar;
  AddressBar::show_text(bar, location_title(location_environment(window), address).c_str());
  // After the text: what its change started for completion is dropped with the rest.
  address_completion(window).reset();
  AddressBar::hide_suggestions(bar);
}

// The Settings page has no address to edit. If the entry already has the focus, its text is only
// selected and not set again, so a half-typed address survives a second request.
void edit_address(BrowserWindow& window) {
  const std::string& address = window.current_location();
  if (address.empty() || classify_location_text(address) == PageKind::Settings) return;
  TwAddressBar* bar = window.parts().address_bar;
  if (AddressBar::entry_has_focus(bar)) return AddressBar::select_all(bar);
  address_completion(window).reset();
  AddressBar::begin_editing(bar, location_title(location_environment(window), address).c_str());
}

void sync_folder_tree(BrowserWindow& window) { sync_folder_tree_in(window, location_environment(window)); }

// Relies on the tree having been given the current folder by sync_folder_tree; here it is only
// asked to reveal it.
bool reveal_in_folder_tree(BrowserWindow& window) {
  const std::string& address = window.current_location();
  if (address.empty() || is_special_page(classify_location_text(address))) return false;
  return FolderTree::reveal_shown_folder(Sidebar::folder_tree(window.parts().sidebar));
}

// The folder is given again after the options, so the tree shows it under the new settings.
void set_folder_tree_options(BrowserWindow& window, const FolderTreeOptions& options) {
  FolderTree::set_options(Sidebar::folder_tree(window.parts().sidebar), options);
  sync_folder_tree(window);
}

// The archive test comes first, so even one selected item inside an archive gives {true, false}.
// Elsewhere one selected item gives both actions and several give Properties only. With nothing
// selected the place decides: an empty address or a folder gives {true, true}, This PC gives
// {false, false}.
PropertiesActions properties_actions_for(const std::string& address, std::size_t selected) {
  if (address.starts_with("tw-zip:")) return {true, false};  // a folder inside an archive
  const PageKind kind = address.empty() ? PageKind::Folder : classify_location_text(address);
  const bool place = address.empty() || kind == PageKind::Gallery || kind == PageKind::RecycleBin ||
                     kind == PageKind::Recent || kind == PageKind::RecentLocations || kind == PageKind::Folder;
  const bool folder = !address.empty() && kind == PageKind::Folder && !is_gio_virtual_location(address);
  if (selected == 1) return {true, true};
  if (selected > 1) return {true, false};
  return {folder || place, place};
}

// The selection count comes from the caller. It is raised from 0 to 1 only when the search box is
// empty and the window reports a current folder, so a selected tile is treated like one selected
// item.
void update_properties_actions(BrowserWindow& window, std::size_t selected) {
  // A window still being built has no actions yet; its first location comes after them.
  if (!has_action(window, WindowAction::Properties) || !has_action(window, WindowAction::PreviousVersions)) return;
  // A Quick access tile selected on the home page is what Properties opens.
  if (selected == 0 && !SearchBox::has_search_text(window.parts().search_box) && current_folder_uri(window)) selected = 1;
  const PropertiesActions on = properties_actions_for(window.current_location(), selected);
  window.set_action_enabled(WindowAction::Properties, on.properties);
  window.set_action_enabled(WindowAction::PreviousVersions, on.previous_versions);
}

void update_location_chrome(BrowserWindow& window) {
  // Copied instead of referenced, so each step below works on the same address even if a call
  // among them changes the window's location.
  const std::string address = window.current_location();
  if (address.empty()) return;
  const PageKind kind = classify_location_text(address);
  // One copy serves the whole pass, so the title, crumbs and tree agree on the names of drives and
  // servers.
  Environment env = location_environment(window);
  const std::string short_name = location_home_title(env, address);
  hide_stale_tooltips(GTK_WINDOW(window.widget()));
  update_title_in(window, env);
  // At a place without a parent, Up is disabled.
  window.set_action_enabled(WindowAction::Up, parent_location(address).has_value());
  update_navigation_tooltips(window);
  window.set_action_enabled(WindowAction::PinFolder, !is_special_page(kind) && !address.starts_with("tw-zip:"));
  update_address_crumbs_in(window, env, address);

  // Leading backslashes are dropped from the search hint only, so a server named "\\server" gives
  // "server" there while the title keeps its own form.
  std::string bare = short_name;
  while (bare.starts_with('\\')) bare.erase(0, 1);
  SearchBox::set_placeholder(window.parts().search_box, shown_with_visible_controls(bare));

  Sidebar::set_current_location(window.parts().sidebar, address);
  // In split view the heading of the side being navigated names its new place at once.
  update_split_captions(window);
  // The tree gets its folder before the navigation pane is asked to reveal the address, so the
  // reveal doesn't act on the folder shown before.
  sync_folder_tree_in(window, env);
  reveal_in_navigation_pane(window, address);

  // The Settings page hides both bars and disables the address actions as well, because a hidden
  // bar alone would not stop their shortcuts. Each is set on every pass, so leaving Settings
  // brings them back.
  const bool settings = kind == PageKind::Settings;
  gtk_widget_set_visible(GTK_WIDGET(window.parts().navigation_row), !settings);
  gtk_widget_set_visible(GTK_WIDGET(window.parts().command_bar), !settings);
  window.set_action_enabled(WindowAction::Location, !settings);
  window.set_action_enabled(WindowAction::AddressHistory, !settings);
  // This PC sorts its drives by their own columns.
  CommandBar::set_reduced_sort_menu(window.parts().command_bar, kind == PageKind::ThisPc);
  update_command_bar(window);
  update_organizer_bar(window);
  // Without a selection model the count stays 0 and the actions follow the place. The bit set
  // comes with its own reference, which is released once its size is read.
  std::size_t selected = 0;
  if (GtkSelectionModel* selection = active_selection(window)) {
    GtkBitset* bits = gtk_selection_model_get_selection(selection);
    selected = gtk_bitset_get_size(bits);
    gtk_bitset_unref(bits);
  }
  update_properties_actions(window, selected);
  update_snapshot_banner(window);
  refresh_network_notice(window);
}

void update_snapshot_banner(BrowserWindow& window) {
  TwSnapshotBanner* banner = window.built().snapshot_banner;
  if (banner == nullptr) return;
  const std::string address = window.current_location();
  // Stays empty when there is no address, when the preference is off or when the address is no
  // snapshot. It is passed on even then, so a banner from the previous place doesn't remain.
  std::optional<SnapshotBannerText> text;
  if (!address.empty() && window.preferences_snapshot().mark_previous_versions)
    if (const auto location = snapshot_location_for(window, window.tabs().active().value_or(0), address))
      text = snapshot_banner_text(*location);
  SnapshotBanner::show(banner, text);
}

void connect_address_bar(BrowserWindow& window) {
  TwAddressBar* bar = window.parts().address_bar;
  GtkEventController* keys = gtk_event_controller_key_new();
  // The weak reference sits on the heap because GLib tracks it by its address and the handler
  // outlives this function. The closure's notify clears and frees it when the handler goes.
  GWeakRef* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, window.widget());
  g_signal_connect_data(keys, "key-pressed",
                        G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) -> gboolean {
                          if (keyval != GDK_KEY_Escape) return FALSE;
                          // This yields a strong reference that keeps the window alive during the
                          // handler, so it has to be released on the way out. If the window is
                          // already gone, the key still counts as handled.
                          auto* widget = static_cast<TwBrowserWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
                          if (widget == nullptr) {
                            g_debug("Failed to upgrade `window`");
                            return TRUE;
                          }
                          BrowserWindow& window = BrowserWindow::of(widget);
                          // The pending address is cancelled before the text is restored, so that
                          // a navigation under way is not left running behind an entry that shows
                          // the old place. The focus then returns to the active pane's items, if
                          // there is a pane.
                          cancel_pending_address(window);
                          update_address_bar(window);
                          if (TwFolderPane* pane = active_pane(window)) {
                            FolderPane::of(pane).focus_items();
                            FolderPane::of(pane).ensure_focus_item();
                          }
                          g_object_unref(widget);
                          return TRUE;
                        }),
                        weak, GClosureNotify(+[](gpointer data, GClosure*) {
                          g_weak_ref_clear(static_cast<GWeakRef*>(data));
                          g_free(data);
                        }),
                        GConnectFlags(0));
  gtk_widget_add_controller(GTK_WIDGET(AddressBar::entry(bar)), keys);
  connect_address_text_changed(window);
}

void show_earlier_folders(BrowserWindow& window, GtkWidget* anchor, const std::vector<GtkWidget*>& hidden) {
  // The start of the trail decides which root place is shown in bold. It is the first collapsed
  // crumb if there are any, else the target of the first crumb button; if neither gives an
  // address, nothing is bold.
  std::string first;
  const std::vector<Crumb>& earlier = AddressBar::earlier_crumbs(window.parts().address_bar);
  std::vector<GtkWidget*> crumbs = AddressBar::crumb_buttons(window.parts().address_bar);
  if (!earlier.empty())
    first = earlier.front().address;
  else if (!crumbs.empty())
    if (GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(crumbs.front()));
        target != nullptr && g_variant_is_of_type(target, G_VARIANT_TYPE_STRING))
      first = g_variant_get_string(target, nullptr);
  std::vector<MenuItem> places;
  const std::pair<PageKind, const char*> kinds[] = {{PageKind::Home, "Home"},
                                                    {PageKind::ThisPc, "DeviceLaptopNoPic"},
                                                    {PageKind::Network, "Network"},
                                                    {PageKind::RecycleBin, "Delete"}};
  // Home's target is the startup address, which can differ from the home page, so it is bold only
  // when the trail starts there.
  for (const auto& [kind, glyph] : kinds) {
    // Home is where a new tab starts.
    const std::string address = kind == PageKind::Home ? startup_address(window) : std::string(page_kind_address(kind));
    MenuItem item = MenuItem::create(page_kind_title(kind), glyph, WindowAction::GoTo);
    item.target = MenuItem::make_parameter(g_variant_new_string(address.c_str()));
    // Both sides without one trailing "/": "trash://" is not the Recycle Bin's "trash:///".
    item.bold = !first.empty() && same_folder_address(first, address);
    places.push_back(std::move(item));
  }
  show_crumb_menu(window, anchor, strip_menu_items(earlier, hidden, std::move(places)), true);
}

// 0 is accepted beside the four pixel sizes; anything else, 24 for example, is refused.
bool sidebar_icon_size_allowed(std::uint32_t size) {
  return size == 0 || size == 16 || size == 22 || size == 32 || size == 48;
}

void build_location_chrome(BrowserWindow& window) {
  const Preferences prefs = window.preferences_snapshot();
  TwAddressBar* bar = window.parts().address_bar;
  gtk_widget_set_visible(AddressBar::edit_button(bar), prefs.address_history_button);
  AddressBar::set_keep_editable(bar, prefs.editable_location);
  // The actions may not exist in every window, so each is looked up before its state is set. This
  // comes before the first crumbs, which read the full-path state.
  if (window.simple_action(WindowAction::EditableLocation) != nullptr)
    window.set_action_state(WindowAction::EditableLocation, g_variant_new_boolean(prefs.editable_location));
  if (window.simple_action(WindowAction::ShowFullPath) != nullptr)
    window.set_action_state(WindowAction::ShowFullPath, g_variant_new_boolean(prefs.show_full_path));
  connect_address_bar(window);
  connect_history_buttons(window);
  connect_address_menu(window);
  connect_crumb_drops(window);
  // The Filter button and the "See more" facts follow the search text.
  if (window.parts().search_box != nullptr) {
    // The handler's data belongs to the connection and is deleted when the entry drops it. Each
    // change locks it first, so one that arrives after the window is gone does nothing.
    auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
    g_signal_connect_data(SearchBox::entry(window.parts().search_box), "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
      if (Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock())
        update_command_bar(BrowserWindow::of(alive.get()));
    }), weak, GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); }),
                          GConnectFlags(0));
  }
  GtkWidget* overflow = CrumbStrip::overflow_button(AddressBar::crumbs(bar));
  GWeakRef* owner = g_new0(GWeakRef, 1);
  g_weak_ref_init(owner, window.widget());
  g_signal_connect_data(overflow, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
    auto* widget = static_cast<TwBrowserWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
    if (widget == nullptr) return;
    BrowserWindow& self = BrowserWindow::of(widget);
    // The hidden crumbs are read at the click and not when connecting, because they change with
    // the location and the available width.
    show_earlier_folders(self, GTK_WIDGET(button), AddressBar::hidden_crumbs(self.parts().address_bar));
    g_object_unref(widget);
  }), owner, GClosureNotify(+[](gpointer data, GClosure*) {
    g_weak_ref_clear(static_cast<GWeakRef*>(data));
    g_free(data);
  }), GConnectFlags(0));
  // The chevron before the crumbs lists the root places.
  g_signal_connect_data(CrumbStrip::root_button(AddressBar::crumbs(bar)), "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
    if (Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock())
      show_root_places(BrowserWindow::of(alive.get()), GTK_WIDGET(button));
  }), new WeakObject<TwBrowserWindow>(window.widget()),
                        GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); }),
                        GConnectFlags(0));
  // This also syncs the tree, which needs the environment and so gathers it here if nothing has
  // done so before. The drive watch starts afterwards, when there is already a record to compare
  // with.
  set_folder_tree_options(window, prefs.folder_tree);
  window.apply_view_preferences();
  watch_drives(window);
  watch_removed_mounts(window);
  refresh_recycle_bin_place(window);
}

}  // namespace tw
