/*
 * A one-line widget with a status label and one button, moved through its states by static
 * functions: created hidden, then running, cancelling and finished. The button triggers the same
 * window action in each state, so the action's handler has to tell cancelling from dismissing.
 * These functions do not hide the strip again; that is left to the caller.
 */
#include "tw-app/properties/size_scan_strip.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/part_widget/part_widget.hpp"

// Both pointers are borrowed: the children belong to the widget tree and go away in dispose.
struct _TwSizeScanStrip {
  GtkWidget parent_instance;
  GtkLabel* text;
  GtkButton* button;
};

G_DEFINE_FINAL_TYPE(TwSizeScanStrip, tw_size_scan_strip, GTK_TYPE_WIDGET)

static void tw_size_scan_strip_init(TwSizeScanStrip* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_add_css_class(widget, "size-scan");
  // Built with g_object_new because gtk_label_new takes no accessible role; the status role lets
  // assistive technology announce text changes.
  self->text = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(self->text), "text");
  gtk_widget_set_parent(GTK_WIDGET(self->text), widget);
  gtk_widget_set_hexpand(GTK_WIDGET(self->text), TRUE);
  gtk_widget_set_halign(GTK_WIDGET(self->text), GTK_ALIGN_FILL);
  gtk_label_set_xalign(self->text, 0);
  gtk_label_set_ellipsize(self->text, PANGO_ELLIPSIZE_END);
  self->button = tw::append_part_button(widget, tw::translate("Cancel scan").c_str(), "bordered");
  gtk_widget_set_valign(GTK_WIDGET(self->button), GTK_ALIGN_CENTER);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(self->button), "win.cancel-size-scan");
  gtk_widget_set_visible(widget, FALSE);
}

// A plain GtkWidget subclass must unparent its own children before it is finalized, so this comes
// before the parent's dispose.
static void tw_size_scan_strip_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_size_scan_strip_parent_class)->dispose(object);
}

static void tw_size_scan_strip_class_init(TwSizeScanStripClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_size_scan_strip_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "sizescanstrip");
}

namespace tw {

TwSizeScanStrip* SizeScanStrip::create() { return TW_SIZE_SCAN_STRIP(g_object_new(TW_TYPE_SIZE_SCAN_STRIP, nullptr)); }
GtkLabel* SizeScanStrip::text(TwSizeScanStrip* part) { return part->text; }
GtkButton* SizeScanStrip::button(TwSizeScanStrip* part) { return part->button; }

// Undoes what an earlier scan left: the "Dismiss" label and the insensitive button. The text is
// not touched, so the caller sets it through text().
void SizeScanStrip::show_running(TwSizeScanStrip* part) {
  gtk_button_set_label(part->button, translate("Cancel scan").c_str());
  gtk_widget_set_sensitive(GTK_WIDGET(part->button), TRUE);
  gtk_widget_set_visible(GTK_WIDGET(part), TRUE);
}

void SizeScanStrip::show_cancelling(TwSizeScanStrip* part) {
  gtk_label_set_text(part->text, translate("Cancelling size scan…").c_str());
  // Prevents a second cancel request while the first is being carried out; show_running or
  // show_finished turns the button on again.
  gtk_widget_set_sensitive(GTK_WIDGET(part->button), FALSE);
}

void SizeScanStrip::show_finished(TwSizeScanStrip* part, const std::string& text) {
  gtk_label_set_text(part->text, text.c_str());
  gtk_button_set_label(part->button, translate("Dismiss").c_str());
  gtk_widget_set_sensitive(GTK_WIDGET(part->button), TRUE);
  gtk_widget_set_visible(GTK_WIDGET(part), TRUE);
}

}  // namespace tw
