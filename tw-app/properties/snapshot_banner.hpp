// The banner under the command bar while a tab shows a snapshot of an earlier version.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_SNAPSHOT_BANNER (tw_snapshot_banner_get_type())
G_DECLARE_FINAL_TYPE(TwSnapshotBanner, tw_snapshot_banner, TW, SNAPSHOT_BANNER, GtkWidget)
G_END_DECLS

namespace tw {

class SnapshotBanner {
 public:
  static TwSnapshotBanner* create();
  static GtkLabel* text(TwSnapshotBanner* part);
};

}  // namespace tw
