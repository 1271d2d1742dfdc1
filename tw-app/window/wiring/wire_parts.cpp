/*
 * Connects the signals of a window's parts, and of the skin, app context and search cache, to the
 * functions that act on that window. One state record hangs on the window's GObject data; handlers
 * look it up through a weak reference, so a late signal finds either a live window or nothing.
 * Signals of the parts stay connected as long as the part that emits them. Those on the shared
 * objects have their handler ids kept, so that unwire_parts can disconnect them and then drop the
 * references. Before wire_parts has run there is no record, and the accessors answer with zero or
 * defaults.
 */
#include "tw-app/window/wiring/wire_parts.hpp"

#include <cmath>
#include <limits>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/search/info_strip.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/navigation/typed_address.hpp"
#include "tw-app/window/width_classes/text_scale_layout.hpp"
#include "tw-app/window/pane_pool/pane_join.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

constexpr const char* kWiringKey = "tw-window-wiring";

// The window's GObject data owns this record and frees it through the function given in
// wire_parts. A handler id of 0 means not connected, which GObject never uses as a real id.
struct Wiring {
  GObject* skin = nullptr;  // strong while connected
  gulong appearance_handler = 0;
  gulong text_size_handler = 0;
  SearchChoices search;
  // True while an input method is composing text in the search entry; the arrow keys then belong
  // to the input method.
  bool preedit = false;
  GObject* context = nullptr;  // strong while connected
  gulong layout_reset_handler = 0;
  gulong folder_views_handler = 0;
  GObject* search_cache = nullptr;  // strong while connected
  gulong cache_status_handler = 0;
  gulong cache_contents_handler = 0;
  int cache_contents_changes = 0;
};

// Null before wire_parts has attached the record and after the window's data is cleared, so
// callers test the result.
Wiring* wiring_of(BrowserWindow& window) {
  return static_cast<Wiring*>(g_object_get_data(G_OBJECT(window.widget()), kWiringKey));
}

// A weak hold on the window for closures on parts and shared objects.
struct WeakWindow {
  // GObject remembers the address of a GWeakRef, so this must not be copied or moved in memory;
  // that is why each closure gets its own heap object.
  GWeakRef ref;
  explicit WeakWindow(TwBrowserWindow* window) { g_weak_ref_init(&ref, window); }
  ~WeakWindow() { g_weak_ref_clear(&ref); }
  // g_weak_ref_get returns a new strong reference or null. The Ref takes that reference over,
  // which keeps the window alive until the handler returns.
  Ref<TwBrowserWindow> get() { return Ref<TwBrowserWindow>::adopt(static_cast<TwBrowserWindow*>(g_weak_ref_get(&ref))); }
};

// Runs when the closure is released, either by a disconnect or because the emitting object is
// gone.
void free_weak(gpointer data, GClosure*) { delete static_cast<WeakWindow*>(data); }

// The callback has to be a plain function pointer, hence the unary plus on the captureless
// lambdas. The WeakWindow arrives as its last argument.
template <typename Callback>
gulong connect_weak(gpointer instance, const char* signal, TwBrowserWindow* window, Callback callback) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(callback), new WeakWindow(window), free_weak,
                               GConnectFlags{});
}

// The search box's handlers say so when their window has gone.
Ref<TwBrowserWindow> box_window(gpointer data) {
  Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get();
  if (!window) g_debug("Failed to upgrade `window`");
  return window;
}

// Hands the strong reference out through the parameter because the returned record belongs to the
// window: it stays valid only while the caller keeps that reference. Null means either no window
// or no record.
Wiring* live_wiring(gpointer data, Ref<TwBrowserWindow>& window) {
  window = static_cast<WeakWindow*>(data)->get();
  return window ? wiring_of(BrowserWindow::of(window.get())) : nullptr;
}

void wire_search(BrowserWindow& window) {
  TwBrowserWindow* widget = window.widget();
  const BrowserWindowParts& parts = window.parts();
  GtkSearchEntry* search = SearchBox::entry(parts.search_box);
  connect_weak(search, "stop-search", widget, +[](GtkSearchEntry* entry, gpointer data) {
    Ref<TwBrowserWindow> window = box_window(data);
    if (!window) return;
    // Escape works in two stages: the first press empties the box, and with the box already empty
    // the next one leaves it. Setting the text emits "changed", so the filter follows without a
    // call here.
    if (*gtk_editable_get_text(GTK_EDITABLE(entry)) != '\0') gtk_editable_set_text(GTK_EDITABLE(entry), "");
    else search_box_leaves_to_items(BrowserWindow::of(window.get()));
  });
  // Typed text filters the shown folder at once, and changes what may be added or pasted here.
  connect_weak(search, "changed", widget, +[](GtkEditable*, gpointer data) {
    if (Ref<TwBrowserWindow> window = box_window(data)) {
      set_search_text(BrowserWindow::of(window.get()));
      BrowserWindow::of(window.get()).schedule_action_state_update();
    }
  });
  // Search results show flat: the active pane's folders stop expanding while text is searched.
  connect_weak(search, "search-changed", widget, +[](GtkSearchEntry*, gpointer data) {
    // GtkSearchEntry holds this signal back for a short delay after typing, unlike "changed", so
    // the search runs after a pause and not for each letter.
    if (Ref<TwBrowserWindow> window = box_window(data)) {
      apply_folder_expanding(BrowserWindow::of(window.get()));
      run_box_search(BrowserWindow::of(window.get()));
    }
  });
  connect_weak(search, "activate", widget, +[](GtkSearchEntry*, gpointer data) {
    if (Ref<TwBrowserWindow> window = box_window(data))
      search_box_leaves_to_items(BrowserWindow::of(window.get()));
  });
  // The entry edits through an inner GtkText, and pre-edit text is announced by that widget alone.
  // The type test also covers a null delegate.
  GtkEditable* delegate = gtk_editable_get_delegate(GTK_EDITABLE(search));
  if (GTK_IS_TEXT(delegate)) {
    connect_weak(delegate, "preedit-changed", widget, +[](GtkText*, const char* text, gpointer data) {
      Ref<TwBrowserWindow> window;
      if (Wiring* w = live_wiring(data, window)) w->preedit = text != nullptr && *text != '\0';
    });
  }
  GtkEventController* keys = gtk_event_controller_key_new();
  // Capture runs from the outer widget inwards, so this controller sees the arrow keys before the
  // inner text widget can use them.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect_weak(keys, "key-pressed", widget,
               +[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
                 Ref<TwBrowserWindow> window;
                 Wiring* w = live_wiring(data, window);
                 // FALSE passes the key on to the entry as usual; TRUE below ends its handling, so
                 // that one press does not act in both places.
                 if (w == nullptr || !search_key_goes_to_items(keyval, state, w->preedit)) return FALSE;
                 focus_items_from_search(BrowserWindow::of(window.get()), true);
                 return TRUE;
               });
  // The widget takes ownership of the controller, so there is nothing to unref here.
  gtk_widget_add_controller(GTK_WIDGET(search), keys);

  connect_weak(parts.search_strip, "scope-changed", widget, +[](TwSearchInfoStrip* strip, gpointer data) {
    Ref<TwBrowserWindow> window;
    Wiring* w = live_wiring(data, window);
    if (w == nullptr) return;
    // Any position other than 1 is read as 0, so the stored scope has just these two values.
    const guint scope = SearchInfoStrip::scope_position(strip) == 1 ? 1 : 0;
    // A repeated signal with the same scope stops before the counter: positions 0, 1, 1, 0 from a
    // fresh window count as two changes.
    if (scope == w->search.scope) return;
    // Stored before the call below, so that code reading search_choices from within it already
    // sees the new scope.
    w->search.scope = scope;
    ++w->search.scope_changes;
    set_search_all_cached(BrowserWindow::of(window.get()), scope == 1);
  });
  connect_weak(parts.search_strip, "options-changed", widget, +[](TwSearchInfoStrip* strip, gpointer data) {
    Ref<TwBrowserWindow> window;
    Wiring* w = live_wiring(data, window);
    if (w == nullptr) return;
    // There is no test for an equal value as there is for the scope: the strip's other options may
    // have changed while this one stayed, so each signal is counted and applied.
    w->search.search_in = SearchInfoStrip::search_in_position(strip) == 1 ? 1 : 0;
    ++w->search.option_changes;
    apply_search_options(BrowserWindow::of(window.get()), w->search.search_in == 1, SearchInfoStrip::options(strip));
  });
  connect_weak(parts.search_strip, "clear-requested", widget, +[](TwSearchInfoStrip*, gpointer data) {
    if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get())
      gtk_editable_set_text(GTK_EDITABLE(SearchBox::entry(BrowserWindow::of(window.get()).parts().search_box)), "");
  });
}

// Ctrl+wheel over a pane: each pane keeps its own remainder.
struct PaneZoom {
  WeakWindow window;
  // The part of a step not yet used, strictly between -1 and 1 after each call of zoom_steps.
  double accumulator = 0;
  explicit PaneZoom(TwBrowserWindow* w) : window(w) {}
};

void wire_pane_zoom(BrowserWindow& window) {
  wire_every_pane(window, [](BrowserWindow& window, TwFolderPane* pane) {
    GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
    // Taken in the capture phase so that the pane's own scrolling does not get the event first.
    gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
    g_signal_connect_data(
        scroll, "scroll",
        G_CALLBACK(+[](GtkEventControllerScroll* controller, double, double dy, gpointer data) -> gboolean {
          auto* zoom = static_cast<PaneZoom*>(data);
          const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
          if ((state & GDK_CONTROL_MASK) == 0) {
            // A turn without Ctrl drops the remainder, so half a step left from one zoom does not
            // count towards a later one. FALSE lets the pane scroll normally.
            zoom->accumulator = 0;
            return FALSE;
          }
          const bool pixels = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
          const int steps = zoom_steps(zoom->accumulator, dy, pixels);
          Ref<TwBrowserWindow> window = zoom->window.get();
          // With Ctrl held the event is consumed even when no window or no whole step results;
          // otherwise the content would scroll between two zoom steps.
          if (!window) return TRUE;
          BrowserWindow& w = BrowserWindow::of(window.get());
          // The pane under the pointer is the one that zooms.
          GtkWidget* pane = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
          // A pane that is not below the end column counts as the start side, which also covers a
          // window without a split.
          const bool end = gtk_widget_is_ancestor(pane, GTK_WIDGET(w.parts().end_pane_column));
          // Has to come before the step, because step_view_size works on the active pane. It
          // happens even when the scroll has not yet made a whole step.
          activate_split_side(w, end ? PaneSide::End : PaneSide::Start);
          if (steps != 0) step_view_size(w, steps);
          return TRUE;
        }),
        new PaneZoom(window.widget()), +[](gpointer data, GClosure*) { delete static_cast<PaneZoom*>(data); },
        GConnectFlags{});
    gtk_widget_add_controller(GTK_WIDGET(pane), scroll);
  });
}

// The property notifies on both gaining and losing activity; only gaining goes on. It is a named
// function because unwire_parts disconnects it by its address.
void on_active_changed(GtkWindow* w, GParamSpec*, gpointer) {
  if (!gtk_window_is_active(w)) return;
  TwAppContext* context = BrowserWindow::of(TW_BROWSER_WINDOW(w)).context();
  if (context != nullptr && AppContext::of(context).search_cache) AppContext::of(context).search_cache->request_refresh(false);
}

// Without a context nothing here is connected, the pointers stay null and the ids 0, and
// unwire_parts skips them.
void wire_context(BrowserWindow& window, Wiring& wiring) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  TwBrowserWindow* widget = window.widget();
  // The window's own signal: a window that becomes active asks the search cache to refresh.
  g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
  TwSkin* skin = AppContext::of(context).skin();
  // The strong reference guarantees that the object still exists when unwire_parts disconnects the
  // stored ids from it. The context and the cache are held for the same reason.
  wiring.skin = G_OBJECT(g_object_ref(skin));
  wiring.appearance_handler = connect_weak(skin, "appearance-changed", widget, +[](TwSkin*, gpointer data) {
    if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get())
      update_appearance_button(BrowserWindow::of(window.get()));
  });
  wiring.text_size_handler = connect_weak(skin, "text-size-changed", widget, +[](TwSkin*, gpointer data) {
    if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get()) follow_text_size(BrowserWindow::of(window.get()));
  });
  wiring.context = G_OBJECT(g_object_ref(context));
  wiring.layout_reset_handler = connect_weak(context, "layout-reset", widget, +[](TwAppContext*, gpointer data) {
    if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get())
      apply_text_scale_layout(BrowserWindow::of(window.get()), StoredWidths::Forgotten);
  });
  wiring.folder_views_handler = connect_weak(context, "folder-views-changed", widget, +[](TwAppContext*, gpointer data) {
    if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get()) reapply_folder_views(BrowserWindow::of(window.get()));
  });
  // The signal reports later changes only, so the button's first state is set by hand.
  update_appearance_button(window);
  if (const auto& cache = AppContext::of(context).search_cache) {
    wiring.search_cache = G_OBJECT(g_object_ref(cache->object()));
    wiring.cache_status_handler = connect_weak(cache->object(), "status-changed", widget, +[](TwSearchCache*, gpointer data) {
      if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get()) {
        sync_cache_folder_action(BrowserWindow::of(window.get()));
        BrowserWindow::of(window.get()).refresh_settings_tab();
      }
    });
    // A shown search is checked again: its road may have changed, cached results are refreshed.
    wiring.cache_contents_handler = connect_weak(cache->object(), "contents-changed", widget, +[](TwSearchCache*, gpointer data) {
      Ref<TwBrowserWindow> window;
      Wiring* w = live_wiring(data, window);
      if (w == nullptr) return;
      // Counted for each signal, whether or not a search is being shown.
      ++w->cache_contents_changes;
      run_search(BrowserWindow::of(window.get()));
    });
  }
}

}  // namespace

// Any choice other than 1 or 2 reads as the system's, and only then does dark matter.
// Untranslated, choice 0 with dark true gives "Appearance: System (Dark). Click to change.", while
// choice 2 gives "Appearance: dark. Click to change." whatever dark is.
std::string appearance_tooltip_text(int choice, bool dark) {
  std::string shown;
  if (choice == 1) shown = "light";
  else if (choice == 2) shown = "dark";
  else shown = translate_format("System ({current})", {{"current", translate(dark ? "Dark" : "Light")}});
  return translate_format("Appearance: {shown}. Click to change.", {{"shown", shown}});
}

void update_appearance_button(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  const Skin& skin = Skin::of(AppContext::of(context).skin());
  TwCommandBar* bar = window.parts().command_bar;
  // The button's look follows whether the skin is dark right now, while the tooltip names the
  // preference; under the system choice these are two different facts.
  CommandBar::set_appearance_look(bar, skin.dark());
  const std::string tip = appearance_tooltip_text(skin.theme_preference(), skin.dark());
  tw::set_tooltip_text(GTK_WIDGET(CommandBar::appearance_button(bar)), tip.c_str());
  window.set_action_state(WindowAction::Theme, g_variant_new_string(skin.theme_choice()));
}

bool search_key_goes_to_items(guint keyval, GdkModifierType state, bool preedit) {
  // Caps Lock and Num Lock are not in this mask, so a lock left on does not stop the arrows from
  // working.
  constexpr auto kHeld =
      GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);
  if ((state & kHeld) != 0 || preedit) return false;
  switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down:
    // GDK reports these keypad forms when Num Lock is off; with it on, the same keys arrive as
    // digits and stay in the entry.
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
    case GDK_KEY_KP_Page_Up:
    case GDK_KEY_KP_Page_Down: return true;
    default: return false;
  }
}

void step_view_size(BrowserWindow& window, int steps) { set_view_mode_action(window, steps); }

int search_cache_contents_changes(BrowserWindow& window) {
  Wiring* wiring = wiring_of(window);
  return wiring != nullptr ? wiring->cache_contents_changes : 0;
}

// Returns a reference into the window's record, so it shows later changes and must not outlive the
// window. A window without a record gets the shared defaults.
const SearchChoices& search_choices(BrowserWindow& window) {
  static const SearchChoices none;
  Wiring* wiring = wiring_of(window);
  return wiring != nullptr ? wiring->search : none;
}

// Two upward scrolls of 30 pixels, dy -30 each: the first gives a total of 0.6, so 0 steps with
// 0.6 kept; the second gives 1.2, so 1 step with 0.2 kept.
int zoom_steps(double& accumulator, double dy, bool surface_pixels) {
  const double delta = surface_pixels ? dy / 50.0 : dy;
  const double total = accumulator - delta;
  // Rounds towards zero so that both directions behave alike: -1.2 gives -1 step and keeps -0.2,
  // where rounding down would give -2.
  const double whole = std::trunc(total);
  accumulator = total - whole;
  return saturated_int(whole);
}

// Meant to run once for a window: a second call would replace the record and connect the parts'
// signals again.
void wire_parts(BrowserWindow& window) {
  TwBrowserWindow* widget = window.widget();
  const BrowserWindowParts& parts = window.parts();
  auto* wiring = new Wiring;
  // Attached before any signal is connected, so that handlers can find it. The release function
  // drops whatever references unwire_parts has not already cleared to null.
  g_object_set_data_full(G_OBJECT(widget), kWiringKey, wiring, +[](gpointer data) {
    auto* w = static_cast<Wiring*>(data);
    if (w->skin != nullptr) g_object_unref(w->skin);
    if (w->context != nullptr) g_object_unref(w->context);
    if (w->search_cache != nullptr) g_object_unref(w->search_cache);
    delete w;
  });
  wire_search(window);
  wire_pane_zoom(window);
  connect_weak(AddressBar::entry(parts.address_bar), "activate", widget, +[](GtkEntry* entry, gpointer data) {
    if (Ref<TwBrowserWindow> window = static_cast<WeakWindow*>(data)->get())
      open_typed_address(BrowserWindow::of(window.get()), gtk_editable_get_text(GTK_EDITABLE(entry)), false);
  });
  wire_context(window, *wiring);
}

// The record itself stays attached, so search_choices and the change counter still answer
// afterwards. A second call finds null objects and zero ids and does nothing more.
void unwire_parts(BrowserWindow& window) {
  Wiring* wiring = wiring_of(window);
  if (wiring == nullptr) return;
  // Matches on both function and data, so the null here has to equal the data given when
  // connecting.
  g_signal_handlers_disconnect_by_func(window.widget(), reinterpret_cast<gpointer>(on_active_changed), nullptr);
  for (auto [object, handler] : {std::pair{wiring->skin, &wiring->appearance_handler},
                                 std::pair{wiring->skin, &wiring->text_size_handler},
                                 std::pair{wiring->context, &wiring->layout_reset_handler},
                                 std::pair{wiring->context, &wiring->folder_views_handler},
                                 std::pair{wiring->search_cache, &wiring->cache_status_handler},
                                 std::pair{wiring->search_cache, &wiring->cache_contents_handler}}) {
    // Disconnecting also releases the closure and with it the WeakWindow it owned.
    if (object != nullptr && *handler != 0) g_signal_handler_disconnect(object, *handler);
    *handler = 0;
  }
  // Only after the loop, since an id can be disconnected only from an object that still exists.
  // Clearing to null keeps the record's release function from dropping the same reference twice.
  g_clear_object(&wiring->skin);
  g_clear_object(&wiring->context);
  g_clear_object(&wiring->search_cache);
}

}  // namespace tw
