// TwCellInscription: the text cell of the details view. It is a GtkInscription in every way (text,
// overflow, alignment, chars and lines, the "label" node), except that it remembers what an
// inscription measures for a given font and settings and hands that to every other cell with the
// same, instead of each new cell working the font's metrics out again from a sample text: its size
// does not depend on its text, only on whether it has one.
// Main thread only.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_CELL_INSCRIPTION (tw_cell_inscription_get_type())
GType tw_cell_inscription_get_type(void) G_GNUC_CONST;
#define TW_IS_CELL_INSCRIPTION(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), TW_TYPE_CELL_INSCRIPTION))
G_END_DECLS

namespace tw {

// An empty cell inscription.
GtkWidget* cell_inscription_new();

// How many measures the shared sizes answered and how many went to GtkInscription itself.
struct CellInscriptionCounts {
  unsigned long shared = 0;
  unsigned long measured = 0;
};
CellInscriptionCounts cell_inscription_counts();

}  // namespace tw
