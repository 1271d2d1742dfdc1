// The input state a browser window keeps for its panes: the click-suppression deadline around
// item drags, the modifiers of the latest primary press, the focused input method, the rubber
// band, type-to-select and the click behaviour. One per window, kept on the window widget.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/folder_pane/click_mode.hpp"
#include "tw-app/window/folder_pane/rubber_band.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"

namespace tw {

class BrowserWindow;
struct ContextMenuRequest;

// Builds and shows the item or background menu of a view (the menus' dispatch sets it).
using ItemMenuBuilder =
    std::function<void(BrowserWindow&, GtkWidget* view, const ContextMenuRequest&)>;

// The column vertical grid moves keep while the focus stays on the item at `at`.
struct GridColumn {
  bool active = false;
  std::uint32_t column = 0;
  std::uint32_t at = 0;
};

struct PaneInputState {
  std::optional<gint64> suppressed_until;  // monotonic microseconds
  // The modifiers of the latest primary press, until a key comes after it.
  std::optional<GdkModifierType> last_press_modifiers;
  // The modifiers of the latest key an items view saw.
  std::optional<GdkModifierType> last_key_modifiers;
  // Where the first Up or Down after a listing moves from; any key takes it.
  std::optional<guint> pending_arrow;
  GridColumn grid_column;
  WeakObject<GtkIMContext> focused_input_method;
  TypeToSelect typing;
  PrefixKeys prefix_keys;
  guint typing_timer = 0;
  std::optional<RubberBand> band;
  ClickState click;
  ItemMenuBuilder menu_builder;
  gulong menu_after_paint = 0;
  WeakObject<GdkFrameClock> menu_clock;
};

// The window's state (made on first use, freed with the window, its timers with it).
PaneInputState& pane_input_state(BrowserWindow& window);

// A main-loop timer that holds the window weakly; `tick` returns whether it continues.
guint add_window_timeout(BrowserWindow& window, guint ms, std::function<bool(BrowserWindow&)> tick);
// Removes a pending timer and clears its id.
void remove_window_timeout(guint& id);

}  // namespace tw
