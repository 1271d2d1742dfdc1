// The window's input hooks under real key and pointer events: Tab kept inside a dialog frame,
// the focus ring after shortcuts, scrollers as Tab stops, and the navigation buttons.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <utility>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;

// The condition is never true, so wait_for uses up the whole time. It suits cases where there is
// no state to wait for, or where the test must show that nothing happens.
void settle(int ms = 150) {
  wait_for([] { return false; }, ms);
}

// A presented, focused window with the hooks installed.
GtkWindow* hooked_window(const char* title, GtkWidget* child) {
  // The title doubles as the search pattern for xdotool and is put into the command unquoted. It
  // must be a single word that no other open window matches, or the keys may go elsewhere.
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, title);
  gtk_window_set_default_size(window, 600, 400);
  gtk_window_set_child(window, child);
  install_input_hooks(window);
  gtk_window_present(window);
  wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 3000);
  xdotool(std::string("search --sync --name ") + title + " windowfocus --sync");
  // xdotool returns once the X server has moved the focus. GTK learns of it from a later event, so
  // some time must pass before keys are sent.
  settle();
  return window;
}

TEST(NavButtons, BuiltFromTheirSpecs) {
  // Both arrays run parallel to kNavButtons by index. A button added there needs an entry in each,
  // or the loop reads past their end.
  const char* actions[] = {"win.back", "win.forward", "win.up", "win.refresh"};
  const char* glyphs[] = {"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowClockwise"};
  for (std::size_t i = 0; i < kNavButtons.size(); ++i) {
    // The button never gets a parent, so its floating reference is sunk here and dropped at the
    // end of the loop body.
    GtkWidget* button = g_object_ref_sink(build_nav_button(kNavButtons[i]));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(button), kNavButtons[i].label);
    EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(button)), actions[i]);
    EXPECT_EQ(glyph_image_id(gtk_button_get_child(GTK_BUTTON(button))), glyphs[i]);
    g_object_unref(button);
  }
  // The built button shows its label as tooltip, as checked above. The spec's own tooltip is a
  // template whose {place} is still to be filled in.
  EXPECT_STREQ(kNavButtons[2].tooltip, "Up to \"{place}\"");
}

// Real key presses are needed, as focus set from code would bypass the key handling under test.
// The window is put together by hand because the dialog layer is installed between setting the
// child and installing the hooks, which hooked_window has no step for.
TEST(InputHooks, TabStaysInsideAShownDialogFrame) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWidget* behind = gtk_button_new_with_label("behind");
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, "tw-tab-frame");
  gtk_window_set_default_size(window, 700, 500);
  gtk_window_set_child(window, behind);
  DialogLayer::install(window);
  install_input_hooks(window);
  gtk_window_present(window);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(behind); }, 3000));
  ASSERT_TRUE(xdotool("search --sync --name tw-tab-frame windowfocus --sync"));

  TwDialogFrame* frame = DialogFrame::create("Question", FrameWidth::Normal);
  DialogFrame& f = DialogFrame::of(frame);
  GtkButton* yes = f.add_button("Yes", DialogButtonStyle::Accent);
  GtkButton* no = f.add_button("No", DialogButtonStyle::Bordered);
  gtk_box_append(f.body(), gtk_label_new("A short body."));
  DialogLayer::show_frame(window, frame);
  settle(300);
  // Starts the Tab round from a known button inside the frame.
  gtk_widget_grab_focus(GTK_WIDGET(yes));
  settle();
  std::vector<GtkWidget*> seen;
  // Six presses with two added buttons make the focus go round at least once if the frame has few
  // other stops. If Tab could leave the frame, the focus would reach "behind" and the ancestor
  // check would fail, naming the press by its index.
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(xdotool("key Tab"));
    settle(80);
    GtkWidget* focus = gtk_window_get_focus(window);
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(gtk_widget_is_ancestor(focus, GTK_WIDGET(frame))) << i;
    seen.push_back(focus);
  }
  // Staying inside is not enough: a focus that never moved would pass the loop, so both buttons
  // must have been reached.
  EXPECT_NE(std::ranges::find(seen, GTK_WIDGET(no)), seen.end());
  EXPECT_NE(std::ranges::find(seen, GTK_WIDGET(yes)), seen.end());
  // A body that fits is no Tab stop of its own.
  EXPECT_EQ(std::ranges::find(seen, GTK_WIDGET(f.scroller())), seen.end());
  EXPECT_FALSE(gtk_widget_get_focusable(GTK_WIDGET(f.scroller())));
  gtk_window_destroy(window);
}

TEST(InputHooks, ScrollerIsATabStopOnlyWhenItOverflows) {
  GtkWidget* scroller = gtk_scrolled_window_new();
  GtkWidget* tall = gtk_label_new("tall");
  // 2000 pixels of content in a window 200 high is sure to overflow.
  gtk_widget_set_size_request(tall, 50, 2000);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), tall);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 200, 200);
  gtk_window_set_child(window, scroller);
  gtk_window_present(window);
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
  // The adjustment is filled in by layout, so the upper bound tells when the new size has arrived.
  // Asking about focusability earlier would judge the old layout.
  ASSERT_TRUE(wait_for([&] { return gtk_adjustment_get_upper(adjustment) > 1000; }, 3000));
  // Called directly, since this window has no hooks installed and the test needs no real keys.
  update_scroller_focusability(GTK_SCROLLED_WINDOW(scroller));
  EXPECT_TRUE(gtk_widget_get_focusable(scroller));
  EXPECT_TRUE(gtk_widget_get_can_focus(scroller));
  gtk_widget_set_size_request(tall, 50, 10);
  // The upper bound does not drop to 10: a scrolled window keeps it at least as large as the
  // visible page, about 200 here. Hence the limit of 300.
  ASSERT_TRUE(wait_for([&] { return gtk_adjustment_get_upper(adjustment) < 300; }, 3000));
  update_scroller_focusability(GTK_SCROLLED_WINDOW(scroller));
  EXPECT_FALSE(gtk_widget_get_focusable(scroller));
  EXPECT_FALSE(gtk_widget_get_can_focus(scroller));  // a label takes no focus
  gtk_widget_set_visible(tall, FALSE);
  EXPECT_FALSE(can_take_focus(tall));
  gtk_window_destroy(window);
}

TEST(InputHooks, ShortcutLeavesNoFocusRingButTabShowsIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* first = gtk_button_new_with_label("first");
  gtk_box_append(GTK_BOX(box), first);
  gtk_box_append(GTK_BOX(box), gtk_button_new_with_label("second"));
  GtkWindow* window = hooked_window("tw-focus-ring", box);
  gtk_widget_grab_focus(first);
  // The ring is switched off by hand first, so if it is visible after ctrl+c, the shortcut brought
  // it back.
  gtk_window_set_focus_visible(window, FALSE);
  settle();
  ASSERT_TRUE(xdotool("key ctrl+c"));
  settle(300);
  EXPECT_FALSE(gtk_window_get_focus_visible(window));
  ASSERT_TRUE(xdotool("key Tab"));
  EXPECT_TRUE(wait_for([&] { return gtk_window_get_focus_visible(window); }, 2000));
  EXPECT_FALSE(shortcut_focus_flag(window));
  // Waits once more and checks again, so that a delayed hiding of the ring after Tab would be
  // noticed too.
  settle(200);
  EXPECT_TRUE(gtk_window_get_focus_visible(window));
  gtk_window_destroy(window);
}

TEST(InputHooks, MiddleClickOpensTheTargetUnlessTheGestureStops) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWidget* button = build_nav_button(kNavButtons[0]);
  // A fixed size and start alignment keep the button in the top left corner, where the pointer is
  // sent later. Without them it would fill the window.
  gtk_widget_set_size_request(button, 120, 120);
  gtk_widget_set_halign(button, GTK_ALIGN_START);
  gtk_widget_set_valign(button, GTK_ALIGN_START);
  GtkWindow* window = hooked_window("tw-middle-click", button);
  // A button whose action is missing is insensitive and gets no clicks.
  GSimpleActionGroup* group = g_simple_action_group_new();
  GSimpleAction* back = g_simple_action_new("back", nullptr);
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(back));
  // The action map holds its own reference, so the local one can go. The same holds for the group
  // once the window has it.
  g_object_unref(back);
  gtk_widget_insert_action_group(GTK_WIDGET(window), "win", G_ACTION_GROUP(group));
  g_object_unref(group);
  std::vector<std::string> opened;
  WindowInputHooks hooks;
  // Echoes the action name into the target, so the final "place-of-back" shows that the action
  // given to the gesture reached this hook.
  hooks.nav_button_target = [](std::string_view action) -> std::optional<std::string> {
    return std::string("place-of-") + std::string(action);
  };
  // Captures the local list by reference. The window holding the hooks is destroyed before the
  // test returns, so the reference stays valid.
  hooks.open_target_with_modifiers = [&](std::string_view, const std::string& target, GdkModifierType) {
    opened.push_back(target);
  };
  set_window_input_hooks(window, std::move(hooks));
  // The widget takes ownership of the controller, so nothing is released here.
  gtk_widget_add_controller(button, GTK_EVENT_CONTROLLER(nav_button_middle_click(window, "back")));
  settle(200);

  // %1 is xdotool's name for the first window its search found, and the coordinates count from
  // that window's corner.
  ASSERT_TRUE(xdotool("search --sync --name tw-middle-click mousemove --window %1 40 40"));
  settle();
  ASSERT_TRUE(xdotool("click 2"));
  EXPECT_TRUE(wait_for([&] { return opened.size() == 1; }, 2000));
  EXPECT_EQ(opened, std::vector<std::string>{"place-of-back"});

  // Pressed, then dragged away past the click distance: the gesture stops, nothing opens.
  settle(600);
  ASSERT_TRUE(xdotool("mousedown 2"));
  settle();
  // The pointer travels 60 and then 20 pixels, with a pause after each step, so that GTK sees real
  // motion between press and release and not one jump at the end.
  ASSERT_TRUE(xdotool("mousemove_relative 0 60"));
  settle();
  ASSERT_TRUE(xdotool("mousemove_relative 0 20"));
  settle();
  ASSERT_TRUE(xdotool("mouseup 2"));
  settle(300);
  // Still the one entry from the first click.
  EXPECT_EQ(opened.size(), 1u);
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Needs no xdotool, since the actions are activated from code.
TEST(InputHooks, StatelessActionsCancelThePendingSlowClick) {
  GtkApplication* app = gtk_application_new("io.orvalend.InputHooksTest", G_APPLICATION_NON_UNIQUE);
  // Application windows may be added only after the application has started up, and registering
  // triggers that without running its main loop.
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  for (const char* name : {"copy", "refresh"}) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
    g_object_unref(action);
  }
  // A pending slow-click timer, as the folder panes hold one.
  std::optional<guint> slot = g_timeout_add_seconds(600, +[](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
  // The slot is emptied in the same step that hands its id to g_source_remove. A second call then
  // finds nothing to do, where removing an id twice would make GLib complain.
  const auto cancel = [&] {
    if (slot) g_source_remove(*std::exchange(slot, std::nullopt));
  };
  WindowInputHooks hooks;
  hooks.cancel_slow_click = cancel;
  set_window_input_hooks(window, std::move(hooks));
  // Only "copy" is passed to install_input_hooks. "refresh" exists on the window but is not
  // listed, and so serves as the counter-example.
  const char* const stateless[] = {"copy"};
  install_input_hooks(window, stateless);
  // The unlisted action goes first: once "copy" has emptied the slot, this check could no longer
  // tell anything. The timer runs for 600 seconds, so it cannot empty the slot itself.
  g_action_group_activate_action(G_ACTION_GROUP(window), "refresh", nullptr);
  EXPECT_TRUE(slot.has_value());
  g_action_group_activate_action(G_ACTION_GROUP(window), "copy", nullptr);
  EXPECT_FALSE(slot.has_value());
  gtk_window_destroy(window);
  g_object_unref(app);
}

}  // namespace
}  // namespace tw
