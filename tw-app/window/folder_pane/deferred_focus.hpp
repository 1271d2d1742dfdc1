// Focus and scroll steps that finish after the views have laid out their rows: right after a
// listing is applied the rows that should take the focus, or be scrolled to, may not exist
// yet, so these run from a short timeout, the view's "after-paint" or an idle call.
//
// Threading: main thread only. Every step holds its pane or window weakly and ends by itself.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

G_BEGIN_DECLS
typedef struct _TwFolderPane TwFolderPane;
G_END_DECLS

namespace tw {

class BrowserWindow;
class FolderPane;

// One run of the settle step (every 20 ms, `counter` starting at 30): while the view or its
// inner list holds the keyboard focus and no row does, the first selected row (when it is on
// screen) or the first row on screen takes the focus without scrolling. True while the timeout
// keeps running.
bool settle_focus_tick(FolderPane& pane, unsigned& counter);
// Starts the settle step for the pane, replacing one that is still running.
void schedule_settle_focus(TwFolderPane* pane);

// The window's focus-after-load mark: set when a new window is built and when it leaves the
// settings page, so the keys go where the page that then shows wants them.
void request_focus_after_load(BrowserWindow& window);
// Once the window is mapped and its active pane's load has settled, takes the mark; when it was
// set, a listing or the empty page takes the focus into the items, a landing page none (a
// control of its own keeps it), unless the keys go to a text field or the tab strip by then.
// Before that the mark stays.
void settle_focus_after_load(BrowserWindow& window);

// On the next idle turn, once a rebuilt view is laid out: the focus goes to the position and it
// is scrolled into view, when the pane is still there.
void scroll_to_position_later(TwFolderPane* pane, guint position);

// The end of a typed navigation: the active tab's running load, when one runs, is the one whose
// listing takes the keyboard.
void arm_focus_after_typed_load(BrowserWindow& window);
// After the load of that generation is applied to the tab's pane (no refresh): the focus goes
// to the first item, shown, unless text is being typed, the pane shows no items or some are
// selected. Any other load disarms it.
void focus_first_item_after_load(BrowserWindow& window, TwFolderPane* pane, std::uint64_t generation);

// The after-paint step that brings the active pane's first selected item into view.
struct KeepSelectionStep {
  // The pane and its load the step belongs to: a newer listing ends it.
  TwFolderPane* pane = nullptr;
  std::uint64_t generation = 0;
  unsigned repeats = 0;
  bool rename_afterwards = false;
  // The window's input generation when the step began: a key, click or scroll since then ends it.
  std::uint64_t input = 0;
};
// What one after-paint run asks for.
enum class KeepSelectionNext : std::uint8_t { Watch, Stop, Rename };
// One run: scrolls toward the item until it is on screen, at most 10 paints, and stops as soon
// as the user presses a key, clicks or scrolls.
KeepSelectionNext keep_selection_in_view_after_paint(BrowserWindow& window, KeepSelectionStep& step);
// Watches the active pane's view paint by paint; with `rename_afterwards` the selected item's
// name editor opens once it is in view.
void schedule_keep_selection_in_view(BrowserWindow& window, bool rename_afterwards);

// Selects, focuses and scrolls to the item with the address; false (the selection untouched)
// when the pane does not list it.
bool focus_arrival_item(FolderPane& pane, const std::string& address);
// The same once, at idle.
void focus_arrival_item_at_idle(TwFolderPane* pane, std::string address);
// At idle, focuses and scrolls to the item with the address, leaving the selection alone;
// nothing when the pane has gone or does not list it.
void focus_item_at_idle(TwFolderPane* pane, std::string address);

}  // namespace tw
