// The small card at the top right of a window that offers one action: the update notice and the
// star prompt both use it.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace tw {

struct NoticeCard {
  GtkBox* card = nullptr;
  GtkLabel* text = nullptr;
  GtkButton* primary = nullptr;
  GtkButton* secondary = nullptr;
  GtkButton* close = nullptr;

  // Builds the card into the host (which it leaves hidden, at the top right, labelled by the
  // title); `glyph` becomes the card's first child.
  static NoticeCard build(GtkWidget* host, GtkWidget* glyph, std::string_view title);
};

}  // namespace tw
