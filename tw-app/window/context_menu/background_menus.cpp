/*
 * Assembles the entry lists for empty space, archive folders and the recycle bin as plain MenuItem
 * values; showing them is left to the caller. Small makers at the top build entries that several
 * menus share, the public builders group them into sections, and join_menu_sections sets the
 * separators where a section may turn out empty. Submenus and undo and redo labels come ready from
 * the caller. No state is kept between calls, but several builders depend on the entry order of
 * background_menu_view_section.
 */
#include "tw-app/window/context_menu/background_menus.hpp"

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/context_menu/entry_builders.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

using A = WindowAction;

// Takes the entry by value so that a fresh menu_entry can be wrapped in place. Only the
// accel_label text is set; no key is bound here.
MenuItem with_accel(MenuItem e, const char* accel) {
  e.accel_label = accel;
  return e;
}

// The submenu is a copy when it comes from a const BackgroundSubmenus, so one struct can serve
// several calls for the same menu.
MenuItem submenu_entry(const char* label, const char* glyph, A action, std::vector<MenuItem> submenu) {
  MenuItem e = menu_entry(label, glyph, action);
  e.submenu = std::move(submenu);
  return e;
}

// View, Sort by, Group by (the menus without New).
std::vector<MenuItem> view_sort_group(const BackgroundSubmenus& s) {
  // New is dropped by position, so it has to stay last in background_menu_view_section. What
  // remains is View at 0, Sort by at 1 and Group by at 2.
  std::vector<MenuItem> v = background_menu_view_section(s);
  v.pop_back();
  return v;
}

MenuItem refresh_entry() { return with_accel(menu_entry("Refresh", "ArrowClockwise", A::Refresh), "F5"); }
MenuItem extract_all_entry() { return menu_entry("Extract all\u2026", "ExtractAll", A::ExtractAll); }
MenuItem empty_bin_entry() { return menu_entry("Empty Recycle Bin", "DeleteDismiss", A::EmptyRecycleBin); }

// The label says Delete, but the action carried is Trash.
MenuItem delete_entry() { return with_accel(menu_entry("Delete", "Delete", A::Trash), "Delete"); }

// Moves the entries out of its own parameter: a caller's list is emptied only if it was passed
// with std::move.
void append(std::vector<MenuItem>& out, std::vector<MenuItem> more) {
  for (MenuItem& e : more) out.push_back(std::move(e));
}

}  // namespace

std::vector<MenuItem> background_menu_view_section(const BackgroundSubmenus& s) {
  // Keep this order: besides view_sort_group, two builders fetch New with back(), and the Home
  // page refuses Sort by and Group by by index.
  return {submenu_entry("View", "Grid", A::ShowViewMenu, s.view),
          submenu_entry("Sort by", "ArrowSort", A::ShowSortMenu, s.sort),
          submenu_entry("Group by", "TextBulletList", A::GroupBy, s.group),
          submenu_entry("New", "Add", A::ShowNewMenu, s.create)};
}

std::vector<MenuItem> background_menu_edit_section() {
  return {with_accel(menu_entry("Paste", "ClipboardPaste", A::Paste), "Ctrl+V"),
          with_accel(menu_entry("New folder", "FolderAdd", A::NewFolder), "Ctrl+Shift+N")};
}

std::vector<MenuItem> undo_redo_entries(const UndoRedoLabels& labels) {
  std::vector<MenuItem> out;
  // A missing label leaves its entry out, so the result has zero to two entries, Undo first. With
  // neither label the list is empty and join_menu_sections drops it.
  if (labels.undo) out.push_back(with_accel(MenuItem::create(*labels.undo, "Undo", A::Undo), "Ctrl+Z"));
  if (labels.redo) out.push_back(with_accel(MenuItem::create(*labels.redo, "Redo", A::Redo), "Ctrl+Y"));
  return out;
}

std::vector<MenuItem> join_menu_sections(std::vector<std::vector<MenuItem>> sections) {
  std::vector<MenuItem> out;
  for (std::vector<MenuItem>& section : sections) {
    if (section.empty()) continue;
    // The separator goes in front of a non-empty section once something is already in the output.
    // Sections {A, B}, {} and {C} give A, B, separator, C.
    if (!out.empty()) out.push_back(MenuItem::make_separator());
    append(out, std::move(section));
  }
  return out;
}

std::vector<MenuItem> folder_background_menu(const std::string& undo_label, const std::string& redo_label,
                                             std::span<const AppRecord> folder_apps,
                                             const BackgroundSubmenus& s, bool own_commands) {
  std::vector<MenuItem> view = view_sort_group(s);
  view.push_back(refresh_entry());
  std::vector<MenuItem> edit{with_accel(menu_entry("Paste", "ClipboardPaste", A::Paste), "Ctrl+V")};
  // Both labels are plain strings here, so both optionals are filled and Undo and Redo are both
  // added, unlike in the builders that take UndoRedoLabels.
  append(edit, undo_redo_entries({undo_label, redo_label}));
  std::vector<MenuItem> open{menu_entry("Open in Terminal", "WindowConsole", A::OpenInTerminal)};
  std::vector<MenuItem> own;
  if (own_commands) {
    // At most four applications are listed, in the order given: with six records, 0 to 3 get an
    // entry and the rest are left to "Open folder with…".
    for (std::size_t i = 0; i < folder_apps.size() && i < 4; ++i) {
      open.push_back(open_with_app_item(folder_apps[i]));
    }
    open.push_back(menu_entry("Open folder with\u2026", "OpenWith", A::OpenWith));
    own.push_back(menu_entry("Pin this folder", "Pin", A::PinFolder));
    MenuItem cache = menu_entry("Cache this folder for search", "Search", A::CacheFolder);
    // The check mark is tied to the action's state, so no on or off value has to be passed in for
    // this entry.
    cache.check = MenuCheck::FromActionState;
    own.push_back(std::move(cache));
    own.push_back(menu_entry("Calculate folder sizes", "HardDrive", A::CalculateFolderSizes));
    own.push_back(menu_entry("Previous versions", "History", A::PreviousVersions));
  }
  // view_sort_group has already removed New from the first section; it is taken from a second
  // build of the list to stand in a section of its own.
  std::vector<MenuItem> create{background_menu_view_section(s).back()};
  // Without own_commands the own section is empty, and joining drops it together with its
  // separator.
  return join_menu_sections({std::move(view), std::move(edit), std::move(open), std::move(create),
                             std::move(own), {properties_entry()}});
}

BuiltMenu compact_background_menu(const UndoRedoLabels& labels, const BackgroundSubmenus& s) {
  std::vector<MenuItem> second = undo_redo_entries(labels);
  // In this look New shares a section with Undo, Redo and Properties. That section is never empty,
  // even without labels.
  second.push_back(background_menu_view_section(s).back());
  second.push_back(properties_entry());
  BuiltMenu menu;
  menu.entries = join_menu_sections({view_sort_group(s), std::move(second),
                                     {menu_entry("Open in Terminal", "WindowConsole", A::OpenInTerminal)},
                                     {show_more_options_entry()}});
  // Paste goes into the strip only; the entries of this look do not repeat it.
  MenuItem paste = with_accel(menu_entry("Paste", "ClipboardPaste", A::Paste), "Ctrl+V");
  paste.availability = MenuAvailability::StripOnlyWhenEnabled;
  menu.strip.push_back(std::move(paste));
  return menu;
}

std::vector<MenuItem> special_page_background_menu(SpecialPage page, const UndoRedoLabels& labels,
                                                   bool system_info_app, const BackgroundSubmenus& s,
                                                   bool compact) {
  std::vector<MenuItem> first = view_sort_group(s);
  std::vector<MenuItem> more;
  // Stays empty in the classic look, so each page can pass it to the join without testing compact
  // again.
  if (compact) more.push_back(show_more_options_entry());
  switch (page) {
    case SpecialPage::Home: {
      // Home keeps Sort by and Group by in the list but refuses them. The indexes follow the order
      // left by view_sort_group.
      first[1].availability = MenuAvailability::Refused;
      first[2].availability = MenuAvailability::Refused;
      return join_menu_sections({std::move(first), undo_redo_entries(labels), std::move(more)});
    }
    case SpecialPage::ThisPc: {
      std::vector<MenuItem> second{menu_entry("Add a network location", "AddNetworkLocation", A::AddNetworkLocation)};
      append(second, undo_redo_entries(labels));
      if (system_info_app) second.push_back(menu_entry("Properties", "Wrench", A::SystemProperties));
      return join_menu_sections({std::move(first), std::move(second), std::move(more)});
    }
    case SpecialPage::Network:
      // The Network page has no Undo or Redo: the labels are ignored here.
      return join_menu_sections({std::move(first), std::move(more)});
  }
  // Reached only with a value outside the enumeration, which gives an empty menu.
  return {};
}

// The separators can be written by hand because every group has at least one entry. The editable
// flag decides only Rename; without it Delete stands alone in its group.
std::vector<MenuItem> archive_items_menu(bool editable) {
  std::vector<MenuItem> m;
  m.push_back(with_accel(menu_entry("Open", "Open", A::Open), "Enter"));
  m.push_back(MenuItem::make_separator());
  m.push_back(with_accel(menu_entry("Cut", "Cut", A::Cut), "Ctrl+X"));
  m.push_back(with_accel(menu_entry("Copy", "Copy", A::Copy), "Ctrl+C"));
  m.push_back(with_accel(menu_entry("Copy as path", "CopyTo", A::CopyPath), "Ctrl+Shift+C"));
  m.push_back(MenuItem::make_separator());
  m.push_back(delete_entry());
  if (editable) m.push_back(with_accel(menu_entry("Rename", "Rename", A::Rename), "F2"));
  m.push_back(MenuItem::make_separator());
  m.push_back(extract_all_entry());
  m.push_back(MenuItem::make_separator());
  m.push_back(properties_entry());
  return m;
}

std::vector<MenuItem> archive_background_menu(bool editable) {
  std::vector<MenuItem> m{extract_all_entry(), refresh_entry()};
  if (editable) {
    // Added together with the edit section, so a read-only archive gets no separator at the end.
    m.push_back(MenuItem::make_separator());
    append(m, background_menu_edit_section());
  }
  return m;
}

std::vector<MenuItem> compact_archive_background_menu(const UndoRedoLabels& labels, const BackgroundSubmenus& s,
                                                      bool editable) {
  std::vector<MenuItem> first = view_sort_group(s);
  first.push_back(refresh_entry());
  std::vector<MenuItem> third{extract_all_entry()};
  append(third, undo_redo_entries(labels));
  // A read-only archive passes an empty section, which the join drops. Its type is spelled out
  // because both branches of the conditional need a common type.
  return join_menu_sections({std::move(first), editable ? background_menu_edit_section() : std::vector<MenuItem>{},
                             std::move(third), {show_more_options_entry()}});
}

std::vector<MenuItem> recycle_bin_items_menu(bool one_selected) {
  MenuItem properties = properties_entry();
  // With several items selected Properties stays visible but is refused, with this text as the
  // reason.
  if (!one_selected) properties.refuse(translate("Select only one item for this command."));
  return {menu_entry("Restore", "ArrowCounterclockwise", A::Restore),
          MenuItem::make_separator(),
          with_accel(menu_entry("Cut", "Cut", A::Cut), "Ctrl+X"),
          MenuItem::make_separator(),
          delete_entry(),
          MenuItem::make_separator(),
          std::move(properties)};
}

BuiltMenu compact_recycle_bin_items_menu(const ItemMenuContext& context) {
  const std::string restore_first = translate("Restore the item to compress or share it.");
  BuiltMenu menu;
  // The share entry is optional. When there is one it is refused before it is added, with the same
  // reason as the compress entry below.
  if (auto share = share_with_submenu(context)) {
    share->refuse(restore_first);
    menu.entries.push_back(std::move(*share));
  }
  menu.entries.push_back(menu_entry("Restore", "ArrowCounterclockwise", A::Restore));
  MenuItem compress = compress_to_submenu();
  compress.refuse(restore_first);
  menu.entries.push_back(std::move(compress));
  menu.entries.push_back(properties_entry());
  menu.entries.push_back(MenuItem::make_separator());
  menu.entries.push_back(show_more_options_entry());
  // Only the cut entry of the ordinary edit items is used; the others are discarded.
  menu.strip.push_back(edit_menu_items(context).cut);
  menu.strip.push_back(delete_entry());
  return menu;
}

std::vector<MenuItem> recycle_bin_background_menu(const UndoRedoLabels& labels, const BackgroundSubmenus& s) {
  std::vector<MenuItem> first = view_sort_group(s);
  first.push_back(refresh_entry());
  std::vector<MenuItem> second{empty_bin_entry()};
  append(second, undo_redo_entries(labels));
  return join_menu_sections({std::move(first), std::move(second), {properties_entry()}});
}

std::vector<MenuItem> compact_recycle_bin_background_menu(const UndoRedoLabels& labels,
                                                          const BackgroundSubmenus& s) {
  std::vector<MenuItem> first = view_sort_group(s);
  first.push_back(refresh_entry());
  std::vector<MenuItem> second{empty_bin_entry()};
  append(second, undo_redo_entries(labels));
  // Properties joins the second section here, where the classic menu gives it a section of its
  // own; the last section is taken by "Show more options".
  second.push_back(properties_entry());
  return join_menu_sections({std::move(first), std::move(second), {show_more_options_entry()}});
}

bool address_allows_terminal(std::string_view address) {
  // Tested on the raw prefix, before the address is parsed, so file addresses never depend on
  // address_scheme.
  if (address.starts_with("file:")) return true;
  auto scheme = address_scheme(address);
  if (!scheme) return false;
  switch (location_scheme_kind(scheme->scheme)) {
    // A bare SMB server has no folder to start in, so only an address that goes on to a share
    // passes. An address without a scheme, or of a kind not listed here, is refused.
    case SchemeKind::Smb: return !is_smb_server_address(address);
    case SchemeKind::Server: return true;
    default: return false;
  }
}

void refuse_terminal_entries(std::vector<MenuItem>& menu) {
  // Only the list passed in is walked; entries inside submenus keep their availability.
  for (MenuItem& e : menu)
    if (!e.separator && e.is_window_action("open-in-terminal")) e.availability = MenuAvailability::Refused;
}

}  // namespace tw
