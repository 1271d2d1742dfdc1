/*
 * Shows a search's state in a box and reports the user's choices, building its widgets late in two
 * stages: build_parts makes the template's children, then build_options adds the drop-down lists
 * to them. SearchInfoStrip::update pushes the window's state in, selecting list positions with the
 * updating flag raised so that no signal goes back out. A user's choice takes the other way: a
 * list's "notify::selected" becomes "scope-changed" or "options-changed", and the window then
 * reads the positions or the facets. List positions stand for enum values throughout, so entries,
 * enums and range checks have to stay in step.
 */
#include "tw-app/search/info_strip.hpp"

#include <array>
#include <string>
#include <vector>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"

namespace {

// These values index both list_specs() and the strip's lists, and they set the order in which the
// lists are appended. kLists has to stay last, since it serves as the count.
enum List : std::size_t { kSearchIn, kKind, kDate, kSize, kTag, kLists };

// Title and entries are translation keys in English; they are translated where a list is built or
// looked up by name.
struct ListSpec {
  const char* title;
  std::vector<const char*> entries;
};

// An entry's place is its meaning: "This week" stands at position 3 of the date list and is read
// back as the date kind with value 3. Moving or inserting an entry therefore changes what a
// selection means unless the matching enum or kKindOrder moves with it.
const std::array<ListSpec, kLists>& list_specs() {
  static const std::array<ListSpec, kLists> specs = {{
      {"Search in", {"File names", "Names and contents"}},
      {"Kind", {"Any kind", "Document", "Folder", "Music", "Picture", "Video"}},
      {"Date modified",
       {"Any date", "Today", "Yesterday", "This week", "Last week", "This month", "Last month", "This year",
        "Last year"}},
      {"Size",
       {"Any size", "Empty (0 KB)", "Tiny (0 \u2013 16 KB)", "Small (16 KB \u2013 1 MB)", "Medium (1 \u2013 128 MB)",
        "Large (128 MB \u2013 1 GB)", "Huge (1 \u2013 4 GB)", "Gigantic (> 4 GB)"}},
      {"Tag", {"Any tag", "Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"}},
  }};
  return specs;
}

// The kind list's order after "Any kind": Document, Folder, Music, Picture, Video.
constexpr std::array<tw::KindFacet, 6> kKindOrder = {tw::KindFacet::Any,   tw::KindFacet::Documents,
                                                      tw::KindFacet::Folders, tw::KindFacet::Audio,
                                                      tw::KindFacet::Images, tw::KindFacet::Videos};

// Makes a list of the translated entries, with the first one selected.
GtkDropDown* string_list(const std::vector<const char*>& entries) {
  std::vector<std::string> texts;
  for (const char* e : entries) texts.push_back(tw::translate(e));
  // Pointers are taken only once all texts are in place: a growing vector moves its strings, which
  // can leave earlier c_str() pointers dangling. The list copies the strings, so both vectors may
  // go when this returns.
  std::vector<const char*> pointers;
  for (const std::string& t : texts) pointers.push_back(t.c_str());
  // GTK takes a null-terminated array.
  pointers.push_back(nullptr);
  return GTK_DROP_DOWN(gtk_drop_down_new_from_strings(pointers.data()));
}

}  // namespace

// GObject allocates this struct as zeroed memory and runs no C++ constructors or destructors on
// it. Members must therefore be plain pointers, flags or arrays of them; a std::string here would
// never be constructed.
struct _TwSearchInfoStrip {
  GtkBox parent_instance;
  GtkImage* glyph;
  GtkLabel* caption;
  GtkBox* scope_slot;
  GtkBox* options_slot;
  GtkButton* cache_button;
  GtkImage* cache_glyph;
  GtkLabel* freshness;
  GtkButton* save_button;
  GtkToggleButton* keep_button;
  GtkImage* keep_glyph;
  GtkButton* clear_button;
  GtkImage* clear_glyph;
  // Null until build_options has run, and that is the test for whether the lists exist. The lists
  // below are filled in the same run.
  GtkDropDown* scope;
  std::array<GtkDropDown*, kLists> lists;
  // True while the strip itself changes a selection, which holds back the two change signals.
  bool updating;
  // The strip's parts are made when it is first shown or asked about: most windows never search.
  bool built;
  // Likewise the lists.
  bool updated_unbuilt;
  // The "search in" choice handed to update before the lists existed; build_options applies it.
  bool contents_pending;
};

G_DEFINE_FINAL_TYPE(TwSearchInfoStrip, tw_search_info_strip, GTK_TYPE_BOX)

namespace {
enum { SIGNAL_SCOPE_CHANGED, SIGNAL_OPTIONS_CHANGED, SIGNAL_CLEAR_REQUESTED, N_SIGNALS };
// The signal ids, filled in by class_init, which runs before the first strip is made.
guint signals[N_SIGNALS];

void emit_unless_updating(TwSearchInfoStrip* strip, guint signal) {
  if (!strip->updating) g_signal_emit(strip, signals[signal], 0);
}

// Selects without telling the window: the strip only shows what the window holds.
void select_quietly(TwSearchInfoStrip* strip, GtkDropDown* list, guint position) {
  // Setting a selection notifies synchronously, so raising the flag around the call is enough. The
  // former value is put back rather than false, so that a call made while the flag is already up
  // does not lower it early.
  if (gtk_drop_down_get_selected(list) == position) return;
  const bool was = strip->updating;
  strip->updating = true;
  gtk_drop_down_set_selected(list, position);
  strip->updating = was;
}

// Makes the template's children, once. Until then the pointers to them are null, so code that
// needs one goes through here, built() or build_options first.
void build_parts(TwSearchInfoStrip* self) {
  if (self->built) return;
  // Set before the work, so that a call arriving here again during it returns at once.
  self->built = true;
  gtk_widget_init_template(GTK_WIDGET(self));
  tw::translate_template_tree(GTK_WIDGET(self), "search-info-strip.ui");
  tw::set_icon_image(self->glyph, "Search", 15);
  tw::set_icon_image(self->cache_glyph, "Add", 16);
  tw::set_icon_image(self->keep_glyph, "Pin", 16);
  tw::set_icon_image(self->clear_glyph, "Cancel", 16);
  const std::string fresh_tip = tw::translate(
      "Names and paths are stored locally. Refresh the cache to pick up changes on a disconnected or unmonitored "
      "share.");
  tw::set_tooltip_text(GTK_WIDGET(self->freshness), fresh_tip.c_str());
  // A click is the user's own act, so this signal does not look at the updating flag.
  g_signal_connect_swapped(self->clear_button, "clicked", G_CALLBACK(+[](GtkWidget* strip) {
    g_signal_emit(strip, signals[SIGNAL_CLEAR_REQUESTED], 0);
  }), self);
}

// Lets an accessor reach a template child without making the drop-down lists as well.
TwSearchInfoStrip* built(TwSearchInfoStrip* self) {
  build_parts(self);
  return self;
}

// Makes the scope list and the five option lists, once, and fills their slots. The slots come from
// the template, which is why build_parts has to run before they are touched.
void build_options(TwSearchInfoStrip* self) {
  if (self->scope != nullptr) return;
  build_parts(self);
  g_assert(gtk_widget_get_first_child(GTK_WIDGET(self->scope_slot)) == nullptr &&
           "constructed adds the scope list once");
  self->scope = string_list({"This folder + subfolders", "All cached folders"});
  const std::string scope_label = tw::translate("Search scope");
  gtk_accessible_update_property(GTK_ACCESSIBLE(self->scope), GTK_ACCESSIBLE_PROPERTY_LABEL, scope_label.c_str(), -1);
  // Connected after the list is made, so its initial selection of the first entry is not reported
  // as a choice.
  g_signal_connect_swapped(self->scope, "notify::selected", G_CALLBACK(+[](TwSearchInfoStrip* strip) {
    emit_unless_updating(strip, SIGNAL_SCOPE_CHANGED);
  }), self);
  gtk_box_append(self->scope_slot, GTK_WIDGET(self->scope));
  g_assert(gtk_widget_get_first_child(GTK_WIDGET(self->options_slot)) == nullptr &&
           "constructed adds the search options once");
  for (std::size_t i = 0; i < kLists; ++i) {
    const ListSpec& spec = list_specs()[i];
    GtkDropDown* list = string_list(spec.entries);
    const std::string title = tw::translate(spec.title);
    tw::set_tooltip_text(GTK_WIDGET(list), title.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    g_signal_connect_swapped(list, "notify::selected", G_CALLBACK(+[](TwSearchInfoStrip* strip) {
      emit_unless_updating(strip, SIGNAL_OPTIONS_CHANGED);
    }), self);
    gtk_box_append(self->options_slot, GTK_WIDGET(list));
    self->lists[i] = list;
  }
  // Catches up with an update that came without a state before the lists existed: it would have
  // set the tag list's visibility and the "search in" position. The other lists already stand at
  // 0, as that update would have left them.
  if (self->updated_unbuilt) gtk_widget_set_visible(GTK_WIDGET(self->lists[kTag]), tw::colour_tags_enabled());
  if (self->contents_pending) select_quietly(self, self->lists[kSearchIn], 1);
}

// Gives the position of a kind in the list, for example 3 ("Music") for Audio. A kind that the
// list does not offer gives 0, "Any kind".
guint kind_position(tw::KindFacet kind) {
  for (guint i = 0; i < kKindOrder.size(); ++i)
    if (kKindOrder[i] == kind) return i;
  return 0;
}

}  // namespace

static void tw_search_info_strip_init(TwSearchInfoStrip* self) {
  self->updating = false;
  self->built = false;
  self->updated_unbuilt = false;
  self->contents_pending = false;
  self->scope = nullptr;
  self->lists = {};
  // What the template sets on the strip itself, until its parts are made.
  GtkWidget* widget = GTK_WIDGET(self);
  // GTK 4 widgets start visible. Hidden at first, the strip gets a "show" when it is made visible,
  // and that is what builds its parts and lists.
  gtk_widget_set_visible(widget, FALSE);
  gtk_box_set_spacing(GTK_BOX(self), 10);
  gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 tw::translate("Search information").c_str(), -1);
  gtk_widget_add_css_class(widget, "search-info");
}

// Builds before chaining up, so the strip has its contents by the time the parent class shows it.
static void tw_search_info_strip_show(GtkWidget* widget) {
  build_options(TW_SEARCH_INFO_STRIP(widget));
  GTK_WIDGET_CLASS(tw_search_info_strip_parent_class)->show(widget);
}

// Only a strip whose template was made has template children to dispose of; one that was never
// shown or asked about skips that step.
static void tw_search_info_strip_dispose(GObject* object) {
  if (TW_SEARCH_INFO_STRIP(object)->built) gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_SEARCH_INFO_STRIP);
  G_OBJECT_CLASS(tw_search_info_strip_parent_class)->dispose(object);
}

static void tw_search_info_strip_class_init(TwSearchInfoStripClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_search_info_strip_dispose;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->show = tw_search_info_strip_show;
  gtk_widget_class_set_css_name(widget_class, "searchinfostrip");
  // The template and its bindings belong to the class and are set here once; build_parts makes
  // each strip's children from them. Each bound name must be both a field of the struct and an id
  // in the template.
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/search-info-strip.ui");
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, glyph);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, caption);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, scope_slot);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, options_slot);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, cache_button);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, cache_glyph);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, freshness);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, save_button);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, keep_button);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, keep_glyph);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, clear_button);
  gtk_widget_class_bind_template_child(widget_class, TwSearchInfoStrip, clear_glyph);
  signals[SIGNAL_SCOPE_CHANGED] = g_signal_new("scope-changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  signals[SIGNAL_OPTIONS_CHANGED] = g_signal_new("options-changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  signals[SIGNAL_CLEAR_REQUESTED] = g_signal_new("clear-requested", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace tw {

// Road 0 and unknown values share the last label.
std::string search_scope_label(std::uint8_t road) {
  switch (road) {
    case 1: return translate("Current folder only");
    case 2: return translate("Current folder + cached subfolders");
    case 3: return translate("Cached names & paths");
    default: return translate("Current folder + subfolders");
  }
}

std::optional<std::string> search_freshness_text(const SearchStripState& state) {
  const bool results = state.caption == SearchStripState::Caption::Scope;
  // The notes on cut terms and capped results apply only to finished results; while searching or
  // after a failure the road alone decides. The first match wins, so a capped result on road 3
  // shows the 500-result note and not the one on cached metadata. Cut terms and the cap can appear
  // together, joined by a dot.
  if (results && state.terms_cut) {
    std::string text = translate("Only the first 20 search terms were used");
    if (state.capped) text += " \u00b7 " + translate("First 500 results \u00b7 narrow your search");
    return text;
  }
  if (results && state.capped)
    return translate("First 500 results \u00b7 narrow your search");
  if (state.road == 2) return translate("Other subfolders are not indexed.");
  if (state.road == 3) return translate("Cached metadata \u00b7 see update coverage in Settings");
  return std::nullopt;
}

// A failure's own message takes precedence; otherwise the text follows the road, with 2 and 3
// sharing the advice to refresh the cache.
std::string search_empty_text(const SearchStripState& state) {
  if (state.caption == SearchStripState::Caption::Message) return state.message;
  switch (state.road) {
    case 0: return translate("No items found in this folder or its subfolders.");
    case 1: return translate("Only this folder is being filtered. Enable its search cache to include subfolders.");
    default: return translate("No cached matches. Refresh the cache if this folder changed, or try another search.");
  }
}

// Reading a position builds the lists if need be, so a strip that was never shown answers with its
// initial selection instead of touching a null list.
guint SearchInfoStrip::scope_position(TwSearchInfoStrip* strip) {
  build_options(strip);
  return gtk_drop_down_get_selected(strip->scope);
}
guint SearchInfoStrip::search_in_position(TwSearchInfoStrip* strip) {
  build_options(strip);
  return gtk_drop_down_get_selected(strip->lists[kSearchIn]);
}
// Unlike update, this setter and the next leave the updating flag alone: a changed position emits
// "scope-changed" or "options-changed" just as a user's choice does.
void SearchInfoStrip::set_scope_position(TwSearchInfoStrip* strip, guint position) {
  build_options(strip);
  gtk_drop_down_set_selected(strip->scope, position);
}
void SearchInfoStrip::set_search_in_position(TwSearchInfoStrip* strip, guint position) {
  build_options(strip);
  gtk_drop_down_set_selected(strip->lists[kSearchIn], position);
}
GtkButton* SearchInfoStrip::clear_button(TwSearchInfoStrip* strip) { return built(strip)->clear_button; }
GtkButton* SearchInfoStrip::cache_button(TwSearchInfoStrip* strip) { return built(strip)->cache_button; }
GtkButton* SearchInfoStrip::save_button(TwSearchInfoStrip* strip) { return built(strip)->save_button; }
GtkToggleButton* SearchInfoStrip::keep_button(TwSearchInfoStrip* strip) { return built(strip)->keep_button; }
bool SearchInfoStrip::keeps_search(TwSearchInfoStrip* strip) {
  return gtk_toggle_button_get_active(built(strip)->keep_button);
}
GtkLabel* SearchInfoStrip::caption(TwSearchInfoStrip* strip) { return built(strip)->caption; }
GtkLabel* SearchInfoStrip::freshness(TwSearchInfoStrip* strip) { return built(strip)->freshness; }

GtkDropDown* SearchInfoStrip::option_button(TwSearchInfoStrip* strip, std::string_view name) {
  build_options(strip);
  // The loop ends at the size list, so "Tag" gives null.
  for (std::size_t i = kSearchIn; i <= kSize; ++i) {
    const char* title = list_specs()[i].title;
    if (name == title || name == translate(title)) return strip->lists[i];
  }
  return nullptr;
}

bool SearchInfoStrip::choose_label(GtkDropDown* list, std::string_view label) {
  GListModel* options = gtk_drop_down_get_model(list);
  if (!GTK_IS_STRING_LIST(options)) return false;
  // Compares with the texts in the model, which string_list has translated, so the label must be
  // in the current language. The selection emits as a user's choice would, and a label already
  // selected still gives true.
  for (guint i = 0, n = g_list_model_get_n_items(options); i < n; ++i) {
    if (label == gtk_string_list_get_string(GTK_STRING_LIST(options), i)) {
      gtk_drop_down_set_selected(list, i);
      return true;
    }
  }
  return false;
}

SearchFacets SearchInfoStrip::options(TwSearchInfoStrip* strip) {
  build_options(strip);
  SearchFacets facets;
  const guint kind = gtk_drop_down_get_selected(strip->lists[kKind]);
  // With nothing selected GTK gives the largest guint, which fails this range check and those
  // below, leaving the facet at its default.
  if (kind < kKindOrder.size()) facets.kind = kKindOrder[kind];
  // The date and size lists follow the enums' order of named entries after "Any".
  if (const guint date = gtk_drop_down_get_selected(strip->lists[kDate]); date <= 8)
    facets.date.kind = static_cast<DateFacet::Kind>(date);
  if (const guint size = gtk_drop_down_get_selected(strip->lists[kSize]); size <= 7)
    facets.size.kind = static_cast<SizeFacet::Kind>(size);
  // Position 0 is "Any tag", so colours are shifted by one: position 1, "Red", gives the tag value
  // 0. While colour tags are off a selection left in the hidden list is ignored.
  if (const guint tag = gtk_drop_down_get_selected(strip->lists[kTag]); colour_tags_enabled() && tag >= 1 && tag <= 7)
    facets.tag = static_cast<ColourTag>(tag - 1);
  return facets;
}

void SearchInfoStrip::update(TwSearchInfoStrip* strip, const std::optional<SearchStripState>& state,
                             const SearchFacets& facets, bool contents, bool all_cached, bool shown) {
  const SearchFacets none;
  // Without a state the lists are reset from default facets, whatever the caller passed.
  const SearchFacets& show = state ? facets : none;
  if (!state) all_cached = false;
  if (!state && strip->scope == nullptr) {
    // Nothing to show: the lists, once built, start as this would have set them.
    strip->updated_unbuilt = true;
    // Kept as given: all_cached is false on this path, so it cannot override the choice.
    strip->contents_pending = contents;
    gtk_widget_set_visible(GTK_WIDGET(strip), FALSE);
    return;
  }
  build_options(strip);
  // From here on selections go through select_quietly; a plain set would signal the window about
  // its own update.
  select_quietly(strip, strip->scope, all_cached ? 1 : 0);
  gtk_widget_set_visible(GTK_WIDGET(strip->lists[kTag]), colour_tags_enabled());
  // The cache holds names only.
  select_quietly(strip, strip->lists[kSearchIn], contents && !all_cached ? 1 : 0);
  // With all cached folders in scope the list is held at "File names" and greyed out, as a choice
  // of contents could not be honoured.
  gtk_widget_set_sensitive(GTK_WIDGET(strip->lists[kSearchIn]), !all_cached);
  const std::string search_in_tip = translate(all_cached ? "The search cache holds names only" : "Search in");
  // Setting a tooltip asks the display for the pointer, a round trip to the X server: the strip
  // is updated for every batch of results, so only a new text is set.
  const char* tip_now = gtk_widget_get_tooltip_text(GTK_WIDGET(strip->lists[kSearchIn]));
  if (tip_now == nullptr || search_in_tip != tip_now)
    tw::set_tooltip_text(GTK_WIDGET(strip->lists[kSearchIn]), search_in_tip.c_str());
  select_quietly(strip, strip->lists[kKind], kind_position(show.kind));
  const auto date = static_cast<guint>(show.date.kind);
  // A date kind past the last entry has no position in the list, so it shows as "Any date"; the
  // size below is treated likewise.
  select_quietly(strip, strip->lists[kDate], date <= 8 ? date : 0);
  const auto size = static_cast<guint>(show.size.kind);
  select_quietly(strip, strip->lists[kSize], size <= 7 ? size : 0);
  // The inverse of the shift in options: tag value 0 selects position 1, and no tag selects 0.
  select_quietly(strip, strip->lists[kTag], show.tag ? static_cast<guint>(*show.tag) + 1 : 0);
  // Reached with the lists already built: they have been reset above, and only the strip remains
  // to be hidden.
  if (!state) {
    gtk_widget_set_visible(GTK_WIDGET(strip), FALSE);
    return;
  }
  std::string caption;
  switch (state->caption) {
    case SearchStripState::Caption::Searching: caption = translate("Searching\u2026"); break;
    case SearchStripState::Caption::Scope: caption = search_scope_label(state->road); break;
    case SearchStripState::Caption::Message: caption = state->message; break;
  }
  gtk_label_set_text(strip->caption, caption.c_str());
  const auto fresh = search_freshness_text(*state);
  gtk_label_set_text(strip->freshness, fresh ? fresh->c_str() : "");
  gtk_widget_set_visible(GTK_WIDGET(strip->freshness), fresh.has_value());
  // A covered folder, or every cached folder searched, has nothing left to cache.
  gtk_widget_set_visible(GTK_WIDGET(strip->cache_button), state->coverage != 3);
  // Comes last, so the strip appears with its texts and selections already in place. With `shown`
  // false it stays hidden but up to date.
  gtk_widget_set_visible(GTK_WIDGET(strip), shown);
}

}  // namespace tw
