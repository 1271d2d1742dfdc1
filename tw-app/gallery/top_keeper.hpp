// Keeps a view scrolled to the top while items arrive: a list that is at its top when new
// items come in stays there for the next two painted frames, however the rows settle.
// Hook: the photo gallery owns this keeper and adds its own canvas's adjustment; this least
// form serves the folder pane's details and grid views.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

class TopKeeper {
 public:
  // `widget` gives the frame clock and outlives the keeper; `active` names the adjustment of
  // the view shown now.
  TopKeeper(GtkWidget* widget, std::function<GtkAdjustment*()> active);
  ~TopKeeper();
  TopKeeper(const TopKeeper&) = delete;
  TopKeeper& operator=(const TopKeeper&) = delete;

  void watch_items(GListModel* model);
  void watch_adjustment(GtkAdjustment* adjustment);
  [[nodiscard]] bool keeping() const { return keeping_; }
  // An explicit scroll ends keeping the view at the top.
  void stop();

 private:
  void items_changed();
  void adjustment_moved(GtkAdjustment* adjustment);
  void end_frame_watch();

  GtkWidget* widget_;
  std::function<GtkAdjustment*()> active_;
  std::vector<Connection> connections_;
  bool keeping_ = false;
  int frames_ = 0;
  guint tick_ = 0;
  guint idle_ = 0;
  Ref<GtkAdjustment> idle_adjustment_;
};

}  // namespace tw
