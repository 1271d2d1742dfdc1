// The row kit of properties pages: rows in order, and captions and values read as one.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <ctime>
#include <string>

#include "tw-app/properties/property_rows.hpp"

namespace tw {
namespace {

// Builds rows with the row kit's helpers and checks where each lands, what text it shows and what
// a screen reader would hear. Placement is read back through row_of, which gives -1 unless the
// grid fills in a row. The spoken label goes through reads_as, which reports a mismatch as a test
// failure and also returns false. The last two tests need no widgets and check the wording
// functions directly.
int row_of(GtkGrid* grid, GtkWidget* child) {
  int row = -1;
  gtk_grid_query_child(grid, child, nullptr, &row, nullptr, nullptr);
  return row;
}

bool reads_as(GtkWidget* widget, const std::string& text) {
  // Null means the label matched; otherwise it is an allocated message, freed below. g_free
  // accepts null, so both paths share the one call.
  char* error =
      gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str());
  const bool ok = error == nullptr;
  if (!ok) ADD_FAILURE() << error;
  g_free(error);
  return ok;
}

TEST(PropertyRows, RowsFillInOrderAndReadAsOne) {
  PropertiesRows rows = new_properties_rows();
  // No parent takes this grid, so the test sinks the floating reference and owns it until the
  // unref at the end.
  g_object_ref_sink(rows.grid);
  GtkLabel* type = new_value_label(rows, "Type", "Text document");
  GtkLabel* place = new_selectable_value_label(rows, "Location", "/home/u");
  GtkWidget* choice = gtk_drop_down_new_from_strings((const char*[]){"One", "Two", nullptr});
  GtkLabel* caption = new_field_caption(rows, "Opens with", choice);
  PropertiesRows shared = rows;  // another holder goes on from the same counter
  GtkLabel* size = new_value_label(shared, "Size", "1 KB");
  EXPECT_EQ(row_of(rows.grid, GTK_WIDGET(type)), 0);
  EXPECT_EQ(row_of(rows.grid, GTK_WIDGET(place)), 1);
  EXPECT_EQ(row_of(rows.grid, choice), 2);
  EXPECT_EQ(row_of(rows.grid, GTK_WIDGET(size)), 3);
  EXPECT_STREQ(gtk_label_get_text(caption), "Opens with:");

  EXPECT_TRUE(reads_as(GTK_WIDGET(type), "Type: Text document"));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(type)), "Text document");
  EXPECT_EQ(gtk_label_get_ellipsize(type), PANGO_ELLIPSIZE_END);
  EXPECT_TRUE(gtk_label_get_wrap(place));
  gtk_label_set_text(place, "/srv/data");
  EXPECT_TRUE(reads_as(GTK_WIDGET(place), "Location: /srv/data")) << "follows a later change";
  // A control is labelled by its caption, which keeps its own role.
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(caption)), GTK_ACCESSIBLE_ROLE_LABEL);
  EXPECT_EQ(gtk_test_accessible_has_relation(GTK_ACCESSIBLE(choice), GTK_ACCESSIBLE_RELATION_LABELLED_BY), TRUE);
  g_object_unref(rows.grid);
}

TEST(PropertyRows, GridRowsShowNotProvidedForAnEmptyValue) {
  PropertyGrid grid = new_property_grid();
  g_object_ref_sink(grid.grid);
  GtkLabel* owner = add_property_grid_row(grid, "Owner", "");
  GtkLabel* group = add_property_grid_row(grid, "Group", "staff");
  EXPECT_STREQ(gtk_label_get_text(owner), "Not provided");
  EXPECT_EQ(row_of(grid.grid, GTK_WIDGET(group)), 1);
  EXPECT_TRUE(reads_as(GTK_WIDGET(group), "Group, staff")) << "a name without a colon";
  g_object_unref(grid.grid);
}

// Blanks after the caption are dropped first. A caption ending in a colon or question mark is then
// joined by a space, another by a comma and a space, and a blank one leaves the value alone.
TEST(PropertyRows, AccessibleTextJoinsCaptionAndValue) {
  struct Case {
    const char* caption;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"Size:", "4 KB", "Size: 4 KB"},
      {"Size: \t", "4 KB", "Size: 4 KB"},
      {"Owner", "root", "Owner, root"},
      {"", "alone", "alone"},
      {"   ", "alone", "alone"},
      {"Größe\xEF\xBC\x9A", "4 KB", "Größe\xEF\xBC\x9A 4 KB"},
      {"Done?", "yes", "Done? yes"},
  };
  for (const Case& c : cases) EXPECT_EQ(row_accessible_text(c.caption, c.value), c.expected) << c.caption;
}

// A missing time and a negative one both count as not provided, while 0 is a real date, the start
// of 1970, and so is worded as a date other than today.
TEST(PropertyRows, DatesAreWordedFromToday) {
  EXPECT_EQ(format_date_or_not_provided(std::nullopt), "Not provided");
  EXPECT_EQ(format_date_or_not_provided(-1), "Not provided");
  EXPECT_TRUE(format_date_or_not_provided(std::int64_t(std::time(nullptr))).starts_with("Today, "));
  EXPECT_FALSE(format_date_or_not_provided(0).starts_with("Today"));
}

}  // namespace
}  // namespace tw
