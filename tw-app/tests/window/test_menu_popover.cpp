// The menu entries, access keys and the menu popover in a real window: rows and their slots,
// batches of rows, running entries after the chain closed, submenus, hover intent and keys, the
// last two also through real pointer and key events.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <malloc.h>

#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/picture_set.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/picture_folder.hpp"
#include "tw-app/tests/support/have_xdotool.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/quiet_tooltips.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/integration/terminal_icon.hpp"

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;

MenuItem entry(const char* label, const char* action, std::vector<MenuItem> submenu = {}) {
  MenuItem item;
  item.label = label;
  item.action = action;
  item.submenu = std::move(submenu);
  return item;
}

TEST(MenuItems, EqualityAndTheClassicForm) {
  MenuItem a = MenuItem::create("Copy", "Copy", WindowAction::Copy);
  EXPECT_EQ(a.action, "win.copy");
  MenuItem b = a;
  EXPECT_EQ(a, b);
  a.target = MenuItem::make_parameter(g_variant_new_string("one"));
  b.target = MenuItem::make_parameter(g_variant_new_string("two"));
  EXPECT_NE(a, b);
  b.target = MenuItem::make_parameter(g_variant_new_string("one"));
  EXPECT_EQ(a, b);
  // Separators equal only separators; submenus compare element by element.
  EXPECT_NE(MenuItem::make_separator(), MenuItem{});
  MenuItem parent = entry("New", "win.show-new-menu", {entry("Folder", "win.new-folder")});
  MenuItem other = parent;
  other.submenu[0].label = "Link";
  EXPECT_NE(parent, other);
  EXPECT_EQ(MenuItem::create_app("Quit", "", AppAction::Quit).action, "app.quit");

  MenuItem open = MenuItem::create("Open", "Open", WindowAction::Open);
  open.accel_label = "Enter";
  MenuItem share = MenuItem::create("Share", "Share", WindowAction::Share);
  MenuItem cut = MenuItem::create("Cut", "Cut", WindowAction::Cut);
  cut.accel_label = "Ctrl+X";
  MenuItem go = MenuItem::create("Open", "Open", WindowAction::GoTo);
  MenuItem go_other = MenuItem::create("Go", "Open", WindowAction::GoTo);
  MenuItem nested = entry("New", "win.show-new-menu", {cut});
  const std::vector<MenuItem> list = {open, MenuItem::make_separator(), share, cut, go, go_other,
                                      nested};
  const auto classic = classic_menu_items(list);
  ASSERT_EQ(classic.size(), list.size());
  EXPECT_TRUE(classic[0].bold);
  EXPECT_FALSE(classic[0].show_icon);
  EXPECT_FALSE(classic[0].accel_label);
  EXPECT_TRUE(classic[1].separator);
  EXPECT_TRUE(classic[2].show_icon);  // not a core command
  EXPECT_FALSE(classic[3].show_icon);
  EXPECT_FALSE(classic[3].accel_label);
  EXPECT_TRUE(classic[4].bold);
  EXPECT_FALSE(classic[5].bold);
  EXPECT_FALSE(classic[6].submenu[0].show_icon);
  EXPECT_FALSE(classic[6].submenu[0].accel_label);
}

TEST(MenuItems, TheNewSubmenuIsReplacedWhereItStands) {
  MenuItem folder = MenuItem::create("Folder", "Folder", WindowAction::NewFolder);
  folder.accel_label = "Ctrl+Shift+N";
  const std::vector<MenuItem> fresh = {folder, MenuItem::create("Text Document", "Document",
                                                                WindowAction::NewTextDocument)};
  const std::vector<MenuItem> menu = {MenuItem::create("Open", "Open", WindowAction::Open),
                                      MenuItem::create("New", "Add", WindowAction::ShowNewMenu,
                                                       {MenuItem::create("Folder", "Folder", WindowAction::NewFolder)})};
  auto out = replace_new_submenu(menu, fresh, false);
  ASSERT_EQ(out[1].submenu.size(), 2u);
  EXPECT_EQ(out[1].submenu[0].accel_label, std::optional<std::string>("Ctrl+Shift+N"));
  EXPECT_EQ(out[0], menu[0]);
  out = replace_new_submenu(menu, fresh, true);
  EXPECT_FALSE(out[1].submenu[0].accel_label);  // classic form
  // A New menu itself becomes the new entries.
  EXPECT_EQ(replace_new_submenu(std::vector<MenuItem>{folder}, fresh, false).size(), 2u);
}

TEST(MenuAccessKeys, PresetKeysAndTheRest) {
  struct Case {
    const char* label;
    std::optional<std::size_t> position;
    std::optional<AccessKey> key;
  } cases[] = {
      {"Open with\u2026", {}, AccessKey{8, 'h'}},
      {"Undo Rename", {}, AccessKey{0, 'u'}},
      {"Redo Move", {}, AccessKey{0, 'r'}},
      {"Undo", {}, std::nullopt},
      {"Share", {}, AccessKey{1, 'h'}},
      {"Properties", {}, AccessKey{1, 'r'}},
      {"Frobnicate", {}, std::nullopt},
      {"Cut", 1, AccessKey{1, 'u'}},
      {"Cut", 9, AccessKey{2, 't'}},           // past the end: the table
      {"Copy as path", 4, AccessKey{5, 'a'}},  // a space: the table
      {"\u00c9tat", 0, AccessKey{0, 0xe9}},     // accented capitals give their lower case
      // Alphabetic marks qualify (a vowel sign, a circled letter), other combining marks do not.
      {"\u0915\u093e\u0930", 1, AccessKey{3, 0x93e}},
      {"\u24b6 list", 0, AccessKey{0, 0x24b6}},
      {"a\u0300b", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const AccessKeyLabel labels[] = {{c.label, c.position}};
    EXPECT_EQ(menu_access_keys(labels)[0], c.key) << c.label;
  }
  const AccessKeyLabel menu[] = {{"Cut", {}}, {"Copy", {}}, {"Paste", {}}, {"Select all", {}},
                                 {"\u2026", {}}, {"Sort by", {}}, {"Some text", {}}};  // S and t taken, so the first free letter: m
  const auto keys = assign_access_keys(menu);
  const std::vector<std::optional<gunichar>> expected = {'t', 'c', 'p', 's', {}, 'o', 'm'};
  ASSERT_EQ(keys.size(), expected.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(keys[i] ? std::optional<gunichar>(keys[i]->key) : std::nullopt, expected[i]) << i;
}

// A window with a few "win." actions that count their activations and note whether any menu
// was still on screen when they ran.
class MenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window = GTK_WINDOW(g_object_new(GTK_TYPE_APPLICATION_WINDOW, "title", "tw-menu-test",
                                     "default-width", 500, "default-height", 400, nullptr));
    anchor = gtk_button_new_with_label("anchor");
    gtk_widget_set_halign(anchor, GTK_ALIGN_START);
    gtk_widget_set_valign(anchor, GTK_ALIGN_START);
    gtk_window_set_child(window, anchor);
    for (const char* name : {"copy", "cut", "paste", "rename", "show-new-menu", "new-folder",
                             "new-link", "share"})
      add_action(name, true);
    add_action("trash", false);
    gtk_window_present(window);
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 3000));
    menu = MenuPopover::attached_to(anchor, "test-menu");
  }
  void TearDown() override { gtk_window_destroy(window); }

  void add_action(const char* name, bool enabled) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_simple_action_set_enabled(action, enabled);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer data) {
                       auto* self = static_cast<MenuWindow*>(data);
                       self->ran.push_back(g_action_get_name(G_ACTION(a)));
                       std::vector<TwMenuPopover*> open;
                       collect_menu_popovers(GTK_WIDGET(self->window), open);
                       for (TwMenuPopover* p : open)
                         if (gtk_widget_get_visible(GTK_WIDGET(p))) self->menu_left_open = true;
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
    g_object_unref(action);
  }

  MenuPopover& m() { return MenuPopover::of(menu); }
  void open(std::vector<MenuItem> items, bool keyboard = false) {
    m().set_items(std::move(items));
    m().popup_at_rect(GdkRectangle{10, 10, 1, 1}, keyboard);
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  }
  void spin(int ms) { wait_for([] { return false; }, ms); }

  std::vector<MenuItem> edit_items() {
    return {entry("Cut", "win.cut"), entry("Copy", "win.copy"), MenuItem::make_separator(),
            entry("New", "win.show-new-menu",
                  {entry("Folder", "win.new-folder"), entry("Link", "win.new-link")}),
            entry("Paste", "win.paste"), entry("Delete", "win.trash")};
  }

  GtkWindow* window = nullptr;
  GtkWidget* anchor = nullptr;
  TwMenuPopover* menu = nullptr;
  std::vector<std::string> ran;
  bool menu_left_open = false;
};

TEST_F(MenuWindow, AttachedMenusStylesAndRowSlots) {
  EXPECT_EQ(MenuPopover::attached_to(anchor, "test-menu"), menu);
  EXPECT_NE(MenuPopover::attached_to(anchor, "other-menu"), menu);
  EXPECT_EQ(find_menu_popover_child(anchor), menu);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(menu), "classic"));
  m().set_style(true);
  m().set_style(false);
  m().set_style(true);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(menu), "compact"));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(menu), "classic"));

  auto children = [](GtkListBoxRow* row) {
    std::vector<GtkWidget*> out;
    GtkWidget* line = gtk_list_box_row_get_child(row);
    for (GtkWidget* c = gtk_widget_get_first_child(line); c != nullptr;
         c = gtk_widget_get_next_sibling(c))
      out.push_back(c);
    return out;
  };
  // No checks and no icons: every row still reserves an 18x18 icon box, no mark slot.
  MenuItem plain = entry("Copy", "win.copy");
  plain.show_icon = false;
  m().set_items({plain});
  auto line = children(m().row_at(0));
  ASSERT_EQ(line.size(), 2u);
  int w = 0, h = 0;
  gtk_widget_get_size_request(line[0], &w, &h);
  EXPECT_EQ(w, 18);
  // One check: every row gets a 16x16 mark slot; a check and no icons: no icon box.
  MenuItem checked = plain;
  checked.label = "Paste";
  checked.action = "win.paste";
  checked.set_fixed_check(true);
  m().set_items({plain, checked});
  line = children(m().row_at(0));
  ASSERT_EQ(line.size(), 2u);
  EXPECT_TRUE(gtk_widget_has_css_class(line[0], "menu-mark-slot"));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(m().row_at(1)), "checked"));
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(m().row_at(1)),
                                           GTK_ACCESSIBLE_ROLE_MENU_ITEM_CHECKBOX));
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(m().row_at(0)),
                                           GTK_ACCESSIBLE_ROLE_MENU_ITEM));
  // A refused entry stays, insensitive, with its refusal; a disabled action likewise.
  MenuItem refused = entry("Rename", "win.rename");
  refused.refuse("Select only one item for this command.");
  m().set_items({refused, entry("Delete", "win.trash")});
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(m().row_at(0))));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(m().row_at(0))),
               "Select only one item for this command.");
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(m().row_at(1))));
}

// A command's row asks the Explorer pictures for the command's own picture; a row of the same
// icon without the command keeps the glyph.
TEST_F(MenuWindow, CommandRowsShowTheCommandsExplorerPicture) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "tw-menu-explorer-pictures";
  ASSERT_TRUE(testing::use_picture_folder(root, {"windows.openfolder"}));
  MenuItem open = entry("Open", "win.open");
  open.glyph = "Folder";
  MenuItem plain = entry("Folder", "");
  plain.glyph = "Folder";
  m().set_items({open, plain});
  const auto icon_of = [&](int row) {
    GtkWidget* line = gtk_list_box_row_get_child(m().row_at(row));
    for (GtkWidget* c = gtk_widget_get_first_child(line); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_IMAGE(c)) return c;
    return static_cast<GtkWidget*>(nullptr);
  };
  ASSERT_NE(icon_of(0), nullptr);
  ASSERT_NE(icon_of(1), nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(icon_of(0), "explorer-icon"));
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(icon_of(0))), GTK_IMAGE_PAINTABLE);
  EXPECT_FALSE(gtk_widget_has_css_class(icon_of(1), "explorer-icon")) << "no command, no command picture";
  set_explorer_folder(std::nullopt);
  EXPECT_FALSE(gtk_widget_has_css_class(icon_of(0), "explorer-icon")) << "the glyph comes back";
  fs::remove_all(root);
}

// Both terminal entries show the preferred terminal's own icon once its lookup has answered,
// the themed terminal icon when no terminal names one; an entry that shows no icon, and any
// other entry, keep to their glyph.
TEST_F(MenuWindow, BothTerminalEntriesShowThePreferredTerminalsIcon) {
  const auto app_icon_of = [&](int row) {
    for (GtkWidget* w : collect_descendant_widgets(GTK_WIDGET(m().row_at(row))))
      if (GTK_IS_IMAGE(w) && gtk_widget_has_css_class(w, "app-icon")) return true;
    return false;
  };
  // Before any lookup has answered (in this process, unless an earlier case asked) the themed
  // terminal icon already stands in.
  MenuItem early = entry("Open in Terminal", "win.open-in-terminal");
  early.glyph = "WindowConsole";
  m().set_items({early});
  EXPECT_TRUE(app_icon_of(0)) << "before the lookup";

  bool answered = false;
  look_up_terminal_icon([] { return std::string(". GThemedIcon kitty kitty-symbolic"); }, [&] { answered = true; });
  ASSERT_TRUE(wait_for([&] { return answered; }, 5000));
  MenuItem quiet = entry("Open in Terminal", "win.open-in-terminal");
  quiet.glyph = "WindowConsole";
  quiet.show_icon = false;
  std::vector<MenuItem> items;
  for (const char* action : {"win.open-in-terminal", "win.open-in-terminal-of", "win.open"}) {
    MenuItem item = entry("Open in Terminal", action);
    item.glyph = "WindowConsole";
    items.push_back(item);
  }
  items.push_back(quiet);
  m().set_items(items);
  EXPECT_TRUE(app_icon_of(0)) << "open-in-terminal";
  EXPECT_TRUE(app_icon_of(1)) << "open-in-terminal-of";
  EXPECT_FALSE(app_icon_of(2)) << "another command";
  EXPECT_FALSE(app_icon_of(3)) << "an entry without an icon";

  // Without a terminal's own icon the themed one stands for it.
  answered = false;
  look_up_terminal_icon([] { return std::string(kTerminalIconFallback); }, [&] { answered = true; });
  ASSERT_TRUE(wait_for([&] { return answered; }, 5000));
  m().set_items(items);
  EXPECT_TRUE(app_icon_of(0));
  EXPECT_TRUE(app_icon_of(1));
  EXPECT_FALSE(app_icon_of(2));
  EXPECT_FALSE(app_icon_of(3));
}

TEST_F(MenuWindow, LongMenusBuildInBatchesAndARebuildReplacesThem) {
  std::vector<MenuItem> items;
  for (int i = 0; i < 250; ++i) items.push_back(entry(std::to_string(i).c_str(), "win.copy"));
  m().set_items(items);
  EXPECT_EQ(m().row_count(), 100);
  EXPECT_TRUE(m().row_build_pending());
  g_main_context_iteration(nullptr, TRUE);
  ASSERT_TRUE(wait_for([&] { return m().row_count() > 100; }, 2000));
  EXPECT_EQ(m().row_count(), 200);
  // Replaced before the last batch: only the new rows remain, and nothing builds later.
  m().set_items({entry("Only", "win.copy")});
  spin(100);
  EXPECT_EQ(m().row_count(), 1);
  EXPECT_FALSE(m().row_build_pending());
  m().set_items(items);
  ASSERT_TRUE(wait_for([&] { return !m().row_build_pending(); }, 3000));
  EXPECT_EQ(m().row_count(), 250);
}

// An opening long menu paints its first batch before it builds the next. A menu opened just
// after a frame waits for the next frame's turn, and the main loop is idle meanwhile: batches
// built then would only lengthen the menu's first frame.
TEST_F(MenuWindow, AnOpeningMenuPaintsItsFirstBatchBeforeBuildingMore) {
  std::vector<MenuItem> items;
  for (int i = 0; i < 250; ++i) items.push_back(entry(std::to_string(i).c_str(), "win.copy"));
  struct Paints {
    MenuPopover* menu;
    std::vector<int> rows;  // the rows at each opening's first painted frame
    bool opening = false;
    int window_frames = 0;
    Connection painted;
  } paints{&m()};
  const Connection window_painted =
      connect(gtk_widget_get_frame_clock(GTK_WIDGET(window)), "after-paint", [&paints](GdkFrameClock*) {
        ++paints.window_frames;
      });
  const Connection realized = connect(menu, "realize", [&paints](GtkWidget* widget) {
    GdkFrameClock* clock = gdk_surface_get_frame_clock(gtk_native_get_surface(GTK_NATIVE(widget)));
    paints.painted = connect(clock, "after-paint", [&paints](GdkFrameClock*) {
      if (!std::exchange(paints.opening, false)) return;
      int rows = 0;
      for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(paints.menu->list())); c != nullptr;
           c = gtk_widget_get_next_sibling(c))
        rows += GTK_IS_LIST_BOX_ROW(c) ? 1 : 0;
      paints.rows.push_back(rows);
    });
  });
  for (int opening = 1; opening <= 3; ++opening) {
    // Opened right after a frame of the window.
    const int frames = paints.window_frames;
    gtk_widget_queue_draw(GTK_WIDGET(window));
    ASSERT_TRUE(wait_for([&] { return paints.window_frames > frames; }, 3000)) << opening;
    paints.opening = true;
    open(items);
    ASSERT_TRUE(wait_for([&] { return paints.rows.size() == std::size_t(opening); }, 5000)) << opening;
    EXPECT_EQ(paints.rows.back(), int(kMenuRowBatch)) << opening;
    // Then the rest follow while the menu stays open.
    ASSERT_TRUE(wait_for([&] { return !m().row_build_pending(); }, 5000)) << opening;
    EXPECT_EQ(m().row_count(), 250) << opening;
    gtk_popover_popdown(GTK_POPOVER(menu));
    ASSERT_TRUE(wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  }
}

TEST_F(MenuWindow, RunningEntriesClosesTheChainFirst) {
  open(edit_items());
  // A refused entry and a disabled action do nothing and leave the menu open.
  m().activate_row(4);
  m().activate_row(-1);
  m().activate_row(99);
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  // An entry with a submenu opens it at once and keeps the menu.
  m().run_item(edit_items()[3]);
  ASSERT_NE(m().submenu(), nullptr);
  EXPECT_EQ(m().submenu_row(), 2);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(m().row_at(2)), "submenu-open"));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(m().submenu()), "submenu"));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  // A submenu entry closes the whole chain before its action runs.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(m().submenu())); }, 2000));
  MenuPopover::of(m().submenu()).activate_row(1);
  EXPECT_EQ(ran, std::vector<std::string>{"new-link"});
  EXPECT_FALSE(menu_left_open);
  EXPECT_TRUE(m().closed_by_activation());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  EXPECT_EQ(m().submenu(), nullptr);
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(m().row_at(2)), "submenu-open"));
}

TEST_F(MenuWindow, SubmenusOpenOnlyWhenUsableAndCloseBackToTheirRow) {
  std::vector<MenuItem> items = edit_items();
  items.push_back(entry("Refused", "win.copy", {entry("Folder", "win.new-folder")}));
  items.back().availability = MenuAvailability::Refused;
  items.push_back(entry("Disabled", "win.trash", {entry("Folder", "win.new-folder")}));
  open(items, true);
  EXPECT_FALSE(m().row_opens_submenu(5));
  EXPECT_FALSE(m().row_opens_submenu(6));
  EXPECT_FALSE(m().open_submenu_by_label("Disabled"));
  EXPECT_FALSE(m().open_submenu_by_label("Nothing"));
  EXPECT_EQ(m().submenu(), nullptr);
  // From the keyboard the submenu's first row takes the focus.
  ASSERT_TRUE(m().open_submenu_by_label("New"));
  TwMenuPopover* sub = m().submenu();
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(sub)); }, 2000));
  EXPECT_TRUE(MenuPopover::of(sub).opened_by_keyboard());
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(MenuPopover::of(sub).row_at(0))));
  // Opening it again makes no second popover.
  m().open_submenu(2, true);
  EXPECT_EQ(m().submenu(), sub);
  // Escape in the submenu closes only it and gives its row the focus.
  EXPECT_TRUE(MenuPopover::of(sub).submenu_key_pressed(GDK_KEY_Escape));
  EXPECT_EQ(m().submenu(), nullptr);
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(m().row_at(2))));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  // Right on the row opens it; Right on a plain row is not handled; Escape on the top menu is
  // left to the popover.
  EXPECT_TRUE(m().submenu_key_pressed(GDK_KEY_Right));
  EXPECT_NE(m().submenu(), nullptr);
  m().close_submenu();
  gtk_widget_grab_focus(GTK_WIDGET(m().row_at(0)));
  EXPECT_FALSE(m().submenu_key_pressed(GDK_KEY_Right));
  EXPECT_FALSE(m().submenu_key_pressed(GDK_KEY_Escape));
  // Down on the last usable row wraps to the first.
  EXPECT_TRUE(m().wrap_focus(GTK_DIR_DOWN));
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(m().row_at(0))));
  EXPECT_TRUE(m().wrap_focus(GTK_DIR_UP));
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(m().row_at(3))));
}

// A menu paints on its window's frame clock, which outlives it: a menu made for one use (the
// items' context menus) and let go again leaves nothing on that clock, which would else run at
// every frame of the window.
TEST_F(MenuWindow, MenusLetGoLeaveNothingOnTheWindowsFrames) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  ASSERT_NE(clock, nullptr);
  const guint after_paint = g_signal_lookup("after-paint", GDK_TYPE_FRAME_CLOCK);
  const auto handlers = [&] {
    const guint n = g_signal_handlers_block_matched(clock, G_SIGNAL_MATCH_ID, after_paint, 0, nullptr, nullptr, nullptr);
    g_signal_handlers_unblock_matched(clock, G_SIGNAL_MATCH_ID, after_paint, 0, nullptr, nullptr, nullptr);
    return n;
  };
  open(edit_items());
  spin(100);
  const guint before = handlers();
  for (int round = 0; round < 5; ++round) {
    TwMenuPopover* once = MenuPopover::attached_to(anchor, ("once-" + std::to_string(round)).c_str());
    MenuPopover::of(once).set_items(edit_items());
    MenuPopover::of(once).popup_at_rect(GdkRectangle{20, 20, 1, 1}, false);
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(once)); }, 3000)) << round;
    gpointer alive = once;
    g_object_add_weak_pointer(G_OBJECT(once), &alive);
    gtk_popover_popdown(GTK_POPOVER(once));
    ASSERT_TRUE(wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(once)); }, 3000)) << round;
    gtk_widget_unparent(GTK_WIDGET(once));
    ASSERT_TRUE(wait_for([&] { return alive == nullptr; }, 3000)) << round;
  }
  EXPECT_EQ(handlers(), before) << "handlers left by menus let go";
}

// The real pointer over the menu's rows, and the keys, on the window's keyboard.
class MenuHover : public MenuWindow {
 protected:
  void SetUp() override {
    MenuWindow::SetUp();
    if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
    ASSERT_TRUE(wait_for([&] { return gtk_window_is_active(window); }, 3000));
  }
  // The pointer moved onto the widget's point, through the X server; false when it could not be.
  static bool point_at(GtkWidget* widget, double x, double y) { return testing::pointer_to(widget, x, y); }
  // The row's middle, or a point across it.
  bool onto_row(MenuPopover& menu, int row, double across = 20) {
    GtkWidget* r = GTK_WIDGET(menu.row_at(row));
    return r != nullptr && point_at(r, across, gtk_widget_get_height(r) / 2.0);
  }
  // xdotool's words for a move onto the point of the widget.
  static std::string move_words(GtkWidget* widget, double x, double y) {
    GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(widget));
    graphene_point_t from = GRAPHENE_POINT_INIT(float(x), float(y)), at;
    if (!gtk_widget_compute_point(widget, native, &from, &at)) return "";
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(native), &sx, &sy);
    return "mousemove --window " + testing::window_xid(widget) + " " + std::to_string(int(at.x + sx)) + " " +
           std::to_string(int(at.y + sy)) + " ";
  }
  // The pointer rests on "New" until its submenu opens.
  TwMenuPopover* open_new_by_pointer() {
    if (!onto_row(m(), 2)) return nullptr;
    wait_for([&] { return m().submenu() != nullptr && gtk_widget_get_mapped(GTK_WIDGET(m().submenu())); }, 3000);
    return m().submenu();
  }
};

// Resting on a row with a submenu opens it after the hover delay, not at once; going on to a
// plain row closes it after the delay; the keyboard cursor leaving its row closes it at once.
TEST_F(MenuHover, RestingOpensAfterTheDelayAndTheCursorClosesAStaleSubmenu) {
  open(edit_items());
  spin(200);
  ASSERT_TRUE(onto_row(m(), 2));
  // The hovered row takes the keyboard focus as soon as the motion lands; the submenu waits.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_has_focus(GTK_WIDGET(m().row_at(2))); }, 2000));
  EXPECT_EQ(m().submenu(), nullptr) << "the submenu opened with no delay";
  // Moving within the row keeps the wait it started.
  ASSERT_TRUE(onto_row(m(), 2, 40));
  ASSERT_TRUE(wait_for([&] { return m().submenu() != nullptr; }, 2000));
  EXPECT_FALSE(MenuPopover::of(m().submenu()).opened_by_keyboard());
  // Straight down onto a plain row: the submenu stays a moment, then closes.
  ASSERT_TRUE(onto_row(m(), 3));
  ASSERT_TRUE(wait_for([&] { return gtk_widget_has_focus(GTK_WIDGET(m().row_at(3))); }, 2000));
  EXPECT_NE(m().submenu(), nullptr) << "the submenu closed with no delay";
  ASSERT_TRUE(wait_for([&] { return m().submenu() == nullptr; }, 2000));
  // Opened again; Up moves the cursor off its row, which closes it at once.
  ASSERT_TRUE(open_new_by_pointer() != nullptr);
  gtk_widget_grab_focus(GTK_WIDGET(m().row_at(2)));
  ASSERT_TRUE(xdotool("key Up"));
  EXPECT_TRUE(wait_for([&] { return m().submenu() == nullptr; }, 300)) << "Up left the submenu open";
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(m().row_at(1))));
}

// On its way to an open submenu the pointer may cross other rows: while each move heads for the
// submenu, the switch waits; a move away from it, or a stop on the other row, switches after the
// delay; reaching the submenu keeps it for good.
TEST_F(MenuHover, ThePointerMayCrossRowsOnItsWayIntoTheSubmenu) {
  struct Case {
    const char* what;
    bool toward;     // along the row below, toward the submenu or away from it
    bool enter;      // then into the submenu, or a stop on the row below
    bool open_while_moving;
    bool open_after;
  } const cases[] = {
      {"toward it, then in", true, true, true, true},
      {"toward it, then a stop", true, false, true, false},
      {"away from it", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(edit_items());
    spin(200);
    TwMenuPopover* sub = open_new_by_pointer();
    ASSERT_NE(sub, nullptr);
    GtkWidget* below = GTK_WIDGET(m().row_at(3));
    const double width = gtk_widget_get_width(below);
    const double y = 3;  // the top of the row below, within the submenu's height
    // Twelve moves a tenth of a second apart along the row below, well past the delay in all.
    std::string script = move_words(GTK_WIDGET(m().row_at(2)), c.toward ? width - 80 : width - 8,
                                    gtk_widget_get_height(GTK_WIDGET(m().row_at(2))) / 2.0) + "sleep 0.1 ";
    for (int i = 0; i < 12; ++i)
      script += move_words(below, c.toward ? width - 74 + i * 6 : width - 14 - i * 6, y) + "sleep 0.1 ";
    bool closed_while_moving = false;
    ASSERT_TRUE(testing::drive(script, [&] { closed_while_moving = closed_while_moving || m().submenu() == nullptr; }));
    EXPECT_EQ(!closed_while_moving, c.open_while_moving);
    if (c.enter && m().submenu() != nullptr) {
      ASSERT_TRUE(onto_row(MenuPopover::of(m().submenu()), 0));
    }
    spin(1000);
    EXPECT_EQ(m().submenu() != nullptr, c.open_after);
    gtk_popover_popdown(GTK_POPOVER(menu));
    ASSERT_TRUE(wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  }
}

// A pointer that leaves every menu closes a submenu it opened after the delay, unless it comes
// back to the menu in time; a submenu opened by keys stays open.
TEST_F(MenuHover, LeavingTheMenusClosesAPointerSubmenuAfterTheDelay) {
  struct Case {
    const char* what;
    bool by_keys;
    bool back;  // the pointer comes back over the menu before the delay is out
    bool stays;
  } const cases[] = {
      {"opened by the pointer, left", false, false, false},
      {"opened by the pointer, left and come back", false, true, true},
      {"opened by keys, left", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(edit_items(), c.by_keys);
    spin(200);
    TwMenuPopover* sub = nullptr;
    if (c.by_keys) {
      gtk_widget_grab_focus(GTK_WIDGET(m().row_at(2)));
      ASSERT_TRUE(xdotool("key Right"));
      ASSERT_TRUE(wait_for([&] { return (sub = m().submenu()) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(sub)); }, 3000));
      EXPECT_TRUE(MenuPopover::of(sub).opened_by_keyboard());
      // The pointer comes over its row on its way out.
      ASSERT_TRUE(onto_row(m(), 2));
      spin(100);
    } else {
      ASSERT_NE(sub = open_new_by_pointer(), nullptr);
    }
    // Out of every menu, onto the window's far corner.
    std::string script = move_words(GTK_WIDGET(window), 480, 380) + "sleep 0.1 ";
    if (c.back) script += move_words(GTK_WIDGET(m().row_at(2)), 20, 8) + "sleep 0.1 ";
    ASSERT_TRUE(testing::drive(script));
    spin(1000);
    EXPECT_EQ(m().submenu() != nullptr, c.stays);
    gtk_popover_popdown(GTK_POPOVER(menu));
    ASSERT_TRUE(wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  }
}

TEST_F(MenuWindow, LegacyAccessKeysRunOrCycle) {
  m().set_legacy(true, true);
  std::vector<MenuItem> items = edit_items();
  items.push_back(entry("Copy again", "win.copy"));
  open(items, true);
  // Cut t, Copy c, New w, Paste p, Delete d, Copy again: the first free word start, a.
  ASSERT_EQ(m().access_keys().size(), 6u);
  EXPECT_EQ(m().access_keys()[2]->key, static_cast<gunichar>('w'));
  EXPECT_EQ(m().access_keys()[5]->key, static_cast<gunichar>('a'));
  EXPECT_FALSE(m().access_key_pressed(GDK_KEY_p, GDK_CONTROL_MASK));
  EXPECT_TRUE(m().keyboard_mode());
  EXPECT_TRUE(m().access_key_pressed(GDK_KEY_W, GDK_SHIFT_MASK));
  ASSERT_NE(m().submenu(), nullptr);
  m().close_submenu();
  EXPECT_TRUE(m().access_key_pressed(GDK_KEY_p, GdkModifierType(0)));
  EXPECT_EQ(ran, std::vector<std::string>{"paste"});
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  // Outside the legacy look no letter is taken.
  m().set_legacy(false, false);
  open(edit_items());
  EXPECT_FALSE(m().access_key_pressed(GDK_KEY_c, GdkModifierType(0)));
}

TEST_F(MenuWindow, TooltipsStayQuietWhileAMenuOrARenameFieldHasTheFocus) {
  install_menu_focus_tracking(window);
  const auto quiet = [&](QuietReason r) {
    return (QuietTooltips::reasons(window) & quiet_reason_bit(r)) != 0;
  };
  open(edit_items(), true);
  ASSERT_TRUE(wait_for([&] { return quiet(QuietReason::PopoverFocus); }, 2000));
  gtk_popover_popdown(GTK_POPOVER(menu));
  gtk_widget_grab_focus(anchor);
  ASSERT_TRUE(wait_for([&] { return !quiet(QuietReason::PopoverFocus); }, 2000));
  gtk_widget_add_css_class(anchor, "rename-field");
  gtk_widget_grab_focus(anchor);
  track_menu_focus(window);
  EXPECT_TRUE(quiet(QuietReason::RenameField));
  gtk_widget_remove_css_class(anchor, "rename-field");
  track_menu_focus(window);
  EXPECT_FALSE(quiet(QuietReason::RenameField));
}

// A strip button's label keeps to one line and loses the end of a long text; the tooltip
// still gives it whole.
TEST_F(MenuWindow, AStripLabelKeepsToOneLineAndLosesTheEndOfALongText) {
  struct Case {
    const char* label;
    bool cut;
  } cases[] = {{"Copy", false}, {"Rename it", false}, {"Delete permanently", true}, {"Verschieben nach", true}};
  std::vector<MenuItem> strip;
  for (const Case& c : cases) strip.push_back(entry(c.label, "win.copy"));
  m().set_styled_items(true, strip);
  open(edit_items());
  spin(100);
  std::vector<GtkWidget*> buttons;
  for (GtkWidget* b = gtk_widget_get_first_child(GTK_WIDGET(m().strip())); b != nullptr; b = gtk_widget_get_next_sibling(b))
    if (GTK_IS_BUTTON(b)) buttons.push_back(b);
  ASSERT_EQ(buttons.size(), std::size(cases));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    GtkLabel* label = nullptr;
    for (GtkWidget* w : collect_descendant_widgets(buttons[i]))
      if (GTK_IS_LABEL(w)) label = GTK_LABEL(w);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(label)));
    PangoLayout* layout = gtk_label_get_layout(label);
    EXPECT_EQ(pango_layout_get_line_count(layout), 1);
    EXPECT_EQ(pango_layout_is_ellipsized(layout) != FALSE, cases[i].cut);
    EXPECT_STREQ(gtk_widget_get_tooltip_text(buttons[i]), cases[i].label);
  }
}

TEST_F(MenuWindow, TheOpeningMotionFollowsTheSideAndTheStripTheDirection) {
  m().set_styled_items(true, {entry("Cut", "win.cut")});
  open(edit_items());
  GtkWidget* widget = GTK_WIDGET(menu);
  EXPECT_EQ(m().slide_direction(), SlideDirection::Down);
  EXPECT_TRUE(gtk_widget_has_css_class(widget, "slides-down"));
  // Outside a browser window the menu does not animate: no phase class, full opacity.
  EXPECT_FALSE(gtk_widget_has_css_class(widget, "opening-a"));
  EXPECT_FALSE(gtk_widget_has_css_class(widget, "opening-b"));
  EXPECT_EQ(gtk_widget_get_opacity(gtk_widget_get_first_child(widget)), 1.0);
  GtkWidget* strip = GTK_WIDGET(m().strip());
  GtkWidget* box = gtk_widget_get_parent(strip);
  EXPECT_EQ(gtk_widget_get_first_child(box), strip);
  m().set_slide_direction(SlideDirection::Up);
  EXPECT_TRUE(gtk_widget_has_css_class(widget, "slides-up"));
  EXPECT_FALSE(gtk_widget_has_css_class(widget, "slides-down"));
  EXPECT_EQ(gtk_widget_get_last_child(box), strip);
  EXPECT_TRUE(gtk_widget_has_css_class(strip, "at-bottom"));
  m().set_slide_direction(SlideDirection::Right);
  EXPECT_EQ(gtk_widget_get_first_child(box), strip);
  EXPECT_FALSE(gtk_widget_has_css_class(strip, "at-bottom"));
}

TEST_F(MenuWindow, RealPointerAndKeysDriveTheMenu) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(xdotool("search --sync --name tw-menu-test windowfocus --sync"));
  open(edit_items());
  spin(200);
  // Rest the pointer on "New": its submenu opens after the hover delay.
  GtkListBoxRow* row = m().row_at(2);
  graphene_point_t centre = GRAPHENE_POINT_INIT(20, 8), in_window;
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(row), GTK_WIDGET(window), &centre, &in_window));
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
  const int x = static_cast<int>(in_window.x + sx), y = static_cast<int>(in_window.y + sy);
  // Relative to the window's own X window, which is its GDK surface.
  ASSERT_TRUE(xdotool("search --name tw-menu-test mousemove --window %1 " + std::to_string(x) +
                      " " + std::to_string(y)));
  ASSERT_TRUE(wait_for([&] { return m().submenu() != nullptr; }, 3000));
  // Down then Return from the keyboard runs "Paste".
  gtk_widget_grab_focus(GTK_WIDGET(m().row_at(3)));
  ASSERT_TRUE(xdotool("key Return"));
  ASSERT_TRUE(wait_for([&] { return !ran.empty(); }, 3000));
  EXPECT_EQ(ran.front(), "paste");
  EXPECT_FALSE(menu_left_open);
}

// A submenu is made for each opening: whichever way the keys close it, with the focus inside
// it, it is freed, and the focus is where the keys put it.
TEST_F(MenuWindow, SubmenusClosedFromTheKeyboardAreFreed) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(xdotool("search --sync --name tw-menu-test windowfocus --sync"));
  struct Case {
    const char* keys;
    bool menu_stays;
  } const cases[] = {{"Escape", true}, {"Left", true}, {"Return", false}};
  for (const Case& c : cases) {
    open(edit_items(), true);
    spin(100);
    gtk_widget_grab_focus(GTK_WIDGET(m().row_at(2)));
    ASSERT_TRUE(xdotool("key Right"));
    ASSERT_TRUE(wait_for([&] {
      return m().submenu() != nullptr && gtk_widget_get_mapped(GTK_WIDGET(m().submenu()));
    }, 3000)) << c.keys;
    TwMenuPopover* sub = m().submenu();
    GtkWidget* first = GTK_WIDGET(MenuPopover::of(sub).row_at(0));
    ASSERT_TRUE(wait_for([&] { return gtk_widget_has_focus(first); }, 3000)) << c.keys;
    gpointer alive = sub;
    g_object_add_weak_pointer(G_OBJECT(sub), &alive);
    ASSERT_TRUE(xdotool(std::string("key ") + c.keys));
    EXPECT_TRUE(wait_for([&] { return alive == nullptr; }, 3000))
        << c.keys << ": the closed submenu is still alive";
    if (alive != nullptr) g_object_remove_weak_pointer(G_OBJECT(sub), &alive);
    EXPECT_EQ(bool(gtk_widget_get_visible(GTK_WIDGET(menu))), c.menu_stays) << c.keys;
    if (c.menu_stays) {
      EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(m().row_at(2)))) << c.keys;
      gtk_popover_popdown(GTK_POPOVER(menu));
    } else {
      EXPECT_EQ(ran, std::vector<std::string>{"new-folder"});
      EXPECT_TRUE(gtk_widget_has_focus(anchor));
    }
    ASSERT_TRUE(wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000)) << c.keys;
  }
}

// The menus and rows a test saw, for as long as each is alive.
class LiveObjects {
 public:
  LiveObjects() = default;
  LiveObjects(const LiveObjects&) = delete;
  LiveObjects& operator=(const LiveObjects&) = delete;
  ~LiveObjects() {
    for (GObject* o : alive_) g_object_weak_unref(o, gone, this);
  }
  void track(gpointer object) {
    if (object != nullptr && alive_.insert(G_OBJECT(object)).second) g_object_weak_ref(G_OBJECT(object), gone, this);
  }
  // A menu, its rows and its submenu's, as they are now.
  void track_menu(TwMenuPopover* menu) {
    if (menu == nullptr) return;
    track(menu);
    MenuPopover& m = MenuPopover::of(menu);
    for (int i = 0; i < m.row_count(); ++i) track(m.row_at(i));
    track_menu(m.submenu());
  }
  std::size_t count() const { return alive_.size(); }

 private:
  static void gone(gpointer self, GObject* object) { static_cast<LiveObjects*>(self)->alive_.erase(object); }
  std::set<GObject*> alive_;
};

// What rounds of menus may leave behind besides the menus: the main loop's sources and the heap
// in use.
struct LoopAndHeap {
  guint sources = 0;
  std::size_t heap = 0;

  static LoopAndHeap now() {
    LoopAndHeap l;
    // Ids count up from one: every live source of the default context is below a new one's id.
    const guint top = g_idle_add(+[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_source_remove(top);
    for (guint id = 1; id < top; ++id) l.sources += g_main_context_find_source_by_id(nullptr, id) != nullptr;
    l.heap = mallinfo2().uordblks;
    return l;
  }
};

// A person opens and closes a few hundred submenus and menus, by keys and by pointer: each
// closed menu goes with its rows and the sources it started, and the memory in use stays.
TEST_F(MenuWindow, MenusOpenedAndClosedManyTimesLeaveNothingBehind) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(xdotool("search --sync --name tw-menu-test windowfocus --sync"));
  // A real pointer click at a point of a widget of the main window or of a menu.
  const auto click = [&](GtkWidget* widget, float x, float y) {
    GtkNative* native = gtk_widget_get_native(widget);
    graphene_point_t at, point = GRAPHENE_POINT_INIT(x, y);
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &point, &at)) return false;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    const std::string on = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
    return xdotool("mousemove --sync --window " + on + " " + std::to_string(int(at.x + sx)) + " " +
                   std::to_string(int(at.y + sy)) + " click 1");
  };
  const auto submenu_shown = [&] {
    return wait_for([&] { return m().submenu() != nullptr && gtk_widget_get_mapped(GTK_WIDGET(m().submenu())); }, 3000);
  };
  const auto menu_closed = [&] { return wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000); };
  LiveObjects live;
  struct Road {
    const char* name;
    std::function<void()> round;
  } const roads[] = {
      // Right opens the submenu with the focus in it, Escape closes it, Escape closes the menu.
      {"keys",
       [&] {
         open(edit_items(), true);
         gtk_widget_grab_focus(GTK_WIDGET(m().row_at(2)));
         ASSERT_TRUE(xdotool("key Right"));
         ASSERT_TRUE(submenu_shown());
         live.track_menu(menu);
         GtkWidget* first = GTK_WIDGET(MenuPopover::of(m().submenu()).row_at(0));
         ASSERT_TRUE(wait_for([&] { return gtk_widget_has_focus(first); }, 3000));
         ASSERT_TRUE(xdotool("key Escape"));
         ASSERT_TRUE(wait_for([&] { return m().submenu() == nullptr; }, 3000));
         ASSERT_TRUE(xdotool("key Escape"));
         ASSERT_TRUE(menu_closed());
       }},
      // A click on the row opens its submenu; a click beside the menu closes the menu with it.
      {"pointer",
       [&] {
         open(edit_items());
         ASSERT_TRUE(wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(m().row_at(2))) > 0; }, 3000));
         ASSERT_TRUE(click(GTK_WIDGET(m().row_at(2)), 20, 8));
         ASSERT_TRUE(submenu_shown());
         live.track_menu(menu);
         ASSERT_TRUE(click(GTK_WIDGET(window), 450, 350));
         ASSERT_TRUE(menu_closed());
       }},
  };
  constexpr int kWarmRounds = 10, kRounds = 100;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    for (int i = 0; i < kWarmRounds; ++i) road.round();
    spin(300);
    const std::size_t live_before = live.count();
    const LoopAndHeap before = LoopAndHeap::now();
    for (int i = 0; i < kRounds && !HasFatalFailure(); ++i) road.round();
    ASSERT_FALSE(HasFatalFailure());
    spin(300);
    const LoopAndHeap after = LoopAndHeap::now();
    EXPECT_EQ(live.count(), live_before) << "menus or rows left alive";
    // A little slack for GTK's own timers; a source left per round would pass it by far.
    EXPECT_LE(after.sources, before.sources + 2) << "sources left running";
    // Coarse: a closed menu left alive with its rows holds tens of KiB.
    EXPECT_LT(after.heap, before.heap + 256 * 1024) << "the memory in use grew with the rounds";
  }
}

}  // namespace
}  // namespace tw
