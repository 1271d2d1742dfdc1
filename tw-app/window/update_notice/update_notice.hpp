// The notice that a newer release of the program exists, over the files at the top right. It
// shows only what the update service offers; it never checks for updates itself.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "tw-app/update/updates.hpp"

G_BEGIN_DECLS
#define TW_TYPE_UPDATE_NOTICE (tw_update_notice_get_type())
G_DECLARE_FINAL_TYPE(TwUpdateNotice, tw_update_notice, TW, UPDATE_NOTICE, GtkWidget)
G_END_DECLS

namespace tw {

class BrowserWindow;

// "Tidewell {latest} is ready to install. You have {current}." or "... is available. ...".
std::string update_notice_text(const UpdateOffer& offer);

class UpdateNotice {
 public:
  static TwUpdateNotice* create();
  static GtkLabel* text(TwUpdateNotice* part);
  static GtkButton* primary_button(TwUpdateNotice* part);
  static GtkButton* later_button(TwUpdateNotice* part);
  static GtkButton* close_button(TwUpdateNotice* part);
  // Shows, replaces or (for none) hides the offer; the same offer again changes nothing.
  static void show(TwUpdateNotice* part, const std::optional<UpdateOffer>& offer);
  static const std::optional<UpdateOffer>& shown_offer(TwUpdateNotice* part);
  // The buttons: the primary one opens the update dialog, "Later" and the close button put the
  // release aside for good. The handlers hold the notice and the window weakly.
  static void connect_buttons(TwUpdateNotice* part, BrowserWindow& window);
};

}  // namespace tw
