// Once per start: the transfers an earlier run left unfinished are asked about one at a time
// (Resume, Discard, Inspect folder, Forget or Later), then the leftovers that no journal
// accounts for are listed.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/transfer/unfinished.hpp"

namespace tw {

// One interrupted transfer with the items it still has to do.
struct UnfinishedQuestion {
  UnfinishedTransfer transfer;
  std::vector<std::string> pending;
};

// The items whose positions are not settled, in order; for a move only those still at their
// source (an item counts as gone only when it is not found). Blocking.
[[nodiscard]] std::vector<std::string> pending_items(const journal::Record& record);

// Asks, once the main loop turns, over the application's active browser window, and ends
// without a word when there is none; later calls of the process do nothing.
void unfinished_operations_task(GtkApplication* application);
// The same over one window, each time it is called.
void ask_unfinished_operations(TwBrowserWindow* window);

}  // namespace tw
