// The notice that an update of the program is ready, over the files at the top right.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_UPDATE_NOTICE (tw_update_notice_get_type())
G_DECLARE_FINAL_TYPE(TwUpdateNotice, tw_update_notice, TW, UPDATE_NOTICE, GtkWidget)
G_END_DECLS

namespace tw {

class UpdateNotice {
 public:
  static TwUpdateNotice* create();
  static GtkLabel* text(TwUpdateNotice* part);
};

}  // namespace tw
