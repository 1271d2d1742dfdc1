// The widgets of a pane's empty page: what a pane shows instead of its items for a failed or
// specially empty location, with the technical details folded and a "Try again" button bound
// to refresh. What each kind of page says is filled in by the pane's pages.
#pragma once

#include <gtk/gtk.h>

namespace tw {

// A selectable label reached by the keyboard shows no selection the person did not make.
void attach_pointer_selection_guard(GtkLabel* label);

struct EmptyPage {
  GtkBox* root = nullptr;
  GtkImage* icon = nullptr;
  GtkLabel* title = nullptr;
  GtkLabel* message = nullptr;
  GtkExpander* details = nullptr;  // its child is a label
  GtkButton* retry = nullptr;

  // The widgets are owned by `root`, which the caller places in the pane.
  [[nodiscard]] static EmptyPage create();
};

}  // namespace tw
