// The place editor of a real window: refusals shown in the dialog, a folder added under its
// own name, an edit that keeps the entry's place, and the window's pin slot given back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/place_editor.hpp"
#include "tw-app/window/quick_access.hpp"

namespace tw {
namespace {

using testing::uri_of;
namespace fs = std::filesystem;

std::vector<GtkEntry*> entries_of(GtkWidget* widget) {
  std::vector<GtkEntry*> out;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_ENTRY(c)) out.push_back(GTK_ENTRY(c));
    for (GtkEntry* e : entries_of(c)) out.push_back(e);
  }
  return out;
}

class PlaceEditor : public WindowFixture {
 protected:
  struct Adding {
    BrowserWindow* browser = nullptr;
    TwDialogFrame* frame = nullptr;  // held by the test
    std::vector<GtkEntry*> fields;   // Label, Location
  };
  // A shown window and its "Add entry" dialog; no fields when either did not come.
  Adding open_adding() {
    Adding out;
    TwBrowserWindow* window = build().new_window(app_, std::nullopt);
    out.browser = &BrowserWindow::of(window);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    out.frame = open_add_place_editor(*out.browser);
    EXPECT_NE(out.frame, nullptr);
    if (out.frame == nullptr) return out;
    g_object_ref(out.frame);
    out.fields = entries_of(GTK_WIDGET(out.frame));
    return out;
  }
};

std::string error_of(TwDialogFrame* frame) { return gtk_label_get_text(DialogFrame::of(frame).error_label()); }

TEST(PlaceEditorText, RecycleBinAndRecentTexts) {
  EXPECT_EQ(trash_or_recent_address("trash:///")->value_or(""), "trash:///");
  EXPECT_FALSE(trash_or_recent_address("/home/u"));
  EXPECT_FALSE(trash_or_recent_address("Documents"));
}

TEST_F(PlaceEditor, RefusalsThenAnAddAndAnEditInPlace) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "Editor" / "One");
  fs::create_directories(home / "Editor" / "Two");
  std::ofstream(home / "Editor" / "note.txt") << "x";
  auto [window, frame, fields] = open_adding();
  ASSERT_EQ(fields.size(), 2u);
  BrowserWindow& browser = *window;
  GtkEditable* label = GTK_EDITABLE(fields[0]);
  GtkEditable* location = GTK_EDITABLE(fields[1]);

  answer_place_editor(frame);
  EXPECT_EQ(error_of(frame), "Enter a folder or network location.");
  gtk_editable_set_text(location, (home / "Editor" / "note.txt").c_str());
  answer_place_editor(frame);
  ASSERT_TRUE(testing::wait_for([&] { return !pin_in_progress(browser); }, 10000));
  EXPECT_EQ(error_of(frame), "Could not add: Only folders and network shares can be pinned to Quick access.");

  // Another pin of the window in flight: the dialog says so.
  set_pin_in_progress(browser, true);
  gtk_editable_set_text(location, (home / "Editor" / "One").c_str());
  answer_place_editor(frame);
  EXPECT_EQ(error_of(frame), "Another folder is being pinned. Try again in a moment.");
  set_pin_in_progress(browser, false);

  gtk_editable_set_text(label, "");
  answer_place_editor(frame);
  ASSERT_TRUE(testing::wait_for([&] { return DialogFrame::of(frame).closed(); }, 10000)) << error_of(frame);
  g_object_unref(frame);
  EXPECT_FALSE(pin_in_progress(browser));
  auto quick = quick_access_places(browser);
  const auto one = std::ranges::find_if(quick, [&](const QuickPlace& p) { return p.address == uri_of(home / "Editor" / "One"); });
  ASSERT_NE(one, quick.end());
  EXPECT_EQ(one->label, "One");
  const auto position = one - quick.begin();

  // A new location for it keeps its place in Quick access.
  frame = open_edit_place_editor(browser, uri_of(home / "Editor" / "One"));
  ASSERT_NE(frame, nullptr);
  g_object_ref(frame);
  const auto edit_fields = entries_of(GTK_WIDGET(frame));
  gtk_editable_set_text(GTK_EDITABLE(edit_fields[1]), (home / "Editor" / "Two").c_str());
  answer_place_editor(frame);
  ASSERT_TRUE(testing::wait_for([&] { return DialogFrame::of(frame).closed(); }, 10000)) << error_of(frame);
  g_object_unref(frame);
  quick = quick_access_places(browser);
  ASSERT_GT(quick.size(), std::size_t(position));
  EXPECT_EQ(quick[std::size_t(position)].address, uri_of(home / "Editor" / "Two"));
  EXPECT_FALSE(std::ranges::any_of(quick, [&](const QuickPlace& p) { return p.address == uri_of(home / "Editor" / "One"); }));
  EXPECT_FALSE(open_edit_place_editor(browser, "file:///not/a/place"));
}


// A relative Location is read against the address the window shows, whether a local folder or
// a share.
TEST_F(PlaceEditor, RelativeTextIsReadAgainstTheShownAddress) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "Editor");
  TwBrowserWindow* window = build().new_window(app_, uri_of(home / "Editor"));
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  const struct {
    std::string shown;
    const char* typed;
    std::string address;
  } cases[] = {
      {uri_of(home / "Editor"), "Projects", uri_of(home / "Editor" / "Projects")},
      {"smb://server/share", "Projects", "smb://server/share/Projects"},
      {"smb://server/share", "~/Music", uri_of(home / "Music")},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(record_navigation(browser, c.shown, {}), std::nullopt) << c.shown;
    ASSERT_EQ(browser.current_location(), c.shown);
    const auto valid = validate_place_input(browser, "", c.typed);
    ASSERT_TRUE(valid) << c.typed << ": " << valid.error();
    EXPECT_EQ(valid->address, c.address) << c.shown << " + " << c.typed;
  }
}

// A location on a server that stops answering is given up at the check's time limit, and the
// dialog says that the location could not be checked.
TEST_F(PlaceEditor, ALocationThatNeverAnswersCouldNotBeChecked) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // "smb://tw-staging/..." as GVfs's test back end shows the test's folder; the back end is then
  // stopped, as a server that hangs.
  fs::create_directories(folder_ / "share");
  show_through_localtest("smb");
  if (!mount_localtest()) GTEST_SKIP() << "GVfs's test back end does not mount here";

  auto [window, frame, fields] = open_adding();
  ASSERT_EQ(fields.size(), 2u);
  BrowserWindow& browser = *window;
  GtkWidget* location = GTK_WIDGET(fields[1]);
  ASSERT_TRUE(testing::press(location));
  ASSERT_TRUE(testing::wait_for([&] {
    GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(location));
    return focus != nullptr && (focus == location || gtk_widget_is_ancestor(focus, location));
  }, 5000));
  const std::string hung = "smb://tw-staging" + (folder_ / "share").string();
  ASSERT_TRUE(testing::xdotool("type --delay 5 '" + hung + "'"));
  ASSERT_TRUE(testing::wait_for([&] { return hung == gtk_editable_get_text(GTK_EDITABLE(location)); }, 5000));
  LocaltestHold hung_server(std::chrono::seconds(kPinCheckLimitMs / 1000 + 20));
  ASSERT_TRUE(hung_server.holds());
  ASSERT_TRUE(testing::xdotool("key Return"));
  const bool started = testing::wait_for([&] { return pin_in_progress(browser); }, 5000);
  const bool ended = started && testing::wait_for([&] { return !pin_in_progress(browser); }, kPinCheckLimitMs + 10000);
  hung_server.end();
  ASSERT_TRUE(started) << error_of(frame);
  ASSERT_TRUE(ended);
  EXPECT_EQ(error_of(frame), "Could not add: the location could not be checked.");
  EXPECT_FALSE(DialogFrame::of(frame).closed());
  g_object_unref(frame);
  unmount_localtest();
}

}  // namespace
}  // namespace tw
