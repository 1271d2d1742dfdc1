/*
 * Turns secondary and middle presses on the views into selections, opened tabs and menus. A press
 * is resolved by picking the widget under the point and walking up to a group heading or a list
 * position, which then drives the selection or yields an address. Middle clicks of every kind
 * share one gesture setup, and the callback given to it decides what opens. The gesture handlers
 * hold their widgets weakly and lock them when they run, so a gesture does not keep its own widget
 * alive.
 */
#include "tw-app/window/folder_pane/pointer_triggers.hpp"

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/details/column_choice.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/model.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace tw {

constexpr const char* kMiddleTargetKey = "tw-middle-click-target";

namespace {

// Shift in `state` picks the action. The action is looked up from `widget` upwards, so the widget
// has to sit inside the window that provides it.
void open_in_tab(GtkWidget* widget, GdkModifierType state, const std::string& address) {
  const char* action = (state & GDK_SHIFT_MASK) ? "win.open-tab" : "win.open-tab-background";
  gtk_widget_activate_action(widget, action, "s", address.c_str());
}

}  // namespace

namespace {

// The heading row that the cell shows a part of, if any.
TwGroupSlot* heading_of_cell(TwFileCell* cell) {
  // A cell without a list item, or whose item is an ordinary entry and not a group slot, gives
  // null.
  GtkListItem* li = file_cell::list_item(cell);
  gpointer item = li != nullptr ? gtk_list_item_get_item(li) : nullptr;
  return item != nullptr && TW_IS_GROUP_SLOT(item) ? group_slot::heading(TW_GROUP_SLOT(item)) : nullptr;
}

// Appends cells in depth-first order and also searches inside the cells it finds.
void collect_file_cells(GtkWidget* widget, std::vector<TwFileCell*>& out) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (TW_IS_FILE_CELL(c)) out.push_back(TW_FILE_CELL(c));
    collect_file_cells(c, out);
  }
}

}  // namespace

// Works in two passes, both stopping at the list widget. A cell at or above the widget settles the
// answer, even when that answer is null; the neighbouring cells are searched when no cell encloses
// the point.
TwGroupSlot* heading_slot_at_widget(GtkWidget* widget) {
  for (GtkWidget* w = widget; w != nullptr && !GTK_IS_LIST_BASE(w); w = gtk_widget_get_parent(w))
    if (TW_IS_FILE_CELL(w)) return heading_of_cell(TW_FILE_CELL(w));
  // Outside any cell (a grid child's padding, a row's free area): the cells of that row or child.
  for (GtkWidget* w = widget; w != nullptr && !GTK_IS_LIST_BASE(w); w = gtk_widget_get_parent(w)) {
    // GTK names a grid's item widget "child" and a column view's line "row", which is how the
    // enclosing item is recognised without a cell.
    const std::string_view name = gtk_widget_get_css_name(w);
    if (name != "child" && name != "row") continue;
    std::vector<TwFileCell*> cells;
    collect_file_cells(w, cells);
    for (TwFileCell* cell : cells)
      if (TwGroupSlot* heading = heading_of_cell(cell)) return heading;
    // The nearest row or child decides, so the walk does not go on to outer widgets.
    return nullptr;
  }
  return nullptr;
}

// Tries a heading first, then an item, then empty space. The first match ends the search, so one
// press changes the selection in one way.
void select_for_context_menu(GtkWidget* view, double x, double y, const CellOwners& owners, FolderModel& model) {
  GtkWidget* picked = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
  if (picked != nullptr) {
    if (TwGroupSlot* slot = heading_slot_at_widget(picked)) {
      if (auto index = group_slot::group_index(slot))
        if (TwGroupedSelection* grouped = group_slot::model(slot)) GroupedSelection::select_in_group(grouped, *index, false, false);
      // A heading without a group index or model still ends here, leaving the selection as it was.
      return;
    }
    if (auto position = owners.position_at_pick(view, picked)) {
      // Pressing one of several selected items keeps them all, so the menu can act on the whole
      // set. With items 2, 3 and 4 selected, a press on 3 changes nothing, while a press on 7
      // leaves 7 alone selected.
      if (!gtk_selection_model_is_selected(model.selection(), *position))
        gtk_selection_model_select_item(model.selection(), *position, TRUE);
      return;
    }
  }
  gtk_selection_model_unselect_all(model.selection());
}

// Gives nothing when no widget is picked, when the widget maps to no position, or when the model
// has no item there.
std::optional<std::string> open_target_at_point(GtkWidget* view, double x, double y, const CellOwners& owners,
                                                FolderModel& model) {
  GtkWidget* picked = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
  if (picked == nullptr) return std::nullopt;
  auto position = owners.position_at_pick(view, picked);
  if (!position) return std::nullopt;
  TwFileItem* item = model.item(*position);
  if (item == nullptr) return std::nullopt;
  const Entry& entry = file_item::entry(item).entry;
  // An entry that points elsewhere opens at its target; the others open at their own address.
  return entry.target_uri.value_or(entry.uri);
}

void set_middle_click_target(GtkWidget* view, MiddleClickTarget target) {
  // The rule lives on the heap and belongs to the view: the destroy function deletes it when a
  // later call replaces it or the view is finalized.
  g_object_set_data_full(G_OBJECT(view), kMiddleTargetKey, new MiddleClickTarget(std::move(target)),
                         +[](gpointer data) { delete static_cast<MiddleClickTarget*>(data); });
}

void install_pointer_triggers(GtkWidget* view, std::shared_ptr<CellOwners> owners, FolderModel& model) {
  FolderModel* m = &model;
  auto weak = std::make_shared<WeakObject<GtkWidget>>(view);
  GtkGesture* secondary = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
  // The press is not claimed here, so other handlers still receive it after the selection has
  // changed.
  connect(secondary, "pressed", [weak, owners, m](GtkGestureClick*, int, double x, double y) {
    Ref<GtkWidget> v = weak->lock();
    if (!v) {
      g_debug("Failed to upgrade `view`");
      return;
    }
    select_for_context_menu(v.get(), x, y, *owners, *m);
  }).release();
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(secondary));

  install_middle_click(view, [owners, m](GtkWidget* v, GdkModifierType state, double x, double y) {
    // The rule is read at each click, so it may be set before or after the triggers are installed.
    // A rule that returns no address opens nothing; the item's own address is not tried then.
    auto* rule = static_cast<MiddleClickTarget*>(g_object_get_data(G_OBJECT(v), kMiddleTargetKey));
    auto target = rule != nullptr ? (*rule)(v, x, y) : open_target_at_point(v, x, y, *owners, *m);
    if (target) open_in_tab(v, state, *target);
  });
}

void install_middle_click_open(GtkWidget* widget, std::string address) {
  install_middle_click(widget, [address = std::move(address)](GtkWidget* w, GdkModifierType state, double, double) {
    open_in_tab(w, state, address);
  });
}

// The handlers share one flag: a press sets it, a stop or cancel clears it, and a release runs the
// callback if it is still set.
void install_middle_click(GtkWidget* widget, MiddleClick run) {
  auto weak = std::make_shared<WeakObject<GtkWidget>>(widget);
  GtkGesture* middle = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(middle), GDK_BUTTON_MIDDLE);
  auto pending = std::make_shared<bool>(false);
  connect(middle, "pressed", [pending](GtkGestureClick* g, int, double, double) {
    // Claiming the press keeps other gestures on the widget tree from acting on the same middle
    // click.
    gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
    *pending = true;
  }).release();
  connect(middle, "stopped", [pending](GtkGestureClick*) { *pending = false; }).release();
  connect(middle, "cancel", [pending](GtkGesture*, GdkEventSequence*) { *pending = false; }).release();
  connect(middle, "released", [pending, weak, run = std::move(run)](GtkGestureClick* g, int, double x, double y) {
    // Reading and clearing in one step means that a press is answered by at most one run.
    if (!std::exchange(*pending, false)) return;
    Ref<GtkWidget> w = weak->lock();
    if (!w) {
      g_debug("Failed to upgrade `view`");
      return;
    }
    // The modifiers are those at the release, so Shift pressed after the button went down still
    // counts.
    run(w.get(), gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(g)), x, y);
  }).release();
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(middle));
}

}  // namespace tw

namespace tw {

// `x` and `y` are in header coordinates. They are converted to the view's, since the popover is
// attached to the view, and used unconverted if that fails.
void popup_column_menu(TwDetailsView* view, GtkWidget* header, double x, double y) {
  graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y)), out;
  if (!gtk_widget_compute_point(header, GTK_WIDGET(view), &at, &out)) out = at;
  TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(view), "column-menu");
  // The extra columns are all listed with "more sort and column items" on; otherwise only those
  // shown, so that they can be hidden again.
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
  // A view outside a browser window has no preferences to read and is treated as having the option
  // off.
  const bool all_extras = root != nullptr && TW_IS_BROWSER_WINDOW(root) &&
                          BrowserWindow::of(TW_BROWSER_WINDOW(root)).preferences_snapshot().more_sort_and_column_items;
  // Left empty, `extras` stands for no restriction on the extra columns.
  std::optional<std::vector<DetailsColumn>> extras;
  if (!all_extras) extras = DetailsView::visible_extra_columns(view);
  MenuPopover::of(popover).set_items(column_menu_items(DetailsView::chosen_columns(view), DetailsView::column_context(view),
                                                       DetailsView::column_at(view, x), extras));
  // The menu points at a one-pixel rectangle under the pointer.
  MenuPopover::of(popover).popup_at_rect(GdkRectangle{saturated_int(out.x), saturated_int(out.y), 1, 1}, false);
}

void install_column_menu_trigger(TwDetailsView* view) {
  GtkColumnView* columns = DetailsView::column_view(view);
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  // The gesture sits on the whole column view, and the capture phase lets it see the press before
  // the header's own widgets do.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  auto weak = std::make_shared<WeakObject<TwDetailsView>>(view);
  // Returns the header and the point in its coordinates, or null if the point is not on it. With a
  // header 24 high, y = 23.5 is on it and y = 24 already belongs to the rows.
  auto on_header = [weak](double x, double y, double* hx, double* hy) -> GtkWidget* {
    Ref<TwDetailsView> v = weak->lock();
    if (!v) return nullptr;
    GtkWidget* header = column_view_header(DetailsView::column_view(v.get()));
    if (header == nullptr) return nullptr;
    graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y)), out;
    if (!gtk_widget_compute_point(GTK_WIDGET(DetailsView::column_view(v.get())), header, &at, &out)) return nullptr;
    if (out.y < 0 || out.y >= gtk_widget_get_height(header)) return nullptr;
    *hx = out.x;
    *hy = out.y;
    return header;
  };
  // A press on the header is claimed at once, while one over the rows stays unclaimed for their
  // own handlers.
  connect(click, "pressed", [on_header](GtkGestureClick* g, int, double x, double y) {
    double hx = 0, hy = 0;
    if (on_header(x, y, &hx, &hy) != nullptr) gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
  }).release();
  // The point is tested again at the release, so a press on the header that is let go below it
  // opens no menu.
  connect(click, "released", [on_header, weak](GtkGestureClick*, int, double x, double y) {
    double hx = 0, hy = 0;
    GtkWidget* header = on_header(x, y, &hx, &hy);
    Ref<TwDetailsView> v = weak->lock();
    if (header != nullptr && v) popup_column_menu(v.get(), header, hx, hy);
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(columns), GTK_EVENT_CONTROLLER(click));
}

}  // namespace tw
