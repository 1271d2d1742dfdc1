// What the drag icon says while items hover a spot of the window ("Move to {place}" ...), and
// the scrolling of lists while the pointer rests near their top or bottom edge.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_drop/action.hpp"
#include "tw-app/window/file_drop/drop_plan.hpp"
#include "tw-app/window/file_drop/drag_icon.hpp"

namespace tw {

class BrowserWindow;
struct DropSpot;

// Facts about the dragged items of the current item drag, kept while its generation holds.
struct DraggedItemsFacts {
  std::optional<std::string> source_folder;  // the one parent folder of every item
  bool from_recycle_bin = false;             // an item lies directly in the recycle bin
  bool archive_copies = false;               // an item is a copy of an archive member
  bool operator==(const DraggedItemsFacts&) const = default;
};
[[nodiscard]] DraggedItemsFacts dragged_items_facts();
[[nodiscard]] DraggedItemsFacts dragged_items_facts_of(const std::vector<std::string>& uris);

// The label kind for an action code over a destination: Move, Copy, Link, or none.
[[nodiscard]] std::optional<DragHintKind> drop_label_kind(DropActionCode code, const DropDestination& destination,
                                                          const DraggedItemsFacts& facts);

// A local drag hovering a spot with a place to name.
struct DropHover {
  std::string place;
  DropDestination destination;
  WeakObject<GdkDrop> drop;
  DropActionCode code = DropActionCode::Refuse;
};
// The name a hint gives the spot: the sidebar's own name for its places and drives, the
// folder's or the bin's title elsewhere; none for pin positions, programs and new tabs.
[[nodiscard]] std::optional<std::string> drop_hint_place(BrowserWindow& window, const DropSpot& spot);
// The hint of a hover, or none; the default action of a plain drag onto a folder is worked out
// in the background first (no hint until it is known).
[[nodiscard]] std::optional<DragHint> drop_hint_content(BrowserWindow& window, const DropHover& hover);

// Run by the motion handler once the code is known: shows the hint of a local drag over a
// spot, or hides it.
void update_drop_hint(BrowserWindow& window, const std::optional<DropSpot>& spot, GdkDrop* drop, DropActionCode code);
// The background default action for a folder and drop came back.
void finish_default_hint(BrowserWindow& window, GdkDrop* drop, const std::string& folder, DropActionCode code);
// The pointer left: no hover, no hint, no autoscroll.
void end_drop_hover(BrowserWindow& window);

// Pixels per 30 ms tick for a pointer at `y` in a scroller `height` high: up to 24 within 40
// pixels of either edge (negative upwards), none in a scroller of 80 pixels or less.
[[nodiscard]] double autoscroll_speed(double y, double height);
// One decision at a motion at `y` over `widget`, for `scroller` or else the widget's own or
// nearest scroller above it.
void autoscroll_step(BrowserWindow& window, GtkWidget* widget, double y, GtkWidget* scroller = nullptr);
void stop_autoscroll(BrowserWindow& window);
// The scroller autoscrolling now and its speed (for tests).
[[nodiscard]] GtkScrolledWindow* autoscroll_scroller(BrowserWindow& window);
[[nodiscard]] std::optional<double> autoscroll_current_speed(BrowserWindow& window);

}  // namespace tw
