#include "tw-app/window/search_box/search_box.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

#include <string>
#include "tw-app/part_widget/part_widget.hpp"

struct _TwSearchBox {
  GtkWidget parent_instance;
  GtkSearchEntry* entry;
  GtkImage* magnifier;
  std::string* placeholder;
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
  // The entry asks for no width of its own: the box's width decides.
  GtkText* text = nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self->entry)); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_TEXT(child)) text = GTK_TEXT(child);
  if (text != nullptr) {
    gtk_text_set_propagate_text_width(text, FALSE);
    gtk_editable_set_width_chars(GTK_EDITABLE(text), 1);
    gtk_editable_set_max_width_chars(GTK_EDITABLE(text), 1);
  }
  gtk_widget_set_parent(GTK_WIDGET(self->entry), widget);
  // The box shows its magnifier at the right end, in place of the entry's leading one.
  if (GtkWidget* first = gtk_widget_get_first_child(GTK_WIDGET(self->entry)); first != nullptr && GTK_IS_IMAGE(first))
    gtk_widget_set_visible(first, FALSE);
  self->magnifier = GTK_IMAGE(gtk_image_new_from_icon_name("system-search-symbolic"));
  gtk_image_set_pixel_size(self->magnifier, 15);
  gtk_widget_set_halign(GTK_WIDGET(self->magnifier), GTK_ALIGN_CENTER);
  gtk_widget_set_valign(GTK_WIDGET(self->magnifier), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(self->magnifier), "glyph");
  gtk_widget_add_css_class(GTK_WIDGET(self->magnifier), "search-icon");
  gtk_accessible_update_property(GTK_ACCESSIBLE(self->magnifier), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
  gtk_widget_set_parent(GTK_WIDGET(self->magnifier), widget);
  gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(widget, FALSE);
  gtk_widget_add_css_class(widget, "search-wrap");
  self->placeholder = new std::string();
  // The search divider sets the width later; this is its room before that.
  gtk_widget_set_size_request(widget, 240, -1);
}

static void tw_search_box_finalize(GObject* object) {
  delete TW_SEARCH_BOX(object)->placeholder;
  G_OBJECT_CLASS(tw_search_box_parent_class)->finalize(object);
}

static void tw_search_box_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_search_box_parent_class)->dispose(object);
}

static void tw_search_box_class_init(TwSearchBoxClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_search_box_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_search_box_finalize;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "searchbox");
}

namespace tw {

GtkSearchEntry* SearchBox::entry(TwSearchBox* box) { return box->entry; }
GtkImage* SearchBox::magnifier(TwSearchBox* box) { return box->magnifier; }

void SearchBox::set_text(TwSearchBox* box, const std::string& text) {
  gtk_editable_set_text(GTK_EDITABLE(box->entry), text.c_str());
}

void SearchBox::set_placeholder(TwSearchBox* box, const std::string& title) {
  *box->placeholder = translate_format("Search {title}", {{"title", title}});
  gtk_search_entry_set_placeholder_text(box->entry, box->placeholder->c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(box->entry), GTK_ACCESSIBLE_PROPERTY_LABEL, box->placeholder->c_str(), -1);
}

const std::string& SearchBox::placeholder(TwSearchBox* box) { return *box->placeholder; }

bool SearchBox::has_search_text(TwSearchBox* box) {
  if (box == nullptr) return false;
  for (const char* c = gtk_editable_get_text(GTK_EDITABLE(box->entry)); c != nullptr && *c != '\0'; ++c)
    if (!g_ascii_isspace(*c)) return true;
  return false;
}

}  // namespace tw
