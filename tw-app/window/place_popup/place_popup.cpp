/*
 * Gathers the facts for a place, has its menu model built, and shows it in a popover attached to a
 * widget. popup_place_menu is the centre: it may swap the target for a more fitting one, builds
 * the model, fills and positions the popover, then stores the request on the window.
 * show_place_menu takes that request out again to open the classic style at the same point. The
 * remaining functions answer questions about roots, drives and network places for this path, or
 * assemble the extra entries of a home-page file.
 */
#include "tw-app/window/place_popup/place_popup.hpp"

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/context_menu/entry_builders.hpp"
#include "tw-app/window/context_menu/item_menu.hpp"
#include "tw-app/window/send_to/send_to_menu.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/network_rows.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/home_page/home_menu.hpp"
#include "tw-app/window/folder_tree/tree_menu.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// Null for a null widget, for one that is not in a window, and for one whose root is another kind
// of window; callers must handle all three.
BrowserWindow* browser_of(GtkWidget* widget) {
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  return root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
}

// Alternatives without an `address` member (an unmounted volume, the recycle bin, the recent
// lists) give null. The pointer leads into `place`, so it is valid only while that object lives
// and keeps its current alternative.
const std::string* address_of(const PlaceMenuTarget& place) {
  return std::visit(
      [](const auto& p) -> const std::string* {
        if constexpr (requires { p.address; }) return &p.address;
        return nullptr;
      },
      place);
}

// Holds its own copy of the place, because the caller's object may be gone when the request is
// used.
struct PlaceMenuRequest {
  PlaceMenuTarget place;
  WeakObject<GtkWidget> anchor;
  WeakObject<GtkWidget> focus_return;
  float x = 0, y = 0;
};

// One key per window object means one request per window.
constexpr char kRequestKey[] = "tw-place-menu-request";

// Attaches the menu to the enclosing folder pane, or to the widget itself when there is none.
// gtk_widget_get_ancestor also returns the widget when it is a pane already, and then no
// conversion is needed.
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

// A place's disk usage is offered for the drives of this computer, devices and servers only.
bool place_disk_usage_available(const Preferences& prefs, std::string_view address) {
  // Settings come first, then the address must parse; a drive whose address has no scheme is
  // refused as well.
  if (!prefs.disk_usage_analyzer || !prefs.own_menu_commands || !parse_address(address)) return false;
  const auto scheme = address_scheme(address);
  if (!scheme) return false;
  const SchemeKind kind = location_scheme_kind(scheme->scheme);
  return kind == SchemeKind::Local || kind == SchemeKind::Device || kind == SchemeKind::Server;
}

}  // namespace

// The facts must be taken for the final target, not the one the caller passed: disk_usage is set
// only for a Drive and unmountable only for a NetworkPlace of kind 2.
PlaceMenuFacts place_menu_flags(const PlaceMenuTarget& place, GtkWidget* widget) {
  PlaceMenuFacts facts;
  BrowserWindow* window = browser_of(widget);
  if (window == nullptr) return facts;  // own commands on, everything else off
  const Preferences prefs = window->preferences_snapshot();
  facts.own_commands = prefs.own_menu_commands;
  const std::string* address = address_of(place);
  if (address != nullptr) {
    // One matching pin is enough. Places without an address skip this block and keep the defaults,
    // including cache state 2.
    for (const QuickPlace& pin : quick_access_places(*window))
      if (same_place(pin.address, *address)) facts.pinned = true;
    facts.cache_state = folder_cache_state(*window, *address);
    facts.known_network_place = is_known_network_place(*window, *address);
  }
  if (const auto* drive = std::get_if<place_target::Drive>(&place))
    facts.disk_usage = place_disk_usage_available(prefs, drive->address);
  // A mapped drive may be disconnected when the window's drive list can unmount it.
  if (const auto* network = std::get_if<place_target::NetworkPlace>(&place); network != nullptr && network->kind == 2)
    facts.unmountable = is_unmountable_drive_root(*window, network->address);
  return facts;
}

TwMenuPopover* popup_place_menu(const PlaceMenuTarget& place, GtkWidget* widget, bool modern,
                                GtkWidget* focus_return, double x, double y) {
  BrowserWindow* window = browser_of(widget);
  // A working copy that may be changed below. The caller's `place` stays untouched and is what
  // gets remembered, so a later classic menu resolves drives and mappings afresh.
  PlaceMenuTarget target = place;
  // A saved location that is also a mapped drive can be disconnected through that drive.
  if (auto* saved = std::get_if<place_target::SavedNetworkLocation>(&target); saved != nullptr && window != nullptr)
    for (const MappedDrive& drive : network_drive_commands(*window))
      if (same_place(drive.address, saved->address)) saved->disconnect_address = drive.address;
  ContextMenuModel model;
  const auto* folder = std::get_if<place_target::PinnedFolder>(&target);
  const auto* file = std::get_if<place_target::FavoriteFile>(&target);
  if (folder != nullptr && window != nullptr) {
    // A folder that is the mount root holding it is that drive: it gets the drive's menu.
    Ref<GFile> location = adopt(g_file_new_for_uri(folder->address.c_str()));
    const std::vector<NamedRoot> roots = named_roots(*window);
    std::optional<NamedRoot> root = first_containing_folder(roots, location.get());
    if (root) root = longest_containing_folder(roots, location.get());
    if (root && same_place(root->address, folder->address))
      if (std::optional<PlaceMenuTarget> drive = drive_target(root->address)) target = std::move(*drive);
    model = place_menu(target, place_menu_flags(target, widget), modern);
  } else if (file != nullptr && file->home_item && window != nullptr) {
    model = HomePage::item_menu(file->address, file->is_favorite, place_share_and_shortcut_entries(*window, file->address),
                                modern);
  } else {
    model = place_menu(target, place_menu_flags(target, widget), modern);
  }
  // Checked before a popover is attached and before the request is stored, so an empty menu leaves
  // both untouched.
  if (model.items.empty() && model.strip.empty()) return nullptr;
  // Added in the compact style only. The classic menu is what this entry leads to, so it does not
  // repeat it.
  if (modern) model.items = append_more_options_entry(std::move(model.items), true, WindowAction::PlaceMoreOptions);
  if (window != nullptr) extend_place_menu(*window, target, model.items);
  TwMenuPopover* popover = MenuPopover::attached_to(widget, "place-menu");
  MenuPopover& menu = MenuPopover::of(popover);
  // A popover already on screen keeps its keyboard mode. Otherwise the window's visible focus
  // decides, and without a browser window the mode is off.
  const bool keyboard = gtk_widget_get_visible(GTK_WIDGET(popover))
                            ? menu.keyboard_mode()
                            : window != nullptr && gtk_window_get_focus_visible(GTK_WINDOW(window->widget()));
  menu.set_legacy(!modern, keyboard);
  menu.set_items(std::move(model.items));
  menu.set_styled_items(modern, std::move(model.strip));
  gtk_popover_set_offset(GTK_POPOVER(popover), 0, 0);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  if (focus_return != nullptr) menu.restore_widget_on_close(focus_return);
  // The point becomes a rectangle of one pixel, with coordinates clamped to the int range instead
  // of overflowing.
  menu.popup_at_rect(GdkRectangle{saturated_int(x), saturated_int(y), 1, 1}, false);
  // Runs for the classic style too, so a request taken out by show_place_menu is replaced by a new
  // one once its menu is up.
  if (window != nullptr) remember_place_menu(*window, place, widget, focus_return, x, y);
  return popover;
}

// The order matters to the searches below: a known folder is found first by
// first_containing_folder, while a mount with an equally long address wins in
// longest_containing_folder.
std::vector<NamedRoot> named_roots(BrowserWindow& window) {
  std::vector<NamedRoot> out;
  for (const CrumbAnchor& anchor : known_folder_anchors(window)) out.push_back({anchor.label, anchor.address});
  for (const CrumbAnchor& anchor : local_mount_anchors(window)) out.push_back({anchor.label, anchor.address});
  return out;
}

// Both tests are needed, because g_file_has_prefix is false for a file compared with itself. The
// address is copied into a string first, as a string_view need not end in a null character.
bool file_within(GFile* file, std::string_view address) {
  Ref<GFile> root = adopt(g_file_new_for_uri(std::string(address).c_str()));
  return g_file_equal(file, root.get()) || g_file_has_prefix(file, root.get());
}

std::optional<NamedRoot> first_containing_folder(const std::vector<NamedRoot>& roots, GFile* file) {
  for (const NamedRoot& root : roots)
    if (file_within(file, root.address)) return root;
  return std::nullopt;
}

// Length stands for depth: among roots that hold the same file, the longer address is the deeper
// folder.
std::optional<NamedRoot> longest_containing_folder(const std::vector<NamedRoot>& roots, GFile* file) {
  std::optional<NamedRoot> best;
  for (const NamedRoot& root : roots)
    if (file_within(file, root.address) && (!best || root.address.size() >= best->address.size())) best = root;
  return best;
}

bool is_known_network_place(BrowserWindow& window, std::string_view address) {
  for (const NetworkPlaceRecord& place : window.network_places())
    if (same_place(place.address, address)) return true;
  return false;
}

// Drives without an address are skipped, since an empty one would match "/" in same_place. A
// matching drive that cannot be unmounted does not end the search.
bool is_unmountable_drive_root(BrowserWindow& /*window: its drives are the monitor's*/, std::string_view address) {
  for (const SidebarDrive& drive : monitor_drives())
    if (!drive.address.empty() && same_place(drive.address, address) && drive.can_unmount) return true;
  return false;
}

// Describes the file without reading it: the GFileInfo is filled by hand, so opening the menu does
// not wait on a slow or absent location.
HomeItemPieces place_share_and_shortcut_entries(BrowserWindow& window, const std::string& address) {
  // The place is described as a regular file of its name; its type is guessed from the name.
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  const std::string name = address_display_basename(address);
  Ref<GFileInfo> info = adopt(g_file_info_new());
  g_file_info_set_display_name(info.get(), name.c_str());
  g_file_info_set_name(info.get(), name.c_str());
  g_file_info_set_file_type(info.get(), G_FILE_TYPE_REGULAR);
  // No data is passed, so the guess rests on the name alone. GLib returns a string the caller
  // owns, which GLibPtr frees.
  GLibPtr<char> type{g_content_type_guess(name.c_str(), nullptr, 0, nullptr)};
  if (type) g_file_info_set_content_type(info.get(), type.get());
  const Entry entry = Entry::from_file_info(file.get(), info.get());
  // The selection is a span over the local `entry`, so it must not be kept beyond this function.
  const ItemMenuContext context = build_item_menu_context(entry, std::span<const Entry>(&entry, 1), item_menu_window_facts(window));
  HomeItemPieces pieces;
  if (context.single && context.not_picker && !context.selection_has_folder)
    pieces.share = menu_entry("Share", "Share", WindowAction::Share);
  pieces.share_with = share_with_submenu(context);
  pieces.open_with_submenu = open_with_submenu(context);
  pieces.open_with_entries = open_with_menu_entry(context);
  pieces.send_to = send_to_menu(context);
  pieces.create_shortcut = menu_entry("Create shortcut", "Link", WindowAction::CreateShortcut);
  pieces.open_in = app_open_entries(context, context.editor_app, context.open_in_apps);
  // front() on an empty list is undefined, hence the test; without applications the icon keeps its
  // default.
  if (!context.open_with_apps.empty()) pieces.first_app_icon = context.open_with_apps.front().icon;
  return pieces;
}

// Called after the check for an empty model, so entries added here cannot make an otherwise empty
// menu appear.
void extend_place_menu(BrowserWindow&, const PlaceMenuTarget&, std::vector<MenuItem>&) {}

// Passes the widget as the place for focus to return to, although the menu itself may hang on the
// pane.
TwMenuPopover* popup_place_menu_at(const PlaceMenuTarget& place, GtkWidget* widget, bool modern, double x, double y) {
  return at_folder_pane(place, widget, modern, widget, x, y);
}

// Differs from popup_place_menu_at in the null focus widget: no focus return is set up when the
// menu closes.
TwMenuPopover* point_in_folder_pane(const PlaceMenuTarget& place, GtkWidget* widget, bool modern, double x, double y) {
  return at_folder_pane(place, widget, modern, nullptr, x, y);
}

// The window owns the request through its object data. Setting a new one under the same key, or
// destroying the window, runs the deleter on the old one.
void remember_place_menu(BrowserWindow& window, const PlaceMenuTarget& place, GtkWidget* anchor,
                         GtkWidget* focus_return, double x, double y) {
  auto* request = new PlaceMenuRequest{place, WeakObject<GtkWidget>(anchor), WeakObject<GtkWidget>(focus_return),
                                       float(x), float(y)};
  g_object_set_data_full(G_OBJECT(window.widget()), kRequestKey, request,
                         +[](gpointer data) { delete static_cast<PlaceMenuRequest*>(data); });
}

// Stealing the data skips the deleter, so the unique_ptr takes over ownership and keeps `place`
// alive through the call below. A request whose anchor is gone is used up as well.
TwMenuPopover* show_place_menu(BrowserWindow& window) {
  auto* held = static_cast<PlaceMenuRequest*>(g_object_steal_data(G_OBJECT(window.widget()), kRequestKey));
  if (held == nullptr) return nullptr;
  const std::unique_ptr<PlaceMenuRequest> request(held);
  Ref<GtkWidget> anchor = request->anchor.lock();
  if (!anchor) return nullptr;
  Ref<GtkWidget> focus_return = request->focus_return.lock();
  // Calls popup_place_menu directly, because the stored anchor and point are already those of the
  // pane; converting again would shift the menu. The two strong references keep the widgets alive
  // during the call.
  return popup_place_menu(request->place, anchor.get(), false, focus_return.get(), request->x, request->y);
}

}  // namespace tw
