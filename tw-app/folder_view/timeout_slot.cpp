/*
 * Cancels a stored GLib timeout; the id must still name a live source.
 */
#include "tw-app/folder_view/timeout_slot.hpp"

namespace tw {

void cancel_timeout_slot(TimeoutSlot& slot) {
  if (slot) g_source_remove(*slot);
  slot.reset();
}

}  // namespace tw
