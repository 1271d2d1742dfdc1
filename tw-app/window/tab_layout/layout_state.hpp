// The instance of TwTabLayout, shared by the packing and the live code of the row.
#pragma once

#include <gtk/gtk.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "tw-app/window/tab_layout/live.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

struct Slide {
  GtkWidget* widget = nullptr;
  double offset = 0;
  gint64 start = 0;
  gint64 duration = 0;
};

struct LiveLayout {
  // The widgets are held so that a placeholder taken out of the row stays valid until the end.
  std::vector<Ref<GtkWidget>> order;
  std::vector<Slide> slides;
  std::optional<std::vector<Ref<GtkWidget>>> base_order;
  double drag_x = 0;
  double last_reorder_x = -std::numeric_limits<double>::infinity();
  Ref<GtkWidget> dragged;
  bool settling = false;
  bool lifted = false;
  GWeakRef tick_row;
  guint tick = 0;
  LayoutCompletion completion;

  LiveLayout() { g_weak_ref_init(&tick_row, nullptr); }
  LiveLayout(const LiveLayout&) = delete;
  LiveLayout& operator=(const LiveLayout&) = delete;
  ~LiveLayout() { g_weak_ref_clear(&tick_row); }
};

struct PointerHold {
  double x = 0;
  double fraction = 0;
};

struct LayoutCells {
  std::unique_ptr<LiveLayout> live;
  std::optional<PointerHold> pointer_hold;
};

// Shown x of every widget of the live order for a row of `row_width` at `now`.
std::vector<double> live_shown_positions(TwTabLayout* layout, const LiveLayout& live, double row_width, gint64 now);

}  // namespace tw

struct _TwTabLayout {
  GtkLayoutManager parent_instance;
  tw::LayoutCells* cells;
  int natural_tab_width;
  int tab_width;
};
