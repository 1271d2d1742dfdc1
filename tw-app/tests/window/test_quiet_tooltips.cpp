// Quiet tooltips: reasons are bits, tooltips go quiet with the first and come back with the
// last, exactly to the widgets that had them; popovers keep theirs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-app/tests/support/have_xdotool.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/quiet_tooltips.hpp"

namespace tw {
namespace {

using Q = QuietReason;

// Drives QuietTooltips through the has-tooltip property of real widgets, first without showing a
// window and then under a pointer moved by xdotool. TipWindow gives the early tests one small
// widget tree; they raise or clear reasons on its window, then read back the bits, the list of
// quieted widgets and the widgets themselves. The later tests poll the main loop with wait_for,
// because tooltips appear and go after delays. They need a display, and are skipped when xdotool
// is not installed.
TEST(QuietTooltips, ReasonBits) {
  // Each value is a separate power of two, so reasons combine without clashing: RenameField 0x04
  // with PopoverFocus 0x08 gives the 0x0c expected further down.
  const std::pair<Q, int> bits[] = {{Q::ItemDrag, 0x01},
                                    {Q::DropMenu, 0x02},
                                    {Q::RenameField, 0x04},
                                    {Q::StaleTooltip, 0x10},
                                    {Q::PopoverFocus, 0x08}};
  for (auto [reason, bit] : bits) EXPECT_EQ(quiet_reason_bit(reason), bit);
}

// A window that is never presented: box holds a, inner (with b inside) and plain, and the popover
// hangs off a. Members are initialised in the order declared, and the raw pointers stay valid only
// while their parents hold the widgets.
struct TipWindow {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* a = gtk_button_new_with_label("A");
  GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* b = gtk_label_new("B");
  GtkWidget* plain = gtk_label_new("plain");
  GtkWidget* popover = gtk_popover_new();
  GtkWidget* in_popover = gtk_button_new_with_label("C");

  TipWindow() {
    gtk_widget_set_tooltip_text(a, "a");
    gtk_widget_set_tooltip_text(inner, "inner");
    gtk_widget_set_tooltip_text(b, "b");
    gtk_widget_set_tooltip_text(in_popover, "c");
    gtk_box_append(GTK_BOX(inner), b);
    gtk_box_append(GTK_BOX(box), a);
    gtk_box_append(GTK_BOX(box), inner);
    gtk_box_append(GTK_BOX(box), plain);
    gtk_window_set_child(window, box);
    gtk_popover_set_child(GTK_POPOVER(popover), in_popover);
    // The popover becomes a child of a, so in_popover sits below the window in the widget tree as
    // well. A walk that simply went down through all children would reach it.
    gtk_widget_set_parent(popover, a);
  }
  ~TipWindow() {
    // A popover attached with gtk_widget_set_parent is not removed by its parent button, so it has
    // to be unparented by hand before the window takes the button down.
    gtk_widget_unparent(popover);
    gtk_window_destroy(window);
  }
  bool tips(std::initializer_list<GtkWidget*> widgets) const {
    for (GtkWidget* w : widgets)
      if (!gtk_widget_get_has_tooltip(w)) return false;
    return true;
  }
  // Not the opposite of tips: for a mixed list such as a and plain both return false. Partly
  // quieted widgets therefore fail either check.
  bool none(std::initializer_list<GtkWidget*> widgets) const {
    for (GtkWidget* w : widgets)
      if (gtk_widget_get_has_tooltip(w)) return false;
    return true;
  }
};

TEST(QuietTooltips, FirstReasonQuietsInTreeOrderAndPopoversKeepTheirs) {
  TipWindow w;
  // The order is parent before child and sibling after sibling, so inner comes before b. The
  // vector comparison also shows that plain and in_popover are left out.
  EXPECT_EQ(QuietTooltips::collect_tooltip_widgets(GTK_WIDGET(w.window)),
            (std::vector<GtkWidget*>{w.a, w.inner, w.b}));
  // The last argument decides the direction: true adds the reason to the window and false takes it
  // away.
  QuietTooltips::release(w.window, Q::RenameField, true);
  EXPECT_EQ(QuietTooltips::reasons(w.window), 0x04);
  EXPECT_TRUE(w.none({w.a, w.inner, w.b}));
  EXPECT_TRUE(w.tips({w.in_popover}));
  EXPECT_FALSE(gtk_widget_get_has_tooltip(w.plain));
  EXPECT_EQ(QuietTooltips::quieted(w.window), (std::vector<GtkWidget*>{w.a, w.inner, w.b}));

  // A reason is a bit: set twice, cleared once.
  QuietTooltips::release(w.window, Q::RenameField, true);
  QuietTooltips::release(w.window, Q::RenameField, false);
  // 0x04 set twice is still 0x04, so a single clear leaves 0. With a counter one request would
  // still be open here.
  EXPECT_EQ(QuietTooltips::reasons(w.window), 0);
  EXPECT_TRUE(w.tips({w.a, w.inner, w.b, w.in_popover}));
  // plain had no tooltip to begin with. This fails if coming back switches tooltips on for every
  // widget instead of for the remembered ones.
  EXPECT_FALSE(gtk_widget_get_has_tooltip(w.plain));
  EXPECT_TRUE(QuietTooltips::quieted(w.window).empty());
}

TEST(QuietTooltips, TooltipsComeBackOnlyWithTheLastReason) {
  TipWindow w;
  QuietTooltips::release(w.window, Q::RenameField, true);
  QuietTooltips::release(w.window, Q::PopoverFocus, true);
  EXPECT_EQ(QuietTooltips::reasons(w.window), 0x0c);
  QuietTooltips::release(w.window, Q::PopoverFocus, false);
  // Taking 0x08 out of 0x0c leaves 0x04, so the window is still quiet.
  EXPECT_TRUE(w.none({w.a, w.inner, w.b}));
  // Clearing a reason that is not set changes nothing.
  QuietTooltips::release(w.window, Q::StaleTooltip, false);
  EXPECT_TRUE(w.none({w.a, w.inner, w.b}));
  QuietTooltips::release(w.window, Q::RenameField, false);
  EXPECT_TRUE(w.tips({w.a, w.inner, w.b}));
}

TEST(QuietTooltips, RequietCatchesNewWidgetsAndGoneWidgetsAreSkipped) {
  TipWindow w;
  QuietTooltips::quiet_again(w.window);  // not quiet: nothing to do
  EXPECT_TRUE(w.tips({w.a, w.inner, w.b}));

  QuietTooltips::release(w.window, Q::DropMenu, true);
  GtkWidget* fresh = gtk_button_new_with_label("new");
  gtk_widget_set_tooltip_text(fresh, "new");
  gtk_box_append(GTK_BOX(w.box), fresh);
  // Adding a widget to a quiet window does not quiet it by itself; here it takes the quiet_again
  // call that follows.
  EXPECT_TRUE(gtk_widget_get_has_tooltip(fresh));
  QuietTooltips::quiet_again(w.window);
  EXPECT_FALSE(gtk_widget_get_has_tooltip(fresh));
  EXPECT_EQ(QuietTooltips::quieted(w.window), (std::vector<GtkWidget*>{w.a, w.inner, w.b, fresh}));

  // A widget destroyed while quiet is left out when the tooltips come back.
  gtk_box_remove(GTK_BOX(w.inner), w.b);
  EXPECT_EQ(QuietTooltips::quieted(w.window), (std::vector<GtkWidget*>{w.a, w.inner, fresh}));
  QuietTooltips::release(w.window, Q::DropMenu, false);
  EXPECT_TRUE(w.tips({w.a, w.inner, fresh}));
}

TEST(QuietTooltips, AllWindowsMeansEveryBrowserWindow) {
  TwBrowserWindow* browser = BrowserWindow::create(nullptr);
  GtkWidget* tip = gtk_button_new_with_label("tip");
  gtk_widget_set_tooltip_text(tip, "tip");
  gtk_box_append(BrowserWindow::of(browser).parts().content, tip);
  TipWindow other;
  // This raises ItemDrag, the 0x01 read below. The TipWindow is a plain GtkWindow and keeps 0, so
  // only browser windows are reached.
  QuietTooltips::set_all_windows(true);
  EXPECT_EQ(QuietTooltips::reasons(GTK_WINDOW(browser)), 0x01);
  EXPECT_FALSE(gtk_widget_get_has_tooltip(tip));
  EXPECT_EQ(QuietTooltips::reasons(other.window), 0);
  EXPECT_TRUE(other.tips({other.a}));
  QuietTooltips::set_all_windows(false);
  EXPECT_EQ(QuietTooltips::reasons(GTK_WINDOW(browser)), 0);
  EXPECT_TRUE(gtk_widget_get_has_tooltip(tip));
  gtk_window_destroy(GTK_WINDOW(browser));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// GTK's tooltip window type is private, so it is recognised by its type name among the window's
// direct children. The result is null while no such child exists.
GtkWidget* tooltip_window_of(GtkWindow* window) {
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window)); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    if (g_strcmp0(G_OBJECT_TYPE_NAME(c), "GtkTooltipWindow") == 0) return c;
  return nullptr;
}

bool tooltip_shown(GtkWindow* window) {
  GtkWidget* tip = tooltip_window_of(window);
  // The child can exist while hidden, so finding it is not enough to say that a tooltip is on
  // screen.
  return tip != nullptr && gtk_widget_get_visible(tip);
}

// Moves the pointer to screen coordinates and blocks until xdotool has ended. It returns false
// both when the program can't be started and when it ends with a non-zero status.
bool move_pointer(int x, int y) {
  const std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
  int status = -1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
         status == 0;
}

// Runs the main loop without blocking until the condition holds or the time is up. The condition
// is tested before the clock, so one that already holds succeeds even with 0 ms. Milliseconds are
// widened before being multiplied: 4000 becomes 4000000 microseconds.
bool wait_for(const std::function<bool()>& done, int ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

// A real tooltip under a real pointer: going quiet takes it down, and a widget that appears
// while quiet loses its tooltip the first time it shows.
TEST(QuietTooltips, TooltipOnScreenGoesAndNewTooltipsAreTakenDown) {
  if (!tw::testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* first = gtk_button_new_with_label("first");
  // Two widgets 150 wide fill the 300 wide window side by side, so x = 50 falls on first and x =
  // 225 on fresh.
  gtk_widget_set_size_request(first, 150, 150);
  gtk_widget_set_tooltip_text(first, "first tip");
  gtk_box_append(GTK_BOX(box), first);
  gtk_window_set_child(window, box);
  gtk_window_set_default_size(window, 300, 150);
  gtk_window_present(window);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(first); }, 3000));
  ASSERT_TRUE(move_pointer(40, 40));
  // Two different points guarantee a motion event even if the pointer was already resting on one
  // of them.
  ASSERT_TRUE(move_pointer(50, 50));
  if (!wait_for([&] { return tooltip_shown(window); }, 4000)) {
    // FAIL returns from the test at once, so the window has to be destroyed before it.
    gtk_window_destroy(window);
    FAIL() << "no tooltip appeared under the pointer";
  }

  QuietTooltips::release(window, QuietReason::StaleTooltip, true);
  EXPECT_TRUE(wait_for([&] { return !tooltip_shown(window); }, 2000));
  EXPECT_FALSE(gtk_widget_get_has_tooltip(first));

  GtkWidget* fresh = gtk_button_new_with_label("fresh");
  gtk_widget_set_size_request(fresh, 150, 150);
  gtk_widget_set_tooltip_text(fresh, "fresh tip");
  gtk_box_append(GTK_BOX(box), fresh);
  // Until fresh is mapped there is no widget under the new pointer position that could show a
  // tooltip.
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(fresh); }, 3000));
  ASSERT_TRUE(move_pointer(220, 60));
  ASSERT_TRUE(move_pointer(225, 65));
  // It shows once, then the watch switches it off and takes it down.
  ASSERT_TRUE(wait_for([&] { return !gtk_widget_get_has_tooltip(fresh); }, 4000));
  EXPECT_TRUE(wait_for([&] { return !tooltip_shown(window); }, 2000));
  const auto quieted = QuietTooltips::quieted(window);
  // fresh joined the list after first, so it is expected at the end. Being listed is also what
  // brings its tooltip back below.
  EXPECT_EQ(quieted.back(), fresh);

  QuietTooltips::release(window, QuietReason::StaleTooltip, false);
  EXPECT_TRUE(gtk_widget_get_has_tooltip(first));
  EXPECT_TRUE(gtk_widget_get_has_tooltip(fresh));
  gtk_window_destroy(window);
}

// The general form of move_pointer. The command line is split into arguments without a shell, so
// "key shift" arrives as two words.
bool xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments;
  int status = -1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
}

// A change of location (which calls hide_stale_tooltips) takes a tooltip on screen down; it
// stays down while the pointer rests within 3 px (both directions summed) of where it was and
// may come back after that. A key or a press alone quiets nothing.
TEST(QuietTooltips, StaleTooltipStaysDownUntilThePointerMovesOn) {
  if (!tw::testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* tipped = gtk_label_new("tipped");
  gtk_widget_set_size_request(tipped, 200, 200);
  gtk_widget_set_tooltip_text(tipped, "tip");
  gtk_window_set_child(window, tipped);
  install_stale_tooltip_tracking(window);
  gtk_window_present(window);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(tipped); }, 3000));
  const std::uint8_t pointer_bit = quiet_reason_bit(QuietReason::StaleTooltip);
  // Tests only the StaleTooltip bit, so tooltips that are quiet for RenameField alone do not count
  // as quiet here.
  auto quiet = [&] { return (QuietTooltips::reasons(window) & pointer_bit) != 0; };
  // The condition never holds, so this keeps the main loop running for the full 300 ms and gives
  // an unwanted change time to happen.
  auto rest = [] { wait_for([] { return false; }, 300); };

  // The window maps at the screen's corner; its own coordinates start after any frame.
  double dx = 0, dy = 0;
  // Read after mapping, when the surface has its size. With an offset of 14, screen position 100
  // is 86 in the window's own coordinates, which is how the anchor is given.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
  for (const char* input : {"key shift", "click 3"}) {
    SCOPED_TRACE(input);
    ASSERT_TRUE(move_pointer(90, 90));
    ASSERT_TRUE(move_pointer(100, 100));
    if (!wait_for([&] { return tooltip_shown(window); }, 4000)) {
      gtk_window_destroy(window);
      FAIL() << "no tooltip appeared under the pointer";
    }
    ASSERT_TRUE(xdotool(input));
    rest();
    EXPECT_FALSE(quiet()) << "the input alone quieted the tooltips";
    // GTK itself may hide a tooltip on a key or button press, so the pointer moves again to have
    // one on screen before hide_stale_tooltips is called.
    ASSERT_TRUE(move_pointer(90, 90));
    ASSERT_TRUE(move_pointer(100, 100));
    if (!wait_for([&] { return tooltip_shown(window); }, 4000)) {
      gtk_window_destroy(window);
      FAIL() << "no tooltip appeared under the pointer again";
    }
    hide_stale_tooltips(window);
    ASSERT_TRUE(wait_for(quiet, 2000));
    EXPECT_TRUE(wait_for([&] { return !tooltip_shown(window); }, 2000));
    // The two lines below dereference the optional, so a missing anchor has to end the test here.
    ASSERT_TRUE(QuietTooltips::anchor(window).has_value());
    EXPECT_FLOAT_EQ(QuietTooltips::anchor(window)->x, float(100 - dx));
    EXPECT_FLOAT_EQ(QuietTooltips::anchor(window)->y, float(100 - dy));
    // 2 px, then exactly 3 px away: still quiet.
    for (const char* to : {"101 101", "102 101"}) {
      ASSERT_TRUE(xdotool(std::string("mousemove ") + to));
      rest();
      EXPECT_TRUE(quiet()) << to;
      EXPECT_FALSE(gtk_widget_get_has_tooltip(tipped)) << to;
    }
    // 2 + 2 = 4 px from (100, 100), just past the limit of 3. The straight-line distance is only
    // about 2.8, so it is the sum that counts.
    ASSERT_TRUE(xdotool("mousemove 102 102"));
    EXPECT_TRUE(wait_for([&] { return !quiet(); }, 2000));
    EXPECT_TRUE(gtk_widget_get_has_tooltip(tipped));
  }
  // Tooltips quiet for another reason are left to it.
  QuietTooltips::release(window, QuietReason::RenameField, true);
  hide_stale_tooltips(window);
  EXPECT_FALSE(quiet());
  QuietTooltips::release(window, QuietReason::RenameField, false);
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
