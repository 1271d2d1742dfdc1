#include "tw-app/tooltip_text/tooltip_text.hpp"

namespace tw {

namespace {

bool same_text(const char* a, const char* b) { return g_strcmp0(a, b) == 0; }

// GTK looks the pointer up only for a shown widget: a widget with no parent and in no window
// is hidden while its tooltip changes. A native widget (a popover) would map when shown
// again, and a child's visibility is its parent's business, so those take GTK's own road.
bool loose(GtkWidget* widget) {
  return gtk_widget_get_parent(widget) == nullptr && gtk_widget_get_root(widget) == nullptr &&
         !GTK_IS_NATIVE(widget) && gtk_widget_get_visible(widget);
}

template <typename Set>
void set_quietly(GtkWidget* widget, const Set& set) {
  if (!loose(widget)) {
    set();
    return;
  }
  // The widget ends shown, as it began; its two visibility notifications fold into one.
  g_object_freeze_notify(G_OBJECT(widget));
  gtk_widget_set_visible(widget, FALSE);
  set();
  gtk_widget_set_visible(widget, TRUE);
  g_object_thaw_notify(G_OBJECT(widget));
}

}  // namespace

void set_tooltip_text(GtkWidget* widget, const char* text) {
  if (widget == nullptr) return;
  if (same_text(gtk_widget_get_tooltip_text(widget), text)) {
    // GTK keeps the text's escaped form as the markup: unchanged only if that matches too.
    char* escaped = text != nullptr ? g_markup_escape_text(text, -1) : nullptr;
    const bool same = same_text(gtk_widget_get_tooltip_markup(widget), escaped);
    g_free(escaped);
    if (same) return;
  }
  set_quietly(widget, [&] { gtk_widget_set_tooltip_text(widget, text); });
}

void set_tooltip_markup(GtkWidget* widget, const char* markup) {
  if (widget == nullptr) return;
  if (same_text(gtk_widget_get_tooltip_markup(widget), markup)) return;
  set_quietly(widget, [&] { gtk_widget_set_tooltip_markup(widget, markup); });
}

}  // namespace tw
