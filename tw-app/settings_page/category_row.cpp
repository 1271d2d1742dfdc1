/*
 * Implements the sidebar row of a settings category: a glyph, a translated title and a count of
 * matches. GObject makes the row from a template, and CategoryRow::create then dresses it from a
 * table indexed by the category and sets the category once. Rows are therefore to be made through
 * create, since a row made with g_object_new alone has no category.
 */
#include "tw-app/settings_page/category_row.hpp"

#include <array>
#include <optional>

#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-core/i18n/catalogue.hpp"

// GObject allocates this struct filled with zeros and runs no C++ constructors, so matches starts
// at 0. The parent instance must stay the first member.
struct _TwCategoryRow {
  GtkListBoxRow parent_instance;
  GtkImage* glyph;
  GtkLabel* title;
  std::optional<tw::SettingsCategory> category;
  std::size_t matches;
};

G_DEFINE_FINAL_TYPE(TwCategoryRow, tw_category_row, GTK_TYPE_LIST_BOX_ROW)

namespace {

struct CategoryLook {
  const char* style_class;
  const char* name;
  int icon;
};
using tw::mark_translatable;
// In the order of the categories.
constexpr std::array<CategoryLook, 9> kLooks{{
    {"category-general", mark_translatable("General"), 155},
    {"category-appearance", mark_translatable("Appearance"), 110},
    {"category-menus-shortcuts", mark_translatable("Menus & shortcuts"), 107},
    {"category-files", mark_translatable("Files & folders"), 77},
    {"category-archives", mark_translatable("ZIP & archives"), 80},
    {"category-confirmations", mark_translatable("Confirmations"), 132},
    {"category-search", mark_translatable("Search"), 122},
    {"category-default-apps", mark_translatable("Default apps"), 2},
    {"category-about", mark_translatable("About"), 93},
}};

// Indexes without a range check, so the enum values must run from 0 to 8 in the table's order. The
// seventh entry, at index 6, is Search.
const CategoryLook& look_of(tw::SettingsCategory category) {
  return kLooks[static_cast<std::size_t>(category)];
}

}  // namespace

static void tw_category_row_init(TwCategoryRow* self) {
  // Placement new starts the optional's lifetime in the raw instance memory, as nothing else
  // constructs it.
  new (&self->category) std::optional<tw::SettingsCategory>();
  gtk_widget_init_template(GTK_WIDGET(self));
}

static void tw_category_row_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_category_row_parent_class)->constructed(object);
  // The template is set up in init, which runs before constructed, so the child widgets are there
  // to be translated.
  tw::translate_widget_tree(GTK_WIDGET(object), "category-row.ui", tw::translate_template_text);
}

static void tw_category_row_dispose(GObject* object) {
  // Releases the template's children before the parent class disposes of the row itself.
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_CATEGORY_ROW);
  G_OBJECT_CLASS(tw_category_row_parent_class)->dispose(object);
}

static void tw_category_row_class_init(TwCategoryRowClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_category_row_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_category_row_dispose;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_template_from_resource(widget_class,
                                              "/io/orvalend/Development/ui/category-row.ui");
  // The field name doubles as the id looked up in the template, so renaming a field means renaming
  // the id in the .ui file.
  gtk_widget_class_bind_template_child(widget_class, TwCategoryRow, glyph);
  gtk_widget_class_bind_template_child(widget_class, TwCategoryRow, title);
}

namespace tw {

TwCategoryRow* CategoryRow::create(SettingsCategory category) {
  auto* row = TW_CATEGORY_ROW(g_object_new(TW_TYPE_CATEGORY_ROW, nullptr));
  // g_error ends the program, so a template that lacks either child fails at the first row instead
  // of at a later null pointer.
  if (row->glyph == nullptr || row->title == nullptr)
    g_error("category-row.ui has a glyph and a title");
  const CategoryLook& look = look_of(category);
  set_icon_image(row->glyph, look.icon, 18);
  gtk_widget_add_css_class(GTK_WIDGET(row->glyph), look.style_class);
  const std::string name = translate(look.name);
  gtk_label_set_text(row->title, name.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(),
                                 -1);
  if (row->category) g_error("a new row has no category yet");
  row->category = category;
  return row;
}

// Ends the program for a row that did not come from create.
SettingsCategory CategoryRow::category(TwCategoryRow* row) {
  if (!row->category) g_error("CategoryRow::new sets the category");
  return *row->category;
}

// Returns the untranslated message id, so a caller that shows it has to translate it, as create
// does.
const char* CategoryRow::name(SettingsCategory category) {
  return look_of(category).name;
}

std::size_t CategoryRow::matches(TwCategoryRow* row) {
  return row->matches;
}
// Stores the number and leaves the widget as it is; showing it is up to the caller.
void CategoryRow::set_matches(TwCategoryRow* row, std::size_t matches) {
  row->matches = matches;
}

// Walks from first through its later siblings and keeps their order, skipping widgets of other
// types. A null first gives an empty list, and the pointers carry no reference of their own.
std::vector<TwCategoryRow*> category_rows(GtkWidget* first) {
  std::vector<TwCategoryRow*> rows;
  for (GtkWidget* w = first; w != nullptr; w = gtk_widget_get_next_sibling(w))
    if (TW_IS_CATEGORY_ROW(w)) rows.push_back(TW_CATEGORY_ROW(w));
  return rows;
}

}  // namespace tw
