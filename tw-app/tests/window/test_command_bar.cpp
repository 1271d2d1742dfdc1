// The command bar: its overflow layout, the commands it starts with, the narrowest width class,
// and the "See more", Sort and Search options menus.
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <set>
#include <gtk/gtk.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/icons/app_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/user_glyphs.hpp"
#include "tw-app/theme/command_icons.hpp"
#include "tw-core/tests/icon_files/pe_builder.hpp"
#include "tw-app/window/actions/view_menus.hpp"
#include "tw-app/tests/window/picture_folder.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_bar/picture_commands.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/window/search_box/search_box.hpp"

namespace tw {
namespace {

using testing::wait_for;

// Flattens a menu to comparable strings. A separator becomes "-" whatever label it holds, so an
// expected list also pins where the groups begin and end. Submenus are not entered; tests call
// this again on an item's submenu.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& i : items) out.push_back(i.separator ? "-" : i.label);
  return out;
}

// Exact match on the whole string, so "Sort" does not match "Sort by", and a label ending in an
// ellipsis has to be given with it.
bool has(const std::vector<std::string>& list, const char* text) {
  return std::ranges::find(list, text) != list.end();
}

// A box of fixed-width children under the overflow layout.
struct Row {
  // The box starts with a floating reference that the constructor sinks, so the Row owns it
  // without any parent. The layout manager is handed over to the box, which makes this pointer
  // valid only as long as the box lives.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  TwCommandOverflowLayout* layout = CommandOverflowLayout::create();
  int changes = 0;
  Row() {
    g_object_ref_sink(box);
    gtk_widget_set_layout_manager(box, GTK_LAYOUT_MANAGER(layout));
    // The handler keeps this, so a Row has to stay at the address where it was constructed. The
    // counter lets a test tell a real change of the hidden list from a mere new allocation.
    CommandOverflowLayout::set_changed_handler(layout, [this] { ++changes; });
  }
  ~Row() {
    gtk_widget_unparent(box);
    g_object_unref(box);
  }
  // The first character of the name picks the kind of child: "|1" makes a separator, "cut" a
  // command. The name is also what hide_at() reports, so names within one Row should differ.
  GtkWidget* add(const char* name, int width, const char* css = nullptr) {
    GtkWidget* child = name[0] == '|' ? gtk_separator_new(GTK_ORIENTATION_VERTICAL)
                                      : gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // The children are empty, so this request is what gives them their width. The sums in the
    // tests rest on it: a child added with 20 takes 20.
    gtk_widget_set_size_request(child, width, 10);
    if (css != nullptr) gtk_widget_add_css_class(child, css);
    gtk_widget_set_name(child, name);
    gtk_box_append(GTK_BOX(box), child);
    return child;
  }
  // Names of the hidden commands after an allocation at the width.
  std::vector<std::string> hide_at(int width) {
    // Allocates the box directly, without a window or a main loop, so the layout has decided what
    // to hide by the time the call returns. The height of 10 matches the request made in add().
    gtk_widget_allocate(box, width, 10, -1, nullptr);
    std::vector<std::string> names;
    for (const auto& w : CommandOverflowLayout::hidden_commands(layout))
      names.push_back(gtk_widget_get_name(w.get()));
    return names;
  }
  // The layout drops a child by its child-visible flag and leaves the ordinary visible flag alone,
  // so this is the flag to read. gtk_widget_get_visible() would still report a fallen-out command
  // as visible.
  bool shown(GtkWidget* w) { return gtk_widget_get_child_visible(w); }
};

// One row is taken through shrinking widths and then a wide one. The steps share the Row, so the
// change counter adds up from step to step and their order matters.
TEST(CommandOverflow, CommandsFallOutFromTheEndAndSeparatorsFollow) {
  {
    // With no children there is nothing to hide, and the allocation must not report a change
    // either.
    Row empty;
    EXPECT_TRUE(empty.hide_at(100).empty());
    EXPECT_EQ(empty.changes, 0);
  }
  Row row;
  // No spacing at first, so the expected sizes are plain sums of the widths given to add().
  CommandOverflowLayout::set_spacing(row.layout, 0);
  GtkWidget* sep1 = nullptr;
  // The classes on the first and last child mark the two commands that stay at any width. The ones
  // in between carry no class and may fall out.
  row.add("new", 20, "new-command");
  sep1 = row.add("|1", 2);
  row.add("cut", 20);
  row.add("copy", 20);
  GtkWidget* sep2 = row.add("|2", 2);
  row.add("sort", 20);
  row.add("more", 20, "more-command");
  int minimum = 0, natural = 0;
  gtk_widget_measure(row.box, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  // The minimum counts just the two commands that stay: 20 + 20 = 40. The natural width counts
  // everything: five commands of 20 and two separators of 2 make 104.
  EXPECT_EQ(minimum, 40);
  EXPECT_EQ(natural, 104);
  CommandOverflowLayout::set_spacing(row.layout, 4);
  // Queues a resize of the box, which drops the sizes GTK cached in the measurement above. Without
  // it the next measurement could answer with the old numbers.
  gtk_layout_manager_layout_changed(GTK_LAYOUT_MANAGER(row.layout));
  gtk_widget_measure(row.box, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
  // Spacing goes between children that are there: the two that stay have one gap, 40 + 4 = 44, and
  // all seven have six gaps, 104 + 24 = 128.
  EXPECT_EQ(minimum, 44);
  EXPECT_EQ(natural, 128);
  CommandOverflowLayout::set_spacing(row.layout, 0);
  gtk_layout_manager_layout_changed(GTK_LAYOUT_MANAGER(row.layout));

  // Exactly the natural width is still enough; one row of 104 in 104 hides nothing. As the hidden
  // list was empty before as well, the handler is not called.
  EXPECT_TRUE(row.hide_at(104).empty());
  EXPECT_TRUE(row.shown(sep1) && row.shown(sep2));
  EXPECT_EQ(row.changes, 0);
  // One command's width less: Sort goes, and the separator before See more with it.
  EXPECT_EQ(row.hide_at(90), std::vector<std::string>{"sort"});
  // Without Sort the second separator would stand directly before See more with nothing to divide,
  // so it goes too. What is left takes 20 + 2 + 20 + 20 + 20 = 82 of the 90. The first separator
  // still divides New from Cut and Copy.
  EXPECT_FALSE(row.shown(sep2));
  EXPECT_TRUE(row.shown(sep1));
  EXPECT_EQ(row.changes, 1);
  // The same width again: the same list, no call.
  row.hide_at(90);
  EXPECT_EQ(row.changes, 1);
  // At 70 the 82 no longer fit, so Copy goes as well and 20 + 2 + 20 + 20 = 62 remain. The list
  // keeps the order of the bar, not the order in which the commands fell out.
  EXPECT_EQ(row.hide_at(70), (std::vector<std::string>{"copy", "sort"}));
  EXPECT_TRUE(row.shown(sep1));
  // At 50 the 62 are too wide, so Cut follows and 40 remain. Nothing stands between New and See
  // more any longer, which takes the first separator away.
  EXPECT_EQ(row.hide_at(50), (std::vector<std::string>{"cut", "copy", "sort"}));
  EXPECT_FALSE(row.shown(sep1));
  // New and See more never fall out, even when they do not fit.
  EXPECT_EQ(row.hide_at(10), (std::vector<std::string>{"cut", "copy", "sort"}));
  // Wider again: the commands come back.
  EXPECT_TRUE(row.hide_at(500).empty());
}

TEST(CommandOverflow, RightToLeftStartsAtTheRightEdge) {
  Row row;
  GtkWidget* first = row.add("new", 20, "new-command");
  row.add("more", 20, "more-command");
  // The direction is set before the first allocation, because the layout places the children by it
  // while allocating.
  gtk_widget_set_direction(row.box, GTK_TEXT_DIR_RTL);
  row.hide_at(100);
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(first, row.box, &bounds));
  // In a row 100 wide the first child, 20 wide, ends at the right edge and so starts at 100 - 20 =
  // 80. Left to right it would start at 0.
  EXPECT_EQ(bounds.origin.x, 80);
}

// Most checks compare complete label lists, so an entry added to the menu or moved in it has to be
// changed here too. The later ones look at single positions to show what one context field does.
TEST(CommandMenus, SeeMoreForEachPage) {
  EXPECT_EQ(labels(see_more_menu({})),
            (std::vector<std::string>{"Pin to Quick access", "-", "Select all", "Select none",
                                      "Invert selection", "Select items matching\u2026", "-",
                                      "Command palette\u2026", "Properties", "Options"}));
  SeeMoreContext pc;
  pc.page = MorePage::ThisPc;
  auto items = see_more_menu(pc);
  EXPECT_EQ(labels(items),
            (std::vector<std::string>{"Add a network location", "Map network drive",
                                      "Disconnect network drive", "-", "Select all", "Select none",
                                      "Invert selection", "Select items matching\u2026", "-",
                                      "Command palette\u2026", "Options"}));
  // With no mapped drive the entry stays in the menu but is refused, and it carries the sentence
  // that says why. Removing it would shift the entries after it.
  EXPECT_EQ(items[2].availability, MenuAvailability::Refused);
  EXPECT_EQ(items[2].refusal, std::optional<std::string>("No network drive is connected."));
  // Two drives turn the same third entry into a submenu with one item each. The markup characters
  // in the first name have to come through as plain text, neither escaped nor dropped.
  pc.mapped_drives = {{"Z: <b>share</b>", "smb://host/share"}, {"Y:", "smb://host/other"}};
  pc.system_properties = true;
  items = see_more_menu(pc);
  ASSERT_EQ(items[2].submenu.size(), 2u);
  EXPECT_EQ(items[2].submenu[0].label, "Z: <b>share</b>");
  // The item's target holds the share's address and not its label, so two drives with alike labels
  // would still be told apart.
  EXPECT_STREQ(g_variant_get_string(items[2].submenu[1].target.get(), nullptr), "smb://host/other");
  // The system entry is the last but one, since Options keeps the end of the menu.
  EXPECT_EQ(items[items.size() - 2].action, "win.system-properties");

  // Undo brings a separator of its own and goes in front, which moves "Pin to Quick access" from
  // index 0 to index 2. The settings entry takes the end of the menu instead of Options.
  SeeMoreContext other;
  other.can_undo = true;
  other.pin_hidden = false;
  other.settings_entry = true;
  other.bulk_rename = true;
  items = see_more_menu(other);
  EXPECT_EQ(labels(items)[0], "Undo");
  EXPECT_EQ(labels(items)[1], "-");
  EXPECT_EQ(labels(items)[2], "Pin to Quick access");
  EXPECT_EQ(labels(items).back(), "Tidewell settings");
  EXPECT_TRUE(has(labels(items), "Bulk rename\u2026"));
  SeeMoreContext bare;
  bare.pin_hidden = true;
  // When the pin entry is hidden its separator has to go with it. Otherwise the first label here
  // would be "-".
  EXPECT_EQ(labels(see_more_menu(bare))[0], "Select all");
  SeeMoreContext network;
  network.page = MorePage::Network;
  // Every extra is switched on, yet the Network page leaves them out: for the entries checked here
  // the page wins over the flags.
  network.can_undo = network.bulk_rename = network.organize = network.analyze = true;
  const auto net = labels(see_more_menu(network));
  for (const char* absent : {"Undo", "Pin to Quick access", "Bulk rename\u2026", "Organize folder\u2026"})
    EXPECT_FALSE(has(net, absent)) << absent;
}

TEST(CommandMenus, SortAndSearchOptions) {
  // The fourth flag is the one that differs between the two menus in this test. It adds columns
  // such as Permissions to the More submenu at index 3 and puts "Folders first" at the end of the
  // menu.
  auto sort = sort_menu(ViewMenuOptions::pack(false, false, false, false));
  auto more = labels(sort[3].submenu);
  EXPECT_FALSE(has(more, "Permissions"));
  EXPECT_FALSE(has(more, "User group"));
  EXPECT_NE(labels(sort).back(), "Folders first");
  sort = sort_menu(ViewMenuOptions::pack(false, false, false, true));
  more = labels(sort[3].submenu);
  EXPECT_TRUE(has(more, "Permissions"));
  EXPECT_EQ(labels(sort).back(), "Folders first");
  // The mark comes from the state of the sort action, so the menu does not need to be built again
  // when the sort order changes.
  EXPECT_EQ(sort[0].check, MenuCheck::FromActionState);
  // The column entries are plain marked entries: a label, the column's sort and no glyph.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sort[i].action, "win.sort");
    EXPECT_TRUE(sort[i].glyph.empty()) << sort[i].label << " " << sort[i].glyph;
  }

  auto search = search_scope_menu(1);
  // A fatal check, because the lines after it reach into this entry's submenu and would read the
  // wrong one if the order changed.
  ASSERT_EQ(search[3].label, "Date modified");
  EXPECT_EQ(search[3].submenu[0].label, "Today");
  // The radio entries carry their value as a string, "1" for Today, even though it reads as a
  // number.
  EXPECT_STREQ(g_variant_get_string(search[3].submenu[0].target.get(), nullptr), "1");
  EXPECT_TRUE(search[3].submenu[0].radio);
  // The setting is not an argument of search_scope_menu() but state that outlives the call, so the
  // menu is built anew after each change. The test ends with the tags shown, which is what later
  // code in the same process finds.
  set_colour_tags_shown(false);
  EXPECT_FALSE(has(labels(search_scope_menu(0)), "Tag"));
  set_colour_tags_shown(true);
  EXPECT_TRUE(has(labels(search_scope_menu(0)), "Tag"));
}

// The View menu's icon sizes draw the program's monitor and grid pictures, each through the
// glyph name of its own size (so a glyph set can still give each size its own glyph).
TEST(CommandMenus, TheViewSizesDrawTheMonitorAndTheGrid) {
  const std::vector<MenuItem> views = build_view_menu(ViewMenuFlags::pack(true, true, true, true));
  const struct {
    const char* label;
    const char* picture;
  } cases[] = {
      {"Extra large icons", "tw-desktop-20-symbolic"},
      {"Large icons", "tw-desktop-16-symbolic"},
      {"Medium icons", "tw-desktop-20-symbolic"},
      {"Small icons", "tw-grid-20-symbolic"},
  };
  // Extra large and Medium expect the same picture, so comparing pictures could not show that they
  // share a glyph name. The set collects the names, and four sizes must leave four different ones
  // in it.
  std::set<std::string> glyphs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto item = std::ranges::find(views, std::string(c.label), &MenuItem::label);
    ASSERT_NE(item, views.end());
    ASSERT_TRUE(item->show_icon);
    const std::optional<int> code = glyph_id_code(item->glyph);
    // The name has to translate to a code before the code is used below. On failure the message
    // shows the name that did not.
    ASSERT_TRUE(code) << item->glyph;
    EXPECT_STREQ(AppIcon::name(*code), c.picture);
    glyphs.insert(item->glyph);
  }
  EXPECT_EQ(glyphs.size(), std::size(cases)) << "each size keeps a glyph name of its own";
}

TEST(PictureCommands, TheSelectionDecidesWhatShowsAndWhatIsEnabled) {
  // The fields are whether the item is a folder, its content type and its local path. The remote
  // picture has no path, and the folder carries an image type on purpose, to show that the type
  // alone is not enough.
  const SelectedPicture jpeg{false, "image/jpeg", "/p/a.jpg"};
  const SelectedPicture png{false, "image/png", "/p/b.png"};
  const SelectedPicture gif{false, "image/gif", "/p/c.gif"};
  const SelectedPicture text{false, "text/plain", "/p/d.txt"};
  const SelectedPicture remote{false, "image/jpeg", std::nullopt};
  const SelectedPicture folder{true, "image/jpeg", "/p/e.jpg"};
  // One unsuitable item, such as a text file, a folder or a picture without a local path, hides
  // the commands for the whole selection. One GIF among JPEGs only disables rotating. Setting the
  // background needs exactly one picture and is withheld in a picker. In the gallery a text file
  // still shows the commands, both disabled, while an empty selection shows none.
  struct Case {
    std::vector<SelectedPicture> selection;
    bool gallery, picker, shown, rotate, background;
  } cases[] = {
      {{jpeg}, false, false, true, true, true},
      {{gif}, false, false, true, false, true},
      {{jpeg, text}, false, false, false, false, false},
      {{jpeg, png}, false, false, true, true, false},
      {{jpeg, gif}, false, false, true, false, false},
      {{gif, jpeg, png}, false, false, true, false, false},
      {{remote}, false, false, false, false, false},
      {{folder}, false, false, false, false, false},
      {{jpeg}, false, true, true, true, false},
      {{}, true, false, false, false, false},
      {{text}, true, false, true, false, false},
  };
  for (const Case& c : cases) {
    const PictureCommands p = picture_commands(c.selection, c.gallery, c.picker);
    EXPECT_EQ(p.shown, c.shown) << c.selection.size();
    EXPECT_EQ(p.rotate_enabled, c.rotate) << c.selection.size();
    EXPECT_EQ(p.background_enabled, c.background) << c.selection.size();
  }
  // The folders follow "Show all", so folder n of this list, counted from 0, is menu item n + 1.
  // That is why items[2] below is Camera.
  const std::vector<KnownFolderEntry> folders = {{"Pictures", "pictures"}, {"Camera", "camera"}};
  const auto [key, items] = collection_menu(folders);
  EXPECT_EQ(labels(items), (std::vector<std::string>{"Show all", "Pictures", "Camera", "-",
                                                     "Manage collection"}));
  EXPECT_EQ(items[1].check, MenuCheck::FromActionState);
  EXPECT_STREQ(g_variant_get_string(items[2].target.get(), nullptr), "camera");
  const std::vector<KnownFolderEntry> other = {{"Pictures", "pictures"}};
  // The key stands for the folder list: without Camera it differs, and for an equal list it comes
  // out the same. The command bar relies on this to leave its menu alone when nothing changed.
  EXPECT_NE(collection_menu(other).first, key);
  EXPECT_EQ(collection_menu(folders).first, key);
}

// Puts a command bar alone into a window, without the rest of the browser window. What a browser
// window would tell the bar, such as the restore scope or the context, is set by the tests
// themselves.
class BarWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The width of 1400 leaves room for the file commands, so a command that is not visible was
    // hidden by the bar's state and not by a lack of space.
    window = GTK_WINDOW(g_object_new(GTK_TYPE_APPLICATION_WINDOW, "title", "tw-bar-test",
                                     "default-width", 1400,
                                     "default-height", 200, nullptr));
    bar = TW_COMMAND_BAR(g_object_new(TW_TYPE_COMMAND_BAR, nullptr));
    gtk_window_set_child(window, GTK_WIDGET(bar));
    gtk_window_present(window);
    // Mapping takes turns of the main loop after present(). Waiting for it matters because the
    // overflow layout decides what is visible during allocation. A failure here keeps the test
    // body from running.
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(bar)); }, 3000));
  }
  // Destroying the window takes the bar with it, so pointers into the bar end here.
  void TearDown() override { gtk_window_destroy(window); }
  // A command can be out of sight for two reasons: the bar switched it off, which clears the
  // visible flag, or the overflow layout dropped it, which clears the child-visible flag. Both
  // have to be set. An id for which there is no widget also counts as not visible.
  bool visible(const char* id) {
    GtkWidget* w = CommandBar::command(bar, id);
    return w != nullptr && gtk_widget_get_visible(w) && gtk_widget_get_child_visible(w);
  }
  // Reads the menu's items and not its rows, so the See more menu does not have to be open.
  std::vector<std::string> more_labels() {
    return labels(MenuPopover::of(CommandBar::more_popover(bar)).items());
  }
  GtkWindow* window = nullptr;
  TwCommandBar* bar = nullptr;
};

TEST_F(BarWindow, StartsWithTheFileCommandsAndTheirTooltips) {
  // The condition is false on purpose, so this uses up its whole time limit. The result is
  // ignored; the point is to let the bar settle after mapping.
  wait_for([] { return false; }, 100);
  for (const char* id : {"new-command", "cut", "copy", "paste", "rename", "trash", "sort-command",
                         "view-command", "more-command"})
    EXPECT_TRUE(visible(id)) << id;
  for (const char* id : {"share", "extract-all", "filter-command", "collection-command",
                         "set-as-background", "empty-recycle-bin", "restore-all-items",
                         "search-options-command", "close-search"})
    EXPECT_FALSE(visible(id)) << id;
  EXPECT_STREQ(gtk_widget_get_tooltip_text(CommandBar::command(bar, "cut")), "Cut (Ctrl+X)");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(CommandBar::command(bar, "trash")), "Delete (Delete)");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(CommandBar::command(bar, "more-command")), "See more");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(CommandBar::settings_button(bar))),
               "Settings (Ctrl+,)");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(CommandBar::appearance_button(bar))));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(CommandBar::update_button(bar))));
  EXPECT_TRUE(TW_IS_MENU_POPOVER(CommandBar::menu_popover(bar)));
  // Menu commands read as buttons with a popup.
  GtkWidget* toggle = gtk_widget_get_first_child(CommandBar::command(bar, "sort-command"));
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_ROLE_BUTTON));
}

TEST_F(BarWindow, TheNarrowestClassMovesCommandsIntoSeeMore) {
  // Share starts out hidden, so it has to be offered first. Otherwise its absence from the bar
  // further down would prove nothing.
  CommandBar::set_share_offered(bar, true);
  EXPECT_TRUE(visible("share"));
  // In class 4 the bar itself moves commands away although the window is still wide. Cut, Rename
  // and Share go to the front of See more, while Copy keeps its place.
  CommandBar::set_compact_labels(bar, 4);
  EXPECT_FALSE(visible("cut"));
  EXPECT_FALSE(visible("rename"));
  EXPECT_FALSE(visible("share"));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(CommandBar::details_toggle(bar))));
  EXPECT_TRUE(visible("copy"));
  auto more = more_labels();
  // Guards the range below, which would run past the end of a shorter menu.
  ASSERT_GE(more.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(more.begin(), more.begin() + 4),
            (std::vector<std::string>{"Cut", "Rename", "Share", "-"}));
  EXPECT_EQ(CommandOverflowLayout::spacing(CommandBar::overflow_layout(bar)), 1);
  // Going back to class 0 has to undo all of it: the commands return to the bar, their entries
  // leave See more, and the spacing goes from 1 back to 4.
  CommandBar::set_compact_labels(bar, 0);
  EXPECT_TRUE(visible("cut"));
  EXPECT_TRUE(visible("share"));
  EXPECT_EQ(more_labels()[0], "Pin to Quick access");
  EXPECT_EQ(CommandOverflowLayout::spacing(CommandBar::overflow_layout(bar)), 4);
}

TEST_F(BarWindow, ANarrowWindowListsWhatFellOutAndRestoreFollowsItsScope) {
  // Scope 1 makes Restore visible and gives it the text for selected items, which is the label
  // looked for in See more below.
  CommandBar::set_restore_scope(bar, 1);
  EXPECT_TRUE(visible("restore"));
  gtk_window_set_default_size(window, 200, 200);
  gtk_widget_set_size_request(GTK_WIDGET(window), 200, -1);
  ASSERT_TRUE(wait_for([&] { return !visible("sort-command"); }, 3000));
  // The layout drops the commands first, and the menu is checked with a wait of its own since its
  // list need not change in the same step. Commands that fell out stand before the regular
  // entries, so the first label tells when the list was rebuilt.
  ASSERT_TRUE(wait_for([&] { return more_labels()[0] != "Pin to Quick access"; }, 3000));
  const auto more = more_labels();
  EXPECT_TRUE(has(more, "Restore the selected items"));
  EXPECT_TRUE(has(more, "Sort"));
  // The same context twice rebuilds nothing.
  TwMenuPopover* popover = CommandBar::more_popover(bar);
  // The address of the first row serves as the mark of a rebuild: new items would bring new row
  // widgets.
  GtkListBoxRow* first = MenuPopover::of(popover).row_at(0);
  CommandBar::set_more_context(bar, SeeMoreContext{});
  EXPECT_EQ(MenuPopover::of(popover).row_at(0), first);
}

// The texts and glyphs a command shows, in order, read from its content.
std::vector<std::string> shown_parts(GtkWidget* command) {
  std::vector<std::string> out;
  std::vector<GtkWidget*> todo{command};
  while (!todo.empty()) {
    GtkWidget* w = todo.back();
    todo.pop_back();
    if (GTK_IS_LABEL(w) && gtk_widget_get_visible(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    if (GTK_IS_IMAGE(w)) out.emplace_back("glyph:" + std::to_string(glyph_id_code(glyph_image_id(w)).value_or(-1)));
    // The accent part of a glyph is the same glyph again.
    if (gtk_widget_has_css_class(w, "accent-clip")) continue;
    std::vector<GtkWidget*> children;
    // A menu button has its popover among its children. Entering it would add the texts of the
    // whole menu to those of the command.
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (!GTK_IS_POPOVER(c)) children.push_back(c);
    // The children go onto the stack in reverse so that the first one is taken off first. With an
    // icon and a label the label is pushed before the icon, and the result reads "glyph:20",
    // "Extract all".
    todo.insert(todo.end(), children.rbegin(), children.rend());
  }
  return out;
}

// The accent part of a command's glyph lies over it in the bar and in menus while the symbol
// font's glyph is drawn; over the program's own drawing it is hidden, and it follows the font as
// it is chosen and cleared, without the commands being built again.
TEST_F(BarWindow, TheAccentPartOfACommandGlyphShowsWhileTheFontsGlyphIsDrawn) {
  const testing::Bytes bytes = testing::font_fixture_with("E8C8 E8C6 E8CB");  // Copy, Cut and Sort
  // An empty result means that no font could be made, so stop before writing it to disk.
  ASSERT_FALSE(bytes.empty()) << "make_font.py did not run";
  // The process id in the name keeps test processes that run at the same time from writing to the
  // same file.
  const std::string font =
      (std::filesystem::temp_directory_path() / ("tw-accent-font-" + std::to_string(getpid()) + ".ttf")).string();
  testing::write_file(font, bytes);
  GtkWidget* copy = CommandBar::command(bar, "copy");
  ASSERT_NE(copy, nullptr);
  // Kept to be compared after the font is installed. The same pointer then proves that the accent
  // was switched on in the existing widget.
  GtkWidget* icon = gtk_button_get_child(GTK_BUTTON(copy));
  ASSERT_TRUE(GTK_IS_OVERLAY(icon));
  GtkWidget* bar_accent = gtk_widget_get_last_child(icon);
  ASSERT_TRUE(gtk_widget_has_css_class(bar_accent, "accent-clip"));
  // The accent lies in an overlay as its last child and is put in place by its margins, so start
  // and top must equal the left and upper edge of the rectangle.
  const AccentRect rect = *accent_rect(54, 18);
  EXPECT_EQ(gtk_widget_get_margin_start(bar_accent), rect.x0);
  EXPECT_EQ(gtk_widget_get_margin_top(bar_accent), rect.y0);
  EXPECT_FALSE(gtk_widget_get_visible(bar_accent)) << "the program's own drawing has no accent";
  // A command without an accent part keeps its plain image.
  EXPECT_TRUE(GTK_IS_IMAGE(gtk_button_get_child(GTK_BUTTON(CommandBar::command(bar, "paste")))));
  // So do menu commands: Sort's glyph has its accent part, View's none.
  const auto menu_command_icon = [&](const char* id) {
    GtkWidget* content = gtk_menu_button_get_child(GTK_MENU_BUTTON(CommandBar::command(bar, id)));
    return content != nullptr ? gtk_widget_get_first_child(content) : nullptr;
  };
  GtkWidget* sort_icon = menu_command_icon("sort-command");
  ASSERT_TRUE(GTK_IS_OVERLAY(sort_icon)) << "Sort shows no accent part";
  GtkWidget* sort_accent = gtk_widget_get_last_child(sort_icon);
  ASSERT_TRUE(gtk_widget_has_css_class(sort_accent, "accent-clip"));
  EXPECT_FALSE(gtk_widget_get_visible(sort_accent));
  EXPECT_TRUE(GTK_IS_IMAGE(menu_command_icon("view-command")));

  // A menu with the single item Cut gives a second accent that is not Copy's. Further down this
  // separates a change to one glyph from a change to all of them.
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(bar), "accent-menu");
  MenuItem cut;
  cut.label = "Cut";
  cut.glyph = "Cut";
  cut.action = "win.cut";
  MenuPopover::of(menu).set_items({cut});
  GtkWidget* menu_accent = nullptr;
  // Looks through the direct children of the row's content for the overlay, because the icon's
  // position among them is not fixed here. The accent is again the overlay's last child.
  for (GtkWidget* c = gtk_widget_get_first_child(gtk_list_box_row_get_child(MenuPopover::of(menu).row_at(0)));
       c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_OVERLAY(c)) menu_accent = gtk_widget_get_last_child(c);
  ASSERT_NE(menu_accent, nullptr) << "the menu row's icon has no accent part";
  EXPECT_FALSE(gtk_widget_get_visible(menu_accent));

  // The optional tells three states apart: empty while the font is still being installed, then
  // true or false for how it ended. The callback writes to this local, so the test waits for it
  // before going on.
  std::optional<bool> installed;
  ASSERT_TRUE(apply_symbol_font(true, font, "", [&](bool done) { installed = done; }));
  ASSERT_TRUE(wait_for([&] { return installed.has_value(); }, 30000));
  ASSERT_TRUE(*installed) << user_glyph_status().error;
  EXPECT_EQ(gtk_button_get_child(GTK_BUTTON(copy)), icon) << "built again";
  EXPECT_TRUE(gtk_widget_get_visible(bar_accent));
  EXPECT_TRUE(gtk_widget_get_visible(menu_accent));
  EXPECT_TRUE(gtk_widget_get_visible(sort_accent));

  // A picture for Copy in the picture folder replaces the glyph: its accent goes, Cut's stays.
  namespace fs = std::filesystem;
  const fs::path pictures = fs::temp_directory_path() / ("tw-accent-pictures-" + std::to_string(getpid()));
  ASSERT_TRUE(testing::use_picture_folder(pictures, {"windows.copy"}));
  // The picture folder holds a picture for Copy alone. Its accent has to vanish, since it was
  // shaped for the font's glyph and would not match the picture. The menu row shows Cut and is not
  // affected.
  EXPECT_FALSE(gtk_widget_get_visible(bar_accent));
  EXPECT_TRUE(gtk_widget_get_visible(menu_accent));
  // Clears the folder before its files are deleted. Copy falls back to the font's glyph, and with
  // it the accent returns.
  set_explorer_folder(std::nullopt);
  EXPECT_TRUE(gtk_widget_get_visible(bar_accent));
  fs::remove_all(pictures);

  // Switching the font off is expected to take effect before the call returns, so the checks
  // follow without a wait. The font file is removed only after that.
  ASSERT_TRUE(apply_symbol_font(false, font, ""));
  EXPECT_FALSE(gtk_widget_get_visible(bar_accent));
  EXPECT_FALSE(gtk_widget_get_visible(menu_accent));
  std::filesystem::remove(font);
}

TEST_F(BarWindow, AHiddenCommandShowsItsGlyphAndLabelOnceItShows) {
  struct Case {
    // The show member is a plain function pointer, so the lambdas in the table may not capture
    // anything and get the bar as their argument.
    const char* id;
    void (*show)(TwCommandBar*);
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"extract-command", [](TwCommandBar* b) { CommandBar::set_extract_shown(b, true); },
       {"glyph:20", "Extract all"}},
      {"rotate-left-command", [](TwCommandBar* b) { CommandBar::set_picture_commands_shown(b, true); },
       {"glyph:8", "Rotate left"}},
      {"rotate-right-command", [](TwCommandBar* b) { CommandBar::set_picture_commands_shown(b, true); },
       {"glyph:9", "Rotate right"}},
      {"set-background-command", [](TwCommandBar* b) { CommandBar::set_picture_commands_shown(b, true); },
       {"glyph:10", "Set as background"}},
      {"empty-recycle-bin-command", [](TwCommandBar* b) { CommandBar::set_restore_scope(b, 0); },
       {"glyph:57", "Empty Recycle Bin"}},
      {"restore-command", [](TwCommandBar* b) { CommandBar::set_restore_scope(b, 1); },
       {"glyph:6", "Restore the selected items"}},
      {"search-options-command",
       [](TwCommandBar* b) { gtk_widget_set_visible(CommandBar::command(b, "search-options-command"), TRUE); },
       {"glyph:123", "Search options", "glyph:37"}},
      {"close-search-command",
       [](TwCommandBar* b) { gtk_widget_set_visible(CommandBar::command(b, "close-search-command"), TRUE); },
       {"glyph:62", "Close search"}},
  };
  // All cases run on the same bar and the earlier commands stay switched on. The widget is fetched
  // before its command is shown, which also proves that it exists while hidden.
  for (const Case& c : cases) {
    GtkWidget* command = CommandBar::command(bar, c.id);
    ASSERT_NE(command, nullptr) << c.id;
    c.show(bar);
    EXPECT_TRUE(gtk_widget_get_visible(command)) << c.id;
    // The whole list is compared, so missing content and content added twice both fail. Search
    // options has a second glyph after its label.
    EXPECT_EQ(shown_parts(command), c.parts) << c.id;
  }
  // Shown, hidden and shown again with the other scope: one content, the new text.
  CommandBar::set_restore_scope(bar, 2);
  CommandBar::set_restore_scope(bar, 0);
  EXPECT_EQ(shown_parts(CommandBar::command(bar, "restore-command")),
            (std::vector<std::string>{"glyph:6", "Restore all items"}));
}

TEST_F(BarWindow, PictureCommandsAndTheCollectionMenu) {
  CommandBar::set_picture_commands_shown(bar, true);
  EXPECT_TRUE(visible("rotate-left"));
  CommandBar::set_picture_commands_shown(bar, false);
  EXPECT_FALSE(visible("rotate-left"));
  const std::vector<KnownFolderEntry> folders = {{"Pictures", "pictures"}};
  // Passes the pair of key and items on as it is. An empty optional further down takes the command
  // away again.
  CommandBar::set_collection_menu(bar, collection_menu(folders));
  EXPECT_TRUE(visible("collection-command"));
  GtkMenuButton* collection = GTK_MENU_BUTTON(CommandBar::command(bar, "collection-command"));
  TwMenuPopover* menu = TW_MENU_POPOVER(gtk_menu_button_get_popover(collection));
  GtkListBoxRow* first = MenuPopover::of(menu).row_at(0);
  ASSERT_NE(first, nullptr);
  CommandBar::set_collection_menu(bar, collection_menu(folders));  // same key: left alone
  EXPECT_EQ(MenuPopover::of(menu).row_at(0), first);
  CommandBar::set_collection_menu(bar, std::nullopt);
  EXPECT_FALSE(visible("collection-command"));
}

// Works through popup() and the bar's own calls, without a pointer, so it also runs where xdotool
// is missing.
TEST_F(BarWindow, OneMenuOfTheGroupIsOpenAtATime) {
  auto button = [&](const char* id) { return GTK_MENU_BUTTON(CommandBar::command(bar, id)); };
  auto open = [&](const char* id) {
    GtkPopover* p = gtk_menu_button_get_popover(button(id));
    return p != nullptr && gtk_widget_get_visible(GTK_WIDGET(p));
  };
  // With autohide off GTK does not close the popover on its own when something else is used.
  // Closing the old menu when another one opens is therefore up to the bar, which is what the
  // following steps check.
  EXPECT_FALSE(gtk_popover_get_autohide(gtk_menu_button_get_popover(button("sort-command"))));
  gtk_menu_button_popup(button("sort-command"));
  ASSERT_TRUE(wait_for([&] { return open("sort-command"); }, 2000));
  EXPECT_EQ(CommandBar::open_button(bar), button("sort-command"));
  gtk_menu_button_popup(button("view-command"));
  ASSERT_TRUE(wait_for([&] { return open("view-command"); }, 2000));
  EXPECT_FALSE(open("sort-command"));
  EXPECT_EQ(CommandBar::open_button(bar), button("view-command"));
  // The first context closes nothing, the same one again nothing, another one the open menu.
  CommandBar::set_context_key(bar, 1, "file:///a");
  CommandBar::set_context_key(bar, 1, "file:///a");
  EXPECT_TRUE(open("view-command"));
  // Only the address differs from the call before; the number stays 1. A change in one part of the
  // key is enough to close the menu.
  CommandBar::set_context_key(bar, 1, "file:///b");
  EXPECT_FALSE(open("view-command"));
  // The bar must also forget the button, not just hide its popover.
  EXPECT_EQ(CommandBar::open_button(bar), nullptr);
}

TEST_F(BarWindow, APressOutsideClosesTheMenusAndAPressInsideDoesNot) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // The window gets its handling of outside presses here; the bar alone does not bring it in this
  // fixture.
  install_menu_dismissal(window);
  // Finds the window by the title set in SetUp(), so the two strings have to stay the same.
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-bar-test windowfocus --sync"));
  GtkMenuButton* sort = GTK_MENU_BUTTON(CommandBar::command(bar, "sort-command"));
  GtkPopover* menu = gtk_menu_button_get_popover(sort);
  gtk_menu_button_popup(sort);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 2000));
  wait_for([] { return false; }, 200);
  // Inside the menu: on its first row's right half (the rows do not run an action here).
  double mx = 0, my = 0;
  // The popover has a surface of its own, while xdotool moves relative to the window. The target
  // is the popup's position plus the offset of the content within its surface, plus a few pixels
  // to land inside. A popup at x 100 with an offset of 10 is hit at 100 + 10 + 30 = 140.
  gtk_native_get_surface_transform(GTK_NATIVE(menu), &mx, &my);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(menu));
  const int px = gdk_popup_get_position_x(GDK_POPUP(surface));
  const int py = gdk_popup_get_position_y(GDK_POPUP(surface));
  double wx = 0, wy = 0;
  // The same kind of offset for the window itself. It shifts the outside point, 600 to the right
  // and 150 down, which lies within the 1400 by 200 window.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &wx, &wy);
  const int ix = px + static_cast<int>(mx) + 30, iy = py + static_cast<int>(my) + 20;
  ASSERT_TRUE(testing::xdotool("search --name tw-bar-test mousemove --window %1 " + std::to_string(ix) +
                               " " + std::to_string(iy)));
  ASSERT_TRUE(testing::xdotool("click 3"));
  // That something does not happen cannot be waited for, so a fixed time passes before the menu is
  // checked to be still open.
  wait_for([] { return false; }, 300);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  // Outside: the window's lower part.
  ASSERT_TRUE(testing::xdotool("search --name tw-bar-test mousemove --window %1 " +
                               std::to_string(static_cast<int>(wx) + 600) + " " +
                               std::to_string(static_cast<int>(wy) + 150)));
  ASSERT_TRUE(testing::xdotool("click 1"));
  EXPECT_TRUE(wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(menu)); }, 2000));
}

using DetailsToggle = WindowFixture;

// The Details toggle lays the filled pane over its panel glyph in the accent colour while the
// details pane is open, by a person's clicks on it; a picture of the panel in the user's picture
// folder replaces the glyph, and then the pane is never laid over it.
TEST_F(DetailsToggle, TheOpenPaneShowsOverTheGlyphWhileThePaneIsOpen) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkToggleButton* toggle = CommandBar::details_toggle(BrowserWindow::of(window).parts().command_bar);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(toggle)); }, 5000));
  GtkWidget* pane = nullptr;
  // The pane is found by its CSS class, so the nesting of the toggle's content may change without
  // breaking the test.
  for (GtkWidget* w : collect_descendant_widgets(GTK_WIDGET(toggle)))
    if (gtk_widget_has_css_class(w, "open-pane")) pane = w;
  ASSERT_NE(pane, nullptr) << "the toggle's glyph has no open pane";
  EXPECT_EQ(gtk_widget_get_margin_start(pane), 10);
  EXPECT_EQ(gtk_widget_get_margin_top(pane), 4);

  // Two presses cover both directions whatever the saved state was: the first flips it, the second
  // flips it back. The overlay has to follow the new state, which is the opposite of was.
  for (int round = 0; round < 2; ++round) {
    const bool was = gtk_toggle_button_get_active(toggle);
    ASSERT_TRUE(testing::press(GTK_WIDGET(toggle)));
    ASSERT_TRUE(wait_for([&] { return gtk_toggle_button_get_active(toggle) != was; }, 3000));
    EXPECT_EQ(gtk_widget_get_visible(pane), !was) << (was ? "closed" : "opened");
  }
  // After two rounds the toggle is back where it started. If that was closed, one more press opens
  // it, because the size checks and the picture checks below need the pane open.
  if (!gtk_toggle_button_get_active(toggle)) {
    ASSERT_TRUE(testing::press(GTK_WIDGET(toggle)));
    ASSERT_TRUE(wait_for([&] { return gtk_toggle_button_get_active(toggle); }, 3000));
  }
  // A widget that has just become visible has width 0 until its next allocation, so the size is
  // read only after that.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_width(pane) > 0; }, 3000));
  EXPECT_EQ(gtk_widget_get_width(pane), 5);
  EXPECT_EQ(gtk_widget_get_height(pane), 10);

  // Each press saved the pane's state; a save that ends reads the picture folder from the
  // settings again, which would drop the one chosen below.
  const auto store = context.settings();
  ASSERT_TRUE(wait_for([&] { return !store->worker_busy() && store->pending_count() == 0; }, 10000));
  namespace fs = std::filesystem;
  const fs::path pictures = fs::temp_directory_path() / ("tw-details-pictures-" + std::to_string(getpid()));
  ASSERT_TRUE(testing::use_picture_folder(pictures, {"windows.previewpane"}))
      << "the set's status: " << static_cast<int>(explorer_icon_status().kind) << ", "
      << explorer_icon_status().found << " of " << explorer_icon_status().needed;
  // The toggle is still active here, so the picture alone accounts for the hidden overlay.
  // Clearing the folder brings it back without another press.
  EXPECT_FALSE(gtk_widget_get_visible(pane)) << "laid over the set's own picture";
  set_explorer_folder(std::nullopt);
  EXPECT_TRUE(gtk_widget_get_visible(pane));
  fs::remove_all(pictures);
}

using CloseSearchInSeeMore = WindowFixture;

// A search typed into the box of a narrow window puts Close search into See more, where it keeps
// its own glyph, the one the bar shows.
TEST_F(CloseSearchInSeeMore, ASearchInANarrowWindowShowsCloseSearchWithTheBarsGlyph) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // Gives the search a file to find. The temporary stream closes at the end of the statement, so
  // the file is complete before the window opens the folder.
  std::ofstream(folder_ / "report.txt") << "r";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 600);
  // A title of its own lets xdotool find this window by name further down.
  gtk_window_set_title(GTK_WINDOW(window), "tw-close-search");
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  BrowserWindow& w = BrowserWindow::of(window);
  TwCommandBar* bar = w.parts().command_bar;
  GtkWidget* close = CommandBar::command(bar, "close-search-command");
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-close-search windowfocus --sync"));
  // The keys typed by xdotool go to the focused widget, so the search entry needs the focus first.
  gtk_widget_grab_focus(GTK_WIDGET(SearchBox::entry(w.parts().search_box)));
  ASSERT_TRUE(testing::xdotool("type --delay 40 report"));
  // Reads only the visible flag, which turns on when the search is shown even if the overflow
  // layout then drops the command from the bar. The wait after it is the one that shows the
  // command has moved into See more.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_visible(close) != FALSE; }, 10000)) << "no search shown";
  MenuPopover& more = MenuPopover::of(CommandBar::more_popover(bar));
  ASSERT_TRUE(wait_for([&] { return has(labels(more.items()), "Close search"); }, 5000))
      << "Close search stayed in the bar";
  GtkWidget* more_button = CommandBar::command(bar, "more-command");
  ASSERT_NE(more_button, nullptr);
  ASSERT_TRUE(testing::press(more_button));
  // Being mapped is not enough, since the rows are read next; at least one has to be there.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(more.widget())) && more.row_count() > 0; }, 5000));
  std::vector<std::string> row;
  // Overwrites the list with each row's parts and stops at the one for Close search. If no row
  // matches, the last one is left in it and the check below fails.
  for (int i = 0; i < more.row_count() && !has(row, "Close search"); ++i) row = shown_parts(GTK_WIDGET(more.row_at(i)));
  ASSERT_TRUE(has(row, "Close search"));
  // The same code that the bar's own Close search command shows in the test of the hidden
  // commands.
  EXPECT_TRUE(has(row, "glyph:62")) << row.front();
}


using ThisPcSortMenus = WindowFixture;

// What each row of a shown menu reads: its first label, "-" for a row without one (separators
// are no rows).
std::vector<std::string> shown_rows(TwMenuPopover* popover) {
  std::vector<std::string> out;
  const MenuPopover& menu = MenuPopover::of(popover);
  for (int i = 0; i < menu.row_count(); ++i) {
    std::vector<std::string> texts;
    testing::press_detail::label_texts(GTK_WIDGET(menu.row_at(i)), texts);
    out.push_back(texts.empty() ? "-" : texts.front());
  }
  return out;
}

// On This PC the Sort command and the page's own menu sort and group by the drives' columns,
// and a folder gets its own columns back, all through the pointer.
TEST_F(ThisPcSortMenus, ThisPcSortsAndGroupsByTheDrivesColumns) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::string("tw:pc"));
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* sort = CommandBar::command(w.parts().command_bar, "sort-command");
  ASSERT_NE(sort, nullptr);
  // Opens the Sort menu with a press, reads its rows and closes it with a second press, so that it
  // can be called again later. It uses EXPECT because the fatal ASSERT macros cannot be used in a
  // function that returns a value.
  const auto sort_rows = [&] {
    auto* menu = TW_MENU_POPOVER(gtk_menu_button_get_popover(GTK_MENU_BUTTON(sort)));
    EXPECT_TRUE(testing::press(sort));
    EXPECT_TRUE(testing::wait_menu_opened(menu)) << "Sort opened no menu";
    std::vector<std::string> rows = shown_rows(menu);
    EXPECT_TRUE(testing::press(sort));
    EXPECT_TRUE(wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(menu)); }, 3000));
    return rows;
  };
  // Contains no "-" although the menu has groups, because separators are no rows. The same list is
  // expected from the page's Sort by submenu below.
  const std::vector<std::string> drive_sort = {"Name", "Type", "Total Size", "More", "Ascending", "Descending",
                                               "Group by"};
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(sort) && gtk_widget_get_width(sort) > 0; }, 5000));
  EXPECT_EQ(sort_rows(), drive_sort);

  // A right-click on the page's empty part, below its drives.
  GtkWidget* page = active_view_and_scroller(w);
  ASSERT_NE(page, nullptr);
  TwMenuPopover* background = context_menu_of(page);
  ASSERT_NE(background, nullptr);
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  // 20 pixels in from the lower right corner, so that the press lands on the page itself and opens
  // its own menu instead of a drive's.
  ASSERT_TRUE(testing::pointer_to(page, gtk_widget_get_width(page) - 20, gtk_widget_get_height(page) - 20));
  ASSERT_TRUE(testing::xdotool("click 3"));
  ASSERT_TRUE(testing::wait_menu_opened(background)) << "the right-click opened no menu";
  struct Case {
    const char* row;
    std::vector<std::string> submenu;
  } cases[] = {
      {"Sort by", drive_sort},
      {"Group by", {"Name", "Type", "Total Size", "Free Space", "File System", "Percent Full", "(None)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    GtkWidget* row = testing::menu_row_labelled(background, c.row);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(testing::press(row));
    std::vector<std::string> rows;
    // While one submenu gives way to the next, submenu() may be null or still be the previous one,
    // so the wait compares the full list of rows. Its result is not used: the check after it fails
    // with the rows read last, which says more than a timeout.
    wait_for([&] {
      TwMenuPopover* sub = MenuPopover::of(background).submenu();
      rows = sub != nullptr && gtk_widget_get_mapped(GTK_WIDGET(sub)) ? shown_rows(sub) : std::vector<std::string>{};
      return rows == c.submenu;
    }, 3000);
    EXPECT_EQ(rows, c.submenu);
  }
  // Two presses of Escape, because a submenu is open on top of the menu.
  ASSERT_TRUE(testing::xdotool("key Escape Escape"));
  ASSERT_TRUE(wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(background)); }, 3000));

  // An empty optional is the expected answer. Sort is then opened anew, as its rows depend on the
  // page shown.
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  const std::vector<std::string> folder_sort = sort_rows();
  // Guards the range of three below. Only the leading columns are compared, since they are what
  // sets a folder apart from This PC: Date modified stands where the drives have Type.
  ASSERT_GE(folder_sort.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(folder_sort.begin(), folder_sort.begin() + 3),
            (std::vector<std::string>{"Name", "Date modified", "Type"}));
}

}  // namespace
}  // namespace tw
