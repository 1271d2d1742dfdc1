/*
 * Moves keyboard focus, selection and scroll position once the rows they need exist, using a
 * repeating timeout, one-shot idle calls and the frame clock's "after-paint" signal. Callers arm a
 * step; when it runs it locks its weak pane or window, compares the present state with what was
 * armed, and then acts, waits or ends. What is armed lives as object data on the window or the
 * pane, or in a record freed with its signal handler or idle source. Load generations and the
 * window's input generation tell a step that a newer listing or the user has overtaken it. Arming
 * has to come before the load finishes for the focus-after-load steps, since applying the load
 * uses up the mark.
 */
#include "tw-app/window/folder_pane/deferred_focus.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input_state.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/navigation/navigation.hpp"

namespace tw {

namespace {

constexpr const char* kSettleKey = "tw-settle-focus";
// With the 20 ms interval this bounds the wait for rows to about 600 ms.
constexpr unsigned kSettleRuns = 30;
constexpr guint kSettleIntervalMs = 20;

// The pane's object data owns this record and the timeout merely borrows it, so replacing the data
// or finalizing the pane also removes the timeout.
struct Settle {
  WeakObject<TwFolderPane> pane;
  unsigned counter = kSettleRuns;
  guint source = 0;
};

// Kept on the pane: a newer settle step replaces the running one.
void drop_settle(gpointer data) {
  auto* settle = static_cast<Settle*>(data);
  if (settle->source != 0) g_source_remove(std::exchange(settle->source, 0));
  delete settle;
}

// Clearing the object data runs drop_settle, which deletes the record, so `settle` must not be
// touched after that. The source id is zeroed first because the return value already removes this
// timeout. If the pane can no longer be locked, the record is left for the pane's own data cleanup
// to free.
gboolean settle_tick(gpointer data) {
  auto* settle = static_cast<Settle*>(data);
  Ref<TwFolderPane> pane = settle->pane.lock();
  if (pane && settle_focus_tick(FolderPane::of(pane.get()), settle->counter)) return G_SOURCE_CONTINUE;
  settle->source = 0;
  if (pane) g_object_set_data(G_OBJECT(pane.get()), kSettleKey, nullptr);
  return G_SOURCE_REMOVE;
}

// Gives 0 for no pane or a pane without a loader, so two such readings compare as equal.
std::uint64_t listing_generation(TwFolderPane* pane) {
  PaneLoading* loading = pane != nullptr ? FolderPane::of(pane).loading() : nullptr;
  return loading != nullptr ? loading->generation() : 0;
}

struct KeepSelection {
  WeakObject<TwBrowserWindow> window;
  KeepSelectionStep step;
  GdkFrameClock* clock = nullptr;  // the handler's instance: it lives while connected
  gulong handler = 0;
};

// The signal comes after a painted frame, so watching on needs a request for another one; with
// nothing else to redraw, the next run might not come. After the disconnect only the locals `next`
// and `window` are used, not the record.
void after_paint(GdkFrameClock* clock, gpointer data) {
  auto* keep = static_cast<KeepSelection*>(data);
  Ref<TwBrowserWindow> window = keep->window.lock();
  const KeepSelectionNext next =
      window ? keep_selection_in_view_after_paint(BrowserWindow::of(window.get()), keep->step) : KeepSelectionNext::Stop;
  if (next == KeepSelectionNext::Watch) {
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    return;
  }
  // Disconnecting frees the record.
  g_signal_handler_disconnect(clock, std::exchange(keep->handler, 0));
  if (next == KeepSelectionNext::Rename && window) start_inline_rename_at_idle(BrowserWindow::of(window.get()));
}

// The focus sits on the view or its inner list, on no row: a group heading that has it keeps it.
bool list_itself_focused(const FolderPane& pane) {
  GtkWidget* view = pane.items_view();
  GtkRoot* root = view != nullptr ? gtk_widget_get_root(view) : nullptr;
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr &&
         (focus == view || (gtk_widget_get_parent(focus) == view && (GTK_IS_LIST_VIEW(focus) || GTK_IS_GRID_VIEW(focus))));
}

}  // namespace

// The counter is read before it is lowered and stops at 0 instead of wrapping. Starting at 30,
// runs that see 30 down to 2 may ask for another, and the run that sees 1 is the last. Finding a
// focused row, or the focus elsewhere, ends the wait at once.
bool settle_focus_tick(FolderPane& pane, unsigned& counter) {
  const unsigned c = counter;
  counter = c > 0 ? c - 1 : 0;
  if (!pane.view_has_focus() || pane.focused_position() || pane.is_gallery_shown() || !list_itself_focused(pane))
    return false;
  const std::vector<guint> visible = pane.visible_positions();
  auto on_screen = [&](guint p) { return std::ranges::find(visible, p) != visible.end(); };
  std::optional<guint> target;
  const std::vector<guint> selected = pane.selected_positions();
  // Only the lowest selected position is considered. With 3 and 7 selected and rows 5 to 9 on
  // screen, 3 is off screen, so the target becomes 5 and not 7.
  if (!selected.empty() && on_screen(*std::ranges::min_element(selected))) target = *std::ranges::min_element(selected);
  if (!target) {
    // No row is laid out yet: wait for the next run while runs are left.
    if (visible.empty()) return c >= 2;
    target = *std::ranges::min_element(visible);
  }
  pane.focus_item_quietly(*target);
  // The first Up or Down from the first item, with nothing selected, selects as it moves.
  GtkRoot* root = gtk_widget_get_root(pane.items_view());
  if (*target == 0 && selected.empty() && GTK_IS_WINDOW(root))
    if (TwBrowserWindow* window = BrowserWindow::from(GTK_WINDOW(root)))
      pane_input_state(BrowserWindow::of(window)).pending_arrow = 0u;
  return false;
}

void schedule_settle_focus(TwFolderPane* pane) {
  if (pane == nullptr) return;
  auto* settle = new Settle{WeakObject<TwFolderPane>(pane), kSettleRuns, 0};
  settle->source = g_timeout_add(kSettleIntervalMs, settle_tick, settle);
  // Storing under the same key runs drop_settle on the earlier record, which stops its timeout.
  g_object_set_data_full(G_OBJECT(pane), kSettleKey, settle, drop_settle);
}

namespace {

// This mark sits on the window, while the typed-focus mark below sits on a pane.
constexpr const char* kFocusAfterLoadKey = "tw-focus-after-load";
constexpr const char* kTypedFocusKey = "tw-typed-focus";

// Runs once on the next idle turn while the pane still exists.
void with_pane_at_idle(TwFolderPane* pane, std::function<void(FolderPane&)> step) {
  struct Later {
    WeakObject<TwFolderPane> pane;
    std::function<void(FolderPane&)> step;
  };
  // The destroy callback frees the record whether the step ran or the source was removed before
  // its turn.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* later = static_cast<Later*>(data);
        if (Ref<TwFolderPane> p = later->pane.lock()) later->step(FolderPane::of(p.get()));
        else g_debug("Failed to upgrade `pane`");
        return G_SOURCE_REMOVE;
      },
      new Later{WeakObject<TwFolderPane>(pane), std::move(step)}, +[](gpointer data) { delete static_cast<Later*>(data); });
}

}  // namespace

void request_focus_after_load(BrowserWindow& window) {
  g_object_set_data(G_OBJECT(window.widget()), kFocusAfterLoadKey, GINT_TO_POINTER(1));
}

void settle_focus_after_load(BrowserWindow& window) {
  GtkWidget* widget = GTK_WIDGET(window.widget());
  if (!gtk_widget_get_mapped(widget)) return;
  TwFolderPane* pane = active_pane(window);
  PaneLoading* loading = pane != nullptr ? FolderPane::of(pane).loading() : nullptr;
  // A page drawn without a listing (This PC) stays unlisted: only a load under way waits.
  if (loading == nullptr || loading->state() == LoadState::Loading || loading->state() == LoadState::LoadingKept)
    return;
  // Stealing tests and clears the mark in one go, so it follows the mapped and loading checks: a
  // call that comes too early leaves the mark for a later one. From here on the mark is spent,
  // even if the typing check below returns.
  if (g_object_steal_data(G_OBJECT(widget), kFocusAfterLoadKey) == nullptr) return;
  // Someone typing in a field before the listing came keeps typing there.
  if (focus_in_text_or_strip(window)) return;
  switch (FolderPane::of(pane).state()) {
    case PaneState::Listing:
    case PaneState::Empty: FolderPane::of(pane).focus_items(); break;
    default: {
      // A page without items leaves nothing focused, unless a control of its own has the keys.
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(widget));
      // A widget is not its own ancestor, so focus on the pane itself is cleared too; only focus
      // on something inside it stays.
      if (focus == nullptr || !gtk_widget_is_ancestor(focus, GTK_WIDGET(pane)))
        gtk_window_set_focus(GTK_WINDOW(widget), nullptr);
      break;
    }
  }
}

// The position is fixed when this is called, so if the items change before the idle turn it means
// whichever item is there by then.
void scroll_to_position_later(TwFolderPane* pane, guint position) {
  with_pane_at_idle(pane, [position](FolderPane& p) {
    // The list moves its focus only while it has the keyboard.
    p.focus_items();
    p.scroll_to_position(position, kScrollFocus);
  });
}

// The generation is boxed on the heap so that a generation of 0 still differs from "not armed".
// With no load running, null is stored, which also drops an earlier mark.
void arm_focus_after_typed_load(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  PaneLoading* loading = FolderPane::of(pane).loading();
  const bool running =
      loading != nullptr && (loading->state() == LoadState::Loading || loading->state() == LoadState::LoadingKept);
  // Kept with the pane its tab lists into, for the load under way only.
  g_object_set_data_full(G_OBJECT(pane), kTypedFocusKey,
                         running ? new std::uint64_t(loading->generation()) : nullptr,
                         +[](gpointer data) { delete static_cast<std::uint64_t*>(data); });
}

void focus_first_item_after_load(BrowserWindow& window, TwFolderPane* pane, std::uint64_t generation) {
  if (pane == nullptr) return;
  // Stealing skips the destroy callback, so the unique_ptr takes over ownership and frees the
  // value on each return below. The mark is gone even on a mismatch: armed for 7 and called with
  // 6, it does nothing, and a later call with 7 finds nothing armed.
  std::unique_ptr<std::uint64_t> armed(static_cast<std::uint64_t*>(g_object_steal_data(G_OBJECT(pane), kTypedFocusKey)));
  if (!armed || *armed != generation || pane != active_pane(window)) return;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  // A GtkEntry puts the focus on its inner GtkText, which is itself an editable, so this test
  // catches entries as well.
  if (focus != nullptr && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus))) return;
  FolderPane& p = FolderPane::of(pane);
  if (p.state() != PaneState::Listing || p.item_count() == 0 || !p.selected_positions().empty()) return;
  // The view takes the keyboard first, then the row within it; the focus ring is switched on last
  // so that the user sees where the keys go.
  p.focus_items();
  p.focus_item_quietly(0);
  gtk_window_set_focus_visible(GTK_WINDOW(window.widget()), TRUE);
  reset_shortcut_focus_flag(GTK_WINDOW(window.widget()));
}

KeepSelectionNext keep_selection_in_view_after_paint(BrowserWindow& window, KeepSelectionStep& step) {
  ++step.repeats;
  TwFolderPane* pane = active_pane(window);
  // The stored pane pointer is only compared, not followed; the calls go through the active pane.
  if (pane == nullptr || pane != step.pane || listing_generation(pane) != step.generation) return KeepSelectionNext::Stop;
  FolderPane& p = FolderPane::of(pane);
  const std::vector<guint> selected = p.selected_positions();
  // The user took over: the view stays where they put it.
  if (selected.empty() || input_generation(window) != step.input) return KeepSelectionNext::Stop;
  const guint first = *std::ranges::min_element(selected);
  // The count was raised on entry, so runs 1 to 9 may scroll and run 10 ends the watch even if the
  // item is still off screen. A requested rename goes ahead in that case too.
  if (p.position_on_screen(first) || step.repeats > 9)
    return step.rename_afterwards ? KeepSelectionNext::Rename : KeepSelectionNext::Stop;
  // Scrolls without kScrollFocus, so this step asks for no change of focus.
  p.scroll_to_position(first, 0);
  return KeepSelectionNext::Watch;
}

void schedule_keep_selection_in_view(BrowserWindow& window, bool rename_afterwards) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  GtkWidget* view = FolderPane::of(pane).items_view();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(view != nullptr ? view : GTK_WIDGET(pane));
  if (clock == nullptr) {
    // Nothing is painted yet: the rename still waits for its idle turn.
    if (rename_afterwards) start_inline_rename_at_idle(window);
    return;
  }
  // The pane, its load generation and the input generation are recorded now; each later run
  // compares them with the current values.
  auto* keep = new KeepSelection{WeakObject<TwBrowserWindow>(window.widget()),
                                 KeepSelectionStep{pane, listing_generation(pane), 0, rename_afterwards, input_generation(window)},
                                 clock, 0};
  keep->handler = g_signal_connect_data(clock, "after-paint", G_CALLBACK(after_paint), keep,
                                        +[](gpointer data, GClosure*) { delete static_cast<KeepSelection*>(data); },
                                        GConnectFlags(0));
  // Makes sure a first frame comes, and with it the first "after-paint", even when nothing needs
  // redrawing.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

bool focus_arrival_item(FolderPane& pane, const std::string& address) {
  const std::optional<guint> at = pane.model().position_of_address(address);
  if (!at) return false;
  // TRUE unselects the rest, leaving the arrival item as the sole selection.
  gtk_selection_model_select_item(pane.model().selection(), *at, TRUE);
  pane.scroll_to_position(*at, kScrollFocus);
  return true;
}

namespace {

// The address is looked up at the idle turn and not here, so an item that has moved in the list by
// then is still found at its new position.
void at_idle_for_item(TwFolderPane* pane, std::string address, bool select) {
  if (pane == nullptr) return;
  with_pane_at_idle(pane, [address = std::move(address), select](FolderPane& shown) {
    if (select)
      (void)focus_arrival_item(shown, address);
    else if (const auto at = shown.model().position_of_address(address))
      shown.scroll_to_position(*at, kScrollFocus);
  });
}

}  // namespace

void focus_arrival_item_at_idle(TwFolderPane* pane, std::string address) { at_idle_for_item(pane, std::move(address), true); }

void focus_item_at_idle(TwFolderPane* pane, std::string address) { at_idle_for_item(pane, std::move(address), false); }

}  // namespace tw
