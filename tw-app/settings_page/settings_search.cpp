#include "tw-app/settings_page/settings_search.hpp"

#include "tw-app/settings_page/category_row.hpp"
#include "tw-app/settings_page/page_state.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/status_card.hpp"

namespace tw {

namespace {

void collect_labels(GtkWidget* widget, std::string& out) {
  if (GTK_IS_LABEL(widget)) {
    if (!out.empty()) out += ' ';
    out += gtk_label_get_text(GTK_LABEL(widget));
  }
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    collect_labels(c, out);
}

// A staged search shows about this many changed rows a frame: a row that appears or changes its
// mark is laid out again, about a third of a millisecond each here, while matching them all
// takes a few milliseconds. Every page laid out at once for a first letter took a tenth of a
// second.
constexpr std::size_t kFrameShare = 8;
constexpr std::size_t kSectionMove = 4;

bool in_results(const SettingsPageState& state, std::size_t at) {
  return gtk_widget_get_parent(GTK_WIDGET(state.category_sections[at])) == GTK_WIDGET(state.results_box);
}

// Moves a category's section onto the results page, after the sections before it, or back to
// its own page.
void move_section(SettingsPageState& state, std::size_t at, bool into_results) {
  if (in_results(state, at) == into_results) return;
  GtkWidget* section = GTK_WIDGET(state.category_sections[at]);
  g_object_ref(section);
  gtk_box_remove(GTK_BOX(gtk_widget_get_parent(section)), section);
  if (into_results) {
    GtkWidget* after = nullptr;
    for (std::size_t i = at; i-- > 0;)
      if (in_results(state, i)) {
        after = GTK_WIDGET(state.category_sections[i]);
        break;
      }
    gtk_box_insert_child_after(state.results_box, section, after);
  } else {
    gtk_box_append(state.category_pages[at], section);
  }
  g_object_unref(section);
  SettingsSection::set_in_results(TW_SETTINGS_SECTION(section), into_results);
}

// The matches of each category, stored in its row, changing no page; the total.
std::size_t count_categories(TwSettingsPage* page, const SearchQuery& query) {
  std::size_t total = 0;
  for (TwCategoryRow* row : SettingsNavigation::category_rows(page)) {
    const std::size_t count =
        SettingsSection::count_matches(SettingsNavigation::section_of(page, CategoryRow::category(row)), query);
    CategoryRow::set_matches(row, count);
    total += count;
  }
  return total;
}

// What a row shows: whether it is drawn, and with the mark of a match.
std::pair<bool, bool> row_look(TwSettingRow* row) {
  return {gtk_widget_is_visible(GTK_WIDGET(row)), gtk_widget_has_css_class(GTK_WIDGET(row), "search-match")};
}

// Applies the query to one item of a page's body; how many of its rows now look otherwise and
// are drawn.
std::size_t apply_to_item(GtkWidget* item, const SearchQuery& query) {
  if (section_item_kind(item) != SectionItemKind::Group) {
    const bool was = gtk_widget_is_visible(item);
    (void)SettingsSection::apply_item_search(item, query);
    return !was && gtk_widget_is_visible(item) ? 1 : 0;
  }
  const std::vector<TwSettingRow*> rows = SettingsGroup::rows(TW_SETTINGS_GROUP(item));
  std::vector<std::pair<bool, bool>> before;
  before.reserve(rows.size());
  for (TwSettingRow* row : rows) before.push_back(row_look(row));
  (void)SettingsSection::apply_item_search(item, query);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto after = row_look(rows[i]);
    changed += after.first && after != before[i] ? 1 : 0;
  }
  return changed;
}

// Applies the query to the sections in category order, item by item, until about `share`
// rows changed (0: to the end), at least one item a call; true when all is applied. A section
// arriving on the results page shows its items only as the query reaches them.
bool apply_staged(TwSettingsPage* page, std::size_t share) {
  SettingsPageState& state = *page->state;
  auto& staging = state.staging;
  std::size_t changed = 0;
  const auto spent = [&] { return share > 0 && changed >= share; };
  while (staging.pending && staging.section < state.category_sections.size()) {
    TwSettingsSection* section = state.category_sections[staging.section];
    GtkWidget* body = GTK_WIDGET(SettingsSection::body(section));
    if (staging.item == nullptr) {
      if (!in_results(state, staging.section)) {
        gtk_widget_set_visible(GTK_WIDGET(section), FALSE);
        move_section(state, staging.section, true);
        for (GtkWidget* c = gtk_widget_get_first_child(body); c != nullptr; c = gtk_widget_get_next_sibling(c))
          gtk_widget_set_visible(c, FALSE);
        // Moving a page costs about as much as laying out a few rows.
        changed += kSectionMove;
      }
      const auto category = kSettingsCategoryIds[staging.section].first;
      gtk_widget_set_visible(GTK_WIDGET(section), SettingsSearch::category_matches(page, category) > 0);
      staging.item = gtk_widget_get_first_child(body);
    }
    while (staging.item != nullptr) {
      GtkWidget* item = std::exchange(staging.item, gtk_widget_get_next_sibling(staging.item));
      changed += apply_to_item(item, state.query);
      if (staging.item == nullptr) break;
      if (spent()) return false;
    }
    ++staging.section;
    if (spent() && staging.section < state.category_sections.size()) return false;
  }
  staging.pending = false;
  return true;
}

gboolean on_staging_tick(GtkWidget* widget, GdkFrameClock*, gpointer) {
  auto* page = TW_SETTINGS_PAGE(widget);
  if (!apply_staged(page, kFrameShare)) return G_SOURCE_CONTINUE;
  page->state->staging.tick = 0;
  return G_SOURCE_REMOVE;
}

// Without a query every section goes home and shows all its items, at once: only the page shown
// then lays out.
void apply_empty_query(TwSettingsPage* page) {
  SettingsPageState& state = *page->state;
  for (std::size_t i = 0; i < state.category_sections.size(); ++i) {
    move_section(state, i, false);
    GtkWidget* section = GTK_WIDGET(state.category_sections[i]);
    (void)SettingsSection::apply_search(TW_SETTINGS_SECTION(section), state.query);
    gtk_widget_set_visible(section, TRUE);
  }
}

bool any_matches(TwSettingsPage* page) {
  for (TwCategoryRow* row : SettingsNavigation::category_rows(page))
    if (CategoryRow::matches(row) > 0) return true;
  return false;
}

}  // namespace

std::string label_texts(GtkWidget* widget) {
  std::string out;
  if (widget != nullptr) collect_labels(widget, out);
  return out;
}

void apply_search_outcome(MatchOutcome outcome, GtkWidget* widget) {
  gtk_widget_set_visible(widget, outcome != MatchOutcome::NotMatched);
  gtk_widget_remove_css_class(widget, "jump-target");
  if (outcome == MatchOutcome::Matched)
    gtk_widget_add_css_class(widget, "search-match");
  else
    gtk_widget_remove_css_class(widget, "search-match");
}

void SettingsSearch::run(TwSettingsPage* page, const std::string& text) {
  SettingsPageState& state = *page->state;
  SearchQuery query = parse_search_query(text);
  std::size_t total = 0;
  bool counted = false;
  // Several words found together in the names beat a wider search of the descriptions.
  if (query.terms.size() >= 2) {
    SearchQuery names = query;
    names.names_only = true;
    total = count_categories(page, names);
    if (total > 0) {
      query = std::move(names);
      counted = true;
    }
  }
  if (!counted) total = count_categories(page, query);
  if (state.match_count == nullptr) g_error("the navigation is built with the page");
  gtk_label_set_text(state.match_count, search_count_text(total).c_str());
  gtk_widget_set_visible(GTK_WIDGET(state.match_count), !query.empty());
  state.query = std::move(query);
  // The counts are whole at once; the pages follow from the top, a share a frame, so that a key
  // never waits for every page's layout. Each run starts again from the first page.
  state.staging.section = 0;
  state.staging.item = nullptr;
  state.staging.pending = !state.query.empty();
  if (state.query.empty()) {
    apply_empty_query(page);
  } else if (!gtk_widget_get_mapped(GTK_WIDGET(page))) {
    settle(page);
  } else if (!apply_staged(page, kFrameShare)) {
    // A callback of an earlier run may be gone with the page's realization: start one afresh.
    if (state.staging.tick != 0) gtk_widget_remove_tick_callback(GTK_WIDGET(page), state.staging.tick);
    state.staging.tick = gtk_widget_add_tick_callback(GTK_WIDGET(page), on_staging_tick, nullptr, nullptr);
  }
  SettingsNavigation::sync_category_selection(page);
}

void SettingsSearch::settle(TwSettingsPage* page) {
  SettingsPageState& state = *page->state;
  (void)apply_staged(page, 0);
  if (state.staging.tick != 0)
    gtk_widget_remove_tick_callback(GTK_WIDGET(page), std::exchange(state.staging.tick, 0));
}

bool SettingsSearch::settled(TwSettingsPage* page) { return !page->state->staging.pending; }

void SettingsSearch::show_outcome(TwSettingsPage* page) {
  if (page->state->query.empty()) {
    gtk_stack_set_visible_child_name(page->views, std::string(page->state->target.id()).c_str());
    return;
  }
  if (!any_matches(page)) {
    gtk_stack_set_visible_child_name(page->views, "no-matches");
    return;
  }
  gtk_stack_set_visible_child_name(page->views, "search-results");
  if (GtkScrolledWindow* scroller = SettingsNavigation::shown_scroller(page))
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(scroller), 0);
}

std::size_t SettingsSearch::category_matches(TwSettingsPage* page, SettingsCategory category) {
  for (TwCategoryRow* row : SettingsNavigation::category_rows(page))
    if (CategoryRow::category(row) == category) return CategoryRow::matches(row);
  return 0;
}

bool SettingsSearch::jump_to_first_match(TwSettingsPage* page) {
  if (page->state->query.empty()) return false;
  settle(page);
  for (const auto& [category, id] : kSettingsCategoryIds) {
    GtkWidget* match = SettingsSection::first_match(SettingsNavigation::section_of(page, category));
    if (match == nullptr) continue;
    SettingsNavigation::show(page, SettingsTarget{category});
    if (TW_IS_SETTING_ROW(match))
      (void)jump_to_target(TW_SETTING_ROW(match));
    else if (TW_IS_STATUS_CARD(match))
      (void)StatusCard::jump_to(TW_STATUS_CARD(match));
    if (GtkScrolledWindow* scroller = SettingsNavigation::shown_scroller(page))
      scroll_into_view(scroller, match);
    return true;
  }
  return false;
}

void SettingsSearch::keep_field_focus(GtkSearchEntry* field) {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(field));
  if (text[0] == '\0') return;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(field));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (focus != nullptr &&
      (focus == GTK_WIDGET(field) || gtk_widget_is_ancestor(focus, GTK_WIDGET(field))))
    return;
  GtkEditable* delegate = gtk_editable_get_delegate(GTK_EDITABLE(field));
  if (delegate != nullptr && GTK_IS_TEXT(delegate))
    gtk_text_grab_focus_without_selecting(GTK_TEXT(delegate));
  else
    gtk_widget_grab_focus(GTK_WIDGET(field));
  gtk_editable_set_position(GTK_EDITABLE(field), -1);
}

void SettingsSearch::run_again(TwSettingsPage* page) {
  if (!page->state->built || page->state->query.empty()) return;
  const bool before = any_matches(page);
  run(page, gtk_editable_get_text(GTK_EDITABLE(page->search)));
  if (any_matches(page) != before) show_outcome(page);
}

const SearchQuery& SettingsSearch::query(TwSettingsPage* page) {
  return page->state->query;
}

}  // namespace tw
