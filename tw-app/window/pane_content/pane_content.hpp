// What a pane shows for a tab's load status: its listing (with a note over it while a slow
// load works or for an empty folder), its empty page, or its landing page.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/pages/pane_pages.hpp"

namespace tw {

class PaneLoading;

// The decision, apart from the widgets.
struct PaneContent {
  enum class Show : std::uint8_t { Working, Unchanged, Landing, Listing, EmptyNote, EmptyPage };
  Show show = Show::Listing;
  bool items_hidden = false;        // Working: the views stay hidden while the listing is pending
  std::optional<EmptyKind> page;    // EmptyPage
  std::optional<std::string> toast;  // Listing: the error of a load that kept its items
  friend bool operator==(const PaneContent&, const PaneContent&) = default;
};

// What the pane already shows, as the decision needs it.
struct PaneFacts {
  guint items = 0;
  bool shows_empty = false;  // the empty page, or the note "This folder is empty."
  // The search's own empty page while the window shows search results (active side only).
  std::optional<EmptyKind> search_empty;
};

[[nodiscard]] PaneContent decide_pane_content(const TabStatus& status, const PaneFacts& facts);

// The status of the load a pane's loading road runs now.
[[nodiscard]] TabStatus tab_status_of(const PaneLoading& loading);

// Sets accessible states of a widget in one update (the loading controls mark one busy).
void set_accessible_state(GtkWidget* widget, std::initializer_list<std::pair<GtkAccessibleState, bool>> states);
// "win." and each action's id, in the order given.
[[nodiscard]] std::pair<std::string, std::string> detailed_action_names(WindowAction first, WindowAction second);

// A wrapping, start-aligned label for an empty home-page section.
[[nodiscard]] GtkWidget* home_empty_label(const std::string& text);
// On the home page, the first quick-folder tile button takes the focus; true on the home page.
bool focus_first_quick_access_button(GtkWidget* landing);
// Every flow-box child below the widget, depth first, in child order.
[[nodiscard]] std::vector<GtkFlowBoxChild*> flow_box_children(GtkWidget* widget);

}  // namespace tw
