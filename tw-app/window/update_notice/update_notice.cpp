#include "tw-app/window/update_notice/update_notice.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/part_widget.hpp"

struct _TwUpdateNotice {
  GtkWidget parent_instance;
  GtkLabel* text;
};

G_DEFINE_FINAL_TYPE(TwUpdateNotice, tw_update_notice, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_update_notice_init(TwUpdateNotice* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  self->text = tw::append_part_label(widget, "", "text");
  gtk_widget_set_hexpand(GTK_WIDGET(self->text), TRUE);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_update_notice_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_update_notice_parent_class)->dispose(object);
}

static void tw_update_notice_class_init(TwUpdateNoticeClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_update_notice_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "updatenotice");
}

namespace tw {

TwUpdateNotice* UpdateNotice::create() { return TW_UPDATE_NOTICE(g_object_new(TW_TYPE_UPDATE_NOTICE, nullptr)); }
GtkLabel* UpdateNotice::text(TwUpdateNotice* part) { return part->text; }

}  // namespace tw
