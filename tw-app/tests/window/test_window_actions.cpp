// The window's actions as other programs see them: org.gtk.Actions on the session bus at the
// window's object path, asked from a connection of its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <memory>
#include <string>

#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

namespace tw {
namespace {

using WindowActions = WindowFixture;

// Asks a window about its actions over the session bus and compares the replies with the action
// table, the preferences and what the folder pane lists. describe_all takes a new reading each
// time it is called, while call sends a single method such as SetState or Activate, whose effect
// is then waited for. The window tests start with build, because the window is made from the
// context it returns. read_text tells whether a preference reached settings.json; a file that
// cannot be opened reads as empty text, in which no setting is found.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(WindowActions, TheBusListsEveryActionWithItsSignatureStateAndEnabledState) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  ASSERT_NE(window, nullptr);
  const auto actions = describe_all(window);
  // The count catches an action the table does not have, and the loop names each one that is
  // missing.
  EXPECT_EQ(actions.size(), kWindowActionCount);
  for (const auto& row : window_action_rows()) EXPECT_TRUE(actions.contains(row.id)) << row.id;

  // The signature is the GVariant type of the parameter and the state is the printed value; both
  // are empty when the action has none. A string state keeps its own quotes, so the view reads
  // "'details'" while a switch reads "true".
  struct Case {
    const char* id;
    const char* signature;
    const char* state;
    bool enabled;
  };
  // The enabled column holds for a window just opened, in which the test has selected nothing and
  // closed no tab.
  const Case cases[] = {
      {"new-tab", "", "", true},
      {"select-tab", "t", "", true},
      {"show-tab-number", "u", "", true},
      {"go-history", "i", "", true},
      {"crumb-subfolders", "(ss)", "", true},
      {"move-tab-into-window", "(tu)", "", true},
      {"browse-snapshot", "(sss)", "", true},
      {"open-tab", "s", "", true},
      {"view", "s", "'details'", true},
      {"sort", "s", "'name'", true},
      {"theme", "s", "'system'", true},
      {"sidebar-icon-size", "s", "'0'", true},
      {"hidden", "", "false", true},
      {"sidebar", "", "true", true},
      {"folders-first", "", "true", true},
      {"split-view", "", "false", true},
      {"text-larger", "", "", true},
      {"text-reset", "", "", true},
      {"analyse-disk-usage", "s", "", true},
      {"analyze-disk-usage", "", "", true},
      {"open", "", "", false},
      {"share", "", "", false},
      {"open-file-location", "", "", false},
      {"open-file-location-in-tab", "", "", false},
      {"open-file-location-in-window", "", "", false},
      {"set-as-background", "", "", false},
      {"reopen-closed-tab", "", "", false},
      {"restore-closed-tab", "u", "", true},
      {"type-applications", "s", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // An assertion, because at() on the next line would throw for an id that is not there.
    ASSERT_TRUE(actions.contains(c.id));
    const Described& d = actions.at(c.id);
    EXPECT_EQ(d.signature, c.signature);
    EXPECT_EQ(d.state, c.state);
    EXPECT_EQ(d.enabled, c.enabled);
  }
}

TEST_F(WindowActions, InitialStatesFollowThePreferences) {
  AppContext& context = build([](Preferences& prefs) {
    prefs.view = DefaultView::Grid;
    prefs.show_details_pane = true;
    prefs.preview_pane = true;
    prefs.sidebar_icon_size = 32;
    prefs.hide_sidebar = true;
    prefs.show_hidden = true;
    prefs.folder_tree.shown = true;
  });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  const auto actions = describe_all(window);
  // Some states are not the preference word for word: Grid reads 'large', the size 32 reads as the
  // string '32', and hide_sidebar set to true turns "sidebar" to false. With both pane preferences
  // set, only "preview-pane" is on.
  const std::pair<const char*, const char*> expected[] = {
      {"view", "'large'"},      {"details-pane", "false"}, {"preview-pane", "true"},
      {"sidebar-icon-size", "'32'"}, {"sidebar", "false"}, {"hidden", "true"},
      {"folder-tree", "true"},
  };
  for (const auto& [id, state] : expected) EXPECT_EQ(actions.at(id).state, state) << id;
}

// "Show target" can run for one selected link only. Items are picked by the keys a person uses
// (typing a name, Ctrl+A), and the bus tells whether the action is offered.
TEST_F(WindowActions, ShowTargetIsOfferedForOneSelectedLinkOnly) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::filesystem::create_directories(folder_ / "links");
  std::ofstream(folder_ / "links" / "plain.txt") << "p";
  // A relative target is resolved from the link's own folder, so this points to the plain.txt
  // beside it.
  std::filesystem::create_symlink("plain.txt", folder_ / "links" / "link.txt");
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_ / "links"));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  FolderPane& pane = FolderPane::of(BrowserWindow::of(window).parts().folder_pane);
  ASSERT_TRUE(wait_until([&] { return pane.listed_address() == uri_of(folder_ / "links"); }));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  // The window has the keyboard focus by now, but the keys must also reach the item view inside it
  // for typing a name to select an item.
  gtk_widget_grab_focus(pane.items_view());
  auto offered = [&] { return describe_all(window).at("show-target").enabled; };
  EXPECT_FALSE(offered()) << "nothing selected";
  struct Case {
    const char* keys;
    std::size_t selected;
    bool offered;
  };
  // Each case breaks the rule in one way at most: plain.txt is a single item but no link, and
  // Ctrl+A takes in the link together with a second item.
  for (const Case& c : {Case{"type --delay 40 link", 1, true}, Case{"type --delay 40 plain", 1, false},
                        Case{"key ctrl+a", 2, false}}) {
    SCOPED_TRACE(c.keys);
    test::spin_for(1200);  // the name typed before has timed out
    ASSERT_TRUE(testing::xdotool(c.keys));
    // The count alone does not show that the selection moved: it is already 1 when "plain" is
    // typed after "link". The wait that follows covers the time until the action catches up.
    ASSERT_TRUE(wait_until([&] { return pane.selected_uris().size() == c.selected; }));
    EXPECT_TRUE(wait_until([&] { return offered() == c.offered; }));
  }
}

// A state set over the bus is only set: the toggle's handler does not run, so hidden items
// stay hidden and the preference is not written.
TEST_F(WindowActions, ChangeStateSetsTheStateAndRunsNoHandler) {
  std::filesystem::create_directories(folder_ / "shown");
  // The leading dot makes the file hidden, and it is the folder's only item, so the pane lists
  // nothing until hidden items are shown.
  std::ofstream(folder_ / "shown" / ".dot") << "d";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  // GLib hands over a string the caller must free, so it is copied before g_free.
  gchar* uri = g_filename_to_uri((folder_ / "shown").c_str(), nullptr, nullptr);
  const std::string shown = uri;
  g_free(uri);
  ASSERT_EQ(browser.navigate_to(shown), std::nullopt);
  // navigate_to returning no error does not mean the listing is in; the pane's address tells when
  // it is.
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(browser.parts().folder_pane).listed_address() == shown; }));
  // The arguments are the action's name, the new state wrapped in a variant, and a dictionary of
  // platform data, which a null builder leaves empty.
  GVariant* reply = call(window, "SetState",
                         g_variant_new("(sva{sv})", "hidden", g_variant_new_boolean(TRUE), nullptr), nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  // The state must be seen to change first. Otherwise the checks below, that nothing else changed,
  // would also pass if the call had never arrived.
  ASSERT_TRUE(wait_until([&] {
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "hidden");
    const bool on = state != nullptr && g_variant_get_boolean(state);
    if (state != nullptr) g_variant_unref(state);
    return on;
  }));
  // Fifty turns of the main loop, without blocking, give a handler the chance to run before the
  // test says that none did.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(browser.toasts().empty());
  EXPECT_FALSE(context.preferences_copy().show_hidden);
  EXPECT_EQ(read_text(folder_ / "settings.json").find("\"showHidden\": true"), std::string::npos);
  EXPECT_EQ(FolderPane::of(browser.parts().folder_pane).item_count(), 0u) << "the hidden item stays hidden";
}

TEST_F(WindowActions, ActivatingOutsideABrowserWindowDoesNothing) {
  build();
  GtkWidget* label = g_object_ref_sink(gtk_label_new("alone"));
  // The label has no parent and so no browser window around it. Getting past this call without a
  // crash is the whole check.
  activate_window_action(WindowAction::NewTab, label);
  g_object_unref(label);
  EXPECT_EQ(window_action_from_name("new-tab"), WindowAction::NewTab);
  EXPECT_EQ(window_action_from_name("no-such-action"), std::nullopt);
  EXPECT_STREQ(window_action_name(WindowAction::TypeApplications), "type-applications");
}

TEST_F(WindowActions, TheTitleBarSwitchRunsFromTheBusAndIsSaved) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  auto activate = [&](const char* id) {
    // Activate takes its parameter as an array of variants, empty here because the switch needs
    // none; the last argument is again the platform data.
    GVariant* reply = call(window, "Activate", g_variant_new("(sava{sv})", id, nullptr, nullptr), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  };
  // The title-bar switch is a preference, written to settings.json.
  activate("system-title-bar");
  ASSERT_TRUE(wait_until([&] { return context.preferences_copy().system_window_decorations; }));
  // The preference in memory and the saved file are waited for separately, as the file may be
  // written later. Either spacing after the colon is accepted.
  ASSERT_TRUE(wait_until([&] {
    return read_text(folder_ / "settings.json").find("\"systemWindowDecorations\": true") != std::string::npos ||
           read_text(folder_ / "settings.json").find("\"systemWindowDecorations\":true") != std::string::npos;
  }));
}

TEST(WindowActionParameters, StringsAlsoComeAsPathsAndSignatures) {
  // New GVariants are floating: check takes ownership first, so the value lives through the call
  // and is released by the unref.
  auto check = [](GVariant* value, std::optional<std::string> expected) {
    g_variant_ref_sink(value);
    EXPECT_EQ(string_parameter(value), expected);
    g_variant_unref(value);
  };
  check(g_variant_new_string("a"), "a");
  check(g_variant_new_object_path("/a"), "/a");
  check(g_variant_new_signature("s"), "s");
  // A number is refused, not turned into the text "3".
  check(g_variant_new_uint32(3), std::nullopt);
  // Null is tried directly, since check would take a reference on it.
  EXPECT_EQ(string_parameter(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tw
