/*
 * Turns a place and a few facts about it into a menu model: a list of items, plus a strip that
 * some of the compact menus fill. place_menu visits the variant, hands the longer cases to a
 * builder of their own and writes the short ones inline. The builders share small helpers that
 * translate a label and attach the address as the action's parameter, so building a menu runs no
 * action. Pins, cache state and preferences arrive in PlaceMenuFacts and must be gathered before
 * the call. Items appear in the order they are pushed, so moving a push moves the entry.
 */
#include "tw-app/window/place_menus.hpp"

#include <glib.h>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/context_menu/entry_builders.hpp"
#include "tw-app/window/folder_tree/tree_menu.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

using A = WindowAction;

// Callers pass the untranslated label, since it is translated here. The address travels as a
// string variant, which GLib requires to be valid UTF-8. Without `accel` the item keeps its
// default accelerator label.
MenuItem entry(const char* label, const char* glyph, A action, const std::string& address, const char* accel = nullptr) {
  MenuItem item = MenuItem::create(translate(label), glyph, action);
  item.target = MenuItem::make_parameter(g_variant_new_string(address.c_str()));
  if (accel != nullptr) item.accel_label = accel;
  return item;
}

// An address without a scheme gives nullopt, which compares unequal to every SchemeKind, so
// callers can write kind_of(x) == SchemeKind::Device without testing for a value first.
std::optional<SchemeKind> kind_of(const std::string& address) {
  auto scheme = address_scheme(address);
  if (!scheme) return std::nullopt;
  return location_scheme_kind(scheme->scheme);
}

// Appends to whatever the caller has already collected. `enter` affects nothing but the
// accelerator text of Open; the network menu passes false and shows none.
void open_entries(std::vector<MenuItem>& out, const std::string& address, bool enter) {
  out.push_back(entry("Open", "Folder", A::GoTo, address, enter ? "Enter" : nullptr));
  out.push_back(entry("Open in new tab", "OpenInNewTab", A::OpenTab, address));
  out.push_back(entry("Open in new window", "OpenInNewWindow", A::OpenWindow, address));
}

// State 0 gives a checked item and state 1 an unchecked one. State 2 would also come out
// unchecked, so callers test for it first and leave the entry out.
MenuItem cache_entry(const std::string& address, std::uint8_t state) {
  MenuItem item = entry("Cache this folder for search", "Search", A::CacheFolderOf, address);
  item.set_fixed_check(state == 0);
  return item;
}

// The scheme alone does not decide: an address that is_smb_server_address accepts is left out
// although its scheme is Smb. The network menu uses this to choose the saving entries and
// Properties.
bool share_like(const std::string& address) {
  const auto kind = kind_of(address);
  return kind && (*kind == SchemeKind::Smb || *kind == SchemeKind::Server) && !is_smb_server_address(address);
}

// An smb address with fewer than two path segments names a server or a share.
bool smb_server_or_share(const std::string& address) {
  // The scheme is tested first, so a Server address gives false here whatever its path looks like.
  const auto kind = kind_of(address);
  return kind && *kind == SchemeKind::Smb && is_smb_server_or_share(address);
}

// The compact form is one flat list with the copy and rename entries in the strip, and it returns
// early. The classic form puts those entries in the list between separators, and also offers the
// terminal and cache entries. An entry meant for both styles has to be added in both halves.
ContextMenuModel drive_menu(const place_target::Drive& d, const PlaceMenuFacts& f, bool compact) {
  ContextMenuModel m;
  const bool device = kind_of(d.address) == SchemeKind::Device;
  if (compact) {
    open_entries(m.items, d.address, true);
    if (d.removable) m.items.push_back(entry("Format\u2026", "HardDrive", A::FormatDrive, d.address));
    // The vector returned by eject_entries lives until the loop ends, so its items can be moved
    // out.
    for (MenuItem& e : eject_entries(d, f.own_commands)) m.items.push_back(std::move(e));
    m.items.push_back(pin_entry(d.address, f.pinned));
    if (f.disk_usage) m.items.push_back(entry("Analyze disk usage\u2026", "HardDrive", A::AnalyzeDiskUsageOf, d.address));
    m.items.push_back(entry("Properties", "Properties", A::PropertiesOf, d.address, "Alt+Enter"));
    m.strip = place_copy_rename_entries(d.address, d.removable);
    return m;
  }
  open_entries(m.items, d.address, true);
  m.items.push_back(pin_entry(d.address, f.pinned));
  m.items.push_back(open_in_terminal_entry(d.address));
  // Three conditions must hold: the program's own commands are on, the address is not a device,
  // and the folder can be cached at all (state 0 or 1).
  if (f.own_commands && !device && f.cache_state != 2) m.items.push_back(cache_entry(d.address, f.cache_state));
  if (f.disk_usage) m.items.push_back(entry("Analyze disk usage\u2026", "HardDrive", A::AnalyzeDiskUsageOf, d.address));
  // Collected apart from the menu so that the separator is added only when there is something to
  // put below it.
  std::vector<MenuItem> tools;
  if (d.removable) tools.push_back(entry("Format\u2026", "HardDrive", A::FormatDrive, d.address));
  // Format is already in `tools` for a removable drive, and drive_menu_entries strips the copy
  // added here. A removable drive with a disk tool and own commands on therefore gets Format, Open
  // in Disks, then the eject entries, with Format once.
  std::vector<MenuItem> more = {entry("Open in Disks", "Settings", A::OpenInDisks, d.address)};
  if (d.removable) more.push_back(entry("Format\u2026", "HardDrive", A::FormatDrive, d.address));
  for (MenuItem& e : drive_menu_entries(std::move(more), d.has_disk_tool && f.own_commands)) tools.push_back(std::move(e));
  for (MenuItem& e : eject_entries(d, f.own_commands)) tools.push_back(std::move(e));
  // For a fixed drive with no disk tool and nothing to eject the list is empty; adding the
  // separator regardless would put two in a row.
  if (!tools.empty()) {
    m.items.push_back(MenuItem::make_separator());
    for (MenuItem& t : tools) m.items.push_back(std::move(t));
  }
  m.items.push_back(MenuItem::make_separator());
  for (MenuItem& e : place_copy_rename_entries(d.address, d.removable)) m.items.push_back(std::move(e));
  m.items.push_back(MenuItem::make_separator());
  m.items.push_back(entry("Properties", "Properties", A::PropertiesOf, d.address, "Alt+Enter"));
  return m;
}

// Ignores the compact flag, so both styles get the same list. Example: a connected, unsaved smb
// place of kind 1 that passes share_like, with own commands on, gets Keep in Network, Sign out and
// Properties, but no Disconnect, because its scheme is not Server and its kind is not 2.
ContextMenuModel network_menu(const place_target::NetworkPlace& n, const PlaceMenuFacts& f) {
  ContextMenuModel m;
  open_entries(m.items, n.address, false);
  if (n.kind == 0) m.items.push_back(pin_entry(n.address, f.pinned));
  m.items.push_back(open_in_terminal_entry(n.address));
  if (f.own_commands && f.cache_state != 2) m.items.push_back(cache_entry(n.address, f.cache_state));
  const bool shares = share_like(n.address);
  // Removing a saved location does not depend on own commands, while keeping a new one does. Kind
  // 0 gets neither; it has the pin entry instead.
  if (shares) {
    if (n.kind != 0 && n.saved)
      m.items.push_back(entry("Remove saved location", "Pin", A::RemoveSavedLocation, n.address));
    else if (n.kind != 0 && f.own_commands)
      m.items.push_back(entry("Keep in Network", "Pin", A::KeepInNetwork, n.address));
  }
  const auto kind = kind_of(n.address);
  if (f.own_commands && kind == SchemeKind::Smb) m.items.push_back(entry("Sign out of server\u2026", "Eject", A::SignOut, n.address));
  // Either a connected Server address or an unmountable place of kind 2 is enough. For kind 2 the
  // `connected` field plays no part.
  if ((kind == SchemeKind::Server && n.connected) || (n.kind == 2 && f.unmountable))
    m.items.push_back(entry("Disconnect", "Eject", A::Disconnect, n.address));
  // Kind 2 has Properties even when it is not connected; other nonzero kinds must be connected and
  // pass share_like.
  if ((shares && n.kind != 0 && n.connected) || n.kind == 2)
    m.items.push_back(entry("Properties", "Properties", A::PropertiesOf, n.address));
  return m;
}

// For places with a constant address and one clearing action. That last item is created without a
// parameter, unlike the three opening entries, which carry the address.
ContextMenuModel fixed_place_menu(const char* address, const char* glyph, const char* clear, A action, const char* clear_glyph,
                                  bool clear_available) {
  ContextMenuModel m;
  m.items.push_back(entry("Open", glyph, A::GoTo, address));
  m.items.push_back(entry("Open in new tab", "OpenInNewTab", A::OpenTab, address));
  m.items.push_back(entry("Open in new window", "OpenInNewWindow", A::OpenWindow, address));
  m.items.push_back(MenuItem::make_separator());
  MenuItem item = MenuItem::create(translate(clear), clear_glyph, action);
  // The entry stays in the menu but is refused, so an empty recycle bin has the same layout as a
  // full one.
  if (!clear_available) item.availability = MenuAvailability::Refused;
  m.items.push_back(std::move(item));
  return m;
}

}  // namespace

// `drive_kind` matters only for Disconnect, which leaves the switch: kind 1 gives "Disconnect
// device", kinds 0 and 2 give "Disconnect".
std::string eject_action_label(EjectKind kind, std::uint8_t drive_kind) {
  switch (kind) {
    case EjectKind::Eject: return translate("Eject");
    case EjectKind::Stop: return translate("Safely remove");
    case EjectKind::Disconnect: break;
  }
  return translate(drive_kind == 1 ? "Disconnect device" : "Disconnect");
}

// One drive can yield several entries, in the order disconnect, eject, stop; with none of the
// three abilities the result is empty.
std::vector<MenuItem> eject_entries(const place_target::Drive& d, bool own_commands) {
  std::vector<MenuItem> out;
  auto add = [&](std::string label, A action) {
    MenuItem item = MenuItem::create(label, "Eject", action);
    item.target = MenuItem::make_parameter(g_variant_new_string(d.address.c_str()));
    out.push_back(std::move(item));
  };
  if (d.can_disconnect) add(eject_action_label(EjectKind::Disconnect, d.drive_kind), A::Disconnect);
  if (d.can_eject) add(eject_action_label(EjectKind::Eject, d.drive_kind), A::Eject);
  // Without own commands the stop action is offered under the Eject label, and only if no real
  // Eject entry is there. With can_eject and can_stop both set, that leaves a single Eject; with
  // can_stop alone, "Eject" runs SafelyRemove.
  if (d.can_stop) {
    if (own_commands) add(eject_action_label(EjectKind::Stop, d.drive_kind), A::SafelyRemove);
    else if (!d.can_eject) add(eject_action_label(EjectKind::Eject, d.drive_kind), A::SafelyRemove);
  }
  return out;
}

// Items are matched by translated label, so the text here must stay identical to the one used when
// the Format entry is built. Without `include` the whole list is dropped.
std::vector<MenuItem> drive_menu_entries(std::vector<MenuItem> items, bool include) {
  if (!include) return {};
  const std::string format = translate("Format\u2026");
  std::erase_if(items, [&](const MenuItem& item) { return item.label == format; });
  return items;
}

// Both styles arrange the same nine items. The compact one moves cut, copy, rename and delete to
// the strip; the classic one leaves the strip empty and groups with separators.
ContextMenuModel favorites_menu(const std::string& address, bool is_favorite, bool compact) {
  MenuItem open = entry("Open", "Open", A::OpenItemAt, address, "Enter");
  MenuItem location = entry("Open file location", "Folder", A::OpenFileLocationOf, address);
  MenuItem favourite = is_favorite ? entry("Remove from Favorites", "FavoriteStarFill", A::RemoveFromFavorites, address)
                                   : entry("Add to Favorites", "FavoriteStar", A::AddToFavorites, address);
  MenuItem path = entry("Copy as path", "CopyTo", A::CopyPathOf, address, "Ctrl+Shift+C");
  MenuItem properties = entry("Properties", "Properties", A::PropertiesOf, address, "Alt+Enter");
  MenuItem cut = entry("Cut", "Cut", A::CutFolder, address, "Ctrl+X");
  MenuItem copy = entry("Copy", "Copy", A::CopyFolder, address, "Ctrl+C");
  MenuItem rename = entry("Rename", "Rename", A::RenameFolder, address, "F2");
  MenuItem trash = entry("Delete", "Delete", A::TrashFolder, address, "Delete");
  if (compact) return {{open, location, favourite, path, properties}, {cut, copy, rename, trash}};
  const MenuItem sep = MenuItem::make_separator();
  return {{open, location, sep, favourite, sep, cut, copy, sep, trash, rename, sep, path, properties}, {}};
}

// The branches are chosen at compile time and the final else takes FavoriteFile. A new variant
// alternative without its own branch would land there, and compile only if it has `address` and
// `is_favorite`.
ContextMenuModel place_menu(const PlaceMenuTarget& target, const PlaceMenuFacts& facts, bool compact) {
  return std::visit(
      [&](const auto& t) -> ContextMenuModel {
        using T = std::decay_t<decltype(t)>;
        namespace pt = place_target;
        if constexpr (std::is_same_v<T, pt::Drive>) {
          return drive_menu(t, facts, compact);
        } else if constexpr (std::is_same_v<T, pt::UnmountedVolume>) {
          // The parameter is the volume string, since an unmounted volume has no address. The
          // facts are not consulted.
          return {{entry("Mount volume", "HardDrive", A::MountVolume, t.volume)}, {}};
        } else if constexpr (std::is_same_v<T, pt::NetworkPlace>) {
          return network_menu(t, facts);
        } else if constexpr (std::is_same_v<T, pt::SavedNetworkLocation>) {
          ContextMenuModel m;
          m.items.push_back(entry("Open", "Folder", A::GoTo, t.address));
          m.items.push_back(entry("Open in new tab", "OpenInNewTab", A::OpenTab, t.address));
          if (facts.own_commands && facts.cache_state != 2) m.items.push_back(cache_entry(t.address, facts.cache_state));
          m.items.push_back(entry("Remove saved location", "Pin", A::RemoveSavedLocation, t.address));
          // Sign out takes the place of Disconnect when own commands are on. Disconnect also needs
          // disconnect_address, and acts on that address rather than on the saved one.
          if (facts.own_commands) m.items.push_back(entry("Sign out of server\u2026", "Eject", A::SignOut, t.address));
          else if (t.disconnect_address) m.items.push_back(entry("Disconnect", "Eject", A::Disconnect, *t.disconnect_address));
          return m;
        } else if constexpr (std::is_same_v<T, pt::RecycleBin>) {
          return fixed_place_menu("trash:///", "Delete", "Empty Recycle Bin", A::EmptyTrash, "Delete", t.has_items);
        } else if constexpr (std::is_same_v<T, pt::RecentFiles>) {
          // The recent lists carry no state in their targets, so their clearing entry is always
          // available.
          return fixed_place_menu("recent:///", "History", "Clear recent files", A::ClearRecentFiles, "Delete", true);
        } else if constexpr (std::is_same_v<T, pt::RecentLocations>) {
          return fixed_place_menu("tw:recent-locations", "Clock", "Clear recent locations", A::ClearRecentLocations,
                                  "DeleteDismiss", true);
        } else if constexpr (std::is_same_v<T, pt::PinnedFolder>) {
          ContextMenuModel m;
          if (compact) {
            open_entries(m.items, t.address, true);
            m.items.push_back(entry("Unpin from Quick access", "tw-pin-off-20-symbolic", A::Unpin, t.address));
            m.items.push_back(compress_to_entry(t.address));
            m.items.push_back(entry("Copy as path", "CopyTo", A::CopyPathOf, t.address, "Ctrl+Shift+C"));
            m.items.push_back(entry("Properties", "Properties", A::PropertiesOf, t.address, "Alt+Enter"));
            m.items.push_back(MenuItem::make_separator());
            m.items.push_back(open_in_terminal_entry(t.address));
          } else {
            m.items = place_submenu(t.address, facts, t.flag);
          }
          // A server or share gets no Copy entry. For other folders it goes to the strip in the
          // compact style and below a separator in the classic one.
          if (!smb_server_or_share(t.address)) {
            MenuItem copy = entry("Copy", "Copy", A::CopyFolder, t.address, "Ctrl+C");
            if (compact) {
              m.strip.push_back(std::move(copy));
            } else {
              m.items.push_back(MenuItem::make_separator());
              m.items.push_back(std::move(copy));
            }
          }
          return m;
        } else {
          return favorites_menu(t.address, t.is_favorite, compact);
        }
      },
      target);
}

}  // namespace tw
