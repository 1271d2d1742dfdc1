/*
 * Brings the window's controls into line with the load state of the active tab: column context,
 * pane status, address bar style, the Refresh or Stop button and the tab strip. One busy flag,
 * read afresh on each update, drives both the address bar and the button, so the two agree. The
 * button swap reports whether it changed anything, which decides whether the navigation tooltips
 * are worded again. Separate helpers give the panes their environment and turn network place
 * records into rows.
 */
#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"

#include <gtk/gtk.h>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/history_menu.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/environment/pane_environment.hpp"
#include "tw-app/window/pane_content/pane_content.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// The button becomes Stop while loading and Refresh otherwise; it changes only when its
// action does. True when it changed.
bool swap_refresh_button(GtkWidget* button, bool loading) {
  const auto [refresh, stop] = detailed_action_names(WindowAction::Refresh, WindowAction::Stop);
  const char* action = gtk_actionable_get_action_name(GTK_ACTIONABLE(button));
  const std::string& wanted = loading ? stop : refresh;
  if (action != nullptr && wanted == action) return false;
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), wanted.c_str());
  // GTK_IS_IMAGE is false for null, so a button without an image child skips the icon, yet its
  // label and tooltip still change.
  if (GtkWidget* image = gtk_button_get_child(GTK_BUTTON(button)); GTK_IS_IMAGE(image))
    set_icon_image(GTK_IMAGE(image), loading ? "Cancel" : "Refresh", 16);
  const std::string label = translate(loading ? "Stop" : "Refresh");
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  tw::set_tooltip_text(button, label.c_str());
  return true;
}

}  // namespace

void update_loading_controls(BrowserWindow& window) {
  TabState* tab = window.tabs().active_tab();
  TwFolderPane* pane_widget = active_pane(window);
  // With no active tab or no pane nothing is touched, not even the tab strip.
  if (tab == nullptr || pane_widget == nullptr) return;
  FolderPane& pane = FolderPane::of(pane_widget);
  arm_slow_check(window, tab->id);
  const std::string address = tab->history.current().address;
  TabStatus status = tab_status_of(*tab, g_get_monotonic_time());
  // An opening the tab waits for counts as loading: Stop ends it.
  const bool loading = pane_busy(*tab);
  const BrowserWindowParts& parts = window.parts();
  const bool searching = SearchBox::has_search_text(parts.search_box);
  if (TwDetailsView* details = FolderPaneWidget::details_view(pane_widget)) {
    std::string_view bare = address;
    if (bare.ends_with('/')) bare.remove_suffix(1);
    DetailsView::set_column_context(details, searching         ? ColumnContext::SearchResults
                                             : bare == "trash://" ? ColumnContext::RecycleBin
                                                                  : ColumnContext::Folder);
  }
  if (pane.attached()) {
    // Only a search still at work keeps its empty listing; one that found nothing says so.
    status.search_waiting = searching && pane.item_count() == 0 && search_busy(window);
    if (auto text = pane.show_tab_status(status)) window.show_toast(*text);
  }
  // Comes after show_tab_status, so that call cannot replace the note set here.
  if (tab->busy.pending && pane_slow(*tab, g_get_monotonic_time())) pane.set_empty_note(true, "Working on it...");
  apply_view_options(window);
  window.update_status_counts();
  window.schedule_action_state_update();
  if (GtkWidget* bar = GTK_WIDGET(parts.address_bar)) {
    if (loading)
      gtk_widget_add_css_class(bar, "loading");
    else
      gtk_widget_remove_css_class(bar, "loading");
    // This class is set only together with "loading", and the same pass takes both off once the
    // load ends.
    if (loading && current_tab_shows_gallery(window))
      gtk_widget_add_css_class(bar, "indeterminate");
    else
      gtk_widget_remove_css_class(bar, "indeterminate");
    set_accessible_state(bar, {{GTK_ACCESSIBLE_STATE_BUSY, loading}});
  }
  bool refresh_back = false;
  const auto [refresh, stop] = detailed_action_names(WindowAction::Refresh, WindowAction::Stop);
  if (parts.navigation_buttons != nullptr)
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(parts.navigation_buttons)); c != nullptr;
         c = gtk_widget_get_next_sibling(c)) {
      if (!GTK_IS_ACTIONABLE(c)) continue;
      const char* action = gtk_actionable_get_action_name(GTK_ACTIONABLE(c));
      // The button is recognised by either action, since it carries Stop during a load and Refresh
      // otherwise. The flag becomes true only on the change back to Refresh; a button already
      // there reports no change.
      if (action != nullptr && (refresh == action || stop == action))
        refresh_back = swap_refresh_button(c, loading) && !loading;
    }
  // Refresh names the place again, as the navigation buttons word it.
  if (refresh_back) update_navigation_tooltips(window);
  refresh_tab_strip(window);
}

std::string strip_drive_letter_suffix(std::string_view label) {
  // P + " (" + L + ":)" with one ASCII letter L and P not empty.
  if (label.size() < 6 || !label.ends_with(":)")) return std::string(label);
  // The suffix is five bytes long: "Data (Z:)" has nine, so open is 4, the letter sits at 6 and
  // "Data" is left. A bare " (Z:)" is too short for the size check and comes back whole.
  const std::size_t open = label.size() - 5;
  if (label.substr(open, 2) != " (" || !g_ascii_isalpha(label[open + 2]) || open == 0) return std::string(label);
  return std::string(label.substr(0, open));
}

// The pane passed as drawn is skipped on whichever side it is; with null neither is. The other
// side also needs an address of its own.
void update_pane_environments(BrowserWindow& window, TwFolderPane* drawn) {
  if (window.tabs().active_tab() == nullptr) return;
  if (TwFolderPane* pane = active_pane(window); pane != nullptr && pane != drawn)
    apply_pane_environment(window, pane, window.current_location());
  if (TwFolderPane* other = other_side_pane(window); other != nullptr && other != drawn)
    if (const auto address = other_side_address(window)) apply_pane_environment(window, other, *address);
}

// Two passes put the rows marked 0 ahead of those marked 1, each group in the order of the input.
// Mapped drives are listed even when neither saved nor connected, while other places need one of
// the two; a record without an address gives no row.
std::vector<NetworkPlaceRow> network_place_rows(const std::vector<NetworkPlaceRecord>& places,
                                                bool show_drive_letters) {
  std::vector<NetworkPlaceRow> rows;
  for (const NetworkPlaceRecord& place : places)
    if (!place.address.empty() && place.kind != NetworkPlaceKind::MappedDrive && (place.saved || place.connected))
      rows.push_back({place.title, place.address, 0});
  for (const NetworkPlaceRecord& place : places)
    if (!place.address.empty() && place.kind == NetworkPlaceKind::MappedDrive)
      rows.push_back({show_drive_letters ? place.title : strip_drive_letter_suffix(place.title), place.address, 1});
  return rows;
}

}  // namespace tw
