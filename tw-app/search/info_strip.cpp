#include "tw-app/search/info_strip.hpp"

#include <array>
#include <string>
#include <vector>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace {

enum List : std::size_t { kSearchIn, kKind, kDate, kSize, kTag, kLists };

struct ListSpec {
  const char* title;
  std::vector<const char*> entries;
};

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

GtkDropDown* string_list(const std::vector<const char*>& entries) {
  std::vector<std::string> texts;
  for (const char* e : entries) texts.push_back(tw::translate(e));
  std::vector<const char*> pointers;
  for (const std::string& t : texts) pointers.push_back(t.c_str());
  pointers.push_back(nullptr);
  return GTK_DROP_DOWN(gtk_drop_down_new_from_strings(pointers.data()));
}

}  // namespace

struct _TwSearchInfoStrip {
  GtkWidget parent_instance;
  GtkImage* glyph;
  GtkLabel* caption;
  GtkDropDown* scope;
  std::array<GtkDropDown*, kLists> lists;
  GtkButton* cache;
  GtkLabel* freshness;
  GtkButton* save;
  GtkToggleButton* keep;
  GtkButton* clear;
  bool updating;
  // The lists are built when the strip is first shown or asked about: most windows never search.
  bool updated_unbuilt;
  bool contents_pending;
};

G_DEFINE_FINAL_TYPE(TwSearchInfoStrip, tw_search_info_strip, GTK_TYPE_WIDGET)

namespace {
enum { SIGNAL_SCOPE_CHANGED, SIGNAL_OPTIONS_CHANGED, SIGNAL_CLEAR_REQUESTED, N_SIGNALS };
guint signals[N_SIGNALS];

void emit_unless_updating(TwSearchInfoStrip* strip, guint signal) {
  if (!strip->updating) g_signal_emit(strip, signals[signal], 0);
}

// Selects without telling the window: the strip only shows what the window holds.
void select_quietly(TwSearchInfoStrip* strip, GtkDropDown* list, guint position) {
  if (gtk_drop_down_get_selected(list) == position) return;
  const bool was = strip->updating;
  strip->updating = true;
  gtk_drop_down_set_selected(list, position);
  strip->updating = was;
}

void ensure_lists(TwSearchInfoStrip* self) {
  if (self->scope != nullptr) return;
  GtkWidget* widget = GTK_WIDGET(self);
  GtkWidget* previous = GTK_WIDGET(self->caption);
  self->scope = string_list({"This folder + subfolders", "All cached folders"});
  const std::string scope_label = tw::translate("Search scope");
  gtk_accessible_update_property(GTK_ACCESSIBLE(self->scope), GTK_ACCESSIBLE_PROPERTY_LABEL, scope_label.c_str(), -1);
  gtk_widget_insert_after(GTK_WIDGET(self->scope), widget, previous);
  previous = GTK_WIDGET(self->scope);
  g_signal_connect_swapped(self->scope, "notify::selected", G_CALLBACK(+[](TwSearchInfoStrip* strip) {
    emit_unless_updating(strip, SIGNAL_SCOPE_CHANGED);
  }), self);
  for (std::size_t i = 0; i < kLists; ++i) {
    const ListSpec& spec = list_specs()[i];
    GtkDropDown* list = string_list(spec.entries);
    const std::string title = tw::translate(spec.title);
    gtk_widget_set_tooltip_text(GTK_WIDGET(list), title.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    gtk_widget_insert_after(GTK_WIDGET(list), widget, previous);
    previous = GTK_WIDGET(list);
    g_signal_connect_swapped(list, "notify::selected", G_CALLBACK(+[](TwSearchInfoStrip* strip) {
      emit_unless_updating(strip, SIGNAL_OPTIONS_CHANGED);
    }), self);
    self->lists[i] = list;
  }
  if (self->updated_unbuilt) gtk_widget_set_visible(GTK_WIDGET(self->lists[kTag]), tw::colour_tags_enabled());
  if (self->contents_pending) select_quietly(self, self->lists[kSearchIn], 1);
}

guint kind_position(tw::KindFacet kind) {
  for (guint i = 0; i < kKindOrder.size(); ++i)
    if (kKindOrder[i] == kind) return i;
  return 0;
}

// A flat accent button bound to a window action.
GtkButton* link_button(GtkWidget* strip, const char* accessible, const char* tooltip, const char* action) {
  GtkButton* button = GTK_BUTTON(gtk_button_new());
  gtk_widget_set_valign(GTK_WIDGET(button), GTK_ALIGN_CENTER);
  const std::string tip = tw::translate(tooltip);
  gtk_widget_set_tooltip_text(GTK_WIDGET(button), tip.c_str());
  const std::string label = tw::translate(accessible);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  gtk_widget_add_css_class(GTK_WIDGET(button), "cache-link");
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
  gtk_widget_set_parent(GTK_WIDGET(button), strip);
  return button;
}

// A flat square button showing only a glyph, named by its tooltip.
void square_button(GtkWidget* button, GtkWidget* strip, const char* text, std::string_view glyph) {
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  const std::string label = tw::translate(text);
  gtk_widget_set_tooltip_text(button, label.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  gtk_button_set_child(GTK_BUTTON(button), tw::new_glyph_image(glyph, 16));
  gtk_widget_add_css_class(button, "search-clear");
  gtk_widget_set_parent(button, strip);
}

}  // namespace

static void tw_search_info_strip_init(TwSearchInfoStrip* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  tw::set_part_orientation(widget, GTK_ORIENTATION_HORIZONTAL);
  gtk_box_layout_set_spacing(GTK_BOX_LAYOUT(gtk_widget_get_layout_manager(widget)), 10);
  const std::string strip_label = tw::translate("Search information");
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, strip_label.c_str(), -1);
  gtk_widget_add_css_class(widget, "search-info");
  self->updating = false;
  self->updated_unbuilt = false;
  self->contents_pending = false;
  self->scope = nullptr;
  self->lists = {};
  self->glyph = GTK_IMAGE(tw::new_glyph_image("Search", 15));
  gtk_widget_set_valign(GTK_WIDGET(self->glyph), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(self->glyph), "search-glyph");
  gtk_widget_set_parent(GTK_WIDGET(self->glyph), widget);
  self->caption = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_xalign(self->caption, 0);
  gtk_label_set_ellipsize(self->caption, PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(GTK_WIDGET(self->caption), "search-caption");
  gtk_widget_set_parent(GTK_WIDGET(self->caption), widget);
  self->cache = link_button(widget, "Cache this folder", "Cache this folder for search", "win.cache-folder");
  GtkWidget* cache_child = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(cache_child), tw::new_glyph_image("Add", 16));
  const std::string cache_text = tw::translate("Cache this folder");
  gtk_box_append(GTK_BOX(cache_child), gtk_label_new(cache_text.c_str()));
  gtk_button_set_child(self->cache, cache_child);
  gtk_widget_set_halign(GTK_WIDGET(self->cache), GTK_ALIGN_END);
  gtk_widget_set_hexpand(GTK_WIDGET(self->cache), TRUE);
  self->freshness = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_xalign(self->freshness, 1);
  gtk_widget_set_hexpand(GTK_WIDGET(self->freshness), TRUE);
  gtk_label_set_ellipsize(self->freshness, PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(GTK_WIDGET(self->freshness), "cache-freshness");
  const std::string fresh_tip = tw::translate(
      "Names and paths are stored locally. Refresh the cache to pick up changes on a disconnected or unmonitored "
      "share.");
  gtk_widget_set_tooltip_text(GTK_WIDGET(self->freshness), fresh_tip.c_str());
  gtk_widget_set_visible(GTK_WIDGET(self->freshness), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(self->freshness), widget);
  self->save = link_button(widget, "Save search", "Save this search to the navigation pane", "win.save-search");
  const std::string save_text = tw::translate("Save search");
  gtk_button_set_label(self->save, save_text.c_str());
  // Read by the window when the tab moves to another folder; the strip does nothing with it.
  self->keep = GTK_TOGGLE_BUTTON(gtk_toggle_button_new());
  square_button(GTK_WIDGET(self->keep), widget, "Keep search when changing folders", "Pin");
  gtk_widget_add_css_class(GTK_WIDGET(self->keep), "search-keep");
  self->clear = GTK_BUTTON(gtk_button_new());
  square_button(GTK_WIDGET(self->clear), widget, "Clear search", "Cancel");
  g_signal_connect_swapped(self->clear, "clicked", G_CALLBACK(+[](GtkWidget* strip) {
    g_signal_emit(strip, signals[SIGNAL_CLEAR_REQUESTED], 0);
  }), self);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_search_info_strip_show(GtkWidget* widget) {
  ensure_lists(TW_SEARCH_INFO_STRIP(widget));
  GTK_WIDGET_CLASS(tw_search_info_strip_parent_class)->show(widget);
}

static void tw_search_info_strip_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_search_info_strip_parent_class)->dispose(object);
}

static void tw_search_info_strip_class_init(TwSearchInfoStripClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_search_info_strip_dispose;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "searchinfostrip");
  GTK_WIDGET_CLASS(klass)->show = tw_search_info_strip_show;
  signals[SIGNAL_SCOPE_CHANGED] = g_signal_new("scope-changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  signals[SIGNAL_OPTIONS_CHANGED] = g_signal_new("options-changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  signals[SIGNAL_CLEAR_REQUESTED] = g_signal_new("clear-requested", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace tw {

std::string search_scope_label(std::uint8_t road) {
  switch (road) {
    case 1: return translate("Current folder only");
    case 2: return translate("Current folder + cached subfolders");
    case 3: return translate("Cached names & paths");
    default: return translate("Current folder + subfolders");
  }
}

std::optional<std::string> search_freshness_text(const SearchStripState& state) {
  if (state.caption == SearchStripState::Caption::Scope && state.capped)
    return translate("First 500 results \u00b7 narrow your search");
  if (state.road == 2) return translate("Other subfolders are not indexed.");
  if (state.road == 3) return translate("Cached metadata \u00b7 see update coverage in Settings");
  return std::nullopt;
}

std::string search_empty_text(const SearchStripState& state) {
  if (state.caption == SearchStripState::Caption::Message) return state.message;
  switch (state.road) {
    case 0: return translate("No items found in this folder or its subfolders.");
    case 1: return translate("Only this folder is being filtered. Enable its search cache to include subfolders.");
    default: return translate("No cached matches. Refresh the cache if this folder changed, or try another search.");
  }
}

guint SearchInfoStrip::scope_position(TwSearchInfoStrip* strip) {
  ensure_lists(strip);
  return gtk_drop_down_get_selected(strip->scope);
}
guint SearchInfoStrip::search_in_position(TwSearchInfoStrip* strip) {
  ensure_lists(strip);
  return gtk_drop_down_get_selected(strip->lists[kSearchIn]);
}
void SearchInfoStrip::set_scope_position(TwSearchInfoStrip* strip, guint position) {
  ensure_lists(strip);
  gtk_drop_down_set_selected(strip->scope, position);
}
void SearchInfoStrip::set_search_in_position(TwSearchInfoStrip* strip, guint position) {
  ensure_lists(strip);
  gtk_drop_down_set_selected(strip->lists[kSearchIn], position);
}
GtkButton* SearchInfoStrip::clear_button(TwSearchInfoStrip* strip) { return strip->clear; }
GtkButton* SearchInfoStrip::cache_button(TwSearchInfoStrip* strip) { return strip->cache; }
GtkButton* SearchInfoStrip::save_button(TwSearchInfoStrip* strip) { return strip->save; }
GtkToggleButton* SearchInfoStrip::keep_button(TwSearchInfoStrip* strip) { return strip->keep; }
bool SearchInfoStrip::keeps_search(TwSearchInfoStrip* strip) { return gtk_toggle_button_get_active(strip->keep); }
GtkLabel* SearchInfoStrip::caption(TwSearchInfoStrip* strip) { return strip->caption; }
GtkLabel* SearchInfoStrip::freshness(TwSearchInfoStrip* strip) { return strip->freshness; }

GtkDropDown* SearchInfoStrip::option_button(TwSearchInfoStrip* strip, std::string_view name) {
  ensure_lists(strip);
  for (std::size_t i = kSearchIn; i <= kSize; ++i) {
    const char* title = list_specs()[i].title;
    if (name == title || name == translate(title)) return strip->lists[i];
  }
  return nullptr;
}

bool SearchInfoStrip::choose_label(GtkDropDown* list, std::string_view label) {
  GListModel* options = gtk_drop_down_get_model(list);
  if (!GTK_IS_STRING_LIST(options)) return false;
  for (guint i = 0, n = g_list_model_get_n_items(options); i < n; ++i) {
    if (label == gtk_string_list_get_string(GTK_STRING_LIST(options), i)) {
      gtk_drop_down_set_selected(list, i);
      return true;
    }
  }
  return false;
}

SearchFacets SearchInfoStrip::options(TwSearchInfoStrip* strip) {
  ensure_lists(strip);
  SearchFacets facets;
  const guint kind = gtk_drop_down_get_selected(strip->lists[kKind]);
  if (kind < kKindOrder.size()) facets.kind = kKindOrder[kind];
  // The date and size lists follow the enums' order of named entries after "Any".
  if (const guint date = gtk_drop_down_get_selected(strip->lists[kDate]); date <= 8)
    facets.date.kind = static_cast<DateFacet::Kind>(date);
  if (const guint size = gtk_drop_down_get_selected(strip->lists[kSize]); size <= 7)
    facets.size.kind = static_cast<SizeFacet::Kind>(size);
  if (const guint tag = gtk_drop_down_get_selected(strip->lists[kTag]); colour_tags_enabled() && tag >= 1 && tag <= 7)
    facets.tag = static_cast<ColourTag>(tag - 1);
  return facets;
}

void SearchInfoStrip::update(TwSearchInfoStrip* strip, const std::optional<SearchStripState>& state,
                             const SearchFacets& facets, bool contents, bool all_cached, bool shown) {
  const SearchFacets none;
  const SearchFacets& show = state ? facets : none;
  if (!state) all_cached = false;
  if (!state && strip->scope == nullptr) {
    // Nothing to show: the lists, once built, start as this would have set them.
    strip->updated_unbuilt = true;
    strip->contents_pending = contents;
    gtk_widget_set_visible(GTK_WIDGET(strip), FALSE);
    return;
  }
  ensure_lists(strip);
  select_quietly(strip, strip->scope, all_cached ? 1 : 0);
  gtk_widget_set_visible(GTK_WIDGET(strip->lists[kTag]), colour_tags_enabled());
  // The cache holds names only.
  select_quietly(strip, strip->lists[kSearchIn], contents && !all_cached ? 1 : 0);
  gtk_widget_set_sensitive(GTK_WIDGET(strip->lists[kSearchIn]), !all_cached);
  const std::string search_in_tip = translate(all_cached ? "The search cache holds names only" : "Search in");
  gtk_widget_set_tooltip_text(GTK_WIDGET(strip->lists[kSearchIn]), search_in_tip.c_str());
  select_quietly(strip, strip->lists[kKind], kind_position(show.kind));
  const auto date = static_cast<guint>(show.date.kind);
  select_quietly(strip, strip->lists[kDate], date <= 8 ? date : 0);
  const auto size = static_cast<guint>(show.size.kind);
  select_quietly(strip, strip->lists[kSize], size <= 7 ? size : 0);
  select_quietly(strip, strip->lists[kTag], show.tag ? static_cast<guint>(*show.tag) + 1 : 0);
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
  gtk_widget_set_visible(GTK_WIDGET(strip->cache), state->coverage != 3);
  gtk_widget_set_visible(GTK_WIDGET(strip), shown);
}

}  // namespace tw
