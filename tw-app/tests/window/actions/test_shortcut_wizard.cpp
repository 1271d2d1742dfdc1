// The Create Shortcut wizard through the window's action: its location page, its name page, Back
// between them, refusals that keep the page, and the undo of the shortcut it makes.
#include "tw-app/dialog/frame.hpp"
#include "tw-app/tests/window/actions/action_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/journal.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/gio_node/gio_node.hpp"

namespace tw {
namespace {

class ShortcutWizard : public ActionHandlers {
 protected:
  // The shown page whose default answer has the label ("Next" or "Finish"), once it shows.
  static TwDialog* page(const char* label) {
    TwDialog* found = nullptr;
    const bool shown = wait_until([&] {
      TwDialog* dialog = shown_dialog();
      if (dialog == nullptr) return false;
      for (GtkButton* button : Dialog::of(dialog).buttons())
        if (const char* text = gtk_button_get_label(button); text != nullptr && std::string(text) == label) {
          found = dialog;
          return true;
        }
      return false;
    });
    EXPECT_TRUE(shown) << "no page with " << label;
    return found;
  }
  static GtkEditable* only_entry(TwDialog* dialog) {
    std::vector<GtkWidget*> entries;
    std::vector<GtkWidget*> todo{GTK_WIDGET(dialog)};
    while (!todo.empty()) {
      GtkWidget* at = todo.back();
      todo.pop_back();
      if (GTK_IS_ENTRY(at)) entries.push_back(at);
      for (GtkWidget* c = gtk_widget_get_first_child(at); c; c = gtk_widget_get_next_sibling(c)) todo.push_back(c);
    }
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? nullptr : GTK_EDITABLE(entries.front());
  }
  static std::string error_of(TwDialog* dialog) {
    return gtk_label_get_text(Dialog::of(dialog).frame_state().error_label());
  }
  static bool buttons_sensitive(TwDialog* dialog) {
    for (GtkButton* button : Dialog::of(dialog).buttons())
      if (!gtk_widget_get_sensitive(GTK_WIDGET(button))) return false;
    return true;
  }
  bool idle(TwBrowserWindow* window) {
    return wait_until([&] { return !BrowserWindow::of(window).file_operations_running(); });
  }
  // A real Enter key in the page's field, through the X server.
  static void press_enter(TwDialog* page, GtkEditable* field) {
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(page)) && gtk_widget_has_focus(GTK_WIDGET(gtk_editable_get_delegate(field))); }));
    ASSERT_TRUE(testing::xdotool("search --sync --onlyvisible --name '^Create Shortcut$' windowfocus --sync"));
    ASSERT_TRUE(testing::xdotool("key Return"));
  }
  // A window showing `here`.
  TwBrowserWindow* window_in(const fs::path& here) {
    TwBrowserWindow* window = open([](Preferences& p) { p.confirm_finished_actions = false; });
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_EQ(w.navigate_to(GioNode::from_path(here).uri()), std::nullopt);
    EXPECT_TRUE(wait_until([&] { return w.current_location() == GioNode::from_path(here).uri(); }));
    return window;
  }
};

TEST_F(ShortcutWizard, AsksForTheItemThenItsNameAndMakesItWhereItOpened) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "projects");
  fs::create_directories(here / "my projects");
  fs::create_directories(folder_ / "elsewhere");
  TwBrowserWindow* window = window_in(here);
  BrowserWindow& w = BrowserWindow::of(window);

  activate(window, "new-link");
  TwDialog* first = page("Next");
  ASSERT_NE(first, nullptr);
  GtkEditable* location = only_entry(first);
  ASSERT_NE(location, nullptr);
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(first));
  EXPECT_TRUE(focus != nullptr && (focus == GTK_WIDGET(location) || gtk_widget_is_ancestor(focus, GTK_WIDGET(location))))
      << "the page starts in the location field";

  // A location that does not exist keeps the page, with the refusal in its error line.
  gtk_editable_set_text(location, (here / "missing").c_str());
  answer(first, "Next");
  ASSERT_TRUE(wait_until([&] { return !error_of(first).empty() && buttons_sensitive(first); }));
  EXPECT_EQ(error_of(first), "Nothing exists at “" + (here / "missing").string() + "”. Check the path.");
  EXPECT_EQ(shown_dialog(), first);

  // Next checks the location again; the name page proposes the item's name.
  gtk_editable_set_text(location, (here / "projects").c_str());
  answer(first, "Next");
  TwDialog* second = page("Finish");
  ASSERT_NE(second, nullptr);
  GtkEditable* name = only_entry(second);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(gtk_editable_get_text(name), "projects");

  // Back shows the location page with the typed text again.
  answer(second, "Back");
  first = page("Next");
  ASSERT_NE(first, nullptr);
  location = only_entry(first);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(gtk_editable_get_text(location), (here / "projects").string());

  // Browse's quotes are read as one location; the window goes elsewhere meanwhile.
  gtk_editable_set_text(location, ("\"" + (here / "my projects").string() + "\"").c_str());
  answer(first, "Next");
  second = page("Finish");
  ASSERT_NE(second, nullptr);
  name = only_entry(second);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(gtk_editable_get_text(name), "my projects");
  ASSERT_EQ(w.navigate_to(GioNode::from_path(folder_ / "elsewhere").uri()), std::nullopt);

  // A name that is taken keeps the page with the error; a second Finish tries again.
  gtk_editable_set_text(name, "projects");
  answer(second, "Finish");
  ASSERT_TRUE(wait_until([&] { return !error_of(second).empty() && buttons_sensitive(second); }));
  EXPECT_EQ(shown_dialog(), second);
  EXPECT_FALSE(fs::is_symlink(here / "projects"));
  gtk_editable_set_text(name, "work");
  answer(second, "Finish");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  ASSERT_TRUE(wait_until([&] { return fs::is_symlink(here / "work"); }));
  EXPECT_EQ(fs::read_symlink(here / "work"), here / "my projects");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "elsewhere" / "work")));

  // The shortcut is one undo entry: Undo takes it away, the item it pointed to stays.
  ASSERT_TRUE(idle(window));
  EXPECT_EQ(window_journal(w).next_step_caption(JournalDirection::Undo), "Undo Link");
  activate(window, "undo");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(fs::symlink_status(here / "work")); }));
  EXPECT_TRUE(fs::is_directory(here / "my projects"));
  EXPECT_TRUE(idle(window));
}

TEST_F(ShortcutWizard, ClosingAPageCreatesNothing) {
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "projects");
  TwBrowserWindow* window = window_in(here);
  for (const char* closed_on : {"Next", "Finish"}) {
    SCOPED_TRACE(closed_on);
    activate(window, "new-link");
    TwDialog* first = page("Next");
    ASSERT_NE(first, nullptr);
    TwDialog* closing = first;
    if (std::string(closed_on) == "Finish") {
      gtk_editable_set_text(only_entry(first), (here / "projects").c_str());
      answer(first, "Next");
      closing = page("Finish");
      ASSERT_NE(closing, nullptr);
    }
    answer(closing, "Cancel");
    ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  }
  std::vector<fs::path> made;
  for (const auto& entry : fs::directory_iterator(here)) made.push_back(entry.path());
  EXPECT_EQ(made, std::vector<fs::path>{here / "projects"});
}

// Enter in a page's field presses the page's default button: Next, then Finish.
TEST_F(ShortcutWizard, EnterInTheFieldPressesThePagesDefaultButton) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "projects");
  TwBrowserWindow* window = window_in(here);
  activate(window, "new-link");
  TwDialog* first = page("Next");
  ASSERT_NE(first, nullptr);
  GtkEditable* location = only_entry(first);
  ASSERT_NE(location, nullptr);
  gtk_editable_set_text(location, (here / "projects").c_str());
  press_enter(first, location);
  TwDialog* second = page("Finish");
  ASSERT_NE(second, nullptr);
  GtkEditable* name = only_entry(second);
  ASSERT_NE(name, nullptr);
  gtk_editable_set_text(name, "by enter");
  press_enter(second, name);
  ASSERT_TRUE(wait_until([&] { return fs::is_symlink(here / "by enter"); }));
  EXPECT_EQ(fs::read_symlink(here / "by enter"), here / "projects");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  EXPECT_TRUE(idle(window));
}

}  // namespace
}  // namespace tw
