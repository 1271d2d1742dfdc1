// The banner under the command bar while the active pane shows a folder of a snapshot: a glyph,
// "Previous version", which snapshot it is, and that it is read-only here.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "tw-core/versions/snapshot_banner.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SNAPSHOT_BANNER (tw_snapshot_banner_get_type())
G_DECLARE_FINAL_TYPE(TwSnapshotBanner, tw_snapshot_banner, TW, SNAPSHOT_BANNER, GtkWidget)
G_END_DECLS

namespace tw {

class SnapshotBanner {
 public:
  // Hidden until it has a snapshot to tell of.
  static TwSnapshotBanner* create();
  // The label that names the snapshot.
  static GtkLabel* text(TwSnapshotBanner* part);
  // Hides the banner for none; otherwise names the snapshot, with its tooltip, and shows it.
  // Hidden, it keeps its last text.
  static void show(TwSnapshotBanner* part, const std::optional<SnapshotBannerText>& text);
};

}  // namespace tw
