/*
 * Gives the category and translated title of a command, looked up by its full name. Names with a
 * parameter, for tabs and view modes, are handled in code, and the rest come from two fixed
 * tables. The palette lookup tries everything the keyboard options know before its own table, so a
 * shared command reads the same in both places. A name that is found nowhere gives no value, which
 * leaves the caller to decide what to do with it.
 */
#include "tw-app/window/shortcut_registry/command_titles.hpp"

#include "tw-app/folder_view/icon_size.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

using C = ShortcutCategory;

// The title is the English source text and not the text shown: the tables are compile-time
// constants, while translation has to wait until run time. The views and pointers refer to string
// literals, so rows never own memory.
struct TitleRow {
  std::string_view name;
  C category;
  const char* title;
};

// Names are compared whole, prefix included: "win.copy" is found, "copy" is not. Rows such as
// "region-next" or "menu-key" have no prefix and must be asked for in just that form. A title does
// not identify a command, since "win.context-menu" and "menu-key" share one.
constexpr TitleRow kRegistryTitles[] = {
    {"win.back", C::Navigation, "Back"},
    {"win.forward", C::Navigation, "Forward"},
    {"win.up", C::Navigation, "Up to the containing folder"},
    {"win.home", C::Navigation, "Home folder"},
    {"win.refresh", C::Navigation, "Refresh"},
    {"win.location", C::Navigation, "Type an address"},
    {"win.address-history", C::Navigation, "Address history"},
    {"region-next", C::Navigation, "Next part of the window"},
    {"region-previous", C::Navigation, "Previous part of the window"},
    {"tree-open", C::Navigation, "Expand the selected folder in the navigation pane"},
    {"tree-close", C::Navigation, "Collapse the selected folder in the navigation pane"},
    {"tree-open-all", C::Navigation, "Expand every folder under the selected one"},
    {"reveal-in-navigation-pane", C::Navigation,
     "Open the navigation pane to the current folder, while it is shown"},
    {"app.new-window", C::TabsAndWindows, "New window"},
    {"win.new-tab", C::TabsAndWindows, "New tab"},
    {"win.close-tab", C::TabsAndWindows, "Close tab"},
    {"win.reopen-closed-tab", C::TabsAndWindows, "Reopen closed tab"},
    {"win.next-tab", C::TabsAndWindows, "Next tab"},
    {"win.previous-tab", C::TabsAndWindows, "Previous tab"},
    {"win.keyboard-shortcuts", C::TabsAndWindows, "Keyboard shortcuts"},
    {"win.command-palette", C::TabsAndWindows, "Command palette"},
    {"win.settings", C::TabsAndWindows, "Settings"},
    {"win.help", C::TabsAndWindows, "Help"},
    {"app.quit", C::TabsAndWindows, "Quit"},
    {"win.select-all", C::Selection, "Select all"},
    {"win.select-none", C::Selection, "Clear the selection"},
    {"win.context-menu", C::Selection, "Context menu"},
    {"menu-key", C::Selection, "Context menu"},
    {"win.cut", C::Files, "Cut"},
    {"win.copy", C::Files, "Copy"},
    {"win.paste", C::Files, "Paste"},
    {"win.copy-path", C::Files, "Copy as path"},
    {"win.rename", C::Files, "Rename"},
    {"win.bulk-rename", C::Files, "Bulk rename"},
    {"win.trash", C::Files, "Delete"},
    {"win.delete-permanently", C::Files, "Delete permanently"},
    {"win.new-folder", C::Files, "New folder"},
    {"win.new-folder-with-selection", C::Files, "New folder with selection"},
    {"win.properties", C::Files, "Properties"},
    {"win.open-terminal", C::Files, "Open Terminal"},
    {"win.open-terminal-here", C::Files, "Open Terminal here"},
    {"win.undo", C::Files, "Undo"},
    {"win.redo", C::Files, "Redo"},
    {"win.hidden", C::View, "Show hidden files"},
    {"win.sidebar", C::View, "Navigation pane"},
    {"win.split-view", C::View, "Split view"},
    {"win.folder-tree", C::View, "Folder tree"},
    {"win.full-screen", C::View, "Full screen"},
    {"win.details-pane", C::View, "Details pane"},
    {"win.preview-pane", C::View, "Preview pane"},
    {"win.fit-all-columns", C::View, "Size all columns to fit"},
    {"win.search", C::Search, "Search"},
    {"win.search-tool", C::Search, "Search tool"},
    {"win.text-larger", C::TextSize, "Larger text"},
    {"win.text-smaller", C::TextSize, "Smaller text"},
    {"win.text-reset", C::TextSize, "Reset text size"},
};

// These rows are reached through palette_extra_commands alone; keyboard_options_rows gives nothing
// for them. A name that also stood in kRegistryTitles would never be read from here, because that
// table is searched first.
constexpr TitleRow kPaletteTitles[] = {
    {"win.pin-folder", C::Navigation, "Pin to Quick access"},
    {"win.copy-address", C::Navigation, "Copy address"},
    {"win.paste-address", C::Navigation, "Paste and go"},
    {"win.about", C::TabsAndWindows, "About this build"},
    {"win.license", C::TabsAndWindows, "License & source"},
    {"win.check-updates", C::TabsAndWindows, "Check for updates"},
    {"win.default-file-explorer", C::TabsAndWindows, "Default file explorer"},
    {"win.select-matching", C::Selection, "Select items matching…"},
    {"win.invert-selection", C::Selection, "Invert selection"},
    {"win.share", C::Files, "Share"},
    {"win.open-with", C::Files, "Open with…"},
    {"win.extract-all", C::Files, "Extract all…"},
    {"win.compare-files", C::Files, "Compare files"},
    {"win.create-shortcut", C::Files, "Create shortcut"},
    {"win.compress-to-zip", C::Files, "Compress to ZIP file"},
    {"win.open-in-terminal", C::Files, "Open in Terminal"},
    {"win.previous-versions", C::Files, "Previous versions"},
    {"win.choose-details", C::View, "Choose details…"},
    {"win.folder-options", C::View, "Folder Options"},
    {"win.compact-density", C::View, "Compact view"},
    {"win.item-check-boxes", C::View, "Item check boxes"},
    {"win.expand-all-groups", C::View, "Expand all groups"},
    {"win.collapse-all-groups", C::View, "Collapse all groups"},
    {"win.file-name-extensions", C::View, "File name extensions"},
    {"win.calculate-folder-sizes", C::View, "Calculate folder sizes"},
    {"win.save-search", C::Search, "Save search"},
};

// Takes the array by reference so that its length is deduced and a new row needs no count changed.
// The first match wins, so a name should occur once per table, and just the matching row is
// translated.
template <std::size_t N>
std::optional<CommandTitle> find_in(const TitleRow (&rows)[N], std::string_view name) {
  for (const TitleRow& row : rows)
    if (row.name == name) return CommandTitle{row.category, translate(row.title)};
  return std::nullopt;
}

}  // namespace

// The switch has no default, which lets the compiler warn when a new category is not handled.
// Navigation breaks out to the final return, which also serves as the answer for a value outside
// the enumeration.
std::string shortcut_category_title(ShortcutCategory category) {
  switch (category) {
    case C::TabsAndWindows: return translate("Tabs and windows");
    case C::Selection: return translate("Selection");
    case C::Files: return translate("Files");
    case C::View: return translate("View");
    case C::Search: return translate("Search");
    case C::TextSize: return translate("Text size");
    case C::Navigation: break;
  }
  return translate("Navigation");
}

std::optional<CommandTitle> keyboard_options_rows(std::string_view name) {
  constexpr std::string_view kTab = "win.show-tab-number::";
  constexpr std::string_view kView = "win.view::";
  if (name.starts_with(kTab)) {
    std::string_view number = name.substr(kTab.size());
    // Tab 0 is the last tab, not the first: "win.show-tab-number::0" gives "Go to the last tab"
    // and "win.show-tab-number::3" gives "Go to tab 3".
    if (number == "0") return CommandTitle{C::TabsAndWindows, translate("Go to the last tab")};
    return CommandTitle{C::TabsAndWindows,
                        translate_format("Go to tab {number}", {{"number", number}})};
  }
  if (name.starts_with(kView)) {
    std::string_view mode = name.substr(kView.size());
    if (mode == "tiles") return CommandTitle{C::View, translate("Tiles")};
    // This word is translated within a "view" context, so a language can use another term here
    // than for "Details" elsewhere.
    if (mode == "details") return CommandTitle{C::View, translate_in_context("view", "Details")};
    // The mode's name and its title differ: "compact" is shown to the user as "List".
    if (mode == "compact") return CommandTitle{C::View, translate("List")};
    if (mode == "content") return CommandTitle{C::View, translate("Content")};
    // Whatever is left is tried as an icon size. A size whose table row has no title ends like an
    // unknown mode, with no value.
    if (auto index = icon_size_from_name(mode))
      if (auto title = kIconSizeTable[*index].title) return CommandTitle{C::View, translate(*title)};
    return std::nullopt;
  }
  return find_in(kRegistryTitles, name);
}

std::optional<CommandTitle> palette_extra_commands(std::string_view name) {
  // The order matters: this call also covers the tab and view names, which have no rows in either
  // table.
  if (auto title = keyboard_options_rows(name)) return title;
  return find_in(kPaletteTitles, name);
}

}  // namespace tw
