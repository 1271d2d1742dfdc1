/*
 * Turns pointer events on the item views into opening by a single click, selecting by resting the
 * pointer, and renaming by a slow second click on a name. In the single-click modes a hover
 * records the item and starts a timer that selects it, a press records a pending activation, and
 * the release opens the item if it is still the same one. In double-click mode those steps stand
 * aside and the slow-click functions arm a rename timer instead. All of them share the ClickState
 * reached from the window. What selects, opens or renames runs later than the event that asked for
 * it, so it checks the recorded state again first.
 */
#include "tw-app/window/folder_pane/click_mode.hpp"

#include <cmath>
#include <memory>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/gallery/gallery_view.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/timers/window_timers.hpp"

namespace tw {

namespace {

// With any of these held, a press does not arm an opening and a release does not carry one out.
// Lock keys are not in the mask, so Caps Lock does not stop a click from opening.
constexpr GdkModifierType kClickModifiers =
    GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
// A held mouse button means a press or a drag is under way, and the hover timer then selects
// nothing.
constexpr GdkModifierType kButtons = GdkModifierType(
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);

// Gives a reference into the window's own state, so a change made through it is seen at once by
// the other functions, clear_hover included.
ClickState& click_of(BrowserWindow& window) {
  return pane_input_state(window).click;
}

// Reads the preferences at each call, so a mode changed between a press and its release already
// counts at the release.
bool double_mode(BrowserWindow& window) {
  return click_mode_of(window.preferences_snapshot()) == ClickMode::Double;
}

// The address the item at `position` has now, or none when the view belongs to no pane or the
// position has no entry. Callers compare it with an address noted earlier to notice that the
// listing has changed under the same position.
std::optional<std::string> address_at(BrowserWindow& window, GtkWidget* view,
                                      std::uint32_t position) {
  TwFolderPane* pane = pane_of_view(window, view);
  if (pane == nullptr) return std::nullopt;
  auto entry = FolderPane::of(pane).entry_at(position);
  if (!entry) return std::nullopt;
  return entry->uri;
}

bool focus_is_editable(BrowserWindow& window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  return focus != nullptr &&
         (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT(focus) || GTK_IS_TEXT_VIEW(focus));
}

// The pointer's modifiers and position relative to the widget, when they can be read.
std::optional<std::tuple<GdkModifierType, double, double>> pointer_state(GtkWidget* widget) {
  // The hover timer has no event to take coordinates from, so the pointer device is asked
  // directly.
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (pointer == nullptr || surface == nullptr) return std::nullopt;
  double sx = 0, sy = 0;
  GdkModifierType mods = GdkModifierType(0);
  if (!gdk_surface_get_device_position(surface, pointer, &sx, &sy, &mods)) return std::nullopt;
  double nx = 0, ny = 0;
  // The device position counts from the surface's corner, but the native widget can start further
  // in, for example after a window shadow. With sx = 120 and nx = 20 the pointer is at 100 inside
  // the widget.
  gtk_native_get_surface_transform(native, &nx, &ny);
  graphene_point_t at = GRAPHENE_POINT_INIT(float(sx - nx), float(sy - ny)), out;
  if (!gtk_widget_compute_point(GTK_WIDGET(native), widget, &at, &out)) return std::nullopt;
  return std::tuple{mods, double(out.x), double(out.y)};
}

// Runs when the pointer has rested on an item for the hover delay, and selects that item the way a
// click with the same modifiers would. Every path returns false: one hover gets one run.
bool hover_select_tick(BrowserWindow& window) {
  ClickState& click = click_of(window);
  if (!click.hover) return false;
  // This run uses the timer up, so its id is cleared first; otherwise the clear_hover below would
  // try to remove a spent timer.
  click.hover->timer = 0;
  Ref<GtkWidget> view = click.hover->view.lock();
  if (!view) return false;
  const auto pointer = pointer_state(view.get());
  if (!pointer) return false;
  const auto [mods, x, y] = *pointer;
  const std::uint32_t position = click.hover->position;
  // The view can scroll or change under a still pointer. If item 4 was recorded and item 9 now
  // lies there, nothing is selected yet: the hover starts again on 9 with a full delay.
  if (view_item_at(window, view.get(), x, y) != position) {
    clear_hover(window);
    single_click_hover(window, view.get(), std::pair{x, y});
    return false;
  }
  // The hover record stays, so the item keeps its highlight. As single_click_hover ignores an item
  // already recorded, the selection is not tried again until the pointer has left the item and
  // come back.
  if ((mods & kButtons) != 0 || double_mode(window) || rubber_band_showing(window) ||
      click_suppressed(window) || is_blocked_by_dialog(window) || focus_is_editable(window))
    return false;
  TwFolderPane* pane = pane_of_view(window, view.get());
  // Items may have been removed during the delay, so the position is checked against the present
  // count.
  if (pane == nullptr || position >= FolderPane::of(pane).item_count()) return false;
  // The gallery selects in its own way: from its focused tile, which a lone selection moves.
  if (GalleryView* gallery = FolderPane::of(pane).gallery();
      gallery != nullptr && view.get() == gallery->canvas()) {
    if (mods & GDK_CONTROL_MASK)
      gtk_selection_model_select_item(gallery->model(), position, FALSE);
    else if (mods & GDK_SHIFT_MASK)
      gallery->extend_selection_to(position);
    else
      gallery->select_only(position);
    gallery->redraw_tiles();
    return false;
  }
  GtkSelectionModel* selection = FolderPane::of(pane).model().selection();
  if (mods & GDK_CONTROL_MASK) {
    // FALSE keeps the other items selected: resting with Control held only adds, and does not
    // toggle an item off.
    gtk_selection_model_select_item(selection, position, FALSE);
  } else if (auto anchor = FolderPane::of(pane).focused_position(); (mods & GDK_SHIFT_MASK) && anchor) {
    // The range runs from the focused item, as a Shift press does.
    std::vector<guint> range;
    // Both ends are included, in either direction: focused item 7 and hovered item 4 select 4, 5,
    // 6 and 7. With Shift held but no focused item, the branch below selects the hovered item
    // alone.
    for (guint p = std::min<guint>(*anchor, position); p <= std::max<guint>(*anchor, position); ++p)
      range.push_back(p);
    select_exactly(selection, range);
  } else if (selected_positions(selection) != std::vector<guint>{position}) {
    // Reached only when the selection differs from this one item, so resting on an item that is
    // already selected alone leaves the selection untouched.
    select_exactly(selection, std::vector<guint>{position});
  }
  return false;
}

// A running file operation forbids renaming. A window without a rename action counts as allowed;
// only an action that exists and is disabled says no.
bool is_rename_allowed(BrowserWindow& window) {
  if (window.file_operations_running()) return false;
  GSimpleAction* rename = window.simple_action(WindowAction::Rename);
  return rename == nullptr || g_action_get_enabled(G_ACTION(rename));
}

int side_of(BrowserWindow& window) {
  return static_cast<int>(window.active_side());
}

// Compares the selected item's address and not its position, so a re-sorted listing keeps the
// rename valid, while another tab, side or selection ends it.
bool slow_click_still_valid(BrowserWindow& window, const PendingRename& rename) {
  if (window.tabs().active() != rename.tab || side_of(window) != rename.side) return false;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return false;
  const auto uris = FolderPane::of(pane).selected_uris();
  return uris.size() == 1 && uris.front() == rename.address;
}

}  // namespace

// The underline preference counts only when single-click opening is on; otherwise the mode is
// Double whatever it says.
ClickMode click_mode_of(const Preferences& preferences) {
  if (!preferences.single_click_open) return ClickMode::Double;
  return preferences.underline_titles_always ? ClickMode::SingleAlwaysUnderline
                                             : ClickMode::SingleHoverUnderline;
}

// In milliseconds. Without a widget the default settings are used; with no settings, or a negative
// value, the answer is 400.
guint double_click_time(GtkWidget* widget) {
  GtkSettings* settings =
      widget != nullptr ? gtk_widget_get_settings(widget) : gtk_settings_get_default();
  if (settings == nullptr) return 400;
  int ms = 0;
  g_object_get(settings, "gtk-double-click-time", &ms, nullptr);
  return ms < 0 ? 400u : guint(ms);
}

// In pixels, with 8 as the answer when there are no settings to ask. A null widget falls back to
// the default settings, which single_click_motion relies on when its view is gone.
int drag_threshold(GtkWidget* widget) {
  GtkSettings* settings =
      widget != nullptr ? gtk_widget_get_settings(widget) : gtk_settings_get_default();
  if (settings == nullptr) return 8;
  int px = 8;
  g_object_get(settings, "gtk-dnd-drag-threshold", &px, nullptr);
  return px;
}

// Each axis is tested by itself and the threshold still counts as standing still: with 8, a move
// of (8, 8) is a click and one of (9, 0) is a drag.
bool moved_past_drag_threshold(int threshold, double x0, double y0, double x1, double y1) {
  return std::abs(x1 - x0) > threshold || std::abs(y1 - y0) > threshold;
}

// Takes the hover out of the shared state first, then undoes what single_click_hover did: the
// timer, the "pointed" class and the hand cursor. Does nothing when there is no hover, so it can
// be called at any time.
void clear_hover(BrowserWindow& window) {
  std::optional<HoverState> hover = std::exchange(click_of(window).hover, std::nullopt);
  if (!hover) return;
  remove_window_timeout(hover->timer);
  if (Ref<GtkWidget> cell = hover->cell.lock()) gtk_widget_remove_css_class(cell.get(), "pointed");
  if (Ref<GtkWidget> view = hover->view.lock()) gtk_widget_set_cursor(view.get(), nullptr);
}

namespace {

// Sets or removes both classes for every mode, so the result does not depend on the mode shown
// before and calling it again changes nothing.
void show_click_mode(GtkWidget* view, ClickMode mode, bool reset_cursor) {
  if (view == nullptr) return;
  if (mode == ClickMode::Double) {
    gtk_widget_remove_css_class(view, "single-click");
    gtk_widget_remove_css_class(view, "underlined-titles");
  } else {
    gtk_widget_add_css_class(view, "single-click");
    if (mode == ClickMode::SingleAlwaysUnderline) gtk_widget_add_css_class(view, "underlined-titles");
    else gtk_widget_remove_css_class(view, "underlined-titles");
  }
  if (reset_cursor) gtk_widget_set_cursor(view, nullptr);
}

void show_click_mode_in(TwFolderPane* pane, ClickMode mode, bool reset_cursor) {
  if (pane == nullptr) return;
  show_click_mode(GTK_WIDGET(FolderPaneWidget::details_view(pane)), mode, reset_cursor);
  show_click_mode(GTK_WIDGET(FolderPaneWidget::icon_view(pane)), mode, reset_cursor);
  if (GalleryView* gallery = FolderPane::of(pane).gallery()) show_click_mode(gallery->canvas(), mode, reset_cursor);
}

}  // namespace

// The cursor is reset only when the mode really changed; applying the same mode again must not
// take the hand cursor from an item under the pointer. A switch between the two single-click modes
// counts as a change too, and also drops the hover.
void apply_click_mode(BrowserWindow& window) {
  const ClickMode mode = click_mode_of(window.preferences_snapshot());
  ClickState& click = click_of(window);
  const bool changed = click.shown_mode != mode;
  click.shown_mode = mode;
  if (changed) clear_hover(window);
  for (TwFolderPane* pane : window.panes()) show_click_mode_in(pane, mode, changed);
}

// Brings one pane in line without touching shown_mode, so apply_click_mode still notices a later
// change for the whole window.
void apply_click_mode_to_pane(BrowserWindow& window, TwFolderPane* pane) {
  show_click_mode_in(pane, click_mode_of(window.preferences_snapshot()), false);
}

// Called with the pointer's place in the view, or with none when there is no place to look at,
// which ends the hover.
void single_click_hover(BrowserWindow& window, GtkWidget* view,
                        std::optional<std::pair<double, double>> point) {
  if (double_mode(window)) return;
  std::optional<std::uint32_t> position;
  if (point) position = view_item_at(window, view, point->first, point->second);
  ClickState& click = click_of(window);
  // Still on the same item of the same view: the running timer is left alone. Starting it again at
  // every small motion would put the selection off for as long as the pointer moved.
  if (click.hover && position && click.hover->position == *position &&
      click.hover->view.lock().get() == view)
    return;
  clear_hover(window);
  if (!position) {
    // clear_hover touches the cursor only when there was a hover, so it is reset here for the
    // other case.
    gtk_widget_set_cursor(view, nullptr);
    return;
  }
  gtk_widget_set_cursor_from_name(view, "pointer");
  HoverState hover;
  hover.view = WeakObject<GtkWidget>(view);
  hover.position = *position;
  // Stays null when no cell is found for the item; the hover then lacks the highlight but still
  // selects after the delay.
  GtkWidget* cell = nullptr;
  if (is_gallery_canvas(view))
    cell = gallery_canvas::tile_widget(TW_GALLERY_CANVAS(view), *position);
  else if (TwFolderPane* pane = pane_of_view(window, view))
    if (std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane))
      cell = owners->cell_of_item(*position, view);
  if (cell != nullptr) {
    gtk_widget_add_css_class(cell, "pointed");
    hover.cell = WeakObject<GtkWidget>(cell);
  }
  hover.timer = add_window_timeout(window, kHoverSelectDelay, hover_select_tick);
  click.hover = std::move(hover);
}

void single_click_press(BrowserWindow& window, GtkWidget* view, int press_count,
                        GdkModifierType modifiers, double x, double y) {
  ClickState& click = click_of(window);
  // Comes before the mode test, so any new press voids an opening armed by an earlier one, even if
  // the mode has changed since.
  click.pending.reset();
  if (double_mode(window)) return;
  // The press takes over from the hover: a timer left running could replace the selection the
  // press has just made. The highlight stays.
  if (click.hover) remove_window_timeout(click.hover->timer);
  const auto position = view_item_at(window, view, x, y);
  const auto address = position ? address_at(window, view, *position) : std::nullopt;
  // pressed_on_item still describes the press before this one. If that hit an item, this press
  // arms nothing; if it hit empty space, this one goes on below like a first press.
  if (press_count > 1) {
    click.multi_press = true;
    // At idle priority the flag is cleared only after the events already waiting are handled, so
    // they can still see it. The window is held weakly because it may close before then.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          if (Ref<TwBrowserWindow> w = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock())
            click_of(BrowserWindow::of(w.get())).multi_press = false;
          return G_SOURCE_REMOVE;
        },
        new WeakObject<TwBrowserWindow>(window.widget()),
        +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
    // A double click on an item opens it once.
    if (click.pressed_on_item) return;
  }
  click.pressed_on_item = address.has_value();
  // Address and position are both noted, so the release can tell whether the same item is still in
  // the same place.
  if ((modifiers & kClickModifiers) == 0 && !click_suppressed(window) && address)
    click.pending = PendingActivation{*address, WeakObject<GtkWidget>(view), x, y, *position};
}

void single_click_motion(BrowserWindow& window, double x, double y) {
  ClickState& click = click_of(window);
  if (!click.pending) return;
  Ref<GtkWidget> view = click.pending->view.lock();
  // Past the threshold the press has become a drag. The pending opening is dropped for good, so
  // moving back to the starting point before the release does not open the item.
  if (moved_past_drag_threshold(drag_threshold(view.get()), click.pending->x, click.pending->y, x,
                                y))
    click.pending.reset();
}

void single_click_release(BrowserWindow& window, GtkWidget* view, GdkModifierType modifiers,
                          double x, double y) {
  // Taken out of the shared state before any test, so a release that fails one leaves nothing
  // behind for a later release.
  std::optional<PendingActivation> pending = std::exchange(click_of(window).pending, std::nullopt);
  if (!pending) return;
  if (double_mode(window) || pending->view.lock().get() != view ||
      (modifiers & kClickModifiers) != 0 || click_suppressed(window) ||
      rubber_band_showing(window) ||
      moved_past_drag_threshold(drag_threshold(view), pending->x, pending->y, x, y))
    return;
  // The position alone could now name another file after the listing changed, so the address on
  // the next line must agree as well.
  if (view_item_at(window, view, x, y) != pending->position) return;
  if (address_at(window, view, pending->position) != pending->address) return;
  clear_hover(window);
  // The opening waits until the window is idle, and the listing, the panes or the active side may
  // change meanwhile. So the view, its pane and the address are checked once more before the item
  // is activated.
  when_window_idle(window, [weak_view = WeakObject<GtkWidget>(view), later = std::move(*pending)](BrowserWindow& browser) {
    Ref<GtkWidget> v = weak_view.lock();
    if (!v) return;
    TwFolderPane* pane = pane_of_view(browser, v.get());
    if (pane == nullptr || pane != active_pane(browser)) return;
    if (address_at(browser, v.get(), later.position) == later.address) activate_pane_position(browser, pane, later.position);
  });
}

void single_click_cancel(BrowserWindow& window) {
  click_of(window).pending.reset();
}

// True from a second or further press until the window next gets to its idle callbacks.
bool single_click_multi_press(BrowserWindow& window) {
  return click_of(window).multi_press;
}

// Gives the position only when the point lies on the drawn name itself; the icon, the cell's
// padding and the empty rest of the label do not count.
std::optional<std::uint32_t> name_hit_at(BrowserWindow& window, GtkWidget* view, double x,
                                         double y) {
  TwFolderPane* pane = pane_of_view(window, view);
  if (pane == nullptr) return std::nullopt;
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  if (!owners) return std::nullopt;
  GtkWidget* picked = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
  if (picked == nullptr) return std::nullopt;
  const auto position = owners->position_at_pick(view, picked);
  if (!position) return std::nullopt;
  GtkWidget* cell = owners->cell_of_item(*position, view);
  GtkLabel* label = cell != nullptr ? file_cell::name_label(TW_FILE_CELL(cell)) : nullptr;
  if (label == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(label))) return std::nullopt;
  graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y)), in_label;
  if (!gtk_widget_compute_point(view, GTK_WIDGET(label), &at, &in_label)) return std::nullopt;
  int ox = 0, oy = 0;
  gtk_label_get_layout_offsets(label, &ox, &oy);
  PangoRectangle text;
  pango_layout_get_pixel_extents(gtk_label_get_layout(label), nullptr, &text);
  // The text can be narrower than its label. With ox = 10, text.x = 0 and a width of 60, an x from
  // 10 to 70 hits and 90 misses, even in a label 120 wide. The logical extents are used, so gaps
  // around the letters within the line still count.
  const bool on_text = in_label.x >= ox + text.x && in_label.x <= ox + text.x + text.width &&
                       in_label.y >= oy + text.y && in_label.y <= oy + text.y + text.height;
  return on_text ? position : std::nullopt;
}

void slow_click_press(BrowserWindow& window, std::optional<std::uint32_t> name_hit, int press_count,
                      GdkModifierType modifiers) {
  // Every press ends a waiting rename, whatever the mode. This is how the second press of a double
  // click keeps the rename from starting.
  cancel_slow_click(window);
  if (!double_mode(window)) return;
  ClickState& click = click_of(window);
  const gint64 now = g_get_monotonic_time();
  // Noted for each press in double-click mode, even one that fails the tests below, so the next
  // press is measured from the latest one.
  const std::optional<gint64> previous = std::exchange(click.last_slow_press, now);
  // The setting is in milliseconds and the clock in microseconds: 400 becomes 400000. Presses 300
  // ms apart then count as a double click and stop here, while presses 900 ms apart go on.
  const gint64 double_time = gint64(double_click_time(GTK_WIDGET(window.widget()))) * 1000;
  if (previous && now - *previous < double_time) return;
  if (!name_hit || press_count != 1 ||
      (modifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK)) != 0)
    return;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  const std::vector<guint> selected = FolderPane::of(pane).selected_positions();
  // The item must already be the only one selected when this runs; a press on a name among several
  // selected items arms nothing.
  if (selected != std::vector<guint>{*name_hit}) return;
  if (!is_rename_allowed(window) || click_suppressed(window)) return;
  auto entry = FolderPane::of(pane).entry_at(*name_hit);
  if (!entry) return;
  PendingRename rename;
  rename.tab = window.tabs().active();
  rename.address = entry->uri;
  rename.side = side_of(window);
  // Waits one double-click time, so a press that follows quickly can still cancel the rename.
  rename.timer = add_window_timeout(
      window, double_click_time(GTK_WIDGET(window.widget())), [](BrowserWindow& w) {
        std::optional<PendingRename> pending = std::exchange(click_of(w).rename, std::nullopt);
        if (!pending) return false;
        pending->timer = 0;
        // Tab, side, selection, running operations and dialogs may have changed during the wait,
        // so the conditions of the press are tested again.
        if (!slow_click_still_valid(w, *pending) || !is_rename_allowed(w) || click_suppressed(w))
          return false;
        activate_window_action(WindowAction::Rename, GTK_WIDGET(w.widget()));
        return false;
      });
  click.rename = std::move(rename);
}

void cancel_slow_click(BrowserWindow& window) {
  std::optional<PendingRename> rename = std::exchange(click_of(window).rename, std::nullopt);
  if (rename) remove_window_timeout(rename->timer);
}

void revalidate_slow_click(BrowserWindow& window) {
  // A reference into the state that cancel_slow_click empties, so it must not be read after that
  // call.
  const std::optional<PendingRename>& rename = click_of(window).rename;
  if (rename && !slow_click_still_valid(window, *rename)) cancel_slow_click(window);
}

bool slow_click_pending(BrowserWindow& window) {
  return click_of(window).rename.has_value();
}

}  // namespace tw
