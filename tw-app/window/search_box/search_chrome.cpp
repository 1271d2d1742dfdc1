/*
 * Brings the controls around a search in line with its state: the strip, the command bar's search
 * buttons, the states of the menu actions and the words highlighted in the panes.
 * sync_search_chrome does this in one pass from a SearchChrome and the current preferences. The
 * strip and the command bar buttons exclude each other, and the highlighting follows the buttons.
 * Action states are written only when they differ.
 */
#include "tw-app/window/search_box/search_chrome.hpp"

#include <string>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/search/search_expression.hpp"
#include "tw-core/search/search_keys.hpp"

namespace tw {

namespace {

// The lists' orders, as the strip and the menu show them.
guint kind_index(KindFacet kind) {
  // The position in this array is the action's state, so its order must match the menu's: Audio
  // gives 3, and a kind not listed gives 0, the same as Any.
  constexpr KindFacet kOrder[] = {KindFacet::Any,   KindFacet::Documents, KindFacet::Folders,
                                  KindFacet::Audio, KindFacet::Images,    KindFacet::Videos};
  for (guint i = 0; i < std::size(kOrder); ++i)
    if (kOrder[i] == kind) return i;
  return 0;
}

// Takes over a floating variant on every path. Where it is not handed to the action, it is sunk
// and released at once, or it would leak. An equal state is not set again, which spares listeners
// a needless change.
void set_state(BrowserWindow& window, WindowAction action, GVariant* value) {
  GSimpleAction* simple = window.simple_action(action);
  if (simple == nullptr) return g_variant_unref(g_variant_ref_sink(value));
  GVariant* old = g_action_get_state(G_ACTION(simple));
  const bool same = old != nullptr && g_variant_equal(old, value);
  if (old != nullptr) g_variant_unref(old);
  if (same) return g_variant_unref(g_variant_ref_sink(value));
  g_simple_action_set_state(simple, value);
}

// The menu's choices are matched as strings, so index 3 is stored as "3".
void set_index(BrowserWindow& window, WindowAction action, guint index) {
  set_state(window, action, g_variant_new_string(std::to_string(index).c_str()));
}

}  // namespace

// The empty list is static because a reference is returned: it must outlive the call when there is
// no pane or the pane has no owners.
const std::vector<std::string>& pane_highlight_terms(TwFolderPane* pane) {
  static const std::vector<std::string> kNone;
  std::shared_ptr<CellOwners> owners = pane != nullptr ? FolderPaneWidget::cell_owners(pane) : nullptr;
  return owners ? owners->highlight_words() : kNone;
}

void sync_search_chrome(BrowserWindow& window, const SearchChrome& chrome) {
  const Preferences prefs = window.preferences_snapshot();
  const bool strip_used = prefs.show_search_filter_bar;
  // The strip is only ever hidden here, when the preference is off; showing it is left to other
  // code.
  if (!strip_used && window.parts().search_strip != nullptr)
    gtk_widget_set_visible(GTK_WIDGET(window.parts().search_strip), FALSE);
  const bool empty = trim_white_space(chrome.text).empty();
  // The options live in the command bar only while a search is shown without the strip.
  const bool buttons = !empty && !strip_used;
  if (TwCommandBar* bar = window.parts().command_bar) {
    if (GtkWidget* options = CommandBar::command(bar, "search-options-command")) {
      // The menu is closed before its button is hidden, so no open popover is left without a
      // visible button.
      if (!buttons && GTK_IS_MENU_BUTTON(options)) gtk_menu_button_popdown(GTK_MENU_BUTTON(options));
      gtk_widget_set_visible(options, buttons);
    }
    if (GtkWidget* close = CommandBar::command(bar, "close-search-command")) gtk_widget_set_visible(close, buttons);
    // Called once both buttons have their new visibility, so the bar is updated from the final
    // state.
    update_command_bar(window);
  }
  set_state(window, WindowAction::SearchDepth, g_variant_new_string(chrome.current_only ? "current" : "all"));
  // With the options kept in the box, the menu shows what was read from the text; otherwise it
  // shows what was chosen in the menu or strip.
  const SearchFacets& shown = prefs.search_options_in_box ? chrome.typed : chrome.chosen;
  const auto date = static_cast<guint>(shown.date.kind);
  // Kinds above 8 have no entry of their own in the menu and fall back to index 0. Size does the
  // same above 7.
  set_index(window, WindowAction::SearchDate, date <= 8 ? date : 0);
  set_index(window, WindowAction::SearchKind, kind_index(shown.kind));
  const auto size = static_cast<guint>(shown.size.kind);
  set_index(window, WindowAction::SearchSize, size <= 7 ? size : 0);
  // Index 0 means no tag, so tags are shifted by one: the tag with value 0 is stored as "1".
  set_index(window, WindowAction::SearchTag, shown.tag ? static_cast<guint>(*shown.tag) + 1 : 0);
  set_state(window, WindowAction::SearchContents, g_variant_new_boolean(chrome.contents));
  // Only the active pane highlights the typed words, and only without the strip.
  const std::vector<std::string> terms =
      empty || strip_used ? std::vector<std::string>() : search_highlight_terms(chrome.words, search_text_of);
  // Every pane is written to, the inactive ones with an empty list, so words from an earlier
  // search do not stay lit after the active pane changes.
  TwFolderPane* active = active_pane(window);
  for (TwFolderPane* pane : window.panes())
    if (std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane))
      owners->set_highlight_words(pane == active ? terms : std::vector<std::string>());
}

}  // namespace tw
