#include "tw-app/window/search_box/search_box.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/part_widget/part_widget.hpp"

struct _TwSearchBox {
  GtkWidget parent_instance;
  GtkSearchEntry* entry;
};

G_DEFINE_FINAL_TYPE(TwSearchBox, tw_search_box, GTK_TYPE_WIDGET)

namespace {
}  // namespace

static void tw_search_box_init(TwSearchBox* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  self->entry = GTK_SEARCH_ENTRY(gtk_search_entry_new());
  gtk_search_entry_set_search_delay(self->entry, 120);
  gtk_widget_set_hexpand(GTK_WIDGET(self->entry), TRUE);
  const std::string placeholder = tw::translate("Search");
  gtk_search_entry_set_placeholder_text(self->entry, placeholder.c_str());
  const std::string label = tw::translate("Search filenames and paths");
  gtk_accessible_update_property(GTK_ACCESSIBLE(self->entry), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  gtk_widget_set_parent(GTK_WIDGET(self->entry), widget);
  // The search divider sets the width later; this is its room before that.
  gtk_widget_set_size_request(widget, 240, -1);
}

static void tw_search_box_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_search_box_parent_class)->dispose(object);
}

static void tw_search_box_class_init(TwSearchBoxClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_search_box_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "searchbox");
}

namespace tw {

GtkSearchEntry* SearchBox::entry(TwSearchBox* box) { return box->entry; }

bool SearchBox::has_search_text(TwSearchBox* box) {
  if (box == nullptr) return false;
  for (const char* c = gtk_editable_get_text(GTK_EDITABLE(box->entry)); c != nullptr && *c != '\0'; ++c)
    if (!g_ascii_isspace(*c)) return true;
  return false;
}

}  // namespace tw
