// The saved searches of every window of the process: the list the navigation pane shows and the
// three file operations (load, add, forget) on saved-searches.json. Each operation runs on GLib's
// worker pool under one process-wide lock and takes its serial number under it, so a higher
// number is a later state of the file; only a newer list than the one applied is taken over.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "tw-core/search/saved.hpp"

typedef struct _TwAppContext TwAppContext;

namespace tw {

struct SavedSearchList {
  std::vector<SavedSearch> list;
  std::uint64_t applied_serial = 0;
  // Takes over the list of the operation with this serial when it is newer than the one applied;
  // true when what is listed changed.
  bool take_over(std::uint64_t serial, std::vector<SavedSearch> newer);
};

// The context's list (empty until loaded).
SavedSearchList& saved_search_list(TwAppContext* context);

// Once at start; a failure says nothing.
void load_saved_searches(TwAppContext* context);
// `reply` hears none on success, else the error's text (not when the context is gone).
void add_saved_search(TwAppContext* context, SavedSearch search, std::function<void(std::optional<std::string>)> reply);
// A failure is logged.
void forget_saved_search(TwAppContext* context, SavedSearch search);

}  // namespace tw
