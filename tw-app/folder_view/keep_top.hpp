// A scrolled list that shows its very top stays there while rows arrive above the first
// visible one: for two painted frames after each change of the model, a scroll position that
// leaves the top is put back to 0. A user who scrolled down keeps the position. A held top
// stays however many frames pass, until it is let go or the user scrolls, clicks or types in
// the widget.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <span>

namespace tw {

using VerticalAdjustmentGetter = std::function<GtkAdjustment*()>;

struct KeepTop;

// A handle on one installed watch; it does not keep the watch alive.
class KeepTopControl {
 public:
  KeepTopControl() = default;
  explicit KeepTopControl(std::weak_ptr<KeepTop> state) : state_(std::move(state)) {}
  [[nodiscard]] bool keeping() const;
  // An explicit scroll (a restored position, a scroll to an item) ends the keeping.
  void stop() const;
  // Keeps the top from now on, whatever changes, until `release` or the user's own input.
  void hold() const;
  // Ends a hold: the top is kept for two more painted frames, so the last change is laid out.
  void release() const;

 private:
  std::weak_ptr<KeepTop> state_;
};

// Lives as long as the connected objects. The user's input that ends a hold is watched in
// `input_area` (by default `widget`).
KeepTopControl install_keep_top(GtkWidget* widget, GListModel* model, std::span<GtkAdjustment* const> adjustments,
                                VerticalAdjustmentGetter vertical, GtkWidget* input_area = nullptr);

}  // namespace tw
