// The window's key commands through real key presses under the X server.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tw-app/properties/properties_window.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/shortcuts/default_tables.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;

// Records the parameters with which a window action runs ("" for none).
struct Recorder {
  // One element per activation, in the order they came, so the size is the number of runs and the
  // whole vector can be compared with an expected sequence.
  std::vector<std::string> runs;
  // Static because GObject calls it through a plain C function pointer; the recorder itself comes
  // back through the data pointer given in watch().
  static void on_activate(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* self = static_cast<Recorder*>(data);
    if (parameter == nullptr) {
      self->runs.emplace_back("");
      return;
    }
    // Numbers are written without g_variant_print, whose type annotation would turn 2 into "uint32
    // 2" where the tests compare with "2".
    if (g_variant_is_of_type(parameter, G_VARIANT_TYPE_UINT32)) {
      self->runs.push_back(std::to_string(g_variant_get_uint32(parameter)));
      return;
    }
    // Other types keep GVariant's own text form, so a string arrives inside quotes. The text is
    // newly allocated and copied into the vector before it is freed.
    gchar* text = g_variant_print(parameter, TRUE);
    self->runs.emplace_back(text);
    g_free(text);
  }
  // Adds one more handler beside those the action already has, so the real command still runs. The
  // signal keeps the bare address of this recorder and nothing here disconnects it: the recorder
  // must not move, and the action must not fire once it is gone.
  void watch(BrowserWindow& window, WindowAction action) {
    g_signal_connect(window.simple_action(action), "activate", G_CALLBACK(on_activate), this);
  }
};

class KeyCommands : public WindowFixture {
 protected:
  // Builds the app context and brings up one window that has the X focus. The title is set before
  // the window is presented because xdotool then finds the window by it; it goes into the command
  // unquoted, so keep it a single word, and different from the titles of other open windows.
  TwBrowserWindow* open(const char* title) {
    AppContext& context = build();
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    EXPECT_NE(window, nullptr);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
    EXPECT_TRUE(xdotool(std::string("search --sync --name ") + title + " windowfocus --sync"));
    // With no focused widget inside the window, no text field can keep the keys for itself; a test
    // that wants such a field focused does so afterwards.
    gtk_window_set_focus(GTK_WINDOW(window), nullptr);
    settle();
    return window;
  }
  // The condition is never true, so this waits out the full time. It gives late events their
  // chance, above all before a check that something did not happen.
  static void settle(int ms = 200) { wait_for([] { return false; }, ms); }
  // The window showing a folder of one file, "f.txt", selected; the pane that shows it.
  FolderPane& show_one_selected_file(BrowserWindow& browser, const char* folder) {
    // The file must exist before the navigation, and the selection waits until the pane counts its
    // one item, so that there is something to select.
    const std::filesystem::path place = folder_ / folder;
    std::filesystem::create_directories(place);
    std::fclose(std::fopen((place / "f.txt").c_str(), "w"));
    EXPECT_EQ(browser.navigate_to(uri_of(place)), std::nullopt);
    FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
    EXPECT_TRUE(wait_for([&] { return pane.item_count() == 1; }, 5000));
    pane.select_uris({uri_of(place / "f.txt")});
    return pane;
  }
  // The extra keys switch is static and would otherwise stay off for the next test, even when a
  // failed ASSERT leaves a test halfway. The base class goes last because app_ is still needed
  // here.
  void TearDown() override {
    ShortcutRegistry::set_extra_keyboard_shortcuts(true);
    apply_custom_shortcuts(app_, false, {});
    WindowFixture::TearDown();
  }
};

TEST_F(KeyCommands, TabNumbersFollowTheExtraKeysSwitchAndCtrlZeroIsNoCommand) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open("tw-key-commands-tabs");
  Recorder tabs;
  tabs.watch(BrowserWindow::of(window), WindowAction::ShowTabNumber);

  ASSERT_TRUE(xdotool("key alt+1 ctrl+2 alt+0 ctrl+0"));
  // Waiting for at least three, then settling, lets a wrong fourth run from Ctrl+0 show up in the
  // comparison instead of arriving after it.
  ASSERT_TRUE(wait_for([&] { return tabs.runs.size() >= 3; }, 3000));
  settle();
  EXPECT_EQ(tabs.runs, (std::vector<std::string>{"1", "2", "0"}));

  // Without the extra keys, Alt with a digit rests while Control with a digit still works.
  tabs.runs.clear();
  ShortcutRegistry::set_extra_keyboard_shortcuts(false);
  // Alt+1 is sent first, so once the run of Ctrl+3 is recorded the earlier key has already had its
  // turn.
  ASSERT_TRUE(xdotool("key alt+1 ctrl+3"));
  ASSERT_TRUE(wait_for([&] { return !tabs.runs.empty(); }, 3000));
  settle();
  EXPECT_EQ(tabs.runs, (std::vector<std::string>{"3"}));
}

TEST_F(KeyCommands, TheUsersOwnKeyWorksWithoutTheExtraKeys) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open("tw-key-commands-custom");
  Recorder hidden;
  hidden.watch(BrowserWindow::of(window), WindowAction::Hidden);
  ShortcutRegistry::set_extra_keyboard_shortcuts(false);
  ASSERT_TRUE(xdotool("key ctrl+h"));
  settle(400);
  EXPECT_TRUE(hidden.runs.empty());

  // The same Ctrl+H as before, while the extra keys are still off, so the one run expected below
  // can come only from the user's own binding.
  apply_custom_shortcuts(app_, true, {{"win.hidden", {"<Primary>h"}}});
  ASSERT_TRUE(xdotool("key ctrl+h"));
  EXPECT_TRUE(wait_for([&] { return hidden.runs.size() == 1; }, 3000));
}

TEST_F(KeyCommands, TextFieldsKeepTheirKeysExceptTheTabKeysOfTheAddressBar) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open("tw-key-commands-entry");
  BrowserWindow& browser = BrowserWindow::of(window);
  Recorder hidden, new_tab;
  hidden.watch(browser, WindowAction::Hidden);
  new_tab.watch(browser, WindowAction::NewTab);
  GtkEntry* entry = AddressBar::entry(browser.parts().address_bar);
  ASSERT_TRUE(gtk_widget_grab_focus(GTK_WIDGET(entry)));
  settle();
  ASSERT_TRUE(browser.focus_in_address_or_search());
  EXPECT_FALSE(browser.accepts_key_commands());

  // Ctrl+H goes first: when the new tab's run arrives, the field has already dealt with the key
  // that must not reach the window.
  ASSERT_TRUE(xdotool("key ctrl+h ctrl+t"));
  ASSERT_TRUE(wait_for([&] { return new_tab.runs.size() == 1; }, 3000));
  settle();
  EXPECT_TRUE(hidden.runs.empty());

  // Outside the text field the same keys act.
  gtk_window_set_focus(GTK_WINDOW(window), nullptr);
  settle();
  EXPECT_TRUE(browser.accepts_key_commands());
  ASSERT_TRUE(xdotool("key ctrl+h"));
  EXPECT_TRUE(wait_for([&] { return hidden.runs.size() == 1; }, 3000));
}

TEST_F(KeyCommands, RevealFocusesThePlacesAndAShownPreviewKeepsTheKeys) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open("tw-key-commands-reveal");
  BrowserWindow& browser = BrowserWindow::of(window);
  GtkWidget* places = GTK_WIDGET(Sidebar::list(browser.parts().sidebar));
  ASSERT_TRUE(gtk_widget_get_mapped(places));
  ASSERT_TRUE(xdotool("key ctrl+shift+e"));
  EXPECT_TRUE(wait_for([&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    // A GtkListBox passes the focus to one of its rows, so the focused widget may be the list or
    // something inside it.
    return focus != nullptr && (focus == places || gtk_widget_is_ancestor(focus, places));
  }, 3000));

  // Over the quick preview the keys go to the preview.
  gtk_window_set_focus(GTK_WINDOW(window), nullptr);
  Recorder hidden;
  hidden.watch(browser, WindowAction::Hidden);
  QuickPreview& preview = QuickPreview::for_window(browser);
  // The layer is made visible directly, with no item loaded into it; shown() confirms that this
  // alone counts as an open preview.
  gtk_widget_set_visible(GTK_WIDGET(preview.layer), TRUE);
  ASSERT_TRUE(preview.shown());
  ASSERT_TRUE(xdotool("key ctrl+h"));
  settle(400);
  EXPECT_TRUE(hidden.runs.empty());
  preview.close_layer();
  // The same key works once the layer is closed, which shows that the silence above came from the
  // preview and not from a dead shortcut.
  ASSERT_TRUE(xdotool("key ctrl+h"));
  EXPECT_TRUE(wait_for([&] { return hidden.runs.size() == 1; }, 3000));
}

// An open Properties window is no modal dialog: its browser window keeps its key commands, and
// the Properties window closes by Escape.
TEST_F(KeyCommands, AnOpenPropertiesWindowLeavesTheKeysToItsBrowserWindow) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open("tw-key-commands-properties");
  BrowserWindow& browser = BrowserWindow::of(window);
  Recorder hidden;
  hidden.watch(browser, WindowAction::Hidden);
  // Returns a weak reference, so a caller can see the window go away: lock() gives nothing once it
  // is destroyed. The name "tw-props" becomes part of the title that the xdotool search below
  // looks for.
  const auto show_properties = [&] {
    GtkWindow* shown = present_location_properties(browser, properties_request_for(uri_of(folder_), "tw-props", true),
                                                   PropertiesTab::General);
    EXPECT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(shown)); }, 5000));
    settle();
    return WeakObject<GtkWindow>(shown);
  };
  WeakObject<GtkWindow> properties = show_properties();
  // The focus is given back to the browser window by its title, since the newly presented
  // Properties window may have taken it.
  ASSERT_TRUE(xdotool("search --sync --name tw-key-commands-properties windowfocus --sync"));
  settle();
  ASSERT_TRUE(xdotool("key ctrl+h"));
  EXPECT_TRUE(wait_for([&] { return hidden.runs.size() == 1; }, 3000));
  ASSERT_TRUE(xdotool("key ctrl+l"));
  GtkWidget* entry = GTK_WIDGET(AddressBar::entry(browser.parts().address_bar));
  EXPECT_TRUE(wait_for([&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    // GtkEntry hands the focus to the text widget inside it, so the focused widget is normally a
    // descendant of the entry and not the entry itself.
    return focus != nullptr && (focus == entry || gtk_widget_is_ancestor(focus, entry));
  }, 3000));
  // The strong reference keeps the object valid while it is being destroyed.
  if (Ref<GtkWindow> open = properties.lock()) gtk_window_destroy(open.get());

  // Escape alone closes it: Ctrl+W leaves it open.
  for (const auto& [key, closes] : {std::pair{"ctrl+w", false}, std::pair{"Escape", true}}) {
    WeakObject<GtkWindow> shown = show_properties();
    ASSERT_TRUE(xdotool("search --sync --name 'tw-props Properties' windowfocus --sync"));
    settle();
    ASSERT_TRUE(xdotool(std::string("key ") + key));
    // The wait tells whether the window went away in time. For Ctrl+W it must run out after 500 ms
    // and give false; for Escape it must give true within 3000 ms.
    EXPECT_EQ(wait_for([&] { return !shown.lock(); }, closes ? 3000 : 500), closes) << key;
    // After Ctrl+W the window is still there; closing it leaves the Escape round with only its own
    // window to find by title.
    if (Ref<GtkWindow> open = shown.lock()) gtk_window_destroy(open.get());
  }
}

// Any window over the browser window holds its commands back, modal or not: Properties opens
// nothing and the window counts as busy. The progress window over it does not.
TEST_F(KeyCommands, AnyWindowOverTheBrowserWindowHoldsItsCommandsBack) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open("tw-key-commands-over");
  BrowserWindow& browser = BrowserWindow::of(window);
  FolderPane& pane = show_one_selected_file(browser, "over");
  // Counts the visible Properties windows among all toplevels. The caller owns the list but not
  // the windows in it, so only the list is freed.
  const auto properties_windows = [] {
    int n = 0;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr; l = l->next)
      n += TW_IS_PROPERTIES_WINDOW(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data));
    g_list_free(toplevels);
    return n;
  };
  // One flag drives three checks: when holds is true the browser window must be blocked and busy
  // and Properties must not open; when false, the reverse.
  struct Case {
    const char* what;
    GtkWindow* over;
    bool holds;
  };
  GtkWindow* plain = GTK_WINDOW(gtk_window_new());
  gtk_window_set_modal(plain, FALSE);
  GtkWindow* progress = GTK_WINDOW(ProgressWindow::for_context(browser.context()));
  const Case cases[] = {{"a window that is not modal", plain, true}, {"the progress window", progress, false}};
  for (const Case& c : cases) {
    // The transient link is what puts the window over the browser window, and it is made before
    // presenting.
    gtk_window_set_transient_for(c.over, GTK_WINDOW(window));
    gtk_window_present(c.over);
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(c.over)); }, 3000)) << c.what;
    EXPECT_EQ(is_blocked_by_dialog(browser), c.holds) << c.what;
    EXPECT_EQ(is_busy(browser), c.holds) << c.what;
    // The person clicks back into the browser window and asks for the item's Properties.
    pane.focus_items();
    // Focus goes by X window id, and the key is sent only once GTK itself reports the window
    // active; otherwise Alt+Return could land in the window lying over it.
    settle(500);
    ASSERT_TRUE(xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
    ASSERT_TRUE(wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, 3000)) << c.what;
    ASSERT_TRUE(xdotool("key --clearmodifiers alt+Return"));
    // For the plain window the wait must run out after 600 ms with no Properties window; for the
    // progress window one must appear within 3000 ms.
    EXPECT_EQ(wait_for([&] { return properties_windows() == 1; }, c.holds ? 600 : 3000), !c.holds) << c.what;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr; l = l->next)
      if (TW_IS_PROPERTIES_WINDOW(l->data)) gtk_window_destroy(GTK_WINDOW(l->data));
    g_list_free(toplevels);
    // The window must go before the next round: a plain window left over the browser window would
    // hold back the commands in the progress window's case too.
    gtk_window_destroy(c.over);
    settle();
  }
  EXPECT_FALSE(is_blocked_by_dialog(browser));
}

TEST_F(KeyCommands, ACommandFiredInAnotherWindowLetsTheKeyGoOn) {
  // No key presses here: the shortcut's action is activated directly, so this test needs neither
  // xdotool nor a presented window.
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  ASSERT_NE(window, nullptr);
  GtkWindow* plain = GTK_WINDOW(gtk_window_new());
  GtkShortcutController* controller = GTK_SHORTCUT_CONTROLLER(gtk_shortcut_controller_new());
  BrowserWindow::add_key_command_shortcuts(controller, "<Primary>h|not a key", false,
                                           WindowTarget{WindowTarget::Kind::Action, "hidden", 0});
  // The piece that does not parse gives no shortcut; the other still does.
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(controller)), 1u);
  // g_list_model_get_item returns a reference of its own, released below.
  auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(G_LIST_MODEL(controller), 0));
  // The result tells GTK whether the key was used up. From a widget outside a browser window it
  // must be FALSE, so that the key goes on to other handlers; from the browser window it is TRUE.
  EXPECT_FALSE(gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                            GTK_WIDGET(plain), nullptr));
  EXPECT_TRUE(gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                           GTK_WIDGET(window), nullptr));
  g_object_unref(shortcut);
  g_object_unref(controller);
  gtk_window_destroy(plain);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The Properties and Copy as path keys act on what has the focus: the selected items in the
// item view, the focused place in the sidebar; and the user's own keys for them work there too.
TEST_F(KeyCommands, PropertiesAndCopyPathKeysActOnTheFocusedPart) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open("tw-key-commands-properties-keys");
  BrowserWindow& browser = BrowserWindow::of(window);
  Recorder properties, paths, properties_of;
  properties.watch(browser, WindowAction::Properties);
  paths.watch(browser, WindowAction::CopyPath);
  properties_of.watch(browser, WindowAction::PropertiesOf);
  FolderPane& pane = show_one_selected_file(browser, "here");
  // Each key from the focused part, with any window it opened closed again.
  auto press = [&](const std::string& key, GtkWidget* focus) {
    // Windows left by the previous key are closed first, since a window over the browser window
    // would hold back the next command. The focus is then set: a null focus means the items of the
    // pane, anything else is the widget to focus.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr; l = l->next)
      if (l->data != window && gtk_widget_get_visible(GTK_WIDGET(l->data))) gtk_window_destroy(GTK_WINDOW(l->data));
    g_list_free(toplevels);
    settle();
    EXPECT_TRUE(xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
    if (focus != nullptr) gtk_widget_grab_focus(focus);
    else pane.focus_items();
    settle();
    EXPECT_TRUE(xdotool("key --clearmodifiers " + key));
    // A fixed wait, because some keys are expected to run nothing and there would be no event to
    // wait for.
    settle(400);
  };
  // The counts are running totals, as the recorders are not cleared between keys. Alt+Return gives
  // 1 and 0, Alt+KP_Enter raises the first to 2, and Ctrl+Shift+C then raises only the second to
  // 1.
  struct Case {
    const char* key;
    std::size_t properties, paths;
  };
  for (const Case& c : {Case{"alt+Return", 1, 0}, Case{"alt+KP_Enter", 2, 0}, Case{"ctrl+shift+c", 2, 1}}) {
    press(c.key, nullptr);
    EXPECT_EQ(properties.runs.size(), c.properties) << c.key;
    EXPECT_EQ(paths.runs.size(), c.paths) << c.key;
  }
  apply_custom_shortcuts(app_, true, {{"win.properties", {"<Alt>i"}}, {"win.copy-path", {"<Alt>p"}}});
  for (const Case& c : {Case{"alt+Return", 2, 1}, Case{"alt+i", 3, 1}, Case{"alt+p", 3, 2}}) {
    press(c.key, nullptr);
    EXPECT_EQ(properties.runs.size(), c.properties) << "custom " << c.key;
    EXPECT_EQ(paths.runs.size(), c.paths) << "custom " << c.key;
  }
  // Brings the default keys back, which the presses on the sidebar below rely on.
  apply_custom_shortcuts(app_, false, {});

  // On a folder of the places, the keys open that folder's Properties, not the items'.
  const auto& entries = Sidebar::entries(browser.parts().sidebar);
  // Some entries have no address, so that is checked before the prefix. The position found here
  // also serves as the row index, so entries and list rows must stay in the same order, one row
  // for each entry.
  const auto folder = std::ranges::find_if(entries, [](const SidebarEntry& e) {
    return e.address() != nullptr && e.address()->starts_with("file:");
  });
  ASSERT_NE(folder, entries.end());
  GtkListBoxRow* row =
      gtk_list_box_get_row_at_index(Sidebar::list(browser.parts().sidebar), int(folder - entries.begin()));
  ASSERT_NE(row, nullptr);
  for (const char* key : {"alt+Return", "alt+KP_Enter"}) press(key, GTK_WIDGET(row));
  // Still the 3 reached with the user's keys: neither press on the place may add to it.
  EXPECT_EQ(properties.runs.size(), 3u) << "the items' Properties opened from the places";
  // One run for each of the two keys, with the address in the single quotes that g_variant_print
  // puts around a string without an apostrophe.
  EXPECT_EQ(properties_of.runs,
            std::vector<std::string>(2, "'" + *folder->address() + "'"));
}

}  // namespace
}  // namespace tw
