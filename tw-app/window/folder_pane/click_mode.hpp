// Click behaviour of the items views. Single-click mode makes items behave like links: the
// pointed item shows a hand cursor and the "pointed" class, resting on it for 400 ms selects it,
// and a plain click opens it. In double-click mode a slow second click on the name of the only
// selected item starts renaming it once the desktop's double-click time has passed.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/settings/model/preferences.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

enum class ClickMode : std::uint8_t {
  SingleHoverUnderline = 0,
  SingleAlwaysUnderline = 1,
  Double = 2
};
[[nodiscard]] ClickMode click_mode_of(const Preferences& preferences);

inline constexpr guint kHoverSelectDelay = 400;  // ms

// The desktop's double-click time (400 ms when unset or negative) and drag threshold (8 px).
[[nodiscard]] guint double_click_time(GtkWidget* widget);
[[nodiscard]] int drag_threshold(GtkWidget* widget);
// Moved when either axis by itself differs by more than the threshold.
[[nodiscard]] bool moved_past_drag_threshold(int threshold, double x0, double y0, double x1,
                                             double y1);

struct PendingActivation {
  std::string address;
  WeakObject<GtkWidget> view;
  double x = 0, y = 0;
  std::uint32_t position = 0;
};

struct HoverState {
  WeakObject<GtkWidget> view;
  WeakObject<GtkWidget> cell;
  std::uint32_t position = 0;
  guint timer = 0;
};

struct PendingRename {
  std::optional<TabId> tab;
  std::string address;
  guint timer = 0;
  int side = 0;
};

struct ClickState {
  std::optional<PendingActivation> pending;
  std::optional<HoverState> hover;
  bool pressed_on_item = false;
  bool multi_press = false;
  std::optional<gint64> last_slow_press;
  std::optional<PendingRename> rename;
  std::optional<ClickMode> shown_mode;  // what the views were last told
};

// The items views of every pane carry the click mode: "single-click" in the single-click modes,
// with "underlined-titles" while titles are always underlined. A change of mode lets go of the
// pointed item and of the views' cursors.
void apply_click_mode(BrowserWindow& window);
// The same for one pane whose views were just made.
void apply_click_mode_to_pane(BrowserWindow& window, TwFolderPane* pane);

// Single-click mode.
void single_click_hover(BrowserWindow& window, GtkWidget* view,
                        std::optional<std::pair<double, double>> point);
void clear_hover(BrowserWindow& window);
void single_click_press(BrowserWindow& window, GtkWidget* view, int press_count,
                        GdkModifierType modifiers, double x, double y);
void single_click_motion(BrowserWindow& window, double x, double y);
void single_click_release(BrowserWindow& window, GtkWidget* view, GdkModifierType modifiers,
                          double x, double y);
void single_click_cancel(BrowserWindow& window);
// While set, the view's "activate" does nothing (a double click in single-click mode).
[[nodiscard]] bool single_click_multi_press(BrowserWindow& window);

// Double-click mode: the press facts come from the name test of the cells.
void slow_click_press(BrowserWindow& window, std::optional<std::uint32_t> name_hit, int press_count,
                      GdkModifierType modifiers);
void cancel_slow_click(BrowserWindow& window);
// After a change of the selection or the items: a rename that no longer fits is dropped.
void revalidate_slow_click(BrowserWindow& window);
[[nodiscard]] bool slow_click_pending(BrowserWindow& window);

// The position whose name text lies under the point of the view, if any.
[[nodiscard]] std::optional<std::uint32_t> name_hit_at(BrowserWindow& window, GtkWidget* view,
                                                       double x, double y);

}  // namespace tw
