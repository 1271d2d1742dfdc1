// The name-error balloon: which keys keep it, a refused character that shows it and keeps the
// field's text, and its dismissal by key, timer removal and unmapping.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/file_ops/name_balloon.hpp"

namespace tw {
namespace {

// Runs each key, modifier state and naming rule through name_balloon_keeps. A forbidden character
// keeps the balloon only under the rule that forbids it, so a colon does so without linux_names
// and not with it.
TEST(NameBalloonKeys, ForbiddenCharactersAndModifiersAloneKeepIt) {
  struct Case {
    guint keyval;
    GdkModifierType state;
    bool linux_names;
    bool keeps;
  };
  const auto none = GdkModifierType(0);
  // Ctrl or Alt turns a forbidden character into a shortcut that does not keep the balloon, while
  // Shift does not, since a colon is typed with it. Not every modifier key counts: Shift_Lock and
  // Hyper_L are expected to return false.
  const Case cases[] = {
      {GDK_KEY_colon, GDK_SHIFT_MASK, false, true},  {GDK_KEY_colon, GDK_SHIFT_MASK, true, false},
      {GDK_KEY_slash, none, true, true},             {GDK_KEY_backslash, none, false, true},
      {GDK_KEY_slash, GDK_CONTROL_MASK, false, false}, {GDK_KEY_bar, GDK_ALT_MASK, false, false},
      {GDK_KEY_Shift_L, none, false, true},          {GDK_KEY_Caps_Lock, none, false, true},
      {GDK_KEY_ISO_Level3_Shift, none, false, true}, {GDK_KEY_Num_Lock, none, false, true},
      {GDK_KEY_Super_R, none, false, true},          {GDK_KEY_Shift_Lock, none, false, false},
      {GDK_KEY_Hyper_L, none, false, false},         {GDK_KEY_a, none, false, false},
      {GDK_KEY_BackSpace, none, false, false},       {GDK_KEY_Escape, none, false, false},
      {GDK_KEY_F5, none, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(name_balloon_keeps(c.keyval, c.state, c.linux_names), c.keeps) << gdk_keyval_name(c.keyval) << " " << c.linux_names;
  EXPECT_EQ(forbidden_name_characters(false).size(), 9u);
  // The vectors are compared element by element, so the backslash has to come before the slash.
  EXPECT_EQ(forbidden_name_characters(true), (std::vector<gunichar>{U'\\', U'/'}));
}

TEST(NameBalloonField, ARefusedCharacterShowsItAndKeepsTheText) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* entry = gtk_entry_new();
  gtk_window_set_child(GTK_WINDOW(window), entry);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(entry); }, 5000));
  NameBalloon balloon = name_error_balloon(entry);
  gtk_editable_set_text(GTK_EDITABLE(entry), "report");
  // GtkEntry hands its editing to an inner GtkText. The insertions go to that delegate, where text
  // changes are signalled.
  GtkEditable* text = gtk_editable_get_delegate(GTK_EDITABLE(entry));
  // In and out parameter: 3 is the gap in "rep|ort". The refused colon must leave it there,
  // because the "x" inserted next is expected to give "repxort".
  int position = 3;
  gtk_editable_insert_text(text, ":", 1, &position);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())));
  // GLib source ids are never 0, so 0 can stand for no timer pending.
  EXPECT_NE(*balloon.hide_timer, 0u);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "report");
  // Both lines start at the left edge, the characters under the message.
  GtkWidget* box = gtk_popover_get_child(balloon.popover.get());
  // Every child of the box must be a GtkLabel, since each one is cast to it here.
  for (GtkWidget* line = gtk_widget_get_first_child(box); line != nullptr; line = gtk_widget_get_next_sibling(line))
    EXPECT_EQ(gtk_label_get_xalign(GTK_LABEL(line)), 0.0F) << gtk_label_get_text(GTK_LABEL(line));
  gtk_editable_insert_text(text, "x", 1, &position);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "repxort");

  hide_name_balloon(balloon);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())));
  EXPECT_EQ(*balloon.hide_timer, 0u);
  hide_name_balloon(balloon);  // twice: nothing

  // Leaving the screen dismisses it too.
  gtk_editable_insert_text(text, "?", 1, &position);
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())));
  // Hiding the entry unmaps it at once while its window stays open, so the two checks below need
  // no wait.
  gtk_widget_set_visible(entry, FALSE);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())));
  EXPECT_EQ(*balloon.hide_timer, 0u);
  gtk_window_destroy(GTK_WINDOW(window));
}

// Typing a refused character over a selection puts the text back as it was, even when the old
// name holds a character the field would refuse now (a colon in a name made elsewhere).
TEST(NameBalloonField, TypingARefusedCharacterOverASelectionPutsTheNameBack) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "tw-balloon-restore");
  ASSERT_TRUE(testing::present_and_wait(window));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-balloon-restore windowfocus --sync"));
  struct Case {
    const char* name;
    int start, end;
  };
  // Offsets are half open. In "a:b.txt" the colon lies outside the selected "a"; in "x*y" the
  // range 1 to 3 selects "*y", so the restored text itself holds a refused character.
  for (const Case& c : {Case{"abc.txt", 0, 3}, Case{"a:b.txt", 0, 1}, Case{"x*y", 1, 3}}) {
    // As an editor opens: the old name first, then the balloon.
    GtkWidget* entry = gtk_entry_new();
    // With the balloon attached, an inserted colon is refused, so "a:b.txt" could not be set
    // afterwards.
    gtk_editable_set_text(GTK_EDITABLE(entry), c.name);
    gtk_window_set_child(GTK_WINDOW(window), entry);
    NameBalloon balloon = name_error_balloon(entry);
    gtk_widget_grab_focus(entry);
    // Grabbing the focus selects the whole text by default, so the partial selection has to follow
    // it.
    gtk_editable_select_region(GTK_EDITABLE(entry), c.start, c.end);
    // The keyboard focus lands on the inner GtkText, not on the entry, so the wait below asks this
    // widget.
    GtkWidget* text = GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(entry)));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_has_focus(text) && gtk_widget_get_mapped(entry); }, 5000));
    // A real key press is needed: typing first deletes the selection and then inserts, while
    // gtk_editable_insert_text leaves the selection alone.
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers question"));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())); }, 5000)) << c.name;
    int start = -1, end = -1;
    // Text and selection are polled together, as the balloon may be visible before both are back.
    // The bounds call returns false for an empty selection, so start and end are compared only
    // once a range is selected again.
    ASSERT_TRUE(testing::wait_for([&] {
      return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == c.name &&
             gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end);
    }, 5000)) << c.name << " became " << gtk_editable_get_text(GTK_EDITABLE(entry));
    EXPECT_EQ(start, c.start) << c.name;
    EXPECT_EQ(end, c.end) << c.name;
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
