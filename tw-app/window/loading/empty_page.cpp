#include "tw-app/window/loading/empty_page.hpp"

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

using WeakLabel = WeakObject<GtkLabel>;

Ref<GtkLabel> label_of(gpointer weak) {
  Ref<GtkLabel> label = static_cast<WeakLabel*>(weak)->lock();
  if (!label) g_debug("Failed to upgrade `label`");
  return label;
}

void drop_weak_label(gpointer weak, GClosure*) { delete static_cast<WeakLabel*>(weak); }

}  // namespace

void attach_pointer_selection_guard(GtkLabel* label) {
  // A selectable label selects all its text when the keyboard reaches it; that is undone
  // unless the person clicked into it.
  GtkEventController* enter = gtk_event_controller_focus_new();
  g_signal_connect_data(enter, "enter", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer weak) {
                          Ref<GtkLabel> held = label_of(weak);
                          if (!held) return;
                          g_idle_add_full(
                              G_PRIORITY_DEFAULT_IDLE,
                              +[](gpointer data) -> gboolean {
                                Ref<GtkLabel> shown = label_of(data);
                                if (shown && gtk_widget_has_focus(GTK_WIDGET(shown.get())) &&
                                    !gtk_widget_has_css_class(GTK_WIDGET(shown.get()), "selected-by-pointer"))
                                  gtk_label_select_region(shown.get(), 0, 0);
                                return G_SOURCE_REMOVE;
                              },
                              new WeakLabel(held.get()), +[](gpointer data) { drop_weak_label(data, nullptr); });
                        }),
                        new WeakLabel(label), drop_weak_label, GConnectFlags(0));
  gtk_widget_add_controller(GTK_WIDGET(label), enter);
  GtkGesture* press = gtk_gesture_click_new();
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect_data(press, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer weak) {
                          if (Ref<GtkLabel> held = label_of(weak))
                            gtk_widget_add_css_class(GTK_WIDGET(held.get()), "selected-by-pointer");
                        }),
                        new WeakLabel(label), drop_weak_label, GConnectFlags(0));
  gtk_widget_add_controller(GTK_WIDGET(label), GTK_EVENT_CONTROLLER(press));
  GtkEventController* leave = gtk_event_controller_focus_new();
  g_signal_connect_data(leave, "leave", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer weak) {
                          if (Ref<GtkLabel> held = label_of(weak))
                            gtk_widget_remove_css_class(GTK_WIDGET(held.get()), "selected-by-pointer");
                        }),
                        new WeakLabel(label), drop_weak_label, GConnectFlags(0));
  gtk_widget_add_controller(GTK_WIDGET(label), leave);
}

EmptyPage EmptyPage::create() {
  EmptyPage page;
  page.root = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 12));
  gtk_widget_add_css_class(GTK_WIDGET(page.root), "empty-state");
  gtk_widget_set_halign(GTK_WIDGET(page.root), GTK_ALIGN_CENTER);
  gtk_widget_set_valign(GTK_WIDGET(page.root), GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(GTK_WIDGET(page.root), TRUE);
  page.icon = GTK_IMAGE(gtk_image_new());
  gtk_image_set_pixel_size(page.icon, 44);
  page.title = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_wrap(page.title, TRUE);
  gtk_label_set_justify(page.title, GTK_JUSTIFY_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(page.title), "empty-title");
  page.message = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_wrap(page.message, TRUE);
  gtk_label_set_justify(page.message, GTK_JUSTIFY_CENTER);
  gtk_label_set_max_width_chars(page.message, 65);
  attach_pointer_selection_guard(page.message);
  page.details = GTK_EXPANDER(gtk_expander_new(translate_in_context("error", "Details").c_str()));
  GtkWidget* details_text = gtk_label_new(nullptr);
  gtk_label_set_selectable(GTK_LABEL(details_text), TRUE);
  gtk_label_set_wrap(GTK_LABEL(details_text), TRUE);
  gtk_label_set_wrap_mode(GTK_LABEL(details_text), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(details_text), 65);
  gtk_label_set_xalign(GTK_LABEL(details_text), 0);
  gtk_widget_add_css_class(details_text, "dim-label");
  attach_pointer_selection_guard(GTK_LABEL(details_text));
  gtk_expander_set_child(page.details, details_text);
  gtk_widget_set_halign(GTK_WIDGET(page.details), GTK_ALIGN_CENTER);
  page.retry = GTK_BUTTON(gtk_button_new_with_label(translate("Try again").c_str()));
  gtk_actionable_set_action_name(GTK_ACTIONABLE(page.retry), "win.refresh");
  gtk_widget_set_halign(GTK_WIDGET(page.retry), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(page.retry), "bordered");
  for (GtkWidget* w : {GTK_WIDGET(page.icon), GTK_WIDGET(page.title), GTK_WIDGET(page.message),
                       GTK_WIDGET(page.details), GTK_WIDGET(page.retry)})
    gtk_box_append(page.root, w);
  gtk_widget_set_visible(GTK_WIDGET(page.details), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(page.retry), FALSE);
  return page;
}

}  // namespace tw
