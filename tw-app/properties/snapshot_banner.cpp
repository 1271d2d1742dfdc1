/*
 * A hidden-by-default banner made of a clock glyph, a heading, a detail text and a read-only
 * reminder. Only the detail text changes after construction: show() fills it and reveals the
 * banner, or hides the banner when given nothing.
 */
#include "tw-app/properties/snapshot_banner.hpp"

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-core/i18n/catalogue.hpp"

// Only the label that changes later is kept, as a borrowed pointer; the other children are reached
// through the widget tree.
struct _TwSnapshotBanner {
  GtkWidget parent_instance;
  GtkLabel* text;
};

G_DEFINE_FINAL_TYPE(TwSnapshotBanner, tw_snapshot_banner, GTK_TYPE_WIDGET)

static void tw_snapshot_banner_init(TwSnapshotBanner* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_add_css_class(widget, "snapshot-banner");
  GtkWidget* glyph = tw::new_glyph_image("Clock", 16);
  gtk_widget_set_parent(glyph, widget);
  tw::append_part_label(widget, tw::translate("Previous version").c_str(), "snapshot-heading");
  self->text = tw::append_part_label(widget, "", "text");
  // Short of room, the reminder gives way: the snapshot's date is what tells versions apart.
  GtkLabel* safety =
      tw::append_part_label(widget, tw::translate("Read-only in Tidewell · Restore a copy to edit").c_str(), "note");
  gtk_widget_add_css_class(GTK_WIDGET(safety), "snapshot-safety");
  // Takes the spare width and sets its text against the far end. Ellipsizing lets it shrink well
  // below its full text, which leaves the room to the detail label.
  gtk_widget_set_hexpand(GTK_WIDGET(safety), TRUE);
  gtk_label_set_xalign(safety, 1);
  gtk_label_set_ellipsize(safety, PANGO_ELLIPSIZE_END);
  gtk_widget_set_visible(widget, FALSE);
}

// The children were parented by hand, so they must be released before the parent class disposes
// the widget.
static void tw_snapshot_banner_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_snapshot_banner_parent_class)->dispose(object);
}

static void tw_snapshot_banner_class_init(TwSnapshotBannerClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_snapshot_banner_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "snapshotbanner");
  // Set on the class, so the banner as a whole is the status region, not one of its labels.
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_STATUS);
}

namespace tw {

TwSnapshotBanner* SnapshotBanner::create() { return TW_SNAPSHOT_BANNER(g_object_new(TW_TYPE_SNAPSHOT_BANNER, nullptr)); }
GtkLabel* SnapshotBanner::text(TwSnapshotBanner* part) { return part->text; }

// The text is replaced before the banner becomes visible, so an earlier snapshot's detail does not
// show. Without a value the old text stays in the hidden label.
void SnapshotBanner::show(TwSnapshotBanner* part, const std::optional<SnapshotBannerText>& text) {
  if (text) {
    gtk_label_set_text(part->text, text->detail.c_str());
    gtk_widget_set_tooltip_text(GTK_WIDGET(part->text), text->tooltip.c_str());
  }
  gtk_widget_set_visible(GTK_WIDGET(part), text.has_value());
}

}  // namespace tw
