/*
 * Maps a command name to a category and a title in the current language. A lookup first handles
 * the two name families that carry a parameter after `::`, tab numbers and view modes, and builds
 * their titles in code; other names are compared with the rows of a constant table. The palette's
 * lookup runs the registry lookup first and turns to its own table only when that gives nothing.
 * An unknown name yields an empty optional, so the caller decides what to show instead.
 */
#include "tw-app/shortcuts/command_titles.hpp"

#include "tw-app/folder_view/icon_size.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

using C = ShortcutCategory;

// The title stays an untranslated message id, because the tables are compile-time constants and
// the language is known only at run time.
struct TitleRow {
  std::string_view name;
  C category;
  const char* title;
};

// Keyed by the whole command name: `win.` or `app.` with the action id, or a bare word such as
// `region-next`. A name spelled differently from the one in the shortcut tables finds no title.
// Two names may share a title, as `win.context-menu` and `menu-key` do. Tab-number and view-mode
// commands have no rows here, since keyboard_options_rows answers them from their prefix.
constexpr TitleRow kRegistryTitles[] = {
    {"win.back", C::Navigation, mark_translatable("Back")},
    {"win.forward", C::Navigation, mark_translatable("Forward")},
    {"win.up", C::Navigation, mark_translatable("Up to the containing folder")},
    {"win.home", C::Navigation, mark_translatable("Home folder")},
    {"win.refresh", C::Navigation, mark_translatable("Refresh")},
    {"win.location", C::Navigation, mark_translatable("Type an address")},
    {"win.address-history", C::Navigation, mark_translatable("Address history")},
    {"region-next", C::Navigation, mark_translatable("Next part of the window")},
    {"region-previous", C::Navigation, mark_translatable("Previous part of the window")},
    {"tree-open", C::Navigation, mark_translatable("Expand the selected folder in the navigation pane")},
    {"tree-close", C::Navigation, mark_translatable("Collapse the selected folder in the navigation pane")},
    {"tree-open-all", C::Navigation, mark_translatable("Expand every folder under the selected one")},
    {"reveal-in-navigation-pane", C::Navigation,
     mark_translatable("Open the navigation pane to the current folder, while it is shown")},
    {"app.new-window", C::TabsAndWindows, mark_translatable("New window")},
    {"win.new-tab", C::TabsAndWindows, mark_translatable("New tab")},
    {"win.close-tab", C::TabsAndWindows, mark_translatable("Close tab")},
    {"win.reopen-closed-tab", C::TabsAndWindows, mark_translatable("Reopen closed tab")},
    {"win.next-tab", C::TabsAndWindows, mark_translatable("Next tab")},
    {"win.previous-tab", C::TabsAndWindows, mark_translatable("Previous tab")},
    {"win.keyboard-shortcuts", C::TabsAndWindows, mark_translatable("Keyboard shortcuts")},
    {"win.command-palette", C::TabsAndWindows, mark_translatable("Command palette")},
    {"win.settings", C::TabsAndWindows, mark_translatable("Settings")},
    {"win.help", C::TabsAndWindows, mark_translatable("Help")},
    {"app.quit", C::TabsAndWindows, mark_translatable("Quit")},
    {"win.select-all", C::Selection, mark_translatable("Select all")},
    {"win.select-none", C::Selection, mark_translatable("Clear the selection")},
    {"win.context-menu", C::Selection, mark_translatable("Context menu")},
    {"menu-key", C::Selection, mark_translatable("Context menu")},
    {"win.cut", C::Files, mark_translatable("Cut")},
    {"win.copy", C::Files, mark_translatable("Copy")},
    {"win.paste", C::Files, mark_translatable("Paste")},
    {"win.copy-path", C::Files, mark_translatable("Copy as path")},
    {"win.rename", C::Files, mark_translatable("Rename")},
    {"win.bulk-rename", C::Files, mark_translatable("Bulk rename")},
    {"win.trash", C::Files, mark_translatable("Delete")},
    {"win.delete-permanently", C::Files, mark_translatable("Delete permanently")},
    {"win.new-folder", C::Files, mark_translatable("New folder")},
    {"win.new-folder-with-selection", C::Files, mark_translatable("New folder with selection")},
    {"win.properties", C::Files, mark_translatable("Properties")},
    {"win.open-terminal", C::Files, mark_translatable("Open Terminal")},
    {"win.open-terminal-here", C::Files, mark_translatable("Open Terminal here")},
    {"win.undo", C::Files, mark_translatable("Undo")},
    {"win.redo", C::Files, mark_translatable("Redo")},
    {"win.hidden", C::View, mark_translatable("Show hidden files")},
    {"win.sidebar", C::View, mark_translatable("Navigation pane")},
    {"win.split-view", C::View, mark_translatable("Split view")},
    {"win.folder-tree", C::View, mark_translatable("Folder tree")},
    {"win.full-screen", C::View, mark_translatable("Full screen")},
    {"win.details-pane", C::View, mark_translatable("Details pane")},
    {"win.preview-pane", C::View, mark_translatable("Preview pane")},
    {"win.fit-all-columns", C::View, mark_translatable("Size all columns to fit")},
    {"win.search", C::Search, mark_translatable("Search")},
    {"win.search-tool", C::Search, mark_translatable("Search tool")},
    {"win.text-larger", C::TextSize, mark_translatable("Larger text")},
    {"win.text-smaller", C::TextSize, mark_translatable("Smaller text")},
    {"win.text-reset", C::TextSize, mark_translatable("Reset text size")},
};

// Searched after the registry titles, so a name present in both tables would show the registry's
// title. keyboard_options_rows does not look here: `win.share` has a title through
// palette_extra_commands but none through the other function.
constexpr TitleRow kPaletteTitles[] = {
    {"win.pin-folder", C::Navigation, mark_translatable("Pin to Quick access")},
    {"win.copy-address", C::Navigation, mark_translatable("Copy address")},
    {"win.paste-address", C::Navigation, mark_translatable("Paste and go")},
    {"win.about", C::TabsAndWindows, mark_translatable("About this build")},
    {"win.license", C::TabsAndWindows, mark_translatable("License & source")},
    {"win.check-updates", C::TabsAndWindows, mark_translatable("Check for updates")},
    {"win.default-file-explorer", C::TabsAndWindows, mark_translatable("Default file explorer")},
    {"win.select-matching", C::Selection, mark_translatable("Select items matching…")},
    {"win.invert-selection", C::Selection, mark_translatable("Invert selection")},
    {"win.share", C::Files, mark_translatable("Share")},
    {"win.open-with", C::Files, mark_translatable("Open with…")},
    {"win.extract-all", C::Files, mark_translatable("Extract all…")},
    {"win.compare-files", C::Files, mark_translatable("Compare files")},
    {"win.create-shortcut", C::Files, mark_translatable("Create shortcut")},
    {"win.compress-to-zip", C::Files, mark_translatable("Compress to ZIP file")},
    {"win.open-in-terminal", C::Files, mark_translatable("Open in Terminal")},
    {"win.previous-versions", C::Files, mark_translatable("Previous versions")},
    {"win.choose-details", C::View, mark_translatable("Choose details…")},
    {"win.folder-options", C::View, mark_translatable("Folder Options")},
    {"win.compact-density", C::View, mark_translatable("Compact view")},
    {"win.item-check-boxes", C::View, mark_translatable("Item check boxes")},
    {"win.expand-all-groups", C::View, mark_translatable("Expand all groups")},
    {"win.collapse-all-groups", C::View, mark_translatable("Collapse all groups")},
    {"win.file-name-extensions", C::View, mark_translatable("File name extensions")},
    {"win.calculate-folder-sizes", C::View, mark_translatable("Calculate folder sizes")},
    {"win.save-search", C::Search, mark_translatable("Save search")},
};

// Scans from the top and stops at the first match, so a repeated name would hide the later row.
// The array size is a template parameter, which lets both tables use the same search. For example,
// `win.trash` gives the Files category and the translation of "Delete".
template <std::size_t N>
std::optional<CommandTitle> find_in(const TitleRow (&rows)[N], std::string_view name) {
  for (const TitleRow& row : rows)
    if (row.name == name) return CommandTitle{row.category, translate(row.title)};
  return std::nullopt;
}

}  // namespace

std::string shortcut_category_title(ShortcutCategory category) {
  // There is no default label, so a compiler that checks enum switches can point out a category
  // added without a title.
  switch (category) {
    case C::TabsAndWindows: return translate("Tabs and windows");
    case C::Selection: return translate("Selection");
    case C::Files: return translate("Files");
    case C::View: return translate("View");
    case C::Search: return translate("Search");
    case C::TextSize: return translate("Text size");
    // Leaves the switch to share the final return, which also answers a value outside the enum.
    case C::Navigation: break;
  }
  return translate("Navigation");
}

// The prefixes end in `::`, the separator GTK uses between an action name and its target, so a
// plain `win.view` does not match and goes to the table search.
std::optional<CommandTitle> keyboard_options_rows(std::string_view name) {
  constexpr std::string_view kTab = "win.show-tab-number::";
  constexpr std::string_view kView = "win.view::";
  if (name.starts_with(kTab)) {
    std::string_view number = name.substr(kTab.size());
    // Tab 0 stands for the last tab, so it must be caught before the general title, which would
    // read "Go to tab 0".
    if (number == "0") return CommandTitle{C::TabsAndWindows, translate("Go to the last tab")};
    // The text after the prefix goes into the title as it is, without being parsed:
    // `win.show-tab-number::3` becomes "Go to tab 3". Translators place `{number}` where their
    // language needs it.
    return CommandTitle{C::TabsAndWindows,
                        translate_format("Go to tab {number}", {{"number", number}})};
  }
  if (name.starts_with(kView)) {
    std::string_view mode = name.substr(kView.size());
    if (mode == "tiles") return CommandTitle{C::View, translate("Tiles")};
    // Looked up with the context "view", so this "Details" can be translated apart from the same
    // word used elsewhere.
    if (mode == "details") return CommandTitle{C::View, translate_in_context("view", "Details")};
    // The mode word and the title differ here: `compact` is shown as "List". The compact density
    // command has its own row in the palette table.
    if (mode == "compact") return CommandTitle{C::View, translate("List")};
    if (mode == "content") return CommandTitle{C::View, translate("Content")};
    // The icon modes take their titles from the icon size table, indexed by the size that the word
    // parses to. The kind is tested first because the size is used only for icon modes. An empty
    // label counts as no title and falls through to the return below.
    if (auto view = view_mode_from_word(mode); view && view->kind == ViewMode::Kind::Icons)
      if (auto label = kViewIconSizes[view->icon_size].label; !label.empty())
        return CommandTitle{C::View, translate(label)};
    // An unknown mode ends the lookup here; the table has no `win.view::` rows to find.
    return std::nullopt;
  }
  return find_in(kRegistryTitles, name);
}

std::optional<CommandTitle> palette_extra_commands(std::string_view name) {
  // Tab and view names are resolved here too, so the palette shows the same titles for them as the
  // shortcuts window.
  if (auto title = keyboard_options_rows(name)) return title;
  return find_in(kPaletteTitles, name);
}

}  // namespace tw
