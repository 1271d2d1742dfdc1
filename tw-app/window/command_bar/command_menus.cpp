/*
 * Builds the contents of the command bar's menus as plain lists of MenuItem, without touching a
 * widget. Small helpers make one entry each, and the public functions string these together with
 * separators and submenus and return a new list. Entries name window actions, and the marks on
 * choices and toggles follow the state of those actions, so the lists hold no current selection.
 * The one piece of shared state is the colour tag flag, which is read while the search menu is
 * being built.
 */
#include "tw-app/window/command_bar/command_menus.hpp"

#include <gio/gio.h>

#include <array>
#include <atomic>

#include "tw-app/folder_view/details/column_choice.hpp"
#include "tw-app/window/actions/action_params.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/window_pages/home_files.hpp"

namespace tw {
namespace {

// Atomic, so a read and a write from different threads do not race. It affects only menus built
// afterwards; one already built keeps or lacks its Tag list.
std::atomic<bool> g_colour_tags{true};

using Pairs = std::initializer_list<std::pair<const char*, const char*>>;

// Callers pass the untranslated label and the bare action name: "undo" becomes "win.undo". Text
// that comes from data, such as a drive's name, must not come through here, because it would be
// looked up in the catalogue.
MenuItem item(const char* label, const char* glyph, const char* action) {
  MenuItem entry;
  entry.label = translate(label);
  entry.glyph = glyph;
  entry.action = std::string("win.") + action;
  return entry;
}

// A choice among several: the mark shows while the action's state equals the target.
MenuItem choice(const char* label, const char* glyph, const char* action, const char* target) {
  // The target is a string variant, so the action must have a string state for the two to match:
  // with "sort" at "size", only the entry whose target is "size" is marked.
  MenuItem entry = item(label, glyph, action);
  entry.target = MenuItem::make_parameter(g_variant_new_string(target));
  entry.check = MenuCheck::FromActionState;
  return entry;
}

// A boolean action drawn without its icon: the mark shows while the action is on.
MenuItem state_toggle(const char* label, const char* glyph, const char* action) {
  // No target is set, unlike in choice(), so the mark rests on the boolean state alone.
  MenuItem entry = item(label, glyph, action);
  entry.show_icon = false;
  entry.check = MenuCheck::FromActionState;
  return entry;
}

// Avoids a separator at the top of a menu. It does not look at the last entry, so two calls with
// nothing added between them would give two separators in a row.
void separate(std::vector<MenuItem>& items) {
  if (!items.empty()) items.push_back(MenuItem::make_separator());
}

// What every sort menu has after its first keys: "More" with the rest, the two directions,
// then "Group by" with these keys.
void add_more_directions_and_groups(std::vector<MenuItem>& items, MenuItem more, Pairs groups) {
  // The groups list refers to an array that lives only for the duration of the call, so it is used
  // up here and must not be stored.
  items.push_back(std::move(more));
  items.push_back(MenuItem::make_separator());
  items.push_back(choice("Ascending", "ArrowSort", "direction", "ascending"));
  items.push_back(choice("Descending", "ArrowSort", "direction", "descending"));
  items.push_back(MenuItem::make_separator());
  // The parent carries the action without a target; the target comes from the submenu's choices.
  MenuItem group = item("Group by", "TextBulletList", "group-by");
  for (auto [label, target] : groups) group.submenu.push_back(choice(label, "TextBulletList", "group-by", target));
  items.push_back(std::move(group));
}

// The position in this and the next three lists is the value sent to the search action: "Today"
// sends "1" and "Yesterday" sends "2". Reordering or inserting entries changes what a number
// means, and index 0 must remain the "any" choice because skip 1 drops it.
constexpr std::array<const char*, 9> kDates = {"Any date",  "Today",      "Yesterday",
                                               "This week", "Last week",  "This month",
                                               "Last month", "This year", "Last year"};
constexpr std::array<const char*, 6> kKinds = {"Any kind", "Document", "Folder",
                                               "Music",    "Picture",  "Video"};
constexpr std::array<const char*, 8> kSizes = {
    "Any size",           "Empty (0 KB)",          "Tiny (0 \u2013 16 KB)",
    "Small (16 KB \u2013 1 MB)", "Medium (1 \u2013 128 MB)", "Large (128 MB \u2013 1 GB)",
    "Huge (1 \u2013 4 GB)",      "Gigantic (> 4 GB)"};
constexpr std::array<const char*, 8> kTags = {"Any tag", "Red",  "Orange", "Yellow",
                                              "Green",   "Blue", "Purple", "Gray"};

}  // namespace

// Each flag gets its own byte, at bits 0, 8, 16 and 24. With only split_view and more_sort on, the
// value is 0x01000001.
ViewMenuOptions ViewMenuOptions::pack(bool split_view, bool tree_and_terminal, bool text_size,
                                      bool more_sort) {
  return ViewMenuOptions{std::uint32_t(split_view) | std::uint32_t(tree_and_terminal) << 8 |
                         std::uint32_t(text_size) << 16 | std::uint32_t(more_sort) << 24};
}

void set_colour_tags_shown(bool on) { g_colour_tags = on; }

// The parent and the drive rows name the same action; a row adds the drive's address as the
// target, so two drives with equal names still differ.
MenuItem network_drive_entry(std::span<const MappedDrive> drives) {
  MenuItem entry = item("Disconnect network drive", "DisconnectNetworkDrive", "disconnect");
  if (drives.empty()) {
    // With no drives the entry stays in the menu and carries this reason in place of a submenu.
    entry.refuse(translate("No network drive is connected."));
    return entry;
  }
  for (const MappedDrive& drive : drives) {
    MenuItem one;
    one.label = drive.name;  // shown as plain text by the rows
    one.glyph = "Server";
    one.action = "win.disconnect";
    // The variant copies the address, so the target does not depend on the caller's drive list
    // after the return.
    one.target = MenuItem::make_parameter(g_variant_new_string(drive.address.c_str()));
    entry.submenu.push_back(std::move(one));
  }
  return entry;
}

// Lists the page's own commands first, then the selection commands, then properties and settings.
// On an ordinary page with nothing to undo or redo and the pin hidden, the first part is empty,
// both separate() calls add nothing, and the menu starts with "Select all".
std::vector<MenuItem> see_more_menu(const SeeMoreContext& c) {
  std::vector<MenuItem> items;
  const bool places = c.page == MorePage::ThisPc || c.page == MorePage::Network;
  if (places) {
    items.push_back(item("Add a network location", "AddNetworkLocation", "add-network-location"));
    items.push_back(item("Map network drive", "MapNetworkDrive", "map-network-location"));
    items.push_back(network_drive_entry(c.mapped_drives));
    // Can be unconditional, since three entries have just been added.
    items.push_back(MenuItem::make_separator());
  } else {
    if (c.can_undo) {
      MenuItem undo = item("Undo", "ArrowUndo", "undo");
      undo.accent_glyph = true;
      items.push_back(std::move(undo));
    }
    if (c.can_redo) {
      MenuItem redo = item("Redo", "ArrowUndo", "redo");
      // There is no separate redo glyph here: the undo arrow is drawn mirrored.
      redo.mirrored = true;
      redo.accent_glyph = true;
      items.push_back(std::move(redo));
    }
    if (!c.pin_hidden) {
      // Divides the pin from Undo and Redo only when at least one of them was added.
      separate(items);
      MenuItem pin = item("Pin to Quick access", "Pin", "pin-folder");
      pin.accent_glyph = true;
      items.push_back(std::move(pin));
    }
    separate(items);
  }
  items.push_back(item("Select all", "SelectAll", "select-all"));
  items.push_back(item("Select none", "SelectNone", "select-none"));
  items.push_back(item("Invert selection", "InvertSelection", "invert-selection"));
  // Offered on This PC and Network too, unlike the folder tools below, which also require an
  // ordinary page.
  if (c.own_commands && c.select_matching)
    items.push_back(item("Select items matching\u2026", "Search", "select-matching"));
  if (!places && c.own_commands) {
    if (c.bulk_rename) items.push_back(item("Bulk rename\u2026", "Rename", "bulk-rename"));
    if (c.organize) items.push_back(item("Organize folder\u2026", "ArrowSwap", "organize-folder"));
    if (c.analyze)
      items.push_back(item("Analyze disk usage\u2026", "HardDrive", "analyze-disk-usage"));
  }
  items.push_back(MenuItem::make_separator());
  if (c.own_commands && c.command_palette)
    items.push_back(item("Command palette\u2026", "Search", "command-palette"));
  // This PC has its own properties action and shows the entry only when the context allows it;
  // Network takes the general action like the other pages.
  if (c.page == MorePage::ThisPc) {
    if (c.system_properties) items.push_back(item("Properties", "Wrench", "system-properties"));
  } else {
    items.push_back(item("Properties", "Wrench", "properties"));
  }
  items.push_back(item("Options", "Options", "folder-options"));
  if (c.settings_entry) items.push_back(item("Tidewell settings", "Settings", "settings"));
  return items;
}

// The more_sort option adds three things: the Permissions and User group keys, and the "Folders
// first" toggle at the end.
std::vector<MenuItem> sort_menu(ViewMenuOptions options) {
  const bool all = options.more_sort();
  std::vector<MenuItem> items = {column_sort_item(tw::Column::Name), column_sort_item(tw::Column::Modified),
                                 column_sort_item(tw::Column::Type)};
  MenuItem more = item("More", "ArrowSort", "sort");
  more.submenu.push_back(choice("Size", "ArrowSort", "sort", "size"));
  // Inside this function Column now means this struct and hides the enum, which has to be written
  // tw::Column.
  struct Column {
    const char* label;
    const char* target;
    bool only_all;
  };
  // With Size already added, "More" ends up with six keys, or eight when more_sort is on.
  for (const Column& col : {Column{"Date created", "created", false},
                            Column{"Date accessed", "accessed", false},
                            Column{"File extension", "extension", false},
                            Column{"Permissions", "permissions", true},
                            Column{"Owner", "owner", false},
                            Column{"User group", "group", true},
                            Column{"Link destination", "linkTarget", false}})
    if (!col.only_all || all) more.submenu.push_back(choice(col.label, "ArrowSort", "sort", col.target));
  // "Same as sort" sends the target "sort" and "(None)" sends "none"; both are values of the
  // group-by action, not columns.
  add_more_directions_and_groups(items, std::move(more),
                                 {{"Name", "name"}, {"Date modified", "modified"}, {"Type", "type"}, {"Size", "size"},
                                  {"Date created", "created"}, {"Same as sort", "sort"}, {"(None)", "none"}});
  if (all) {
    items.push_back(MenuItem::make_separator());
    items.push_back(state_toggle("Folders first", "Folder", "folders-first"));
  }
  return items;
}

// Uses the same sort, direction and group-by actions as sort_menu(), so both menus reflect one
// state. A key found only here, such as "freeSpace", leaves the other menu's sort keys unmarked.
std::vector<MenuItem> drives_sort_menu() {
  std::vector<MenuItem> items = {choice("Name", "ArrowSort", "sort", "name"),
                                 choice("Type", "ArrowSort", "sort", "type"),
                                 choice("Total Size", "ArrowSort", "sort", "size")};
  MenuItem more = item("More", "ArrowSort", "sort");
  for (auto [label, target] : Pairs{{"Free Space", "freeSpace"}, {"File System", "fileSystem"},
                               {"Percent Full", "percentFull"},
                               {"Network Location", "networkLocation"}})
    more.submenu.push_back(choice(label, "ArrowSort", "sort", target));
  add_more_directions_and_groups(items, std::move(more),
                                 {{"Name", "name"}, {"Type", "type"}, {"Total Size", "size"}, {"Free Space", "freeSpace"},
                                  {"File System", "fileSystem"}, {"Percent Full", "percentFull"}, {"(None)", "none"}});
  return items;
}

// The target is the index in the full list, not the row shown, so skipping does not shift the
// values: the kinds with skip 1 start at "Document", which still sends "1".
std::vector<MenuItem> option_entries(std::span<const char* const> options, const char* action,
                                     int skip) {
  std::vector<MenuItem> items;
  // A negative skip is raised to 0 first; cast directly it would become a huge index and give an
  // empty list. A skip at or past the end does give an empty list.
  for (std::size_t i = static_cast<std::size_t>(std::max(skip, 0)); i < options.size(); ++i) {
    const std::string target = std::to_string(i);
    MenuItem entry = choice(options[i], "Search", action, target.c_str());
    // The choices show a radio mark in place of the search icon.
    entry.show_icon = false;
    entry.radio = true;
    items.push_back(std::move(entry));
  }
  return items;
}

std::vector<MenuItem> search_scope_menu(int skip) {
  // The skip value does not touch these two: neither means "any", so both remain in each variant
  // of the menu.
  std::vector<MenuItem> items = {choice("All subfolders", "Search", "search-depth", "all"),
                                 choice("Current folder", "Search", "search-depth", "current"),
                                 MenuItem::make_separator()};
  // The parent and its options share one action name, so the same string must go to both item()
  // and option_entries().
  auto submenu = [&](const char* label, const char* action, std::span<const char* const> list) {
    MenuItem entry = item(label, "Search", action);
    entry.submenu = option_entries(list, action, skip);
    items.push_back(std::move(entry));
  };
  submenu("Date modified", "search-date", kDates);
  submenu("Kind", "search-kind", kKinds);
  submenu("Size", "search-size", kSizes);
  // The flag is read at this point, so after a change the menu has to be built again to gain or
  // lose the Tag list.
  if (g_colour_tags) submenu("Tag", "search-tag", kTags);
  items.push_back(MenuItem::make_separator());
  items.push_back(state_toggle("File contents", "Search", "search-contents"));
  return items;
}

// Counts from 0 through Pdf, so the HomeFilter values must be consecutive and Pdf the last. A
// filter placed after Pdf would not be listed.
std::vector<MenuItem> home_filter_entries() {
  std::vector<MenuItem> items;
  for (int i = 0; i <= static_cast<int>(HomeFilter::Pdf); ++i) {
    const auto filter = static_cast<HomeFilter>(i);
    // The id is handed on as a C string, so its data must end in a null character.
    items.push_back(choice(home_filter_label(filter), "Document", "home-filter", home_filter_id(filter).data()));
  }
  return items;
}

std::vector<MenuItem> appearance_menu() {
  std::vector<MenuItem> items = {choice("Light appearance", "WeatherSunny", "theme", "light"),
                                 choice("Dark appearance", "WeatherMoon", "theme", "dark"),
                                 choice("Use system appearance", "Desktop", "theme", "system")};
  // Set in one pass because choice() leaves this field at its default.
  for (MenuItem& e : items) e.system_glyph = true;
  return items;
}

namespace {

// The document kinds the desktop has a default application for, each with that application's icon.
void add_document_kinds(std::vector<MenuItem>& items) {
  // A null parameter means the action takes no target. The three OpenDocument kinds share one
  // action and are told apart by the parameter alone.
  struct Kind {
    NewItemKind kind;
    const char* label;
    const char* action;
    const char* parameter;
  };
  static constexpr Kind kKinds[] = {
      {NewItemKind::Odp, "OpenDocument Presentation", "new-opendocument", "odp"},
      {NewItemKind::Ods, "OpenDocument Spreadsheet", "new-opendocument", "ods"},
      {NewItemKind::Odt, "OpenDocument Text", "new-opendocument", "odt"},
      {NewItemKind::Rtf, "Rich Text Document", "new-rich-text-document", nullptr},
  };
  for (const Kind& kind : kKinds) {
    // Copied into a string to get the null-terminated text that the GIO call needs.
    const std::string type(new_item_kind_required_type(kind.kind));
    // The result is a reference owned here, or null when the type has no default application, in
    // which case the kind is left out. FALSE accepts applications that cannot open URIs.
    GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
    if (app == nullptr) continue;
    MenuItem entry = item(kind.label, "Document", kind.action);
    if (kind.parameter != nullptr) entry.target = MenuItem::make_parameter(g_variant_new_string(kind.parameter));
    // The icon belongs to the application and is not released here. Its text form is a new string
    // that must be freed, and can be null for an icon that cannot be serialized; the entry then
    // has just its "Document" glyph.
    if (GIcon* icon = g_app_info_get_icon(app); icon != nullptr) {
      if (gchar* text = g_icon_to_string(icon); text != nullptr) {
        entry.app_icon = text;
        g_free(text);
      }
    }
    // Released only after the icon has been read, since the icon is borrowed from it.
    g_object_unref(app);
    items.push_back(std::move(entry));
  }
}

}  // namespace

// Orders the menu as three fixed entries, the document kinds, two more fixed entries, then the
// templates in the order given. Before the templates that makes five to nine entries, depending on
// the default applications.
std::vector<MenuItem> new_item_menu(std::vector<MenuItem> templates) {
  std::vector<MenuItem> items = {
      item("Folder", "Folder", "new-folder"),
      item("Shortcut", "Link", "new-link"),
      item("Bitmap image", "Image", "new-bitmap-image"),
  };
  // Asks for the default applications on each call, so a newly installed one shows up when the
  // menu is next built.
  add_document_kinds(items);
  // Elements of a braced list are const, so the loop takes each by value to have a copy it can
  // move from.
  for (MenuItem entry : {item("Text Document", "Document", "new-text-document"),
                         item("Compressed (zipped) Folder", "FolderZip", "new-compressed-folder")})
    items.push_back(std::move(entry));
  for (MenuItem& t : templates) items.push_back(std::move(t));
  return items;
}

}  // namespace tw
