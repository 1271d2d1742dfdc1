// The name-error balloon: which keys keep it, a refused character that shows it and keeps the
// field's text, and its dismissal by key, timer removal and unmapping.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/file_ops/name_balloon.hpp"

namespace tw {
namespace {

TEST(NameBalloonKeys, ForbiddenCharactersAndModifiersAloneKeepIt) {
  struct Case {
    guint keyval;
    GdkModifierType state;
    bool linux_names;
    bool keeps;
  };
  const auto none = GdkModifierType(0);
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
  GtkEditable* text = gtk_editable_get_delegate(GTK_EDITABLE(entry));
  int position = 3;
  gtk_editable_insert_text(text, ":", 1, &position);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())));
  EXPECT_NE(*balloon.hide_timer, 0u);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "report");
  gtk_editable_insert_text(text, "x", 1, &position);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "repxort");

  balloon.dismiss();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())));
  EXPECT_EQ(*balloon.hide_timer, 0u);
  balloon.dismiss();  // twice: nothing

  // Leaving the screen dismisses it too.
  gtk_editable_insert_text(text, "?", 1, &position);
  ASSERT_TRUE(gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())));
  gtk_widget_set_visible(entry, FALSE);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(balloon.popover.get())));
  EXPECT_EQ(*balloon.hide_timer, 0u);
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
