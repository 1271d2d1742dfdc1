// The view, sort and grouping of the active pane in a real window: the actions change the
// pane itself, a folder's stored view applies when it is listed, and with per-folder views
// off a change becomes the defaults for all folders.
#include <filesystem>
#include <format>
#include <functional>
#include <fstream>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/cells/item_lines.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/gallery/gallery_view.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/folder_view/details/column_choice.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/pane_view/column_geometry.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/navigation/typed_address.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"
#include "tw-core/entry/colour_tags.hpp"

namespace tw {
namespace {

using PaneView = PaneWindowTest;

// The action of the navigation row's Stop / Refresh button.
std::string stop_or_refresh(BrowserWindow& w) {
  // Only the direct children of the row are looked at, and the first one bound to either action
  // wins. g_strcmp0 accepts a null name, so a child with no action is passed over. The cast needs
  // a child that implements GtkActionable, so a plain separator or label put in this row would
  // bring a critical warning here.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(w.parts().navigation_buttons)); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    const char* action = gtk_actionable_get_action_name(GTK_ACTIONABLE(c));
    if (g_strcmp0(action, "win.refresh") == 0 || g_strcmp0(action, "win.stop") == 0) return action;
  }
  // An empty answer means that neither action was found, so a comparison with "win.stop" or
  // "win.refresh" fails plainly instead of crashing.
  return "";
}

// Shows the window under a title of its own at that width and gives it the X focus, so real
// keys and the pointer reach it.
bool present_focused(TwBrowserWindow* window, const std::string& title, int width) {
  // The title is how xdotool finds the window afterwards, so it has to differ from the titles of
  // other windows on the display. It also goes into a quoted regular expression, so it should hold
  // no quotes and no pattern characters.
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), width, 600);
  gtk_window_present(GTK_WINDOW(window));
  // The order matters: the window must be mapped before the X server can find and focus it. When
  // mapping times out, the && skips xdotool and the caller gets false, which the tests here turn
  // into a failed assertion.
  return wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }) &&
         testing::xdotool("search --sync --name '^" + title + "$' windowfocus --sync");
}

// The "view" action's state, as the menus read it.
std::string view_state_of(TwBrowserWindow* window) {
  // The state comes back as a reference of our own, or null for an action without state. The text
  // points into the variant, so it is copied into the std::string before the unref. The action's
  // state must be a string, as g_variant_get_string accepts nothing else here.
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "view");
  std::string text = state != nullptr ? g_variant_get_string(state, nullptr) : "";
  if (state != nullptr) g_variant_unref(state);
  return text;
}

// The two files are named so that the orders disagree: by name "big" comes before "small", by size
// the 1-byte "small" comes before the 5000-byte "big". The first name in the model therefore tells
// which sort is in force, and turning the direction round swaps it again.
TEST_F(PaneView, ViewSortAndDirectionActionsChangeTheActivePane) {
  const fs::path dir = folder_ / "f";
  fs::create_directories(dir);
  std::ofstream(dir / "small") << "s";
  std::ofstream(dir / "big") << std::string(5000, 'b');
  TwBrowserWindow* window = open_at(dir, 2);
  FolderPane& p = pane(window);
  activate(window, "view", g_variant_new_string("tiles"));
  // An empty grid_mode() stands for the details view, so the optional is asserted before it is
  // dereferenced. A failed action then ends the test here instead of reading an empty optional.
  ASSERT_TRUE(p.grid_mode());
  EXPECT_EQ(p.grid_mode()->kind, GridMode::Kind::Tiles);
  activate(window, "view", g_variant_new_string("medium"));
  ASSERT_TRUE(p.grid_mode());
  // The word "medium" becomes the icon grid at step 5. The whole value is compared, so a change of
  // kind or of step would both show.
  EXPECT_EQ(*p.grid_mode(), (GridMode{GridMode::Kind::Icons, 5}));
  activate(window, "view", g_variant_new_string("no-such-view"));
  EXPECT_EQ(*p.grid_mode(), (GridMode{GridMode::Kind::Icons, 5})) << "an unknown view changes nothing";
  activate(window, "view", g_variant_new_string("details"));
  EXPECT_FALSE(p.grid_mode());

  activate(window, "sort", g_variant_new_string("size"));
  SortRequest sort = current_pane_sort(BrowserWindow::of(window).parts().folder_pane);
  EXPECT_FALSE(sort.model_sort);
  EXPECT_EQ(sort.column, Column::Size);
  EXPECT_FALSE(sort.descending) << "the direction stays";
  EXPECT_EQ(*p.model().name_at(0), "small");
  activate(window, "direction", g_variant_new_string("descending"));
  EXPECT_TRUE(current_pane_sort(BrowserWindow::of(window).parts().folder_pane).descending);
  EXPECT_EQ(*p.model().name_at(0), "big");
  activate(window, "sort", g_variant_new_string("created"));
  EXPECT_EQ(current_pane_sort(BrowserWindow::of(window).parts().folder_pane).column, Column::Created)
      << "created is the Date created column";
  // The unknown key comes after "created" has been accepted, so a fallback to some default column
  // would be noticed: the column has to stay Created, not go back to Name or Size.
  activate(window, "sort", g_variant_new_string("bogus"));
  EXPECT_EQ(current_pane_sort(BrowserWindow::of(window).parts().folder_pane).column, Column::Created);
}

// Another program may set the state of "sort" over the bus: a sort key sorts the pane and
// becomes the state; anything else leaves both as they were.
TEST_F(PaneView, SettingTheSortStateSortsByAKnownKeyAndRefusesOthers) {
  const fs::path dir = folder_ / "f";
  fs::create_directories(dir);
  std::ofstream(dir / "a-big") << std::string(5000, 'b');
  std::ofstream(dir / "b-small") << "s";
  TwBrowserWindow* window = open_at(dir, 2);
  FolderPane& p = pane(window);
  // The call goes through the action interface on the bus, as another program's would. In the
  // format "(sva{sv})" the null stands for the builder of the last part and gives an empty
  // dictionary. The floating value is taken over by g_variant_new, so callers have nothing to
  // release; only the reply is.
  auto set_state = [&](GVariant* value) {
    GVariant* reply = call(window, "SetState", g_variant_new("(sva{sv})", "sort", value, nullptr), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    // A refused state leaves nothing to wait for, so a fixed number of loop turns gives the action
    // a chance to run before the checks. The turns do not block, so an idle loop costs no time.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  };
  // The state is read as printed variant text, which is why the expected words carry quotes of
  // their own: the string name reads as 'name'.
  auto state = [&] { return describe_all(window)["sort"].state; };
  ASSERT_EQ(state(), "'name'");

  set_state(g_variant_new_string("size"));
  ASSERT_TRUE(wait_until([&] { return state() == "'size'"; }));
  EXPECT_EQ(current_pane_sort(BrowserWindow::of(window).parts().folder_pane).column, Column::Size);
  EXPECT_EQ(*p.model().name_at(0), "b-small") << "the state sorts the pane";

  // The three words cover different mistakes: an unknown key, a known key in the wrong letter
  // case, and an empty one. Each must leave the state, the column and the order of the list alone,
  // since a state that moved without the list would make the menus show a sort that is not in
  // force.
  for (const char* refused : {"no-such-key", "Size", ""}) {
    SCOPED_TRACE(refused);
    set_state(g_variant_new_string(refused));
    EXPECT_EQ(state(), "'size'");
    EXPECT_EQ(current_pane_sort(BrowserWindow::of(window).parts().folder_pane).column, Column::Size);
    EXPECT_EQ(*p.model().name_at(0), "b-small");
  }
  // A valid key after the refused ones shows that the action still takes changes, and the order
  // turns back so that "a-big" leads.
  set_state(g_variant_new_string("name"));
  ASSERT_TRUE(wait_until([&] { return state() == "'name'"; }));
  EXPECT_EQ(*p.model().name_at(0), "a-big");
}

// Every stateful action but "sort" takes a requested state the same way: the state becomes
// the value, whatever it is, and nothing shown changes (a toggle does not flip, a view is not
// applied).
TEST_F(PaneView, SettingAnActionsStateChangesNothingShown) {
  const fs::path dir = folder_ / "f";
  fs::create_directories(dir);
  std::ofstream(dir / "a-big") << std::string(5000, 'b');
  std::ofstream(dir / "b-small") << "s";
  std::ofstream(dir / ".dot") << "d";
  TwBrowserWindow* window = open_at(dir, 2);
  FolderPane& p = pane(window);
  TwFolderPane* shown = BrowserWindow::of(window).parts().folder_pane;
  using Look = std::function<std::string()>;
  // These readers describe what the pane shows, not what the actions claim. The cases below keep
  // them by reference, so they are named objects of type Look that live as long as the table does.
  const Look view = [&] { return p.grid_mode() ? std::format("{}/{}", int(p.grid_mode()->kind), int(p.grid_mode()->icon_size)) : std::string("details"); };
  // The direction is paired with the first name because either could change alone. Ascending by
  // name this reads "false a-big"; if the descending state were applied, it would read "true
  // b-small".
  const Look direction = [&] { return std::format("{} {}", current_pane_sort(shown).descending, *p.model().name_at(0)); };
  const Look grouping = [&] {
    const auto& g = p.model().sort_options().grouping;
    return std::string(g ? group_by_word(g->by) : "none");
  };
  // The count tells whether hidden items are shown: it is 2 without ".dot" and would be 3 with it.
  const Look items = [&] { return std::to_string(p.item_count()); };
  // For actions with no visible effect in this pane the reader gives the same text each time, so
  // those rows test just that the state takes the value.
  const Look nothing_shown = [] { return std::string(); };
  struct Case {
    const char* action;
    GVariant* value;
    const Look& look;
  };
  // Each value is used for one request and then given up, so a row cannot be run twice. The
  // "hidden" rows go TRUE and then FALSE, which shows that neither value acts as a toggle.
  // "no-such-view" is in the table because here even an unknown word becomes the state, unlike
  // with "sort".
  const Case cases[] = {
      {"view", g_variant_new_string("tiles"), view},
      {"view", g_variant_new_string("no-such-view"), view},
      {"direction", g_variant_new_string("descending"), direction},
      {"group-by", g_variant_new_string("type"), grouping},
      {"hidden", g_variant_new_boolean(TRUE), items},
      {"hidden", g_variant_new_boolean(FALSE), items},
      {"search-date", g_variant_new_string("3"), nothing_shown},
      {"theme", g_variant_new_string("dark"), nothing_shown},
  };
  // Printing the variant lets string and boolean states be compared in one way, without a branch
  // for each type. An action without state reads as an empty text.
  auto state = [&](const char* action) {
    GVariant* value = g_action_group_get_action_state(G_ACTION_GROUP(window), action);
    gchar* text = value != nullptr ? g_variant_print(value, TRUE) : nullptr;
    std::string out = text != nullptr ? text : "";
    g_free(text);
    if (value != nullptr) g_variant_unref(value);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // What is shown is read anew for each row, so a row is judged by its own effect and not by
    // what an earlier one may have left.
    const std::string shown_before = c.look();
    // The value is printed before the request, because a floating variant may be consumed by the
    // call and must not be read after it.
    gchar* wanted = g_variant_print(c.value, TRUE);
    const std::string value = wanted;
    g_free(wanted);
    g_action_group_change_action_state(G_ACTION_GROUP(window), c.action, c.value);
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(state(c.action), value);
    EXPECT_EQ(c.look(), shown_before) << "a requested state is not applied";
  }
  // The "hidden" action was asked for TRUE along the way, so this checks the preferences as well
  // as the list: a requested state must not find its way into what is stored.
  EXPECT_FALSE(AppContext::of(state_->context()).preferences_copy().show_hidden) << "nothing is stored";
}

// Ctrl+Shift+digit pressed on the keyboard (the X server sends the shifted symbol, "exclam"
// for 1) chooses the view mode.
TEST_F(PaneView, ViewModeKeysWorkFromTheKeyboard) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path dir = folder_ / "keys";
  fs::create_directories(dir);
  std::ofstream(dir / "one.txt") << "1";
  TwBrowserWindow* window = open_at(dir, 1);
  ASSERT_TRUE(present_focused(window, "tw-view-keys", 900));
  auto view_state = [&] { return view_state_of(window); };
  // Neighbouring rows name different views, so the wait after a key cannot be met by the state the
  // previous key left. Details comes last so that the check after the loop has a known view to
  // look for.
  const std::pair<const char*, const char*> cases[] = {
      {"ctrl+shift+1", "extra-large"}, {"ctrl+shift+7", "tiles"}, {"ctrl+shift+4", "small"},
      {"ctrl+shift+8", "content"},     {"ctrl+shift+6", "details"},
  };
  for (const auto& [keys, mode] : cases) {
    SCOPED_TRACE(keys);
    // The focus goes back to the items before each key, since a new view replaces the widget that
    // had it. The loop turns let that settle before the X server delivers the key.
    pane(window).focus_items();
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(testing::xdotool(std::string("key ") + keys));
    EXPECT_TRUE(wait_until([&] { return view_state() == mode; })) << view_state();
  }
  EXPECT_FALSE(pane(window).grid_mode()) << "Details at the end";
  // With the address typed into, the keys still choose the view.
  ASSERT_TRUE(testing::xdotool("key ctrl+l"));
  // In GTK 4 the widget that holds the focus inside an entry is its inner GtkText, not the entry
  // itself, so that type is asked for. There may be no focus widget at all for a moment, hence the
  // null check.
  ASSERT_TRUE(wait_until([&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    return focus != nullptr && GTK_IS_TEXT(focus);
  }));
  // The loop ended in Details, so "tiles" can only come from this key press and not from an
  // earlier state.
  ASSERT_TRUE(testing::xdotool("key ctrl+shift+7"));
  EXPECT_TRUE(wait_until([&] { return view_state() == "tiles"; })) << view_state();
}

// An address typed into the address bar: once its folder is listed the keyboard is in the
// listing, on its first item, with the focus shown.
TEST_F(PaneView, ATypedAddressPutsTheFocusOnTheFirstItemOfItsListing) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path start = folder_ / "start", typed = folder_ / "typed";
  fs::create_directories(start);
  fs::create_directories(typed);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(typed / name) << name;
  TwBrowserWindow* window = open_at(start, 0);
  ASSERT_TRUE(present_focused(window, "tw-typed-focus", 900));
  // The focus ring is switched off first, so the last check of the test needs something in between
  // to have switched it on.
  gtk_window_set_focus_visible(GTK_WINDOW(window), FALSE);
  ASSERT_TRUE(testing::xdotool("key ctrl+l"));
  ASSERT_TRUE(wait_until([&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    return focus != nullptr && GTK_IS_TEXT(focus);
  }));
  ASSERT_TRUE(testing::xdotool("type --delay 5 '" + typed.string() + "'"));
  ASSERT_TRUE(testing::xdotool("key Return"));
  // Both parts are needed: the address tells that the typed folder is the one listed, and the
  // count that its three files have arrived. The start folder is empty, so its listing cannot pass
  // for this one.
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == uri_of(typed) && pane(window).item_count() == 3; }));
  // The position alone is not enough, since an item may be the current one while the keyboard is
  // still in the address bar. In the message 99 stands for no focused position.
  EXPECT_TRUE(wait_until([&] { return pane(window).view_has_focus() && pane(window).focused_position() == 0u; }))
      << pane(window).focused_position().value_or(99);
  // The focus lands on the first item without selecting it, so a command for selected items has
  // nothing to act on until the user chooses.
  EXPECT_TRUE(pane(window).selected_positions().empty());
  EXPECT_TRUE(wait_until([&] { return gtk_window_get_focus_visible(GTK_WINDOW(window)); }));
}

// A step of the view with Ctrl and the wheel keeps the selected item in sight: once the new view
// is built the keyboard is on it, even when it was in the sidebar before.
TEST_F(PaneView, ACtrlWheelStepBringsTheSelectedItemBackWithTheFocus) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path dir = folder_ / "steps";
  fs::create_directories(dir);
  // The numbers are padded to three digits, so the order by name is also the order by number and
  // position 150 is "f150". With 200 files that row lies well below the first screenful, which
  // makes the later check of its visibility worth something.
  for (int i = 0; i < 200; ++i) std::ofstream(dir / std::format("f{:03}", i)) << i;
  TwBrowserWindow* window = open_at(dir, 200);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(present_focused(window, "tw-view-steps", 900));
  // Details is the lowest step of the ladder, so one notch up leads to "compact", the view waited
  // for below.
  activate(window, "view", g_variant_new_string("details"));
  pane(window).scroll_to_position(150, kScrollFocus | kScrollSelect);
  ASSERT_TRUE(wait_until([&] { return pane(window).selected_positions() == std::vector<guint>{150}; }));
  // The keyboard is moved to the sidebar and the next line makes sure it has left the list.
  // Without that, the list having the focus at the end could simply mean that it was never lost.
  ASSERT_TRUE(gtk_widget_child_focus(GTK_WIDGET(w.parts().sidebar), GTK_DIR_TAB_FORWARD));
  ASSERT_FALSE(pane(window).view_has_focus());
  GtkWidget* shown = GTK_WIDGET(w.parts().folder_pane);
  // Wheel events go to the widget under the pointer, so the pointer is put in the middle of the
  // pane before the click.
  ASSERT_TRUE(testing::pointer_to(shown, gtk_widget_get_width(shown) / 2.0, gtk_widget_get_height(shown) / 2.0));
  // The wheel reaches X programs as button clicks: button 4 is one notch up and button 5 one notch
  // down. Ctrl is pressed and released in the same command, so it does not stay down for later
  // keys.
  ASSERT_TRUE(testing::xdotool("keydown ctrl click 4 keyup ctrl"));
  ASSERT_TRUE(wait_until([&] { return view_state_of(window) == "compact"; })) << view_state_of(window);
  // The change of the action's state comes before the new view has built its rows, so focus and
  // position are waited for, not read at once. In the message 999 stands for no focused position.
  EXPECT_TRUE(wait_until([&] { return pane(window).view_has_focus() && pane(window).focused_position() == 150u; }))
      << pane(window).focused_position().value_or(999);
  EXPECT_TRUE(wait_until([&] { return pane(window).position_on_screen(150); }));
  EXPECT_EQ(pane(window).selected_positions(), std::vector<guint>{150});
}

// Ctrl and the real wheel over the inactive side of a split: that side becomes active and
// steps along the zoom ladder; the View button's glyph and the status bar's buttons follow.
TEST_F(PaneView, CtrlWheelOverASplitSideActivatesItAndStepsItsView) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path dir = folder_ / "wheel";
  fs::create_directories(dir);
  std::ofstream(dir / "one.txt") << "1";
  TwBrowserWindow* window = open_at(dir, 1);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(present_focused(window, "tw-view-wheel", 1000));
  activate(window, "view", g_variant_new_string("details"));
  activate(window, "split-view");
  // Splitting makes the End side the active one. This is what leaves Start inactive for the wheel,
  // so the rest of the test depends on it.
  ASSERT_EQ(w.tabs().active_tab()->side, PaneSide::End);
  TwFolderPane* start = PanePool::of(w).current_pane(PaneSide::Start);
  TwFolderPane* end = PanePool::of(w).current_pane(PaneSide::End);
  // The new side must have listed its file and be mapped, and the Start side must have a real
  // width, before positions are computed. A pointer placed from a width of 0 would miss the pane.
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(end).item_count() == 1 && gtk_widget_get_mapped(GTK_WIDGET(end)); }));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(start)) > 100; }));
  // The glyph inside the View button, before its label.
  GtkWidget* view_button = CommandBar::command(w.parts().command_bar, "view-command");
  ASSERT_NE(view_button, nullptr);
  GtkWidget* content = gtk_menu_button_get_child(GTK_MENU_BUTTON(view_button));
  ASSERT_NE(content, nullptr);
  // The first child is checked to be an image before the cast, so a changed layout of the button
  // fails here with a clear message and not in the glyph checks further down.
  ASSERT_TRUE(GTK_IS_IMAGE(gtk_widget_get_first_child(content)));
  GtkImage* icon = GTK_IMAGE(gtk_widget_get_first_child(content));
  GtkWidget* details_button = GTK_WIDGET(StatusBar::details_view_button(w.parts().status_bar));
  GtkWidget* icons_button = GTK_WIDGET(StatusBar::icons_view_button(w.parts().status_bar));
  auto view_state = [&] { return view_state_of(window); };
  auto wheel = [&](int button) {
    return testing::xdotool("keydown ctrl click " + std::to_string(button) + " keyup ctrl");
  };
  // The pointer rests on the middle of the Start side and is not moved again, so the later notches
  // and the wheel without Ctrl land on the same pane.
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(start), gtk_widget_get_width(GTK_WIDGET(start)) / 2.0,
                                  gtk_widget_get_height(GTK_WIDGET(start)) / 2.0));
  ASSERT_TRUE(wheel(4));  // one notch up
  ASSERT_TRUE(wait_until([&] { return view_state() == "compact"; })) << view_state();
  EXPECT_EQ(w.tabs().active_tab()->side, PaneSide::Start) << "the pane under the pointer became active";
  ASSERT_TRUE(FolderPane::of(start).grid_mode());
  EXPECT_EQ(FolderPane::of(start).grid_mode()->kind, GridMode::Kind::Compact);
  EXPECT_FALSE(FolderPane::of(end).grid_mode()) << "the other side keeps its view";
  EXPECT_EQ(glyph_image_id(GTK_WIDGET(icon)), "TextColumnTwo");
  EXPECT_EQ(gtk_image_get_pixel_size(icon), 18);
  // Compact lies between the two views that have a button in the status bar, so neither button is
  // marked. One step further the icons button takes the mark, and back in Details the other one.
  EXPECT_FALSE(gtk_widget_has_css_class(details_button, "active"));
  EXPECT_FALSE(gtk_widget_has_css_class(icons_button, "active"));

  ASSERT_TRUE(wheel(4));
  ASSERT_TRUE(wait_until([&] { return view_state() == "small"; })) << view_state();
  EXPECT_EQ(glyph_image_id(GTK_WIDGET(icon)), "ViewSmall");
  EXPECT_TRUE(gtk_widget_has_css_class(icons_button, "active"));

  // Down past the bottom of the ladder stays at Details.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(wheel(5));
  // From "small" the three notches go to "compact", to "details", and then past the end, where
  // nothing further happens. A ladder that wrapped round would leave another view than Details
  // here.
  ASSERT_TRUE(wait_until([&] { return view_state() == "details"; })) << view_state();
  EXPECT_FALSE(FolderPane::of(start).grid_mode());
  EXPECT_EQ(glyph_image_id(GTK_WIDGET(icon)), "TextDescription");
  EXPECT_EQ(gtk_image_get_pixel_size(icon), 20);
  EXPECT_TRUE(gtk_widget_has_css_class(details_button, "active"));
  EXPECT_FALSE(gtk_widget_has_css_class(icons_button, "active"));

  // Without Ctrl the wheel only scrolls.
  ASSERT_TRUE(testing::xdotool("click 4"));
  // Something that must not happen cannot be waited for. The condition is false throughout, so
  // this just runs the loop for 300 ms, and a view step set off by the plain wheel would have had
  // time to show.
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(view_state(), "details");
}

// A content row reads like one line of a table: the name and the first fact start on one top
// line, and the facts stack without gaps, so the row stays about as tall as its icon.
TEST_F(PaneView, ContentRowsStackTheirLinesFromOneTopLine) {
  const fs::path dir = folder_ / "content";
  fs::create_directories(dir);
  std::ofstream(dir / "note.txt") << "note";
  TwBrowserWindow* window = open_at(dir, 1);
  gtk_window_present(GTK_WINDOW(window));
  activate(window, "view", g_variant_new_string("content"));
  TwFileCell* cell = nullptr;
  // Cells can exist before they are on the screen or have been laid out, and their positions mean
  // nothing until then. So a mapped cell of the content kind is looked for and its height must be
  // above 0.
  ASSERT_TRUE(wait_until([&] {
    for (GtkWidget* w : collect_descendants(GTK_WIDGET(window), TW_TYPE_FILE_CELL))
      if (gtk_widget_get_mapped(w) && file_cell::kind(TW_FILE_CELL(w)) == CellKind::Content) cell = TW_FILE_CELL(w);
    return cell != nullptr && gtk_widget_get_height(GTK_WIDGET(cell)) > 0;
  }));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  const ItemLines& lines = file_cell::item_lines(cell);
  // The widget's origin is converted into the cell's coordinates, since the labels sit in
  // different boxes and their own positions are not comparable. Rounding keeps a fraction of a
  // pixel from failing the test. EXPECT is used because an ASSERT cannot return from a lambda that
  // gives a value.
  auto top = [&](GtkWidget* w) {
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t at;
    EXPECT_TRUE(gtk_widget_compute_point(w, GTK_WIDGET(cell), &origin, &at));
    return int(std::lround(at.y));
  };
  // Row 0 holds the date and row 1 the size. The count is asserted before the two are indexed.
  ASSERT_EQ(lines.times_rows.size(), 2u);
  GtkWidget* date = lines.times_rows[0];
  GtkWidget* size = lines.times_rows[1];
  ASSERT_TRUE(gtk_widget_get_visible(date) && gtk_widget_get_visible(size));
  EXPECT_EQ(top(GTK_WIDGET(file_cell::name_label(cell))), top(date))
      << "the name and the date begin on one line";
  EXPECT_EQ(top(size), top(date) + gtk_widget_get_height(date)) << "the size line follows the date line";
  // The limit comes from the icon and the real line height, so it holds for other fonts too. With
  // an icon of 32 and lines of 16, for example, the row may be at most 32 + 2 * 16 = 64 high;
  // space spread between the lines would go beyond that.
  const int icon = int(file_cell::icon_size(cell));
  EXPECT_LE(gtk_widget_get_height(GTK_WIDGET(cell)), icon + 2 * gtk_widget_get_height(date))
      << "no gaps open up between the lines";
}

// One folder starts with a record of its own and the other without one, so the walk between them
// tells a stored view from the default. Both folders are empty, which is why the listings are
// waited for with a count of 0.
TEST_F(PaneView, AStoredFolderViewAppliesAndDefaultsAreStoredWithPerFolderViewsOff) {
  const fs::path tiled = folder_ / "tiled", plain = folder_ / "plain";
  fs::create_directories(tiled);
  fs::create_directories(plain);
  AppContext& context = build([&](Preferences& prefs) {
    FolderView record;
    record.uri = uri_of(tiled);
    record.properties.mode = "tiles";
    prefs.folder_views.push_back(record);
  });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(tiled)), std::nullopt);
  ASSERT_TRUE(listed(window, tiled, 0));
  ASSERT_TRUE(pane(window).grid_mode());
  EXPECT_EQ(pane(window).grid_mode()->kind, GridMode::Kind::Tiles) << "the folder's own record";
  ASSERT_EQ(w.navigate_to(uri_of(plain)), std::nullopt);
  ASSERT_TRUE(listed(window, plain, 0));
  EXPECT_FALSE(pane(window).grid_mode()) << "the built-in default for other folders";
  // A change is stored as the folder's own record.
  activate(window, "view", g_variant_new_string("content"));
  // The save comes some time after the action, so the record is waited for. The count goes from
  // the seeded record to 2, which also shows that the change did not overwrite the record of the
  // other folder; the new one is at the end.
  ASSERT_TRUE(wait_until([&] { return context.preferences_copy().folder_views.size() == 2; }));
  const FolderView stored = context.preferences_copy().folder_views.back();
  EXPECT_EQ(stored.uri, uri_of(plain));
  EXPECT_EQ(stored.properties.mode, "content");
  // The view menu's mark follows what each folder shows.
  auto view_state = [&] { return view_state_of(window); };
  ASSERT_EQ(w.navigate_to(uri_of(tiled)), std::nullopt);
  ASSERT_TRUE(listed(window, tiled, 0));
  // The last view chosen by the user was "content", in the other folder. The state must follow the
  // folder now listed and not the last action.
  EXPECT_EQ(view_state(), "tiles");
  ASSERT_EQ(w.navigate_to("tw:gallery"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).is_gallery_shown(); }));
  // The gallery has a view of its own, so the mark goes to "medium" and neither "tiles" nor
  // "content" is carried over from the folders.
  EXPECT_EQ(view_state(), "medium");
}

// The record is read straight from the pane after each group of actions, and then the column
// choice is followed into the preferences. One record keeps settings for views not shown at the
// moment, so going from icons to details must not lose the icon size.
TEST_F(PaneView, TheViewRecordHoldsTheWholeViewAndColumnChoicesAreStored) {
  const fs::path dir = folder_ / "record";
  fs::create_directories(dir);
  std::ofstream(dir / "a.txt") << "a";
  AppContext& context = build([](Preferences&) {});
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(dir)), std::nullopt);
  ASSERT_TRUE(listed(window, dir, 1));
  TwFolderPane* fp = BrowserWindow::of(window).parts().folder_pane;
  // The number in the word is the icon size: "icons-80" is split into the mode "icons" and the
  // size 80.
  activate(window, "view", g_variant_new_string("icons-80"));
  ViewProperties v = column_choice_of_pane(fp);
  EXPECT_EQ(v.mode, "icons");
  EXPECT_EQ(v.icon_size, 80u);
  activate(window, "view", g_variant_new_string("details"));
  activate(window, "sort", g_variant_new_string("accessed"));
  activate(window, "direction", g_variant_new_string("descending"));
  v = column_choice_of_pane(fp);
  EXPECT_EQ(v.mode, "details");
  EXPECT_EQ(v.icon_size, 80u) << "the icon view keeps its size";
  EXPECT_EQ(v.sort, "accessed") << "the extra sort key";
  EXPECT_TRUE(v.descending);
  EXPECT_EQ(v.details_columns, (std::optional<TextList>(TextList{"modified", "type", "size"})));
  // Every column's width is kept as the view shows it, at the normal text size; the Name column
  // that fills the rest has none.
  ASSERT_TRUE(v.column_widths);
  ASSERT_TRUE(v.column_widths->file_type.has_value());
  EXPECT_TRUE(v.column_widths->modified.has_value());
  EXPECT_TRUE(v.column_widths->created.has_value()) << "a hidden column too";
  EXPECT_FALSE(v.column_widths->name.has_value());
  // The width is remembered instead of being written as a number, so the check after the resize
  // tests the difference of 40 and does not depend on the starting width.
  const std::uint32_t type_before = *v.column_widths->file_type;
  // The user widens Type: the wider width is kept.
  TwDetailsView* details = FolderPaneWidget::details_view(fp);
  // The column is widened by 40 through the view, as a drag would do, not by writing the record.
  // The new record must follow what the view shows: a Type column of 135 would be kept as 175.
  DetailsView::resize_column_by(details, Column::Type, 40);
  v = column_choice_of_pane(fp);
  ASSERT_TRUE(v.column_widths);
  EXPECT_EQ(v.column_widths->file_type, std::optional<std::uint32_t>(type_before + 40));
  EXPECT_FALSE(v.column_widths->name.has_value());
  // A column chosen from the menu is stored with the folder's record.
  activate(window, "details-column", g_variant_new_string("created"));
  auto stored_columns = [&]() -> std::optional<TextList> {
    for (const FolderView& f : context.preferences_copy().folder_views)
      if (f.uri == uri_of(dir)) return f.properties.details_columns;
    return std::nullopt;
  };
  // Until the folder has a record and that record holds columns, the lookup gives nothing, so the
  // wait covers both the missing record and one without the new column.
  ASSERT_TRUE(wait_until([&] {
    auto columns = stored_columns();
    return columns && std::ranges::find(*columns, "created") != columns->end();
  }));
}

// "folders-first" turned off mixes folders with files while the Sort menu shows its more items
// (the preference is read afresh at each change); without them the list keeps folders first.
// Either way the folder's stored view records the choice, and the stored view, applied when the
// folder is listed again, follows the same rule.
TEST_F(PaneView, FoldersFirstFollowsTheMoreSortItemsAndIsStoredWithTheFolder) {
  // The names make the first entry tell the rule: with folders first "b-folder" leads, mixed by
  // name "a.txt" does.
  const fs::path dir = folder_ / "mixed", other = folder_ / "other";
  fs::create_directories(dir / "b-folder");
  fs::create_directories(other);
  std::ofstream(dir / "a.txt") << "a";
  AppContext& context = build([](Preferences&) {});
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(dir)), std::nullopt);
  ASSERT_TRUE(listed(window, dir, 2));
  auto first = [&] {
    auto entry = pane(window).entry_at(0);
    return entry ? entry->name : std::string();
  };
  // Three answers are kept apart: no choice stored, stored as off, and stored as on. A missing
  // record must not be taken for "off", since the test waits for exactly that value.
  auto stored = [&]() -> std::optional<bool> {
    for (const FolderView& f : context.preferences_copy().folder_views)
      if (f.uri == uri_of(dir)) return f.properties.folders_first;
    return std::nullopt;
  };
  auto state = [&] { return describe_all(window)["folders-first"].state; };
  // The patch sets one field and leaves the other settings alone. The wait is needed because the
  // next action reads the preference at the moment it runs and would otherwise still follow the
  // old one.
  auto more_items = [&](bool on) {
    PreferencesPatch patch;
    patch.more_sort_and_column_items = on;
    context.change_settings(std::move(patch));
    ASSERT_TRUE(wait_until([&] { return context.preferences_copy().more_sort_and_column_items == on; }));
  };
  // The trip to another folder and back makes the pane apply the stored record on a fresh listing.
  // Staying in the folder would leave the pane's present sort in place and would not test the
  // record.
  auto list_again = [&] {
    ASSERT_EQ(w.navigate_to(uri_of(other)), std::nullopt);
    ASSERT_TRUE(listed(window, other, 0));
    ASSERT_EQ(w.navigate_to(uri_of(dir)), std::nullopt);
    ASSERT_TRUE(listed(window, dir, 2));
  };
  ASSERT_EQ(first(), "b-folder");

  activate(window, "folders-first");
  EXPECT_EQ(state(), "false");
  EXPECT_EQ(first(), "a.txt") << "the file sorts among the folders";
  EXPECT_TRUE(wait_until([&] { return stored() == std::optional(false); }));
  activate(window, "folders-first");
  EXPECT_EQ(state(), "true");
  EXPECT_EQ(first(), "b-folder");
  EXPECT_TRUE(wait_until([&] { return stored() == std::optional(true); }));

  more_items(false);
  activate(window, "folders-first");
  EXPECT_EQ(first(), "b-folder") << "no Folders first in the Sort menu to turn it back on";
  EXPECT_TRUE(wait_until([&] { return stored() == std::optional(false); })) << "the choice is kept all the same";
  // The settings change that stored it leaves the check showing what the list does.
  EXPECT_TRUE(wait_until([&] { return state() == "true"; }));

  // The stored view comes back with the folder, under the rule of the moment.
  list_again();
  // Here the check and the list disagree on purpose: the action shows the stored choice, off,
  // while the list still keeps folders first because the extra items are off. After the items come
  // back below, the same stored choice mixes the list.
  EXPECT_EQ(state(), "false");
  EXPECT_EQ(first(), "b-folder");
  more_items(true);
  list_again();
  EXPECT_EQ(state(), "false");
  EXPECT_EQ(first(), "a.txt");
  EXPECT_EQ(stored(), std::optional(false)) << "listing it again changes nothing stored";
}

// The same actions that write a folder's record elsewhere go into the shared settings here. The
// test follows both ways: the view into the defaults, and the column choice into the options for
// the details view.
TEST_F(PaneView, WithPerFolderViewsOffAChangeBecomesTheDefault) {
  const fs::path dir = folder_ / "any";
  fs::create_directories(dir);
  AppContext& context = build([](Preferences& prefs) { prefs.per_folder_views = false; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(dir)), std::nullopt);
  ASSERT_TRUE(listed(window, dir, 0));
  activate(window, "view", g_variant_new_string("tiles"));
  // The defaults start empty and are filled by the first change, so their presence marks the save.
  // The preferences are then copied once, so the three checks that follow look at one and the same
  // save.
  ASSERT_TRUE(wait_until([&] { return context.preferences_copy().view_defaults.has_value(); }));
  const Preferences prefs = context.preferences_copy();
  EXPECT_EQ(prefs.view_defaults->mode, "tiles");
  // The setting for the default view is coarser than the mode: "tiles" counts as Grid. It turns to
  // Details again at the end, once the details view has been chosen.
  EXPECT_EQ(prefs.view, DefaultView::Grid);
  EXPECT_TRUE(prefs.folder_views.empty()) << "no per-folder record";
  // The column choice becomes the details columns of every folder too.
  activate(window, "view", g_variant_new_string("details"));
  activate(window, "details-column", g_variant_new_string("created"));
  ASSERT_TRUE(wait_until([&] {
    const TextList columns = context.preferences_copy().view_options.details_columns;
    return std::ranges::find(columns, "created") != columns.end();
  }));
  EXPECT_EQ(context.preferences_copy().view, DefaultView::Details);
}

// A page and the gallery both put the pane in a grid mode of their own. With no records per
// folder, nothing but the defaults can bring the folder back to details, so a view left over from
// the page would be seen here.
TEST_F(PaneView, WithPerFolderViewsOffAFolderAfterAPageOrTheGalleryGetsTheDefaultView) {
  const fs::path dir = folder_ / "any";
  fs::create_directories(dir);
  std::ofstream(dir / "a.txt") << "a";
  AppContext& context = build([](Preferences& prefs) { prefs.per_folder_views = false; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  for (const char* page : {"tw:pc", "tw:gallery"}) {
    ASSERT_EQ(w.navigate_to(page), std::nullopt) << page;
    // The wait makes sure the page's own view is really in place before leaving it. On the second
    // turn the pane comes from a folder in details, so the value cannot be a leftover of the first
    // turn.
    ASSERT_TRUE(wait_until([&] { return p.grid_mode().has_value(); })) << page << " shows its own view";
    ASSERT_EQ(w.navigate_to(uri_of(dir)), std::nullopt) << page;
    ASSERT_TRUE(listed(window, dir, 1)) << page;
    EXPECT_FALSE(p.gallery_location()) << page;
    EXPECT_FALSE(p.grid_mode()) << "after " << page << ", the folder shows the default details view";
    EXPECT_EQ(pane_view_properties(w.parts().folder_pane).sort, "name") << page;
    EXPECT_FALSE(pane_view_properties(w.parts().folder_pane).groups) << page;
  }
  // A zoom step or sort in the gallery does not become every folder's default.
  ASSERT_EQ(w.navigate_to("tw:gallery"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.is_gallery_shown(); }));
  activate_text(window, "view", "large");
  activate_text(window, "sort", "name");
  // This makes the two checks below meaningful: the gallery did take the step to "large". Had the
  // action been ignored, finding nothing stored would prove nothing.
  ASSERT_EQ(p.gallery()->tile_size(), (GalleryTileSize{9, 240})) << "the step is taken";
  (void)wait_until([] { return false; }, 300);
  EXPECT_FALSE(context.preferences_copy().view_defaults.has_value());
  EXPECT_TRUE(context.preferences_copy().folder_views.empty());
}

// The view and the sort are set in the first tab, then a folder is opened in a new tab that gets
// another pane. A pane starts with a view of its own, so both settings have to be carried across.
TEST_F(PaneView, ATabMovedToAnotherPaneOfThePoolKeepsItsView) {
  const fs::path first = folder_ / "first", second = folder_ / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  AppContext& context = build([](Preferences& prefs) { prefs.per_folder_views = false; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(first)), std::nullopt);
  ASSERT_TRUE(listed(window, first, 0));
  activate(window, "view", g_variant_new_string("content"));
  activate(window, "sort", g_variant_new_string("size"));
  TwFolderPane* before = active_pane(w);
  ASSERT_EQ(open_in_new_tab(w, uri_of(second), false, true), std::nullopt);
  // The active pane is asked for again on each try, because opening the tab changes which pane
  // that is. A pane taken before the wait could be the old one.
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).listed_address() == uri_of(second); }));
  TwFolderPane* after = active_pane(w);
  ASSERT_NE(after, before) << "the new tab has a pane of its own";
  ASSERT_TRUE(FolderPane::of(after).grid_mode());
  EXPECT_EQ(FolderPane::of(after).grid_mode()->kind, GridMode::Kind::Content) << "the view the user set goes along";
  EXPECT_EQ(current_pane_sort(after).column, Column::Size);
  EXPECT_TRUE(FolderPane::of(after).view_chosen_for(*w.tabs().active(), uri_of(second) + "/")) << "one trailing / aside";
  // The address is the same and only the tab differs, by an id that no tab here has. The choice is
  // thus tied to the tab as well as to the address.
  EXPECT_FALSE(FolderPane::of(after).view_chosen_for(*w.tabs().active() + 1000, uri_of(second)));
}

// Three situations are run on one window: a selection other than the remembered one, the focus in
// a text field, and neither. Only the last may scroll, so that a view change does not move the
// list under a user who has gone on to something else.
TEST_F(PaneView, AfterAViewChangeTheSelectionComesIntoViewOnlyIfNothingElseMoved) {
  const fs::path dir = folder_ / "many";
  fs::create_directories(dir);
  for (int i = 0; i < 300; ++i) std::ofstream(dir / std::format("item-{:03}", i)) << "x";
  TwBrowserWindow* window = open_at(dir, 300);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = FolderPane::of(active_pane(w));
  p.select_uris({uri_of(dir / "item-280")});
  const std::vector<guint> selected = p.selected_positions();
  // The selection of "item-280" has to be a single position, because it is passed below as the
  // remembered selection that matches. Among 300 items it lies far below the top.
  ASSERT_EQ(selected.size(), 1u);
  // Past the scroll restore's own watch (250 ms).
  auto settle = [&] { (void)wait_until([] { return false; }, 400); };
  struct Case {
    const char* what;
    std::vector<guint> remembered;
    bool focus_in_text;
    bool scrolls;
  };
  // The first case remembers position 3 while another item is selected, so the selection counts as
  // changed. The second keeps the right selection and moves the focus away. The third differs from
  // the second in the focus alone.
  for (const Case& c : {Case{"the selection changed meanwhile", {3}, false, false},
                        Case{"the focus is in a text field", selected, true, false},
                        Case{"the same selection", selected, false, true}}) {
    // The list goes back to the top before each case and this is confirmed after the pause. Any
    // position above 0 at the end is then the work of the call under test.
    p.restore_scroll(0);
    settle();
    ASSERT_EQ(p.scroll_position(), 0.0) << c.what;
    if (c.focus_in_text)
      gtk_widget_grab_focus(GTK_WIDGET(SearchBox::entry(w.parts().search_box)));
    else
      p.focus_items();
    // The function gets the selection from before the view change and compares it with the present
    // one by itself. The pause that follows is also needed for the cases that must not scroll, as
    // a late scroll would otherwise be missed.
    rescroll_selection_after_view_change(w, c.remembered);
    settle();
    EXPECT_EQ(p.scroll_position() > 0.0, c.scrolls) << c.what;
  }
}

// The first half checks an ordinary folder, where a change of view keeps the selected item and its
// focus. The second half turns the same pane into a gallery, where the same action accepts fewer
// words.
TEST_F(PaneView, TheViewActionKeepsTheFocusedSelectionAndTheGalleryTakesOnlyItsZoomSteps) {
  const fs::path dir = folder_ / "three";
  fs::create_directories(dir);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) std::ofstream(dir / name) << name;
  TwBrowserWindow* window = open_at(dir, 3);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = FolderPane::of(active_pane(w));
  auto view_state = [&] { return view_state_of(window); };
  p.select_uris({uri_of(dir / "c.jpg")});
  p.focus_items();
  activate_text(window, "view", "medium");
  EXPECT_EQ(p.grid_mode(), (GridMode{GridMode::Kind::Icons, 5}));
  // The new view builds its items later, so the focus is waited for. "c.jpg" is the third of three
  // names and so has position 2; a focus that fell back to the start would be at 0.
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(2); }))
      << "focused " << (p.focused_position() ? int(*p.focused_position()) : -1);
  EXPECT_EQ(p.selected_positions(), std::vector<guint>{2});

  // The gallery location keeps its own steps: another size or view is not taken.
  p.set_gallery_location(true);
  ASSERT_TRUE(p.is_gallery_shown());
  // These words are valid in a folder, so they are refused because of the gallery and not as
  // unknown. The tile size stays at step 5 with 160, and the state stays "medium", so the menu
  // does not mark a view that was not taken.
  for (const char* word : {"icons-22", "details", "compact"}) {
    activate_text(window, "view", word);
    EXPECT_EQ(p.gallery()->tile_size(), (GalleryTileSize{5, 160})) << word;
    EXPECT_EQ(view_state(), "medium") << word;
  }
  activate_text(window, "view", "large");
  EXPECT_EQ(p.gallery()->tile_size(), (GalleryTileSize{9, 240}));
  EXPECT_EQ(view_state(), "large");
}

// The mode is passed apart from the view, whose own mode stays "compact" throughout. This shows
// that the choice of Grid or Details follows the argument, while the defaults are stored as given.
TEST(ViewDefaultsPatch, SetsOnlyTheDefaultViewAndTheDefaults) {
  ViewProperties view;
  view.mode = "compact";
  for (const auto& [mode, grid] : {std::pair{"icons", true}, {"tiles", true}, {"details", false}, {"compact", false}, {"content", false}}) {
    PreferencesPatch patch = view_defaults_patch(view, mode);
    EXPECT_EQ(patch.view, grid ? DefaultView::Grid : DefaultView::Details) << mode;
    EXPECT_EQ(patch.view_defaults, view) << mode;
    // The two fields just checked are cleared, so an empty patch proves that no other setting was
    // touched. A field added to the patch later is covered as well, as long as empty() knows of
    // it.
    patch.view.reset();
    patch.view_defaults.reset();
    EXPECT_TRUE(patch.empty()) << mode << ": nothing else is set";
  }
}

// Nothing is done in the window itself: the change comes from the context, and both the pane and
// the states of its actions must follow. The pane starts in details, so its grid mode marks the
// arrival of the change.
TEST_F(PaneView, ViewsChangedElsewhereReachTheShownPaneAndItsActions) {
  const fs::path dir = folder_ / "elsewhere";
  fs::create_directories(dir);
  std::ofstream(dir / "a.txt") << "a";
  AppContext& context = build([](Preferences&) {});
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(dir)), std::nullopt);
  ASSERT_TRUE(listed(window, dir, 1));
  ASSERT_FALSE(pane(window).grid_mode());
  // As the Folder Options dialog's "Apply to Folders" does, from no particular window.
  ViewProperties view;
  view.mode = "tiles";
  view.sort = "size";
  view.descending = true;
  // The null stands for the window that made the change. With none named, there is no window that
  // could be taken to show the new view already.
  context.apply_view_to_all_folders(view, nullptr);
  ASSERT_TRUE(wait_until([&] { return pane(window).grid_mode().has_value(); }));
  EXPECT_EQ(pane(window).grid_mode()->kind, GridMode::Kind::Tiles);
  const SortRequest sort = current_pane_sort(BrowserWindow::of(window).parts().folder_pane);
  EXPECT_EQ(sort.column, Column::Size);
  EXPECT_TRUE(sort.descending);
  auto actions = describe_all(window);
  EXPECT_EQ(actions["view"].state, "'tiles'");
  EXPECT_EQ(actions["sort"].state, "'size'");
  EXPECT_EQ(actions["direction"].state, "'descending'");
}

// A view change stored from one window reaches another window on the same folder: once it is
// saved the context tells "folder-views-changed" and then "places-changed". A change that cannot
// be saved says so in the window that made it, and tells neither.
TEST_F(PaneView, AStoredViewChangeReachesTheOtherWindowsOnTheFolder) {
  const fs::path dir = folder_ / "shared";
  fs::create_directories(dir);
  std::ofstream(dir / "a.txt") << "a";
  AppContext& context = build([](Preferences&) {});
  TwBrowserWindow* first = context.new_window(app_, std::nullopt);
  TwBrowserWindow* second = context.new_window(app_, std::nullopt);
  for (TwBrowserWindow* window : {first, second}) {
    ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(dir)), std::nullopt);
    ASSERT_TRUE(listed(window, dir, 1));
  }
  // The signals are written down in the order they come, so the test can check their order and not
  // just that they were sent. The handlers hold a pointer to this local list, which is why they
  // are disconnected before the test ends.
  std::vector<std::string> told;
  GObject* signals = G_OBJECT(BrowserWindow::of(first).context());
  // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs. Such a
  // lambda can capture nothing, so the list travels as the user data.
  auto record = +[](GObject*, gpointer data) { static_cast<std::vector<std::string>*>(data)->push_back("views"); };
  auto record_places = +[](GObject*, gpointer data) { static_cast<std::vector<std::string>*>(data)->push_back("places"); };
  const gulong views_handler = g_signal_connect(signals, "folder-views-changed", G_CALLBACK(record), &told);
  const gulong places_handler = g_signal_connect(signals, "places-changed", G_CALLBACK(record_places), &told);

  activate(first, "view", g_variant_new_string("tiles"));
  EXPECT_TRUE(wait_until([&] { return pane(second).grid_mode().has_value(); })) << "the other window follows";
  if (pane(second).grid_mode()) {
    EXPECT_EQ(pane(second).grid_mode()->kind, GridMode::Kind::Tiles);
  }
  ASSERT_TRUE(pane(first).grid_mode());
  EXPECT_EQ(pane(first).grid_mode()->kind, GridMode::Kind::Tiles);
  // The entry straight after the first "views" is looked at, after checking that there is one.
  // Nothing is waited for here: by the time the second pane has changed, both signals must have
  // been sent.
  const auto views_at = std::ranges::find(told, "views");
  ASSERT_NE(views_at, told.end());
  ASSERT_NE(views_at + 1, told.end());
  EXPECT_EQ(*(views_at + 1), "places") << "the places steps follow the views";
  EXPECT_EQ(describe_all(second)["view"].state, "'tiles'");

  // The settings file is swapped in by a rename, which a non-empty folder in its place refuses.
  const fs::path file = folder_ / "settings.json";
  fs::remove(file);
  fs::create_directories(file / "in-the-way");
  // The list is emptied so that the signals of the successful change do not count for the failed
  // one. The number of toasts is noted for the same reason: a new one is recognised by the count
  // going up.
  told.clear();
  BrowserWindow& w = BrowserWindow::of(first);
  const std::size_t before = w.toasts().size();
  activate(first, "sort", g_variant_new_string("size"));
  ASSERT_TRUE(wait_until([&] { return w.toasts().size() > before; })) << "no toast";
  EXPECT_TRUE(w.last_toast().starts_with("Changed for this window, but could not be saved: ")) << w.last_toast();
  EXPECT_GT(w.last_toast().size(), std::string("Changed for this window, but could not be saved: ").size())
      << "the failure's own text follows";
  EXPECT_EQ(current_pane_sort(w.parts().folder_pane).column, Column::Size) << "the window keeps its change";
  // The second window keeps sorting by name, because it follows what has been saved and this
  // change was not.
  EXPECT_EQ(current_pane_sort(BrowserWindow::of(second).parts().folder_pane).column, Column::Name);
  EXPECT_TRUE(told.empty()) << "a failed change tells no window";
  fs::remove_all(file);
  g_signal_handler_disconnect(signals, views_handler);
  g_signal_handler_disconnect(signals, places_handler);
}

// Two windows change their folders' views before the first change is saved (a slow disk, or
// two windows' view buttons in quick turn): the announcement of the first save must not undo
// the second window's newer view, which still waits in the store. Windows on the second's
// folder follow it once it is saved.
TEST_F(PaneView, AViewWaitingToBeSavedIsNotUndoneByAnotherWindowsSave) {
  // Two windows share the second folder. The third makes no change of its own, so its view turning
  // into a grid is the sign that the second save was announced.
  const fs::path one = folder_ / "one";
  const fs::path two = folder_ / "two";
  for (const fs::path& dir : {one, two}) {
    fs::create_directories(dir);
    std::ofstream(dir / "a.txt") << "a";
  }
  AppContext& context = build([](Preferences&) {});
  TwBrowserWindow* first = context.new_window(app_, std::nullopt);
  TwBrowserWindow* second = context.new_window(app_, std::nullopt);
  TwBrowserWindow* third = context.new_window(app_, std::nullopt);
  for (auto [window, dir] : {std::pair{first, one}, std::pair{second, two}, std::pair{third, two}}) {
    ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(dir)), std::nullopt);
    ASSERT_TRUE(listed(window, dir, 1));
    ASSERT_FALSE(pane(window).grid_mode());
  }
  // In one turn, as the view buttons of two windows do: the second change is queued behind
  // the first one's save.
  g_action_group_activate_action(G_ACTION_GROUP(first), "view", g_variant_new_string("content"));
  // No loop turn is run by the test between the two calls, so the first save cannot have been
  // announced yet. With a wait in between, the two changes would follow each other and the case
  // would not arise.
  g_action_group_activate_action(G_ACTION_GROUP(second), "view", g_variant_new_string("tiles"));
  ASSERT_TRUE(wait_until([&] { return pane(third).grid_mode().has_value(); })) << "the second change was never told";
  // The third window may follow before late effects have reached the others. Another 100 ms gives
  // a stale view time to appear in the second window, where the checks would then find it.
  testing::wait_for([] { return false; }, 100);
  // The kind is turned into a number so that a pane in details can take part in the comparison: it
  // gives -1, which differs from the kinds expected here.
  const auto kind = [&](TwBrowserWindow* window) {
    const auto mode = pane(window).grid_mode();
    return mode ? int(mode->kind) : -1;
  };
  EXPECT_EQ(kind(first), int(GridMode::Kind::Content));
  EXPECT_EQ(kind(second), int(GridMode::Kind::Tiles)) << "the first save undid the second window's view";
  EXPECT_EQ(kind(third), int(GridMode::Kind::Tiles));
  EXPECT_EQ(view_state_of(second), "tiles");
}

// The width class is applied directly, without resizing the window, so the result does not depend
// on a window manager. The CSS classes add up: class 4 carries all four names, while class 2 keeps
// "max-1050" and drops "max-960". Going back from 4 to 2 also shows that the search box and the
// settings page recover.
TEST_F(PaneView, ANarrowWindowHidesTheSearchBoxAndNarrowsTheSettingsPage) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  apply_width_class(w, 4);
  GtkWidget* widget = GTK_WIDGET(window);
  for (const char* name : {"max-1190", "max-1050", "max-960", "max-680"}) EXPECT_TRUE(gtk_widget_has_css_class(widget, name));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w.parts().search_box)));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(settings_page_of(w)), "narrow"));
  apply_width_class(w, 2);
  EXPECT_FALSE(gtk_widget_has_css_class(widget, "max-960"));
  EXPECT_TRUE(gtk_widget_has_css_class(widget, "max-1050"));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(w.parts().search_box)));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(settings_page_of(w)), "narrow"));
}

// The test looks at the window at two moments: straight after the request, before the loop has
// run, and after the listing is complete. It then goes on to the recycle bin to see the columns
// follow the location.
TEST_F(PaneView, LoadingControlsFollowTheActiveTab) {
  const fs::path dir = folder_ / "load";
  fs::create_directories(dir);
  for (int i = 0; i < 50; ++i) std::ofstream(dir / ("f" + std::to_string(i))) << i;
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  auto refresh_button_action = [&] { return stop_or_refresh(w); };
  ASSERT_EQ(w.navigate_to(uri_of(dir)), std::nullopt);
  // Right after the request the listing runs: the bar shows it and the button stops.
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(w.parts().address_bar), "loading"));
  EXPECT_EQ(refresh_button_action(), "win.stop");
  ASSERT_TRUE(listed(window, dir, 50));
  // The button may change back slightly after the items are counted, so it is waited for. Once it
  // has, the address bar must already have lost its mark, which is therefore read without a wait.
  EXPECT_TRUE(wait_until([&] { return refresh_button_action() == "win.refresh"; }));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(w.parts().address_bar), "loading"));
  TwDetailsView* details = FolderPaneWidget::details_view(w.parts().folder_pane);
  EXPECT_EQ(DetailsView::column_context(details), ColumnContext::Folder);
  ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return DetailsView::column_context(details) == ColumnContext::RecycleBin; }));
}

// A folder that holds hidden items only says it is empty until they are shown, and again once
// they are hidden: the page follows the switch, not only the list.
TEST_F(PaneView, TheHiddenItemsSwitchTurnsTheEmptyNoteOnAndOff) {
  const fs::path dir = folder_ / "dotfiles";
  fs::create_directories(dir);
  for (const char* name : {".profile", ".cache"}) std::ofstream(dir / name) << name;
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_at(dir, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return p.note_says_empty(); }));
  // The command bar's View, its Show row and that submenu's Hidden items, clicked.
  const auto click_hidden_items = [&] {
    // The rows are pressed for real, because the path through the menu is part of the test. The
    // lambda returns nothing, as ASSERT requires; a failed one leaves the lambda but not the test.
    GtkWidget* view = CommandBar::command(BrowserWindow::of(window).parts().command_bar, "view-command");
    ASSERT_TRUE(testing::press(view));
    TwMenuPopover* menu = TW_MENU_POPOVER(gtk_menu_button_get_popover(GTK_MENU_BUTTON(view)));
    ASSERT_TRUE(testing::wait_menu_opened(menu));
    ASSERT_TRUE(testing::press(testing::menu_row_labelled(menu, "Show")));
    TwMenuPopover* show = nullptr;
    // The submenu does not exist until its row has been pressed, so the pointer is fetched again
    // on each try and kept when it is no longer null.
    ASSERT_TRUE(wait_until([&] { return (show = MenuPopover::of(menu).submenu()) != nullptr; }));
    ASSERT_TRUE(testing::wait_menu_opened(show));
    ASSERT_TRUE(testing::press(testing::menu_row_labelled(show, "Hidden items")));
  };
  click_hidden_items();
  // The note and the count are required together, since the list could fill while the page still
  // says that the folder is empty.
  EXPECT_TRUE(wait_until([&] { return !p.note_says_empty() && p.item_count() == 2; })) << p.item_count();
  // The menu has to be closed before the button is pressed again; a press while it is still open
  // would act on the open menu instead of opening it anew.
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(
                                    CommandBar::command(BrowserWindow::of(window).parts().command_bar, "view-command"))))); }))
      << "the menu closed after its row";
  click_hidden_items();
  EXPECT_TRUE(wait_until([&] { return p.note_says_empty() && p.item_count() == 0; })) << p.item_count();
}

// The test plays the slow location itself: it registers openings with cancellables it holds, so
// their start and end are under its control. The states run from a first wait, through a newer one
// that replaces it, to Stop, and after that Stop is tried on a real listing.
TEST_F(PaneView, AWaitedOpeningShowsAfterAWhileAndStopEndsIt) {
  const fs::path dir = folder_ / "w";
  fs::create_directories(dir);
  std::ofstream(dir / "a") << "a";
  TwBrowserWindow* window = open_at(dir, 1);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  const TabId tab = *w.tabs().active();
  // The text counts only while the note can be seen, since a hidden label may still hold the words
  // of an earlier message.
  auto note_says = [&](const char* text) {
    return gtk_widget_get_visible(GTK_WIDGET(p.empty_note())) && std::string(gtk_label_get_text(p.empty_note())) == text;
  };
  auto toast = [&] {
    GtkWidget* shown = GTK_WIDGET(w.parts().toast);
    return gtk_widget_get_visible(shown) ? std::string(gtk_label_get_text(Toast::of(w.parts().toast).label())) : std::string();
  };
  // The first listing must have ended before a wait is registered. Otherwise the button could show
  // Stop because of that listing, and the next check would prove nothing.
  ASSERT_TRUE(wait_until([&] { return stop_or_refresh(w) == "win.refresh"; }));
  Ref<GCancellable> first = adopt(g_cancellable_new());
  register_pending_opening(w, tab, "sftp://slow.example/", OpeningOrigin::Typed, first.get());
  EXPECT_EQ(stop_or_refresh(w), "win.stop") << "Stop ends the wait at once";
  // The button changes at once but the pane waits: an opening that takes less than the delay
  // should not make a note flash up.
  EXPECT_FALSE(pane_is_slow(w, tab));
  EXPECT_FALSE(note_says("Working on it..."));
  EXPECT_TRUE(wait_until([&] { return note_says("Working on it..."); })) << "after 300 ms the pane says so";
  // A newer opening replaces the older one, whose work is cancelled; the older one's end
  // leaves the newer wait alone.
  Ref<GCancellable> second = adopt(g_cancellable_new());
  register_pending_opening(w, tab, "sftp://slow.example/b", OpeningOrigin::Item, second.get());
  EXPECT_TRUE(g_cancellable_is_cancelled(first.get()));
  // The older opening reports its end with its own cancellable, which is how it is told apart from
  // the newer one. Its end is accepted, yet the second stays pending; going by the tab alone would
  // have ended the wrong wait.
  EXPECT_TRUE(finish_pending_opening(w, tab, first.get()));
  EXPECT_TRUE(pending_opening_is(w, tab, second.get()));
  EXPECT_TRUE(pane_is_slow(w, tab)) << "the busy period goes on from the first request";
  EXPECT_EQ(pending_opening_origin(w, tab), OpeningOrigin::Item);
  // Stop with only an opening pending: the wait ends, nothing is told.
  activate(window, "stop");
  EXPECT_TRUE(g_cancellable_is_cancelled(second.get()));
  EXPECT_FALSE(has_pending_opening(w, tab));
  EXPECT_EQ(stop_or_refresh(w), "win.refresh");
  EXPECT_FALSE(note_says("Working on it..."));
  EXPECT_EQ(toast(), "");

  // Stop during a listing ends it as complete and says so.
  const fs::path many = folder_ / "many";
  fs::create_directories(many);
  for (int i = 0; i < 3000; ++i) std::ofstream(many / ("f" + std::to_string(i))) << i;
  // With 3000 files and no loop turn before the check, the listing is still running when Stop is
  // asked for.
  ASSERT_EQ(w.navigate_to(uri_of(many)), std::nullopt);
  ASSERT_EQ(stop_or_refresh(w), "win.stop");
  activate(window, "stop");
  EXPECT_EQ(toast(), translate("Stopped. Some items may be missing; press F5 to list the folder again."));
  EXPECT_EQ(stop_or_refresh(w), "win.refresh");
  // A stopped listing counts as finished. The tab must not stay in a loading state, or the button
  // and the pane would go on waiting for items that will not come.
  EXPECT_EQ(w.tabs().find(tab)->load.state, TabLoadState::Listed);
  EXPECT_FALSE(pane_is_opening(w, tab, uri_of(many)));
}

// An address typed in a tab that goes to the background before its check returns is still
// opened there, and the tab in front stays where it is.
TEST_F(PaneView, ATypedAddressOpensInItsTabAfterATabSwitch) {
  const fs::path start = folder_ / "start";
  const fs::path typed = folder_ / "typed";
  fs::create_directories(start);
  fs::create_directories(typed);
  TwBrowserWindow* window = open_at(start, 0);
  BrowserWindow& w = BrowserWindow::of(window);
  const TabId asked = *w.tabs().active();
  ASSERT_EQ(open_in_new_tab(w, uri_of(start), true, true), std::nullopt);
  // The new tab may stand on either side of the old one, so the end of the list that is not the
  // asked tab is taken. This works because there are just two tabs.
  const TabId other = w.tabs().tabs().back()->id == asked ? w.tabs().tabs().front()->id : w.tabs().tabs().back()->id;
  select_tab(w, asked);
  open_typed_address(w, uri_of(typed), false);
  // The check of the address has not returned yet, and the tab is switched before the loop can
  // run. If the opening were already done here, the test would no longer cover the switch during
  // the wait.
  ASSERT_TRUE(pane_is_opening(w, asked, uri_of(typed)));
  select_tab(w, other);
  EXPECT_TRUE(has_pending_opening(w, asked)) << "a tab switch keeps the wait";
  // The tab's own history is read because its pane is not in front. The next checks make sure that
  // the tab in front has kept both its place and its address.
  EXPECT_TRUE(wait_until([&] { return w.tabs().find(asked)->history.current().address == uri_of(typed); }));
  EXPECT_EQ(*w.tabs().active(), other);
  EXPECT_EQ(w.current_location(), uri_of(start));
  EXPECT_FALSE(has_pending_opening(w, asked));
}

TEST(DetailsColumnGeometry, DefaultsFollowTheTextSizeAndUserWidthsKeepTheirProportion) {
  // The widths follow from the widths at 100 %. Type grows in proportion: 135 * 1.5 = 202.5,
  // rounded to 203, and at 0.8 it stays at 135. Modified starts to grow past 125 %, so at 1.5 it
  // is 176 * 1.5 / 1.25 = 211.2, which gives 211.
  struct Default {
    DetailsColumn column;
    double scale;
    int width;
  };
  // The date columns only widen past 125 %; the others from 100 %; the bounds hold.
  for (const Default& d : {Default{DetailsColumn::Modified, 1.0, 176}, Default{DetailsColumn::Modified, 1.25, 176},
                           Default{DetailsColumn::Modified, 1.5, 211}, Default{DetailsColumn::Type, 1.5, 203},
                           Default{DetailsColumn::Type, 0.8, 135}, Default{DetailsColumn::FolderPath, 2.0, 660}})
    EXPECT_EQ(details_column_default_width(d.column, d.scale), d.width) << int(d.column) << " at " << d.scale;
  // The Name column takes the room that is left over, so it has no default width at any text size.
  EXPECT_EQ(details_column_default_width(DetailsColumn::Name, 1.5), std::nullopt);
  EXPECT_EQ(scaled_column_width(300, 0, 1.0, 1.5), 450);
  // The second argument is a part of the width that does not grow with the text. Here 100 - 14 =
  // 86 is scaled to 129, and 14 is added again, giving 143. With a width of 10 nothing is left to
  // scale, and the result stays at 14.
  EXPECT_EQ(scaled_column_width(100, 14, 1.0, 1.5), 143);
  EXPECT_EQ(scaled_column_width(10, 14, 1.0, 1.5), 14) << "the kept part never shrinks";
  // The width follows the measured text with the same 14 added: 90 + 14 = 104 and 120 + 14 = 134.
  EXPECT_EQ(size_column_auto_width(90), 104);
  EXPECT_EQ(size_column_auto_width(120), 134);
}

// One details view goes through the whole test, so each part starts from the widths, context and
// sort the last one left. Steps added in the middle can change the numbers expected further down,
// above all the 199 set for Modified that the last check builds on.
TEST_F(PaneView, DetailsColumnsRescaleWithTheTextSize) {
  const fs::path dir = folder_ / "f";
  fs::create_directories(dir);
  std::ofstream(dir / "a") << "a";
  TwBrowserWindow* window = open_at(dir, 1);
  gtk_window_present(GTK_WINDOW(window));
  TwDetailsView* view = FolderPaneWidget::details_view(BrowserWindow::of(window).parts().folder_pane);
  ASSERT_NE(view, nullptr);
  auto width = [&](DetailsColumn c) { return gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, c)); };
  auto set = [&](DetailsColumn c, int w) { gtk_column_view_column_set_fixed_width(DetailsView::column_by_id(view, c), w); };
  // The scale is set to a known start, because a rescale works from the scale the view has to the
  // one asked for.
  DetailsView::set_text_scale(view, 1.0);
  set(DetailsColumn::Modified, 176);
  set(DetailsColumn::Type, 300);  // resized by the user
  set(DetailsColumn::Size, 160);  // above the room its text needs
  // The three widths take different ways. Modified has its default, so it moves to the default for
  // 1.5, which is 211, not to 176 * 1.5 = 264. Type was resized, so it is scaled to 450. Size
  // keeps its fixed 14: (160 - 14) * 1.5 + 14 = 233.
  rescale_details_columns(view, 1.5);
  EXPECT_EQ(width(DetailsColumn::Modified), 211);
  EXPECT_EQ(width(DetailsColumn::Type), 450);
  EXPECT_EQ(width(DetailsColumn::Size), 233);
  EXPECT_EQ(DetailsView::text_scale(view), 1.5);
  rescale_details_columns(view, 1.5);  // the same size again changes nothing
  EXPECT_EQ(width(DetailsColumn::Type), 450);
  // The Name column has no width to scale. Larger text gives its header title a minimum width
  // instead, so that is what is read here, and at 100 % the request is taken away again.
  GtkWidget* name_header = nullptr;
  for (auto [c, title] : DetailsView::header_titles(view))
    if (c == DetailsColumn::Name) name_header = title;
  ASSERT_NE(name_header, nullptr);
  int request = 0;
  gtk_widget_get_size_request(name_header, &request, nullptr);
  EXPECT_EQ(request, 210);
  rescale_details_columns(view, 1.0);
  gtk_widget_get_size_request(name_header, &request, nullptr);
  EXPECT_EQ(request, -1) << "no request at or below 100 %";
  EXPECT_EQ(width(DetailsColumn::Modified), 176);

  // Visible columns: hidden ones are passed over, the end mark stops the run.
  // Once laid out, the header of a column further right has its centre further right.
  EXPECT_TRUE(wait_until([&] {
    // Both centres are missing until the headers have been laid out, so their presence is part of
    // the condition. The margin of 1 keeps two headers at the same place from passing.
    auto name = column_header_center(view, DetailsColumn::Name);
    auto modified = column_header_center(view, DetailsColumn::Modified);
    return name && modified && *modified > *name + 1;
  }));
  EXPECT_EQ(column_header_center(view, DetailsColumn::FolderPath), std::nullopt) << "a hidden column has no centre";
  // The array holds column ids in display order. Columns 2 and 3 are hidden in an ordinary folder,
  // so the run begins with 0; the second 2 is passed over as well, and the 6 behind the end mark
  // is not reached.
  const std::uint8_t order[] = {2, 3, 0, 1, 2, 5, kColumnOrderEnd, 6};
  const std::vector<std::uint8_t> run = visible_columns_from(view, order, 0);
  ASSERT_FALSE(run.empty());
  EXPECT_EQ(run.front(), 0) << "Folder path and Original location only show in search results and the recycle bin";
  EXPECT_TRUE(std::ranges::none_of(run, [](std::uint8_t id) { return id == 2 || id == 3 || id == 6; }));
  // Whether columns 1 and 5 are shown is asked of the view and not assumed. With both visible the
  // run has 3 entries, with one of them 2, and with neither just the 0.
  EXPECT_EQ(run.size(), 1u + std::size_t(std::ranges::count_if(std::array{1, 5}, [&](int id) {
                                 return gtk_column_view_column_get_visible(DetailsView::column_by_id(view, DetailsColumn(id)));
                               })));
  EXPECT_EQ(visible_columns_from(view, order, 6), std::vector<std::uint8_t>{});

  // Entering the recycle bin gives Date deleted the width of Date modified; search results
  // and the recycle bin hand their location columns' widths to each other.
  set(DetailsColumn::Modified, 250);
  // The widths are handed over at the moment the context changes, so a width has to be set before
  // the switch to be carried along. The values 250, 420, 380 and 199 differ, so each check can
  // tell which column a width came from.
  DetailsView::set_column_context(view, ColumnContext::RecycleBin);
  EXPECT_EQ(width(DetailsColumn::Deleted), 250);
  set(DetailsColumn::OriginalLocation, 420);
  DetailsView::set_column_context(view, ColumnContext::SearchResults);
  EXPECT_EQ(width(DetailsColumn::FolderPath), 420);
  set(DetailsColumn::FolderPath, 380);
  DetailsView::set_column_context(view, ColumnContext::RecycleBin);
  EXPECT_EQ(width(DetailsColumn::OriginalLocation), 380);
  set(DetailsColumn::Modified, 199);
  DetailsView::set_column_context(view, ColumnContext::Folder);
  EXPECT_EQ(width(DetailsColumn::Modified), 199) << "leaving the recycle bin carries nothing";

  // Sorted by tags, the view falls back to names once colour tags are off and the same
  // context is set again.
  set_colour_tags_enabled(true);
  // The Tags column has to be visible before the view is sorted by it, and the assertion makes
  // sure that the toggle switched it on and not off.
  DetailsView::toggle_column(view, DetailsColumn::Tags);
  ASSERT_TRUE(gtk_column_view_column_get_visible(DetailsView::column_by_id(view, DetailsColumn::Tags)));
  DetailsView::sort_by(view, DetailsColumn::Tags, SortOrder::Descending);
  set_colour_tags_enabled(false);
  DetailsView::set_column_context(view, ColumnContext::Folder);
  EXPECT_EQ(DetailsView::primary_sort(view), std::make_pair(SortOrder::Ascending, DetailsColumn::Name));
  EXPECT_FALSE(gtk_column_view_column_get_visible(DetailsView::column_by_id(view, DetailsColumn::Tags)));
  set_colour_tags_enabled(true);  // the process-wide default for the tests after this one
  // A sort by a column that the new kind of list cannot show falls back to names; one the
  // window only hides keeps its sort, and so does setting the same kind again until it cannot.
  using Sort = std::pair<SortOrder, DetailsColumn>;
  const Sort by_name{SortOrder::Ascending, DetailsColumn::Name};
  // Date deleted belongs to the recycle bin, so a sort by it cannot last in a folder. Names in
  // ascending order are the fallback, whatever direction was set before.
  DetailsView::set_column_context(view, ColumnContext::RecycleBin);
  DetailsView::sort_by(view, DetailsColumn::Deleted, SortOrder::Descending);
  DetailsView::set_column_context(view, ColumnContext::Folder);
  EXPECT_EQ(DetailsView::primary_sort(view), by_name);
  // Narrowing hides columns for lack of room, which is another thing than a context that has no
  // such column. The sort is kept in that case, so making the window wider again does not show a
  // list in a different order.
  DetailsView::set_narrow(view, true);
  DetailsView::sort_by(view, DetailsColumn::Type, SortOrder::Descending);
  DetailsView::set_column_context(view, ColumnContext::SearchResults);
  EXPECT_EQ(DetailsView::primary_sort(view), (Sort{SortOrder::Descending, DetailsColumn::Type}))
      << "a narrow window hides Type but its sort stays";
  DetailsView::sort_by(view, DetailsColumn::Modified, SortOrder::Descending);
  DetailsView::set_column_context(view, ColumnContext::SearchResults);
  EXPECT_EQ(DetailsView::primary_sort(view), (Sort{SortOrder::Descending, DetailsColumn::Modified}));
  DetailsView::set_narrow(view, false);
  DetailsView::set_column_context(view, ColumnContext::Folder);
  // The switch for colour tags is shared by the whole process, so its value is remembered here and
  // put back after the check, or later tests would run with tags off.
  const bool tags_were_on = colour_tags_enabled();
  set_colour_tags_enabled(true);
  DetailsView::sort_by(view, DetailsColumn::Tags, SortOrder::Ascending);
  set_colour_tags_enabled(false);
  DetailsView::set_column_context(view, ColumnContext::Folder);
  EXPECT_EQ(DetailsView::primary_sort(view), by_name) << "colour tags switched off, the same kind set again";
  set_colour_tags_enabled(tags_were_on);

  // A change of the program's text size reaches every pane's columns.
  Skin& skin = Skin::of(AppContext::of(BrowserWindow::of(window).context()).skin());
  skin.change_text_size_step(TextSize::from_percent(200));
  // The scale in force is read back and not taken from the 200 % asked for, so the test holds even
  // if the skin settles on another step. The assertion makes sure that the text did grow.
  const double scale = skin.effective_text_size_step().scale();
  ASSERT_GT(scale, 1.0);
  EXPECT_TRUE(wait_until([&] { return DetailsView::text_scale(view) == scale; }));
  // The view is at scale 1.0 and Modified at 199 from the steps above. That is not its default of
  // 176, so it counts as the user's width and grows in full proportion: at a scale of 2 it would
  // be 398.
  EXPECT_EQ(width(DetailsColumn::Modified), scaled_column_width(199, 0, 1.0, scale)) << "a width the user set grows along";
}

TEST(DriveLabels, TheLetterSuffixGoes) {
  // The suffix goes when it is a space and one letter with a colon in brackets, in either case.
  // "12" is not a single letter, "(C:)" has no space before it, and " (C:)" would leave an empty
  // label, so these three stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"Local Disk (C:)", "Local Disk"}, {"Network (z:)", "Network"}, {"Data (12:)", "Data (12:)"},
      {" (C:)", " (C:)"},                 {"(C:)", "(C:)"},            {"Plain", "Plain"},
  };
  for (auto [label, shown] : cases) EXPECT_EQ(strip_drive_letter_suffix(label), shown) << label;
}

}  // namespace
}  // namespace tw
