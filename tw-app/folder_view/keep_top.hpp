// A scrolled list that shows its very top stays there while rows arrive above the first
// visible one: for two painted frames after each change of the model, a scroll position that
// leaves the top is put back to 0. A user who scrolled down keeps the position.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <span>

namespace tw {

using VerticalAdjustmentGetter = std::function<GtkAdjustment*()>;

// Lives as long as the connected objects.
void install_keep_top(GtkWidget* widget, GListModel* model, std::span<GtkAdjustment* const> adjustments,
                      VerticalAdjustmentGetter vertical);

}  // namespace tw
