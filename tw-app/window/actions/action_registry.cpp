/*
 * Turns the window action table into live GActions on a window and gives other code typed ways to
 * reach them. A row's position in the table is the numeric value of its WindowAction, so
 * registration, lookup by action and lookup by id all depend on table and enum keeping the same
 * order. Activation passes from the GSimpleAction through a binding to the row's handler, and the
 * parameter readers and flipped_state help such handlers interpret what they receive. The
 * BrowserWindow methods at the end reach registered actions by id, so registration has to come
 * first.
 */
#include "tw-app/window/actions/action_registry.hpp"

#include <algorithm>
#include <format>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/actions/sort.hpp"
#include "tw-app/window/actions/view.hpp"
#include "tw-app/window/toast.hpp"

namespace tw {

namespace {

// What an activation closure holds: the window weakly, and its row.
struct ActionBinding {
  // Weak because the window's action map owns the action and the action's closure owns this
  // binding; a strong reference here would close a cycle and keep the window alive.
  GWeakRef window;
  WindowAction action;
};

// Runs as the closure's destroy notify, so each signal connection needs a binding of its own. The
// weak reference must be cleared before its memory goes, since GObject keeps track of its
// location.
void free_binding(gpointer data, GClosure*) {
  auto* binding = static_cast<ActionBinding*>(data);
  g_weak_ref_clear(&binding->window);
  delete binding;
}

// The binding's window while it is alive and not being destroyed: a window that has gone does
// nothing, and its actions may outlive it in an exporter.
Ref<GObject> live_window(ActionBinding& binding) {
  // g_weak_ref_get returns a new strong reference, hence the adopt. The caller's Ref then keeps
  // the window's memory valid for as long as it works with it.
  auto object = Ref<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&binding.window)));
  if (object && gtk_widget_in_destruction(GTK_WIDGET(object.get()))) return {};
  return object;
}

void on_activate(GSimpleAction* simple, GVariant* parameter, gpointer data) {
  auto* binding = static_cast<ActionBinding*>(data);
  Ref<GObject> object = live_window(*binding);
  if (!object) return;
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(object.get()));
  const WindowActionRow& row = window_action_row(binding->action);
  row.handler(window, ActionCall{binding->action, simple, parameter});
  // The handler may have closed the window, so destruction is tested again although live_window
  // already did; the reference in `object` keeps the pointer usable for that test. Stateful
  // actions are not reported here.
  if (row.state == StateType::None && !gtk_widget_in_destruction(GTK_WIDGET(object.get())))
    on_stateless_action_activate(GTK_WINDOW(object.get()));
}

// A requested state of "sort" goes through its sorting; other states are only set.
void on_sort_change_state(GSimpleAction*, GVariant* requested, gpointer data) {
  auto* binding = static_cast<ActionBinding*>(data);
  Ref<GObject> object = live_window(*binding);
  if (!object) return;
  sort_by_action_state(BrowserWindow::of(TW_BROWSER_WINDOW(object.get())), requested);
}

}  // namespace

// A non-null result is a new floating GVariant, which g_simple_action_new_stateful takes over. The
// type chosen here becomes the action's state type for good, so later states must match it.
GVariant* initial_action_state(WindowAction action, const Preferences& prefs, std::string_view theme_choice) {
  using A = WindowAction;
  switch (action) {
    case A::EditableLocation: return g_variant_new_boolean(prefs.editable_location);
    case A::ShowFullPath: return g_variant_new_boolean(prefs.show_full_path);
    case A::CompactDensity: return g_variant_new_boolean(prefs.compact_density);
    case A::ItemCheckBoxes: return g_variant_new_boolean(prefs.selection_marker);
    case A::FileNameExtensions: return g_variant_new_boolean(prefs.show_extensions);
    case A::Hidden: return g_variant_new_boolean(prefs.show_hidden);
    // The two panes exclude each other and the preview wins: with both preferences on, DetailsPane
    // starts false and PreviewPane true.
    case A::DetailsPane: return g_variant_new_boolean(prefs.show_details_pane && !prefs.preview_pane);
    case A::PreviewPane: return g_variant_new_boolean(prefs.preview_pane);
    case A::Sidebar: return g_variant_new_boolean(!prefs.hide_sidebar);
    case A::FolderTree: return g_variant_new_boolean(prefs.folder_tree.shown);
    // The sort code sets this one from the active pane later.
    case A::FoldersFirst: return g_variant_new_boolean(TRUE);
    case A::SidebarShowAll:
    case A::CacheFolder:
    case A::SearchContents:
    case A::SplitView: return g_variant_new_boolean(FALSE);
    // Grid is the one preference that gives "large"; every other default view starts as "details".
    case A::View: return g_variant_new_string(prefs.view == DefaultView::Grid ? "large" : "details");
    // The state is text, not a number: a size of 24 becomes "24".
    case A::SidebarIconSize: return g_variant_new_string(std::to_string(prefs.sidebar_icon_size).c_str());
    case A::Sort: return g_variant_new_string("name");
    case A::Direction: return g_variant_new_string("ascending");
    case A::GroupBy: return g_variant_new_string("none");
    case A::Theme: return g_variant_new_string(std::string(theme_choice).c_str());
    case A::SearchDepth:
    case A::HomeFilter:
    case A::GalleryCollection: return g_variant_new_string("all");
    case A::SearchDate:
    case A::SearchKind:
    case A::SearchSize:
    case A::SearchTag: return g_variant_new_string("0");
    default: return nullptr;
  }
}

void register_window_actions(BrowserWindow& window, Registrar registrar, const Preferences& prefs,
                             std::string_view theme_choice) {
  auto* map = G_ACTION_MAP(window.widget());
  const auto rows = window_action_rows();
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const WindowActionRow& row = rows[index];
    // Skipped rows still advance `index`, which must stay the table position because the next line
    // turns it into the action.
    if (row.registrar != registrar) continue;
    const auto action = static_cast<WindowAction>(index);
    const GVariantType* type = window_action_parameter_type(row.parameter);
    GSimpleAction* simple = nullptr;
    if (row.state == StateType::None) {
      simple = g_simple_action_new(row.id, type);
    } else {
      GVariant* state = initial_action_state(action, prefs, theme_choice);
      // Catches a table row marked stateful that has no case in initial_action_state.
      g_assert(state != nullptr);
      simple = g_simple_action_new_stateful(row.id, type, state);
    }
    auto* binding = new ActionBinding{};
    g_weak_ref_init(&binding->window, window.widget());
    binding->action = action;
    // With a handler connected, GSimpleAction no longer toggles a boolean state by itself on
    // activation; the handler has to set the new state.
    g_signal_connect_data(simple, "activate", G_CALLBACK(on_activate), binding, free_binding, GConnectFlags{});
    if (row.state == StateType::None) mark_action_tells_input_hooks(simple);
    // Without a change-state handler a requested state (over the bus, say) is only set, and
    // every effect comes from activation; "sort" checks and applies it. The exporter refuses a
    // state of the wrong type.
    if (action == WindowAction::Sort) {
      // A second binding, not the first one shared: both closures run free_binding on their data,
      // so sharing would free it twice.
      auto* changes = new ActionBinding{};
      g_weak_ref_init(&changes->window, window.widget());
      changes->action = action;
      g_signal_connect_data(simple, "change-state", G_CALLBACK(on_sort_change_state), changes, free_binding,
                            GConnectFlags{});
    }
    g_simple_action_set_enabled(simple, row.enabled_at_start);
    g_action_map_add_action(map, G_ACTION(simple));
    // The action map took its own reference, so the one from creation is dropped here.
    g_object_unref(simple);
  }
}

// Indexes directly without a range check, so `action` must be a real enumerator with a row in the
// table.
const WindowActionRow& window_action_row(WindowAction action) {
  return window_action_rows()[static_cast<std::size_t>(action)];
}

const char* window_action_name(WindowAction action) { return window_action_row(action).id; }

MenuItem MenuItem::create(std::string_view label, std::string_view glyph, WindowAction action,
                          std::vector<MenuItem> submenu) {
  return for_action(label, glyph, std::string("win.") + window_action_name(action), std::move(submenu));
}

// Matches the bare id exactly, without the "win." prefix. A match at position 5 gives the action
// whose value is 5; an unknown id gives nothing.
std::optional<WindowAction> window_action_from_name(std::string_view id) {
  const auto rows = window_action_rows();
  const auto found = std::ranges::find_if(rows, [&](const WindowActionRow& row) { return id == row.id; });
  if (found == rows.end()) return std::nullopt;
  return static_cast<WindowAction>(found - rows.begin());
}

// Null means that the action takes no parameter. The types returned are static and must not be
// freed.
const GVariantType* window_action_parameter_type(ParamType type) {
  switch (type) {
    case ParamType::None: return nullptr;
    case ParamType::String: return G_VARIANT_TYPE_STRING;
    case ParamType::U64: return G_VARIANT_TYPE_UINT64;
    case ParamType::U32: return G_VARIANT_TYPE_UINT32;
    case ParamType::I32: return G_VARIANT_TYPE_INT32;
    case ParamType::StringPair: return G_VARIANT_TYPE("(ss)");
    case ParamType::TabAndWindow: return G_VARIANT_TYPE("(tu)");
    case ParamType::StringTriple: return G_VARIANT_TYPE("(sss)");
  }
  return nullptr;
}

std::optional<TextSizeStep> text_size_step(WindowAction action) {
  switch (action) {
    case WindowAction::TextLarger: return TextSizeStep::Larger;
    case WindowAction::TextSmaller: return TextSizeStep::Smaller;
    case WindowAction::TextReset: return TextSizeStep::Reset;
    default: return std::nullopt;
  }
}

void set_window_action_name(WindowAction action, GtkActionable* actionable) {
  const std::string detailed = std::format("win.{}", window_action_name(action));
  gtk_actionable_set_action_name(actionable, detailed.c_str());
}

void activate_window_action(WindowAction action, GtkWidget* widget, GVariant* parameter) {
  const std::string detailed = std::format("win.{}", window_action_name(action));
  // gtk_widget_activate_action_variant reports nothing when no ancestor has the group.
  gtk_widget_activate_action_variant(widget, detailed.c_str(), parameter);
}

// Object paths and signatures are accepted too, because g_variant_get_string reads all three
// types. The text is copied, so it outlives the variant.
std::optional<std::string> string_parameter(GVariant* parameter) {
  if (parameter == nullptr) return std::nullopt;
  if (!g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING) &&
      !g_variant_is_of_type(parameter, G_VARIANT_TYPE_OBJECT_PATH) &&
      !g_variant_is_of_type(parameter, G_VARIANT_TYPE_SIGNATURE))
    return std::nullopt;
  return std::string(g_variant_get_string(parameter, nullptr));
}

// The numeric readers want the exact type and never convert: a uint32 variant gives nothing here,
// even if its value would fit.
std::optional<guint64> u64_parameter(GVariant* parameter) {
  if (parameter == nullptr || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_UINT64)) return std::nullopt;
  return g_variant_get_uint64(parameter);
}

std::optional<guint32> u32_parameter(GVariant* parameter) {
  if (parameter == nullptr || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(parameter);
}

std::optional<gint32> i32_parameter(GVariant* parameter) {
  if (parameter == nullptr || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_INT32)) return std::nullopt;
  return g_variant_get_int32(parameter);
}

// Gives the state a toggle should move to, without setting it. An action with no state, or with
// one that is not boolean, counts as off and yields true.
bool flipped_state(GSimpleAction* action) {
  GVariant* state = g_action_get_state(G_ACTION(action));
  if (state == nullptr) return true;
  const bool result = g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) ? !g_variant_get_boolean(state) : true;
  // g_action_get_state hands over a reference, so the value is read before this release.
  g_variant_unref(state);
  return result;
}

// A copy, so later preference changes do not show in it. A window without a context gets the
// default preferences.
Preferences BrowserWindow::preferences_snapshot() const {
  if (TwAppContext* context = this->context()) return AppContext::of(context).preferences_copy();
  return Preferences{};
}

const char* BrowserWindow::theme_choice() const {
  if (TwAppContext* context = this->context()) return Skin::of(AppContext::of(context).skin()).theme_choice();
  return "system";
}

void BrowserWindow::install_actions() {
  const Preferences prefs = preferences_snapshot();
  register_window_actions(*this, Registrar::Installer, prefs, theme_choice());
  note_show_extensions_preference(*this, prefs.show_extensions);
  // Must follow the registration above, because simple_action aborts on an action that is not in
  // the map. It replaces the row's enabled state at start with whether there is a closed tab to
  // reopen.
  set_action_enabled(WindowAction::ReopenClosedTab, !closed_tabs_.empty());
}

// The pointer is borrowed from the action map; callers must not unref it. g_error ends the
// program, so there is no null result to handle.
GSimpleAction* BrowserWindow::simple_action(WindowAction action) const {
  GAction* found = g_action_map_lookup_action(G_ACTION_MAP(window_), window_action_name(action));
  if (found == nullptr || !G_IS_SIMPLE_ACTION(found))
    g_error("install_actions registers every window action as a simple action");
  return G_SIMPLE_ACTION(found);
}

// Sets the state directly and emits no "change-state", so the sort code can publish its state
// without starting another sort through on_sort_change_state.
void BrowserWindow::set_action_state(WindowAction action, GVariant* state) {
  g_simple_action_set_state(simple_action(action), state);
}

void BrowserWindow::set_action_enabled(WindowAction action, bool enabled) {
  g_simple_action_set_enabled(simple_action(action), enabled);
}

// open_in_new_tab returns a message only on failure, and that is shown as a toast. The tab
// placement preference is read afresh on each call.
void BrowserWindow::open_address(const std::string& address, bool background) {
  if (auto failure = open_in_new_tab(*this, address, background, preferences_snapshot().open_tabs_at_end))
    Toast::of(parts().toast).show_message(*failure);
}

}  // namespace tw
