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

// Moves the category sections onto the results page while the query has words, back home
// otherwise.
void place_sections(TwSettingsPage* page, bool in_results) {
  SettingsPageState& state = *page->state;
  GtkWidget* results = GTK_WIDGET(state.results_box);
  const bool there = gtk_widget_get_first_child(results) != nullptr;
  if (in_results == there) return;
  for (std::size_t i = 0; i < state.category_sections.size(); ++i) {
    GtkWidget* section = GTK_WIDGET(state.category_sections[i]);
    g_object_ref(section);
    gtk_box_remove(GTK_BOX(gtk_widget_get_parent(section)), section);
    gtk_box_append(in_results ? state.results_box : state.category_pages[i], section);
    g_object_unref(section);
    SettingsSection::set_in_results(TW_SETTINGS_SECTION(section), in_results);
    gtk_widget_set_visible(section, TRUE);
  }
}

std::size_t apply_to_categories(TwSettingsPage* page, const SearchQuery& query) {
  std::size_t total = 0;
  for (TwCategoryRow* row : SettingsNavigation::category_rows(page)) {
    TwSettingsSection* section = SettingsNavigation::section_of(page, CategoryRow::category(row));
    const std::size_t count = SettingsSection::apply_search(section, query);
    CategoryRow::set_matches(row, count);
    gtk_widget_set_visible(GTK_WIDGET(section), count > 0 || query.empty());
    total += count;
  }
  return total;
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
  place_sections(page, !query.empty());
  std::size_t total = 0;
  bool applied = false;
  // Several words found together in the names beat a wider search of the descriptions.
  if (query.terms.size() >= 2) {
    SearchQuery names = query;
    names.names_only = true;
    total = apply_to_categories(page, names);
    if (total > 0) {
      query = std::move(names);
      applied = true;
    }
  }
  if (!applied) total = apply_to_categories(page, query);
  if (state.match_count == nullptr) g_error("the navigation is built with the page");
  gtk_label_set_text(state.match_count, search_count_text(total).c_str());
  gtk_widget_set_visible(GTK_WIDGET(state.match_count), !query.empty());
  state.query = std::move(query);
  SettingsNavigation::sync_category_selection(page);
}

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
