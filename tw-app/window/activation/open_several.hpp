// Several items opened at once: each by its own kind, not all through the default application.
// Archive members open through the archive opener, folders are navigated to, web links are
// followed and other files open in their applications; no program is asked about here. Items of
// the Recent place open through the file behind them, looked up one after the other so that
// everything opens in selection order.
#pragma once

#include <vector>

#include "tw-core/entry/entry.hpp"

namespace tw {

class BrowserWindow;

void open_entries(BrowserWindow& window, std::vector<Entry> entries);
// Starts the opening of one of them and returns at once; an item that cannot be opened is skipped.
void open_one_of_several(BrowserWindow& window, const Entry& entry);

}  // namespace tw
