#include "tw-app/tooltip_text/tooltip_text.hpp"

namespace tw {

namespace {

bool same_text(const char* a, const char* b) { return g_strcmp0(a, b) == 0; }

bool inside(GtkWidget* widget, GtkWidget* ancestor) {
  return widget != nullptr && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

// GTK looks the pointer up only for a shown widget, and finds a tooltip to update only in a
// window that has a surface. So a widget is hidden while its tooltip changes when it is in no
// window (alone, or in a box of a part being built), or in a window not yet realized as the
// plain child of a box (hiding a box's child
// changes nothing else there, while a stack or a notebook would show another page) that holds
// neither the window's focus nor its default (hiding those would clear them). A native
// widget (a popover) would map when shown again.
bool quiet(GtkWidget* widget) {
  if (!gtk_widget_get_visible(widget) || GTK_IS_NATIVE(widget)) return false;
  GtkWidget* parent = gtk_widget_get_parent(widget);
  GtkRoot* root = gtk_widget_get_root(widget);
  if (parent == nullptr) return root == nullptr;
  // A part still being built, in no window yet, holds no focus and no default.
  if (root == nullptr) return GTK_IS_BOX(parent) && !gtk_widget_get_realized(widget);
  if (root == nullptr || !GTK_IS_WINDOW(root) || gtk_widget_get_realized(GTK_WIDGET(root))) return false;
  if (G_OBJECT_TYPE(parent) != GTK_TYPE_BOX) return false;
  return !inside(gtk_root_get_focus(root), widget) && !inside(gtk_window_get_default_widget(GTK_WINDOW(root)), widget);
}

template <typename Set>
void set_quietly(GtkWidget* widget, const Set& set) {
  if (!quiet(widget)) {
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
