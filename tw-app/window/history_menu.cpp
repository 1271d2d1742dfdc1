/*
 * Lists the places behind or ahead of the active tab's current history entry in a menu under Back
 * or Forward, and opens a place in a new tab on a middle click. Opening the menu turns one target
 * list into rows and also stores it on the window widget, so a row's index is also the index of
 * its target. Each row carries its signed history step as the action parameter, while a middle
 * click goes from row index to stored target. The same history lookups feed the button tooltips
 * and the window's input hooks. The navigation button box must be filled before the buttons are
 * connected.
 */
#include "tw-app/window/history_menu.hpp"

#include <algorithm>
#include <limits>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

constexpr const char* kTargetsKey = "tw-history-targets";

// Creates the list on the first call and hands it to the window widget, whose destroy notify
// deletes it. Later calls return the same vector, so the reference must not outlive the widget.
std::vector<HistoryMenuTarget>& targets_cell(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  if (auto* cell = static_cast<std::vector<HistoryMenuTarget>*>(g_object_get_data(object, kTargetsKey))) return *cell;
  auto* made = new std::vector<HistoryMenuTarget>;
  g_object_set_data_full(object, kTargetsKey, made,
                         +[](gpointer data) { delete static_cast<std::vector<HistoryMenuTarget>*>(data); });
  return *made;
}

// An address without a scheme counts as local.
bool is_remote(std::string_view address) {
  auto scheme = address_scheme(address);
  if (!scheme) return false;
  const SchemeKind kind = location_scheme_kind(scheme->scheme);
  return kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud;
}

// A search step decides the glyph before the address is looked at. Special pages come next, and
// only PageKind::Folder falls through to the finer checks below.
const char* row_glyph(const HistoryMenuTarget& target, const std::string& home) {
  if (target.search_step) return "Search";
  switch (classify_location_text(target.address)) {
    case PageKind::Home: return "Home";
    case PageKind::ThisPc: return "DeviceLaptopNoPic";
    case PageKind::Network: return "Network";
    case PageKind::Settings: return "Settings";
    case PageKind::Gallery: return "Picture";
    case PageKind::RecycleBin: return "Delete";
    case PageKind::Recent: return "History";
    case PageKind::RecentLocations: return "Clock";
    case PageKind::Folder: break;
  }
  if (same_place(target.address, home)) return "Home";
  if (target.address == "file:///") return "HardDrive";
  if (target.address.starts_with("tw-zip:")) return "ZipFolder";
  if (is_remote(target.address)) return "Network";
  if (is_device_location(target.address)) return "CellPhone";
  return "Folder";
}

// Returns a pointer into the kNavButtons table rather than a copy, or null when no entry has this
// action.
const NavButtonSpec* spec_for(std::string_view action) {
  for (const NavButtonSpec& spec : kNavButtons)
    if (action == spec.action) return &spec;
  return nullptr;
}

// Adds one middle-click gesture to the popover's list. It must run once per popover: a second
// gesture would open the clicked place twice. Window and popover are held weakly, so the gesture,
// which lives inside the popover, does not keep either alive.
void install_row_middle_click(BrowserWindow& window, TwMenuPopover* popover) {
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_MIDDLE);
  struct Data {
    WeakObject<TwBrowserWindow> window;
    WeakObject<TwMenuPopover> popover;
    // True between a press and its release. GTK emits "stopped" when a press passes the click's
    // time or distance limit, so a long hold or a drag disarms it and the release then does
    // nothing.
    bool armed = false;
  };
  auto* data = new Data{WeakObject<TwBrowserWindow>(window.widget()), WeakObject<TwMenuPopover>(popover)};
  // The gesture owns the data, so it lives as long as the handlers that receive it.
  g_object_set_data_full(G_OBJECT(click), "tw-history-click", data, +[](gpointer d) { delete static_cast<Data*>(d); });
  g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double, double, Data* d) { d->armed = true; }), data);
  g_signal_connect(click, "stopped", G_CALLBACK(+[](GtkGesture*, Data* d) { d->armed = false; }), data);
  g_signal_connect(click, "cancel", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, Data* d) { d->armed = false; }), data);
  g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double y, Data* d) {
    if (!d->armed) return;
    d->armed = false;
    Ref<TwMenuPopover> menu = d->popover.lock();
    if (!menu) {
      g_debug("Failed to upgrade `popover`");
      return;
    }
    GtkListBox* list = MenuPopover::of(menu.get()).list();
    // Converting a double outside the int range is undefined behaviour, so the value is clamped
    // first.
    const int iy = int(std::clamp(y, double(std::numeric_limits<std::int32_t>::min()), double(std::numeric_limits<std::int32_t>::max())));
    GtkListBoxRow* row = gtk_list_box_get_row_at_y(list, iy);
    // No row at that height gives -1, which ends the click with the menu still open.
    const int index = row != nullptr ? gtk_list_box_row_get_index(row) : -1;
    if (index < 0) return;
    // Read before the popdown, while the release is still the event being handled.
    const auto mods = GdkModifierType(gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)) & GDK_MODIFIER_MASK);
    gtk_popover_popdown(GTK_POPOVER(menu.get()));
    Ref<TwBrowserWindow> alive = d->window.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    BrowserWindow& self = BrowserWindow::of(alive.get());
    const std::vector<HistoryMenuTarget>& targets = stored_history_targets(self);
    // The index comes from the widget and the targets from the window's stored list, so the bound
    // is checked before the two are paired.
    if (std::size_t(index) >= targets.size()) return;
    const HistoryMenuTarget& target = targets[std::size_t(index)];
    // The entry is built as a copy, so opening the tab does not depend on the stored list staying
    // unchanged.
    open_history_target_in_tab(self, HistoryEntry{target.address, target.search_step},
                               saved_history_view(self, target.offset), mods);
  }), data);
  MenuPopover::of(popover).add_list_controller(GTK_EVENT_CONTROLLER(click));
}

}  // namespace

// The right-click and long-press handlers of Back and Forward.
static void open_history_menu_from(GtkGesture* gesture, bool forward) {
  GtkWidget* button = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  auto* root = gtk_widget_get_root(button);
  if (root == nullptr || !TW_IS_BROWSER_WINDOW(root)) return;
  // Claimed only once the root is known to be a browser window; otherwise the press is left to
  // other handlers.
  gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
  history_menu(BrowserWindow::of(TW_BROWSER_WINDOW(root)), button, forward);
}

// Walks outwards from the current entry, nearest place first, up to kHistoryMenuRows. With index 3
// of 6 entries, Back gives offsets -1, -2, -3 for entries 2, 1, 0, and Forward gives 1, 2 for
// entries 4, 5.
std::vector<HistoryMenuTarget> history_menu_targets(const History& history, bool forward) {
  std::vector<HistoryMenuTarget> out;
  const std::size_t current = history.index();
  const std::size_t count = history.entries().size();
  if (current > std::size_t(std::numeric_limits<std::int32_t>::max())) return out;
  for (std::size_t step = 1; out.size() < kHistoryMenuRows; ++step) {
    // This test must come before the subtraction below: the indices are unsigned, so a step larger
    // than the current index would wrap round.
    if (forward ? current + step >= count : step > current) break;
    const std::size_t index = forward ? current + step : current - step;
    // Keeps the cast to a 32-bit offset from overflowing.
    if (step > std::size_t(std::numeric_limits<std::int32_t>::max())) break;
    const HistoryEntry& entry = history.entries()[index];
    const auto offset = forward ? std::int32_t(step) : -std::int32_t(step);
    out.push_back({offset, entry.address, entry.search_step});
  }
  return out;
}

// Returns null, without touching any popover, when there is no active tab or no place on that
// side.
TwMenuPopover* history_menu(BrowserWindow& window, GtkWidget* anchor, bool forward) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return nullptr;
  std::vector<HistoryMenuTarget> targets = history_menu_targets(tab->history, forward);
  if (targets.empty()) return nullptr;
  const Environment env = location_environment(window);
  const std::string home = home_address(env);
  std::vector<MenuItem> items;
  for (const HistoryMenuTarget& target : targets) {
    MenuItem item = MenuItem::create(location_name(env, target.address, target.search_step.has_value()),
                                     row_glyph(target, home), WindowAction::GoHistory);
    item.target = MenuItem::make_parameter(g_variant_new_int32(target.offset));
    items.push_back(std::move(item));
  }
  // A button drops no extra children when it goes: the popover lives on the buttons' box.
  GtkWidget* parent = anchor;
  if (GtkWidget* box = GTK_WIDGET(window.parts().navigation_buttons); box != nullptr && gtk_widget_is_ancestor(anchor, box))
    parent = box;
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 1, 1);
  // The bounds are relative to the chosen parent, because the popover is positioned in that
  // widget's coordinates. If they can't be computed, a single pixel at the parent's origin stands
  // in.
  if (!gtk_widget_compute_bounds(anchor, parent, &bounds)) bounds = GRAPHENE_RECT_INIT(0, 0, 1, 1);
  TwMenuPopover* popover = MenuPopover::attached_to(parent, "history-menu");
  // An empty item list marks a popover that has not been filled yet, so this check has to stay
  // ahead of set_items.
  if (MenuPopover::of(popover).items().empty()) install_row_middle_click(window, popover);
  // Stored together with the new rows, since the middle click relies on both having the same
  // order. The move is possible only here, after the loop has read the targets.
  targets_cell(window) = std::move(targets);
  MenuPopover::of(popover).set_items(std::move(items));
  // Anchors to a strip one pixel high along the button's bottom edge: a button at 40,4 sized 32 by
  // 30 gives x 40, y 34, width 32.
  MenuPopover::of(popover).popup_at_rect(
      GdkRectangle{int(bounds.origin.x), int(bounds.origin.y + bounds.size.height), std::max(1, int(bounds.size.width)), 1},
      false);
  return popover;
}

// The reference is to the live list, whose contents change the next time a history menu opens.
const std::vector<HistoryMenuTarget>& stored_history_targets(BrowserWindow& window) { return targets_cell(window); }

// Returns a copy of the entry that Back, Forward or Up would lead to, or nothing when there is no
// such place, no active tab or a different action.
std::optional<HistoryEntry> navigation_target(BrowserWindow& window, WindowAction action) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return std::nullopt;
  const History& history = tab->history;
  switch (action) {
    case WindowAction::Back:
      // Guards the unsigned index below from wrapping at the first entry.
      if (history.index() == 0) return std::nullopt;
      return history.entries()[history.index() - 1];
    case WindowAction::Forward:
      if (!history.can_go_forward()) return std::nullopt;
      return history.entries()[history.index() + 1];
    case WindowAction::Up:
      if (auto parent = parent_location(history.current().address)) return HistoryEntry{*parent, std::nullopt};
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Gives each navigation button a tooltip naming the place it leads to, or its plain label when it
// leads nowhere. Children that are not buttons, or whose action is not a "win." one in the table,
// keep their tooltip.
void update_navigation_tooltips(BrowserWindow& window) {
  GtkBox* box = window.parts().navigation_buttons;
  if (box == nullptr) return;
  const Environment env = location_environment(window);
  TabState* tab = window.tabs().active_tab();
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_BUTTON(child)) continue;
    const char* name = gtk_actionable_get_action_name(GTK_ACTIONABLE(child));
    if (name == nullptr || !g_str_has_prefix(name, "win.")) continue;
    // Skips the four characters of "win.", so "win.back" becomes "back".
    const std::string_view id = name + 4;
    const NavButtonSpec* spec = spec_for(id);
    if (spec == nullptr) continue;
    std::optional<HistoryEntry> place;
    // Refresh is handled here because navigation_target knows only Back, Forward and Up; its place
    // is the current entry.
    if (id == "refresh") {
      if (tab != nullptr) place = tab->history.current();
    } else if (auto action = window_action_from_name(id)) {
      place = navigation_target(window, *action);
    }
    std::string text =
        place ? translate_format(spec->tooltip,
                                 {{"place", shown_with_visible_controls(location_name(
                                                env, place->address, id != "up" && place->search_step.has_value()))}})
              : translate(spec->label);
    tw::set_tooltip_text(child, text.empty() ? nullptr : text.c_str());
  }
}

// Looks up the view state kept for the entry `offset` steps from the current one in the active
// tab. An index with no saved state, including one past the end, gives nothing.
std::optional<ViewState> saved_history_view(BrowserWindow& window, std::int32_t offset) {
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return std::nullopt;
  // Signed arithmetic lets index 1 with offset -2 come out as -1 and be refused, where an unsigned
  // sum would wrap.
  const long long index = static_cast<long long>(tab->history.index()) + offset;
  if (index < 0) return std::nullopt;
  const auto found = tab->view_states.find(static_cast<std::size_t>(index));
  if (found == tab->view_states.end()) return std::nullopt;
  return found->second;
}

// Opens the place in front with Shift held, else in the background. A search step or a saved view
// needs open_in_new_tab, because the window action carries only an address.
void open_history_target_in_tab(BrowserWindow& window, const HistoryEntry& target, std::optional<ViewState> saved,
                                GdkModifierType mods) {
  const bool front = (mods & GDK_SHIFT_MASK) != 0;
  // A plain place opens as "open-tab" would open it, with its questions.
  if (!saved && !target.search_step) {
    GVariant* address = g_variant_new_string(target.address.c_str());
    activate_window_action(front ? WindowAction::OpenTab : WindowAction::OpenTabBackground, GTK_WIDGET(window.widget()),
                           address);
    return;
  }
  const BeforeLoad with_view = [saved = std::move(saved)](TabState& tab) {
    if (!saved) return;
    // Filed under the new tab's own history index, as the index it had in the source tab means
    // nothing here. It must be stored before take_saved_view_state runs.
    tab.view_states[tab.history.index()] = *saved;
    take_saved_view_state(tab);
  };
  if (auto failure = open_in_new_tab(window, target.address, !front, window.preferences_snapshot().open_tabs_at_end,
                                     target.search_step, with_view))
    window.show_toast(*failure);
}

// Fills two input hooks and adds the menu gestures to Back and Forward. Calling it twice would add
// a second set of gestures to the same buttons.
void connect_history_buttons(BrowserWindow& window) {
  GtkBox* box = window.parts().navigation_buttons;
  if (box == nullptr) return;
  GtkWindow* gtk_window = GTK_WINDOW(window.widget());
  // Starts from the hooks already set and writes the whole set back, so those not assigned here
  // are kept.
  WindowInputHooks hooks = window_input_hooks(gtk_window);
  WeakObject<TwBrowserWindow> weak(window.widget());
  hooks.nav_button_target = [weak](std::string_view action) -> std::optional<std::string> {
    Ref<TwBrowserWindow> alive = weak.lock();
    auto id = window_action_from_name(action);
    if (!alive || !id) return std::nullopt;
    auto target = navigation_target(BrowserWindow::of(alive.get()), *id);
    if (!target) return std::nullopt;
    return target->address;
  };
  hooks.open_target_with_modifiers = [weak](std::string_view action, const std::string& target, GdkModifierType mods) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& window = BrowserWindow::of(alive.get());
    // Back and Forward open their entry whole, a search step included.
    HistoryEntry entry{target, std::nullopt};
    std::optional<ViewState> saved;
    if (auto id = window_action_from_name(action))
      if (auto place = navigation_target(window, *id); place && place->address == target) {
        // Used only if the action still leads to the given address; otherwise the bare address is
        // opened, without search step or saved view.
        entry = std::move(*place);
        // Up leads to a parent address and not to a neighbouring history entry, so it has no saved
        // view to look up.
        if (*id == WindowAction::Back || *id == WindowAction::Forward)
          saved = saved_history_view(window, *id == WindowAction::Back ? -1 : 1);
      }
    open_history_target_in_tab(window, entry, std::move(saved), mods);
  };
  set_window_input_hooks(gtk_window, std::move(hooks));
  // A right click or a long press on Back or Forward lists the places on that side.
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box)); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    const char* name = GTK_IS_ACTIONABLE(child) ? gtk_actionable_get_action_name(GTK_ACTIONABLE(child)) : nullptr;
    if (name == nullptr || (!g_str_equal(name, "win.back") && !g_str_equal(name, "win.forward"))) continue;
    // The side travels in the pointer value itself, null for Back and non-null for Forward, so
    // there is nothing to free.
    const gpointer forward = GINT_TO_POINTER(g_str_equal(name, "win.forward"));
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGesture* gesture, int, double, double, gpointer side) {
      open_history_menu_from(gesture, side != nullptr);
    }), forward);
    gtk_widget_add_controller(child, GTK_EVENT_CONTROLLER(click));
    // Claiming the held press cancels the button's own click, so the release goes nowhere.
    GtkGesture* hold = gtk_gesture_long_press_new();
    g_signal_connect(hold, "pressed", G_CALLBACK(+[](GtkGesture* gesture, double, double, gpointer side) {
      open_history_menu_from(gesture, side != nullptr);
    }), forward);
    gtk_widget_add_controller(child, GTK_EVENT_CONTROLLER(hold));
  }
}

}  // namespace tw
