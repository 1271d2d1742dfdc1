/*
 * Connects a pane's items views and its empty area to keys, clicks, hover, rubber band, drags and
 * context menus. install_pane_input starts it and marks what it has set up, so it can run again
 * when another view exists. Handlers work together through one PaneInputState per window: a press
 * or key notes its modifiers, for instance, and the activation that follows reads them to choose
 * between opening, a tab or a window. Keys run through a fixed chain of handlers until one takes
 * them. Item menus end in one builder that the window is given separately.
 */
#include "tw-app/window/folder_pane/pane_input.hpp"

#include <algorithm>
#include <memory>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/tree/tree_state.hpp"
#include "tw-app/gallery/gallery_view.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/item_view_keys.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/input/typed_keys.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/shortcut_registry/installers.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// The window object carries the shared state under this key, so the state lives exactly as long as
// that data does.
constexpr const char* kStateKey = "tw-pane-input";
// Set on a view or empty area once its controllers are in place; a second set would handle each
// key and click twice.
constexpr const char* kInstalledKey = "tw-pane-controllers";

// Owns the state of one window and is deleted with the window's object data. Its destructor stops
// the timers and the pending paint handler whose ids the state holds, so none of them fires for a
// window that is gone.
struct StateBox {
  PaneInputState state;
  ~StateBox() {
    remove_window_timeout(state.typing_timer);
    if (state.band) remove_window_timeout(state.band->autoscroll);
    if (state.click.hover) remove_window_timeout(state.click.hover->timer);
    if (state.click.rename) remove_window_timeout(state.click.rename->timer);
    // The clock is held weakly because it can go before the window does; its handlers go with it,
    // and then there is nothing to disconnect.
    if (state.menu_after_paint != 0)
      if (Ref<GdkFrameClock> clock = state.menu_clock.lock())
        g_signal_handler_disconnect(clock.get(), state.menu_after_paint);
  }
};

// What a running timeout carries: a weak window, so that the timer does not keep it alive, and the
// work to do. GLib deletes it through the destroy callback when the source ends, by whichever way.
struct WindowTimeout {
  WeakObject<TwBrowserWindow> window;
  std::function<bool(BrowserWindow&)> tick;
};

bool is_details_view(GtkWidget* view) {
  return GTK_IS_COLUMN_VIEW(view);
}

FolderModel& model_of(TwFolderPane* pane) {
  return FolderPane::of(pane).model();
}

// The focus is usually on a cell deep inside the view, so descendants count as well as the view
// itself.
bool view_has_focus(GtkWidget* view) {
  GtkRoot* root = gtk_widget_get_root(view);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  return focus != nullptr && (focus == view || gtk_widget_is_ancestor(focus, view));
}

// Deals with headings and with blank space; a press on an item goes on to the view and the other
// gestures. Blank space clears the selection and brings the focus into the pane.
void primary_press(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view,
                   GtkGestureClick* gesture, int presses, double x, double y) {
  PaneInputState& state = pane_input_state(window);
  const GdkModifierType mods =
      reduce_modifiers(gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)));
  // Noted before any early return, since an activation that follows this press reads it in
  // activate_pane_position, also when the press itself did nothing here.
  state.last_press_modifiers = mods;
  if (click_suppressed(window)) return;
  // Group headings take their presses before the items' click handling.
  if (on_heading_press(window, view, presses, mods, x, y)) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    return;
  }
  cancel_type_to_select(window);
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  if (!owners) return;
  // The blank part beside the name of an unselected row is left out too: a rubber band can begin
  // there, and clearing the selection is not this handler's work at that point.
  if (!pointer_on_blank_space(window, pane, view, x, y) ||
      point_past_name_end(view, *owners, model_of(pane), x, y))
    return;
  // Shift and Ctrl extend or change a selection, so a press on blank space with either held leaves
  // it as it is.
  if ((mods & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) == 0)
    gtk_selection_model_unselect_all(model_of(pane).selection());
  // When the focus is already inside the view it stays on its item; calling this regardless could
  // move it away from there.
  if (!view_has_focus(view)) FolderPane::of(pane).focus_items();
}

// Pressing a modifier alone must not end a typed prefix, or a capital letter in the middle of a
// name would start a new one at the press of Shift.
bool is_modifier_key(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
    case GDK_KEY_Caps_Lock:
    case GDK_KEY_Shift_Lock:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
    case GDK_KEY_Mode_switch:
    case GDK_KEY_ISO_Level3_Shift:
    case GDK_KEY_ISO_Level5_Shift:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::string> navigable_address_at(TwFolderPane* pane, guint position) {
  auto entry = FolderPane::of(pane).entry_at(position);
  if (!entry) return std::nullopt;
  const ActivationTarget target = activation_target(*entry);
  // Items that open in some other way than by navigation, such as files started in a program, give
  // no address, so tab and window commands pass over them.
  if (target.kind != ActivationTarget::Kind::Navigate) return std::nullopt;
  return target.address;
}

// Ctrl+Shift+1 to 8 choose the view mode wherever the focus is in the window. A shifted digit
// arrives as the symbol above it (Ctrl+Shift+1 as <Primary>exclam on most layouts), so the
// keymap's variants are matched too; the user's own view keys act from the application.
void install_view_mode_keys(GtkShortcutController* keys) {
  struct Mode {
    ViewModeKind kind;
    std::size_t icon_size;
    const char* name;
  };
  static constexpr Mode kModes[] = {
      {ViewModeKind::Icons, 13, "extra-large"}, {ViewModeKind::Icons, 9, "large"},
      {ViewModeKind::Icons, 5, "medium"},       {ViewModeKind::Icons, 0, "small"},
      {ViewModeKind::Compact, 0, "compact"},    {ViewModeKind::Details, 0, "details"},
      {ViewModeKind::Tiles, 0, "tiles"},        {ViewModeKind::Content, 0, "content"},
  };
  for (const Mode& mode : kModes) {
    // The mode name is a string literal and outlives the action, so it goes in as plain data with
    // no destroy callback.
    GtkShortcutAction* choose = gtk_callback_action_new(
        +[](GtkWidget* widget, GVariant*, gpointer data) -> gboolean {
          activate_window_action(WindowAction::View, widget, g_variant_new_string(static_cast<const char*>(data)));
          return TRUE;
        },
        const_cast<char*>(mode.name), nullptr);
    // The mode is captured by value because this function outlives the loop, being called again
    // when the keys are refreshed. The shifted variants are derived from the user's current keys
    // each time, not from the defaults.
    install_refreshable(keys, choose, [mode] {
      AccelList accels;
      if (auto own = view_mode_accels(mode.kind, mode.icon_size)) accels.push_back(*own);
      AccelList shifted = shifted_digit_variants(accels);
      accels.insert(accels.end(), shifted.begin(), shifted.end());
      return accels;
    });
    g_object_unref(choose);
  }
}

namespace {

// Properties and Copy as path on the items, with the user's keys for them when set.
void install_item_command_keys(GtkWidget* view) {
  struct Command {
    WindowAction action;
    const char* name;
    AccelList defaults;
  };
  const Command commands[] = {
      {WindowAction::Properties, "win.properties", {"<Alt>Return", "<Alt>KP_Enter"}},
      {WindowAction::CopyPath, "win.copy-path", {"<Control><Shift>c"}},
  };
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_widget_add_controller(view, keys);
  for (const Command& command : commands) {
    // The action's number travels inside the data pointer itself, so nothing is allocated and
    // nothing needs freeing.
    Ref<GtkShortcutAction> run = adopt(gtk_callback_action_new(
        +[](GtkWidget* widget, GVariant*, gpointer data) -> gboolean {
          activate_window_action(static_cast<WindowAction>(GPOINTER_TO_UINT(data)), widget);
          return TRUE;
        },
        GUINT_TO_POINTER(guint(command.action)), nullptr));
    install_refreshable(GTK_SHORTCUT_CONTROLLER(keys), run.get(), command_rebuild(command.name, command.defaults));
  }
}

// A text field inside the view or area (an item's name being typed) has the focus: its keys
// are its own, whatever the view does with keys.
bool field_inside_has_focus(GtkWidget* container) {
  GtkRoot* root = gtk_widget_get_root(container);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  // An editable that is the container itself does not count, only one within it. The focus inside
  // a GTK entry sits on its inner text widget, which is editable too.
  return focus != nullptr && focus != container && GTK_IS_EDITABLE(focus) && gtk_widget_is_ancestor(focus, container);
}

// Keys of an items view: the prefix being typed takes Space, Backspace and Escape; printable
// keys go through the input method into type-to-select; any other key ends the prefix.
bool items_key_pressed(BrowserWindow& window, GtkEventControllerKey* controller, GtkIMContext* im,
                       guint keyval, GdkModifierType modifiers) {
  // Whatever the key turns out to do, it ends a rename waiting on a slow click and, two steps on,
  // a pending hover timer, so neither acts in the middle of keyboard work.
  cancel_slow_click(window);
  PaneInputState& state = pane_input_state(window);
  if (state.click.hover) remove_window_timeout(state.click.hover->timer);
  // Tab goes to the other side of a split view when the user asked for it.
  if (keyval == GDK_KEY_Tab && (modifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) == 0 &&
      window.preferences_snapshot().tab_switches_split_panes && other_side_pane(window) != nullptr) {
    const PaneSide other = window.active_side() == BrowserWindow::PaneSide::Start ? PaneSide::End : PaneSide::Start;
    if (activate_split_side(window, other))
      if (TwFolderPane* pane = active_pane(window)) FolderPane::of(pane).focus_items();
    // Tab is taken here even if the other side could not be made active, so it does not go on to
    // move the focus within the view.
    return true;
  }
  const bool typing = type_to_select_typing(window);
  // Without a controller there is no event, and the steps that offer the key to the input method
  // are skipped.
  GdkEvent* event =
      controller != nullptr ? gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)) : nullptr;
  if (typing) {
    switch (keyval) {
      case GDK_KEY_space:
      case GDK_KEY_KP_Space:
        // Within a prefix a space is part of the name: the input method turns it into text, which
        // comes back through its commit signal. Outside a prefix the same key selects and
        // previews, further down.
        return event != nullptr && gtk_im_context_filter_keypress(im, event);
      case GDK_KEY_BackSpace:
        type_to_select_backspace(window);
        return true;
      case GDK_KEY_Escape:
        // The input method is reset first so that half-composed text is dropped and cannot arrive
        // after the prefix has ended.
        gtk_im_context_reset(im);
        cancel_type_to_select(window);
        return true;
      default:
        break;
    }
  }
  if (is_modifier_key(keyval)) return false;
  // Shift is left out on purpose of this test: with a letter it still makes text, while the four
  // listed here make a command.
  const bool commands =
      (modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0;
  // Backspace goes back (up in a picker) while it is still the user's key for going back, with
  // Shift or Caps Lock as well; an input method composing text may take it first.
  if (keyval == GDK_KEY_BackSpace && !commands &&
      (window.serves_file_chooser() || ShortcutRegistry::pane_key_bound("back"))) {
    if (event != nullptr && gtk_im_context_filter_keypress(im, event)) return true;
    cancel_type_to_select(window);
    if (window.serves_file_chooser())
      go_up(window);
    else
      gtk_widget_activate_action(GTK_WIDGET(window.widget()), "win.back", nullptr);
    return true;
  }
  const bool space = keyval == GDK_KEY_space || keyval == GDK_KEY_KP_Space;
  // Outside a prefix, Space adds the focused item to the selection and opens the quick preview
  // on it; with Ctrl it stays the view's own (it toggles the focused item).
  if (space && !commands) {
    // The controller sits on an items view or on the empty area, and both lie in a folder pane,
    // which is found by going up from there.
    GtkWidget* view = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    GtkWidget* pane = gtk_widget_get_ancestor(view, TW_TYPE_FOLDER_PANE);
    if (pane == nullptr) return false;
    cancel_type_to_select(window);
    FolderPane& folder = FolderPane::of(TW_FOLDER_PANE(pane));
    if (const std::optional<guint> focused = folder.focused_position()) {
      GtkSelectionModel* selection = folder.model().selection();
      // The FALSE keeps the other selected items, so Space adds the focused one instead of
      // replacing the selection with it.
      if (!gtk_selection_model_is_selected(selection, *focused)) gtk_selection_model_select_item(selection, *focused, FALSE);
    }
    if (window.preferences_snapshot().space_quick_preview && (modifiers & GDK_SHIFT_MASK) == 0 &&
        !window.serves_file_chooser())
      QuickPreview::open_at_focus(window);
    // Space is taken whether or not a preview opened: with the preview turned off, with Shift or
    // in a file chooser it still selects and stops here.
    return true;
  }
  if (!commands && !space && event != nullptr && gtk_im_context_filter_keypress(im, event))
    return true;
  // Arrows, Enter, function keys and command keys reach this point. They end the prefix but are
  // not taken, so the handlers later in the chain and the view itself still get them.
  cancel_type_to_select(window);
  return false;
}

// Right expands and Left collapses the selected folder rows and the focused one; when no row
// can collapse, Left goes to the focused row's parent. Other keys and the flat list pass.
bool tree_key_pressed(TwFolderPane* pane, GtkWidget* view, guint keyval, GdkModifierType modifiers) {
  const bool right = keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right;
  const bool left = keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left;
  // Any modifier that reduce_modifiers keeps, Caps Lock among them, passes the key on, as does a
  // view that is not the details list.
  if ((!right && !left) || reduce_modifiers(modifiers) != 0 || !is_details_view(view)) return false;
  FolderPane& folder = FolderPane::of(pane);
  const std::shared_ptr<TreeState>& tree = folder.model().tree_state();
  if (!tree->expandable() || tree->tree() == nullptr) return false;
  std::vector<guint> positions = folder.selected_positions();
  const std::optional<guint> focused = folder.focused_position();
  // The focused row may be unselected; it is added once, so that it opens or closes along with the
  // selection.
  if (focused && std::ranges::find(positions, *focused) == positions.end()) positions.push_back(*focused);
  bool changed = false;
  // The rows are fetched as objects before the first one changes. Opening a row moves all those
  // below it, so positions read during the loop would point at other rows.
  for (const Ref<GtkTreeListRow>& row : tree->rows_at(positions)) {
    if (!gtk_tree_list_row_is_expandable(row.get()) || gtk_tree_list_row_get_expanded(row.get()) == right) continue;
    tree->set_expanded(row.get(), right);
    // The state is read back, as a row may refuse to change. The key counts as used when at least
    // one row really took the new state.
    changed = changed || gtk_tree_list_row_get_expanded(row.get()) == right;
  }
  // Going to the parent is for Left alone and needs a focused row. A Right that changed nothing is
  // reported as not taken, so the view may still use it.
  if (changed || right || !focused) return changed;
  const std::vector<Ref<GtkTreeListRow>> rows = tree->rows_at({*focused});
  if (rows.empty()) return false;
  Ref<GtkTreeListRow> parent = adopt(gtk_tree_list_row_get_parent(rows.front().get()));
  // A row at the top level has no parent row; the key is passed on then.
  if (!parent) return false;
  select_focus_scroll(pane, gtk_tree_list_row_get_position(parent.get()), true);
  return true;
}

// A click gesture of the primary button that sees presses before the view's own handlers.
GtkGesture* primary_capture_click() {
  GtkGesture* gesture = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), GDK_BUTTON_PRIMARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
  return gesture;
}

GtkIMContext* install_input_method(BrowserWindow& window, GtkWidget* view) {
  GtkIMContext* im = gtk_im_multicontext_new();
  // The view owns the input method from here on. The handlers below may keep a plain pointer to it
  // because their controller belongs to the same view.
  g_object_set_data_full(G_OBJECT(view), "tw-items-im", im, g_object_unref);
  g_signal_connect(view, "realize", G_CALLBACK(attach_im_client), im);
  g_signal_connect(view, "unrealize", G_CALLBACK(detach_im_client), im);
  // A view that is realised already will not send the signal connected above, so the client widget
  // is set by hand once.
  if (gtk_widget_get_realized(view)) gtk_im_context_set_client_widget(im, view);
  WeakObject<TwBrowserWindow> weak(window.widget());
  // Typed text arrives here and not in the key handler, so composed characters and dead keys reach
  // type-to-select as finished text.
  connect(im, "commit", [weak](GtkIMContext*, const char* text) {
    if (Ref<TwBrowserWindow> alive = weak.lock())
      type_to_select_text(BrowserWindow::of(alive.get()), text);
  }).release();
  GtkEventController* focus = gtk_event_controller_focus_new();
  connect(focus, "enter", [weak, im](GtkEventControllerFocus*) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    gtk_im_context_focus_in(im);
    // The window remembers which of its input methods had the focus last, as each view and empty
    // area has its own. The reference is weak, since the view may go first.
    pane_input_state(BrowserWindow::of(alive.get())).focused_input_method =
        WeakObject<GtkIMContext>(im);
  }).release();
  connect(focus, "leave", [weak, im](GtkEventControllerFocus*) {
    gtk_im_context_focus_out(im);
    // A prefix belongs to the view it was typed in, so leaving that view ends it.
    if (Ref<TwBrowserWindow> alive = weak.lock())
      cancel_type_to_select(BrowserWindow::of(alive.get()));
  }).release();
  gtk_widget_add_controller(view, focus);
  return im;
}

// The rectangle of a cell in the reference widget, when it can be computed.
std::optional<GdkRectangle> cell_anchor(GtkWidget* cell, GtkWidget* reference) {
  graphene_rect_t bounds;
  if (cell == nullptr || !gtk_widget_compute_bounds(cell, reference, &bounds)) return std::nullopt;
  // A thin strip 40 pixels in from the cell's left edge, so the menu points near the start of the
  // item. A cell at (10, 200) that is 300 wide and 24 high gives (50, 200, 1, 24); the height is
  // at least 1.
  return GdkRectangle{int(bounds.origin.x) + 40, int(bounds.origin.y), 1,
                      std::max(1, int(bounds.size.height))};
}

// Keyboard and pointer menus both end here. Until a builder has been set the request is dropped
// with a debug message.
void build_menu(BrowserWindow& window, GtkWidget* view, const ContextMenuRequest& request) {
  PaneInputState& state = pane_input_state(window);
  if (state.menu_builder)
    state.menu_builder(window, view, request);
  else
    g_debug("No item menu is set up for this window yet");
}

}  // namespace

// The one key handler of an items view, before the view's own: true when the key was taken.
bool items_view_key_pressed(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view, GtkEventControllerKey* controller,
                            GtkIMContext* im, guint keyval, GdkModifierType modifiers) {
  // This stands before any state changes: a key typed into a name being edited must not touch the
  // noted modifiers or use up the pending arrow.
  if (field_inside_has_focus(view)) return false;
  PaneInputState& state = pane_input_state(window);
  state.last_key_modifiers = reduce_modifiers(modifiers);
  // From now on an activation comes from the keyboard, with the keys held now.
  state.last_press_modifiers.reset();
  // The pending arrow is cleared by whichever key comes first, even one that does not use it, so
  // it can never act on a later arrow press.
  if (const std::optional<guint> pending = std::exchange(state.pending_arrow, std::nullopt);
      pending && first_arrow_after_listing(pane, view, *pending, keyval, modifiers))
    return true;
  // The order matters, since the first handler to return true ends the chain. Text comes before
  // the grid and tree handlers; for an arrow items_key_pressed ends the prefix and returns false,
  // and the key then reaches the ones after it.
  return heading_key_pressed(window, keyval, modifiers) || details_group_key_pressed(window, keyval, modifiers) ||
         items_key_pressed(window, controller, im, keyval, modifiers) ||
         grid_key_pressed(window, keyval, modifiers) || plain_grid_key_pressed(window, pane, view, keyval, modifiers) ||
         tree_key_pressed(pane, view, keyval, modifiers);
}

// Makes the state on first use, so callers need no set-up step. The reference belongs to the
// window: look it up again in a later callback instead of keeping it.
PaneInputState& pane_input_state(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* box = static_cast<StateBox*>(g_object_get_data(object, kStateKey));
  if (box == nullptr) {
    box = new StateBox();
    g_object_set_data_full(
        object, kStateKey, box, +[](gpointer data) { delete static_cast<StateBox*>(data); });
  }
  return box->state;
}

// The tick returns true to run again and false to stop. A stopped timeout's id is dead, so whoever
// stored it has to set it to 0, or remove_window_timeout would later ask GLib to remove a source
// that does not exist.
guint add_window_timeout(BrowserWindow& window, guint ms,
                         std::function<bool(BrowserWindow&)> tick) {
  auto* data = new WindowTimeout{WeakObject<TwBrowserWindow>(window.widget()), std::move(tick)};
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      +[](gpointer p) -> gboolean {
        auto* t = static_cast<WindowTimeout*>(p);
        Ref<TwBrowserWindow> alive = t->window.lock();
        if (!alive) return G_SOURCE_REMOVE;
        return t->tick(BrowserWindow::of(alive.get())) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      data, +[](gpointer p) { delete static_cast<WindowTimeout*>(p); });
}

// The id is taken by reference and zeroed, so calling this twice, or for a timer that never
// started, does nothing.
void remove_window_timeout(guint& id) {
  if (id != 0) g_source_remove(id);
  id = 0;
}

// Drops the bits that are neither keys nor buttons. Caps Lock and held mouse buttons stay in, so a
// caller that asks for zero gets a plain key press with those off as well.
GdkModifierType reduce_modifiers(GdkModifierType state) {
  return GdkModifierType(state & (GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK |
                                  GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK |
                                  GDK_BUTTON4_MASK | GDK_BUTTON5_MASK | GDK_SUPER_MASK |
                                  GDK_HYPER_MASK | GDK_META_MASK));
}

ModifiedOpen modified_open(GdkModifierType modifiers) {
  const bool ctrl = (modifiers & GDK_CONTROL_MASK) != 0, shift = (modifiers & GDK_SHIFT_MASK) != 0;
  // Both keys together must be tested first; either of the single tests below would otherwise
  // claim the combination.
  if (ctrl && shift) return ModifiedOpen::Tab;
  if (ctrl) return ModifiedOpen::BackgroundTab;
  if (shift) return ModifiedOpen::Window;
  return ModifiedOpen::None;
}

// With nothing selected any position opens by itself. With 3 and 5 selected, activating 5 opens
// the selection and 4 opens nothing; with 3 alone selected, 3 opens as an item and 4 does nothing.
PositionOpen position_open(const std::vector<guint>& selected, guint position) {
  if (selected.empty()) return PositionOpen::Item;
  const bool contains = contains_position(position, selected);
  if (selected.size() == 1) return contains ? PositionOpen::Item : PositionOpen::Nothing;
  return contains ? PositionOpen::Selection : PositionOpen::Nothing;
}

void suppress_clicks_for(BrowserWindow& window, gint64 microseconds) {
  // The monotonic clock does not jump when the system time is changed. A later call replaces the
  // earlier end, even with a sooner one.
  pane_input_state(window).suppressed_until = g_get_monotonic_time() + microseconds;
}

bool click_suppressed(BrowserWindow& window) {
  const auto& until = pane_input_state(window).suppressed_until;
  // The end time is not cleared when it has passed; the comparison alone lets clicks through
  // again. Without a value nothing was ever suppressed.
  return until && g_get_monotonic_time() < *until;
}

bool open_with_modifiers(BrowserWindow& window, GdkModifierType modifiers,
                         const std::string& address) {
  const char* action = nullptr;
  switch (modified_open(modifiers)) {
    case ModifiedOpen::Tab:
      action = "win.open-tab";
      break;
    case ModifiedOpen::BackgroundTab:
      action = "win.open-tab-background";
      break;
    case ModifiedOpen::Window:
      action = "win.open-window";
      break;
    case ModifiedOpen::None:
      return false;
  }
  // The address goes along as the action's string parameter. The caller is told the open was
  // handled as soon as the modifiers chose an action, whatever the action then does.
  gtk_widget_activate_action(GTK_WIDGET(window.widget()), action, "s", address.c_str());
  return true;
}

// A grouped grid counts slots, headings among them, so its positions are not model positions and
// have to be translated. In the other views the two are the same.
std::optional<guint> item_of_view_position(TwFolderPane* pane, GtkWidget* view, guint position) {
  TwIconView* icons = FolderPaneWidget::icon_view(pane);
  if (icons != nullptr && view == GTK_WIDGET(IconView::grid(icons)) &&
      IconView::grouped(icons) != nullptr)
    return IconView::item_at_slot(icons, position);
  return position;
}

void activate_from_view(BrowserWindow& window, TwFolderPane* pane, guint position) {
  // A double click in single-click mode: its first click opened the item already.
  if (single_click_multi_press(window)) return;
  activate_pane_position(window, pane, position);
}

void activate_pane_position(BrowserWindow& window, TwFolderPane* pane, guint position) {
  if (click_suppressed(window)) return;
  // The item is opening, so a rename that waits on the same click must not start afterwards.
  cancel_slow_click(window);
  FolderPane& folder = FolderPane::of(pane);
  // From here on `item` is a model position; the selection and the entry lookups below use that
  // numbering, not the view's own.
  const auto item = item_of_view_position(pane, folder.items_view(), position);
  if (!item) return;
  const PaneInputState& state = pane_input_state(window);
  // Modifiers of a press win over those of a key. The key handler clears the press value, so what
  // remains here belongs to the latest of the two; with neither noted, none are assumed.
  const GdkModifierType mods =
      state.last_press_modifiers.value_or(state.last_key_modifiers.value_or(GdkModifierType(0)));
  // Ctrl or Shift opens just the activated item, and just when it is a place. For anything else
  // the code goes on to the ordinary choice between item and selection.
  if ((mods & (GDK_SHIFT_MASK | GDK_CONTROL_MASK)) != 0)
    if (auto address = navigable_address_at(pane, *item);
        address && open_with_modifiers(window, mods, *address))
      return;
  switch (position_open(folder.selected_positions(), *item)) {
    case PositionOpen::Item:
      activate_at(window, pane, *item);
      return;
    case PositionOpen::Selection:
      open_selected_items(window);
      return;
    case PositionOpen::Nothing:
      return;
  }
}

std::optional<guint> item_position_at_point(GtkWidget* view, const CellOwners& owners, double x,
                                            double y) {
  // The gallery draws its tiles on one canvas, so there is no cell widget to pick and the canvas
  // answers by coordinates.
  if (is_gallery_canvas(view)) return gallery_canvas::tile_at(TW_GALLERY_CANVAS(view), x, y);
  GtkWidget* picked = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
  // A heading lies in the same grid as the items but is none, so it gives no position.
  if (picked == nullptr || heading_slot_at_widget(picked) != nullptr) return std::nullopt;
  return owners.position_at_pick(view, picked);
}

// Stricter than item_position_at_point: it also refuses controls inside a cell and the blank part
// of a details row, so a click there does not count as one on the item. The gallery has neither
// and is answered at once.
std::optional<guint> view_item_at(BrowserWindow& window, GtkWidget* view, double x, double y) {
  if (is_gallery_canvas(view)) return gallery_canvas::tile_at(TW_GALLERY_CANVAS(view), x, y);
  TwFolderPane* pane = pane_of_view(window, view);
  if (pane == nullptr) return std::nullopt;
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  if (!owners) return std::nullopt;
  // A check box, a name being typed and a folder's expander are controls of their own, not a
  // way into the item.
  for (GtkWidget* at = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT); at != nullptr && at != view;
       at = gtk_widget_get_parent(at))
    if (GTK_IS_CHECK_BUTTON(at) || GTK_IS_TEXT(at) || gtk_widget_has_css_class(at, "folder-expander"))
      return std::nullopt;
  // Beside the name of an unselected row is where a rubber band starts.
  if (point_past_name_end(view, *owners, model_of(pane), x, y)) return std::nullopt;
  return item_position_at_point(view, *owners, x, y);
}

// Joins the hit test to the navigable check: over background, over a heading or over an item that
// does not navigate, the result is none.
std::optional<std::string> item_address_at_point(BrowserWindow& window, GtkWidget* view, double x,
                                                 double y) {
  TwFolderPane* pane = pane_of_view(window, view);
  if (pane == nullptr) return std::nullopt;
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  if (!owners) return std::nullopt;
  const auto position = item_position_at_point(view, *owners, x, y);
  if (!position) return std::nullopt;
  return navigable_address_at(pane, *position);
}

bool point_past_name_end(GtkWidget* view, const CellOwners& owners, FolderModel& model, double x,
                         double y) {
  // Other views have no long blank rest of a row beside the name, so the question applies to
  // details alone.
  if (!is_details_view(view)) return false;
  GtkWidget* picked = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
  if (picked == nullptr) return false;
  // The nearest item is asked for, not the exact one, because the pointer may be on a part of the
  // row that is no cell content.
  const auto position = owners.position_near_pick(view, picked);
  // A selected row counts as the item over its full width, so a press anywhere on it acts on the
  // selection and is never past the name.
  if (!position || gtk_selection_model_is_selected(model.selection(), *position)) return false;
  GtkWidget* cell = owners.cell_of_item(*position, view);
  if (cell == nullptr) return false;
  graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y)), in_cell;
  // The name check works in the cell's coordinates while the point came in the view's, so it is
  // converted first.
  if (!gtk_widget_compute_point(view, cell, &at, &in_cell)) return false;
  return point_past_name_text(cell, in_cell.x, in_cell.y);
}

// Gives null for a view that lies in none of this window's panes, for example after its pane was
// taken out; callers have to expect that.
TwFolderPane* pane_of_view(BrowserWindow& window, GtkWidget* view) {
  for (TwFolderPane* pane : window.panes())
    if (pane != nullptr && gtk_widget_is_ancestor(view, GTK_WIDGET(pane))) return pane;
  return nullptr;
}

void select_focus_scroll(TwFolderPane* pane, guint position, bool select) {
  FolderPane& folder = FolderPane::of(pane);
  // A grouped view selects slots; the model's selection is what counts, and the pane finds
  // the item's own row among the headings.
  if (select) select_exactly(folder.model().selection(), {position});
  folder.scroll_to_position(position, kScrollFocus);
}

void install_pane_input(BrowserWindow& window, TwFolderPane* pane) {
  install_typed_keys(window);
  GObject* widget = G_OBJECT(window.widget());
  // The window-wide handler is connected once, however many panes are set up; a mark on the window
  // object tells.
  if (g_object_get_data(widget, "tw-pane-input-window") == nullptr) {
    g_object_set_data(widget, "tw-pane-input-window", GINT_TO_POINTER(1));
    // Switching windows drops a rename that waits for the double-click time.
    connect(widget, "notify::is-active", [](GtkWindow* w, GParamSpec*) {
      cancel_slow_click(BrowserWindow::of(TW_BROWSER_WINDOW(w)));
    }).release();
  }
  // Views that do not exist yet are passed over. Calling this again later reaches them, and the
  // marks on the finished ones make it harmless for those.
  if (TwDetailsView* details = FolderPaneWidget::details_view(pane))
    install_pane_controllers(window, pane, GTK_WIDGET(DetailsView::column_view(details)));
  if (TwIconView* icons = FolderPaneWidget::icon_view(pane))
    install_pane_controllers(window, pane, GTK_WIDGET(IconView::grid(icons)));
  if (GalleryView* gallery = FolderPane::of(pane).gallery())
    install_pane_controllers(window, pane, gallery->canvas());
  if (GtkWidget* area = FolderPane::of(pane).empty_area()) install_empty_area_input(window, pane, area);
}

// Gives the empty page the text keys and the click that takes the focus, with the same input
// method set-up as a real view, so Backspace, Tab and typing behave alike with no items shown.
void install_empty_area_input(BrowserWindow& window, TwFolderPane* pane, GtkWidget* area) {
  if (g_object_get_data(G_OBJECT(area), kInstalledKey) != nullptr) return;
  g_object_set_data(G_OBJECT(area), kInstalledKey, GINT_TO_POINTER(1));
  // Typed text reaches type-to-select while the area has the focus, as in the items views.
  GtkIMContext* im = install_input_method(window, area);
  WeakObject<TwBrowserWindow> weak(window.widget());
  WeakObject<TwFolderPane> weak_pane(pane);
  WeakObject<GtkWidget> weak_area(area);
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect(keys, "key-pressed",
          [weak, weak_pane, weak_area, im](GtkEventControllerKey* c, guint keyval, guint, GdkModifierType state) {
            Ref<TwBrowserWindow> w = weak.lock();
            Ref<GtkWidget> a = weak_area.lock();
            Ref<TwFolderPane> p = weak_pane.lock();
            if (!w) g_debug("Failed to upgrade `window`");
            if (!a) g_debug("Failed to upgrade `area`");
            if (!p) g_debug("Failed to upgrade `pane`");
            if (!w || !a || !p || field_inside_has_focus(a.get())) return gboolean(FALSE);
            FolderPane& fp = FolderPane::of(p.get());
            const auto mods = GdkModifierType(state & GDK_MODIFIER_MASK);
            // Tab reaches a shown Retry button.
            GtkWidget* retry = fp.state() == PaneState::Empty ? GTK_WIDGET(fp.empty_page().retry) : nullptr;
            if (keyval == GDK_KEY_Tab &&
                (mods & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) == 0 &&
                retry != nullptr && gtk_widget_get_visible(retry))
              return gboolean(FALSE);
            // A focused button inside the area activates itself.
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(w.get()));
            // Space and Enter are not taken while the focus is on a part within the area, because
            // this handler runs in the capture phase and would otherwise eat them before a button
            // sees them.
            if (focus != nullptr && focus != a.get() &&
                (keyval == GDK_KEY_space || keyval == GDK_KEY_ISO_Enter || keyval == GDK_KEY_Return ||
                 keyval == GDK_KEY_KP_Enter))
              return gboolean(FALSE);
            // Calls the text handler directly instead of the whole chain: with no items there is
            // no heading, grid row or tree row for the other handlers to act on.
            return gboolean(items_key_pressed(BrowserWindow::of(w.get()), c, im, keyval, mods));
          })
      .release();
  gtk_widget_add_controller(area, keys);

  // A click on blank space gives the pane the focus; one on a focusable part is left to it.
  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_PRIMARY);
  connect(press, "pressed", [weak_pane, weak_area](GtkGestureClick*, int, double x, double y) {
    Ref<GtkWidget> a = weak_area.lock();
    Ref<TwFolderPane> p = weak_pane.lock();
    if (!a || !p) return;
    // Climbs from the widget under the pointer to the area. One focusable and sensitive widget on
    // the way means the click is meant for it.
    for (GtkWidget* w = gtk_widget_pick(a.get(), x, y, GTK_PICK_DEFAULT); w != nullptr && w != a.get();
         w = gtk_widget_get_parent(w))
      if (gtk_widget_get_focusable(w) && gtk_widget_is_sensitive(w)) return;
    FolderPane::of(p.get()).focus_items();
  }).release();
  gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(press));
}

// Attaches the full set of controllers to one items view. They capture weak references through
// `alive`, because the model, the window and the view can each go before the others.
void install_pane_controllers(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view) {
  if (g_object_get_data(G_OBJECT(view), kInstalledKey) != nullptr) return;
  g_object_set_data(G_OBJECT(view), kInstalledKey, GINT_TO_POINTER(1));
  const std::string label = translate("Items View");
  const std::string description = translate("Folder contents — type a filename prefix to select");
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
  GtkIMContext* im = install_input_method(window, view);
  WeakObject<TwBrowserWindow> weak(window.widget());
  WeakObject<TwFolderPane> weak_pane(pane);
  WeakObject<GtkWidget> weak_view(view);
  // Each handler does nothing once the window, the pane or the view is gone.
  auto alive = [weak, weak_pane, weak_view](auto&& f) {
    Ref<TwBrowserWindow> w = weak.lock();
    Ref<TwFolderPane> p = weak_pane.lock();
    Ref<GtkWidget> v = weak_view.lock();
    if (w && p && v) f(BrowserWindow::of(w.get()), p.get(), v.get());
  };

  GtkEventController* keys = gtk_event_controller_key_new();
  // The capture phase brings keys here before the view's own bindings, which is what lets the
  // chain replace arrows, Space and Backspace. Keys it does not take go on to the view.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect(keys, "key-pressed",
          [alive, im](GtkEventControllerKey* c, guint keyval, guint, GdkModifierType state) {
            bool handled = false;
            alive([&](BrowserWindow& w, TwFolderPane* p, GtkWidget* v) {
              handled = items_view_key_pressed(w, p, v, c, im, keyval, state);
            });
            return gboolean(handled);
          })
      .release();
  gtk_widget_add_controller(view, keys);
  install_item_command_keys(view);

  GtkGesture* press = primary_capture_click();
  connect(press, "pressed", [alive](GtkGestureClick* g, int n, double x, double y) {
    alive(
        [&](BrowserWindow& w, TwFolderPane* p, GtkWidget* v) { primary_press(w, p, v, g, n, x, y); });
  }).release();
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(press));

  // A gesture of its own follows the clicks that may start a rename. It gets the press count and
  // the name hit, so a double click or a press beside the name can be told apart.
  GtkGesture* slow = primary_capture_click();
  connect(slow, "pressed", [alive](GtkGestureClick* g, int n, double x, double y) {
    alive([&](BrowserWindow& w, TwFolderPane*, GtkWidget* v) {
      const auto mods = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(g));
      slow_click_press(w, name_hit_at(w, v, x, y), n, mods);
    });
  }).release();
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(slow));

  // This gesture needs the whole course of a click, from press through motion to release or
  // cancel, since single-click opening is decided at the end and not at the press.
  GtkGesture* single = primary_capture_click();
  connect(single, "pressed", [alive](GtkGestureClick* g, int n, double x, double y) {
    alive([&](BrowserWindow& w, TwFolderPane*, GtkWidget* v) {
      single_click_press(
          w, v, n, gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(g)), x, y);
    });
  }).release();
  connect(single, "released", [alive](GtkGestureClick* g, int, double x, double y) {
    alive([&](BrowserWindow& w, TwFolderPane*, GtkWidget* v) {
      single_click_release(
          w, v, gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(g)), x, y);
    });
  }).release();
  connect(single, "update", [alive](GtkGesture* g, GdkEventSequence* sequence) {
    double x = 0, y = 0;
    // The gesture may have no point for the sequence any more; the motion is skipped then instead
    // of being reported as (0, 0).
    if (!gtk_gesture_get_point(g, sequence, &x, &y)) return;
    alive([&](BrowserWindow& w, TwFolderPane*, GtkWidget*) { single_click_motion(w, x, y); });
  }).release();
  connect(single, "cancel", [alive](GtkGesture*, GdkEventSequence*) {
    alive([&](BrowserWindow& w, TwFolderPane*, GtkWidget*) { single_click_cancel(w); });
  }).release();
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(single));

  GtkEventController* hover = gtk_event_controller_motion_new();
  connect(hover, "motion", [alive](GtkEventControllerMotion*, double x, double y) {
    alive([&](BrowserWindow& w, TwFolderPane*, GtkWidget* v) {
      single_click_hover(w, v, std::pair{x, y});
      DetailsPane::show_hovered_item(w.parts().details_pane, v, graphene_point_t{float(x), float(y)});
    });
  }).release();
  // Leaving passes no point to the same two functions that motion feeds, which is how they learn
  // that nothing is under the pointer.
  connect(hover, "leave", [alive](GtkEventControllerMotion*) {
    alive([&](BrowserWindow& w, TwFolderPane*, GtkWidget* v) {
      single_click_hover(w, v, std::nullopt);
      DetailsPane::show_hovered_item(w.parts().details_pane, v, std::nullopt);
    });
  }).release();
  gtk_widget_add_controller(view, hover);
  // A change in the list can move what stored positions point at, so the hover is dropped and the
  // waiting rename is checked again. This signal comes from the model's selection, not from the
  // view, hence only the weak window is captured.
  connect(model_of(pane).selection(), "items-changed", [weak](GListModel*, guint, guint, guint) {
    if (Ref<TwBrowserWindow> w = weak.lock()) {
      clear_hover(BrowserWindow::of(w.get()));
      revalidate_slow_click(BrowserWindow::of(w.get()));
    }
  }).release();
  connect(model_of(pane).selection(), "selection-changed",
          [weak](GtkSelectionModel*, guint, guint) {
            if (Ref<TwBrowserWindow> w = weak.lock())
              revalidate_slow_click(BrowserWindow::of(w.get()));
          })
      .release();

  install_rubber_band(window, pane, view);

  ContextMenuHooks hooks;
  hooks.popup_from_keyboard = [weak](GtkWidget*, bool compact) {
    if (Ref<TwBrowserWindow> w = weak.lock())
      popup_item_menu(BrowserWindow::of(w.get()), compact, true);
  };
  hooks.build = [weak](GtkWidget* v, const ContextMenuRequest& request) {
    if (Ref<TwBrowserWindow> w = weak.lock()) build_menu(BrowserWindow::of(w.get()), v, request);
  };
  // Returns the picked widget itself and not the heading slot found above it, which serves here
  // only as the test.
  hooks.heading_at = [](GtkWidget* v, double x, double y) -> GtkWidget* {
    GtkWidget* picked = gtk_widget_pick(v, x, y, GTK_PICK_DEFAULT);
    return picked != nullptr && heading_slot_at_widget(picked) != nullptr ? picked : nullptr;
  };
  install_context_menu_triggers(view, std::move(hooks));

  // Only places open in a tab, and not while a dialog is over the window.
  set_middle_click_target(view,
                          [weak](GtkWidget* v, double x, double y) -> std::optional<std::string> {
                            Ref<TwBrowserWindow> w = weak.lock();
                            if (!w) return std::nullopt;
                            BrowserWindow& browser = BrowserWindow::of(w.get());
                            if (is_blocked_by_dialog(browser)) return std::nullopt;
                            auto address = item_address_at_point(browser, v, x, y);
                            // Typing ends only when the middle click really found a place; on a
                            // file or on the background the prefix stays.
                            if (address) cancel_type_to_select(browser);
                            return address;
                          });

  install_item_drag_source(window, pane, view);
}

void set_item_menu_builder(BrowserWindow& window, ItemMenuBuilder builder) {
  pane_input_state(window).menu_builder = std::move(builder);
}

// Fills in the anchor and hands over to the builder. The position is a model position; if no cell
// shows it, the request keeps its default rectangle and the menu is still built.
void show_item_menu_at(BrowserWindow& window, GtkWidget* view, guint position, bool compact,
                       bool from_keyboard) {
  ContextMenuRequest request;
  request.compact = compact;
  request.keyboard = from_keyboard;
  if (is_gallery_canvas(view)) {
    const TileRect tile = gallery_canvas::tile_bounds(TW_GALLERY_CANVAS(view), position);
    request.rect = GdkRectangle{int(tile.x) + 40, int(tile.y), 1, std::max(1, int(tile.height))};
  } else if (TwFolderPane* pane = pane_of_view(window, view)) {
    if (std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane))
      if (auto anchor = cell_anchor(owners->cell_of_item(position, view), view))
        request.rect = *anchor;
  }
  build_menu(window, view, request);
}

// Picks what the menu is about, in order: the empty page, a focused heading, the folder when
// nothing is selected, then one selected item. For an item out of sight it scrolls first and shows
// the menu after the next paint.
void popup_item_menu(BrowserWindow& window, bool compact, bool from_keyboard) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& folder = FolderPane::of(pane);
  // The empty page stands in for the hidden views: the folder's menu points into it.
  if (folder.state() == PaneState::Empty && folder.empty_area() != nullptr) {
    ContextMenuRequest request;
    request.compact = compact;
    request.keyboard = from_keyboard;
    return build_menu(window, folder.empty_area(), request);
  }
  GtkWidget* view = folder.items_view();
  if (view == nullptr) return;
  // A focused group heading gets its own menu, pointing at the heading.
  if (GtkWidget* heading = focused_heading_cell(window)) {
    ContextMenuRequest request;
    request.compact = compact;
    request.keyboard = from_keyboard;
    request.heading = heading;
    if (auto anchor = cell_anchor(heading, view)) request.rect = *anchor;
    return build_menu(window, view, request);
  }
  const std::vector<guint> selected = folder.selected_positions();
  // Without a selection the request carries no anchor, and the menu is that of the folder shown.
  if (selected.empty()) {
    ContextMenuRequest request;
    request.compact = compact;
    request.keyboard = from_keyboard;
    return build_menu(window, view, request);
  }
  // The focused item when it is selected, else the first selected one.
  guint position = selected.front();
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  // Gallery tiles are not widgets, so the focus widget cannot say which one is meant and the pane
  // is asked for its focused position.
  if (folder.is_gallery_shown()) {
    if (auto focused = folder.focused_position(); focused && contains_position(*focused, selected))
      position = *focused;
  } else if (owners && focus != nullptr && gtk_widget_is_ancestor(focus, view)) {
    if (auto focused = owners->item_at_widget(focus);
        focused && contains_position(*focused, selected))
      position = *focused;
  }
  // Decides between showing the menu now and waiting for a scroll. It has to be found out before
  // the scroll below is asked for.
  bool visible = false;
  if (folder.is_gallery_shown()) {
    const std::vector<guint> shown = folder.visible_positions();
    visible = contains_position(position, shown);
  } else if (owners)
    if (GtkWidget* cell = owners->cell_of_item(position, view)) {
      graphene_rect_t bounds;
      if (gtk_widget_compute_bounds(cell, view, &bounds)) {
        GtkWidget* centre =
            gtk_widget_pick(view, bounds.origin.x + bounds.size.width / 2,
                            bounds.origin.y + bounds.size.height / 2, GTK_PICK_DEFAULT);
        // A cell can exist and still be scrolled out or covered. Picking at its centre finds the
        // same item only when that spot is really in view.
        visible = centre != nullptr && owners->item_at_widget(centre) == position;
      }
    }
  // Moves focus and scroll but leaves the selection alone, because the menu is for all the
  // selected items.
  select_focus_scroll(pane, position, false);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(view);
  // Without a frame clock no paint would ever come to trigger the menu, so it is shown at once, as
  // for an item already in view.
  if (visible || clock == nullptr)
    return show_item_menu_at(window, view, position, compact, from_keyboard);
  // After the scroll is laid out and painted, so the menu points at the item.
  PaneInputState& state = pane_input_state(window);
  // A second request before the paint replaces the first; with both handlers left connected two
  // menus would open.
  if (state.menu_after_paint != 0)
    if (Ref<GdkFrameClock> old = state.menu_clock.lock())
      g_signal_handler_disconnect(old.get(), state.menu_after_paint);
  WeakObject<TwBrowserWindow> weak(window.widget());
  WeakObject<GtkWidget> weak_view(view);
  state.menu_clock = WeakObject<GdkFrameClock>(clock);
  state.menu_after_paint =
      connect(clock, "after-paint",
              [weak, weak_view, position, compact, from_keyboard](GdkFrameClock* c) {
                Ref<TwBrowserWindow> w = weak.lock();
                if (!w) return;
                PaneInputState& s = pane_input_state(BrowserWindow::of(w.get()));
                // The id is cleared and the handler disconnected before the menu is shown, so it
                // runs for one frame only and a menu request made from there can set a new one.
                const gulong id = std::exchange(s.menu_after_paint, 0);
                if (id != 0) g_signal_handler_disconnect(c, id);
                if (Ref<GtkWidget> v = weak_view.lock())
                  show_item_menu_at(BrowserWindow::of(w.get()), v.get(), position, compact,
                                    from_keyboard);
              })
          .release();
  // Asks for a new frame. If the scroll changed nothing, no paint might follow by itself and the
  // menu would wait without end.
  gtk_widget_queue_allocate(view);
}

}  // namespace tw
