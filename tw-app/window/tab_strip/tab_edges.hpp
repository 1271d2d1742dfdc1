// The strip's painted decorations: a separator between neighbouring tabs that are neither
// active nor hovered, and the two flares that curve the active tab's foot into the row. A tab
// cannot draw outside itself, so the strip draws these over its row.
#pragma once

#include <graphene.h>
#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "tw-app/window/tab_strip/tab_strip.hpp"

namespace tw {

struct TabRect {
  graphene_rect_t bounds;  // strip coordinates
  bool active = false;
  bool hovered = false;
};

struct TabEdgePlaces {
  std::vector<graphene_point_t> separators;
  std::optional<graphene_point_t> start_flare;
  std::optional<graphene_point_t> end_flare;
};

// Where the edges go for the tabs (any order), inside the visible range [left, right].
TabEdgePlaces place_tab_edges(std::vector<TabRect> tabs, double left, double right, graphene_size_t separator,
                              graphene_size_t flare);

// The three edge widgets, parented to the strip outside its row.
void build_tab_edges(TwTabStrip* strip);
// Their sizes for the strip's allocation; they are drawn only by snapshot_tab_edges.
void allocate_tab_edges(TwTabStrip* strip);
void snapshot_tab_edges(TwTabStrip* strip, GtkSnapshot* snapshot);

}  // namespace tw
