// The arrow keys an items view answers itself: the first Up or Down after a listing in the
// details view, and Up and Down through the rows of a plain icon or tile grid, keeping the column
// the focus came from.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

// Where Up or Down goes from the focused position of a details view that listed with nothing
// selected: the row above or below, kept inside the n items (none when there are none).
[[nodiscard]] std::optional<guint> first_arrow_target(guint from, guint count, bool down);

struct GridColumnMove {
  guint target = 0;
  std::uint32_t column = 0;
};
// Up or Down from position p of a grid of c columns and n items, with the column to keep when
// the remembered one applies; none at the first or last row.
[[nodiscard]] std::optional<GridColumnMove> plain_grid_target(guint p, guint count, guint columns,
                                                              std::optional<std::uint32_t> kept, bool down);

// Up or Down in the details view when the listing left an arrow pending at the focused position;
// true when the key moved the focus.
bool first_arrow_after_listing(TwFolderPane* pane, GtkWidget* view, guint pending,
                               guint keyval, GdkModifierType modifiers);
// Up or Down without modifiers in an icon or tile grid without groups; true when the key was its
// own (also at the first or last row, where nothing moves).
bool plain_grid_key_pressed(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view, guint keyval,
                            GdkModifierType modifiers);

}  // namespace tw
