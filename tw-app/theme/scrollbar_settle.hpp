// Scroll bars change thickness over a short transition, but only once they have settled: a
// scrolled window marks its bars as overlay indicators when it is realised, after their style
// was first worked out, and with the transition on from the start every new window would
// animate each bar from its full to its thin thickness (and lay itself out again at every frame
// of it) while nobody can see the bar.
#pragma once

#include <gtk/gtk.h>

namespace tw {

// The style class that lets a scroll bar's thickness change over time (see main.css).
inline constexpr const char* kSettledScrollbarClass = "tw-settled";

// Watches every scroll bar of the process (once): each time a bar is mapped it loses the class
// and gets it back after the next frame that painted it, when its realised style is in place.
void settle_scrollbars_after_their_first_frame();

}  // namespace tw
