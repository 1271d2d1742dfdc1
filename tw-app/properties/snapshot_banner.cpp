#include "tw-app/properties/snapshot_banner.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/part_widget/part_widget.hpp"

struct _TwSnapshotBanner {
  GtkWidget parent_instance;
  GtkLabel* text;
};

G_DEFINE_FINAL_TYPE(TwSnapshotBanner, tw_snapshot_banner, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_snapshot_banner_init(TwSnapshotBanner* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  self->text = tw::append_part_label(widget, "", "text");
  gtk_widget_set_hexpand(GTK_WIDGET(self->text), TRUE);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_snapshot_banner_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_snapshot_banner_parent_class)->dispose(object);
}

static void tw_snapshot_banner_class_init(TwSnapshotBannerClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_snapshot_banner_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "snapshotbanner");
}

namespace tw {

TwSnapshotBanner* SnapshotBanner::create() { return TW_SNAPSHOT_BANNER(g_object_new(TW_TYPE_SNAPSHOT_BANNER, nullptr)); }
GtkLabel* SnapshotBanner::text(TwSnapshotBanner* part) { return part->text; }

}  // namespace tw
