// The speed graph in a transfer panel's details: rendered into a texture at the device's pixel
// scale in colours read from the stylesheet, again only when its data, size or colours change.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

G_BEGIN_DECLS
#define TW_TYPE_SPEED_GRAPH (tw_speed_graph_get_type())
G_DECLARE_FINAL_TYPE(TwSpeedGraph, tw_speed_graph, TW, SPEED_GRAPH, GtkWidget)
G_END_DECLS

namespace tw {

class SpeedGraph {
 public:
  static TwSpeedGraph* create();
  // The speed (bytes per second and its text) when known, and the progress.
  static void set_progress(TwSpeedGraph* graph, const std::optional<std::pair<std::uint64_t, std::string>>& speed,
                           double fraction);
  static void reset(TwSpeedGraph* graph);
  // Renders again at the next allocation (the paused colours).
  static void mark_dirty(TwSpeedGraph* graph);
  // How many textures it has rendered.
  static unsigned renders(TwSpeedGraph* graph);
  static GtkLabel* label(TwSpeedGraph* graph);
};

}  // namespace tw
