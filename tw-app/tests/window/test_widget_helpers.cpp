// The This PC cell and tile builders, the network emblem boxes, and the home tiles' Properties key.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/window/widget_helpers/widget_helpers.hpp"

namespace tw {
namespace {

// Checks widget builders by the properties of what they return, without showing a window, and then
// a key handler by the action it fires. New widgets start with a floating reference, so the first
// test sinks each one it checks and releases it when done. The second test uses a plain window
// with its own "win" action group in place of a browser window, so the address the handler sends
// lands in a vector the test can compare.
bool has_classes(GtkWidget* widget, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (!gtk_widget_has_css_class(widget, name)) return false;
  return true;
}

TEST(WidgetHelpers, ThisPcNumberCellTileBoxAndNetworkEmblem) {
  GtkLabel* number = GTK_LABEL(g_object_ref_sink(new_pc_number_label(64)));
  EXPECT_TRUE(has_classes(GTK_WIDGET(number), {"pc-cell-text", "pc-cell", "pc-number"}));
  EXPECT_STREQ(gtk_label_get_label(number), "");
  EXPECT_EQ(gtk_label_get_ellipsize(number), PANGO_ELLIPSIZE_END);
  EXPECT_TRUE(gtk_label_get_single_line_mode(number));
  EXPECT_FLOAT_EQ(gtk_label_get_xalign(number), 1.0f);
  int width = 0, height = 0;
  gtk_widget_get_size_request(GTK_WIDGET(number), &width, &height);
  EXPECT_EQ(width, 64);
  // -1 is what GTK reports when no height was requested: the builder fixes the width alone.
  EXPECT_EQ(height, -1);
  g_object_unref(number);

  GtkWidget* icon = gtk_image_new();
  GtkWidget* name = gtk_label_new("Disk");
  GtkBox* lines = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkWidget* capacity = gtk_label_new("9 GB free");
  // The capacity line goes in before the tile is built, so the checks below can tell whether the
  // name is put ahead of it or after it.
  gtk_box_append(lines, capacity);
  // Owning the tile is enough for its parts: the boxes hold the icon, the name and the lines, and
  // the one unref below lets go of them all.
  GtkBox* tile = GTK_BOX(g_object_ref_sink(pc_tile_box(icon, name, lines)));
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(tile)), GTK_ORIENTATION_HORIZONTAL);
  EXPECT_EQ(gtk_box_get_spacing(tile), 7);
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(tile)), icon);
  EXPECT_EQ(gtk_widget_get_last_child(GTK_WIDGET(tile)), GTK_WIDGET(lines));
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(lines)), name);  // the name before what was there
  EXPECT_EQ(gtk_widget_get_next_sibling(name), capacity);
  EXPECT_EQ(gtk_widget_get_valign(icon), GTK_ALIGN_CENTER);
  EXPECT_EQ(gtk_widget_get_valign(GTK_WIDGET(lines)), GTK_ALIGN_CENTER);
  EXPECT_TRUE(gtk_widget_get_hexpand(GTK_WIDGET(lines)));
  g_object_unref(tile);

  NetworkEmblem emblem = new_network_emblem();
  for (auto [box, css] : {std::pair{emblem.stem, "network-stem"}, std::pair{emblem.bar, "network-bar"}}) {
    g_object_ref_sink(box);
    EXPECT_TRUE(GTK_IS_BOX(box));
    EXPECT_TRUE(gtk_widget_has_css_class(box, css));
    EXPECT_EQ(gtk_widget_get_halign(box), GTK_ALIGN_CENTER);
    // The presentation role marks the box as decoration, with no meaning of its own for a screen
    // reader.
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(box)), GTK_ACCESSIBLE_ROLE_PRESENTATION);
    g_object_unref(box);
  }
}

TEST(WidgetHelpers, HomeTilePropertiesGoesToTheFirstSelectedTileWithAnAddress) {
  GtkWidget* window = gtk_window_new();
  GSimpleActionGroup* group = g_simple_action_group_new();
  GSimpleAction* action = g_simple_action_new("properties-of", G_VARIANT_TYPE_STRING);
  std::vector<std::string> asked;
  // The plus sign turns the lambda into a plain function pointer that G_CALLBACK can cast. It
  // cannot capture, so the vector comes in as the user data.
  g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
                     static_cast<std::vector<std::string>*>(data)->push_back(g_variant_get_string(parameter, nullptr));
                   }), &asked);
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
  // GTK looks up "win." actions through a widget's ancestors, so a group on the window also serves
  // the flow box inside it.
  gtk_widget_insert_action_group(window, "win", G_ACTION_GROUP(group));
  GtkFlowBox* flow = GTK_FLOW_BOX(gtk_flow_box_new());
  gtk_flow_box_set_selection_mode(flow, GTK_SELECTION_MULTIPLE);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(flow));
  std::vector<HomePinTile> tiles(3);
  const char* locations[] = {"file:///a", "", "file:///c"};
  for (int i = 0; i < 3; ++i) {
    tiles[i].location = locations[i];
    tiles[i].child = GTK_FLOW_BOX_CHILD(gtk_flow_box_child_new());
    gtk_flow_box_append(flow, GTK_WIDGET(tiles[i].child));
  }
  // This child is in the flow box but not in tiles, so it can be selected without having an
  // address to look up.
  GtkFlowBoxChild* stray = GTK_FLOW_BOX_CHILD(gtk_flow_box_child_new());
  gtk_flow_box_append(flow, GTK_WIDGET(stray));

  struct Case {
    const char* name;
    std::vector<GtkFlowBoxChild*> select;
    std::optional<std::string> asked;  // none: the key is left to others
  };
  const Case cases[] = {
      {"nothing selected", {}, std::nullopt},
      {"a tile without an address", {tiles[1].child}, std::nullopt},
      {"a child without a record", {stray}, std::nullopt},
      {"the first of two", {tiles[2].child, tiles[0].child}, "file:///a"},
      {"one tile", {tiles[2].child}, "file:///c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gtk_flow_box_unselect_all(flow);
    for (GtkFlowBoxChild* child : c.select) gtk_flow_box_select_child(flow, child);
    asked.clear();
    EXPECT_EQ(home_tile_properties(GTK_WIDGET(flow), tiles), c.asked.has_value());
    // Comparing the whole vector also catches a second activation, or one sent although the
    // handler returned false.
    EXPECT_EQ(asked, c.asked ? std::vector<std::string>{*c.asked} : std::vector<std::string>{});
  }
  // The first tile has an address and is selected, so false here can come only from the widget
  // that was passed.
  gtk_flow_box_select_child(flow, tiles[0].child);
  EXPECT_FALSE(home_tile_properties(GTK_WIDGET(window), tiles));  // not the flow box
  gtk_window_destroy(GTK_WINDOW(window));
  // The action map and the window took references of their own; these two are the ones the test
  // got from the constructors.
  g_object_unref(action);
  g_object_unref(group);
}

}  // namespace
}  // namespace tw
