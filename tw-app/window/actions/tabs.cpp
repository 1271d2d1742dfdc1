/*
 * Carries out the window's tab commands: opening, closing, reopening, duplicating and moving tabs,
 * and showing the window menu. The activate_ handlers unpack the action's parameter and pass it to
 * a command, and mostly do nothing when it is missing or of the wrong type. Closing a tab puts a
 * record at the front of the window's closed list, and reopening takes one out by its index, so
 * both the menu titles and the reopen action depend on that list's order. Commands hold tabs by id
 * across changes, because positions shift whenever a tab comes or goes.
 */
#include "tw-app/window/actions/tabs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/actions/apps.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/tab_move/moving_tab.hpp"
#include "tw-app/window/tab_strip/tab_menu.hpp"
#include "tw-app/window/session/restore_tabs.hpp"
#include "tw-app/window/tab_sessions/save_dialog.hpp"
#include "tw-app/window/tab_sessions/sessions_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/window/file_drop/action.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

// The update's reason serves as both the toast and the answer. A window without a context has no
// updates to ask about and is not refused.
bool refuse_another_window(BrowserWindow& window) {
  if (window.context() == nullptr) return false;
  const std::optional<std::string> blocked = Updates::of(AppContext::of(window.context()).updates()).windows_blocked_reason();
  if (blocked) window.show_toast(*blocked);
  return blocked.has_value();
}

namespace {

void open_window_at(BrowserWindow& window, const std::string& address) {
  if (window.context() == nullptr || refuse_another_window(window)) return;
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  if (application == nullptr) return;
  // A bare window, so that its one tab holds only this place (no start folder to go back to).
  TwBrowserWindow* opened = BrowserWindow::create(application, window.context());
  if (opened == nullptr) return;
  // The place is opened before the window is presented, so a failing address does not leave an
  // empty window on the screen. The failure is shown in the calling window, as the new one is
  // destroyed.
  if (auto failure = open_in_new_tab(BrowserWindow::of(opened), address, false, true)) {
    window.show_toast(*failure);
    gtk_window_destroy(GTK_WINDOW(opened));
    return;
  }
  BrowserWindow::of(opened).present_restored();
}

}  // namespace

// A new tab of its own always goes at the end of the strip.
void activate_new_tab(BrowserWindow& window, const ActionCall&) {
  if (block_if_active_tab_moving(window)) return;
  if (auto failure = open_in_new_tab(window, startup_address(window), false, true)) window.show_toast(*failure);
}

void activate_open_tab(BrowserWindow& window, const ActionCall& call) {
  // The lambda captures nothing and works on the window and address handed to it. The flag it
  // passes to open_address is the one difference from the background handler.
  if (const auto address = address_parameter(call))
    ask_before_administrator(window, *address, [](BrowserWindow& w, const std::string& a) { w.open_address(a, false); });
}

void activate_open_tab_background(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = address_parameter(call))
    ask_before_administrator(window, *address, [](BrowserWindow& w, const std::string& a) { w.open_address(a, true); });
}

void activate_open_window(BrowserWindow& window, const ActionCall& call) {
  const auto address = address_parameter(call);
  if (!address || window.context() == nullptr) return;
  ask_before_administrator(window, *address, open_window_at);
}

void activate_close_window(BrowserWindow& window, const ActionCall&) { request_close(window); }

namespace {

// A tab on its way to another window stays until it has gone.
bool refuse_moving(BrowserWindow& window, const TabState* tab) {
  // An id that matches no tab arrives here as null and is not refused; callers deal with unknown
  // ids themselves.
  return tab != nullptr && block_if_tab_moving(window, tab->id);
}

std::optional<std::size_t> position_of(const BrowserWindow& window, TabId id) {
  const auto& tabs = window.tabs().tabs();
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i]->id == id) return i;
  return std::nullopt;
}

// Has to run after every change to the closed list, as close_tab and reopen_closed_tab do;
// otherwise the reopen action would stay enabled with nothing to reopen, or disabled with a tab
// waiting.
void follow_closed_list(BrowserWindow& window) {
  window.set_action_enabled(WindowAction::ReopenClosedTab, !window.closed_tabs().empty());
}

}  // namespace

void close_tab(BrowserWindow& window, TabId id) {
  if (refuse_moving(window, window.tabs().find(id)) || block_if_active_tab_moving(window)) return;
  // The last tab is handed to the window's close request before anything is recorded, so it does
  // not enter the closed list. This happens whatever the id is, so callers must not pass an id
  // they have not checked.
  if (window.tabs().size() < 2) return request_close(window);
  // Comes before the record is made, so that the copied view states include what this call stores.
  remember_view_state(window);
  if (const auto at = position_of(window, id)) {
    const TabState& tab = *window.tabs().tabs()[*at];
    auto& closed = window.closed_tabs();
    // The record is a copy taken while the tab still exists, with its position counted before the
    // removal. A scroll target still pending wins over the current scroll, so a tab closed before
    // it reached its place keeps that place.
    closed.insert(closed.begin(), ClosedTab{tab.history, tab.view_states, tab.pending_scroll.value_or(tab.scroll), *at});
    // New records go in at the front, so cutting the tail drops the oldest.
    if (closed.size() > kClosedTabLimit) closed.erase(closed.begin() + kClosedTabLimit, closed.end());
  }
  follow_closed_list(window);
  remove_window_tab(window, id);
}

void list_closed_tabs_in_window_menu(BrowserWindow& window) {
  // The probe can outlive the window, so it holds only a weak reference and gives an empty list
  // once the window is gone. Titles are made anew on each call, in the order of the closed list,
  // so a title's place is the index that reopen_closed_tab takes.
  set_closed_tabs_probe(GTK_WINDOW(window.widget()), [weak = WeakObject<TwBrowserWindow>(window.widget())] {
    std::vector<std::string> titles;
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return titles;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    const Environment env = location_environment(w);
    for (const ClosedTab& tab : w.closed_tabs())
      titles.push_back(shown_with_visible_controls(location_title(env, tab.history.current().address)));
    return titles;
  });
}

void reopen_closed_tab(BrowserWindow& window, std::size_t index) {
  auto& closed = window.closed_tabs();
  // The index may come from a menu built before the list changed; one past the end does nothing.
  if (index >= closed.size()) return;
  ClosedTab record = std::move(closed[index]);
  closed.erase(closed.begin() + static_cast<std::ptrdiff_t>(index));
  follow_closed_list(window);
  remember_view_state(window);
  const auto& tabs = window.tabs().tabs();
  std::optional<TabId> before;
  // The tab goes before whichever tab now holds its old position. If C was closed at 2 in A B C D,
  // position 2 now holds D, and C returns before it. If D has been closed as well, only two tabs
  // remain and there is none to stand before.
  if (record.position < tabs.size()) before = tabs[record.position]->id;
  const TabId id = window.tabs().add_tab_with_history(std::move(record.history), before);
  // The saved view states and scroll must be in the tab before its history entry is entered, so
  // that they are there when the place is shown.
  if (TabState* tab = window.tabs().find(id)) {
    tab->view_states = std::move(record.view_states);
    tab->pending_scroll = record.scroll;
  }
  enter_history_entry(window, id, false);
}

void duplicate_tab(BrowserWindow& window, TabId id) {
  if (window.serves_file_chooser() || block_if_active_tab_moving(window)) return;
  remember_view_state(window);
  const TabState* from = window.tabs().find(id);
  if (from == nullptr) return;
  // Scroll and selection are copied out before the tab list changes, so nothing reads through the
  // pointer to the source tab after the duplicate is added.
  const double scroll = from->pending_scroll.value_or(from->scroll);
  std::vector<std::string> selection = from->selection;
  if (auto copy = window.tabs().duplicate_tab(id)) {
    if (TabState* tab = window.tabs().find(*copy)) {
      tab->pending_scroll = scroll;
      tab->selection = std::move(selection);
    }
    enter_history_entry(window, *copy, false);
  }
}

void close_other_tabs(BrowserWindow& window, TabId id) {
  // Without this check an id no longer in the strip would match none of the tabs, and all of them
  // would be listed for closing.
  if (!position_of(window, id)) return;
  // The ids are collected first because close_tab changes the list being walked. The kept tab is
  // still there at each close, so close_tab sees at least two tabs and does not turn to closing
  // the window.
  std::vector<TabId> others;
  for (const auto& tab : window.tabs().tabs())
    if (tab->id != id) others.push_back(tab->id);
  select_tab(window, id);
  for (TabId other : others) close_tab(window, other);
}

void close_tabs_to_the_right(BrowserWindow& window, TabId id) {
  const auto at = position_of(window, id);
  if (!at) return;
  std::vector<TabId> right;
  for (std::size_t i = *at + 1; i < window.tabs().size(); ++i) right.push_back(window.tabs().tabs()[i]->id);
  const auto active = window.tabs().active();
  // The selection moves only when the active tab is among those to be closed; an active tab
  // further left stays active.
  if (active && std::ranges::find(right, *active) != right.end()) select_tab(window, id);
  // Closes from the right end inwards. In A B C D with B kept, D is recorded at 3 and then C at 2,
  // so reopening brings back C first and then D.
  for (auto it = right.rbegin(); it != right.rend(); ++it) close_tab(window, *it);
}

void show_tab_number(BrowserWindow& window, std::uint32_t number) {
  const auto& tabs = window.tabs().tabs();
  if (tabs.empty() || number > tabs.size()) return;
  // With three tabs, 0 shows index 2, 2 shows index 1, and 4 was turned away above. The check for
  // an empty strip keeps size() - 1 from wrapping round.
  select_tab(window, tabs[number == 0 ? tabs.size() - 1 : number - 1]->id);
}

void activate_close_tab(BrowserWindow& window, const ActionCall&) {
  if (const auto active = window.tabs().active()) close_tab(window, *active);
}
void activate_next_tab(BrowserWindow& window, const ActionCall&) { next_tab(window); }
void activate_previous_tab(BrowserWindow& window, const ActionCall&) { previous_tab(window); }
void activate_select_tab(BrowserWindow& window, const ActionCall& call) {
  const auto id = u64_parameter(call.parameter);
  if (id && window.tabs().active() != id) select_tab(window, *id);
}
void activate_close_tab_by_id(BrowserWindow& window, const ActionCall& call) {
  // The id is looked up first because close_tab, with one tab left, asks to close the window
  // without regard to the id.
  if (const auto id = u64_parameter(call.parameter); id && window.tabs().find(*id) != nullptr) close_tab(window, *id);
}
void activate_show_tab_number(BrowserWindow& window, const ActionCall& call) {
  if (const auto number = u32_parameter(call.parameter)) show_tab_number(window, *number);
}
void activate_close_other_tabs(BrowserWindow& window, const ActionCall& call) {
  if (const auto id = u64_parameter(call.parameter)) close_other_tabs(window, *id);
}
void activate_duplicate_tab(BrowserWindow& window, const ActionCall& call) {
  if (const auto id = u64_parameter(call.parameter)) duplicate_tab(window, *id);
}
void activate_close_tabs_to_the_right(BrowserWindow& window, const ActionCall& call) {
  if (const auto id = u64_parameter(call.parameter)) close_tabs_to_the_right(window, *id);
}
// Index 0 is the tab closed most recently.
void activate_reopen_closed_tab(BrowserWindow& window, const ActionCall&) { reopen_closed_tab(window, 0); }
void activate_restore_closed_tab(BrowserWindow& window, const ActionCall& call) {
  if (const auto index = u32_parameter(call.parameter)) reopen_closed_tab(window, *index);
}

void activate_open_selection_in_tabs(BrowserWindow& window, const ActionCall&) { open_selection_in_tabs(window); }
void activate_open_windows(BrowserWindow& window, const ActionCall&) { window.show_window_menu(); }
void activate_move_tab_to_new_window(BrowserWindow& window, const ActionCall& call) {
  const auto id = u64_parameter(call.parameter);
  if (id && !block_if_tab_moving(window, *id)) move_tab_to_new_window(window, *id);
}
// Moves nothing itself: it gathers the other windows and shows them as a menu below the tab.
void activate_move_tab_to_window(BrowserWindow& window, const ActionCall& call) {
  const auto id = u64_parameter(call.parameter);
  if (!id || block_if_tab_moving(window, *id)) return;
  if (tab_window_busy(window)) return window.show_toast(tab_move_refusal_text(TabMoveRefusal::SourceBusy));
  std::vector<TabDestination> destinations;
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  for (GList* l = application != nullptr ? gtk_application_get_windows(application) : nullptr; l != nullptr; l = l->next) {
    TwBrowserWindow* other = BrowserWindow::from(GTK_WINDOW(l->data));
    // Skips windows that are not browser windows, this window, and those serving a file chooser. A
    // busy window is still listed, but its last field is false.
    if (other == nullptr || other == window.widget() || BrowserWindow::of(other).serves_file_chooser()) continue;
    const char* title = gtk_window_get_title(GTK_WINDOW(other));
    destinations.push_back({title != nullptr ? title : "", gtk_application_window_get_id(GTK_APPLICATION_WINDOW(other)),
                            !tab_window_busy(BrowserWindow::of(other))});
  }
  if (TwTabStrip* strip = window.parts().tab_strip) show_menu_below_tab(strip, *id, tab_destination_menu(*id, destinations));
}
void activate_move_tab_into_window(BrowserWindow& window, const ActionCall& call) {
  // g_variant_get writes through the pointers by its format string, so the type is checked first,
  // and the variables must stay 64 and 32 bits wide to match "(tu)".
  if (call.parameter == nullptr || !g_variant_is_of_type(call.parameter, G_VARIANT_TYPE("(tu)"))) return;
  guint64 id = 0;
  guint32 target = 0;
  g_variant_get(call.parameter, "(tu)", &id, &target);
  if (!block_if_tab_moving(window, id)) move_tab_into_window(window, id, target);
}
void activate_save_tab_session(BrowserWindow& window, const ActionCall&) { save_tab_session_dialog(window); }
void activate_open_tab_session(BrowserWindow& window, const ActionCall& call) {
  const auto id = string_parameter(call.parameter);
  if (!id || window.context() == nullptr) return;
  // An id no saved session has does nothing.
  if (auto session = AppContext::of(window.context()).tab_session(*id)) open_session_window(window, session->session);
}
void activate_manage_tab_sessions(BrowserWindow& window, const ActionCall&) { manage_tab_sessions(window); }
void activate_drop_choice(BrowserWindow& window, const ActionCall& call) {
  if (const auto target = string_parameter(call.parameter)) drop_choice(window, *target);
}

namespace {

// Where the window menu points: the active tab, once the strip has laid it out.
std::optional<GdkRectangle> active_tab_rect(TwTabStrip* strip) {
  for (const TabView& view : TabStrip::tab_views(strip)) {
    GtkWidget* tab = view.active ? TabStrip::tab_widget(strip, view.id) : nullptr;
    graphene_rect_t bounds;
    // A tab without a width has not been laid out yet, so it counts as not found; show_window_menu
    // relies on this to know when to wait.
    if (tab == nullptr || gtk_widget_get_width(tab) <= 0 || !gtk_widget_compute_bounds(tab, GTK_WIDGET(strip), &bounds))
      continue;
    const auto saturate = [](float value) {
      // Converting a NaN or an out-of-range float to int is undefined, so NaN becomes 0 and the
      // rest is clamped. The clamp works in double, which holds both limits exactly, while float
      // cannot hold INT32_MAX; 1e12 becomes 2147483647.
      return std::isnan(value) ? 0 : int(std::clamp<double>(value, INT32_MIN, INT32_MAX));
    };
    return GdkRectangle{saturate(bounds.origin.x), saturate(bounds.origin.y), saturate(bounds.size.width),
                        saturate(bounds.size.height)};
  }
  return std::nullopt;
}

void popup_window_menu_at(BrowserWindow& window, TwTabStrip* strip) {
  std::vector<MenuItem> entries = build_window_menu(GTK_WIDGET(window.widget()));
  if (entries.empty()) return;
  TwMenuPopover* list = MenuPopover::attached_to(GTK_WIDGET(strip), "window-list");
  MenuPopover::of(list).set_items(std::move(entries));
  // Without an active tab laid out, along the strip's start.
  const GdkRectangle at = active_tab_rect(strip).value_or(GdkRectangle{0, 0, 1, gtk_widget_get_height(GTK_WIDGET(strip))});
  MenuPopover::of(list).popup_at_rect(at, false);
}

// Data under this key on the strip means that a menu request is waiting, and its value is the
// number of frames left.
constexpr const char* kWindowMenuWaitKey = "tw-window-menu-wait";
// Frames a window just presented may take before its tabs have their places.
constexpr int kWindowMenuFrames = 30;

}  // namespace

// The title bar's window menu, in a popover of the tab strip at the active tab.
void BrowserWindow::show_window_menu() {
  TwTabStrip* strip = parts().tab_strip;
  if (strip == nullptr) g_error("the window list needs the tab strip");
  if (gtk_widget_get_mapped(GTK_WIDGET(strip)) && active_tab_rect(strip)) return popup_window_menu_at(*this, strip);
  // A window presented for the request shows the menu once its tabs are laid out.
  if (g_object_get_data(G_OBJECT(strip), kWindowMenuWaitKey) != nullptr) return;
  // Set before the callback is added, so that further requests during the wait return above and do
  // not add a second callback.
  g_object_set_data(G_OBJECT(strip), kWindowMenuWaitKey, GINT_TO_POINTER(kWindowMenuFrames));
  gtk_widget_add_tick_callback(
      GTK_WIDGET(strip),
      +[](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
        TwTabStrip* strip = TW_TAB_STRIP(widget);
        // The count goes 29, 28 and so on. On the thirtieth frame it reaches 0 and the menu opens
        // even without a laid-out tab, at the strip's start. Only values above 0 are stored, since
        // 0 would be a null pointer and read as no request waiting.
        const int left = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(strip), kWindowMenuWaitKey)) - 1;
        if (left > 0 && !active_tab_rect(strip)) {
          g_object_set_data(G_OBJECT(strip), kWindowMenuWaitKey, GINT_TO_POINTER(left));
          return G_SOURCE_CONTINUE;
        }
        // The window is found again from the widget, as the strip may have left its window during
        // the wait; then no menu is shown.
        if (GtkRoot* root = gtk_widget_get_root(widget); TW_IS_BROWSER_WINDOW(root))
          popup_window_menu_at(BrowserWindow::of(TW_BROWSER_WINDOW(root)), strip);
        // Removing the callback also runs the destroy function below, which clears the mark, so
        // this path needs no clearing of its own.
        return G_SOURCE_REMOVE;
      },
      // Also when the strip goes unrealized first: a later request waits again.
      strip, +[](gpointer data) { g_object_set_data(G_OBJECT(data), kWindowMenuWaitKey, nullptr); });
}

}  // namespace tw
