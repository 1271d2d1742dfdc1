/*
 * Turns a saved session into live tabs, either in a window that is already open or in a new one.
 * All roads lead through restore_session_tabs, which rebuilds each tab's histories and view state
 * and then navigates only the tab to be shown. The callers judge success by whether any tab was
 * really added. A flag on the application tells other code that saved windows are being restored.
 */
#include "tw-app/window/session/restore_tabs.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/actions/tabs.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// What a pane takes from its record besides its history.
void give_view(TabState& pane, TabRecord& record) {
  pane.selection = std::move(record.selection);
  // Both values are set: `scroll` is the recorded position, `pending_scroll` the one still to be
  // applied.
  pane.pending_scroll = record.scroll;
  pane.scroll = record.scroll;
}

}  // namespace

void restore_session_tabs(BrowserWindow& window, WindowSession session) {
  WindowTabs& tabs = window.tabs();
  std::optional<TabId> wanted;
  // The records are this call's own: their addresses move into the histories.
  for (std::size_t i = 0; i < session.tabs.size(); ++i) {
    SavedTab& saved = session.tabs[i];
    // A tab without panes is skipped, and if it was the session's active one `wanted` stays empty.
    // The tab that is active after the loop is then shown instead.
    if (saved.panes.empty()) continue;
    TabRecord& first = saved.panes.front();
    const TabId id = tabs.add_tab_with_history(History::from_addresses(std::move(first.history), first.index), std::nullopt);
    if (TabState* pane = tabs.find(id)) give_view(*pane, first);
    if (saved.panes.size() > 1) {
      TabRecord& second = saved.panes[1];
      // Works on the active tab, so the loop relies on the tab just added being active. The split
      // opens at the second pane's address, and its history is then replaced by the saved one.
      // Panes after the second are ignored.
      if (auto split = tabs.split_active(second.uri)) {
        if (TabState* pane = tabs.find(*split)) {
          pane->history = History::from_addresses(std::move(second.history), second.index);
          give_view(*pane, second);
        }
        // The split leaves the second pane active, so only a saved 0 needs a switch back.
        if (saved.active_pane == 0) tabs.switch_pane();
      }
    }
    // Read after the switch above, so it names the pane that was active and not just the tab.
    if (i == session.active_tab) wanted = tabs.active();
  }
  // Without split view there is one column: a side that was the end one is shown in it too.
  if (!window.preferences_snapshot().offer_split_view && tabs.unsplit_all())
    for (const auto& tab : tabs.tabs())
      if (!tab->other_side && !tab->moving) tab->side = PaneSide::Start;
  const auto show = wanted ? wanted : tabs.active();
  if (!show) return;
  // The id was noted before the splits were undone, so it is looked up again before being made
  // active.
  bool listed = false;
  for (const auto& tab : tabs.tabs()) listed = listed || tab->id == *show;
  if (!listed) return;
  tabs.set_active(*show);
  enter_history_entry(window, *show, true);
}

bool add_session_tabs(BrowserWindow& window, const WindowSession& session) {
  if (window.serves_file_chooser()) return false;
  // Also while the active tab is dragged along the strip, not only when it is carried away.
  if (block_if_active_tab_moving(window)) return false;
  // Must run before the restore, which makes another tab active.
  remember_view_state(window);
  const std::size_t before = window.tabs().size();
  restore_session_tabs(window, session);
  if (window.tabs().size() == before) return false;
  window.tabs_changed();
  return true;
}

// The new tabs are added before the old ones are closed, so a session that yields nothing leaves
// the window as it was. With two tabs open and a session of three, the window briefly holds five.
// Each old id is looked up again, as it may be gone by its turn.
bool replace_tabs_with_session(BrowserWindow& window, const WindowSession& session) {
  std::vector<TabId> before;
  for (const auto& tab : window.tabs().tabs()) before.push_back(tab->id);
  if (!add_session_tabs(window, session)) return false;
  for (const TabId id : before)
    if (window.tabs().find(id) != nullptr) close_tab(window, id);
  return true;
}

TwBrowserWindow* open_session_window(BrowserWindow& window, const WindowSession& session) {
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  if (application == nullptr || refuse_another_window(window)) return nullptr;
  TwBrowserWindow* opened = BrowserWindow::create(application, window.context());
  // The tabs are restored before the window is presented, so one that ends up empty is destroyed
  // without having been presented, and the toast appears in the window that asked.
  restore_session_tabs(BrowserWindow::of(opened), session);
  if (BrowserWindow::of(opened).tabs().empty()) {
    gtk_window_destroy(GTK_WINDOW(opened));
    window.show_toast(translate("None of the session's folders could be opened."));
    return nullptr;
  }
  BrowserWindow::of(opened).present_restored();
  return opened;
}

namespace {
constexpr char kRestoringKey[] = "tw-restoring-saved-windows";
}  // namespace

// Zero is stored as a null pointer, which GObject treats as no data at all, so clearing the flag
// and never having set it read the same.
void set_restoring_saved_windows(GtkApplication* application, bool restoring) {
  g_object_set_data(G_OBJECT(application), kRestoringKey, GINT_TO_POINTER(restoring ? 1 : 0));
}

// A null application counts as not restoring.
bool restoring_saved_windows(GtkApplication* application) {
  return application != nullptr && g_object_get_data(G_OBJECT(application), kRestoringKey) != nullptr;
}

}  // namespace tw
