/*
 * Makes a window transient for another client's window once its surface exists, decides whether it
 * should be modal, and builds text rows for a drop-down. The attachment data belongs to the signal
 * connection, from which on_realize reads it. The row callbacks get their button-or-list flag as
 * user data, so setup and bind must be connected with the same value.
 */
#include "tw-app/window/picker/picker_pieces.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/base/sandbox.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

namespace tw {

namespace {

struct Attach {
  std::string handle;
  bool modal = false;
  // May be null; otherwise shared with the caller and only ever set to true.
  std::shared_ptr<bool> attached;
  // Known only after connecting, so it is filled in then; on_realize disconnects itself with it.
  gulong handler = 0;
};

void on_realize(GtkWidget* widget, gpointer data) {
  auto* attach = static_cast<Attach*>(data);
  // Once: the handler goes with its data.
  g_signal_handler_disconnect(widget, attach->handler);
#ifdef GDK_WINDOWING_WAYLAND
  if (!GTK_IS_WINDOW(widget)) return;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface == nullptr || !GDK_IS_WAYLAND_TOPLEVEL(surface)) return;
  // The running emission still holds the closure, so attach outlives the disconnect above until
  // this handler returns.
  if (gdk_wayland_toplevel_set_transient_for_exported(GDK_WAYLAND_TOPLEVEL(surface), attach->handle.c_str())) {
    gtk_window_set_modal(GTK_WINDOW(widget), attach->modal);
    if (attach->attached) *attach->attached = true;
  } else {
    g_warning("The compositor cannot attach the dialog to its caller's window (no xdg-foreign)");
  }
#else
  (void)widget;
#endif
}

void setup_row(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (GPOINTER_TO_INT(data) != 0) {
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // Equal width and maximum keep the requested width the same for short and long names.
    gtk_label_set_width_chars(GTK_LABEL(label), 24);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 24);
  }
  gtk_list_item_set_child(item, label);
}

// Rows are recycled, so text and tooltip are set on each bind, replacing those of the previous
// item.
void bind_row(GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
  GObject* object = static_cast<GObject*>(gtk_list_item_get_item(item));
  GtkWidget* label = gtk_list_item_get_child(item);
  if (!GTK_IS_STRING_OBJECT(object) || label == nullptr || !GTK_IS_LABEL(label)) return;
  const char* text = gtk_string_object_get_string(GTK_STRING_OBJECT(object));
  gtk_label_set_text(GTK_LABEL(label), text);
  if (GPOINTER_TO_INT(data) != 0) tw::set_tooltip_text(label, text);
}

}  // namespace

void attach_picker_on_realize(GtkWindow* window, std::string handle, bool modal, std::shared_ptr<bool> attached) {
  auto* attach = new Attach{std::move(handle), modal, std::move(attached), 0};
  // The destroy notify also frees the data when the window goes away without ever being realized.
  attach->handler = g_signal_connect_data(window, "realize", G_CALLBACK(on_realize), attach,
                                          +[](gpointer data, GClosure*) { delete static_cast<Attach*>(data); },
                                          GConnectFlags(0));
}

bool picker_modal(bool modal_on_gnome) {
  if (modal_on_gnome || running_in_flatpak()) return true;
  // A setting that cannot be read counts as a desktop that does not attach dialogs.
  Ref<GSettings> mutter = settings_if_installed("org.gnome.mutter");
  // g_settings_get_boolean aborts on a key missing from the schema, so the key is checked first.
  if (!settings_have_key(mutter.get(), "attach-modal-dialogs")) return true;
  // Inverted: with the setting on and modal_on_gnome false, the result is false.
  return !g_settings_get_boolean(mutter.get(), "attach-modal-dialogs");
}

GtkListItemFactory* file_type_row_factory(bool button) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(setup_row), GINT_TO_POINTER(button ? 1 : 0));
  g_signal_connect(factory, "bind", G_CALLBACK(bind_row), GINT_TO_POINTER(button ? 1 : 0));
  // The caller receives the new factory's reference.
  return factory;
}

}  // namespace tw
