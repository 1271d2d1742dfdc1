#include "tw-app/window/session/restore_tabs.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/active_tab.hpp"

namespace tw {

namespace {

void give_record(TabState& pane, const TabRecord& record) {
  pane.history = History::from_addresses(record.history, record.index);
  pane.selection = record.selection;
  pane.pending_scroll = record.scroll;
  pane.scroll = record.scroll;
}

}  // namespace

void restore_session_tabs(BrowserWindow& window, const WindowSession& session) {
  WindowTabs& tabs = window.tabs();
  std::optional<TabId> wanted;
  for (std::size_t i = 0; i < session.tabs.size(); ++i) {
    const SavedTab& saved = session.tabs[i];
    if (saved.panes.empty()) continue;
    const TabRecord& first = saved.panes.front();
    const TabId id = tabs.add_tab_with_history(History::from_addresses(first.history, first.index), std::nullopt);
    if (TabState* pane = tabs.find(id)) give_record(*pane, first);
    if (saved.panes.size() > 1) {
      const TabRecord& second = saved.panes[1];
      if (auto split = tabs.split_active(second.uri)) {
        if (TabState* pane = tabs.find(*split)) give_record(*pane, second);
        if (saved.active_pane == 0) tabs.switch_pane();
      }
    }
    if (i == session.active_tab) wanted = tabs.active();
  }
  if (!window.preferences_snapshot().offer_split_view) tabs.unsplit_all();
  const auto show = wanted ? wanted : tabs.active();
  if (!show) return;
  bool listed = false;
  for (const auto& tab : tabs.tabs()) listed = listed || tab->id == *show;
  if (!listed) return;
  tabs.set_active(*show);
  enter_history_entry(window, *show, true);
}

}  // namespace tw
