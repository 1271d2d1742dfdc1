/*
 * A GTK box widget that wraps a search entry and a magnifier taken from a template, with static
 * accessors for the rest of the window. The template is set up in init and adjusted in
 * constructed, where the entry's inner widgets are reached by walking its children. The
 * placeholder text is kept beside the entry so it can be read back.
 */
#include "tw-app/window/search_box/search_box.hpp"

#include "tw-app/dialog/frame.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/glyph_widget.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/plural.hpp"

#include <string>

// GObject allocates this struct as plain memory and runs no C++ constructors, so the string is
// held by pointer, created in init and deleted in finalize. The two widgets belong to the template
// and are not freed by hand.
struct _TwSearchBox {
  GtkBox parent_instance;
  GtkSearchEntry* entry;
  GtkImage* magnifier;
  std::string* placeholder;
};

G_DEFINE_FINAL_TYPE(TwSearchBox, tw_search_box, GTK_TYPE_BOX)

static void tw_search_box_init(TwSearchBox* self) {
  gtk_widget_init_template(GTK_WIDGET(self));
  // No width of its own: the search divider gives it one, down to the stylesheet's least.
  self->placeholder = new std::string();
}

// Runs after init, so the template's children already exist and can be translated and given icons.
static void tw_search_box_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_search_box_parent_class)->constructed(object);
  auto* self = TW_SEARCH_BOX(object);
  tw::translate_template_tree(GTK_WIDGET(self), "search-box.ui");
  GtkWidget* entry = GTK_WIDGET(self->entry);
  // The entry's text widget would still ask for the width of its text.
  for (GtkWidget* child = gtk_widget_get_first_child(entry); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_TEXT(child)) gtk_text_set_propagate_text_width(GTK_TEXT(child), FALSE);
  // The box shows its magnifier at the right end, in place of the entry's leading one.
  if (GtkWidget* first = gtk_widget_get_first_child(entry); first != nullptr && GTK_IS_IMAGE(first))
    gtk_widget_set_visible(first, FALSE);
  // The entry's last child is its clear button; it gets the app's own icon. The type checks leave
  // the entry as it is if its inner children are of another kind.
  if (GtkWidget* last = gtk_widget_get_last_child(entry); last != nullptr && GTK_IS_IMAGE(last))
    tw::set_icon_image(GTK_IMAGE(last), "Cancel", 16);
  tw::set_icon_image(self->magnifier, "Search", 15);
}

// The string goes here and not in dispose, because dispose can run more than once and the
// accessors may still be called between the two.
static void tw_search_box_finalize(GObject* object) {
  delete TW_SEARCH_BOX(object)->placeholder;
  G_OBJECT_CLASS(tw_search_box_parent_class)->finalize(object);
}

// Lets go of the template's children before the parent class disposes of the box itself.
static void tw_search_box_dispose(GObject* object) {
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_SEARCH_BOX);
  G_OBJECT_CLASS(tw_search_box_parent_class)->dispose(object);
}

static void tw_search_box_class_init(TwSearchBoxClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_search_box_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_search_box_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_search_box_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_css_name(widget_class, "searchbox");
  // Registers the type beforehand, so that the template can name it when it is built.
  g_type_ensure(TW_TYPE_GLYPH_IMAGE);
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/search-box.ui");
  // The field names double as the ids looked up in the template, so renaming one means renaming it
  // in the template too.
  gtk_widget_class_bind_template_child(widget_class, TwSearchBox, entry);
  gtk_widget_class_bind_template_child(widget_class, TwSearchBox, magnifier);
}

namespace tw {

GtkSearchEntry* SearchBox::entry(TwSearchBox* box) { return box->entry; }
GtkImage* SearchBox::magnifier(TwSearchBox* box) { return box->magnifier; }

void SearchBox::set_text(TwSearchBox* box, const std::string& text) {
  gtk_editable_set_text(GTK_EDITABLE(box->entry), text.c_str());
}

// With the title "Music" the untranslated text is "Search Music". The entry's placeholder is not
// read out as a name, so the same text is set as the accessible label; the -1 ends the property
// list.
void SearchBox::set_placeholder(TwSearchBox* box, const std::string& title) {
  *box->placeholder = translate_format("Search {title}", {{"title", title}});
  gtk_search_entry_set_placeholder_text(box->entry, box->placeholder->c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(box->entry), GTK_ACCESSIBLE_PROPERTY_LABEL, box->placeholder->c_str(), -1);
}

// The reference follows later changes: after another set_placeholder it reads as the new text.
const std::string& SearchBox::placeholder(TwSearchBox* box) { return *box->placeholder; }

// Looks at the entry's text at this moment, so it is already true while the delayed
// "search-changed" is still to come.
bool SearchBox::has_search_text(TwSearchBox* box) {
  if (box == nullptr) return false;
  const char* text = gtk_editable_get_text(GTK_EDITABLE(box->entry));
  // Trimmed as the search trims it: a box of no-break or ideographic spaces searches nothing.
  return text != nullptr && !trim_white_space(text).empty();
}

}  // namespace tw
