// The palette on a real application window: its commands, opening and closing, typing and
// keys through the X server, typed-path completion from a real folder, and activation.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/command_palette/palette_window.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;

// The predicate never holds, so the wait runs its full time while events go on being handled. It
// is for moments with no state to poll for, such as a key that only moves the highlighted row.
void settle(int ms = 150) { wait_for([] { return false; }, ms); }

// An entry's focus sits on its inner text widget.
bool focus_within(GtkWidget* widget) {
  // A widget that is not in a window has no root; that counts as not focused.
  GtkRoot* root = gtk_widget_get_root(widget);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

// Each test gets a fresh window with a small set of actions, while the application and the
// shortcut settings are shared by the whole process. Whatever the palette activates is recorded in
// `activated_`, which the tests compare with the keys they sent.
class PaletteWindow : public ::testing::Test {
 protected:
  static GtkApplication* application() {
    static GtkApplication* app = [] {
      // With the non-unique flag the application does not claim its name on the bus, so test
      // processes running side by side do not become remotes of one another.
      GtkApplication* made = gtk_application_new("io.orvalend.PaletteWindowTest", G_APPLICATION_NON_UNIQUE);
      g_application_register(G_APPLICATION(made), nullptr, nullptr);
      // No handler is connected: the action exists so that the palette can list "app.quit" with
      // its key. The map takes its own reference, hence the unref.
      GSimpleAction* quit = g_simple_action_new("quit", nullptr);
      g_action_map_add_action(G_ACTION_MAP(made), G_ACTION(quit));
      g_object_unref(quit);
      return made;
    }();
    return app;
  }

  void SetUp() override {
    // These settings are static and outlive a test. One test switches the palette off, so they are
    // put back before each window is built and the tests can run in any order.
    ShortcutRegistry::set_custom_shortcuts(std::nullopt);
    ShortcutRegistry::set_command_palette(true);
    ShortcutRegistry::reload(application());
    window_ = GTK_WINDOW(gtk_application_window_new(application()));
    gtk_window_set_title(window_, "tw-palette-window");
    gtk_window_set_default_size(window_, 900, 600);
    button_ = gtk_button_new_with_label("content");
    gtk_window_set_child(window_, button_);
    DialogLayer::install(window_);
    // The actions cover one case each: plain ones, one without a title, one taking a string, one
    // taking a number, and a disabled one.
    add_action("copy", nullptr);
    add_action("new-tab", nullptr);
    add_action("untitled-action", nullptr);
    add_action("view", G_VARIANT_TYPE_STRING);
    add_action("show-tab-number", G_VARIANT_TYPE_UINT32);
    GSimpleAction* cut = add_action("cut", nullptr);
    g_simple_action_set_enabled(cut, FALSE);
  }
  void TearDown() override { gtk_window_destroy(window_); }

  // Registers an action on the window whose activation appends one line to `activated_`: the name,
  // then a space and the parameter if there is one. The returned pointer is borrowed; the window's
  // action map holds the reference that keeps it alive.
  GSimpleAction* add_action(const char* name, const GVariantType* type) {
    GSimpleAction* action = g_simple_action_new(name, type);
    // The unary plus turns the captureless lambda into a plain function pointer, which the
    // G_CALLBACK cast needs.
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant* p, gpointer self) {
                       auto* t = static_cast<PaletteWindow*>(self);
                       std::string line = g_action_get_name(G_ACTION(a));
                       if (p != nullptr) {
                         // FALSE leaves the type annotation out, so a uint32 of 3 is recorded as
                         // "show-tab-number 3" and not as "show-tab-number uint32 3".
                         char* text = g_variant_print(p, FALSE);
                         line += std::string(" ") + text;
                         g_free(text);
                       }
                       t->activated_.push_back(line);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(window_), G_ACTION(action));
    g_object_unref(action);
    return action;
  }

  // Brings the window to the state the typing tests rely on: mapped, holding the X focus so that
  // keys reach it, and with the focus on the button. The xdotool result is not checked, since
  // tests that send no keys call this too and do not ask for the tool.
  void present() {
    gtk_window_present(window_);
    wait_for([&] { return gtk_widget_get_mapped(button_); }, 3000);
    xdotool("search --sync --name tw-palette-window windowfocus --sync");
    gtk_widget_grab_focus(button_);
    settle();
  }

  // Reads the rows anew on each call, in the order shown, so it can be polled while the results
  // change.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& r : window_command_palette(window_).results) out.push_back(r.entry.title);
    return out;
  }

  GtkWindow* window_ = nullptr;
  GtkWidget* button_ = nullptr;
  std::vector<std::string> activated_;
};

// The entries are read straight from the window's actions, without opening the palette. Targets
// are detailed action names: a string parameter follows "::", any other stands in parentheses with
// its type.
TEST_F(PaletteWindow, CommandsAreTitledOrderedAndCarryTheirKeys) {
  auto entries = palette_command_entries(window_);
  std::vector<std::string> targets;
  for (const auto& e : entries) targets.push_back(e.target);
  // Navigation, tabs and windows (titles sorted), files, view; untitled and disabled left out.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(std::ranges::count(targets, "win.untitled-action"), 0);
  EXPECT_EQ(std::ranges::count(targets, "win.cut"), 0);
  // An action with a parameter is listed once for each value on offer; a count of exactly 1 also
  // rules out duplicates.
  EXPECT_EQ(std::ranges::count(targets, "win.show-tab-number(uint32 3)"), 1);
  EXPECT_EQ(std::ranges::count(targets, "win.view::details"), 1);
  EXPECT_EQ(std::ranges::count(targets, "app.quit"), 1);
  auto copy = std::ranges::find(entries, std::string("win.copy"), &PaletteEntry::target);
  ASSERT_NE(copy, entries.end());
  EXPECT_EQ(copy->title, "Copy");
  EXPECT_EQ(copy->detail, "Files");
  EXPECT_EQ(copy->accel_label, "Ctrl+C");
  auto quit = std::ranges::find(entries, std::string("app.quit"), &PaletteEntry::target);
  EXPECT_EQ(quit->accel_label, "Ctrl+Q");
  EXPECT_EQ(entries.front().title, "Go to tab 1");  // Tabs and windows, before Files
  // The group name is projected to a rank, here 1, 3 or 4, and equal neighbours pass, so order
  // inside a group is not checked here. A group that is not named gets 9 and would have to come
  // after View.
  EXPECT_TRUE(std::ranges::is_sorted(entries, {}, [](const PaletteEntry& e) {
    return e.detail == "Tabs and windows" ? 1 : e.detail == "Files" ? 3 : e.detail == "View" ? 4 : 9;
  }));
}

TEST_F(PaletteWindow, TypingRanksAndEnterRunsTheCommand) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  present();
  // The first callback supplies the recent locations. It is set before the palette opens so that
  // the default list has one to lead with; the other callbacks stay empty.
  set_palette_host(window_, {[] {
                               return std::vector<PaletteEntry>{
                                   {PaletteTarget::Location, "/tmp", "tmp", "/tmp", {}, {}, {}}};
                             },
                             {}, {}, {}, {}});
  open_command_palette(window_);
  CommandPalette& palette = window_command_palette(window_);
  ASSERT_TRUE(gtk_widget_get_visible(palette.root));
  EXPECT_TRUE(focus_within(palette.entry));
  EXPECT_EQ(titles().front(), "tmp");  // the recent location leads the default list
  open_command_palette(window_);       // already open: nothing changes
  // Had the second open closed the palette instead, these keys would go to the button. "tab3" is
  // not a piece of "Go to tab 3": the match has to skip the space.
  ASSERT_TRUE(xdotool("type --delay 20 tab3"));
  // Shorter texts on the way, such as "tab", can rank another command first. Waiting for the final
  // first row makes sure that Return runs the intended one.
  ASSERT_TRUE(wait_for([&] { return titles().size() >= 1 && titles()[0] == "Go to tab 3"; }, 2000));
  ASSERT_TRUE(xdotool("key Return"));
  ASSERT_TRUE(wait_for([&] { return !activated_.empty(); }, 2000));
  EXPECT_EQ(activated_, std::vector<std::string>{"show-tab-number 3"});
  EXPECT_FALSE(gtk_widget_get_visible(palette.root));
  EXPECT_TRUE(gtk_widget_has_focus(button_));  // focus back where it was

  open_command_palette(window_);
  ASSERT_TRUE(xdotool("type --delay 20 copy"));
  ASSERT_TRUE(wait_for([&] { return !titles().empty() && titles()[0] == "Copy"; }, 2000));
  // A row is highlighted before Escape, which shows that leaving the palette runs nothing: the
  // count below stays at the 1 from the first round.
  ASSERT_TRUE(xdotool("key Down"));
  settle();
  ASSERT_TRUE(xdotool("key Escape"));
  ASSERT_TRUE(wait_for([&] { return !gtk_widget_get_visible(palette.root); }, 2000));
  EXPECT_EQ(activated_.size(), 1u);
  EXPECT_TRUE(palette.results.empty());

  // Off in the settings: the palette does not open.
  ShortcutRegistry::set_command_palette(false);
  open_command_palette(window_);
  EXPECT_FALSE(gtk_widget_get_visible(palette.root));
}

// Follows one typed path through completion, Tab and Return. "rep" has to match without regard to
// case, skip the hidden file and mark the matched letters.
TEST_F(PaletteWindow, TypedPathCompletesFromTheFolderAndTabFillsTheEntry) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const auto folder = std::filesystem::path(g_get_tmp_dir()) / "tw-palette-complete";
  // A failed ASSERT returns before the cleanup at the end, so leftovers of an earlier run are
  // removed first; an extra file would change the row counts.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "Reports");
  std::ofstream(folder / "report.txt") << "x";
  std::ofstream(folder / ".report-hidden") << "x";
  std::ofstream(folder / "other.txt") << "x";
  std::vector<std::string> opened;
  // The fourth callback receives the address of a location the palette opens. Recording it here
  // keeps the test from needing real navigation.
  set_palette_host(window_, {{}, {}, {}, [&](const std::string& t) { opened.push_back(t); }, {}});
  present();
  open_command_palette(window_);
  CommandPalette& palette = window_command_palette(window_);
  const std::string typed = folder.string() + "/rep";
  set_palette_entry_text(palette, typed);
  // Three rows: the typed path itself, the file and the folder. The hidden file and "other.txt"
  // must not appear.
  ASSERT_TRUE(wait_for([&] { return palette.results.size() == 3; }, 3000));
  // Folded keys: "report.txt" before "reports".
  EXPECT_EQ(titles(), (std::vector<std::string>{typed, folder.string() + "/report.txt",
                                                folder.string() + "/Reports/"}));
  EXPECT_EQ(palette.results[1].entry.detail, "File");
  EXPECT_EQ(palette.results[2].entry.detail, "Folder");
  // The offset of "rep" in the row's title: the folder's length plus the slash. With /tmp as the
  // temporary directory the folder has 24 characters, so n is 25 and the marked positions are 25,
  // 26 and 27.
  const auto n = std::uint32_t(folder.string().size() + 1);
  EXPECT_EQ(palette.results[1].positions, (std::vector<std::uint32_t>{n, n + 1, n + 2}));
  // Wide and no-break spaces around the text are white space too: the rows and their targets
  // go without them.
  set_palette_entry_text(palette, "\u3000" + typed + "\u00a0");
  ASSERT_TRUE(wait_for([&] { return palette.results.size() == 3; }, 3000));
  EXPECT_EQ(titles(), (std::vector<std::string>{typed, folder.string() + "/report.txt",
                                                folder.string() + "/Reports/"}));
  EXPECT_EQ(palette.results[0].entry.target, typed);
  set_palette_entry_text(palette, typed);
  ASSERT_TRUE(wait_for([&] { return palette.results.size() == 3; }, 3000));
  // The typed path is the first row, so two steps down reach the third one, "Reports/".
  ASSERT_TRUE(xdotool("key Down Down"));
  settle();
  ASSERT_TRUE(xdotool("key Tab"));
  ASSERT_TRUE(wait_for([&] {
    return std::string(gtk_editable_get_text(GTK_EDITABLE(palette.entry))) == folder.string() + "/Reports/";
  }, 2000));
  EXPECT_TRUE(focus_within(palette.entry));  // Tab stayed in the palette
  // The filled text ends in a slash, so completion now looks inside Reports. That folder is empty
  // and only the row for the typed path remains.
  ASSERT_TRUE(wait_for([&] { return palette.results.size() == 1; }, 3000));
  ASSERT_TRUE(xdotool("key Return"));
  ASSERT_TRUE(wait_for([&] { return !opened.empty(); }, 2000));
  EXPECT_EQ(opened, std::vector<std::string>{folder.string() + "/Reports/"});
  std::filesystem::remove_all(folder);
}

// The text is set directly and no keys are sent, so this test runs without xdotool. Opening an
// open palette clears its text, and a dialog shown in the window must stop it from opening at all.
TEST_F(PaletteWindow, OpeningAgainStartsOverAndADialogKeepsThePaletteShut) {
  present();
  open_command_palette(window_);
  CommandPalette& palette = window_command_palette(window_);
  set_palette_entry_text(palette, "zzz-nothing");
  settle();
  open_command_palette(window_);
  EXPECT_TRUE(gtk_widget_get_visible(palette.root));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(palette.entry)), "");
  EXPECT_FALSE(palette.results.empty()) << "the empty text shows the default list again";
  EXPECT_TRUE(focus_within(palette.entry));
  close_command_palette(window_, true);

  TwDialogFrame* frame = DialogFrame::create("Extract", FrameWidth::Normal);
  DialogFrame::of(frame).add_close_button("OK", DialogButtonStyle::Accent);
  DialogLayer::show_frame(window_, frame);
  settle();
  open_command_palette(window_);
  EXPECT_FALSE(gtk_widget_get_visible(palette.root)) << "a dialog inside the window keeps the keyboard";
}

// Text that matches nothing leaves the list empty, with no text of its own in it.
TEST_F(PaletteWindow, NoMatchLeavesTheListEmpty) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  present();
  open_command_palette(window_);
  CommandPalette& palette = window_command_palette(window_);
  ASSERT_TRUE(xdotool("type --delay 20 zzqqx"));
  ASSERT_TRUE(wait_for([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(palette.entry))) == "zzqqx"; }, 2000));
  EXPECT_TRUE(palette.results.empty());
  // Gives a label that would appear late the time to show up before the count.
  settle(300);
  // Counts the labels in the whole subtree. It is a std::function because a lambda stored with
  // auto cannot call itself by name, and it counts only mapped labels, so hidden ones do not fail
  // the test.
  std::function<int(GtkWidget*)> shown_labels = [&](GtkWidget* at) {
    int n = GTK_IS_LABEL(at) && gtk_widget_get_mapped(at) ? 1 : 0;
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
      n += shown_labels(c);
    return n;
  };
  EXPECT_EQ(shown_labels(palette.list), 0) << "the empty list shows a text";
}

TEST_F(PaletteWindow, FocusLeavingThePaletteClosesIt) {
  present();
  open_command_palette(window_);
  CommandPalette& palette = window_command_palette(window_);
  ASSERT_TRUE(gtk_widget_get_visible(palette.root));
  gtk_widget_grab_focus(button_);
  // There is no wait before this check: the palette has to close within the focus change itself.
  EXPECT_FALSE(gtk_widget_get_visible(palette.root));
  // Closing emptied the results, so index 99 is out of range and has to be ignored.
  activate_palette_result(window_, true, 99);  // nothing shown: nothing happens
  EXPECT_TRUE(activated_.empty());
}

}  // namespace
}  // namespace tw
