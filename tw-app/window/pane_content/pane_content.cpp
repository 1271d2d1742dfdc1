/*
 * Turns a tab's load status and what its pane shows now into one decision, without touching a
 * widget, and adds small widget helpers for accessible states, labels and searches through the
 * widget tree. The decision is a chain of early returns, so the order of its tests is its
 * priority: working, landing, unchanged, listing, then the empty note or page. The two tree walks
 * go depth first and test only the widgets below the one given.
 */
#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/pane_content/pane_content.hpp"

#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

using Show = PaneContent::Show;

GtkWidget* first_with_class(GtkWidget* widget, const char* css_class) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (gtk_widget_has_css_class(c, css_class)) return c;
    if (GtkWidget* found = first_with_class(c, css_class)) return found;
  }
  return nullptr;
}

void collect_flow_box_children(GtkWidget* widget, std::vector<GtkFlowBoxChild*>& out) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_FLOW_BOX_CHILD(c)) out.push_back(GTK_FLOW_BOX_CHILD(c));
    collect_flow_box_children(c, out);
  }
}

}  // namespace

PaneContent decide_pane_content(const TabStatus& status, const PaneFacts& facts) {
  const bool no_error = !status.load_error.has_value();
  // A slow load counts as working while it is pending. In phase 1 at an ordinary place it also
  // does so once no longer pending, as long as it has neither items nor an error.
  const bool working = status.listing_phase == 1 && status.place_class == PlaceClass::Other
                           ? status.slow && (status.pending || (no_error && facts.items == 0))
                           : status.slow && status.pending;
  // Tested before the landing page, so a slow pending load there shows as working too. The second
  // value hides the items only while the load is pending.
  if (working) return PaneContent{Show::Working, status.pending, std::nullopt, std::nullopt};
  if (status.place_class != PlaceClass::Other) return PaneContent{Show::Landing, false, std::nullopt, std::nullopt};
  if (status.listing_phase == 2 && facts.shows_empty && facts.items == 0)
    return PaneContent{Show::Unchanged, false, std::nullopt, std::nullopt};
  // Items win over an error, which then becomes the toast: 5 items and an error give a listing
  // with a toast, 0 items and an error go on to the empty page. Without items this branch needs no
  // error, so a toast always comes with items.
  if (facts.items > 0 || ((status.listing_phase != 0 || status.search_waiting) && no_error)) {
    std::optional<std::string> toast;
    if (status.load_error) toast = status.load_error->message();
    return PaneContent{Show::Listing, false, std::nullopt, std::move(toast)};
  }
  // Only an empty pane gets here. A load error takes precedence over the search's own empty page.
  EmptyKind kind = no_error ? (facts.search_empty ? *facts.search_empty : empty_listing_kind(status.address))
                            : unavailable_page_for(status.address, *status.load_error);
  if (kind.variant == EmptyKind::Variant::EmptyFolder)
    return PaneContent{Show::EmptyNote, false, std::nullopt, std::nullopt};
  return PaneContent{Show::EmptyPage, false, std::move(kind), std::nullopt};
}

TabStatus tab_status_of(const PaneLoading& loading) {
  return tab_status_from(loading.tab_load(), loading.address(), false, g_get_monotonic_time());
}

void set_accessible_state(GtkWidget* widget, std::initializer_list<std::pair<GtkAccessibleState, bool>> states) {
  std::vector<GtkAccessibleState> keys;
  std::vector<GValue> values(states.size(), G_VALUE_INIT);
  std::size_t i = 0;
  for (const auto& [state, on] : states) {
    keys.push_back(state);
    g_value_init(&values[i], G_TYPE_BOOLEAN);
    g_value_set_boolean(&values[i], on);
    ++i;
  }
  // Entry i of the keys belongs to entry i of the values, so both are filled in the same loop.
  gtk_accessible_update_state_value(GTK_ACCESSIBLE(widget), static_cast<int>(keys.size()), keys.data(), values.data());
  for (GValue& value : values) g_value_unset(&value);
}

std::pair<std::string, std::string> detailed_action_names(WindowAction first, WindowAction second) {
  return {std::string("win.") + window_action_name(first), std::string("win.") + window_action_name(second)};
}

GtkWidget* home_empty_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_add_css_class(label, "home-empty");
  gtk_widget_add_css_class(label, "quiet");
  return label;
}

bool focus_first_quick_access_button(GtkWidget* landing) {
  if (!gtk_widget_has_css_class(landing, "home-page")) return false;
  GtkWidget* first = first_with_class(landing, "home-quick-fold");
  // Only the first match is tried: if it is missing or no button, the focus stays put, yet the
  // result is still true.
  if (first != nullptr && GTK_IS_BUTTON(first)) gtk_widget_grab_focus(first);
  return true;
}

std::vector<GtkFlowBoxChild*> flow_box_children(GtkWidget* widget) {
  std::vector<GtkFlowBoxChild*> out;
  collect_flow_box_children(widget, out);
  return out;
}

}  // namespace tw
