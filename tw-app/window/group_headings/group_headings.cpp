/*
 * Lets the group headings of a folder view be pressed, focused, folded and reached with the
 * keyboard like rows of their own. The state for this is one HeadingFields per window. Presses and
 * keys mostly end in focus_group_heading, which remembers the heading, scrolls to it and has the
 * focus marks updated on idle; focused_group_heading reads the focus widget and falls back on that
 * memory. The key handlers return true when they used the key and false to leave it to others. The
 * last functions serve pages whose groups are plain header buttons, found by their CSS classes,
 * and the headings' context menu.
 */
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/folder_pane/pane_input_state.hpp"

#include <algorithm>
#include <string_view>

#include "tw-app/folder_view/grid_step.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

constexpr const char* kFieldsKey = "tw-group-heading-fields";

// The headings are held weakly because their model owns them: a new layout may drop a slot at any
// time, and each reader has to lock the reference and cope with null.
struct HeadingFields {
  // The heading a context menu was opened on; menu_group_heading prefers it to the focused one
  // while it still has a model.
  WeakObject<TwGroupSlot> menu_heading;
  // CSS class of the page's header buttons the menu was opened for, such as "x-header" for the
  // prefix "x".
  std::optional<std::string> page_menu_group;
  // The heading that now carries the focus mark, kept so that the mark can be taken off when the
  // focus moves.
  WeakObject<TwGroupSlot> focused;
  // The heading meant to have the focus. It answers for the focus while GTK has put that on the
  // view itself and not on a heading's cell.
  WeakObject<TwGroupSlot> to_focus;
  // Selection, focus and anchor from before the first press on a heading, for the second press of
  // a double click to put back.
  std::optional<HeadingPressState> press;
  bool watching_focus = false;
};

// Created on first use and deleted with the window object. The struct is not replaced in between,
// so a returned reference stays valid as long as the window does.
HeadingFields& fields(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* f = static_cast<HeadingFields*>(g_object_get_data(object, kFieldsKey));
  if (f == nullptr) {
    f = new HeadingFields();
    g_object_set_data_full(object, kFieldsKey, f, +[](gpointer data) { delete static_cast<HeadingFields*>(data); });
  }
  return *f;
}

// The widget the active pane shows its items (or its empty page) in.
GtkWidget* pane_view_widget(TwFolderPane* pane) {
  FolderPane& p = FolderPane::of(pane);
  // An empty pane shows another widget in place of the view, and the focus may be inside that one.
  if (p.state() == PaneState::Empty) return p.empty_area();
  return p.items_view();
}

// The grouped selection the pane's shown view lays out, if any.
TwGroupedSelection* grouping_part(TwFolderPane* pane) {
  GtkWidget* view = FolderPane::of(pane).items_view();
  GtkSelectionModel* model = nullptr;
  if (view != nullptr && GTK_IS_COLUMN_VIEW(view))
    model = gtk_column_view_get_model(GTK_COLUMN_VIEW(view));
  else if (view != nullptr && GTK_IS_GRID_VIEW(view))
    model = gtk_grid_view_get_model(GTK_GRID_VIEW(view));
  return model != nullptr && TW_IS_GROUPED_SELECTION(model) ? TW_GROUPED_SELECTION(model) : nullptr;
}

bool in_item_cell(TwFolderPane* pane, GtkWidget* widget) {
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  if (!owners) return false;
  // A focused row holds the focus itself, with its cell as its child.
  GtkWidget* child = gtk_widget_get_first_child(widget);
  return owners->item_at_widget(widget).has_value() || (child != nullptr && owners->item_at_widget(child).has_value());
}

bool collapsed_of(TwGroupSlot* slot) {
  gboolean collapsed = FALSE;
  g_object_get(slot, "collapsed", &collapsed, nullptr);
  return collapsed != FALSE;
}

void toggle(TwGroupSlot* heading) { group_slot::set_collapsed(heading, !collapsed_of(heading)); }

void update_focus_marks(BrowserWindow& window) { set_focused_heading(window, focused_group_heading(window)); }

// Waits for idle so that the marks are worked out from where the focus has settled, not from a
// step on the way. With forget_in_items the remembered heading is dropped once the focus is in an
// item; otherwise it would be reported again when the focus next falls on the bare view.
void schedule_focus_marks(BrowserWindow& window, bool forget_in_items) {
  struct Job {
    WeakObject<TwBrowserWindow> window;
    bool forget_in_items;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        Ref<TwBrowserWindow> w = job->window.lock();
        // The job does not keep the window alive, so the window may be gone by the time this runs.
        if (!w) {
          g_debug("Failed to upgrade `window`");
          return G_SOURCE_REMOVE;
        }
        BrowserWindow& browser = BrowserWindow::of(w.get());
        if (job->forget_in_items) {
          GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(w.get()));
          TwFolderPane* pane = active_pane(browser);
          if (focus != nullptr && pane != nullptr && in_item_cell(pane, focus)) fields(browser).to_focus.reset();
        }
        update_focus_marks(browser);
        return G_SOURCE_REMOVE;
      },
      new Job{WeakObject<TwBrowserWindow>(window.widget()), forget_in_items},
      +[](gpointer data) { delete static_cast<Job*>(data); });
}

// The marks follow the focus widget once headings are in use.
void watch_focus(BrowserWindow& window) {
  HeadingFields& f = fields(window);
  // Called for every heading that gets the focus, but the handler must be connected just once per
  // window.
  if (f.watching_focus) return;
  f.watching_focus = true;
  g_signal_connect(window.widget(), "notify::focus-widget", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer) {
                     schedule_focus_marks(BrowserWindow::of(TW_BROWSER_WINDOW(w)), true);
                   }),
                   nullptr);
}

// Searches the widget tree depth first for the cell whose list item holds this heading. List views
// make cells only for rows in or near the visible part, so null is a normal answer for a heading
// scrolled far away.
GtkWidget* cell_bound_to(GtkWidget* root, TwGroupSlot* heading) {
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (TW_IS_FILE_CELL(c)) {
      GtkListItem* li = file_cell::list_item(TW_FILE_CELL(c));
      if (li != nullptr && gtk_list_item_get_item(li) == static_cast<gpointer>(heading)) return c;
      // A file cell bound to something else is not searched further down.
      continue;
    }
    if (GtkWidget* found = cell_bound_to(c, heading)) return found;
  }
  return nullptr;
}

void select_exactly(GtkSelectionModel* selection, const std::vector<guint>& positions) {
  GtkBitset* wanted = gtk_bitset_new_empty();
  for (guint p : positions) gtk_bitset_add(wanted, p);
  const guint n = g_list_model_get_n_items(G_LIST_MODEL(selection));
  // The mask spans the whole model, so positions not in the list are deselected too. For positions
  // 2 and 5 of 8 items the mask is 0 to 7: bits 2 and 5 are set and the other six cleared.
  GtkBitset* mask = gtk_bitset_new_range(0, n);
  gtk_selection_model_set_selection(selection, wanted, mask);
  gtk_bitset_unref(mask);
  gtk_bitset_unref(wanted);
}

}  // namespace

// The point is in the coordinates of the given widget. Slots of a kind other than Heading count as
// no hit, so the press stays with the other handlers.
HeadingHit heading_hit(GtkWidget* widget, double x, double y) {
  GtkWidget* picked = gtk_widget_pick(widget, x, y, GTK_PICK_DEFAULT);
  if (picked == nullptr) return {};
  TwGroupSlot* heading = heading_slot_at_widget(picked);
  if (heading == nullptr || group_slot::kind(heading) != group_slot::Kind::Heading) return {};
  // The picked widget may be a part inside the chevron, so its parents are tried too, up to the
  // list that holds the rows.
  for (GtkWidget* w = picked; w != nullptr && w != widget && !GTK_IS_LIST_BASE(w); w = gtk_widget_get_parent(w))
    if (gtk_widget_has_css_class(w, "group-chevron")) return {HeadingWhere::Chevron, heading};
  return {HeadingWhere::Heading, heading};
}

// Asks the focus widget first and the remembered heading last. The memory counts only when the
// focus is on the view itself or its inner list, not in an item, and when the remembered heading
// still belongs to the model this pane shows.
TwGroupSlot* focused_group_heading(BrowserWindow& window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  TwFolderPane* pane = active_pane(window);
  if (focus == nullptr || pane == nullptr) return nullptr;
  GtkWidget* view = pane_view_widget(pane);
  // With the focus outside the view, in a text entry for instance, no heading has it, whatever is
  // remembered.
  if (view == nullptr || (focus != view && !gtk_widget_is_ancestor(focus, view))) return nullptr;
  if (TwGroupSlot* heading = file_cell::heading_slot_at(focus)) return heading;
  // A focused details row holds its cells inside column cells.
  if (GtkWidget* cell = gtk_widget_get_first_child(focus); cell != nullptr && GTK_IS_COLUMN_VIEW(view))
    if (TwGroupSlot* heading = file_cell::heading_slot_at(cell)) return heading;
  // A column view keeps its rows in an inner list widget; focus on that list means the same as
  // focus on the view.
  const bool list_of_view =
      std::string_view(gtk_widget_get_css_name(focus)) == "listview" && gtk_widget_get_parent(focus) == view;
  if (focus != view && !list_of_view) return nullptr;
  if (in_item_cell(pane, focus)) return nullptr;
  Ref<TwGroupSlot> wanted = fields(window).to_focus.lock();
  // Both tests are needed: a heading dropped by its model has none, and one from another pane or
  // an earlier view has a different one.
  if (wanted && group_slot::model(wanted.get()) != nullptr && group_slot::model(wanted.get()) == grouping_part(pane))
    return wanted.get();  // the view's model holds it
  return nullptr;
}

// Null also when a heading has the focus but no cell is bound to it at the moment.
GtkWidget* focused_heading_cell(BrowserWindow& window) {
  TwGroupSlot* heading = focused_group_heading(window);
  TwFolderPane* pane = active_pane(window);
  GtkWidget* view = pane != nullptr ? FolderPane::of(pane).items_view() : nullptr;
  return heading != nullptr && view != nullptr ? cell_bound_to(view, heading) : nullptr;
}

TwGroupSlot* menu_group_heading(BrowserWindow& window) {
  Ref<TwGroupSlot> heading = fields(window).menu_heading.lock();
  // A heading that lost its model can no longer be folded, so the focused heading takes over.
  if (heading && group_slot::model(heading.get()) != nullptr) return heading.get();  // its model holds it
  return focused_group_heading(window);
}

void set_menu_group_heading(BrowserWindow& window, TwGroupSlot* heading) {
  fields(window).menu_heading = WeakObject<TwGroupSlot>(heading);
}

// Moves the mark from the stored heading to the new one, so that one heading at most carries it.
// Null just takes the mark away.
void set_focused_heading(BrowserWindow& window, TwGroupSlot* heading) {
  HeadingFields& f = fields(window);
  Ref<TwGroupSlot> stored = f.focused.lock();
  if (heading != nullptr && stored.get() == heading) {
    group_slot::set_focused(heading, true);
    return;
  }
  if (stored) group_slot::set_focused(stored.get(), false);
  if (heading != nullptr) group_slot::set_focused(heading, true);
  f.focused = WeakObject<TwGroupSlot>(heading);
}

void focus_group_heading(BrowserWindow& window, TwGroupSlot* heading) {
  watch_focus(window);
  // Stored before the checks below, so null clears the memory even though nothing is scrolled.
  fields(window).to_focus = WeakObject<TwGroupSlot>(heading);
  TwGroupedSelection* model = heading != nullptr ? group_slot::model(heading) : nullptr;
  auto index = heading != nullptr ? group_slot::group_index(heading) : std::nullopt;
  TwFolderPane* pane = active_pane(window);
  if (model == nullptr || !index || pane == nullptr) return;
  auto layout = GroupedSelection::groups(model);
  if (!layout || *index >= layout->groups().size()) return;
  // Groups are counted by index but the view scrolls by slot, so the layout has to translate one
  // into the other.
  const guint slot = layout->heading_slot(*index);
  GtkWidget* view = nullptr;
  TwDetailsView* details = FolderPaneWidget::details_view(pane);
  TwIconView* icons = FolderPaneWidget::icon_view(pane);
  // The heading's model has to be the one the shown view lays out; a slot number from another
  // model would scroll to an unrelated row.
  if (details != nullptr && DetailsView::grouped_selection(details) == model) {
    view = GTK_WIDGET(DetailsView::column_view(details));
    gtk_column_view_scroll_to(GTK_COLUMN_VIEW(view), slot, nullptr, GTK_LIST_SCROLL_FOCUS, nullptr);
  } else if (icons != nullptr && IconView::grouped(icons) == model) {
    view = GTK_WIDGET(IconView::grid(icons));
    gtk_grid_view_scroll_to(GTK_GRID_VIEW(view), slot, GTK_LIST_SCROLL_FOCUS, nullptr);
  } else {
    return;
  }
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  // Scrolling with the focus flag may not have brought the focus to the heading yet. If a cell is
  // already bound to it, the focus is given by hand.
  if (focus == nullptr || file_cell::heading_slot_at(focus) != heading) {
    if (GtkWidget* cell = cell_bound_to(view, heading)) {
      for (GtkWidget* w = cell; w != nullptr && w != view; w = gtk_widget_get_parent(w)) {
        const std::string_view name = gtk_widget_get_css_name(w);
        // The focusable widget is the one GTK wraps around the cell, named "row" in a column view
        // and "child" in a grid view.
        if (name == "row" || name == "child") {
          gtk_widget_grab_focus(w);
          break;
        }
      }
    }
  }
  // Passes false so that the heading just remembered is not forgotten while the focus is still on
  // an item.
  schedule_focus_marks(window, false);
}

// A double click arrives as press 1 and then press 2, so the first has already selected the group
// when the second comes. With item 3 selected, press 1 saves {3} and selects the group, and press
// 2 folds or unfolds it and brings {3} back. Returns true for any press on a heading, even one
// that changes nothing.
bool on_heading_press(BrowserWindow& window, GtkWidget* view, int presses, GdkModifierType modifiers, double x,
                      double y) {
  const HeadingHit hit = heading_hit(view, x, y);
  if (hit.where == HeadingWhere::None) return false;
  cancel_type_to_select(window);
  TwGroupSlot* heading = hit.heading;
  HeadingFields& f = fields(window);
  if (hit.where == HeadingWhere::Chevron) {
    // Only the first press counts; otherwise a double click on the chevron would fold the group
    // and open it again at once.
    if (presses == 1) toggle(heading);
    return true;
  }
  // The pane whose view was pressed (in a split window not always the active one yet).
  GtkWidget* owner = gtk_widget_get_ancestor(view, TW_TYPE_FOLDER_PANE);
  TwFolderPane* pane = owner != nullptr ? TW_FOLDER_PANE(owner) : active_pane(window);
  TwGroupedSelection* model = group_slot::model(heading);
  if (presses == 1) {
    // Taken before select_in_group and focus_group_heading below, which change what is being
    // saved.
    HeadingPressState state;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
    if (pane != nullptr) {
      state.selected = FolderPane::of(pane).selected_positions();
      std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
      std::optional<std::uint32_t> at_focus;
      if (owners && focus != nullptr) {
        at_focus = owners->item_at_widget(focus);
        // A focused row is not a cell itself, so its first child is asked as well.
        if (!at_focus && gtk_widget_get_first_child(focus) != nullptr)
          at_focus = owners->item_at_widget(gtk_widget_get_first_child(focus));
      }
      // The focus was either on an item, kept as a position, or on a heading, kept weakly. With
      // neither, the field keeps its initial value and the second press moves no focus.
      if (at_focus)
        state.focus = guint(*at_focus);
      else if (TwGroupSlot* focused = focused_group_heading(window))
        state.focus = WeakObject<TwGroupSlot>(focused);
    }
    state.heading = WeakObject<TwGroupSlot>(heading);
    state.anchor = model != nullptr ? GroupedSelection::anchor(model) : std::nullopt;
    f.press = std::move(state);
    if (auto index = group_slot::group_index(heading); model != nullptr && index)
      GroupedSelection::select_in_group(model, *index, (modifiers & GDK_CONTROL_MASK) != 0,
                                        (modifiers & GDK_SHIFT_MASK) != 0);
    focus_group_heading(window, heading);
    return true;
  }
  // Third and later presses are swallowed, so fast clicking does not go on folding.
  if (presses != 2) return true;
  // Taken out of the fields, so a saved state is used for one double click at most.
  std::optional<HeadingPressState> kept = std::exchange(f.press, std::nullopt);
  // The first press may have landed on another heading; what was saved then does not belong to
  // this one.
  if (kept && kept->heading.lock().get() != heading) kept.reset();
  toggle(heading);
  if (!kept) {
    focus_group_heading(window, heading);
    return true;
  }
  if (pane != nullptr) select_exactly(FolderPane::of(pane).model().selection(), kept->selected);
  if (model != nullptr) GroupedSelection::set_anchor(model, kept->anchor);
  if (auto* at = std::get_if<WeakObject<TwGroupSlot>>(&kept->focus)) {
    if (Ref<TwGroupSlot> h = at->lock()) focus_group_heading(window, h.get());
  } else if (auto* position = std::get_if<guint>(&kept->focus); position != nullptr && pane != nullptr) {
    // Without this the heading could still be reported as focused after the item got the focus
    // back.
    f.to_focus.reset();
    FolderPane::of(pane).focus_item_quietly(*position);
  }
  return true;
}

// Acts only while a heading has the focus. Left folds, Right unfolds, and Space or Enter selects
// the group. Shift is let through and makes no difference; Control, Alt, Super and Meta leave the
// key to other handlers.
bool heading_key_pressed(BrowserWindow& window, guint keyval, GdkModifierType modifiers) {
  if ((modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0) return false;
  TwGroupSlot* heading = focused_group_heading(window);
  if (heading == nullptr) return false;
  TwGroupedSelection* model = group_slot::model(heading);
  bool fold = false;
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: fold = true; break;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: break;
    default: return false;
  }
  // A key on a heading ends a typed name: even a space acts on the heading.
  cancel_type_to_select(window);
  if (fold) {
    // Compact mode's inline headings do not fold.
    if (model != nullptr && GroupedSelection::inline_headings(model)) return true;
    // The key sets the state and does not flip it, so Left on a folded group leaves it folded.
    group_slot::set_collapsed(heading, keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left);
  } else if (auto index = group_slot::group_index(heading); model != nullptr && index) {
    GroupedSelection::select_in_group(model, *index, false, false);
  }
  focus_group_heading(window, heading);
  return true;
}

namespace {

// The keypad's navigation keys have key values of their own and are mapped to the same moves.
std::optional<GridMove> grid_move_of(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return GridMove::Up;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return GridMove::Down;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return GridMove::PageUp;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return GridMove::PageDown;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return GridMove::Left;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return GridMove::Right;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: return GridMove::Home;
    case GDK_KEY_End: case GDK_KEY_KP_End: return GridMove::End;
    default: return std::nullopt;
  }
}

}  // namespace

// Works out the target itself, because headings share the grid with the items. It finds the start
// from the focus, asks grouped_grid_step for the target, then moves the focus and selects as the
// modifiers say. Shift extends from the anchor and Control moves the focus alone.
bool grid_key_pressed(BrowserWindow& window, guint keyval, GdkModifierType modifiers) {
  std::optional<GridMove> move = grid_move_of(keyval);
  if (!move || (modifiers & (GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0) return false;
  TwFolderPane* pane = active_pane(window);
  TwIconView* icons = pane != nullptr ? FolderPaneWidget::icon_view(pane) : nullptr;
  // The icon view may exist while another view is shown; the keys then belong to that one.
  if (icons == nullptr || FolderPane::of(pane).items_view() != GTK_WIDGET(IconView::grid(icons))) return false;
  TwGroupedSelection* model = IconView::grouped(icons);
  if (model == nullptr || GroupedSelection::inline_headings(model)) return false;
  const std::optional<GroupSlots> layout = GroupedSelection::groups(model);
  if (!layout) return false;

  FolderPane& folder = FolderPane::of(pane);
  GridFocus from = SlotHeading{0};
  std::uint32_t column = 0;
  if (TwGroupSlot* heading = focused_group_heading(window)) {
    const auto index = group_slot::group_index(heading);
    if (!index || group_slot::model(heading) != model) return false;
    from = SlotHeading{*index};
  } else if (const auto focused = folder.focused_position()) {
    const std::optional<std::uint32_t> from_slot = layout->slot_of_item(*focused);
    // An item without a slot in the layout gives no start for a move, so the key is passed on.
    if (!from_slot) return false;
    from = SlotItem{*focused};
    const GridColumn& kept = pane_input_state(window).grid_column;
    // The remembered column counts only if the focus is still on the item it was stored for.
    // Otherwise the column comes from the slot: slot 14 in a grid of 4 columns is in column 2.
    column = kept.active && kept.at == *focused ? kept.column : *from_slot % layout->columns();
  } else {
    return false;
  }
  // Right-to-left grids run their items from the right.
  if (gtk_widget_get_direction(GTK_WIDGET(IconView::grid(icons))) == GTK_TEXT_DIR_RTL) {
    if (*move == GridMove::Left) move = GridMove::Right;
    else if (*move == GridMove::Right) move = GridMove::Left;
  }
  const SlotTarget to = grouped_grid_step(*layout, from, *move, column, grid_row_metrics(icons));
  const bool extend = (modifiers & GDK_SHIFT_MASK) != 0;
  const bool focus_only = (modifiers & GDK_CONTROL_MASK) != 0;
  cancel_type_to_select(window);
  GridColumn& remembered = pane_input_state(window).grid_column;
  if (const auto* h = std::get_if<SlotHeading>(&to)) {
    remembered = {};
    TwGroupSlot* heading = GroupedSelection::heading_slot(model, h->group);
    // The key counts as used even if the heading cannot be found, so no other handler moves the
    // focus as well.
    if (heading == nullptr) return true;
    // Reaching a heading selects its group (Shift from the anchor); Control moves the focus alone.
    if (!focus_only) GroupedSelection::select_in_group(model, h->group, false, extend);
    focus_group_heading(window, heading);
    return true;
  }
  const auto* item = std::get_if<SlotItem>(&to);
  if (item == nullptr) return true;  // at the edge the focus stays
  // Stores the column the move aimed for, not the one it reached, together with the item reached.
  // Passing through a short row therefore does not shift the column for the next move.
  remembered = move_keeps_column(*layout, *move) ? GridColumn{true, column, item->position} : GridColumn{};
  // The focus goes to an item now, so the heading remembered before must not answer for it.
  fields(window).to_focus.reset();
  if (extend) {
    std::optional<std::uint32_t> anchor = GroupedSelection::anchor(model);
    if (!anchor) {
      // Without an anchor the range starts at the item left behind: Shift+Down from item 4 to item
      // 8 gives 4 to 8. From a heading there is no such item, so the range starts at the target.
      if (const auto* i = std::get_if<SlotItem>(&from)) anchor = i->position;
      else anchor = item->position;
      GroupedSelection::set_anchor(model, anchor);
    }
    GroupedSelection::select_item_range(model, *anchor, item->position, !focus_only);
    // Moves the focus without the select flag, since the range was already selected above.
    folder.scroll_to_position(item->position, kScrollFocus);
  } else {
    folder.scroll_to_position(item->position, focus_only ? kScrollFocus : kScrollFocus | kScrollSelect);
  }
  IconView::reveal_group_heading(icons, item->position);
  return true;
}

namespace {

// The grouped model of the active pane's details view, when it shows group header rows.
TwGroupedSelection* details_grouping(TwFolderPane* pane) {
  // Accepts a null pane, so callers can pass active_pane straight on.
  if (pane == nullptr || !GTK_IS_COLUMN_VIEW(FolderPane::of(pane).items_view())) return nullptr;
  TwGroupedSelection* model = grouping_part(pane);
  return model != nullptr && !GroupedSelection::inline_headings(model) ? model : nullptr;
}

// Once GTK's own move has run: a heading that newly has the focus selects its group.
void select_group_of_new_heading(BrowserWindow& window, TwGroupSlot* before, bool extend) {
  struct Job {
    WeakObject<TwBrowserWindow> window;
    WeakObject<TwGroupSlot> before;
    bool had_heading;
    bool extend;
  };
  // The key handler returns false after calling this, and GTK moves the focus only then; on idle
  // the new place is known.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        Ref<TwBrowserWindow> w = job->window.lock();
        if (!w) return G_SOURCE_REMOVE;
        BrowserWindow& browser = BrowserWindow::of(w.get());
        TwGroupSlot* now = focused_group_heading(browser);
        Ref<TwGroupSlot> before = job->before.lock();
        // With the focus on an item, GTK's own selection stands. On the same heading as before the
        // key moved nothing, so the selection is left alone too.
        if (now == nullptr || (job->had_heading && before.get() == now)) return G_SOURCE_REMOVE;
        TwGroupedSelection* model = group_slot::model(now);
        const auto index = group_slot::group_index(now);
        if (model == nullptr || !index) return G_SOURCE_REMOVE;
        // Shift reaches from the anchor over the heading's whole group, as a heading click does.
        GroupedSelection::select_in_group(model, *index, false, job->extend);
        return G_SOURCE_REMOVE;
      },
      new Job{WeakObject<TwBrowserWindow>(window.widget()), WeakObject<TwGroupSlot>(before), before != nullptr, extend},
      +[](gpointer data) { delete static_cast<Job*>(data); });
}

}  // namespace

// Home and End go straight to an item and are used up here. For the other vertical moves GTK does
// the moving, and this only arranges for a newly reached heading to select its group.
bool details_group_key_pressed(BrowserWindow& window, guint keyval, GdkModifierType modifiers) {
  const std::optional<GridMove> move = grid_move_of(keyval);
  if (!move || *move == GridMove::Left || *move == GridMove::Right) return false;
  TwFolderPane* pane = active_pane(window);
  TwGroupedSelection* model = details_grouping(pane);
  if (model == nullptr) return false;
  const bool shift = (modifiers & GDK_SHIFT_MASK) != 0, ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
  const bool home = *move == GridMove::Home, end = *move == GridMove::End;
  if ((home || end) && (modifiers & (GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK)) == 0)
    if (const std::optional<GroupSlots> layout = GroupedSelection::groups(model)) {
      // The first item of the first shown group, or the last of the last one.
      std::optional<std::uint32_t> target;
      const std::vector<SlotGroup>& groups = layout->groups();
      for (std::size_t i = 0; i < groups.size(); ++i) {
        const SlotGroup& g = groups[home ? i : groups.size() - 1 - i];
        // Folded and empty groups have no item to land on. With groups 0 to 4 open and 5 to 8
        // folded, whose ends are stored as 5 and 9, End skips the second and lands on item 4.
        if (g.collapsed || g.end <= g.start) continue;
        target = home ? g.start : g.end - 1;
        break;
      }
      // If every group is folded or empty there is no target, and the key goes on to GTK like the
      // other moves.
      if (target) {
        cancel_type_to_select(window);
        pane_input_state(window).grid_column = {};
        fields(window).to_focus.reset();
        FolderPane& folder = FolderPane::of(pane);
        if (shift) {
          std::optional<std::uint32_t> anchor = GroupedSelection::anchor(model);
          // The range starts at the existing anchor, else at the focused item, else at the target
          // alone.
          if (!anchor) anchor = folder.focused_position().value_or(*target);
          GroupedSelection::set_anchor(model, anchor);
          GroupedSelection::select_item_range(model, *anchor, *target, !ctrl);
          folder.scroll_to_position(*target, kScrollFocus);
        } else {
          folder.scroll_to_position(*target, ctrl ? kScrollFocus : kScrollFocus | kScrollSelect);
        }
        // Bringing the first item into view may leave the heading above it out of sight, so Home
        // scrolls to the very top.
        if (home)
          if (GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(folder.items_view())))
            gtk_adjustment_set_value(v, gtk_adjustment_get_lower(v));
        return true;
      }
    }
  // Control moves the focus without selecting, so nothing is scheduled for it.
  if (!ctrl) select_group_of_new_heading(window, focused_group_heading(window), shift);
  return false;
}

// Empty until the first press on a heading outside its chevron, and again once a second press has
// used it.
const std::optional<HeadingPressState>& heading_press_state(BrowserWindow& window) { return fields(window).press; }

void set_group_collapsed(BrowserWindow& window, bool collapsed) {
  // This page has no grouped model; its groups are header buttons, known by the class
  // popup_heading_menu stored.
  if (classify_location_text(window.current_location()) == PageKind::ThisPc) {
    TwFolderPane* pane = active_pane(window);
    const std::optional<std::string>& group = fields(window).page_menu_group;
    if (pane != nullptr && group && FolderPane::of(pane).landing() != nullptr)
      set_page_groups_collapsed(GTK_WIDGET(FolderPane::of(pane).landing()), group, collapsed ? 1 : 0);
    return;
  }
  if (TwGroupSlot* heading = menu_group_heading(window)) group_slot::set_collapsed(heading, collapsed);
}

// The first entry offers the opposite of the current state, and its key label matches what
// heading_key_pressed does with Left and Right.
std::vector<MenuItem> group_expand_menu_label(bool collapsed) {
  std::vector<MenuItem> items;
  MenuItem toggle_item;
  toggle_item.label = translate(collapsed ? "Expand group" : "Collapse group");
  toggle_item.accel_label = collapsed ? "Right" : "Left";
  toggle_item.action = collapsed ? "win.expand-group" : "win.collapse-group";
  toggle_item.glyph = collapsed ? "ChevronDown" : "ChevronRight";
  items.push_back(std::move(toggle_item));
  MenuItem expand_all;
  expand_all.label = translate("Expand all groups");
  expand_all.action = "win.expand-all-groups";
  expand_all.glyph = "ChevronDown";
  items.push_back(std::move(expand_all));
  MenuItem collapse_all;
  collapse_all.label = translate("Collapse all groups");
  collapse_all.action = "win.collapse-all-groups";
  collapse_all.glyph = "ChevronRight";
  items.push_back(std::move(collapse_all));
  // Has to stay last: popup_heading_menu removes the final entry to lose this separator.
  items.push_back(MenuItem::make_separator());
  return items;
}

// Action 0 expands, 1 collapses and 2 flips. Without a class every group header among the page's
// direct children is taken. With action 1, one open and one folded group, only the open one's
// header is clicked.
void set_page_groups_collapsed(GtkWidget* page, const std::optional<std::string>& header_class, int action) {
  std::vector<GtkWidget*> headers;
  for (GtkWidget* c = gtk_widget_get_first_child(page); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_BUTTON(c) && gtk_widget_has_css_class(c, "group-header") &&
        (!header_class || gtk_widget_has_css_class(c, header_class->c_str())))
      headers.push_back(c);
  // Clicking may rebuild the page's children: decide for every header first.
  std::vector<GtkWidget*> to_click;
  for (GtkWidget* header : headers) {
    GtkWidget* next = gtk_widget_get_next_sibling(header);
    // The page keeps no flag to ask here: a group counts as open when the flow box right after its
    // header is visible.
    const bool expanded = next != nullptr && GTK_IS_FLOW_BOX(next) && gtk_widget_get_visible(next);
    if (action == 2 || (action == 1 && expanded) || (action == 0 && !expanded)) to_click.push_back(header);
  }
  // Emits the button's own signal, so the page's click handler does the folding as it does for the
  // user.
  for (GtkWidget* header : to_click) g_signal_emit_by_name(header, "clicked");
}

// The prefix names the page's CSS classes: "x" makes "x-collapsed", which tells the present state,
// and "x-header", which marks the group's buttons.
void popup_heading_menu(GtkWidget* page, std::string_view prefix, bool classic, double x, double y) {
  GtkRoot* root = gtk_widget_get_root(page);
  BrowserWindow* window = root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
  // Style 0 is the classic menu and 1 the other. The classic argument wins over the preference,
  // and without a browser window the value stays 1.
  int style = 1;
  if (classic)
    style = 0;
  else if (window != nullptr)
    style = window->preferences_snapshot().context_menu == ContextMenuStyle::Win11 ? 1 : 0;
  GtkWidget* anchor = gtk_widget_get_ancestor(page, TW_TYPE_FOLDER_PANE);
  if (anchor == nullptr) anchor = page;
  graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y)), out = at;
  // The popover is attached to the pane, so the point is translated from the page. If that fails,
  // the untranslated point is used.
  if (anchor != page && !gtk_widget_compute_point(page, anchor, &at, &out)) out = at;
  const std::string p(prefix);
  const bool collapsed = gtk_widget_has_css_class(page, (p + "-collapsed").c_str());
  // The menu's actions carry no group; set_group_collapsed reads it from here when an entry is
  // chosen.
  if (window != nullptr) fields(*window).page_menu_group = p + "-header";
  std::vector<MenuItem> items = group_expand_menu_label(collapsed);
  items.pop_back();  // no trailing separator
  TwMenuPopover* popover = MenuPopover::attached_to(anchor, "heading-menu");
  MenuPopover& menu = MenuPopover::of(popover);
  menu.set_legacy(style != 1, menu_shows_focus(anchor, popover));
  menu.set_items(style == 0 ? classic_menu_items(items) : std::move(items));
  gtk_popover_set_offset(GTK_POPOVER(popover), 0, 0);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  menu.popup_at_rect(GdkRectangle{saturated_int(out.x), saturated_int(out.y), 1, 1}, false);
}

// Finds where in the page to open the menu, from three sources in turn: the gesture's point when
// its widget is in the page, the position of the current event, and the corner of the first
// header. A source that applies but cannot be converted ends the search with no point.
std::optional<graphene_point_t> heading_menu_point(GtkGesture* gesture, GtkWidget* page, std::string_view prefix,
                                                   double x, double y) {
  GtkWidget* source = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  graphene_point_t out;
  if (source != nullptr && (source == page || gtk_widget_is_ancestor(source, page))) {
    graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y));
    if (gtk_widget_compute_point(source, page, &at, &out)) return out;
    return std::nullopt;
  }
  if (GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture))) {
    double ex = 0, ey = 0;
    GtkNative* native = gtk_widget_get_native(page);
    if (native != nullptr && gdk_event_get_position(event, &ex, &ey)) {
      double sx = 0, sy = 0;
      // Event positions count from the surface, which may extend beyond the widget, for example by
      // its shadow. With the event at 120 and an offset of 20, the widget coordinate is 100.
      gtk_native_get_surface_transform(native, &sx, &sy);
      graphene_point_t at = GRAPHENE_POINT_INIT(float(ex - sx), float(ey - sy));
      if (gtk_widget_compute_point(GTK_WIDGET(native), page, &at, &out)) return out;
      return std::nullopt;
    }
  }
  const std::string header = std::string(prefix) + "-header";
  for (GtkWidget* c = gtk_widget_get_first_child(page); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_has_css_class(c, header.c_str())) {
      // The header's own top left corner, expressed in the page's coordinates.
      graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
      if (gtk_widget_compute_point(c, page, &origin, &out)) return out;
      return std::nullopt;
    }
  return std::nullopt;
}

bool menu_shows_focus(GtkWidget* anchor, TwMenuPopover* popover) {
  // A menu that is already open keeps the way it was opened; otherwise the window's visible focus
  // decides.
  if (popover != nullptr && gtk_widget_get_visible(GTK_WIDGET(popover)))
    return MenuPopover::of(popover).opened_by_keyboard();
  GtkRoot* root = gtk_widget_get_root(anchor);
  return root != nullptr && GTK_IS_WINDOW(root) && gtk_window_get_focus_visible(GTK_WINDOW(root));
}

TwGroupedSelection* pane_grouping_part(TwFolderPane* pane) { return pane != nullptr ? grouping_part(pane) : nullptr; }

}  // namespace tw
