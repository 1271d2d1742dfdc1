// A cell that holds a pending GLib timeout, such as the folder pane's slow-click timer.
// Hook: the folder pane will own its timers; the window's input hooks cancel them here.
#pragma once

#include <glib.h>

#include <optional>

namespace tw {

using TimeoutSlot = std::optional<guint>;

// Removes the pending timeout, if any, and empties the cell.
void cancel_timeout_slot(TimeoutSlot& slot);

}  // namespace tw
