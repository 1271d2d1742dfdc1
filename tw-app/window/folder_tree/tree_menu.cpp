/*
 * Builds menu entries for folder tree rows, places and the sidebar, each pairing a translated
 * label and a glyph with a window action. The address or option name an entry acts on travels as
 * the action's string parameter. For a tree row, folder_tree_menu_flags first works out what the
 * address permits, and folder_tree_menu then turns those flags and the current options into the
 * list. An entry that does not apply is mostly kept and marked refused, so the menu keeps its
 * shape from row to row.
 */
#include "tw-app/window/folder_tree/tree_menu.hpp"

#include <gtk/gtk.h>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

MenuItem with_address(MenuItem item, const std::string& address) {
  item.target = MenuItem::make_parameter(g_variant_new_string(address.c_str()));
  return item;
}

MenuItem entry(const char* label, const char* glyph, WindowAction action, const std::string& address) {
  return with_address(MenuItem::create(translate(label), glyph, action), address);
}

// Can only take availability away: with allowed true the item passes through as it came, including
// any refusal it already had.
MenuItem refused_unless(MenuItem item, bool allowed) {
  if (!allowed) item.availability = MenuAvailability::Refused;
  return item;
}

// All the tree's options share the FolderTreeOption action, so the name in the target is what
// tells them apart. The check mark is fixed from the value passed in, which means a menu shows the
// options as they were when it was built.
MenuItem option(const char* label, const char* glyph, const char* name, bool on) {
  MenuItem item = MenuItem::create(translate(label), glyph, WindowAction::FolderTreeOption);
  item.target = MenuItem::make_parameter(g_variant_new_string(name));
  item.set_fixed_check(on);
  return item;
}

// Location entries (history lists, places) show no action icon of their own.
MenuItem as_location_entry(MenuItem item) {
  item.action_icon = false;
  return item;
}

}  // namespace

bool folder_tree_can_copy(const std::string& address) {
  if (is_special_or_virtual_location(address)) return false;
  return !is_smb_server_or_share(address);
}

bool folder_tree_paste_allowed(BrowserWindow& window, const std::string& address) {
  // The jobs rule: four running jobs refuse, and while any runs only copied files paste.
  const FileCommandState state =
      FileCommandState::with_jobs(command_context(window), FileCommand::PasteInto, running_job_count(window));
  if (state.clipboard != ClipboardContentKind::Files && state.clipboard != ClipboardContentKind::Picture) return false;
  if (state.running) return false;
  // The location is asked last, once the clipboard and the running jobs have let the paste
  // through.
  return location_accepts_new_items(window_snapshot_sources(window), address);
}

FolderTreeMenuFlags folder_tree_menu_flags(BrowserWindow& window, const std::string& address, bool root_row) {
  FolderTreeMenuFlags flags;
  flags.can_copy = folder_tree_can_copy(address);
  // Built on can_copy, so what cannot be copied cannot be cut, renamed or deleted either. A root
  // row with an ordinary folder address gets can_copy true and can_change false: Copy stays usable
  // while Cut, Rename and both deletes are refused.
  flags.can_change = flags.can_copy && !root_row;
  flags.can_paste = folder_tree_paste_allowed(window, address);
  return flags;
}

std::vector<MenuItem> folder_tree_menu(const std::string& a, const FolderTreeMenuFlags& f, const FolderTreeOptions& o) {
  return {
      entry("Open in new tab", "NewWindow", WindowAction::OpenTab, a),
      entry("Open in new window", "NewWindow", WindowAction::OpenWindow, a),
      MenuItem::make_separator(),
      refused_unless(entry("Cut", "Cut", WindowAction::CutFolder, a), f.can_change),
      refused_unless(entry("Copy", "Copy", WindowAction::CopyFolder, a), f.can_copy),
      refused_unless(entry("Paste", "ClipboardPaste", WindowAction::PasteIntoFolder, a), f.can_paste),
      refused_unless(entry("Rename\u2026", "Rename", WindowAction::RenameFolder, a), f.can_change),
      refused_unless(entry("Delete", "Delete", WindowAction::TrashFolder, a), f.can_change),
      refused_unless(entry("Delete permanently", "DeleteDismiss", WindowAction::DeleteFolder, a), f.can_change),
      MenuItem::make_separator(),
      entry("Open in Terminal", "tw-window-console-20-symbolic", WindowAction::OpenInTerminalOf, a),
      entry("Properties", "tw-info-20-symbolic", WindowAction::PropertiesOf, a),
      MenuItem::make_separator(),
      option("Show hidden folders", "Eye", "show-hidden", o.show_hidden),
      option("Limit to home folder", "Home", "limit-to-home", o.limit_to_home),
      option("Scroll to the folder shown", "tw-arrow-down-20-symbolic", "auto-scroll", o.auto_scroll),
      expand_to_current_entry(o),
  };
}

MenuItem expand_to_current_entry(const FolderTreeOptions& options) {
  return as_location_entry(option("Expand to current folder", "tw-chevron-down-16-symbolic", "expand-to-current", options.expand_to_current));
}

// Both entries are returned in every case, and one that does not apply is refused with a text that
// says why. A removable drive is renamed through RenameDrive; for other places the entry names
// RenameFolder but is refused.
std::vector<MenuItem> place_copy_rename_entries(const std::string& address, bool removable_drive) {
  MenuItem copy = entry("Copy", "Copy", WindowAction::CopyFolder, address);
  copy.accel_label = "Ctrl+C";
  if (is_device_location(address)) copy.refuse(translate("A phone or camera cannot be copied. Open it and select what to copy."));
  MenuItem rename = removable_drive ? entry("Rename", "Rename", WindowAction::RenameDrive, address)
                                    : entry("Rename", "Rename", WindowAction::RenameFolder, address);
  if (!removable_drive) rename.refuse(translate("Only a removable drive can be renamed here."));
  return {std::move(copy), std::move(rename)};
}

// Takes the list by value and hands it back, so callers must use the result. With add false
// nothing is appended, not even the separator.
std::vector<MenuItem> append_more_options_entry(std::vector<MenuItem> entries, bool add, WindowAction action) {
  if (!add) return entries;
  entries.push_back(MenuItem::make_separator());
  entries.push_back(MenuItem::create(translate("Show more options"), "tw-expand-up-right-20-symbolic", action));
  return entries;
}

MenuItem open_in_terminal_entry(const std::string& address) {
  MenuItem item = entry("Open in Terminal", "tw-window-console-20-symbolic", WindowAction::OpenInTerminalOf, address);
  bool enabled = address.starts_with("file:");
  if (auto scheme = address_scheme(address)) {
    const SchemeKind kind = location_scheme_kind(scheme->scheme);
    // The file: test is kept by the "or", so the scheme can only widen the answer. An SMB address
    // passes unless it names just the server, and an address without a scheme stays refused.
    enabled = enabled || (kind == SchemeKind::Smb && !is_smb_server_address(address)) || kind == SchemeKind::Server;
  }
  if (!enabled) item.availability = MenuAvailability::Refused;
  return item;
}

// The entry offers the opposite of the present state: a pinned address gets Unpin, another gets
// PinLocation.
MenuItem pin_entry(const std::string& address, bool pinned) {
  return as_location_entry(pinned ? entry("Unpin from Quick access", "Pin", WindowAction::Unpin, address)
                                  : entry("Pin to Quick access", "Pin", WindowAction::PinLocation, address));
}

}  // namespace tw
