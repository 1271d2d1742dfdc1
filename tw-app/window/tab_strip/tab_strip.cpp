/*
 * Implements the tab strip widget: a scrolled list of tabs between two arrow buttons, with the
 * separators and flares painted over it. set_tabs takes each new list, reuses the widgets whose
 * view is unchanged, makes shells for the others and has fill_tabs build those that could show
 * soon, leaving the rest to idle turns. Changes of the scroll adjustment queue a single idle
 * update of the arrows. While the layout holds live drag state, a differing list waits in
 * pending_views and no widget moves. The idle sources hold a bare strip pointer, so dispose has to
 * cancel them.
 */
#include "tw-app/window/tab_strip/tab_strip.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-app/window/tab_layout/live.hpp"
#include "tw-app/window/tab_layout/tab_layout.hpp"
#include "tw-app/window/tab_strip/strip_state.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/tab_strip/tab_edges.hpp"
#include "tw-core/i18n/catalogue.hpp"

using tw::TabEntry;

G_DEFINE_FINAL_TYPE(TwTabStrip, tw_tab_strip, GTK_TYPE_WIDGET)

namespace {

// The button starts hidden, and update_scroll_buttons shows it once the tabs overflow. It takes no
// focus, so a click leaves the keyboard focus where it was. The button has only a picture, so the
// tooltip text also serves as its accessible name.
GtkButton* new_scroll_button(const char* tooltip, const char* side, const char* glyph) {
  GtkButton* button = GTK_BUTTON(gtk_button_new());
  const std::string text = tw::translate(tooltip);
  gtk_widget_set_visible(GTK_WIDGET(button), FALSE);
  gtk_widget_set_focusable(GTK_WIDGET(button), FALSE);
  gtk_widget_set_focus_on_click(GTK_WIDGET(button), FALSE);
  gtk_widget_set_valign(GTK_WIDGET(button), GTK_ALIGN_CENTER);
  tw::set_tooltip_text(GTK_WIDGET(button), text.c_str());
  gtk_widget_add_css_class(GTK_WIDGET(button), "tab-scroll");
  gtk_widget_add_css_class(GTK_WIDGET(button), side);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
  gtk_button_set_child(button, tw::new_glyph_image(glyph, 12));
  return button;
}

// One tab page per click; the tab's own width is the step.
void scroll_by_one_tab(TwTabStrip* strip, int direction) {
  GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(strip->scroller);
  // The spans are measured in the tab list's own coordinates. The list is the viewport's child, so
  // these are on the same scale as the adjustment's value.
  std::vector<tw::TabSpan> spans;
  GtkWidget* row = GTK_WIDGET(strip->tab_list);
  for (GtkWidget* child = gtk_widget_get_first_child(row); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    graphene_rect_t bounds;
    if (gtk_widget_has_css_class(child, "tab") && gtk_widget_compute_bounds(child, row, &bounds))
      spans.push_back({bounds.origin.x, double(bounds.origin.x) + bounds.size.width});
  }
  gtk_adjustment_set_value(adj, tw::scroll_by_tab_target(spans, gtk_adjustment_get_value(adj), gtk_adjustment_get_page_size(adj),
                                                         gtk_adjustment_get_lower(adj), gtk_adjustment_get_upper(adj),
                                                         direction));
}

// Null when no tab is marked active, as in an empty strip.
GtkWidget* active_widget(TwTabStrip* strip) {
  for (const auto& entry : *strip->tabs)
    if (entry.view.active) return entry.widget;
  return nullptr;
}

gboolean update_scroll_buttons(gpointer data) {
  auto* strip = TW_TAB_STRIP(data);
  // Cleared before the work below: showing or hiding the arrows changes the scroller's width and
  // with it the adjustment, and that change must be able to queue another update.
  strip->buttons_update_queued = false;
  strip->buttons_idle = 0;
  // Scrolled before the idle turns built every tab: the ones now in view come first.
  if (strip->fill_idle != 0) tw::TabStrip::fill_tabs(strip);
  GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(strip->scroller);
  const double lower = gtk_adjustment_get_lower(adj), upper = gtk_adjustment_get_upper(adj);
  const double page = gtk_adjustment_get_page_size(adj), value = gtk_adjustment_get_value(adj);
  // How far the tabs exceed the view: 900 px of tabs in an 820 px view give 80.
  const double overflow = upper - page;
  GtkWidget* back = GTK_WIDGET(strip->scroll_back);
  GtkWidget* forward = GTK_WIDGET(strip->scroll_forward);
  const bool shown = gtk_widget_get_visible(back);
  bool show = shown;
  if (!shown) {
    show = overflow > 0.5;
  } else {
    // Visible arrows take room from the view, so the test differs from the one for hidden arrows.
    // If both arrows need 56 px, an overflow of 76 keeps them, while 46 hides them, because the
    // tabs fit once those 56 px are given back.
    double room = 0;
    for (GtkWidget* button : {back, forward}) {
      int natural = 0;
      gtk_widget_measure(button, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
      room += natural + gtk_widget_get_margin_start(button) + gtk_widget_get_margin_end(button);
    }
    // Hiding the arrows gives their room back to the tabs.
    show = overflow > room + 0.5;
  }
  if (show != shown) {
    gtk_widget_set_visible(back, show);
    gtk_widget_set_visible(forward, show);
    // A dragged tab owns the scroll position while it moves.
    if (show && !tw::LiveTabLayout::has_live_state(tw::TabStrip::layout(strip)))
      if (GtkWidget* active = active_widget(strip)) tw::TabStrip::scroll_tab_into_view(strip, active);
  }
  // Within half a pixel of an end the arrow there turns insensitive. With lower 0, upper 900 and
  // page 600, the forward arrow works up to a value of 299.5.
  gtk_widget_set_sensitive(back, value > lower + 0.5);
  gtk_widget_set_sensitive(forward, value < upper - page - 0.5);
  return G_SOURCE_REMOVE;
}

void on_adjustment_changed(GtkAdjustment*, gpointer data) { tw::TabStrip::schedule_scroll_buttons(TW_TAB_STRIP(data)); }

// Climbs from the widget under the pointer, so a hit on something inside a tab still finds the
// tab. The result points into the strip's vector and holds only until that vector changes.
const TabEntry* entry_of_widget(TwTabStrip* strip, GtkWidget* widget) {
  for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w))
    for (const auto& entry : *strip->tabs)
      if (entry.widget == w) return &entry;
  return nullptr;
}

// Sets the class on the tab with the id and removes it from the others, so moving a mark takes one
// call. With on false the id does not matter and the class goes from every tab.
void set_mark(TwTabStrip* strip, const char* css_class, bool on, std::uint64_t id) {
  for (const auto& entry : *strip->tabs) {
    if (on && entry.view.id == id)
      gtk_widget_add_css_class(entry.widget, css_class);
    else
      gtk_widget_remove_css_class(entry.widget, css_class);
  }
}

// Weak references: the tab or the strip may be gone by the time the row is painted.
struct PendingScroll {
  // A GWeakRef must stay at one address while in use, so the struct is allocated on the heap and
  // not copied.
  GWeakRef viewport;
  GWeakRef tab;
  GdkFrameClock* clock = nullptr;
  gulong handler = 0;
};

// Runs as the destroy notify of the idle source or of the signal closure, which makes it the one
// place that frees the data. It has to run exactly once for each PendingScroll.
void finish_scroll(gpointer data) {
  auto* p = static_cast<PendingScroll*>(data);
  // g_weak_ref_get returns a new strong reference or null, which is why both objects are released
  // below.
  auto* viewport = static_cast<GtkViewport*>(g_weak_ref_get(&p->viewport));
  auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&p->tab));
  GtkWidget* row = viewport != nullptr ? gtk_viewport_get_child(viewport) : nullptr;
  // Checked again here because a drag may have begun since the scroll was asked for; the drag then
  // owns the scroll position.
  const bool live = row != nullptr && TW_IS_TAB_LAYOUT(gtk_widget_get_layout_manager(row)) &&
                    tw::LiveTabLayout::has_live_state(TW_TAB_LAYOUT(gtk_widget_get_layout_manager(row)));
  // A tab taken out of the row may still be alive through another reference, so its ancestry is
  // checked too.
  if (viewport != nullptr && widget != nullptr && !live && gtk_widget_is_ancestor(widget, GTK_WIDGET(viewport)))
    gtk_viewport_scroll_to(viewport, widget, nullptr);
  if (viewport != nullptr) g_object_unref(viewport);
  if (widget != nullptr) g_object_unref(widget);
  g_weak_ref_clear(&p->viewport);
  g_weak_ref_clear(&p->tab);
  delete p;
}


// The strip's last primary press, in strip coordinates, with its event time in milliseconds.
struct StripPress {
  double x = 0;
  double y = 0;
  guint32 time = 0;
};
struct StripPresses {
  // Empty before the first press and again after a completed double click.
  std::optional<StripPress> last;
};

// Whether the press completes a double click with the one before it, by the desktop's double
// click time and distance.
bool completes_double_click(const StripPress& before, const StripPress& now) {
  // These values stand when there is no default GtkSettings, as without a display.
  int time = 400, distance = 5;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-double-click-time", &time, "gtk-double-click-distance", &distance, nullptr);
  // The unsigned difference stays right when the millisecond clock wraps: from 4294967290 to 10 it
  // gives 16.
  return std::abs(now.x - before.x) <= distance && std::abs(now.y - before.y) <= distance &&
         guint32(now.time - before.time) <= guint32(time);
}

// A double click on a tab duplicates it (when the preference says so); a double click beside
// the tabs is left to the title bar, which maximises the window. GTK's own count starts again
// when the first press changes what the strip shows, so the strip keeps its last press too.
void on_strip_press(GtkGestureClick* gesture, int presses, double x, double y, gpointer data) {
  auto* held = static_cast<StripPresses*>(data);
  auto* strip = TW_TAB_STRIP(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
  const StripPress now{x, y, gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture))};
  // Stores this press and takes out the former one in a single step, so the comparison below does
  // not see the new press as its own predecessor.
  const std::optional<StripPress> before = std::exchange(held->last, now);
  // Either count is enough: GTK's own second press, or a press close enough in time and place to
  // the stored one.
  if (presses != 2 && !(before && completes_double_click(*before, now))) return;
  held->last.reset();  // a third click starts afresh
  auto view = tw::TabStrip::tab_at(strip, x, y);
  // Returning before the gesture is claimed leaves a press beside the tabs to the title bar.
  if (!view) return;
  // Claimed before the preference is read, so a double click on a tab is kept from the title bar
  // even when duplicating is turned off.
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(strip));
  if (TwBrowserWindow* window = GTK_IS_WINDOW(root) ? tw::BrowserWindow::from(GTK_WINDOW(root)) : nullptr)
    if (!tw::BrowserWindow::of(window).preferences_snapshot().double_click_duplicates_tab) return;
  gtk_widget_activate_action(GTK_WIDGET(strip), "win.duplicate-tab", "t", static_cast<guint64>(view->id));
}

gboolean on_wheel(GtkEventControllerScroll*, double, double dy, gpointer data) {
  // lock gives a strong reference for the length of this call, or nothing when the scroller is
  // gone; the wheel event then goes on unhandled.
  tw::Ref<GtkScrolledWindow> scroller = static_cast<tw::WeakObject<GtkScrolledWindow>*>(data)->lock();
  if (!scroller) {
    g_debug("Failed to upgrade `scroller`");
    return FALSE;
  }
  return tw::scroll_tabs_with_wheel(scroller.get(), dy);
}

}  // namespace

static void tw_tab_strip_init(TwTabStrip* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  // GObject hands out zeroed memory and runs no C++ constructors, so the C++ members are kept
  // behind pointers, created here and deleted in finalize.
  self->tabs = new std::vector<TabEntry>();
  self->drag = new tw::StripDragCells();
  self->buttons_update_queued = false;
  self->buttons_idle = 0;
  self->fill_idle = 0;
  gtk_widget_set_hexpand(widget, FALSE);
  gtk_widget_set_valign(widget, GTK_ALIGN_END);
  gtk_widget_add_css_class(widget, "tab-strip");

  self->row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  self->scroll_back = new_scroll_button("Scroll tab list backward", "back", "ChevronLeft");
  self->scroll_forward = new_scroll_button("Scroll tab list forward", "forward", "ChevronRight");
  self->scroller = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  // The external policy lets the content be wider than the view without showing a scrollbar; the
  // arrows, the wheel and the code do the scrolling.
  gtk_scrolled_window_set_policy(self->scroller, GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
  // Lets the strip ask for the width of its tabs instead of a scroller's small default.
  gtk_scrolled_window_set_propagate_natural_width(self->scroller, TRUE);
  self->tab_list = GTK_BOX(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL,
                                        "accessible-role", GTK_ACCESSIBLE_ROLE_TAB_LIST, nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(self->tab_list), "tabs");
  // layout() casts this manager to TwTabLayout, so the list has to keep one of that type.
  gtk_widget_set_layout_manager(GTK_WIDGET(self->tab_list), tw::TabLayout::create());
  gtk_accessible_update_property(GTK_ACCESSIBLE(self->tab_list), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 tw::translate("Folder tabs").c_str(), -1);
  self->viewport = GTK_VIEWPORT(gtk_viewport_new(nullptr, nullptr));
  gtk_viewport_set_child(self->viewport, GTK_WIDGET(self->tab_list));
  gtk_scrolled_window_set_child(self->scroller, GTK_WIDGET(self->viewport));
  gtk_box_append(self->row, GTK_WIDGET(self->scroll_back));
  gtk_box_append(self->row, GTK_WIDGET(self->scroller));
  gtk_box_append(self->row, GTK_WIDGET(self->scroll_forward));
  gtk_widget_set_parent(GTK_WIDGET(self->row), widget);

  g_signal_connect_swapped(self->scroll_back, "clicked",
                           G_CALLBACK(+[](TwTabStrip* strip) { scroll_by_one_tab(strip, -1); }), self);
  g_signal_connect_swapped(self->scroll_forward, "clicked",
                           G_CALLBACK(+[](TwTabStrip* strip) { scroll_by_one_tab(strip, 1); }), self);
  GtkGesture* presses = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(presses), GDK_BUTTON_PRIMARY);
  // The closure owns the press record and deletes it when the handler goes away.
  g_signal_connect_data(presses, "pressed", G_CALLBACK(on_strip_press), new StripPresses(),
                        +[](gpointer d, GClosure*) { delete static_cast<StripPresses*>(d); }, GConnectFlags{});
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(presses));
  GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  // The controller belongs to the scroller, so a strong reference here would let the scroller keep
  // itself alive through its own handler.
  g_signal_connect_data(wheel, "scroll", G_CALLBACK(on_wheel), new tw::WeakObject<GtkScrolledWindow>(self->scroller),
                        +[](gpointer d, GClosure*) { delete static_cast<tw::WeakObject<GtkScrolledWindow>*>(d); },
                        GConnectFlags{});
  gtk_widget_add_controller(GTK_WIDGET(self->scroller), wheel);
  GtkAdjustment* adjustment = gtk_scrolled_window_get_hadjustment(self->scroller);
  // Tied to the strip's lifetime: the handlers are disconnected when the strip is finalized, even
  // if the adjustment lives longer. The value matters as well as the bounds, as it decides which
  // arrow is sensitive.
  g_signal_connect_object(adjustment, "changed", G_CALLBACK(on_adjustment_changed), self, G_CONNECT_DEFAULT);
  g_signal_connect_object(adjustment, "value-changed", G_CALLBACK(on_adjustment_changed), self, G_CONNECT_DEFAULT);
  tw::TabStrip::watch_drag_scroll(self);
  tw::build_tab_edges(self);
}

namespace {

// The row takes the whole strip; the edges only get their own size, for painting.
void measure_strip(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum, int* natural,
                   int* minimum_baseline, int* natural_baseline) {
  gtk_widget_measure(GTK_WIDGET(TW_TAB_STRIP(widget)->row), orientation, for_size, minimum, natural, minimum_baseline,
                     natural_baseline);
}

void allocate_strip(GtkWidget* widget, int width, int height, int baseline) {
  auto* self = TW_TAB_STRIP(widget);
  gtk_widget_allocate(GTK_WIDGET(self->row), width, height, baseline, nullptr);
  tw::allocate_tab_edges(self);
}

void snapshot_strip(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* self = TW_TAB_STRIP(widget);
  // The row is painted first, so the separators and flares lie on top of the tabs.
  gtk_widget_snapshot_child(widget, GTK_WIDGET(self->row), snapshot);
  tw::snapshot_tab_edges(self, snapshot);
}

}  // namespace

static void tw_tab_strip_dispose(GObject* object) {
  auto* self = TW_TAB_STRIP(object);
  // Both sources carry the strip as a bare pointer and would run on a dead object if left in the
  // main loop.
  if (self->buttons_idle != 0) g_source_remove(std::exchange(self->buttons_idle, 0));
  if (self->fill_idle != 0) g_source_remove(std::exchange(self->fill_idle, 0));
  tw::TabStrip::stop_edge_scroll(self);
  // Done while the tab list and its layout manager still exist, since layout() reaches the manager
  // through the list.
  tw::LiveTabLayout::drop_live_state(tw::TabStrip::layout(self));
  self->drag->placeholder = nullptr;
  // The entries hold plain widget pointers without a reference, so they are dropped before the
  // children go.
  self->tabs->clear();
  self->separator = self->start_flare = self->end_flare = nullptr;
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_tab_strip_parent_class)->dispose(object);
}

// The containers outlive dispose, because methods such as tab_views read them without a null
// check.
static void tw_tab_strip_finalize(GObject* object) {
  delete TW_TAB_STRIP(object)->tabs;
  delete TW_TAB_STRIP(object)->drag;
  G_OBJECT_CLASS(tw_tab_strip_parent_class)->finalize(object);
}

static void tw_tab_strip_class_init(TwTabStripClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_tab_strip_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_tab_strip_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_css_name(widget_class, "tabstrip");
  widget_class->measure = measure_strip;
  widget_class->size_allocate = allocate_strip;
  widget_class->snapshot = snapshot_strip;
}

namespace tw {

// Works out the scroll position for one arrow click. With five tabs of 200 px and a page of 500,
// forward from 0 finds the first tab ending past 500.5, the one ending at 600, and returns 100.
// Backward from 300 takes the last tab starting before 299.5 and returns 200. The spans have to be
// in order from left to right.
double scroll_by_tab_target(const std::vector<TabSpan>& spans, double value, double page, double lower, double upper,
                            int direction) {
  // The maximum keeps the clamp's bounds in order when the tabs are narrower than the page;
  // std::clamp is undefined with the lower bound above the upper.
  const double last = std::max(lower, upper - page);
  // The end of the range is the answer when no tab is cut off on that side.
  double target = direction > 0 ? last : lower;
  if (direction > 0) {
    const auto cut = std::ranges::find_if(spans, [&](const TabSpan& s) { return s.end > value + page + 0.5; });
    if (cut != spans.end()) target = cut->end - page;
  } else {
    for (const TabSpan& span : spans)
      if (span.start < value - 0.5) target = span.start;
  }
  return std::clamp(target, lower, last);
}

// Leaves out the active flag on purpose: a tab that just becomes active or inactive counts as
// equal, so set_tabs keeps its widget and update_tab brings it up to date.
bool TabStrip::tab_view_equal(const TabView& a, const TabView& b) {
  return a.address == b.address && a.title == b.title && a.tooltip == b.tooltip &&
         a.snapshot_label == b.snapshot_label && a.id == b.id && a.art == b.art;
}

namespace {

// While tabs slide, no widget is built, removed or moved: only the active marks follow.
void set_tabs_while_live(TwTabStrip* strip, const std::vector<TabView>& views) {
  const bool had_focus = gtk_widget_get_focus_child(GTK_WIDGET(strip->tab_list)) != nullptr;
  auto& entries = *strip->tabs;
  // Same length and equal views in the same order; a mere reordering counts as a different list.
  bool same = views.size() == entries.size();
  for (std::size_t i = 0; same && i < views.size(); ++i) same = TabStrip::tab_view_equal(entries[i].view, views[i]);
  for (auto& entry : entries) {
    const auto view = std::ranges::find(views, entry.view.id, &TabView::id);
    // For a differing list the entry keeps what it shows and takes over only the active flag,
    // which is false when its id is no longer listed. For an equal list the new view replaces the
    // old one whole.
    TabView shown = entry.view;
    shown.active = view != views.end() && view->active;
    if (same && view != views.end()) shown = *view;
    TabStrip::mark_active(entry.widget, shown.active);
    entry.view = shown;
  }
  // An equal list also clears one that was waiting, since the strip already shows the newest
  // state.
  strip->drag->pending_views = same ? std::nullopt : std::optional(views);
  // While a placeholder is in the row, no tab widget carries the active class; the entries' own
  // flags still say which tab is active.
  if (strip->drag->placeholder)
    for (auto& entry : entries) gtk_widget_remove_css_class(entry.widget, "active");
  if (had_focus)
    for (auto& entry : entries)
      if (entry.view.active) gtk_widget_grab_focus(entry.widget);
}

}  // namespace

// Matches the new views against the old entries, moves or creates widgets into the new order, and
// removes what is left over. Reusing a widget spares building its content again. The stored list
// is replaced before fill_tabs runs, because that reads it.
void TabStrip::set_tabs(TwTabStrip* strip, const std::vector<TabView>& views) {
  if (LiveTabLayout::has_live_state(layout(strip))) return set_tabs_while_live(strip, views);
  strip->drag->pending_views.reset();
  GtkWidget* list = GTK_WIDGET(strip->tab_list);
  // Read before widgets are moved or removed, since removing the focused tab would lose the
  // answer.
  const bool had_focus = gtk_widget_get_focus_child(list) != nullptr;
  std::vector<TabEntry> old = std::exchange(*strip->tabs, {});
  std::vector<TabEntry> fresh;
  fresh.reserve(views.size());
  GtkWidget* previous = nullptr;
  GtkWidget* active = nullptr;
  for (const TabView& view : views) {
    GtkWidget* widget = nullptr;
    for (auto it = old.begin(); it != old.end(); ++it) {
      if (!tab_view_equal(it->view, view)) continue;
      widget = it->widget;
      // A matched entry is taken out, so two equal views cannot claim the same widget; the second
      // needs another old entry or gets a new shell.
      old.erase(it);
      break;
    }
    if (widget != nullptr) {
      update_tab(widget, view);
      // Placing each widget after the previous one builds the order step by step; a null previous
      // means the front.
      gtk_box_reorder_child_after(strip->tab_list, widget, previous);
    } else {
      widget = new_tab_shell(view);
      gtk_box_insert_child_after(strip->tab_list, widget, previous);
    }
    previous = widget;
    fresh.push_back({view, widget});
    if (view.active) active = widget;
  }
  for (const auto& entry : old) gtk_box_remove(strip->tab_list, entry.widget);
  *strip->tabs = std::move(fresh);
  fill_tabs(strip);
  if (active != nullptr) {
    // Focus goes to the active tab only if it was inside the list before, so an update does not
    // pull it away from elsewhere in the window.
    if (had_focus) gtk_widget_grab_focus(active);
    scroll_tab_into_view(strip, active);
  }
}

std::vector<TabView> TabStrip::tab_views(TwTabStrip* strip) {
  std::vector<TabView> out;
  for (const auto& entry : *strip->tabs) out.push_back(entry.view);
  return out;
}

// Returns a copy of the view, so the caller may keep it across a later set_tabs. A point on an
// arrow or beside the tabs gives nothing.
std::optional<TabView> TabStrip::tab_at(TwTabStrip* strip, double x, double y) {
  GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(strip), x, y, GTK_PICK_DEFAULT);
  if (const TabEntry* entry = entry_of_widget(strip, picked)) return entry->view;
  return std::nullopt;
}

std::optional<TabView> TabStrip::draggable_tab_at(TwTabStrip* strip, double x, double y) {
  GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(strip), x, y, GTK_PICK_DEFAULT);
  // A press on the close button, or on something inside it, must not begin a drag.
  for (GtkWidget* w = picked; w != nullptr; w = gtk_widget_get_parent(w))
    if (gtk_widget_has_css_class(w, "tab-close")) return std::nullopt;
  return tab_at(strip, x, y);
}

void TabStrip::set_drag_source_mark(TwTabStrip* strip, bool on, std::uint64_t id) {
  set_mark(strip, "tab-drag-source", on, id);
  for (const auto& entry : *strip->tabs) show_close_button_when_wanted(entry.widget);
}

void TabStrip::set_file_drop_mark(TwTabStrip* strip, bool on, std::uint64_t id) {
  set_mark(strip, "file-drop-active", on, id);
}

// Fills in just what the strip can tell; window_tab_menu_flags adds the preferences. An empty
// strip reports both flags as true.
TabMenuFlags TabStrip::tab_menu_flags(TwTabStrip* strip, std::uint64_t id) {
  TabMenuFlags flags;
  flags.only_tab = strip->tabs->size() < 2;
  flags.is_last = strip->tabs->empty() || strip->tabs->back().view.id == id;
  return flags;
}

GtkWidget* TabStrip::tab_widget(TwTabStrip* strip, std::uint64_t id) {
  for (const auto& entry : *strip->tabs)
    if (entry.view.id == id) return entry.widget;
  return nullptr;
}

GtkBox* TabStrip::tabs(TwTabStrip* strip) { return strip->tab_list; }

TwTabLayout* TabStrip::layout(TwTabStrip* strip) {
  return TW_TAB_LAYOUT(gtk_widget_get_layout_manager(GTK_WIDGET(strip->tab_list)));
}

void TabStrip::follow_width_class(TwTabStrip* strip, int width_class) {
  TabLayout::set_natural_tab_width(TW_TAB_LAYOUT(gtk_widget_get_layout_manager(GTK_WIDGET(strip->tab_list))),
                                   TabLayout::natural_width_for_class(width_class));
}

GtkWidget* TabStrip::scroll_button(TwTabStrip* strip, bool forward) {
  return GTK_WIDGET(forward ? strip->scroll_forward : strip->scroll_back);
}

// Puts the scroll off until after the next paint, because a tab just added has no position yet.
// The data is handed to the closure or the idle source, and finish_scroll frees it.
void TabStrip::scroll_tab_into_view(TwTabStrip* strip, GtkWidget* tab) {
  auto* pending = new PendingScroll;
  g_weak_ref_init(&pending->viewport, strip->viewport);
  g_weak_ref_init(&pending->tab, tab);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(strip));
  // A strip that is not realized has no frame clock; the idle source then does nothing itself, and
  // its destroy notify performs the scroll.
  if (clock == nullptr) {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, pending,
                    finish_scroll);
    return;
  }
  // The handler only disconnects itself; the scroll runs as the closure is dropped.
  pending->clock = clock;
  pending->handler = g_signal_connect_data(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer data) {
        g_signal_handler_disconnect(c, static_cast<PendingScroll*>(data)->handler);
      }),
      pending, +[](gpointer data, GClosure*) { finish_scroll(data); }, G_CONNECT_DEFAULT);
  // Asks for a frame, so the handler runs even when nothing else needs painting.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

namespace {

constexpr int kNarrowestTab = 100;
constexpr double kWidestTab = 1000;  // a tab showing a previous version with a long name
constexpr std::size_t kFillsPerTurn = 10;

// Builds up to ten tabs and then yields to the main loop: 25 waiting tabs take turns of 10, 10 and
// 5. Each turn starts from the front of the current list and skips filled tabs, so a set_tabs
// between two turns does no harm to the count.
gboolean fill_some_tabs(gpointer data) {
  auto* strip = TW_TAB_STRIP(data);
  std::size_t filled = 0;
  for (const auto& entry : *strip->tabs) {
    if (TabStrip::tab_is_filled(entry.widget)) continue;
    if (filled == kFillsPerTurn) return G_SOURCE_CONTINUE;
    TabStrip::fill_tab(entry.widget, entry.view);
    ++filled;
  }
  strip->fill_idle = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace

// Every tab is at least kNarrowestTab wide, so only the tabs a window's width from the active
// one (which is scrolled into view after the next paint) and those in the row's view now can
// show before the idle turns have filled the rest.
void TabStrip::fill_tabs(TwTabStrip* strip) {
  auto& entries = *strip->tabs;
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(strip));
  // Falls back from the window's real width to its default size, and then to a width so large that
  // it reaches over 10,000 tabs and so in practice fills them at once.
  int width = GTK_IS_WINDOW(root) ? gtk_widget_get_width(GTK_WIDGET(root)) : 0;
  if (width <= 0 && GTK_IS_WINDOW(root)) gtk_window_get_default_size(GTK_WINDOW(root), &width, nullptr);
  if (width <= 0) width = 1 << 20;
  // The tabs to build on either side of the active one: a 1200 px window gives 13.
  const std::size_t reach = std::size_t(width / kNarrowestTab + 1);
  const double value = gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(strip->scroller));
  // The first index divides by the widest tab and the last by the narrowest, so the range covers
  // the view whatever the real widths are. A value of 3000 in a 1200 px window gives 3 to 43.
  const std::size_t view_first = std::size_t(value / kWidestTab);
  const std::size_t view_last = std::size_t((value + width) / kNarrowestTab + 1);
  const auto active = std::ranges::find_if(entries, [](const TabEntry& e) { return e.view.active; });
  const std::size_t at = active == entries.end() ? 0 : std::size_t(active - entries.begin());
  bool rest = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (tab_is_filled(entries[i].widget)) continue;
    // A tab showing a previous version is wider: built later, it would push the row aside.
    if ((i <= at ? at - i : i - at) <= reach || (i >= view_first && i <= view_last) || entries[i].view.snapshot_label)
      fill_tab(entries[i].widget, entries[i].view);
    else
      rest = true;
  }
  // A source that is already running also picks up the new tabs, so a second one is not added;
  // fill_some_tabs clears the id when it is done.
  if (rest && strip->fill_idle == 0) strip->fill_idle = g_idle_add(fill_some_tabs, strip);
}

// Several adjustment signals before the idle turn result in one update. It is deferred because
// these signals can come in the middle of an allocation, where changing the arrows' visibility
// would upset the layout under way. The high idle priority puts it ahead of GTK's own resize and
// redraw work.
void TabStrip::schedule_scroll_buttons(TwTabStrip* strip) {
  if (strip->buttons_update_queued) return;
  strip->buttons_update_queued = true;
  strip->buttons_idle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, update_scroll_buttons, strip, nullptr);
}

}  // namespace tw

namespace tw {

bool scroll_tabs_with_wheel(GtkScrolledWindow* scroller, double dy) {
  GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(scroller);
  // False when the tabs fit, so the wheel event stays available to others.
  if (gtk_adjustment_get_upper(adj) <= gtk_adjustment_get_page_size(adj)) return false;
  // A step is at least 40 px: with an increment of 10, a dy of 1 moves the row by 40 and a dy of
  // -2 moves it back by 80. The adjustment itself clamps the result to its range.
  const double step = std::max(gtk_adjustment_get_step_increment(adj), 40.0);
  gtk_adjustment_set_value(adj, gtk_adjustment_get_value(adj) + dy * step);
  return true;
}

}  // namespace tw
