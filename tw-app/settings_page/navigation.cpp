/*
 * Moves the settings page between its category pages, sub-pages and search results. The target is
 * recorded in the shared state even while the results cover it, so the place is still known once
 * the search ends. show builds the pages, switches the stack, then brings the category list into
 * line; back works through show or by emptying the search field. Looking up a section before the
 * build aborts the program.
 */
#include <gtk/gtk.h>

#include "tw-app/settings_page/category_row.hpp"
#include "tw-app/settings_page/page_state.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/settings_store/weak_object.hpp"

namespace tw {

namespace {

// The view need not end in a null byte, so a std::string copy supplies the C string GTK wants.
void show_stack_page(TwSettingsPage* page, std::string_view name) {
  gtk_stack_set_visible_child_name(page->views, std::string(name).c_str());
}

}  // namespace

void SettingsNavigation::show(TwSettingsPage* page, SettingsTarget target) {
  SettingsPage::build_pages(page);
  page->state->target = target;
  if (target.is_subpage() || !search_active(page)) {
    show_stack_page(page, target.id());
  } else {
    show_stack_page(page, "search-results");
    // The category's place on the results page is known once the pages above it are shown.
    SettingsSearch::settle(page);
    // Asked for after the stack has switched, since shown_scroller reads the visible child.
    if (GtkScrolledWindow* scroller = shown_scroller(page))
      scroll_into_view(scroller, GTK_WIDGET(section_of(page, target.category())));
  }
  sync_category_selection(page);
}

// Undoes one step. A sub-page goes before a search, so with both in play the first call returns to
// the results and the next empties the field. True means there was nothing to undo.
bool SettingsNavigation::back(TwSettingsPage* page) {
  const SettingsTarget target = page->state->target;
  if (target.is_subpage())
    show(page, SettingsTarget{target.category()});
  else if (search_active(page))
    gtk_editable_set_text(GTK_EDITABLE(page->search), "");
  else
    return true;
  focus_selected_category(page);
  return false;
}

void SettingsNavigation::sync_category_selection(TwSettingsPage* page) {
  GtkListBox* list = page->category_list;
  if (search_active(page)) {
    // Browse mode keeps one row selected, so the list has to leave it before unselecting can take
    // effect.
    gtk_list_box_set_selection_mode(list, GTK_SELECTION_SINGLE);
    gtk_list_box_unselect_all(list);
    return;
  }
  const SettingsCategory wanted = page->state->target.category();
  for (TwCategoryRow* row : category_rows(page)) {
    if (CategoryRow::category(row) != wanted) continue;
    if (!gtk_list_box_row_is_selected(GTK_LIST_BOX_ROW(row)))
      gtk_list_box_select_row(list, GTK_LIST_BOX_ROW(row));
    break;
  }
  gtk_list_box_set_selection_mode(list, GTK_SELECTION_BROWSE);
}

TwSettingsSection* SettingsNavigation::section_of(TwSettingsPage* page, SettingsCategory category) {
  if (!page->state->built) g_error("the pages are built before a category is asked for");
  return page->state->category_sections[static_cast<std::size_t>(category)];
}

TwSettingsSection* SettingsNavigation::subpage_section(TwSettingsPage* page,
                                                       SettingsSubpage subpage) {
  if (!page->state->built) g_error("the pages are built before a category is asked for");
  return page->state->subpage_sections[static_cast<std::size_t>(subpage)];
}

std::vector<TwCategoryRow*> SettingsNavigation::category_rows(TwSettingsPage* page) {
  // The qualification is needed: inside the class the plain name finds this member, not the free
  // function.
  return tw::category_rows(gtk_widget_get_first_child(GTK_WIDGET(page->category_list)));
}

GtkScrolledWindow* SettingsNavigation::shown_scroller(TwSettingsPage* page) {
  GtkWidget* shown = gtk_stack_get_visible_child(page->views);
  return shown != nullptr && GTK_IS_SCROLLED_WINDOW(shown) ? GTK_SCROLLED_WINDOW(shown) : nullptr;
}

void SettingsNavigation::focus_shown_page(TwSettingsPage* page) {
  if (GtkWidget* shown = gtk_stack_get_visible_child(page->views))
    gtk_widget_child_focus(shown, GTK_DIR_TAB_FORWARD);
}

void SettingsNavigation::focus_selected_category(TwSettingsPage* page) {
  if (GtkListBoxRow* row = gtk_list_box_get_selected_row(page->category_list))
    gtk_widget_grab_focus(GTK_WIDGET(row));
}

std::string SettingsNavigation::shown(TwSettingsPage* page) {
  SettingsPage::build_pages(page);
  const char* name = gtk_stack_get_visible_child_name(page->views);
  return name != nullptr ? name : "";
}

// The scroll waits for an idle turn, which lets a page that was just shown be laid out first.
// Either widget may go meanwhile, hence the weak handles; the request is deleted with its source,
// whether or not it scrolled.
void scroll_into_view(GtkScrolledWindow* scroller, GtkWidget* target) {
  struct Request {
    WeakObject<GtkScrolledWindow> scroller;
    WeakObject<GtkWidget> target;
  };
  auto* request =
      new Request{WeakObject<GtkScrolledWindow>(scroller), WeakObject<GtkWidget>(target)};
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* request = static_cast<Request*>(data);
        Ref<GtkScrolledWindow> scroller = request->scroller.lock();
        Ref<GtkWidget> target = request->target.lock();
        if (!scroller || !target) return G_SOURCE_REMOVE;
        GtkWidget* viewport = gtk_scrolled_window_get_child(scroller.get());
        GtkWidget* content = viewport != nullptr ? gtk_widget_get_first_child(viewport) : nullptr;
        const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t at;
        // Measured against the content, so the current scroll position does not matter. A target
        // at 500 scrolls to 476; one at 10 asks for -14, which the adjustment clamps to its lower
        // bound.
        if (content != nullptr && gtk_widget_compute_point(target.get(), content, &origin, &at))
          gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(scroller.get()), at.y - 24);
        return G_SOURCE_REMOVE;
      },
      request, +[](gpointer data) { delete static_cast<Request*>(data); });
}

}  // namespace tw
