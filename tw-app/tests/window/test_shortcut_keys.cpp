// Command titles, readable key labels, the shortcuts window's content, and refreshable
// installations answering real key presses.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/tests/window/ui_wait.hpp"

#include <algorithm>
#include <functional>

#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/shortcuts/command_titles.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-app/window/shortcuts_window/key_labels.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/shortcuts_window/shortcuts_content.hpp"

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;

using C = ShortcutCategory;

// Each case goes through both lookups. "palette" matters only where "rows" is empty, since a
// titled command must keep the same title in the palette. So win.compact-density is found by the
// palette alone, and win.view::icons-64 by neither. Matching is case-sensitive: Win.back finds
// nothing. The tab number is handled as text: "0" means the last tab, "00" gives "Go to tab 00",
// and an empty parameter leaves "Go to tab " with its trailing space.
TEST(CommandTitles, FamiliesTablesAndPaletteExtras) {
  struct Case {
    const char* name;
    std::optional<CommandTitle> rows;
    std::optional<CommandTitle> palette;
  } cases[] = {
      {"win.show-tab-number::0", CommandTitle{C::TabsAndWindows, "Go to the last tab"}, {}},
      {"win.show-tab-number::00", CommandTitle{C::TabsAndWindows, "Go to tab 00"}, {}},
      {"win.show-tab-number::", CommandTitle{C::TabsAndWindows, "Go to tab "}, {}},
      {"win.show-tab-number::4", CommandTitle{C::TabsAndWindows, "Go to tab 4"}, {}},
      {"win.view::compact", CommandTitle{C::View, "List"}, {}},
      {"win.view::details", CommandTitle{C::View, "Details"}, {}},
      {"win.view::large", CommandTitle{C::View, "Large icons"}, {}},
      {"win.view::icons-64", std::nullopt, std::nullopt},
      {"win.view::icons-large", std::nullopt, std::nullopt},
      {"win.compact-density", std::nullopt, CommandTitle{C::View, "Compact view"}},
      {"win.open-terminal", CommandTitle{C::Files, "Open Terminal"}, {}},
      {"win.open-in-terminal", std::nullopt, CommandTitle{C::Files, "Open in Terminal"}},
      {"win.about", std::nullopt, CommandTitle{C::TabsAndWindows, "About this build"}},
      {"Win.back", std::nullopt, std::nullopt},
      {"menu-key", CommandTitle{C::Selection, "Context menu"}, {}},
      {"win.text-reset", CommandTitle{C::TextSize, "Reset text size"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyboard_options_rows(c.name), c.rows) << c.name;
    // Titled commands keep their title in the palette.
    EXPECT_EQ(palette_extra_commands(c.name), c.rows ? c.rows : c.palette) << c.name;
  }
  EXPECT_EQ(shortcut_category_title(C::Search), "Search");
  // The category is given by raw number with no enumerator named, so adding or reordering
  // categories can change what this line checks.
  EXPECT_EQ(shortcut_category_title(static_cast<C>(9)), "Navigation");
}

// Takes GTK's own name for a key without modifiers, so that the expectations below follow GTK's
// wording and language and fix only the parts the program writes itself.
std::string gtk_label(guint key) {
  char* text = gtk_accelerator_get_label(key, GdkModifierType(0));
  // GTK returns a newly allocated string, so the text is copied before it is freed.
  std::string out = text;
  g_free(text);
  return out;
}

// Modifiers come out in one order, Ctrl before Shift, however the accelerator was written. Some
// keys get the program's own words, such as "Left arrow" or "Spacebar", and the others use GTK's
// label.
TEST(KeyLabels, LabelsAreWrittenForPeople) {
  EXPECT_EQ(accelerator_text_label("<Shift><Primary>n"), "Ctrl+Shift+" + gtk_label(GDK_KEY_n));
  EXPECT_EQ(accelerator_text_label("<Primary><Shift>n"), "Ctrl+Shift+" + gtk_label(GDK_KEY_n));
  EXPECT_EQ(accelerator_text_label("<Primary>KP_Add"), "Ctrl+Plus (numeric keypad)");
  // Alternatives joined by "|" make one label here: the keypad Plus is left out next to the main
  // Plus, although it has a label of its own when asked for alone.
  EXPECT_EQ(accelerator_display_label(AccelList{"<Primary>plus|<Primary>KP_Add"}),
            AccelList{"Ctrl+" + gtk_label(GDK_KEY_plus)});
  // The short "Num" form is for the bare keypad key. With Ctrl held, the label for KP_Subtract is
  // GTK's own again.
  EXPECT_EQ(accelerator_text_label("KP_Subtract"), "Num -");
  EXPECT_EQ(accelerator_text_label("KP_Multiply"), "Num *");
  EXPECT_EQ(accelerator_text_label("<Primary>KP_Subtract"), "Ctrl+" + gtk_label(GDK_KEY_KP_Subtract));
  // X reports Shift+Tab as ISO_Left_Tab, so both spellings stand for one key press and must give
  // one label.
  EXPECT_EQ(accelerator_display_label(AccelList{"<Shift>Tab|<Shift>ISO_Left_Tab"}),
            AccelList{"Shift+" + gtk_label(GDK_KEY_Tab)});
  EXPECT_EQ(accelerator_text_label("<Alt>Left"), "Alt+Left arrow");
  EXPECT_EQ(accelerator_text_label("KP_Enter"), "Enter");
  // Both keys read "Enter", and equal labels are merged even when they come from separate list
  // entries.
  EXPECT_EQ(accelerator_display_label(AccelList{"Return", "KP_Enter"}), AccelList{"Enter"});
  // "junk" names no key and must vanish without leaving an empty label. The other four keep their
  // order.
  EXPECT_EQ(accelerator_display_label(AccelList{"Back", "HomePage", "Escape", "BackSpace", "junk"}),
            (AccelList{"Browser Back key", "Browser Home key", "Esc", "Backspace"}));
  EXPECT_EQ(key_label(GDK_KEY_space, GDK_CONTROL_MASK), "Ctrl+Spacebar");
}

// A plus sign can be a separator or the key itself. In "Ctrl++" the first one separates and the
// second becomes "plus". Words are lowercased and shortened to one form, so "numeric" and "keypad"
// both become "num"; the repeated word is kept, which is why the keypad label yields "num" twice.
TEST(KeyLabels, SearchWordsSplitSeparatorsFromKeys) {
  struct Case {
    const char* label;
    AccelList words;
  } cases[] = {
      {"Ctrl++", {"ctrl", "plus"}},
      {"Ctrl+-", {"ctrl", "minus"}},
      {"Num +", {"num", "plus"}},
      {"Ctrl+Plus (numeric keypad)", {"ctrl", "plus", "num", "num"}},
      {"Num *", {"num", "asterisk"}},
      {"Shift+Escape", {"shift", "esc"}},
      {"Ctrl+Shift+Delete", {"ctrl", "shift", "del"}},
  };
  for (const auto& c : cases) EXPECT_EQ(shortcut_search_words(c.label), c.words) << c.label;
}

// Shares one registered application between its tests and puts the registry back to its defaults
// before and after each of them.
class ShortcutsContent : public ::testing::Test {
 protected:
  // The static local builds the application on the first call and returns the same one afterwards.
  // Accelerators set on it therefore outlive the test that set them, and tests that add keys for
  // action names of their own clear them at the end.
  static GtkApplication* application() {
    static GtkApplication* app = [] {
      GtkApplication* made =
          gtk_application_new("io.orvalend.ShortcutsContentTest", G_APPLICATION_NON_UNIQUE);
      // Registration runs the application's startup, which GTK needs before any window is added to
      // it. The non-unique flag keeps this from handing over to another process that uses the same
      // id.
      g_application_register(G_APPLICATION(made), nullptr, nullptr);
      return made;
    }();
    return app;
  }
  // The reload comes last so that the application's accelerators are worked out from the two
  // values just set.
  void SetUp() override {
    ShortcutRegistry::set_custom_shortcuts(std::nullopt);
    ShortcutRegistry::set_extra_keyboard_shortcuts(true);
    ShortcutRegistry::reload(application());
  }
  // Runs even when an ASSERT ends a test early, so custom keys left behind by a failed test don't
  // change the next one.
  void TearDown() override { SetUp(); }
  // Returns the first row with this title, or null. The pointer leads into content.rows, so it
  // holds only while that content lives unchanged.
  static const ShortcutRow* row(const ShortcutsWindowContent& content, std::string_view title) {
    auto found = std::ranges::find(content.rows, title, &ShortcutRow::title);
    return found == content.rows.end() ? nullptr : &*found;
  }
};

TEST_F(ShortcutsContent, RowsGatherTitlesAndFollowCategories) {
  // This action has a key but no title, so it must turn up by name in "untitled" and not get lost.
  set_action_accels(application(), "win.untitled-thing", {"F12"});
  // win.help is passed as a name to leave out, so the "Help" row must be missing below.
  const ShortcutsWindowContent content =
      build_shortcuts_window_rows(application(), std::vector<std::string>{"win.help"});
  EXPECT_NE(std::ranges::find(content.untitled, "win.untitled-thing"), content.untitled.end());
  EXPECT_EQ(row(content, "Help"), nullptr);
  const ShortcutRow* menu = row(content, "Context menu");
  // The assertion stops the test here because the next line dereferences the pointer.
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->labels, (AccelList{"Menu", "Shift+F10"}));
  const ShortcutRow* back = row(content, "Back");
  ASSERT_NE(back, nullptr);
  // One title gathers the keys of several tables into one row: Backspace is the pane table's key
  // for win.back, listed after the history keys.
  EXPECT_EQ(back->labels, (AccelList{"Alt+Left arrow", "Browser Back key", "Backspace"}));
  // This compares categories only, so rows of the same category pass in any order. The check of
  // the Selection titles covers the order inside a category.
  EXPECT_TRUE(std::ranges::is_sorted(content.rows, {}, &ShortcutRow::category));
  // Selection: the registry's commands first, then the fixed rows in their order.
  std::vector<std::string> selection;
  for (const auto& r : content.rows)
    if (r.category == C::Selection) selection.push_back(r.title);
  const std::vector<std::string> expected = {
      "Clear the selection", "Select all", "Context menu", "Select several items",
      "Move to an item without selecting it", "Select or clear the item the keyboard is on",
      "First item", "Last item", "Select several items one at a time", "Move up a page of items",
      "Move down a page of items", "Open the selected items",
      "Open the classic context menu (Show more options)"};
  EXPECT_EQ(selection, expected);
  EXPECT_EQ(row(content, "Select several items one at a time")->labels,
            AccelList{"Ctrl+arrow keys, then Ctrl+Spacebar"});
  // An empty list takes the key away again, because the application is shared with later tests.
  set_action_accels(application(), "win.untitled-thing", {});
}

TEST_F(ShortcutsContent, CustomKeysReplaceListedOnes) {
  // An empty list means the command has no keys, which differs from leaving it out of the map:
  // win.home isn't mentioned and keeps its defaults.
  apply_custom_shortcuts(application(), true,
                         {{"win.back", {"<Alt>b"}}, {"win.refresh", {}}, {"win.cut", {"<Alt>x"}}});
  const auto listings = shortcut_entries_with_labels(application());
  // Collects one string for each listing of the command, not one for each key. It reads the vector
  // taken above by reference, so its answers stay those of that moment whatever the registry does
  // later.
  auto texts_of = [&](std::string_view name) {
    AccelList out;
    for (const auto& l : listings)
      if (l.name == name) out.push_back(l.accels);
    return out;
  };
  EXPECT_EQ(texts_of("win.back"), AccelList{"<Alt>b"});  // once, whatever the tables
  EXPECT_EQ(texts_of("win.refresh"), AccelList{});
  EXPECT_EQ(texts_of("win.cut"), AccelList{"<Alt>x"});
  EXPECT_EQ(texts_of("win.home"), (AccelList{"<Alt>Home", "HomePage"}));
  // The switch changes the registry but not the listings already taken. The next check still reads
  // the old vector, and "thinned" is the first list built with extra keys off.
  ShortcutRegistry::set_extra_keyboard_shortcuts(false);
  EXPECT_EQ(texts_of("win.redo").size(), 1u);
  const auto thinned = shortcut_entries_with_labels(application());
  // The whole listing is compared, so win.redo must appear exactly once with Ctrl+Y alone.
  EXPECT_EQ(std::ranges::count(thinned, ShortcutListing{"win.redo", "<Primary>y"}), 1);
  // A command that loses every key leaves the list altogether; a listing with empty text would
  // fail here.
  EXPECT_EQ(std::ranges::count_if(thinned, [](const auto& l) { return l.name == "win.sidebar"; }), 0);
}

TEST_F(ShortcutsContent, ApplicationAcceleratorsOfOneActionInGtksOrder) {
  const char* const accels[] = {"<Primary>F7", "<Alt>F7", nullptr};
  gtk_application_set_accels_for_action(application(), "win.tw-test-action", accels);
  // GTK gives accelerators back in its own spelling, so <Primary> returns as <Control>. The order
  // is the one they were set in.
  EXPECT_EQ(application_accels_for_action(application(), "win.tw-test-action"), (AccelList{"<Control>F7", "<Alt>F7"}));
  EXPECT_TRUE(application_accels_for_action(application(), "win.tw-no-such-action").empty());
  EXPECT_TRUE(application_accels_for_action(application(), "").empty());
  // An array holding just the terminator removes all keys of the action from the shared
  // application.
  const char* const none[] = {nullptr};
  gtk_application_set_accels_for_action(application(), "win.tw-test-action", none);
}



// Follows one installed command through three sets of keys: its defaults, a custom key, and the
// defaults again. The controller is filled once, so a later key works only if applying the
// shortcuts rebuilds the installation.
TEST_F(ShortcutsContent, RefreshedInstallationAnswersTheNewKey) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  // xdotool finds the window by this title, so it must match the search below and no other window
  // on the display.
  gtk_window_set_title(window, "tw-shortcut-keys");
  gtk_window_set_default_size(window, 200, 120);
  int fired = 0;
  auto* controller = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
  // The window takes ownership of the controller, so the test never releases it.
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(controller));
  // The leading plus turns the lambda into the plain function pointer that GTK expects. Returning
  // TRUE marks the key as handled. The counter is passed by address and must outlive the window.
  auto action = adopt(gtk_callback_action_new(
      +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return TRUE;
      },
      &fired, nullptr));
  // The rebuild object ties the command's name to its default keys, so the key list can be worked
  // out afresh each time the settings change.
  install_refreshable(controller, action.get(),
                      command_rebuild("win.properties", {"<Alt>Return", "<Alt>KP_Enter"}));
  gtk_window_present(window);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 3000));
  ASSERT_TRUE(xdotool("search --sync --name tw-shortcut-keys windowfocus --sync"));
  // The condition is never true, so this is a plain pause that lets the focus settle before the
  // first key press.
  wait_for([] { return false; }, 200);

  ASSERT_TRUE(xdotool("key alt+Return"));
  EXPECT_TRUE(wait_for([&] { return fired == 1; }, 2000));

  apply_custom_shortcuts(application(), true, {{"win.properties", {"<Alt>i"}}});
  ASSERT_TRUE(xdotool("key alt+Return"));
  // Showing that nothing happens takes a fixed pause. Checking at once would pass even if the old
  // key still worked but its event came late.
  wait_for([] { return false; }, 300);
  EXPECT_EQ(fired, 1);
  ASSERT_TRUE(xdotool("key alt+i"));
  EXPECT_TRUE(wait_for([&] { return fired == 2; }, 2000));

  // Turning custom shortcuts off must bring Alt+Return back on the same controller, taking the
  // count from 2 to 3.
  apply_custom_shortcuts(application(), false, {});
  ASSERT_TRUE(xdotool("key alt+Return"));
  EXPECT_TRUE(wait_for([&] { return fired == 3; }, 2000));
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Checks the order in which a focused list and the window's own controller get a key, and that the
// list gives up Ctrl+slash once a custom shortcut claims it.
TEST_F(ShortcutsContent, SelectionAndHistoryKeysRunWindowActionsAndListKeysYield) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application()));
  gtk_window_set_title(window, "tw-selection-keys");
  gtk_window_set_default_size(window, 300, 300);
  // The action handlers write here through a raw pointer, so the vector has to live until the
  // window is destroyed.
  std::vector<std::string> ran;
  // Action names in the window's map carry no "win." prefix, so the names recorded in "ran" have
  // none either.
  for (const char* name : {"select-all", "select-none", "back", "home"}) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer data) {
                       static_cast<std::vector<std::string>*>(data)->push_back(g_action_get_name(G_ACTION(a)));
                     }),
                     &ran);
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
    // The map holds its own reference, so the one from creation is dropped.
    g_object_unref(action);
  }
  // A list view with its own select-all key, inside the window.
  GtkStringList* strings = gtk_string_list_new((const char*[]){"a", "b", "c", nullptr});
  // Each constructor takes over the object passed to it: the selection owns the strings, and the
  // list view owns the selection and the factory. The "selection" pointer is therefore good only
  // while the list exists.
  GtkMultiSelection* selection = gtk_multi_selection_new(G_LIST_MODEL(strings));
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  // With no bind handler, each row just reads "row". The test needs the number of items, not their
  // text.
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item) {
                     gtk_list_item_set_child(item, gtk_label_new("row"));
                   }),
                   nullptr);
  GtkWidget* list = gtk_list_view_new(GTK_SELECTION_MODEL(selection), factory);
  gtk_window_set_child(window, list);
  auto* controller = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
  // In the bubble phase the focused list is offered a key first, and the window's shortcuts get
  // what it leaves.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(controller), GTK_PHASE_BUBBLE);
  install_selection_keys(controller);
  install_history_keys(controller);
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(controller));
  gtk_window_present(window);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(list); }, 3000));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-selection-keys windowfocus --sync"));
  gtk_widget_grab_focus(list);
  testing::wait_for([] { return false; }, 150);

  // Two presses in one call, which must run their actions in the same order: Alt+Home from the
  // history keys, then Escape from the selection keys.
  ASSERT_TRUE(testing::xdotool("key alt+Home Escape"));
  ASSERT_TRUE(testing::wait_for([&] { return ran.size() == 2; }, 2000));
  EXPECT_EQ(ran, (std::vector<std::string>{"home", "select-none"}));

  // Ctrl+slash belongs to the list while no custom key takes it.
  update_list_selection_keys(window);
  ASSERT_TRUE(testing::xdotool("key ctrl+slash"));
  // A selection of all three items shows that the list's own select-all key ran.
  EXPECT_TRUE(testing::wait_for([&] {
    return gtk_bitset_get_size(gtk_selection_model_get_selection(GTK_SELECTION_MODEL(selection))) == 3;
  }, 2000));
  // Cleared first, so that a size of 0 further down can only mean the key selected nothing.
  gtk_selection_model_unselect_all(GTK_SELECTION_MODEL(selection));
  apply_custom_shortcuts(application(), true, {{"win.help", {"<Control>slash"}}});
  // The list's keys are brought up to date by this call, so it is repeated after the custom key is
  // set.
  update_list_selection_keys(window);
  ASSERT_TRUE(testing::xdotool("key ctrl+slash"));
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(gtk_bitset_get_size(gtk_selection_model_get_selection(GTK_SELECTION_MODEL(selection))), 0u);
  apply_custom_shortcuts(application(), false, {});
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Copies the accelerators into a vector and frees GTK's array. The text comes in GTK's spelling,
// with <Control> where the tables write <Primary>.
std::vector<std::string> app_accels(GtkApplication* app, const char* action) {
  std::vector<std::string> out;
  char** accels = gtk_application_get_accels_for_action(app, action);
  for (char** a = accels; a != nullptr && *a != nullptr; ++a) out.emplace_back(*a);
  g_strfreev(accels);
  return out;
}

// A shortcut controller is a list model of its shortcuts, so the item count tells how many keys
// are installed.
std::size_t shortcut_count(GtkShortcutController* controller) {
  return g_list_model_get_n_items(G_LIST_MODEL(controller));
}

TEST_F(ShortcutsContent, TextSizeKeysFollowTheirSettingAndRebuildInstallations) {
  // The box is never put in a window, so the test takes over its floating reference and releases
  // it at the end, together with both controllers.
  GtkWidget* box = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  auto* larger = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
  auto* picker = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
  gtk_widget_add_controller(box, GTK_EVENT_CONTROLLER(larger));
  gtk_widget_add_controller(box, GTK_EVENT_CONTROLLER(picker));
  // The adopted action is a temporary that ends with this statement, so the installation must keep
  // a reference of its own.
  install_refreshable(larger, adopt(gtk_named_action_new("win.text-larger")).get(),
                      text_size_rebuild(TextSizeCommand::Larger));
  install_for_picker(adopt(gtk_named_action_new("app.quit")).get(), picker);
  EXPECT_EQ(shortcut_count(larger), 2u);
  EXPECT_EQ(shortcut_count(picker), 1u);

  // With the zoom keys off, "larger" loses both its keys, "smaller" keeps the keypad Minus, and
  // "reset" keeps all three because none of them is a zoom key.
  reload_text_size_accels(application(), false);
  EXPECT_TRUE(app_accels(application(), "win.text-larger").empty());
  EXPECT_EQ(app_accels(application(), "win.text-smaller"), AccelList{"<Control>KP_Subtract"});
  EXPECT_EQ(app_accels(application(), "win.text-reset").size(), 3u);
  EXPECT_EQ(shortcut_count(larger), 0u);  // rebuilt because the value changed

  ShortcutRegistry::set_extra_keyboard_shortcuts(false);
  ShortcutRegistry::clear_installed();
  EXPECT_EQ(shortcut_count(picker), 0u);  // Ctrl+Q is an extra key
  // On a US keyboard, Shift+1 arrives as an exclamation mark, so the one saved key needs two
  // shortcuts.
  apply_custom_shortcuts(application(), true, {{"app.quit", {"<Primary><Shift>1"}}});
  EXPECT_EQ(shortcut_count(picker), 2u);  // with its Shift-digit twin

  apply_custom_shortcuts(application(), false, {});
  reload_text_size_accels(application(), true);
  EXPECT_EQ(shortcut_count(larger), 2u);
  EXPECT_EQ(app_accels(application(), "win.text-larger").size(), 2u);
  g_object_unref(box);
}

// The mark depends on two things at once: the scroller itself has the focus, and the window shows
// focus. Each is taken away in turn, and the class must go both times.
TEST(InputMarks, FocusedScrollerCarriesTheKeyboardMark) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* scroller = gtk_scrolled_window_new();
  // The scroller has to accept focus itself, and its child is a plain label that doesn't take it
  // away.
  gtk_widget_set_focusable(scroller, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), gtk_label_new("text"));
  GtkWidget* button = gtk_button_new_with_label("button");
  gtk_box_append(GTK_BOX(box), scroller);
  gtk_box_append(GTK_BOX(box), button);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_child(window, box);
  int looks = 0;
  WindowInputHooks hooks;
  hooks.refresh_view_focus_look = [&] { ++looks; };
  // The callbacks are set before the hooks are installed. They capture "looks" by reference, so
  // the window must be destroyed before the test returns.
  set_window_input_hooks(window, std::move(hooks));
  install_input_hooks(window);
  gtk_window_present(window);
  testing::wait_for([&] { return gtk_widget_get_mapped(scroller); }, 3000);
  gtk_window_set_focus_visible(window, TRUE);
  gtk_widget_grab_focus(scroller);
  EXPECT_TRUE(gtk_widget_has_css_class(scroller, "keyboard-on-itself"));
  EXPECT_GT(looks, 0);
  gtk_widget_grab_focus(button);
  EXPECT_FALSE(gtk_widget_has_css_class(scroller, "keyboard-on-itself"));
  gtk_widget_grab_focus(scroller);
  // The focus stays on the scroller here; only its visibility changes.
  gtk_window_set_focus_visible(window, FALSE);
  EXPECT_FALSE(gtk_widget_has_css_class(scroller, "keyboard-on-itself"));
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
