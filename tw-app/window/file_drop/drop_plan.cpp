/*
 * Turns a list of dropped addresses, a destination and an action code into a started task or a
 * refusal. Control runs from mount_then_drop_task through drop_if_unblocked, which asks whether
 * the window can take a drop, to perform_drop, which picks the work by kind of destination and
 * hands folders to plan_folder_drop. The address list is moved down this chain, and the check
 * functions normalise it before addresses are compared with a destination. Refusals come back up
 * as DropRefused values and become a toast near the top, except in callbacks that run after their
 * caller has returned. Nothing is kept here between calls.
 */
#include "tw-app/window/file_drop/drop_plan.hpp"

#include <cstdint>
#include <functional>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/window/actions/places.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/closing/close_questions.hpp"
#include "tw-app/window/crumb_drop.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"

namespace tw {

// The counts in the first two texts repeat the limits tested in check_dropped_items and
// check_pin_items, so text and test must change together. Reasons without a fixed text leave the
// switch and give an empty string.
std::string drop_refusal_text(DropRefusal refusal) {
  switch (refusal) {
    case DropRefusal::ItemCount: return translate("Select between 1 and 100,000 items.");
    case DropRefusal::PinCount: return translate("Drop between 1 and 200 files or folders.");
    case DropRefusal::NotFiles: return translate("Drop files or folders, rather than links or text.");
    case DropRefusal::PinNotLocal: return translate("Drop up to 200 local files or connected network items.");
    case DropRefusal::OperationRunning: return translate("Finish the current operation before dropping files.");
    case DropRefusal::DialogOpen:
      return translate("Close the dialog and finish the current operation before dropping files.");
    case DropRefusal::NoDestination: return translate("Open a writable destination folder before dropping files.");
    case DropRefusal::IntoItself: return translate("A folder cannot be copied into itself.");
    case DropRefusal::DestinationChanged: return translate("The destination changed. Drop the files again.");
    case DropRefusal::EmptyOrTooLarge: return translate("The file drop is empty or too large.");
    case DropRefusal::DriveToRecycleBin: return translate("A drive cannot be moved to the Recycle Bin.");
    case DropRefusal::AlreadyInRecycleBin: return translate("These items are in the Recycle Bin already.");
    case DropRefusal::MixedRecycleBin: return translate("Drag items out of the Recycle Bin on their own.");
    case DropRefusal::ArchiveLink: return translate("Items from an archive cannot be linked. Copy or move them instead.");
    case DropRefusal::Location:
    case DropRefusal::Failed:
    case DropRefusal::None: break;
  }
  return {};
}

std::string drop_refusal_text(const DropRefused& refusal) {
  // These two reasons have no text of their own in the other overload, so the carried string is
  // the only thing there is to show.
  if (refusal.reason == DropRefusal::Location || refusal.reason == DropRefusal::Failed) return refusal.carried;
  return drop_refusal_text(refusal.reason);
}

namespace {

// Depth first from the first child; only visible widgets are looked into.
bool mapped_popover_below(GtkWidget* widget, GtkWidget* skip) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // A popover that exists but is not mapped is closed and does not count. The exception covers
    // `skip` alone: the next test still looks inside it, so a popover open within the skipped one
    // is found. A null `skip` excepts nothing.
    if (GTK_IS_POPOVER(child) && child != skip && gtk_widget_get_mapped(child)) return true;
    if (gtk_widget_get_visible(child) && mapped_popover_below(child, skip)) return true;
  }
  return false;
}

}  // namespace

// The order decides which message the user gets: a running operation is named before any dialog.
// The popover search comes last because it walks the widget tree.
DropRefusal drop_blocked_by_dialog(BrowserWindow& window) {
  if (window.file_operations_running()) return DropRefusal::OperationRunning;
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window.widget()));
  if (layer != nullptr && DialogLayer::of(layer).frame() != nullptr) return DropRefusal::DialogOpen;
  if (has_blocking_transient_window(window)) return DropRefusal::DialogOpen;
  // The crumbs' drag-hover list is a drop surface of its own, not a dialog.
  TwMenuPopover* hover = crumb_drop_menu(window);
  // Without a crumb list the skip is null, and every mapped popover below the window blocks the
  // drop.
  if (mapped_popover_below(GTK_WIDGET(window.widget()), hover != nullptr ? GTK_WIDGET(hover) : nullptr))
    return DropRefusal::DialogOpen;
  return DropRefusal::None;
}

std::expected<std::vector<std::string>, DropRefused> check_dropped_items(std::vector<std::string> uris) {
  // The limit counts the list as dropped, before repeats are removed: 100,001 copies of one
  // address are refused.
  if (uris.empty() || uris.size() > 100'000) return std::unexpected(DropRefusal::ItemCount);
  // A normal local address passes both tests as it is: large drops are mostly these.
  std::vector<bool> normal(uris.size());
  // Stays true when each address is normal already, and then the second pass is left out
  // altogether.
  bool all_normal = true;
  NormalFileAddresses normal_form;
  for (std::size_t i = 0; i < uris.size(); ++i) {
    const std::string& uri = uris[i];
    normal[i] = normal_form.check(uri);
    if (normal[i]) continue;
    all_normal = false;
    // Without a colon, find gives npos and the whole string is taken as the scheme, so plain text
    // such as "readme" ends as NotFiles. Lower-casing lets "FILE:" and "SMB:" through.
    const std::string scheme(uri.substr(0, uri.find(':')));
    GLibPtr<char> lower{g_ascii_strdown(scheme.c_str(), -1)};
    if (scheme.empty() || (g_strcmp0(lower.get(), "file") != 0 && g_strcmp0(lower.get(), "smb") != 0))
      return std::unexpected(DropRefusal::NotFiles);
  }
  // A pass of its own, after every scheme has been tested: a web link anywhere in the list gives
  // NotFiles, even if an earlier item would have failed here with a Location text.
  if (!all_normal)
    for (std::size_t i = 0; i < uris.size(); ++i) {
      if (normal[i]) continue;
      LocationResult checked = operable_location_error(uris[i]);
      if (!checked) return std::unexpected(DropRefused{DropRefusal::Location, std::move(checked.error())});
      // The normalised form replaces the dropped one before repeats are looked for, so two
      // spellings of one address count as the same item.
      uris[i] = std::move(*checked);
    }
  // Each once, in the order dropped. The seen ones are an open table of places in `out`, at
  // most half full: no node to allocate for each of thousands of items.
  std::vector<std::string> out;
  out.reserve(uris.size());
  // A power of two at least twice the item count, so that `& (slots - 1)` works as a remainder: 5
  // items keep 16 slots, 9 items need 18 and get 32, 100,000 get 262,144.
  std::size_t slots = 16;
  while (slots < uris.size() * 2) slots <<= 1;
  std::vector<std::uint32_t> seen(slots, 0);  // a place in `out` plus one; 0 is free
  const std::hash<std::string_view> hash;
  for (std::string& uri : uris) {
    // Start at the hash's slot and step on, wrapping at the end, until the same address or a free
    // slot turns up. The search must end because at least half of the slots stay free.
    std::size_t at = hash(uri) & (slots - 1);
    while (seen[at] != 0 && out[seen[at] - 1] != uri) at = (at + 1) & (slots - 1);
    if (seen[at] != 0) continue;
    out.push_back(std::move(uri));
    // Stored after the push, so size() is already the place plus one: the first item is out[0] and
    // stored as 1, which keeps 0 for free slots.
    seen[at] = static_cast<std::uint32_t>(out.size());
  }
  return out;
}

bool is_item_address(std::string_view address) {
  // A byte-wise prefix test, so the address must be normalised first, as check_pin_items does;
  // "FILE:" would not match here.
  if (address.starts_with("file:")) return true;
  const auto scheme = address_scheme(address);
  return scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb && !is_smb_server_address(address);
}

std::expected<std::vector<std::string>, DropRefused> check_pin_items(const std::vector<std::string>& uris) {
  if (uris.empty() || uris.size() > 200) return std::unexpected(DropRefusal::PinCount);
  std::vector<std::string> out;
  for (const std::string& uri : uris) {
    LocationResult normal = normalise_location(uri);
    if (!normal) return std::unexpected(DropRefusal::PinNotLocal);
    if (!is_item_address(*normal) || is_archive_copy(*normal))
      return std::unexpected(DropRefusal::PinNotLocal);
    // Repeats are compared in normal form. A linear search will do for at most 200 items.
    if (std::find(out.begin(), out.end(), *normal) == out.end()) out.push_back(std::move(*normal));
  }
  return out;
}

bool same_as_folders(std::string_view a, std::string_view b) {
  if (a.ends_with('/')) a.remove_suffix(1);
  if (b.ends_with('/')) b.remove_suffix(1);
  return a == b;
}

bool is_recycle_bin_root(std::string_view address) { return address == "trash://" || address == "trash:///"; }

bool all_in_destination(const std::vector<std::string>& addresses, std::string_view destination) {
  for (const std::string& address : addresses) {
    const std::optional<std::string> parent = parent_location(address);
    if (!parent || !same_as_folders(*parent, destination)) return false;
  }
  return true;
}

std::vector<std::string> without_items_in_destination(const std::vector<std::string>& addresses,
                                                      std::string_view destination) {
  std::vector<std::string> out;
  for (const std::string& address : addresses) {
    const std::optional<std::string> parent = parent_location(address);
    if (!parent || !same_as_folders(*parent, destination)) out.push_back(address);
  }
  return out;
}

DropDestination destination_of_address(const std::string& address) {
  // Only the bin's root becomes RecycleBin; an address deeper in the bin is a Folder. An empty
  // address is a Folder too, which perform_drop answers with NoDestination.
  if (is_recycle_bin_root(address)) return DropDestination{DropDestination::Kind::RecycleBin, address, std::nullopt};
  return DropDestination{DropDestination::Kind::Folder, address, std::nullopt};
}

namespace {

void toast_refusal(BrowserWindow& window, const DropRefused& refusal) {
  if (refusal.reason != DropRefusal::None) window.show_toast(drop_refusal_text(refusal));
}

}  // namespace

// The order of the steps matters: bin items leave before the address checks, and the archive and
// drive cases come before the switch on the code. `code` is passed on unchanged wherever a menu is
// started.
DropRefused plan_folder_drop(BrowserWindow& window, std::vector<std::string> addresses, const std::string& destination,
                             DropActionCode code) {
  // ByDefault counts as settled for bin items and drives, which have one fixed action here. For
  // other items it still ends at start_drop_menu.
  const bool settled = code == DropActionCode::Copy || code == DropActionCode::Move || code == DropActionCode::Link ||
                       code == DropActionCode::ByDefault;
  // Items of the Recycle Bin go back out of it on their own, into the destination.
  if (std::ranges::any_of(addresses, [](const std::string& a) { return is_top_level_trash_item(a); })) {
    // Bin items do not go through check_dropped_items, whose scheme test takes only file and smb,
    // so the count limit is repeated here.
    if (addresses.empty() || addresses.size() > 100'000) return DropRefusal::ItemCount;
    if (!std::ranges::all_of(addresses, [](const std::string& a) { return is_top_level_trash_item(a); }))
      return DropRefusal::MixedRecycleBin;
    if (settled) restore_drop_task(window, std::move(addresses), destination);
    else start_drop_menu(window, std::move(addresses), destination, code);
    return DropRefusal::None;
  }
  // From here on the list is normalised and free of repeats, which the comparisons with the
  // destination rely on.
  auto checked = check_dropped_items(std::move(addresses));
  if (!checked) return checked.error();
  addresses = std::move(*checked);
  if (std::ranges::any_of(addresses, [&](const std::string& a) { return same_as_folders(a, destination); }))
    return DropRefusal::IntoItself;
  if (archive_folder_accepts_changes(destination)) {
    add_to_archive(window, std::move(addresses), destination);
    return DropRefusal::None;
  }
  // Only settled codes split off the drives. With an asking code they stay in the list that goes
  // to the menu.
  if (settled && !destination_places(window, addresses).empty()) {
    // Whole drives become shortcuts first; the other items follow once that is agreed.
    PlaceSplit split = destination_place_name(window, addresses);
    // The callback may run after this function has returned, so it owns its destination and items
    // instead of referring to the caller's.
    create_links_task(window, std::move(split.places), destination,
                      [destination, code, others = std::move(split.others)](BrowserWindow& w, bool agreed) mutable {
                        // The rest goes through the whole plan again, without the drives. The
                        // first call has already reported None, so a refusal found now has to show
                        // its own toast.
                        if (agreed && !others.empty()) toast_refusal(w, plan_folder_drop(w, std::move(others), destination, code));
                      });
    return DropRefusal::None;
  }
  switch (code) {
    case DropActionCode::Copy:
      // Copying into the folder the items already lie in makes duplicates. If even one item comes
      // from elsewhere, the whole list goes to the ordinary transfer.
      if (all_in_destination(addresses, destination)) duplicate_items_task(window, std::move(addresses), destination);
      else run_transfer_task(window, std::move(addresses), destination, TransferMode::Copy);
      return DropRefusal::None;
    case DropActionCode::Move:
      // Items already in the destination have nowhere to move. If none are left, no task starts
      // and no refusal is shown.
      addresses = without_items_in_destination(addresses, destination);
      if (!addresses.empty()) run_transfer_task(window, std::move(addresses), destination, TransferMode::Move);
      return DropRefusal::None;
    case DropActionCode::Link: {
      if (std::ranges::any_of(addresses, [](const std::string& a) { return is_archive_copy(a); }))
        return DropRefusal::ArchiveLink;
      // Off the main loop, under free names, each item on its own.
      drop_links_task(window, LocalLinksRequest{std::move(addresses), destination, window_shortcut_naming(window)});
      return DropRefusal::None;
    }
    case DropActionCode::Refuse: return DropRefusal::None;
    case DropActionCode::AskLocal:
    case DropActionCode::AskExternal:
    case DropActionCode::ByDefault: break;
  }
  start_drop_menu(window, std::move(addresses), destination, code);
  return DropRefusal::None;
}

bool perform_drop(BrowserWindow& window, std::vector<std::string> addresses, const DropDestination& destination,
                  DropActionCode code) {
  DropRefused result;
  // Tested here as well as in drop_blocked_by_dialog, so a direct call is covered too. Dialogs and
  // popovers are tested in drop_if_unblocked only.
  if (window.file_operations_running()) {
    result = DropRefusal::OperationRunning;
  } else {
    switch (destination.kind) {
      case DropDestination::Kind::Folder:
        result = destination.address.empty() ? DropRefused(DropRefusal::NoDestination)
                                             : plan_folder_drop(window, std::move(addresses), destination.address, code);
        break;
      case DropDestination::Kind::Program: {
        auto checked = check_dropped_items(std::move(addresses));
        if (!checked) {
          result = checked.error();
        } else if (destination.program) {
          run_program_drop(window, *destination.program, std::move(*checked));
        }
        break;
      }
      case DropDestination::Kind::RecycleBin: {
        // Must come before check_dropped_items, which would answer a bin item with NotFiles
        // instead of this more exact reason.
        if (std::ranges::any_of(addresses, [](const std::string& a) { return is_top_level_trash_item(a); })) {
          result = DropRefusal::AlreadyInRecycleBin;
          break;
        }
        auto checked = check_dropped_items(std::move(addresses));
        if (!checked) {
          result = checked.error();
        } else if (!destination_places(window, *checked).empty()) {
          // A single drive among the items refuses them all; nothing is deleted.
          result = DropRefusal::DriveToRecycleBin;
        } else {
          delete_items_task(window, std::move(*checked));
        }
        break;
      }
      case DropDestination::Kind::SidebarPlace:
        // A drive without a mount is mounted on the road of finish_item_drop only.
        result = DropRefusal::NoDestination;
        break;
      case DropDestination::Kind::QuickAccessPin: {
        auto checked = check_pin_items(addresses);
        if (!checked) result = checked.error();
        // A pin under way takes no second one, and says nothing about it.
        else if (!pin_in_progress(window)) pin_dropped(window, std::move(*checked), destination.pin_before);
        break;
      }
      case DropDestination::Kind::NewTab: {
        auto checked = check_dropped_items(std::move(addresses));
        if (!checked) result = checked.error();
        else open_dropped_folders_task(window, std::move(*checked), destination.from_other_program);
        break;
      }
    }
  }
  // The branches above only set `result`, so each refusal gives one toast. None shows nothing and
  // counts as success.
  toast_refusal(window, result);
  return result.reason == DropRefusal::None;
}

bool drop_if_unblocked(BrowserWindow& window, std::vector<std::string> addresses, const DropDestination& destination,
                       DropActionCode code) {
  if (const DropRefusal blocked = drop_blocked_by_dialog(window); blocked != DropRefusal::None) {
    window.show_toast(drop_refusal_text(blocked));
    return false;
  }
  return perform_drop(window, std::move(addresses), destination, code);
}

void mount_then_drop_task(BrowserWindow& window, std::vector<std::string> addresses, const DropDestination& destination,
                          DropActionCode code) {
  if (destination.kind != DropDestination::Kind::SidebarPlace) {
    drop_if_unblocked(window, std::move(addresses), destination, code);
    return;
  }
  // Only the addresses and the code are captured, since the mounted root replaces the volume's key
  // as the destination.
  mount_volume_root(window, destination.address,
                    [addresses = std::move(addresses), code](BrowserWindow& w, std::string root) mutable {
                      // The window is tested now rather than before mounting, because a dialog or
                      // an operation may have started in the meantime.
                      drop_if_unblocked(w, std::move(addresses), DropDestination{DropDestination::Kind::Folder, std::move(root)},
                                        code);
                    });
}

}  // namespace tw
