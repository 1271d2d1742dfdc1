// The text a capture's hotspot takes from a widget's labels: the first label that is drawn and
// holds more than white space, trimmed of Unicode white space.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "tw-app/snapshot/widget_queries.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

TEST(FirstLabelText, TheFirstDrawnLabelWithTextTrimmedOfUnicodeWhiteSpace) {
  const struct {
    const char* what;
    const char* hidden;  // a label ahead of the others that is not shown
    const char* blank;   // then a shown label of only white space
    const char* shown;
    std::optional<std::string> text;
  } cases[] = {
      {"spaces and tabs", "Hidden", " \t ", "  Shown\t", "Shown"},
      {"no-break and ideographic spaces", "Hidden", "\u00a0\u3000", "\u2003Shown\u00a0", "Shown"},
      {"next line and vertical tab", "Hidden", "\u0085\v", "\u0085Shown\v", "Shown"},
      {"nothing but white space", "Hidden", " ", "\u0085", std::nullopt},
  };
  for (const auto& c : cases) {
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* hidden = gtk_label_new(c.hidden);
    gtk_widget_set_visible(hidden, FALSE);
    gtk_box_append(GTK_BOX(box), hidden);
    gtk_box_append(GTK_BOX(box), gtk_label_new(c.blank));
    gtk_box_append(GTK_BOX(box), gtk_label_new(c.shown));
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!gtk_widget_get_mapped(box) && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
    ASSERT_TRUE(gtk_widget_get_mapped(box)) << c.what;
    EXPECT_EQ(first_label_text(box), c.text) << c.what;
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

}  // namespace
}  // namespace tw
