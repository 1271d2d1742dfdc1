// The toast on a real window under Xvfb, with the main loop iterated here.
#include <gtest/gtest.h>

#include <string>

#include "tw-app/window/toast.hpp"

using namespace tw;

namespace {

// Checks by real elapsed time when a toast shows, hides and holds its message. The fixture puts a
// toast and a button in one presented window, and spin_for keeps the default main loop turning so
// that timers and focus changes are handled while a test waits. The button is there to take the
// focus away from the toast.
void spin_for(int ms) {
  gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

class ToastTest : public ::testing::Test {
 protected:
  // Runs once before the first test, since widgets cannot be made until GTK is initialised.
  static void SetUpTestSuite() { gtk_init(); }
  void SetUp() override {
    window_ = GTK_WINDOW(gtk_window_new());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    other_ = gtk_button_new_with_label("elsewhere");
    toast_ = Toast::create();
    gtk_box_append(GTK_BOX(box), other_);
    // The window owns the box and both children, so destroying the window is all the clean-up
    // TearDown needs.
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(toast_));
    gtk_window_set_child(window_, box);
    gtk_window_present(window_);
    spin_for(50);
  }
  void TearDown() override { gtk_window_destroy(window_); }
  std::string text() const { return gtk_label_get_text(Toast::of(toast_).label()); }
  bool shown() const { return gtk_widget_get_visible(GTK_WIDGET(toast_)); }

  GtkWindow* window_ = nullptr;
  GtkWidget* other_ = nullptr;
  TwToast* toast_ = nullptr;
};

TEST_F(ToastTest, MessageStaysItsTimeThenHidesKeepingTheText) {
  EXPECT_FALSE(shown());
  Toast& toast = Toast::of(toast_);
  toast.show_message("Could not save the sidebar: Access is denied.");
  EXPECT_TRUE(shown());
  EXPECT_TRUE(toast.hide_timer_pending());
  EXPECT_EQ(text(), "Could not save the sidebar: Access is denied.");
  spin_for(3000);
  // A new message replaces the shown one and starts the full time again.
  toast.show_message("Second");
  // Now 5 s after the first message but 2 s after the second. The toast must still be up here and
  // gone 2.5 s later, so a message's time lies between 2 and 4.5 s.
  spin_for(2000);
  EXPECT_TRUE(shown()) << "the second message was cut short by the first one's timer";
  EXPECT_EQ(text(), "Second");
  spin_for(2500);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(toast.hide_timer_pending());
  // Timing out leaves the label's text alone, unlike dismiss(), which empties it.
  EXPECT_EQ(text(), "Second");
  // An empty text is allowed and shows the toast too.
  toast.show_message("");
  EXPECT_TRUE(shown());
  EXPECT_EQ(text(), "");
}

TEST_F(ToastTest, FocusInsideHoldsTheMessageUntilItLeaves) {
  Toast& toast = Toast::of(toast_);
  toast.show_message("Address copied.");
  // Selecting the text puts the focus inside the pill.
  ASSERT_TRUE(gtk_widget_grab_focus(GTK_WIDGET(toast.label())));
  spin_for(20);
  EXPECT_FALSE(toast.hide_timer_pending());
  EXPECT_TRUE(shown());
  gtk_widget_grab_focus(other_);
  spin_for(20);
  // Losing the focus starts the timer again; only 20 ms have passed, so the toast is still
  // visible.
  EXPECT_TRUE(toast.hide_timer_pending());
  EXPECT_TRUE(shown());
}

TEST_F(ToastTest, DismissClearsAndHides) {
  Toast& toast = Toast::of(toast_);
  toast.show_message("Gone soon");
  toast.dismiss();
  EXPECT_FALSE(shown());
  EXPECT_EQ(text(), "");
  EXPECT_FALSE(toast.hide_timer_pending());
}

}  // namespace
