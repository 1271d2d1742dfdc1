// Every glyph a menu names is one the program can draw: an unknown glyph id shows GTK's
// missing-image picture in place of the entry's icon.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/actions/disk_usage.hpp"
#include "tw-app/window/actions/view_menus.hpp"
#include "tw-app/window/address_menu.hpp"
#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/window/context_menu/background_menus.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/context_menu/item_menu.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_tree/tree_menu.hpp"
#include "tw-app/window/place_menus.hpp"
#include "tw-app/window/tab_strip/tab_menu.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/folder_view/view_menu.hpp"

namespace tw {
namespace {

// Walks a menu and its submenus depth first, building a path from the labels. An entry "Name" with
// unknown glyph "x" inside "Sort by" of the menu "view" is recorded as "view: Sort by > Name (x)".
void collect_unknown(const std::vector<MenuItem>& items, const std::string& path, std::set<std::string>& out) {
  for (const MenuItem& item : items) {
    if (item.separator) continue;
    // An empty glyph means the entry has no icon and is accepted; only a named glyph that
    // glyph_id_code() does not know is recorded.
    if (!item.glyph.empty() && !glyph_id_code(item.glyph))
      out.insert(path + item.label + " (" + item.glyph + ")");
    // Runs even when the entry's own glyph is unknown, so a bad parent does not hide bad children.
    // An empty submenu ends the recursion.
    collect_unknown(item.submenu, path + item.label + " > ", out);
  }
}

// A selection with every optional entry of the item menus on.
ItemMenuContext everything(ItemClass kind, bool single) {
  ItemMenuContext c;
  // Only a folder gets the folder address. File and Archive share the .zip address and differ
  // through item_class.
  c.address = kind == ItemClass::Folder ? "file:///home/u/Work" : "file:///home/u/notes.zip";
  c.item_class = kind;
  c.single = single;
  c.delete_label = "Delete";
  c.place_address = c.address;
  c.editor_app = AppRecord{"org.example.Editor.desktop", "Editor", std::nullopt};
  c.open_with_apps = {AppRecord{"org.example.Viewer.desktop", "Viewer", std::nullopt}};
  c.open_in_apps = c.open_with_apps;
  // One default record is enough to make the list non-empty; the same goes for the drives below.
  c.phones = {PhoneRecord{}};
  c.drives = {SendToPlace{}};
  c.documents_folder = "file:///home/u/Documents";
  c.bluetooth_available = c.desktop_folder_known = c.mail_available = true;
  // Follows the kind, so a file or archive selection does not claim to hold a folder.
  c.selection_has_folder = kind == ItemClass::Folder;
  c.show_colour_tags = c.outside_its_folder = c.is_link = c.compare_available = true;
  c.disk_usage_analyzer = c.linux_file_manager_commands = c.advanced_bulk_rename = c.extra_keyboard_shortcuts = true;
  c.search_cache_state = 1;
  return c;
}

TEST(MenuGlyphs, EveryMenuNamesGlyphsTheProgramDraws) {
  // Built once and handed to the background menu builders below, with the third submenu left
  // empty. The lambdas refer to this object, so it has to outlive the loop that calls them.
  const BackgroundSubmenus submenus{build_view_menu(ViewMenuFlags::pack(true, true, true, true)),
                                    sort_menu(ViewMenuOptions::pack(true, true, true, true)),
                                    {}, new_item_menu({})};
  const UndoRedoLabels undo{"Undo rename", "Redo rename"};
  const std::vector<AppRecord> apps{AppRecord{"org.example.Viewer.desktop", "Viewer", std::nullopt}};
  // Pairs the name that starts each reported path with a function that builds the menu. Nothing is
  // built until the final loop, so whatever a lambda captures by reference must still exist then.
  struct Menu {
    const char* name;
    std::function<std::vector<MenuItem>()> build;
  };
  // The lambdas that capture by reference use only submenus, undo and apps, which live until the
  // end of the test. Where a builder returns entries and a strip separately, each part is listed
  // as a menu of its own.
  std::vector<Menu> menus{
      {"view", [] { return build_view_menu(ViewMenuFlags::pack(true, true, true, true)); }},
      {"pane", [] { return build_pane_menu(); }},
      {"group folding", [] { return group_fold_menu_items(); }},
      {"show", [] { return build_show_submenu(); }},
      {"sort", [] { return sort_menu(ViewMenuOptions::pack(true, true, true, true)); }},
      {"drives sort", [] { return drives_sort_menu(); }},
      {"search options", [] { return search_scope_menu(0); }},
      {"home filter", [] { return home_filter_entries(); }},
      {"appearance", [] { return appearance_menu(); }},
      {"new", [] { return new_item_menu({}); }},
      {"folder background", [&] { return folder_background_menu("Undo", "Redo", apps, submenus, true); }},
      {"compact background", [&] { return compact_background_menu(undo, submenus).entries; }},
      {"compact background strip", [&] { return compact_background_menu(undo, submenus).strip; }},
      {"archive items", [] { return archive_items_menu(true); }},
      {"archive background", [] { return archive_background_menu(true); }},
      {"compact archive background", [&] { return compact_archive_background_menu(undo, submenus, true); }},
      {"recycle bin items", [] { return recycle_bin_items_menu(true); }},
      {"recycle bin background", [&] { return recycle_bin_background_menu(undo, submenus); }},
      {"compact recycle bin background", [&] { return compact_recycle_bin_background_menu(undo, submenus); }},
      {"heading", [] { return heading_entries(false); }},
      {"tab", [] { return tab_menu(1, TabMenuFlags{false, false, true, true}, {TabSessionName{"s", "Work"}}); }},
      {"tab destinations", [] { return tab_destination_menu(1, {TabDestination{"Other", 2, true}}); }},
      {"system", [] { return system_menu_items(false, false); }},
      {"window", [] { return window_menu_items({WindowMenuWindow{"Home", 1, true}}, {"Closed"}, true); }},
      {"details pane options", [] { return details_pane_options_menu(DetailsPaneOptions{}); }},
      {"status bar", [] { return status_bar_menu_items("file:///home/u", true); }},
      {"address", [] { return address_menu_items("file:///home/u"); }},
      {"folder tree", [] { return folder_tree_menu("file:///home/u/Work", {true, true, true}, FolderTreeOptions{}); }},
  };
  // The page is captured by value, because the loop variable is gone by the time the menu is
  // built.
  for (MorePage page : {MorePage::Other, MorePage::ThisPc, MorePage::Network})
    menus.push_back({"see more", [page] {
                       SeeMoreContext c{{MappedDrive{"Z:", "smb://nas/share"}}, true, true, true, true, true, true,
                                        true, true, true, true, true, page};
                       return see_more_menu(c);
                     }});
  // Three pages in two layouts give six menus. The page and layout are copied into the lambda,
  // while the shared submenus and undo labels are held by reference.
  for (SpecialPage page : {SpecialPage::Home, SpecialPage::ThisPc, SpecialPage::Network})
    for (bool compact : {false, true})
      menus.push_back({"special page", [&submenus, &undo, page, compact] {
                         return special_page_background_menu(page, undo, true, submenus, compact);
                       }});
  // Three kinds, single or multiple selection, and two layouts make twelve combinations. Each adds
  // its entries and its strip, so 24 menus come from this loop.
  for (ItemClass kind : {ItemClass::File, ItemClass::Folder, ItemClass::Archive})
    for (bool single : {true, false})
      for (bool compact : {false, true}) {
        // Copies kind, single and compact, since all three loop variables have ended before the
        // call.
        menus.push_back({"item", [=] { return item_context_menu(everything(kind, single), compact).entries; }});
        menus.push_back({"item strip", [=] { return item_context_menu(everything(kind, single), compact).strip; }});
      }
  // This menu and the next are built for a single file only, not for every kind of item.
  menus.push_back({"gallery item", [] { return gallery_item_compact_menu(everything(ItemClass::File, true)).entries; }});
  menus.push_back({"compact recycle bin items", [] {
                     return compact_recycle_bin_items_menu(everything(ItemClass::File, true)).entries;
                   }});
  place_target::Drive drive{"file:///media/u/stick", true, true, true, true, true, false, 0};
  // Holds one target of each kind listed here, with most of their flags on. A new kind of place is
  // covered only once it is added to this list.
  const std::vector<PlaceMenuTarget> places{drive,
                                            place_target::UnmountedVolume{"vol"},
                                            place_target::NetworkPlace{"smb://nas/", "nas", true, true, 0},
                                            place_target::SavedNetworkLocation{"smb://nas/share", "smb://nas/share"},
                                            place_target::RecycleBin{true},
                                            place_target::RecentFiles{},
                                            place_target::RecentLocations{},
                                            place_target::PinnedFolder{"file:///home/u/Work", true},
                                            place_target::FavoriteFile{"file:///home/u/a.txt", true, true}};
  // Nine places in two layouts, each with items and a strip, add 36 menus.
  for (const PlaceMenuTarget& place : places)
    for (bool compact : {false, true}) {
      // Although place is a reference, capturing by value copies the target itself, so the lambda
      // does not depend on the loop.
      menus.push_back({"place", [=] { return place_menu(place, PlaceMenuFacts{true, true, true, true, true, 1}, compact).items; }});
      menus.push_back({"place strip", [=] {
                         return place_menu(place, PlaceMenuFacts{true, true, true, true, true, 1}, compact).strip;
                       }});
    }

  // The set sorts the findings and merges equal ones. Many menus share the name "item", so a glyph
  // that is wrong in all of those variants under the same path is listed once.
  std::set<std::string> unknown;
  // Every menu is built and walked before anything is judged, so one run reports all unknown
  // glyphs and not just the first.
  for (const Menu& menu : menus) collect_unknown(menu.build(), std::string(menu.name) + ": ", unknown);
  std::string listed;
  for (const std::string& line : unknown) listed += "\n  " + line;
  // On failure the message carries one line per finding, each with the menu name, the labels
  // leading to the entry and the glyph id.
  EXPECT_TRUE(unknown.empty()) << "entries whose glyph shows the missing-image picture:" << listed;
}

}  // namespace
}  // namespace tw
