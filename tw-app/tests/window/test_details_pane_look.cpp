// The details pane as the stylesheets lay it out: its buttons and heading keep clear of the
// rows next to them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/pane_details.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

// In pixels, shared by both tests. It is a float so that it compares directly with graphene's
// float coordinates.
constexpr float kLeastGap = 8;

// Gives the widget's box in root's coordinates, so widgets with different parents can be compared.
// When GTK cannot relate the two, the expectation fails and the zeroed rectangle is returned, so
// the caller carries on with an empty box at 0,0.
graphene_rect_t bounds_in(GtkWidget* widget, GtkWidget* root) {
  graphene_rect_t r{};
  EXPECT_TRUE(gtk_widget_compute_bounds(widget, root, &r));
  return r;
}

// A pane alone in a program window of that size, shown.
TwDetailsPane* shown_pane(int width, int height, GtkWindow*& window) {
  // The window goes back through the reference parameter because the caller has to destroy it; GTK
  // itself holds a toplevel until then.
  window = GTK_WINDOW(gtk_window_new());
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
  gtk_window_set_default_size(window, width, height);
  auto* pane = TW_DETAILS_PANE(g_object_new(TW_TYPE_DETAILS_PANE, nullptr));
  gtk_window_set_child(window, GTK_WIDGET(pane));
  gtk_widget_set_visible(GTK_WIDGET(pane), TRUE);
  // Presenting only starts the showing: mapping and allocation come from later main loop turns, so
  // callers must wait before they measure.
  gtk_window_present(window);
  return pane;
}

TEST(DetailsPaneLook, ButtonsAndTheHeadingStandApartFromTheRows) {
  GtkWindow* window = nullptr;
  TwDetailsPane* pane = shown_pane(300, 900, window);
  DetailsSummary details;
  details.name = "meeting notes.txt";
  details.rows = {{"Type", "Text Document", "type"}, {"Size", "1.21 KB", "size"}, {"Modified", "Today", "modified"}};
  details.offer_share = true;
  DetailsPane::show_details(pane, details);
  DetailsPane::set_share_enabled(pane, true);
  const DetailsPane::Parts parts = DetailsPane::parts(pane);
  // Properties being mapped shows the pane is up, and a first child in the rows shows the details
  // have arrived. Without rows, the gaps around them would say nothing.
  ASSERT_TRUE(testing::wait_for(
      [&] {
        return gtk_widget_get_mapped(GTK_WIDGET(parts.properties_button)) &&
               gtk_widget_get_first_child(GTK_WIDGET(parts.rows)) != nullptr;
      },
      3000));
  // A mapped widget may still be waiting for its final allocation, so the loop runs a little
  // longer before positions are read.
  test::spin_for(200);
  GtkWidget* root = GTK_WIDGET(window);
  ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(parts.share_button)));
  ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(parts.details_heading)));
  // Top to bottom: the name, Share, the heading, the rows, Properties.
  const std::pair<GtkWidget*, GtkWidget*> neighbours[] = {
      {parts.title_row, GTK_WIDGET(parts.share_button)},
      {GTK_WIDGET(parts.share_button), GTK_WIDGET(parts.details_heading)},
      {GTK_WIDGET(parts.details_heading), GTK_WIDGET(parts.rows)},
      {GTK_WIDGET(parts.rows), GTK_WIDGET(parts.properties_button)},
  };
  // The gap runs from the upper widget's bottom to the lower one's top: a box at y 100 that is 30
  // high ends at 130, so the next must begin at 138 or lower. Overlapping boxes give a negative
  // gap and fail too.
  for (const auto& [above, below] : neighbours) {
    const graphene_rect_t a = bounds_in(above, root), b = bounds_in(below, root);
    EXPECT_GE(b.origin.y - (a.origin.y + a.size.height), kLeastGap)
        << G_OBJECT_TYPE_NAME(above) << " above " << G_OBJECT_TYPE_NAME(below);
  }
  // The buttons hold their label off their own edges.
  for (GtkButton* button : {parts.share_button, parts.properties_button})
    EXPECT_GE(gtk_widget_get_height(GTK_WIDGET(button)), 28) << gtk_widget_get_name(GTK_WIDGET(button));
  gtk_window_destroy(window);
}


// Depth-first search that counts root itself and returns the first match, or null when there is
// none. Root must not be null.
GtkWidget* descendant_of_type(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = descendant_of_type(c, type)) return found;
  return nullptr;
}

// A video's controls lie whole inside the pane at its usual width, clear of both its edges.
TEST(DetailsPaneLook, AVideosControlsStandClearOfThePanesEdges) {
  const char* program = std::getenv("TW_PROGRAM");
  ASSERT_NE(program, nullptr);
  use_helper_program(program);
  const std::filesystem::path clip = std::filesystem::path(g_get_tmp_dir()) / "tw-pane-look-clip.webm";
  // GLib splits this line into arguments and starts the program without a shell, so each "!"
  // reaches gst-launch as it stands.
  const std::string make = "gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,width=320,height=240 ! "
                           "vp8enc ! webmmux ! filesink location=" + clip.string();
  gint status = 1;
  // A false return means the program never started; a nonzero status means it ran and failed.
  if (!g_spawn_command_line_sync(make.c_str(), nullptr, nullptr, &status, nullptr) || status != 0)
    TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the video");
  GtkWindow* window = nullptr;
  TwDetailsPane* pane = shown_pane(262, 700, window);
  GLibPtr<char> uri{g_filename_to_uri(clip.c_str(), nullptr, nullptr)};
  DetailsPane::set_media_target(pane, MediaTarget{MediaTarget::Playable{uri.get(), 0, true, false}});
  // The controls show over the picture while the pointer is on it; their room is the video's.
  GtkWidget* video = nullptr;
  GtkWidget* controls = nullptr;
  ASSERT_TRUE(testing::wait_for(
      [&] {
        // Looked up afresh on each poll, since the video may not be in the pane's tree yet. The
        // controls need only exist here, while the video must also have a width.
        video = descendant_of_type(GTK_WIDGET(pane), GTK_TYPE_VIDEO);
        controls = video != nullptr ? descendant_of_type(video, GTK_TYPE_MEDIA_CONTROLS) : nullptr;
        return controls != nullptr && gtk_widget_get_mapped(video) && gtk_widget_get_width(video) > 0;
      },
      10000));
  if (GtkWidget* revealer = gtk_widget_get_ancestor(controls, GTK_TYPE_REVEALER))
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), TRUE);
  // A revealer opens with an animation, and bounds taken halfway through it would not be the final
  // ones.
  test::spin_for(600);
  graphene_rect_t bar{}, room{};
  ASSERT_TRUE(gtk_widget_compute_bounds(controls, GTK_WIDGET(window), &bar));
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(pane), GTK_WIDGET(window), &room));
  int least = 0;
  // The -1 asks for the least width with no particular height in mind.
  gtk_widget_measure(controls, GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
  EXPECT_LE(least, gtk_widget_get_width(controls)) << "the controls are squeezed below their least width";
  EXPECT_GE(bar.origin.x - room.origin.x, kLeastGap) << "against the pane's left edge";
  // With a pane from 0 to 262 and a bar at 10 that is 240 wide, the gaps are 10 on the left and 12
  // on the right.
  EXPECT_GE(room.origin.x + room.size.width - (bar.origin.x + bar.size.width), kLeastGap)
      << "against the pane's right edge";
  // The pane is given no target before its window and the clip go away, so the file is deleted
  // last.
  DetailsPane::set_media_target(pane, std::nullopt);
  gtk_window_destroy(window);
  std::filesystem::remove(clip);
}

}  // namespace
}  // namespace tw
