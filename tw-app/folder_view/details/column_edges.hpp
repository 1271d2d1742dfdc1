// The pointer's side of the details column widths (column_edges.cpp).
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
typedef struct _TwDetailsView TwDetailsView;
G_END_DECLS

namespace tw {

// A drag on the line after a title resizes that column (its limits snap a width below its
// minimum back), a double click on the line fits it, and the resize cursor shows over it.
void install_column_edges(TwDetailsView* view);

}  // namespace tw
