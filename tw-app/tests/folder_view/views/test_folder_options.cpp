// The option pair of the Folder Options dialog and the edge children of flow boxes.
#include <gtest/gtest.h>

#include "tw-app/window/folder_options/folder_options.hpp"

namespace tw {
namespace {

// Builds small widget trees without a window and checks two helpers on them. One appends two check
// buttons to a box, indented when a heading is given; the other returns the first or last child of
// a flow box. Each test owns its outer container and releases it at the end, which frees the
// children too.
TEST(FolderOptions, OptionPairsAreIndentedUnderTheirHeadingAndKeepTheirAccessKeys) {
  for (bool with_heading : {false, true}) {
    GtkWidget* box = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    GtkWidget* heading = with_heading ? gtk_label_new("Click items as follows") : nullptr;
    if (heading != nullptr) gtk_box_append(GTK_BOX(box), heading);
    auto [single, dbl] = append_option_pair(
        {"_Single-click to open an item (point to select)", "_Double-click to open an item (single-click to select)"},
        heading, GTK_BOX(box));
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(single)), box);
    EXPECT_EQ(gtk_widget_get_next_sibling(GTK_WIDGET(single)), GTK_WIDGET(dbl)) << "in the order of the labels";
    for (GtkCheckButton* b : {single, dbl}) {
      // The indent depends on the heading alone: 16 under one, none without.
      EXPECT_EQ(gtk_widget_get_margin_start(GTK_WIDGET(b)), with_heading ? 16 : 0);
      EXPECT_TRUE(gtk_check_button_get_use_underline(b));
      EXPECT_FALSE(gtk_check_button_get_active(b));
    }
    EXPECT_STREQ(gtk_check_button_get_label(single), "_Single-click to open an item (point to select)");
    g_object_unref(box);
  }
}

TEST(FolderOptions, FlowBoxEdgeChildren) {
  GtkWidget* flow = g_object_ref_sink(gtk_flow_box_new());
  // An empty flow box has no edge, so both ends give an empty reference instead of failing.
  EXPECT_FALSE(flow_box_edge_child(GTK_FLOW_BOX(flow), false));
  EXPECT_FALSE(flow_box_edge_child(GTK_FLOW_BOX(flow), true));
  gtk_flow_box_append(GTK_FLOW_BOX(flow), gtk_label_new("one"));
  Ref<GtkFlowBoxChild> only = flow_box_edge_child(GTK_FLOW_BOX(flow), false);
  ASSERT_TRUE(only);
  // A single child is the first and the last at once.
  EXPECT_EQ(flow_box_edge_child(GTK_FLOW_BOX(flow), true).get(), only.get());
  gtk_flow_box_append(GTK_FLOW_BOX(flow), gtk_label_new("two"));
  gtk_flow_box_append(GTK_FLOW_BOX(flow), gtk_label_new("three"));
  EXPECT_EQ(flow_box_edge_child(GTK_FLOW_BOX(flow), false).get(), only.get());
  // The flag true asks for the last child, which is index 2 of three.
  EXPECT_EQ(flow_box_edge_child(GTK_FLOW_BOX(flow), true).get(), gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(flow), 2));
  g_object_unref(flow);
}

}  // namespace
}  // namespace tw
