/*
 * Connects a view's right click, Menu key and Shift+F10 to its context menu and shows the finished
 * entries in a popover that is a child of the view. A press lets the owner's hook move the
 * selection; the release builds a ContextMenuRequest and hands it to the build hook, and
 * show_context_menu does the final popup. The hooks live in one shared Triggers record, held by
 * the view's object data and by the handlers. The focus is noted on the popover at opening and
 * given back on "closed".
 */
#include "tw-app/window/context_menu/context_menu.hpp"

#include <algorithm>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/menu_popover/menu_popover_private.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Shared by the view's object data and the signal handlers, so the hooks last as long as anything
// may call them. The widgets are held weakly: a strong reference from a handler on the view to the
// view itself would keep it alive for good.
struct Triggers {
  WeakObject<GtkWidget> view;
  ContextMenuHooks hooks;
  // Made when the menu first opens: most views are never right-clicked.
  WeakObject<TwMenuPopover> popover;
};

constexpr const char* kOpenedFocusKey = "tw-opened-focus";

// The view's own widget that has the focus as a menu opens (its focused row) takes it back when
// the menu closes; a menu opened again from within itself keeps the first one.
void remember_opened_focus(TwMenuPopover* popover) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(popover));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (focus != nullptr && gtk_widget_is_ancestor(focus, GTK_WIDGET(popover))) return;
  // Stored even when there is no focus, so that a widget from an earlier opening cannot come back.
  // Setting the key again frees the previous holder. The reference is weak because a row can go
  // away while the menu is open.
  g_object_set_data_full(G_OBJECT(popover), kOpenedFocusKey, new WeakObject<GtkWidget>(focus),
                         +[](gpointer data) { delete static_cast<WeakObject<GtkWidget>*>(data); });
}

Ref<GtkWidget> take_opened_focus(TwMenuPopover* popover) {
  auto* held = static_cast<WeakObject<GtkWidget>*>(g_object_get_data(G_OBJECT(popover), kOpenedFocusKey));
  // Lock before clearing the key: clearing deletes the holder. A second call finds nothing and
  // returns an empty reference.
  Ref<GtkWidget> focus = held != nullptr ? held->lock() : Ref<GtkWidget>();
  g_object_set_data(G_OBJECT(popover), kOpenedFocusKey, nullptr);
  return focus;
}

bool compact_look(GtkWidget* view) {
  std::optional<Preferences> prefs = browser_preferences(view);
  // Without preferences the compact look is used.
  return !prefs || prefs->context_menu == ContextMenuStyle::Win11;
}

}  // namespace

bool context_menu_compact(GtkWidget* view, GdkModifierType modifiers) {
  // Shift can only turn compact into classic, never the reverse: with the classic preference the
  // result is false whether or not Shift is held.
  return (modifiers & GDK_SHIFT_MASK) == 0 && compact_look(view);
}

GdkRectangle click_rectangle(double x, double y) { return GdkRectangle{saturated_int(x), saturated_int(y), 1, 1}; }

namespace {

constexpr const char* kTriggersKey = "tw-context-menu-triggers";

// Gives the view's own holder, not a new reference; it is valid until the view's data is replaced
// or freed. Null for a null view or one without triggers.
std::shared_ptr<Triggers>* triggers_of(GtkWidget* view) {
  return view != nullptr ? static_cast<std::shared_ptr<Triggers>*>(g_object_get_data(G_OBJECT(view), kTriggersKey))
                         : nullptr;
}

TwMenuPopover* make_context_menu(GtkWidget* view, const std::shared_ptr<Triggers>& triggers) {
  TwMenuPopover* popover = MenuPopover::create();
  gtk_popover_set_offset(GTK_POPOVER(popover), 0, 0);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  gtk_widget_set_parent(GTK_WIDGET(popover), view);
  // Recorded so that the next context_menu_of finds this popover instead of making a second one.
  triggers->popover = WeakObject<TwMenuPopover>(popover);

  // The raw popover pointer is good here because the handler only runs while that popover emits
  // the signal.
  connect(popover, "closed", [triggers, popover](GtkPopover*) {
    Ref<GtkWidget> v = triggers->view.lock();
    if (!v) {
      g_debug("Failed to upgrade `view`");
      return;
    }
    // The focus goes to the view whatever had it before the menu opened.
    Ref<GtkWidget> remembered = take_opened_focus(popover);
    // Falls back to the view if nothing was remembered, if the widget is gone, or if the focus was
    // outside the view, for example in a text entry elsewhere in the window.
    if (!remembered || (remembered.get() != v.get() && !gtk_widget_is_ancestor(remembered.get(), v.get())))
      remembered = v;
    GtkRoot* root = gtk_widget_get_root(v.get());
    BrowserWindow* window = root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
    // Drawable means visible and mapped. A browser window decides for itself how the focus
    // returns; in other windows the widget simply grabs it.
    if (gtk_widget_is_drawable(remembered.get())) {
      if (window != nullptr) context_menu_closed_focus(*window, remembered.get());
      else gtk_widget_grab_focus(remembered.get());
      return;
    }
    // A pane that went out of sight meanwhile: its column's current pane, once shown.
    post_to_context(
        nullptr,
        [weak_view = WeakObject<GtkWidget>(v.get()), weak_widget = WeakObject<GtkWidget>(remembered.get())] {
          // This runs later from the main loop, when either widget may be gone or the view may
          // have left its window, so both are locked again and the root is looked up anew. Outside
          // a browser window nothing is done.
          Ref<GtkWidget> view = weak_view.lock();
          Ref<GtkWidget> widget = weak_widget.lock();
          GtkRoot* root = view ? gtk_widget_get_root(view.get()) : nullptr;
          if (widget && root != nullptr && TW_IS_BROWSER_WINDOW(root))
            context_menu_closed_focus(BrowserWindow::of(TW_BROWSER_WINDOW(root)), widget.get());
        },
        G_PRIORITY_DEFAULT_IDLE);
  }).release();

  const WeakObject<TwMenuPopover> weak_menu(popover);
  // A popover attached with gtk_widget_set_parent is not removed by the parent's own clean-up, so
  // it has to be unparented when the view is destroyed. The weak reference covers a popover that
  // has already gone.
  connect(view, "destroy", [weak_menu](GtkWidget*) {
    if (Ref<TwMenuPopover> menu = weak_menu.lock()) gtk_widget_unparent(GTK_WIDGET(menu.get()));
  }).release();
  return popover;
}

}  // namespace

bool has_context_menu_triggers(GtkWidget* view) { return triggers_of(view) != nullptr; }

TwMenuPopover* context_menu_of(GtkWidget* view) {
  std::shared_ptr<Triggers>* held = triggers_of(view);
  if (held == nullptr) return find_menu_popover_child(view);
  // The local reference ends on return; the pointer stays good because the view, as parent, holds
  // the popover.
  if (Ref<TwMenuPopover> made = (*held)->popover.lock()) return made.get();
  return make_context_menu(view, *held);
}

// Call it once per view: a second call replaces the stored record but adds another set of
// controllers beside the first.
void install_context_menu_triggers(GtkWidget* view, ContextMenuHooks hooks) {
  auto triggers = std::make_shared<Triggers>(Triggers{WeakObject<GtkWidget>(view), std::move(hooks), {}});
  g_object_set_data_full(G_OBJECT(view), kTriggersKey, new std::shared_ptr<Triggers>(triggers),
                         +[](gpointer data) { delete static_cast<std::shared_ptr<Triggers>*>(data); });

  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  GtkShortcutAction* menu_key = gtk_callback_action_new(
      +[](GtkWidget* widget, GVariant*, gpointer data) -> gboolean {
        auto* t = static_cast<std::shared_ptr<Triggers>*>(data);
        // FALSE leaves the key unhandled when the view is in no window. With a window the key
        // counts as handled even if no keyboard hook was given.
        if (gtk_widget_get_root(widget) == nullptr) {
          g_debug("Failed to upgrade `window`");
          return FALSE;
        }
        if ((*t)->hooks.popup_from_keyboard) (*t)->hooks.popup_from_keyboard(widget, compact_look(widget));
        return TRUE;
      },
      new std::shared_ptr<Triggers>(triggers),
      +[](gpointer data) { delete static_cast<std::shared_ptr<Triggers>*>(data); });
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
                                       gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Menu, GdkModifierType(0)),
                                                        menu_key));
  // Shift+F10 does not call the hook directly: it activates the window's action, which has to
  // exist under this name.
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(shortcuts),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_F10, GDK_SHIFT_MASK),
                       gtk_named_action_new("win.context-menu")));
  gtk_widget_add_controller(view, shortcuts);

  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  // The press only moves the selection and leaves the sequence unclaimed; the menu waits for the
  // release.
  connect(click, "pressed", [triggers](GtkGestureClick*, int, double x, double y) {
    Ref<GtkWidget> v = triggers->view.lock();
    if (v && triggers->hooks.select_for_click) triggers->hooks.select_for_click(v.get(), x, y);
  }).release();
  connect(click, "released", [triggers](GtkGestureClick* gesture, int, double x, double y) {
    // Claiming the sequence keeps other gestures from acting on the same click.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    Ref<GtkWidget> v = triggers->view.lock();
    if (!v) {
      g_debug("Failed to upgrade `view`");
      return;
    }
    // The modifiers are read at release, so Shift counts if it is held then, even if it was not
    // down at the press.
    const GdkModifierType mods = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
    ContextMenuRequest request;
    request.rect = click_rectangle(x, y);
    request.compact = context_menu_compact(v.get(), mods);
    request.keyboard = false;
    if (triggers->hooks.heading_at) request.heading = triggers->hooks.heading_at(v.get(), x, y);
    if (triggers->hooks.build) triggers->hooks.build(v.get(), request);
  }).release();
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(click));
}

std::vector<MenuItem> heading_entries(bool collapsed) { return group_expand_menu_label(collapsed); }

std::vector<MenuItem> service_action_menu_items(std::span<const ServiceActionEntry> actions,
                                                std::span<const std::string> enabled_ids) {
  std::vector<MenuItem> items;
  for (const ServiceActionEntry& a : actions) {
    // Both conditions must hold, and the order of enabled_ids does not matter: actions a, b, c
    // with b not applying and enabled ids c, a give a, then c. All entries share one action and
    // differ in the id passed as target.
    if (!a.applies || std::ranges::find(enabled_ids, a.id) == enabled_ids.end()) continue;
    MenuItem entry;
    entry.label = a.name;  // shown as plain text
    entry.action = "win.run-service-action";
    entry.target = MenuItem::make_parameter(g_variant_new_string(a.id.c_str()));
    entry.glyph = "Apps";
    items.push_back(std::move(entry));
  }
  return items;
}

void insert_menu_extras(std::vector<MenuItem>& menu, std::vector<MenuItem> extras) {
  if (extras.empty()) return;
  // Searches from the end, so the last match wins. Separators and entries with an app action are
  // passed over.
  auto last_running = [&](std::string_view id) -> std::optional<std::size_t> {
    for (std::size_t i = menu.size(); i-- > 0;)
      if (!menu[i].separator && !menu[i].app_action() && menu[i].is_window_action(id)) return i;
    return std::nullopt;
  };
  if (auto more = last_running("show-more-options")) {
    std::size_t at = *more;
    // Stepping back over the separator lets it stay between the extras and "Show more options".
    // Open, separator, More with extra X becomes Open, separator, X, separator, More.
    if (at > 0 && menu[at - 1].separator) --at;
    std::vector<MenuItem> block;
    block.push_back(MenuItem::make_separator());
    for (MenuItem& e : extras) block.push_back(std::move(e));
    menu.insert(menu.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    return;
  }
  if (auto properties = last_running("properties")) {
    std::vector<MenuItem> block;
    const std::size_t at = *properties;
    // A separator already above "Properties" is reused: Open, separator, Properties with extra X
    // becomes Open, separator, X, separator, Properties. Open, Properties gives the same result,
    // with both separators new.
    if (!(at > 0 && menu[at - 1].separator)) block.push_back(MenuItem::make_separator());
    for (MenuItem& e : extras) block.push_back(std::move(e));
    block.push_back(MenuItem::make_separator());
    menu.insert(menu.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    return;
  }
  for (MenuItem& e : extras) menu.push_back(std::move(e));
}

void show_context_menu(TwMenuPopover* popover, std::vector<MenuItem> items,
                       std::vector<MenuItem> strip, const ContextMenuRequest& request) {
  // Has to come before the popup, which can move the focus into the menu.
  remember_opened_focus(popover);
  MenuPopover& menu = MenuPopover::of(popover);
  if (!request.compact) {
    items = classic_menu_items(items);
    // The classic look has no strip, so what the builder put there is dropped.
    strip.clear();
  }
  menu.set_legacy(!request.compact, request.keyboard);
  menu.set_items(std::move(items));
  menu.set_styled_items(request.compact, std::move(strip));
  menu.popup_at_rect(request.rect, request.keyboard);
}

}  // namespace tw
