/*
 * Registers a GtkInscription subclass whose only changed behaviour is its measure function. A
 * measure describes the widget and its Pango context as a key, looks for an equal key in one list
 * shared by the whole process, and on a miss asks the parent class and stores the answer. Lookup
 * keys borrow their font and options, stored keys own copies, and that difference decides who
 * frees what. The list, the counters and the parent class pointer are plain globals without a
 * lock, so measures must stay on one thread.
 */
#include "tw-app/folder_view/cells/cell_inscription.hpp"

#include <pango/pangocairo.h>

#include <cstring>
#include <vector>

#include "tw-core/base/plain_subclass.hpp"

namespace {

// Set by class_init, which GObject runs before the first instance exists, so measure can use it
// without a null check.
GtkWidgetClass* inscription_class = nullptr;
// Each measure adds one to exactly one of the two counters.
tw::CellInscriptionCounts counts;

// Everything an inscription's size follows: the text settings of its context, its own chars,
// lines and overflow, and whether it shows any text at all.
struct Key {
  // Owned only in stored entries. A key fresh from key_of borrows both pointers, and with no
  // destructor it can be dropped without freeing anything.
  PangoFontDescription* font = nullptr;  // owned
  // Pango interns languages, so comparing the pointers compares the languages.
  PangoLanguage* language = nullptr;
  PangoFontMap* font_map = nullptr;
  // Changes when the font map changes, so sizes kept from before no longer match.
  guint font_map_serial = 0;
  double resolution = 0;
  cairo_font_options_t* options = nullptr;  // owned, may be null
  PangoMatrix matrix{};
  // The matrix values are compared only when this is set.
  bool has_matrix = false;
  PangoGravity gravity = PANGO_GRAVITY_SOUTH;
  PangoGravityHint gravity_hint = PANGO_GRAVITY_HINT_NATURAL;
  PangoDirection base_dir = PANGO_DIRECTION_LTR;
  bool round_positions = true;
  int scale = 1;
  GtkTextDirection direction = GTK_TEXT_DIR_LTR;
  guint min_chars = 0, nat_chars = 0, min_lines = 0, nat_lines = 0;
  GtkInscriptionOverflow overflow = GTK_INSCRIPTION_OVERFLOW_CLIP;
  PangoWrapMode wrap = PANGO_WRAP_WORD;
  float xalign = 0, yalign = 0;
  int text = 0;  // 0 none, 1 empty, 2 some
  GtkOrientation orientation = GTK_ORIENTATION_HORIZONTAL;
  // -1 means no size is given in the other direction.
  int for_size = -1;
};

// A baseline of -1 means there is none.
struct Sizes {
  int minimum = 0, natural = 0, minimum_baseline = -1, natural_baseline = -1;
};

struct Entry {
  Key key;
  Sizes sizes;
};

// Entries hold raw pointers, so each key must go through free_key before its entry is dropped.
std::vector<Entry> shared_sizes;
// Lookups walk the list from the start, so this also bounds the cost of a miss.
constexpr std::size_t kMaxShared = 64;

void free_key(Key& key) {
  if (key.font != nullptr) pango_font_description_free(key.font);
  if (key.options != nullptr) cairo_font_options_destroy(key.options);
  key.font = nullptr;
  key.options = nullptr;
}

bool same_matrix(const PangoMatrix& a, const PangoMatrix& b) {
  return a.xx == b.xx && a.xy == b.xy && a.yx == b.yx && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

// Plain fields are compared first and the font description last, as that comparison costs more.
// Floating-point fields must match exactly; a near miss only costs one more entry.
bool same(const Key& a, const Key& b) {
  if (a.orientation != b.orientation || a.for_size != b.for_size || a.text != b.text || a.min_chars != b.min_chars ||
      a.nat_chars != b.nat_chars || a.min_lines != b.min_lines || a.nat_lines != b.nat_lines || a.overflow != b.overflow ||
      a.wrap != b.wrap || a.xalign != b.xalign || a.yalign != b.yalign || a.scale != b.scale ||
      a.direction != b.direction || a.language != b.language || a.font_map != b.font_map ||
      a.font_map_serial != b.font_map_serial || a.resolution != b.resolution || a.has_matrix != b.has_matrix ||
      (a.has_matrix && !same_matrix(a.matrix, b.matrix)) || a.gravity != b.gravity ||
      a.gravity_hint != b.gravity_hint || a.base_dir != b.base_dir || a.round_positions != b.round_positions)
    return false;
  // Two null options count as equal, one null as different; past this line either both can be
  // compared or neither is.
  if ((a.options == nullptr) != (b.options == nullptr)) return false;
  if (a.options != nullptr && !cairo_font_options_equal(a.options, b.options)) return false;
  return pango_font_description_equal(a.font, b.font);
}

// The key of a measure, with borrowed font and options; false when the inscription carries its
// own attributes, whose effect on the size is its own.
bool key_of(GtkWidget* widget, GtkOrientation orientation, int for_size, Key& key) {
  GtkInscription* self = GTK_INSCRIPTION(widget);
  if (gtk_inscription_get_attributes(self) != nullptr) return false;
  PangoContext* context = gtk_widget_get_pango_context(widget);
  key.font = const_cast<PangoFontDescription*>(pango_context_get_font_description(context));
  // Without a font there is nothing to compare, and same() hands both fonts to Pango unchecked, so
  // such a widget is measured by the parent class each time.
  if (key.font == nullptr) return false;
  key.language = pango_context_get_language(context);
  key.font_map = pango_context_get_font_map(context);
  key.font_map_serial = key.font_map != nullptr ? pango_font_map_get_serial(key.font_map) : 0;
  key.resolution = pango_cairo_context_get_resolution(context);
  key.options = const_cast<cairo_font_options_t*>(pango_cairo_context_get_font_options(context));
  if (const PangoMatrix* matrix = pango_context_get_matrix(context)) {
    key.matrix = *matrix;
    key.has_matrix = true;
  }
  key.gravity = pango_context_get_base_gravity(context);
  key.gravity_hint = pango_context_get_gravity_hint(context);
  key.base_dir = pango_context_get_base_dir(context);
  key.round_positions = pango_context_get_round_glyph_positions(context);
  key.scale = gtk_widget_get_scale_factor(widget);
  key.direction = gtk_widget_get_direction(widget);
  key.min_chars = gtk_inscription_get_min_chars(self);
  key.nat_chars = gtk_inscription_get_nat_chars(self);
  key.min_lines = gtk_inscription_get_min_lines(self);
  key.nat_lines = gtk_inscription_get_nat_lines(self);
  key.overflow = gtk_inscription_get_text_overflow(self);
  key.wrap = gtk_inscription_get_wrap_mode(self);
  key.xalign = gtk_inscription_get_xalign(self);
  key.yalign = gtk_inscription_get_yalign(self);
  const char* text = gtk_inscription_get_text(self);
  // "a.txt" and "notes.pdf" both give 2 and can share an entry, while a null text (0) and "" (1)
  // are kept apart.
  key.text = text == nullptr ? 0 : (*text == '\0' ? 1 : 2);
  key.orientation = orientation;
  key.for_size = for_size;
  return true;
}

// Answers from the shared sizes if an equal key is stored, else measures through the parent class
// and stores the result. A widget that key_of turns down is measured and never stored.
void measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum, int* natural,
             int* minimum_baseline, int* natural_baseline) {
  Key key;
  if (!key_of(widget, orientation, for_size, key)) {
    ++counts.measured;
    inscription_class->measure(widget, orientation, for_size, minimum, natural, minimum_baseline, natural_baseline);
    return;
  }
  for (const Entry& entry : shared_sizes) {
    if (!same(entry.key, key)) continue;
    ++counts.shared;
    *minimum = entry.sizes.minimum;
    *natural = entry.sizes.natural;
    *minimum_baseline = entry.sizes.minimum_baseline;
    *natural_baseline = entry.sizes.natural_baseline;
    return;
  }
  ++counts.measured;
  Sizes sizes;
  // Measured into locals, so that the caller and the stored entry get the same four numbers.
  inscription_class->measure(widget, orientation, for_size, &sizes.minimum, &sizes.natural, &sizes.minimum_baseline,
                             &sizes.natural_baseline);
  *minimum = sizes.minimum;
  *natural = sizes.natural;
  *minimum_baseline = sizes.minimum_baseline;
  *natural_baseline = sizes.natural_baseline;
  // A full list is emptied rather than trimmed: the 65th distinct key frees all 64 entries and
  // becomes the only one. The new key still borrows its pointers here, so freeing the old ones
  // does not touch it.
  if (shared_sizes.size() >= kMaxShared) {
    for (Entry& entry : shared_sizes) free_key(entry.key);
    shared_sizes.clear();
  }
  // The borrowed font and options belong to the widget's context, which may change or die before
  // the entry does, so the entry takes copies. From here the list owns them.
  key.font = pango_font_description_copy(key.font);
  if (key.options != nullptr) key.options = cairo_font_options_copy(key.options);
  shared_sizes.push_back(Entry{key, sizes});
}

void class_init(gpointer klass, gpointer) {
  inscription_class = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
  GTK_WIDGET_CLASS(klass)->measure = measure;
  // The same node and role as any inscription, so stylesheets and readers see no difference.
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), gtk_widget_class_get_css_name(inscription_class));
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), gtk_widget_class_get_accessible_role(inscription_class));
}

}  // namespace

// The type is registered once, on the first call; later calls find the static already set.
GType tw_cell_inscription_get_type(void) {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    const GType registered = tw::register_plain_subclass(GTK_TYPE_INSCRIPTION, "TwCellInscription", class_init);
    g_once_init_leave(&type, registered);
  }
  return type;
}

namespace tw {

// Both ways out return a floating reference, which the container that takes the widget sinks.
GtkWidget* cell_inscription_new() {
  // GtkInscription is declared final: should GTK ever enforce that, cells are plain inscriptions.
  if (G_TYPE_IS_FINAL(GTK_TYPE_INSCRIPTION)) return gtk_inscription_new(nullptr);
  return GTK_WIDGET(g_object_new(TW_TYPE_CELL_INSCRIPTION, nullptr));
}

// Returns a copy of the running totals, which nothing here resets.
CellInscriptionCounts cell_inscription_counts() { return counts; }

}  // namespace tw
