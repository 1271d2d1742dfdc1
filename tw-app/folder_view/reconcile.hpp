// Folds a fresh listing into the store a pane already shows: unchanged items stay the same
// objects, changed ones are replaced in place, vanished runs go in one splice each and new
// items are appended, so views keep selection, focus and scroll position.
#pragma once

#include <gio/gio.h>

#include <vector>

#include "tw-core/entry/entry.hpp"

namespace tw {

void reconcile_store(GListStore* store, std::vector<Entry> fresh);

}  // namespace tw
