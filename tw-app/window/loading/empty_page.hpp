// The pane's note page: what a pane shows instead of its items for an empty folder or a failed
// listing, with the technical details folded and a "Try again" button bound to refresh.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "tw-core/entry/listing.hpp"

namespace tw {

struct EmptyPage {
  GtkBox* root = nullptr;
  GtkImage* icon = nullptr;
  GtkLabel* title = nullptr;
  GtkLabel* message = nullptr;
  GtkExpander* details = nullptr;
  GtkButton* retry = nullptr;

  // The widgets are owned by `root`, which the caller places in the pane.
  [[nodiscard]] static EmptyPage create();
  // Hook: the folder pane will own what its note page says; this is the listing's part of it.
  void fill(std::string_view address, const ListingResult& outcome);
};

}  // namespace tw
