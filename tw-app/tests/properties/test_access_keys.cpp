// Access keys chosen by letter, so that translated labels keep a working key.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "tw-app/properties/access_keys.hpp"

namespace tw {
namespace {

// The letter is matched without regard to case and its first occurrence gets the marker, so 's'
// marks the S that opens "Save As", not the last letter.
TEST(AccessKeys, MarkerGoesBeforeTheLetterOrIntoBrackets) {
  struct Case {
    const char* text;
    gunichar key;
    const char* expected;
  };
  // An underscore already in the text is doubled to stay literal: "my_file" with 'f' becomes
  // "my__" plus "_file". A letter not found is appended in upper case, even to an empty text,
  // which keeps the leading space.
  const Case cases[] = {
      {"Apply", 'a', "_Apply"},
      {"Save As", 's', "_Save As"},
      {"Read-only", 'o', "Read-_only"},
      {"Close", 'x', "Close (_X)"},
      {"my_file", 'f', "my___file"},
      {"Übersicht", U'ü', "_Übersicht"},
      {"", 'a', " (_A)"},
  };
  for (const Case& c : cases) EXPECT_EQ(mnemonic_text_for_key(c.text, c.key), c.expected) << c.text;
}

TEST(AccessKeys, StrippingMarkers) {
  // In "__x_y" the pair yields one literal underscore and the single one before y is dropped, as
  // is a lone one at the end.
  const std::pair<const char*, const char*> cases[] = {
      {"_Apply", "Apply"}, {"my__file", "my_file"}, {"end_", "end"}, {"plain", "plain"}, {"__x_y", "_xy"}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(strip_mnemonic_underscores(text), expected) << text;
}

TEST(AccessKeys, ControlsGetTheirKey) {
  GtkWidget* check = gtk_check_button_new_with_mnemonic("_Hidden");
  set_access_key_underlines(check, 'd');
  // The earlier marker goes; only the new one stays.
  EXPECT_STREQ(gtk_check_button_get_label(GTK_CHECK_BUTTON(check)), "Hi_dden");
  EXPECT_TRUE(gtk_check_button_get_use_underline(GTK_CHECK_BUTTON(check)));

  // Made without a mnemonic, this button starts with underlines off, so the helper has to switch
  // them on.
  GtkWidget* button = gtk_button_new_with_label("Apply");
  set_access_key_underlines(button, 'a');
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "_Apply");
  EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(button)));

  // The image comes first, so the search must pass over a child that is no label.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_append(GTK_BOX(box), gtk_image_new());
  GtkWidget* label = gtk_label_new("Change Icon");
  gtk_box_append(GTK_BOX(box), label);
  set_access_key_underlines(box, 'i');
  EXPECT_EQ(first_descendant_label(box), GTK_LABEL(label));
  EXPECT_STREQ(gtk_label_get_label(GTK_LABEL(label)), "Change _Icon");
  // The key must activate the box, since the label itself does nothing.
  EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(label)), box);
  EXPECT_EQ(gdk_keyval_to_lower(gtk_label_get_mnemonic_keyval(GTK_LABEL(label))), guint(GDK_KEY_i));

  GtkWidget* bare = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  set_access_key_underlines(bare, 'a');  // nothing to mark, nothing fails
  EXPECT_EQ(first_descendant_label(bare), nullptr);
  // Sinking claims each floating reference and the unref then frees the widget; the box takes its
  // image and label with it.
  for (GtkWidget* w : {check, button, box, bare}) g_object_unref(g_object_ref_sink(w));
}

}  // namespace
}  // namespace tw
