#include "tw-app/settings_page/settings_search.hpp"

#include "tw-app/settings_page/category_row.hpp"
#include "tw-app/settings_page/page_state.hpp"
#include "tw-app/settings_page/search_results.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-app/settings_store/weak_object.hpp"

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

// Each category's matches, under its name; the pages themselves are left as they are, so a key
// restyles and lays out nothing but the list.
std::size_t find_in_categories(TwSettingsPage* page, const SearchQuery& query, std::vector<SearchResult>& entries) {
  entries.clear();
  std::size_t total = 0;
  std::vector<GtkWidget*> found;
  for (TwCategoryRow* row : SettingsNavigation::category_rows(page)) {
    const SettingsCategory category = CategoryRow::category(row);
    found.clear();
    const std::size_t count =
        query.empty() ? 0 : SettingsSection::find_matches(SettingsNavigation::section_of(page, category), query, found);
    CategoryRow::set_matches(row, count);
    total += count;
    if (count == 0) continue;
    entries.push_back({category, nullptr});
    for (GtkWidget* match : found) entries.push_back({category, match});
  }
  return total;
}

// The mark of the last jump goes, and the group it opened shows as the user left it.
void clear_jump(TwSettingsPage* page) {
  Ref<GtkWidget> jumped = page->state->jumped.lock();
  page->state->jumped = WeakObject<GtkWidget>();
  if (!jumped) return;
  gtk_widget_remove_css_class(jumped.get(), "jump-target");
  if (GtkWidget* group = gtk_widget_get_ancestor(jumped.get(), TW_TYPE_SETTINGS_GROUP))
    SettingsGroup::show_chosen_fold(TW_SETTINGS_GROUP(group));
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
  clear_jump(page);
  std::vector<SearchResult> entries;
  std::size_t total = 0;
  bool applied = false;
  // Several words found together in the names beat a wider search of the descriptions.
  if (query.terms.size() >= 2) {
    SearchQuery names = query;
    names.names_only = true;
    total = find_in_categories(page, names, entries);
    if (total > 0) {
      query = std::move(names);
      applied = true;
    }
  }
  if (!applied) total = find_in_categories(page, query, entries);
  if (state.match_count == nullptr) g_error("the navigation is built with the page");
  gtk_label_set_text(state.match_count, search_count_text(total).c_str());
  gtk_widget_set_visible(GTK_WIDGET(state.match_count), !query.empty());
  // An emptied field leaves the list as it was, hidden: the next search rebinds the rows it
  // has instead of making them again.
  if (!query.empty()) SearchResults::set(state.results, entries);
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
  SearchResults::scroll_to_top(page->state->results);
}

std::size_t SettingsSearch::category_matches(TwSettingsPage* page, SettingsCategory category) {
  for (TwCategoryRow* row : SettingsNavigation::category_rows(page))
    if (CategoryRow::category(row) == category) return CategoryRow::matches(row);
  return 0;
}

bool SettingsSearch::jump_to_first_match(TwSettingsPage* page) {
  if (page->state->query.empty()) return false;
  for (const SearchResult& entry : SearchResults::entries(page->state->results)) {
    if (entry.match == nullptr) continue;
    SettingsNavigation::open_match(page, entry.category, entry.match);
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

std::vector<SearchResult> SettingsSearch::results(TwSettingsPage* page) {
  if (page->state->query.empty()) return {};
  return SearchResults::entries(page->state->results);
}

const SearchQuery& SettingsSearch::query(TwSettingsPage* page) {
  return page->state->query;
}

}  // namespace tw
