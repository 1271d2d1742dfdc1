// The one way this program makes a drag source.
#pragma once

#include <gtk/gtk.h>

namespace tw {

// A new drag source (the caller owns it, as with gtk_drag_source_new) that stays alive for a
// moment after each press. GTK's drag source starts a short timer at every press and keeps only
// the newest: the second press of a double click orphans the first timer, which clears the
// newest's record when it fires, so the newest is not stopped when the source is freed. A
// source freed within that moment (its window closed, its view replaced by the double click
// itself) was written to after it was gone.
[[nodiscard]] GtkDragSource* new_drag_source();

}  // namespace tw
