// The row of breadcrumbs: a chevron at its start, then the crumbs that fit. When the first
// crumbs do not fit, a « button takes the chevron's place. Its minimum width is 0, so a long
// path never widens the window. The address bar adds and replaces the crumbs.
#pragma once

#include <gtk/gtk.h>

#include <vector>

G_BEGIN_DECLS
#define TW_TYPE_CRUMB_STRIP (tw_crumb_strip_get_type())
G_DECLARE_FINAL_TYPE(TwCrumbStrip, tw_crumb_strip, TW, CRUMB_STRIP, GtkWidget)
G_END_DECLS

namespace tw {

class CrumbStrip {
 public:
  static GtkWidget* root_button(TwCrumbStrip* strip);
  static GtkWidget* overflow_button(TwCrumbStrip* strip);
  // The children after the overflow button, in order.
  static std::vector<GtkWidget*> crumb_children(TwCrumbStrip* strip);
  // The child-visible buttons, in order (the chevron or «, then the shown crumbs).
  static std::vector<GtkWidget*> visible_buttons(TwCrumbStrip* strip);
  // Crumbs come before the first child: « stands at the start however many children fit.
  static void set_has_earlier(TwCrumbStrip* strip, bool earlier);
};

// A button with the one style class whose Down key, with no modifier held, clicks it.
GtkWidget* crumb_button(const char* css_class);

}  // namespace tw
