// Where the keyboard focus goes when a guarded popover closes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/tooltip_guard/tooltip_guard.hpp"

// Opens real GTK windows with nested popovers and checks where TooltipGuard::on_closed leaves the
// keyboard focus. MenuWindow builds the shared widget tree, and the tests show its popovers, put
// the focus inside and call on_closed directly, so the outcome does not hang on when GTK reports
// the close. GTK is initialised here before a test creates its first widget, so a display is
// needed.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// Used where a test expects nothing to change and so has no condition to wait for. It empties the
// event queue 30 times with 2 ms pauses, at least 60 ms in all, so that delayed work can run.
void settle() {
  for (int i = 0; i < 30; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

// From the inside out the parents run subrow, submenu, row, menu, command, window, with plain
// boxes between; this chain is what decides where the focus may go.
struct MenuWindow {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* command = gtk_button_new_with_label("Command");
  GtkWidget* other = gtk_button_new_with_label("Other");
  GtkWidget* menu = gtk_popover_new();
  GtkWidget* row = gtk_button_new_with_label("Row");
  GtkWidget* submenu = gtk_popover_new();
  GtkWidget* subrow = gtk_button_new_with_label("Sub row");

  MenuWindow() {
    gtk_box_append(GTK_BOX(box), other);
    gtk_box_append(GTK_BOX(box), command);
    gtk_window_set_child(window, box);
    GtkWidget* menu_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(menu_box), row);
    gtk_popover_set_child(GTK_POPOVER(menu), menu_box);
    gtk_widget_set_parent(menu, command);
    gtk_popover_set_child(GTK_POPOVER(submenu), subrow);
    gtk_widget_set_parent(submenu, row);
    TooltipGuard::attach(GTK_POPOVER(menu));
    TooltipGuard::attach(GTK_POPOVER(submenu));
    gtk_window_set_default_size(window, 300, 200);
    gtk_window_present(window);
    wait_until([&] { return gtk_widget_get_mapped(command); });
  }
  // Popovers attached with gtk_widget_set_parent have to be detached by hand. The submenu goes
  // first because its parent, row, lives inside the menu.
  ~MenuWindow() {
    gtk_widget_unparent(submenu);
    gtk_widget_unparent(menu);
    gtk_window_destroy(window);
  }
  // A popover is not a root of its own in GTK 4, so the window's focus also covers widgets inside
  // the menu and submenu.
  GtkWidget* focus() const { return gtk_window_get_focus(window); }
};

TEST(TooltipGuard, ClosingAMenuGivesTheFocusBackToItsButton) {
  MenuWindow w;
  // Focus starts on the other button, so ending on command cannot be mere restoring of the earlier
  // focus.
  gtk_widget_grab_focus(w.other);
  gtk_popover_popup(GTK_POPOVER(w.menu));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(w.row); }));
  gtk_widget_grab_focus(w.row);
  ASSERT_EQ(w.focus(), w.row);
  // The guard moves the focus itself, whatever the toolkit does after it.
  TooltipGuard::on_closed(GTK_POPOVER(w.menu));
  EXPECT_EQ(w.focus(), w.command);
  // The real close follows, and the focus must still be on command once its effects have run.
  gtk_popover_popdown(GTK_POPOVER(w.menu));
  settle();
  EXPECT_EQ(w.focus(), w.command);
}

TEST(TooltipGuard, ClosingASubmenuDoesNotMoveTheFocus) {
  MenuWindow w;
  gtk_popover_popup(GTK_POPOVER(w.menu));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(w.row); }));
  gtk_popover_popup(GTK_POPOVER(w.submenu));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(w.subrow); }));
  gtk_widget_grab_focus(w.subrow);
  ASSERT_EQ(w.focus(), w.subrow);
  // The guard runs with the focus still on the submenu's row and leaves it there.
  TooltipGuard::on_closed(GTK_POPOVER(w.submenu));
  EXPECT_EQ(w.focus(), w.subrow);
  // The same call for the top menu puts it on the command button.
  TooltipGuard::on_closed(GTK_POPOVER(w.menu));
  EXPECT_EQ(w.focus(), w.command);
}

TEST(TooltipGuard, HiddenWindowOrNoFocusableAncestor) {
  MenuWindow w;
  gtk_popover_popup(GTK_POPOVER(w.menu));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(w.row); }));
  gtk_widget_grab_focus(w.row);
  gtk_widget_set_visible(GTK_WIDGET(w.window), false);
  TooltipGuard::on_closed(GTK_POPOVER(w.menu));
  EXPECT_EQ(w.focus(), w.row);  // nothing happens for a window that is not shown
  gtk_widget_set_visible(GTK_WIDGET(w.window), true);
  settle();

  // A popover on a label in a window without anything else that takes the focus.
  GtkWindow* bare = GTK_WINDOW(gtk_window_new());
  // A label takes no focus by default, so there is no ancestor to receive it and the guard clears
  // the window's focus.
  GtkWidget* label = gtk_label_new("label");
  gtk_window_set_child(bare, label);
  GtkWidget* popover = gtk_popover_new();
  GtkWidget* inside = gtk_button_new_with_label("Inside");
  gtk_popover_set_child(GTK_POPOVER(popover), inside);
  gtk_widget_set_parent(popover, label);
  gtk_window_present(bare);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(label); }));
  gtk_popover_popup(GTK_POPOVER(popover));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(inside); }));
  gtk_widget_grab_focus(inside);
  ASSERT_EQ(gtk_window_get_focus(bare), inside);
  TooltipGuard::on_closed(GTK_POPOVER(popover));
  EXPECT_EQ(gtk_window_get_focus(bare), nullptr);
  gtk_widget_unparent(popover);
  gtk_window_destroy(bare);
}

}  // namespace
}  // namespace tw
