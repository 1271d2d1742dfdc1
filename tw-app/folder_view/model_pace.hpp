// PacedRows (GObject type TwPacedRows): the list a pane's selection holds, passing its source
// through. A change that would replace many of the first rows at once is spread over a few
// main-loop turns instead: GTK 4.18's list views build a row for every new item among the
// ~200 they keep and tear one down for every item that leaves, at well over half a
// millisecond a row, so one such change held the main loop for 100-200 ms. Until it has caught
// up, the first rows show what they showed, a few of them replaced each turn; items further
// down follow their source at once. Main thread only.
#pragma once

#include <gio/gio.h>

G_BEGIN_DECLS
#define TW_TYPE_PACED_ROWS (tw_paced_rows_get_type())
G_DECLARE_FINAL_TYPE(TwPacedRows, tw_paced_rows, TW, PACED_ROWS, GObject)
G_END_DECLS

namespace tw::paced_rows {

// The first rows kept in step by turns, and how many rows may come and go in one turn: at
// 0.6-1 ms a row built, a turn stays near 20-30 ms, and it still fills a window's rows.
inline constexpr guint kHeadRows = 256;
inline constexpr guint kRowsPerTurn = 32;

[[nodiscard]] TwPacedRows* create(GListModel* source);  // a new reference
// Follows `source` from now on, as if all of the old source's items had been replaced by it.
void set_source(TwPacedRows* self, GListModel* source);
[[nodiscard]] GListModel* source(TwPacedRows* self);
// Follows `copy`, a list of the very items the source holds now in its order, without telling
// any change: the rows stay as they are while the source goes through steps unseen.
void hold_on_copy(TwPacedRows* self, GListModel* copy);
// While on, a large change is spread over turns. Turned off, it stays on until the rows have
// caught up, so a change begun under it is not finished in one turn after all. Off, small
// changes and removals pass straight through, but a change that brings more than a turn's
// rows into the first ones still comes by turns, after the rows it replaces have gone.
void set_paced(TwPacedRows* self, bool on);
// Whether the rows still differ from the source.
[[nodiscard]] bool catching_up(TwPacedRows* self);
// Brings the rows in step at once, for a caller that needs the source's positions.
void catch_up_now(TwPacedRows* self);

}  // namespace tw::paced_rows
