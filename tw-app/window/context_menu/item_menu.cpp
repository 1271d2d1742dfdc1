/*
 * Turns an ItemMenuContext into the MenuItem lists of a context menu. Small builders return one
 * entry, an optional entry or a list, and an empty result means the command does not fit the item.
 * item_context_menu and gallery_item_compact_menu call them in display order, many through the
 * append overloads, so the order of statements is the order of the entries. A command that does
 * not apply is either left out this way or kept and marked as refused, through rule_r, rule_w or
 * refuse. The context is only read, and nothing is kept between calls.
 */
#include "tw-app/window/context_menu/item_menu.hpp"

#include <array>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/context_menu/entry_builders.hpp"
#include "tw-app/window/send_to/send_to_menu.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

using A = WindowAction;
constexpr std::array<TagColour, 7> kAllColours = {TagColour::Red,  TagColour::Orange, TagColour::Yellow,
                                                  TagColour::Green, TagColour::Blue,  TagColour::Purple,
                                                  TagColour::Gray};

// Archives count as files: only ItemClass::Folder is excluded, so an archive can also get the Open
// with and share entries.
bool is_file(const ItemMenuContext& c) { return c.item_class != ItemClass::Folder; }

// rule_r and rule_w both leave the decision to menu_item_refusal and differ only in the flag
// passed last. Open in new window goes through rule_r, Open in Terminal through rule_w.
MenuItem rule_r(MenuItem e, const ItemMenuContext& c) { return menu_item_refusal(std::move(e), c, false); }
MenuItem rule_w(MenuItem e, const ItemMenuContext& c) { return menu_item_refusal(std::move(e), c, true); }

// Sets only the text shown beside the entry; no key is bound here.
MenuItem with_accel(MenuItem e, const char* accel) {
  e.accel_label = accel;
  return e;
}

// Takes the list by value: a temporary is moved through, while a named vector is copied unless the
// caller moves it, as item_context_menu does with its secondary list.
void append(std::vector<MenuItem>& out, std::vector<MenuItem> more) {
  for (MenuItem& e : more) out.push_back(std::move(e));
}
// An empty optional adds nothing, so callers can append conditional entries without testing them
// first.
void append(std::vector<MenuItem>& out, std::optional<MenuItem> e) {
  if (e) out.push_back(std::move(*e));
}

MenuItem open_entry(const ItemMenuContext& c) { return open_menu_item(c.in_previous_version, is_file(c)); }

MenuItem copy_path_entry() { return with_accel(menu_entry("Copy as path", "CopyTo", A::CopyPath), "Ctrl+Shift+C"); }

// The result is empty when the context says tags cannot be shown. A caller that wants a separator
// before the entry must test the result first, or the separator would stand alone.
std::optional<MenuItem> tags_entry(const ItemMenuContext& c) {
  if (!c.show_colour_tags) return std::nullopt;
  MenuItem tags = menu_entry("Tags", "Tag", A::ToggleColourTag);
  colour_tag_entries(kAllColours, c.colour_tags, tags.submenu);
  return tags;
}

// The whole selection counts, not just the clicked item: a file clicked while a folder is also
// selected gets no Share.
bool share_offered(const ItemMenuContext& c) { return c.not_picker && is_file(c) && !c.selection_has_folder; }

MenuItem terminal_entry(const ItemMenuContext& c) {
  return rule_w(menu_entry("Open in Terminal", "WindowConsole", A::OpenInTerminal), c);
}

std::vector<MenuItem> application_entries(const ItemMenuContext& c) {
  return app_open_entries(c, c.editor_app, c.open_in_apps);
}

}  // namespace

MenuItem show_more_options_entry() { return menu_entry("Show more options", "ExpandUpRight", A::ShowMoreOptions); }

MenuItem properties_entry() { return with_accel(menu_entry("Properties", "Wrench", A::Properties), "Alt+Enter"); }

// Files and archives get an empty list. A single folder passes its address to OpenTab; a larger
// selection uses OpenSelectionInTabs, which carries no address.
std::vector<MenuItem> open_in_new_tab_menu_items(const ItemMenuContext& c) {
  if (c.item_class != ItemClass::Folder) return {};
  std::vector<MenuItem> out;
  if (c.single)
    out.push_back(menu_entry_with_target("Open in new tab", "OpenInNewTab", A::OpenTab, c.address));
  else
    out.push_back(menu_entry("Open in new tabs", "Add", A::OpenSelectionInTabs));
  out.push_back(rule_r(menu_entry_with_target("Open in new window", "OpenInNewWindow", A::OpenWindow, c.address), c));
  out.push_back(rule_r(menu_entry("Pin to Quick access", "Pin", A::PinSelected), c));
  return out;
}

std::vector<MenuItem> open_file_location_menu_items(const ItemMenuContext& c) {
  if (!c.outside_its_folder) return {};
  // For a link with the program's own commands turned off, the location entries lead to the link's
  // target. compare_and_target_menu_items tests the same condition, so change the two together.
  const bool target = c.is_link && !c.own_menu_commands;
  const std::array<std::tuple<const char*, const char*, A>, 3> rows = {{
      {"Open file location", "Folder", A::OpenFileLocation},
      {"Open file location in new tab", "Add", A::OpenFileLocationInTab},
      {"Open file location in new window", "NewWindow", A::OpenFileLocationInWindow},
  }};
  std::vector<MenuItem> out;
  for (const auto& [label, glyph, action] : rows) out.push_back(rule_r(menu_entry(label, glyph, target ? A::ShowTarget : action), c));
  return out;
}

std::vector<MenuItem> extract_menu_items(const ItemMenuContext& c) {
  if (c.item_class != ItemClass::Archive) return {};
  std::vector<MenuItem> out{rule_r(menu_entry("Extract all\u2026", "ExtractAll", A::ExtractAll), c)};
  if (c.own_menu_commands) out.push_back(rule_r(menu_entry("Extract here", "FolderZip", A::ExtractHere), c));
  return out;
}

std::vector<MenuItem> compare_and_target_menu_items(const ItemMenuContext& c) {
  std::vector<MenuItem> out;
  if (c.own_menu_commands && c.compare_available) out.push_back(menu_entry("Compare files", "DocumentCopy", A::CompareFiles));
  // Left out when open_file_location_menu_items already offers ShowTarget, which avoids a second
  // "Open file location". Example with own commands off: a link in search results gets nothing
  // here, while the same link seen in its own folder gets "Open file location" from here, because
  // the other builder returns an empty list there.
  if (c.is_link && !(!c.own_menu_commands && c.outside_its_folder)) {
    out.push_back(rule_r(c.own_menu_commands ? menu_entry("Show target", "Open", A::ShowTarget)
                                             : menu_entry("Open file location", "Folder", A::ShowTarget),
                         c));
  }
  return out;
}

// Receivers are collected first and the parent entry is made only if there is at least one, so the
// submenu is never empty. Without Bluetooth, mail or phones the result is nullopt.
std::optional<MenuItem> share_with_submenu(const ItemMenuContext& c) {
  if (!is_file(c) || c.selection_has_folder) return std::nullopt;
  std::vector<MenuItem> entries;
  if (c.bluetooth_available) entries.push_back(menu_entry("Bluetooth device", "Bluetooth", A::SendToBluetooth));
  if (c.mail_available) entries.push_back(menu_entry("Mail recipient", "Mail", A::Share));
  for (const PhoneRecord& phone : c.phones) {
    MenuItem e = MenuItem::create(phone.name, "Phone", A::SendToPhone);  // the device's name, as plain text
    // The device id travels as the action's parameter, so two phones with the same name still lead
    // to different devices.
    e.target = MenuItem::make_parameter(g_variant_new_string(phone.device_id.c_str()));
    entries.push_back(std::move(e));
  }
  if (entries.empty()) return std::nullopt;
  MenuItem share = menu_entry("Share with", "Share", A::SendTo);
  share.submenu = std::move(entries);
  return share;
}

std::optional<MenuItem> bulk_rename_menu_item(const ItemMenuContext& c) {
  // These conditions hide the command altogether. A previous version does not: there the entry
  // stays visible but refused, with the reason attached.
  if (c.single || !c.own_menu_commands || !c.advanced_bulk_rename || c.in_recent) return std::nullopt;
  MenuItem e = menu_entry("Bulk rename\u2026", "Rename", A::BulkRename);
  if (c.extra_keyboard_shortcuts) e.accel_label = "Ctrl+Shift+F2";
  if (c.in_previous_version) e.refuse(translate("Items in a previous version are read-only."));
  return e;
}

// The entries are made together so that the compact, classic and gallery menus show the same
// labels and key hints. Callers choose the ones they need.
EditEntries edit_menu_items(const ItemMenuContext& c) {
  const bool one_folder = c.single && c.item_class == ItemClass::Folder;
  // Pasting into one folder carries that folder's address and shows no key hint; Ctrl+V belongs to
  // the plain Paste entry.
  MenuItem paste = one_folder ? menu_entry_with_target("Paste", "ClipboardPaste", A::PasteInto, c.address)
                              : with_accel(menu_entry("Paste", "ClipboardPaste", A::Paste), "Ctrl+V");
  // delete_label was already chosen and translated by delete_menu_label, so it is used as it
  // stands.
  MenuItem remove = MenuItem::create(c.delete_label, "Delete", A::Trash);
  remove.accel_label = "Delete";
  return EditEntries{with_accel(menu_entry("Cut", "Cut", A::Cut), "Ctrl+X"),
                     with_accel(menu_entry("Copy", "Copy", A::Copy), "Ctrl+C"), std::move(paste),
                     with_accel(menu_entry("Rename", "Rename", A::Rename), "F2"), std::move(remove)};
}

// Builds one of three shapes: a short list for an SMB server in the compact look, the full compact
// menu with its strip, or the classic menu. The first two return early, and the classic one leaves
// the strip empty.
BuiltMenu item_context_menu(const ItemMenuContext& c, bool compact) {
  BuiltMenu menu;
  std::vector<MenuItem>& m = menu.entries;
  // Kept const and copied from, so a change made for the strip, such as the availability of Paste,
  // does not touch the shared set.
  const EditEntries edit = edit_menu_items(c);
  const bool one_folder = c.single && c.item_class == ItemClass::Folder;

  // Must come before the general compact branch, which would otherwise add file commands such as
  // Compress to and Copy as path. The strip stays empty.
  if (compact && c.smb == SmbKind::Server) {
    m.push_back(open_entry(c));
    append(m, open_in_new_tab_menu_items(c));
    m.push_back(menu_entry("Create shortcut", "Link", A::SendToDesktop));
    m.push_back(MenuItem::make_separator());
    m.push_back(show_more_options_entry());
    return menu;
  }

  if (compact) {
    m.push_back(open_entry(c));
    append(m, extract_menu_items(c));
    append(m, mount_disk_image_item(c));
    if (is_file(c) && c.single) m.push_back(open_with_submenu(c));
    append(m, open_in_new_tab_menu_items(c));
    append(m, share_with_submenu(c));
    append(m, open_file_location_menu_items(c));
    append(m, favorites_menu_item(c));
    append(m, compare_and_target_menu_items(c));
    m.push_back(compress_to_submenu());
    m.push_back(copy_path_entry());
    append(m, tags_entry(c));
    m.push_back(properties_entry());
    // Collected in a separate list so that the separator is added only when something follows it.
    // A plain file without application, bulk rename or disk usage entries goes straight to the
    // last separator.
    std::vector<MenuItem> secondary = application_entries(c);
    if (c.item_class == ItemClass::Folder) secondary.push_back(terminal_entry(c));
    append(secondary, bulk_rename_menu_item(c));
    if (c.disk_usage_analyzer) secondary.push_back(analyze_disk_usage_item(c));
    if (!secondary.empty()) {
      m.push_back(MenuItem::make_separator());
      append(m, std::move(secondary));
    }
    m.push_back(MenuItem::make_separator());
    m.push_back(show_more_options_entry());

    std::vector<MenuItem>& s = menu.strip;
    std::optional<MenuItem> share;
    if (share_offered(c)) share = menu_entry("Share", "Share", A::Share);
    // Only the strip is cut short for Recent: it gets Copy and, where offered, Share, without Cut,
    // Rename or Delete. The entry list is already complete at this point.
    if (c.in_recent) {
      s.push_back(edit.copy);
      append(s, share);
      return menu;
    }
    s.push_back(edit.cut);
    s.push_back(edit.copy);
    if (one_folder) {
      MenuItem paste = edit.paste;
      // Set on a copy because this availability is meant for the strip alone.
      paste.availability = MenuAvailability::StripOnlyWhenEnabled;
      s.push_back(std::move(paste));
    }
    s.push_back(edit.rename);
    append(s, share);
    s.push_back(edit.remove);
    return menu;
  }

  // Classic look.
  m.push_back(open_entry(c));
  append(m, open_file_location_menu_items(c));
  append(m, extract_menu_items(c));
  append(m, mount_disk_image_item(c));
  append(m, application_entries(c));
  append(m, open_in_new_tab_menu_items(c));
  append(m, favorites_menu_item(c));
  if (c.item_class == ItemClass::Folder) m.push_back(terminal_entry(c));
  append(m, compare_and_target_menu_items(c));
  append(m, open_with_menu_entry(c));
  m.push_back(MenuItem::make_separator());
  m.push_back(copy_path_entry());
  if (share_offered(c)) m.push_back(menu_entry("Share", "Share", A::Share));
  m.push_back(rule_r(menu_entry("Restore previous versions", "History", A::PreviousVersions), c));
  m.push_back(MenuItem::make_separator());
  m.push_back(send_to_menu(c));
  m.push_back(MenuItem::make_separator());
  m.push_back(edit.cut);
  m.push_back(edit.copy);
  // As in the strip, Paste appears only for one selected folder, so the entry used is always the
  // paste-into form.
  if (one_folder) m.push_back(edit.paste);
  m.push_back(MenuItem::make_separator());
  m.push_back(menu_entry("Create shortcut", "Link", A::CreateShortcut));
  m.push_back(edit.remove);
  m.push_back(edit.rename);
  // Independent of the bulk rename entry below: with own commands and advanced bulk renaming on, a
  // selection of several items outside Recent shows both.
  if (!c.single && c.own_menu_commands) {
    MenuItem rename_items = menu_entry("Rename items\u2026", "Rename", A::RenameItems);
    if (c.in_previous_version) rename_items.refuse(translate("Items in a previous version are read-only."));
    m.push_back(std::move(rename_items));
  }
  append(m, bulk_rename_menu_item(c));
  // Duplicate is added unconditionally in this block, so the separator always has an entry after
  // it.
  if (c.own_menu_commands) {
    m.push_back(MenuItem::make_separator());
    m.push_back(menu_entry("Duplicate", "DocumentCopy", A::Duplicate));
    if (c.linux_file_manager_commands) {
      MenuItem e = menu_entry("New folder with selection", "FolderAdd", A::NewFolderWithSelection);
      if (c.extra_keyboard_shortcuts) e.accel_label = "Ctrl+Alt+N";
      m.push_back(std::move(e));
    }
    // Files only, since a folder already got its terminal entry further up with the same action.
    if (is_file(c))
      m.push_back(rule_w(menu_entry("Open containing folder in Terminal", "WindowConsole", A::OpenInTerminal), c));
    m.push_back(menu_entry("Compress to\u2026", "ZipFolder", A::CompressTo));
    if (c.item_class == ItemClass::Folder && c.smb != SmbKind::Server)
      m.push_back(menu_entry("Calculate folder size", "HardDrive", A::CalculateFolderSize));
    // The analyzer takes precedence over the external usage tool, so at most one disk usage entry
    // appears.
    if (c.disk_usage_analyzer)
      m.push_back(analyze_disk_usage_item(c));
    else if (c.disk_tool == DiskToolOffer::UsageTool)
      m.push_back(rule_r(menu_entry_with_target("Analyse disk usage", "HardDrive", A::AnalyseDiskUsage, c.address), c));
    // State 0 gives a checked entry, state 1 an unchecked one, and state 2 (files and folders that
    // cannot be cached) none.
    if (c.search_cache_state != 2) {
      MenuItem cache = menu_entry_with_target("Cache this folder for search", "Search", A::CacheFolderOf, c.address);
      cache.set_fixed_check(c.search_cache_state == 0);  // already a root
      m.push_back(std::move(cache));
    }
    if (c.smb != SmbKind::NotSmb)
      m.push_back(menu_entry_with_target("Sign out of server\u2026", "Eject", A::SignOut, c.address));
  }
  // The separator is added only once the entry is known to exist.
  if (auto tags = tags_entry(c)) {
    m.push_back(MenuItem::make_separator());
    m.push_back(std::move(*tags));
  }
  m.push_back(MenuItem::make_separator());
  m.push_back(properties_entry());
  return menu;
}

// Follows the compact layout but adds the picture commands and leaves out the tab, tag, terminal
// and application entries. The strip has neither Rename nor Paste.
BuiltMenu gallery_item_compact_menu(const ItemMenuContext& c) {
  BuiltMenu menu;
  std::vector<MenuItem>& m = menu.entries;
  m.push_back(open_entry(c));
  if (is_file(c) && c.single) m.push_back(open_with_submenu(c));
  append(m, share_with_submenu(c));
  m.push_back(menu_entry("Set as desktop background", "Image", A::SetAsBackground));
  m.push_back(menu_entry("Rotate right", "RotateMapRight", A::RotateRight));
  m.push_back(menu_entry("Rotate left", "RotateMapLeft", A::RotateLeft));
  append(m, open_file_location_menu_items(c));
  append(m, favorites_menu_item(c));
  m.push_back(compress_to_submenu());
  m.push_back(copy_path_entry());
  m.push_back(properties_entry());
  m.push_back(MenuItem::make_separator());
  m.push_back(show_more_options_entry());
  const EditEntries edit = edit_menu_items(c);
  menu.strip = {edit.cut, edit.copy};
  if (share_offered(c)) menu.strip.push_back(menu_entry("Share", "Share", A::Share));
  menu.strip.push_back(edit.remove);
  return menu;
}

}  // namespace tw
