/*
 * Builds the tabbed properties dialog window as a GTK window subclass whose state sits in one
 * `Frame`, which the static `PropertiesWindow` functions reach through `frame_of`. Pages live in a
 * notebook with hidden tabs, and a separate strip of toggle buttons mirrors it: a button press
 * switches the page, and the page switch marks the button, so button order must equal page order.
 * OK and Apply run the registered change probes one after another, and a close asked for meanwhile
 * is put off until the run ends. The height limit is taken from the monitor of the parent or
 * browser window at realize time, and pages that turn out too tall are then moved into a scroller.
 */
#include "tw-app/properties/properties_window.hpp"

#include <array>
#include <utility>
#include <vector>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/fixed_width.hpp"
#include "tw-app/properties/tab_rows.hpp"
#include "tw-app/resize_edges/resize_edges.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/shortcuts/default_tables.hpp"
#include "tw-app/shortcuts/shortcut_registry.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// Indexed by the numeric value of `PropertiesTab`, so the order here must follow that enum. The
// strings are the names `select_tab` looks for among the pages.
constexpr std::array<const char*, 9> kPageNames = {"general", "shortcut", "hardware", "sharing", "security",
                                                   "location", "details", "versions", "customize"};
constexpr int kHeaderArtSize = 16;
constexpr int kCloseGlyphSize = 12;
// Taken off the monitor height to get `max_height`: a monitor 1080 high allows 984.
constexpr int kMonitorMargin = 96;
// Two more than `kMonitorMargin`, matching the 2 that `settle_size` takes off `max_height`, so
// both ways to a fixed height agree: a monitor 600 high gives 502 either way.
constexpr int kFixedHeightMargin = 98;
// Upper limit for a fixed height with the title bar counted in; the bar is subtracted before the
// content gets its height.
constexpr int kFixedHeightCap = 520;

// The C++ state of one window. The widget pointers are borrowed from the widget tree, apart from
// `scroller`, and `notebook` also serves as the sign that the window is built and not yet
// disposed.
struct Frame {
  GtkLabel* title = nullptr;
  GtkBox* header_art = nullptr;
  GtkWidget* titlebar = nullptr;
  bool edges = false;
  GtkNotebook* notebook = nullptr;
  GtkBox* tab_area = nullptr;
  TwTabRows* tab_rows = nullptr;
  // Empty once `pages_into_scroller` has handed it to the tab area, so it also tells whether the
  // move is still to come.
  Ref<GtkScrolledWindow> scroller;  // held while it has no parent
  PropertiesWindow::Buttons buttons;
  WeakObject<GtkWindow> browser;
  std::vector<GtkToggleButton*> tab_buttons;
  // Set in realize; stays empty when no monitor could be found, and then no fitting to the screen
  // takes place.
  std::optional<int> max_height;
  // Shared pointers, so an apply run can work on its own copy of the list while probes are added
  // to this one.
  std::vector<std::shared_ptr<ChangeProbe>> probes;
  // How many probes at the end of `probes` must stay behind the ordinary ones.
  std::size_t trailing_probes = 0;
  std::vector<Cancellation> cancellations;
  std::vector<std::function<void()>> close_handlers;
  std::vector<std::function<void()>> after_apply_handlers;
  std::vector<std::function<void(const std::string&)>> refresh_handlers;
  std::optional<int> fixed_width;
  bool always_show_tabs = false;
  // A close or OK that arrived during an apply run. `finish_apply_run` consumes it and acts on it
  // only when the run succeeded.
  bool close_pending = false;
  bool applying = false;
  // Set by the first close request that is not put off, and not reset afterwards.
  bool closing = false;
  bool first_map = false;
  std::uint8_t kind = 0;
  // Source id of the pending fit, 0 when none is queued.
  guint fit_idle = 0;
};

}  // namespace
}  // namespace tw

// GObject allocates this as raw memory and runs no C++ constructor, so `frame` is built in init
// and destroyed in finalize by hand. The parent instance must stay the first member.
struct _TwPropertiesWindow {
  GtkWindow parent_instance;
  tw::Frame frame;
};

G_DEFINE_FINAL_TYPE(TwPropertiesWindow, tw_properties_window, GTK_TYPE_WINDOW)

namespace tw {
namespace {

// Null for other windows, and once the window is disposed.
Frame* frame_of(GtkWindow* window) {
  if (window == nullptr || !TW_IS_PROPERTIES_WINDOW(window)) return nullptr;
  Frame* f = &TW_PROPERTIES_WINDOW(window)->frame;
  // Dispose clears `notebook` while the object may still be referenced, so late callbacks get null
  // here instead of widgets that are gone.
  return f->notebook != nullptr ? f : nullptr;
}

// Gives -1 for an empty notebook, which is why several callers clamp it to 0.
int current_page(const Frame& f) { return gtk_notebook_get_current_page(f.notebook); }

// A strip with a single tab stays hidden unless `show_tabs_always` was called; with no tabs it is
// hidden in either case.
void update_tab_rows_visibility(Frame& f) {
  const std::size_t n = f.tab_buttons.size();
  gtk_widget_set_visible(GTK_WIDGET(f.tab_rows), n >= 2 || (n == 1 && f.always_show_tabs));
}

// A probe without a `has_changes` function counts as unchanged.
bool any_probe_changes(const Frame& f) {
  for (const auto& probe : f.probes)
    if (probe->has_changes && probe->has_changes()) return true;
  return false;
}

// Callers find out whether the focus is in the strip before switching, so focus follows the new
// tab only if it was on a tab already. The page must change first because `focus_current_tab`
// reads the current page.
void switch_to(GtkWindow* window, Frame& f, int index, bool focus_after) {
  gtk_notebook_set_current_page(f.notebook, index);
  if (focus_after) PropertiesWindow::focus_current_tab(window);
}

// Next (+1) or previous (-1) tab; Control+Page_Down and Up belong to the extra keys.
gboolean step_tab(GtkWidget* widget, GVariant* args, gpointer) {
  auto* window = GTK_WINDOW(widget);
  Frame* f = frame_of(window);
  if (f == nullptr) return FALSE;
  int direction = 0;
  const char* accel = nullptr;
  // The `&s` format borrows the string from `args`, so `accel` is not freed and is valid only as
  // long as `args` is.
  g_variant_get(args, "(i&s)", &direction, &accel);
  // FALSE leaves the key unhandled, so it travels on to other widgets when the extra shortcuts are
  // switched off.
  if (!ShortcutRegistry::extra_keyboard_shortcuts() && is_extra_key(accel)) return FALSE;
  const int n = static_cast<int>(f->tab_buttons.size());
  if (n >= 2) {
    const bool in_tabs = PropertiesWindow::focus_in_tabs(window);
    const int now = std::max(current_page(*f), 0);
    // The remainder of a negative number is negative in C++, hence the second step: with 3 tabs,
    // going back from 0 gives (-1 % 3 + 3) % 3 = 2.
    switch_to(window, *f, ((now + direction) % n + n) % n, in_tabs);
  }
  // The key counts as handled even with fewer than two tabs, so it does not reach the page
  // content.
  return TRUE;
}

gboolean digit_tab(GtkWidget* widget, GVariant* args, gpointer) {
  auto* window = GTK_WINDOW(widget);
  Frame* f = frame_of(window);
  if (f == nullptr) return FALSE;
  const int index = g_variant_get_int32(args);
  // A digit beyond the last tab does nothing, yet the key is still consumed: Control+9 with 4 tabs
  // arrives as index 8 and is dropped.
  if (index < static_cast<int>(f->tab_buttons.size())) {
    const bool in_tabs = PropertiesWindow::focus_in_tabs(window);
    switch_to(window, *f, index, in_tabs);
  }
  return TRUE;
}

void add_tab_shortcut(GtkShortcutController* controller, const char* accel, int direction) {
  GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel);
  if (trigger == nullptr) return;
  // The shortcut takes over both the trigger and the action, and the controller below takes over
  // the shortcut, so nothing is released here.
  GtkShortcut* shortcut = gtk_shortcut_new(trigger, gtk_callback_action_new(step_tab, nullptr, nullptr));
  // The accelerator travels with the direction because `step_tab` has to know which key was
  // pressed to tell the extra keys apart.
  gtk_shortcut_set_arguments(shortcut, g_variant_new("(is)", direction, accel));
  gtk_shortcut_controller_add_shortcut(controller, shortcut);
}

void install_shortcuts(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  // Escape alone closes the window.
  gtk_widget_add_controller(widget, escape_shortcut_controller());
  gtk_widget_add_controller(widget, f4_shortcut_controller());

  GtkEventController* refresh = gtk_shortcut_controller_new();
  // In the capture phase the window sees the key before the focused widget does, so an entry or
  // list in a page cannot take it first.
  gtk_event_controller_set_propagation_phase(refresh, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(refresh),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_F5, GdkModifierType(0)),
                       gtk_callback_action_new(
                           +[](GtkWidget* w, GVariant*, gpointer) -> gboolean {
                             Frame* f = frame_of(GTK_WINDOW(w));
                             if (f == nullptr) return FALSE;
                             const std::string name = PropertiesWindow::current_tab_name(GTK_WINDOW(w)).value_or("");
                             // Iterating over a copy lets a handler register further handlers
                             // without invalidating the loop.
                             const auto handlers = f->refresh_handlers;
                             for (const auto& handler : handlers) handler(name);
                             return TRUE;
                           },
                           nullptr, nullptr)));
  gtk_widget_add_controller(widget, refresh);

  GtkEventController* tabs = gtk_shortcut_controller_new();
  // Captured as well, so that a focused widget with its own use for Control+Tab or
  // Control+Page_Down does not swallow the tab switch.
  gtk_event_controller_set_propagation_phase(tabs, GTK_PHASE_CAPTURE);
  auto* controller = GTK_SHORTCUT_CONTROLLER(tabs);
  for (const char* accel : {"<Primary>Tab", "<Primary>Page_Down"}) add_tab_shortcut(controller, accel, 1);
  // Shift+Tab may be reported as ISO_Left_Tab or as plain Tab with Shift, depending on platform
  // and layout, so both spellings are registered.
  for (const char* accel : {"<Primary><Shift>ISO_Left_Tab", "<Primary><Shift>Tab", "<Primary>Page_Up"})
    add_tab_shortcut(controller, accel, -1);
  for (int digit = 1; digit <= 9; ++digit) {
    // Digit key values are consecutive, so adding the digit gives its key; Control+1 carries index
    // 0 and Control+9 index 8.
    GtkShortcut* shortcut = gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_0 + digit, GDK_CONTROL_MASK),
                                             gtk_callback_action_new(digit_tab, nullptr, nullptr));
    gtk_shortcut_set_arguments(shortcut, g_variant_new_int32(digit - 1));
    gtk_shortcut_controller_add_shortcut(controller, shortcut);
  }
  gtk_widget_add_controller(widget, tabs);
  install_text_size_shortcuts(window);
}

GtkButton* footer_button(GtkBox* footer, const char* label) {
  GtkButton* button = GTK_BUTTON(gtk_button_new_with_label(translate(label).c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(button), "properties-button");
  gtk_box_append(footer, GTK_WIDGET(button));
  return button;
}

// Runs for the button switched on and for the one its group switches off. Only the active one
// selects a page; setting the page that is already current does nothing, which stops the signals
// from echoing between strip and notebook.
void on_tab_toggled(GtkToggleButton* button, gpointer data) {
  auto* window = GTK_WINDOW(data);
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  if (gtk_toggle_button_get_active(button)) {
    const auto at = std::find(f->tab_buttons.begin(), f->tab_buttons.end(), button);
    if (at != f->tab_buttons.end()) gtk_notebook_set_current_page(f->notebook, int(at - f->tab_buttons.begin()));
    return;
  }
  // A single tab cannot be switched off.
  if (f->tab_buttons.size() == 1) gtk_toggle_button_set_active(button, TRUE);
}

// The page must already be in the notebook: the button goes to the end of `tab_buttons`, and its
// position there is taken as the page index.
void add_tab_button(GtkWindow* window, Frame& f, std::string_view title, GtkWidget* page) {
  auto* button = GTK_TOGGLE_BUTTON(g_object_new(GTK_TYPE_TOGGLE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_TAB,
                                                "label", std::string(title).c_str(), "focus-on-click", FALSE,
                                                nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(button), "properties-tab");
  // Grouping with the first button makes the strip exclusive, so activating one button clears the
  // previous one.
  if (!f.tab_buttons.empty()) gtk_toggle_button_set_group(button, f.tab_buttons.front());
  // The window is passed as a bare pointer; dispose disconnects these handlers by that same
  // pointer.
  g_signal_connect(button, "toggled", G_CALLBACK(on_tab_toggled), window);
  g_signal_connect_swapped(button, "clicked", G_CALLBACK(+[](GtkWindow* w) { PropertiesWindow::focus_current_tab(w); }),
                           window);
  // The null ends the list of labelling widgets and the -1 ends the list of relations; both are
  // needed.
  gtk_accessible_update_relation(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_RELATION_LABELLED_BY, button, nullptr, -1);
  TabRows::append(f.tab_rows, GTK_WIDGET(button));
  f.tab_buttons.push_back(button);
  update_tab_rows_visibility(f);
  // The first page can become current while it is being appended, before its button exists, so the
  // mark has to be set once more here.
  PropertiesWindow::mark_current_tab(window, std::max(current_page(f), 0));
}

// Moves the notebook into the page scroller; null when the pages are not in a box any more.
GtkScrolledWindow* pages_into_scroller(Frame& f) {
  // An empty `scroller` means the move has been made already, so calling this again is harmless.
  if (!f.scroller) return nullptr;
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(f.notebook));
  if (parent == nullptr || !GTK_IS_BOX(parent)) return nullptr;
  GtkScrolledWindow* scroller = f.scroller.get();
  // Removing the notebook drops the box's reference; without this extra one it would be destroyed
  // before the scroller takes it.
  g_object_ref(f.notebook);
  gtk_box_remove(GTK_BOX(parent), GTK_WIDGET(f.notebook));
  gtk_scrolled_window_set_child(scroller, GTK_WIDGET(f.notebook));
  g_object_unref(f.notebook);
  // Appending puts the scroller after the tab strip, in the place the notebook had.
  gtk_box_append(GTK_BOX(parent), GTK_WIDGET(scroller));
  // The box holds the scroller now, so the window gives up its own reference, and the returned
  // pointer is borrowed.
  f.scroller = {};
  return scroller;
}

// Natural height of the title bar with no width constraint. Content heights leave it out, so
// callers subtract it from heights that cover the whole window.
int title_bar_height(const Frame& f) {
  int bar = 0;
  gtk_widget_measure(f.titlebar, GTK_ORIENTATION_VERTICAL, -1, nullptr, &bar, nullptr, nullptr);
  return bar;
}

// Works once per window at most: after the first move `pages_into_scroller` returns null and this
// ends early.
void fit_tall_content(GtkWindow* window) {
  Frame* f = frame_of(window);
  if (f == nullptr || !f->max_height) return;
  GtkScrolledWindow* scroller = pages_into_scroller(*f);
  if (scroller == nullptr) return;
  fit_dialog_scroller(window, scroller, *f->max_height);
  // Raising the minimum to the maximum makes the scroller ask for that height whatever its pages
  // need.
  gtk_scrolled_window_set_min_content_height(scroller, gtk_scrolled_window_get_max_content_height(scroller));
}

// Ends an apply run: frees the buttons, tells the listeners, then closes or shows the error, and
// calls `done` last. If the window has been disposed meanwhile, `done` is not called.
void finish_apply_run(GtkWindow* window, ApplyOutcome outcome, const std::function<void(ApplyOutcome)>& done) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  // Must be cleared before anything below, because a close request made while it is set would only
  // be put off again.
  f->applying = false;
  PropertiesWindow::set_buttons_sensitive(window, true);
  // Copied so that a handler may add another one while the loop runs.
  const auto handlers = f->after_apply_handlers;
  for (const auto& handler : handlers) handler();
  // Taken and reset whatever the outcome, so a failed run leaves the window open and the old close
  // request does not fire after a later run.
  const bool close_pending = std::exchange(f->close_pending, false);
  PropertiesWindow::update_apply_button(window);
  if (outcome) {
    if (close_pending) gtk_window_close(window);
  } else if (!outcome.error().empty()) {
    PropertiesWindow::show_error(window, outcome.error());
  }
  // Called after the window may have closed itself, so the callback must not count on it still
  // being open.
  if (done) done(std::move(outcome));
}

// Goes through the probes from `index` on, applies the next changed one and continues from its
// callback. Only a weak reference is kept between steps, so a running apply does not keep the
// window alive. With A unchanged and B and C changed, a run started at 0 skips to 1, applies B,
// and resumes at 2 for C.
void run_probes(WeakObject<GtkWindow> weak, std::shared_ptr<std::vector<std::shared_ptr<ChangeProbe>>> probes,
                std::size_t index, std::function<void(ApplyOutcome)> done) {
  Ref<GtkWindow> window = weak.lock();
  if (!window) return g_debug("Failed to upgrade `window`");
  while (index < probes->size() && !((*probes)[index]->has_changes && (*probes)[index]->has_changes())) ++index;
  if (index >= probes->size() || !(*probes)[index]->apply)
    return finish_apply_run(window.get(), {}, done);
  // This reference keeps the probe alive while its own `apply` function runs.
  std::shared_ptr<ChangeProbe> probe = (*probes)[index];
  probe->apply([weak, probes, index, done](ApplyOutcome outcome) mutable {
    // The first failure ends the run: steps already applied stay applied, and the later probes are
    // not reached.
    if (!outcome) {
      Ref<GtkWindow> alive = weak.lock();
      if (!alive) return g_debug("Failed to upgrade `window`");
      return finish_apply_run(alive.get(), std::move(outcome), done);
    }
    // Back through the main context, so a step that finished at once does not nest the next.
    auto next = new std::function<void()>([weak, probes, index, done] { run_probes(weak, probes, index + 1, done); });
    // The function object is on the heap because the call returns before it runs; the destroy
    // callback frees it when the source goes away.
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
                      (*static_cast<std::function<void()>*>(data))();
                      return G_SOURCE_REMOVE;
                    },
                    next, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  });
}

// The window has no place on screen yet when this is asked, so the monitor is that of its parent,
// or else of the browser window. Null when neither exists or the one chosen has no surface.
GdkMonitor* monitor_for(GtkWindow* window, Frame& f) {
  GtkWindow* anchor = gtk_window_get_transient_for(window);
  // Declared outside the branch so the browser window stays referenced while `anchor` is in use.
  Ref<GtkWindow> browser;
  if (anchor == nullptr) {
    browser = f.browser.lock();
    anchor = browser.get();
  }
  if (anchor == nullptr) return nullptr;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(anchor));
  if (surface == nullptr) return nullptr;
  return gdk_display_get_monitor_at_surface(gtk_widget_get_display(GTK_WIDGET(anchor)), surface);
}

}  // namespace
}  // namespace tw

using tw::Frame;
using tw::PropertiesWindow;

// Constructs the `Frame` in place, in memory that GObject has allocated; finalize holds the
// matching destructor call.
static void tw_properties_window_init(TwPropertiesWindow* self) { new (&self->frame) Frame(); }

// May run more than once for one object, so each step tolerates having been done before. Clearing
// `notebook` is what makes `frame_of` return null from here on.
static void tw_properties_window_dispose(GObject* object) {
  auto* self = TW_PROPERTIES_WINDOW(object);
  // The queued fit holds a bare pointer to the window and must not outlive it.
  if (self->frame.fit_idle != 0) {
    g_source_remove(self->frame.fit_idle);
    self->frame.fit_idle = 0;
  }
  // Tearing the pages down switches pages; the strip must not follow any more.
  if (self->frame.notebook != nullptr) g_signal_handlers_disconnect_by_data(self->frame.notebook, self);
  for (GtkToggleButton* button : self->frame.tab_buttons) g_signal_handlers_disconnect_by_data(button, self);
  self->frame.tab_buttons.clear();
  self->frame.notebook = nullptr;
  // While the scroller has no parent, tearing down the widget tree does not reach it, so its
  // reference is dropped here.
  self->frame.scroller = {};
  G_OBJECT_CLASS(tw_properties_window_parent_class)->dispose(object);
}

static void tw_properties_window_finalize(GObject* object) {
  // Must come before the parent's finalize, after which the instance memory is no longer ours.
  TW_PROPERTIES_WINDOW(object)->frame.~Frame();
  G_OBJECT_CLASS(tw_properties_window_parent_class)->finalize(object);
}

static void tw_properties_window_constructed(GObject* object) {
  // The parent class goes first, so the window is complete before children are added to it.
  G_OBJECT_CLASS(tw_properties_window_parent_class)->constructed(object);
  auto* window = GTK_WINDOW(object);
  Frame& f = TW_PROPERTIES_WINDOW(object)->frame;
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_default_size(window, PropertiesWindow::kDefaultWidth, -1);
  gtk_window_set_hide_on_close(window, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw-properties");

  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(bar, "tw-titlebar");
  gtk_widget_add_css_class(bar, "properties-titlebar");
  f.header_art = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_set_valign(GTK_WIDGET(f.header_art), GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(GTK_WIDGET(f.header_art), "properties-title-art");
  f.title = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_xalign(f.title, 0);
  gtk_widget_set_hexpand(GTK_WIDGET(f.title), TRUE);
  gtk_label_set_ellipsize(f.title, PANGO_ELLIPSIZE_END);
  // Together with the ellipsis this keeps the title's natural width tiny, so a long title is cut
  // short instead of widening the window; `hexpand` then gives it the free space.
  gtk_label_set_max_width_chars(f.title, 1);
  gtk_widget_add_css_class(GTK_WIDGET(f.title), "properties-title");
  GtkWidget* close = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(close), tw::new_glyph_image("Cancel", tw::kCloseGlyphSize));
  gtk_widget_add_css_class(close, "caption");
  gtk_widget_add_css_class(close, "close");
  gtk_widget_set_focus_on_click(close, FALSE);
  const std::string close_text = tw::translate("Close");
  gtk_widget_set_tooltip_text(close, close_text.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL, close_text.c_str(), -1);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_window_close), window);
  gtk_box_append(GTK_BOX(bar), GTK_WIDGET(f.header_art));
  gtk_box_append(GTK_BOX(bar), GTK_WIDGET(f.title));
  gtk_box_append(GTK_BOX(bar), close);
  // The window handle makes the custom bar behave as a title bar, so the window can be dragged by
  // it.
  f.titlebar = gtk_window_handle_new();
  gtk_window_handle_set_child(GTK_WINDOW_HANDLE(f.titlebar), bar);
  gtk_window_set_titlebar(window, f.titlebar);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  f.tab_area = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(f.tab_area), "properties-tab-area");
  gtk_widget_set_vexpand(GTK_WIDGET(f.tab_area), TRUE);
  f.tab_rows = tw::TabRows::create();
  gtk_widget_add_css_class(GTK_WIDGET(f.tab_rows), "properties-tabs");
  gtk_widget_set_visible(GTK_WIDGET(f.tab_rows), FALSE);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
                     return PropertiesWindow::handle_tab_key(GTK_WINDOW(data), keyval, state);
                   }),
                   window);
  // Attached to the strip and not to the window, so Home, End and the arrows change tabs only
  // while the focus is in the strip.
  gtk_widget_add_controller(GTK_WIDGET(f.tab_rows), keys);
  f.notebook = GTK_NOTEBOOK(gtk_notebook_new());
  gtk_widget_add_css_class(GTK_WIDGET(f.notebook), "properties-notebook");
  gtk_notebook_set_scrollable(f.notebook, FALSE);
  // The notebook's own tabs stay hidden because the strip of toggle buttons takes their place.
  gtk_notebook_set_show_tabs(f.notebook, FALSE);
  gtk_widget_set_vexpand(GTK_WIDGET(f.notebook), TRUE);
  g_signal_connect(f.notebook, "switch-page", G_CALLBACK(+[](GtkNotebook*, GtkWidget*, guint index, gpointer data) {
                     auto* w = GTK_WINDOW(data);
                     Frame* frame = tw::frame_of(w);
                     if (frame == nullptr) return;
                     GtkScrolledWindow* scroller = frame->scroller
                                                       ? frame->scroller.get()
                                                       : GTK_SCROLLED_WINDOW(gtk_widget_get_parent(GTK_WIDGET(frame->notebook)));
                     if (GTK_IS_SCROLLED_WINDOW(scroller))
                       gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(scroller), 0);
                     // The index comes from the signal, since the notebook may still report the
                     // old page while its handlers run.
                     PropertiesWindow::mark_current_tab(w, int(index));
                   }),
                   window);
  gtk_box_append(f.tab_area, GTK_WIDGET(f.tab_rows));
  gtk_box_append(f.tab_area, GTK_WIDGET(f.notebook));
  gtk_box_append(GTK_BOX(column), GTK_WIDGET(f.tab_area));
  // A new widget has a floating reference; sinking it gives the window real ownership while the
  // scroller waits without a parent.
  f.scroller = tw::adopt(GTK_SCROLLED_WINDOW(g_object_ref_sink(gtk_scrolled_window_new())));
  gtk_scrolled_window_set_policy(f.scroller.get(), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(f.scroller.get(), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(f.scroller.get()), TRUE);

  GtkBox* footer = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_add_css_class(GTK_WIDGET(footer), "properties-footer");
  gtk_widget_set_halign(GTK_WIDGET(footer), GTK_ALIGN_END);
  gtk_box_append(GTK_BOX(column), GTK_WIDGET(footer));
  f.buttons.ok = tw::footer_button(footer, "OK");
  f.buttons.cancel = tw::footer_button(footer, "Cancel");
  f.buttons.apply = tw::footer_button(footer, "Apply");
  tw::set_access_key_underlines(GTK_WIDGET(f.buttons.apply), 'a');
  gtk_widget_add_css_class(GTK_WIDGET(f.buttons.ok), "suggested-action");
  // Starts insensitive because no probe exists yet; adding a probe works the state out again.
  gtk_widget_set_sensitive(GTK_WIDGET(f.buttons.apply), FALSE);
  gtk_window_set_default_widget(window, GTK_WIDGET(f.buttons.ok));
  g_signal_connect_swapped(f.buttons.ok, "clicked", G_CALLBACK(+[](GtkWindow* w) { PropertiesWindow::ok(w); }), window);
  // Cancel and the title bar's close button both go through the close request, so they are put off
  // during an apply run like any other close.
  g_signal_connect_swapped(f.buttons.cancel, "clicked", G_CALLBACK(gtk_window_close), window);
  g_signal_connect_swapped(f.buttons.apply, "clicked",
                           G_CALLBACK(+[](GtkWindow* w) { PropertiesWindow::apply_changes(w); }), window);

  // The whole content sits in this wrapper, which is what `fixed_width_child` later finds as the
  // window's child to change width or height.
  gtk_window_set_child(window, GTK_WIDGET(tw::FixedWidth::create(column, PropertiesWindow::kDefaultWidth)));
  tw::install_shortcuts(window);
  gtk_accessible_update_relation(GTK_ACCESSIBLE(window), GTK_ACCESSIBLE_RELATION_LABELLED_BY, f.title, nullptr, -1);
}

static void tw_properties_window_map(GtkWidget* widget) {
  GTK_WIDGET_CLASS(tw_properties_window_parent_class)->map(widget);
  Frame& f = TW_PROPERTIES_WINDOW(widget)->frame;
  // Only the first showing sets the focus; when the window is hidden and shown again the user's
  // focus is left alone.
  if (f.first_map) return;
  f.first_map = true;
  // Without a visible tab strip, OK takes the focus.
  if (!PropertiesWindow::focus_current_tab(GTK_WINDOW(widget))) gtk_widget_grab_focus(GTK_WIDGET(f.buttons.ok));
}

// The size limits are set before the parent class realizes the window, so they are in place when
// its surface is created.
static void tw_properties_window_realize(GtkWidget* widget) {
  auto* window = GTK_WINDOW(widget);
  Frame& f = TW_PROPERTIES_WINDOW(widget)->frame;
  if (GdkMonitor* monitor = tw::monitor_for(window, f)) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    f.max_height = area.height - tw::kMonitorMargin;
    GtkWidget* child = gtk_window_get_child(window);
    // A height above 0 means `settle_size` ran before the monitor was known, so it is worked out
    // again here. On a monitor 600 high with a title bar of 40 the content gets min(502, 520) - 40
    // = 462.
    if (child != nullptr && TW_IS_FIXED_WIDTH(child) && tw::FixedWidth::height(TW_FIXED_WIDTH(child)) > 0)
      tw::FixedWidth::set_height(TW_FIXED_WIDTH(child),
                                 std::min(area.height - tw::kFixedHeightMargin, tw::kFixedHeightCap) -
                                     tw::title_bar_height(f));
  }
  GTK_WIDGET_CLASS(tw_properties_window_parent_class)->realize(widget);
}

static void tw_properties_window_size_allocate(GtkWidget* widget, int width, int height, int baseline) {
  GTK_WIDGET_CLASS(tw_properties_window_parent_class)->size_allocate(widget, width, height, baseline);
  Frame& f = TW_PROPERTIES_WINDOW(widget)->frame;
  if (f.edges) tw::ResizeEdges::size_allocate(GTK_WINDOW(widget), width, height);
  // Queues the fit only when the window got taller than the limit, the scroller is unused and no
  // fit is waiting. With a limit of 984, a height of 984 passes and 985 queues it.
  if (!f.max_height || *f.max_height >= height || !f.scroller || f.fit_idle != 0) return;
  // Widgets must not be moved to another parent in the middle of an allocation, so the work waits
  // for the idle loop.
  f.fit_idle = g_idle_add(+[](gpointer data) -> gboolean {
                            auto* window = GTK_WINDOW(data);
                            // Cleared first, because the source removes itself on return and
                            // dispose must not remove it a second time.
                            TW_PROPERTIES_WINDOW(window)->frame.fit_idle = 0;
                            tw::fit_tall_content(window);
                            return G_SOURCE_REMOVE;
                          },
                          widget);
}

static gboolean tw_properties_window_close_request(GtkWindow* window) {
  Frame& f = TW_PROPERTIES_WINDOW(window)->frame;
  // TRUE stops the close. The window stays until `finish_apply_run` sees `close_pending` and asks
  // again.
  if (f.applying) {
    f.close_pending = true;
    return TRUE;
  }
  // A window can get several close requests; cancelling and the close handlers happen only for the
  // first one let through.
  if (!f.closing) {
    f.closing = true;
    // The list is moved out before cancelling, since cancelling can run callbacks that call back
    // into the window.
    auto cancellations = std::exchange(f.cancellations, {});
    for (auto& c : cancellations)
      if (c.cancellable) g_cancellable_cancel(c.cancellable.get());
    cancellations.clear();
    auto handlers = std::exchange(f.close_handlers, {});
    for (auto& handler : handlers) handler();
  }
  return GTK_WINDOW_CLASS(tw_properties_window_parent_class)->close_request(window);
}

static void tw_properties_window_class_init(TwPropertiesWindowClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->constructed = tw_properties_window_constructed;
  object->dispose = tw_properties_window_dispose;
  object->finalize = tw_properties_window_finalize;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->map = tw_properties_window_map;
  widget->realize = tw_properties_window_realize;
  widget->size_allocate = tw_properties_window_size_allocate;
  GTK_WINDOW_CLASS(klass)->close_request = tw_properties_window_close_request;
}

namespace tw {

TwPropertiesWindow* PropertiesWindow::create(std::string_view title, std::optional<std::uint32_t> art,
                                             GtkWindow* browser) {
  // Creating the object already runs constructed, so the title and header setters below find their
  // widgets.
  auto* self = TW_PROPERTIES_WINDOW(g_object_new(TW_TYPE_PROPERTIES_WINDOW, nullptr));
  auto* window = GTK_WINDOW(self);
  set_title(window, title);
  if (art) set_header_art(window, *art);
  if (browser != nullptr) {
    self->frame.browser = WeakObject<GtkWindow>(browser);
    // The dialog shortcuts pass unhandled window actions on to it.
    set_owner_window(window, browser);
  }
  return self;
}

// A modal window above `parent` that is destroyed along with it. It inherits the parent's browser
// window, so shortcuts pass on to the same place.
TwPropertiesWindow* PropertiesWindow::create_child(GtkWindow* parent, std::string_view title) {
  Frame* parent_frame = frame_of(parent);
  Ref<GtkWindow> browser = parent_frame != nullptr ? parent_frame->browser.lock() : Ref<GtkWindow>{};
  TwPropertiesWindow* self = create(title, std::nullopt, browser.get());
  auto* window = GTK_WINDOW(self);
  gtk_window_set_transient_for(window, parent);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw-properties-dialog");
  return self;
}

// Null for a widget that is not inside any window yet, as well as for one in another kind of
// window.
TwPropertiesWindow* PropertiesWindow::of_widget(GtkWidget* widget) {
  if (widget == nullptr) return nullptr;
  GtkRoot* root = gtk_widget_get_root(widget);
  return root != nullptr && TW_IS_PROPERTIES_WINDOW(root) ? TW_PROPERTIES_WINDOW(root) : nullptr;
}

GtkWindow* PropertiesWindow::owner_window(GtkWindow* window) {
  if (GtkWindow* parent = gtk_window_get_transient_for(window)) return parent;
  Frame* f = frame_of(window);
  if (f == nullptr) return nullptr;
  Ref<GtkWindow> browser = f->browser.lock();
  return browser.get();  // the application keeps its windows alive
}

void PropertiesWindow::set_title(GtkWindow* window, std::string_view title) {
  // A `string_view` need not end in a null byte, so it is copied before being handed to GTK.
  const std::string text(title);
  if (Frame* f = frame_of(window)) gtk_label_set_text(f->title, text.c_str());
  gtk_window_set_title(window, text.c_str());
}

void PropertiesWindow::set_header_art(GtkWindow* window, std::uint32_t art) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(f->header_art))) gtk_box_remove(f->header_art, child);
  TwArtImage* image = ArtImage::create();
  ArtImage::set_art(image, art, kHeaderArtSize);
  gtk_box_append(f->header_art, GTK_WIDGET(image));
}

// `name` becomes the widget name, the key for `page_named`, `select_tab` and the refresh handlers;
// `title` is the text shown on the tab.
void PropertiesWindow::append_tab(GtkWindow* window, std::string_view name, std::string_view title, GtkWidget* page) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  gtk_widget_add_css_class(page, "properties-page");
  // Read only at this moment, so `set_fixed_width` has to come before the pages are added. A width
  // of 400 gives pages 376 wide.
  gtk_widget_set_size_request(page, f->fixed_width ? *f->fixed_width - 24 : kPageWidth, -1);
  gtk_widget_set_name(page, std::string(name).c_str());
  gtk_notebook_append_page(f->notebook, page, gtk_label_new(std::string(title).c_str()));
  gtk_notebook_set_show_border(f->notebook, TRUE);
  // Comes after the page is appended, so that the button and the page get the same index.
  add_tab_button(window, *f, title, page);
}

void PropertiesWindow::show_tabs_always(GtkWindow* window) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  f->always_show_tabs = true;
  update_tab_rows_visibility(*f);
}

void PropertiesWindow::set_kind(GtkWindow* window, std::uint8_t kind) {
  if (Frame* f = frame_of(window)) f->kind = kind;
}

std::uint8_t PropertiesWindow::kind(GtkWindow* window) {
  Frame* f = frame_of(window);
  return f != nullptr ? f->kind : 0;
}

// False when there is no page of that name; the current page is then kept.
bool PropertiesWindow::select_tab(GtkWindow* window, std::string_view name) {
  Frame* f = frame_of(window);
  GtkWidget* page = page_named(window, name);
  if (f == nullptr || page == nullptr) return false;
  gtk_notebook_set_current_page(f->notebook, gtk_notebook_page_num(f->notebook, page));
  return true;
}

bool PropertiesWindow::select_tab(GtkWindow* window, PropertiesTab tab) {
  return select_tab(window, std::string_view(properties_tab_page_name(tab)));
}

std::optional<std::string> PropertiesWindow::current_tab_name(GtkWindow* window) {
  Frame* f = frame_of(window);
  if (f == nullptr) return std::nullopt;
  GtkWidget* page = gtk_notebook_get_nth_page(f->notebook, current_page(*f));
  return page != nullptr ? std::optional<std::string>(gtk_widget_get_name(page)) : std::nullopt;
}

// Returns the first match, so a second page with the same name cannot be reached through it.
GtkWidget* PropertiesWindow::page_named(GtkWindow* window, std::string_view name) {
  Frame* f = frame_of(window);
  if (f == nullptr) return nullptr;
  for (int i = 0; i < gtk_notebook_get_n_pages(f->notebook); ++i) {
    GtkWidget* page = gtk_notebook_get_nth_page(f->notebook, i);
    if (name == gtk_widget_get_name(page)) return page;
  }
  return nullptr;
}

void PropertiesWindow::add_change_probe(GtkWindow* window, ChangeProbe probe) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  // Inserted ahead of the trailing probes: with A and trailing T present, adding B gives A, B, T.
  f->probes.insert(f->probes.end() - std::ptrdiff_t(f->trailing_probes), std::make_shared<ChangeProbe>(std::move(probe)));
  update_apply_button(window);
}

void PropertiesWindow::add_trailing_change_probe(GtkWindow* window, ChangeProbe probe) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  f->probes.push_back(std::make_shared<ChangeProbe>(std::move(probe)));
  // Must go up with each trailing insert, because `add_change_probe` counts back from the end by
  // this number.
  ++f->trailing_probes;
  update_apply_button(window);
}

// Has to be called whenever the answer of some probe may have changed; the probes are only asked,
// and do not report by themselves.
void PropertiesWindow::update_apply_button(GtkWindow* window) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  gtk_widget_set_sensitive(GTK_WIDGET(f->buttons.apply), !f->applying && any_probe_changes(*f));
}

void PropertiesWindow::set_buttons_sensitive(GtkWindow* window, bool on) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  gtk_widget_set_sensitive(GTK_WIDGET(f->buttons.ok), on);
  gtk_widget_set_sensitive(GTK_WIDGET(f->buttons.cancel), on);
  // Apply still needs a pending change when the buttons are released, while OK and Cancel follow
  // `on` alone.
  gtk_widget_set_sensitive(GTK_WIDGET(f->buttons.apply), on && any_probe_changes(*f));
}

// Applies and then closes on success; with nothing to apply the run succeeds at once and the
// window just closes. After a failure it stays open.
void PropertiesWindow::ok(GtkWindow* window) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  if (f->applying) {
    f->close_pending = true;
    return;
  }
  // Holds the window weakly, since the run may finish long after the user's click.
  apply_changes(window, [weak = WeakObject<GtkWindow>(window)](const ApplyOutcome& outcome) {
    if (!outcome) return;
    if (Ref<GtkWindow> alive = weak.lock()) gtk_window_close(alive.get());
  });
}

void PropertiesWindow::apply_changes(GtkWindow* window, std::function<void(ApplyOutcome)> done) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  if (f->applying) {
    // Another run is under way, so this one fails with an empty message, which means failure
    // without text to show.
    if (done) done(std::unexpected(std::string()));
    return;
  }
  f->applying = true;
  gtk_widget_set_sensitive(GTK_WIDGET(f->buttons.ok), FALSE);
  gtk_widget_set_sensitive(GTK_WIDGET(f->buttons.cancel), FALSE);
  gtk_widget_set_sensitive(GTK_WIDGET(f->buttons.apply), FALSE);
  // The run uses the probes present now; one added while it is going waits for the next run.
  auto snapshot = std::make_shared<std::vector<std::shared_ptr<ChangeProbe>>>(f->probes);
  run_probes(WeakObject<GtkWindow>(window), std::move(snapshot), 0, std::move(done));
}

bool PropertiesWindow::applying(GtkWindow* window) {
  Frame* f = frame_of(window);
  return f != nullptr && f->applying;
}

void PropertiesWindow::track_cancellable(GtkWindow* window, Cancellation cancellation) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  // The tracked list has been emptied by then, so an operation that registers late is cancelled on
  // the spot.
  if (f->closing) {
    if (cancellation.cancellable) g_cancellable_cancel(cancellation.cancellable.get());
    return;
  }
  f->cancellations.push_back(std::move(cancellation));
}

// Handlers run once, at the first close request that goes through; one added after they have run
// is not called.
void PropertiesWindow::add_close_handler(GtkWindow* window, std::function<void()> handler) {
  if (Frame* f = frame_of(window)) f->close_handlers.push_back(std::move(handler));
}

void PropertiesWindow::add_after_apply_handler(GtkWindow* window, std::function<void()> handler) {
  if (Frame* f = frame_of(window)) f->after_apply_handlers.push_back(std::move(handler));
}

void PropertiesWindow::add_refresh_handler(GtkWindow* window, std::function<void(const std::string&)> handler) {
  if (Frame* f = frame_of(window)) f->refresh_handlers.push_back(std::move(handler));
}

void PropertiesWindow::allow_resizing(GtkWindow* window) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  gtk_window_set_resizable(window, TRUE);
  // The edges are installed only once, however often resizing is allowed.
  if (std::exchange(f->edges, true)) return;
  ResizeEdges::install(window);
}

void PropertiesWindow::set_fixed_width(GtkWindow* window, int width) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  // Changes the window and the width of later pages; pages added earlier keep the width they were
  // given.
  f->fixed_width = width;
  gtk_window_set_default_size(window, width, -1);
  if (GtkWidget* child = fixed_width_child(window)) {
    FixedWidth::set_width(TW_FIXED_WIDTH(child), width);
    gtk_widget_queue_resize(child);
  }
}

void PropertiesWindow::place_over(GtkWindow* window, GtkWindow* opener) {
  gtk_window_set_transient_for(window, opener);
  // Being transient puts it in the opener's window group, where the opener's modal windows
  // take its input too.
  GtkWindowGroup* group = gtk_window_group_new();
  // Must follow the transient call above, which would otherwise put the window back into the
  // opener's group.
  gtk_window_group_add_window(group, window);
  // The group is kept alive by its member window, so the creator's reference can go.
  g_object_unref(group);
}

// Gives the content a fixed height, once; later calls see a height above 0 and return. Before
// realize no monitor limit is known, so the cap alone applies and realize corrects it.
void PropertiesWindow::settle_size(GtkWindow* window) {
  Frame* f = frame_of(window);
  GtkWidget* child = fixed_width_child(window);
  if (f == nullptr || child == nullptr || FixedWidth::height(TW_FIXED_WIDTH(child)) > 0) return;
  // The pages must be able to scroll before the height is fixed, or tall ones would not fit.
  pages_into_scroller(*f);
  const int cap = f->max_height ? std::min(*f->max_height - 2, kFixedHeightCap) : kFixedHeightCap;
  FixedWidth::set_height(TW_FIXED_WIDTH(child), cap - title_bar_height(*f));
  // A browser window decides by its settings when it presents the window; with none, no setting
  // asks for a fixed size.
  if (!f->browser.lock()) allow_resizing(window);
}

GtkWidget* PropertiesWindow::fixed_width_child(GtkWindow* window) {
  GtkWidget* child = gtk_window_get_child(window);
  return child != nullptr && TW_IS_FIXED_WIDTH(child) ? child : nullptr;
}

void PropertiesWindow::show_error(GtkWindow* window, std::string_view message) {
  Frame* f = frame_of(window);
  // A window that is closing gets no error dialog, so a late failure stays silent.
  if (f == nullptr || f->closing) return;
  // Its OK closes it, as closing does.
  Dialog::ask(window, gtk_label_get_text(f->title), message);
}

void PropertiesWindow::mark_current_tab(GtkWindow* window, int index) {
  Frame* f = frame_of(window);
  if (f == nullptr) return;
  // Activating a button re-enters through "toggled" and "switch-page".
  const std::vector<GtkToggleButton*> buttons = f->tab_buttons;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    GtkWidget* button = GTK_WIDGET(buttons[i]);
    const bool current = static_cast<int>(i) == index;
    // The check for an already active button ends the re-entry: the nested call finds the button
    // active and does not toggle it again.
    if (current && !gtk_toggle_button_get_active(buttons[i])) gtk_toggle_button_set_active(buttons[i], TRUE);
    // Only the current tab can take the focus, so the Tab key enters and leaves the strip in one
    // step and the arrows move within it.
    gtk_widget_set_focusable(button, current);
    gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_SELECTED, current, -1);
  }
}

// False when the strip is hidden or has no button for the current page, which lets the caller pick
// another widget.
bool PropertiesWindow::focus_current_tab(GtkWindow* window) {
  Frame* f = frame_of(window);
  if (f == nullptr || !gtk_widget_get_visible(GTK_WIDGET(f->tab_rows))) return false;
  const int index = current_page(*f);
  if (index < 0 || index >= static_cast<int>(f->tab_buttons.size())) return false;
  gtk_widget_grab_focus(GTK_WIDGET(f->tab_buttons[std::size_t(index)]));
  return true;
}

bool PropertiesWindow::focus_in_tabs(GtkWindow* window) {
  GtkWidget* focus = gtk_window_get_focus(window);
  // Tabs are recognised by the style class given in `add_tab_button`, so renaming the class there
  // must be repeated here.
  return focus != nullptr && GTK_IS_TOGGLE_BUTTON(focus) && gtk_widget_has_css_class(focus, "properties-tab");
}

bool PropertiesWindow::handle_tab_key(GtkWindow* window, guint keyval, GdkModifierType state) {
  Frame* f = frame_of(window);
  if (f == nullptr) return false;
  constexpr auto kHeld = GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK |
                                         GDK_HYPER_MASK | GDK_META_MASK);
  // Only keys pressed on their own count. Lock states are not in the mask, so Caps Lock or Num
  // Lock does not disable the keys.
  if ((state & kHeld) != 0) return false;
  const int n = static_cast<int>(f->tab_buttons.size());
  const int now = std::max(current_page(*f), 0);
  int target = -1;
  switch (keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      target = 0;
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      if (n == 0) return true;
      target = n - 1;
      break;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      // With fewer than two tabs the key is consumed without effect.
      if (n < 2) return true;
      target = ((now - 1) % n + n) % n;
      break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      if (n < 2) return true;
      // Wraps at the end: with 4 tabs, right from 3 gives 4 % 4 = 0.
      target = (now + 1) % n;
      break;
    default:
      return false;
  }
  // The switch marks the new button as focusable, which has to happen before the focus is moved to
  // it.
  gtk_notebook_set_current_page(f->notebook, target);
  focus_current_tab(window);
  return true;
}

PropertiesWindow::Buttons PropertiesWindow::buttons(GtkWindow* window) {
  Frame* f = frame_of(window);
  // Once the window is disposed the three pointers are null, so callers with a late callback have
  // to check them.
  return f != nullptr ? f->buttons : Buttons{};
}

GtkWidget* PropertiesWindow::tab_rows(GtkWindow* window) {
  Frame* f = frame_of(window);
  return f != nullptr ? GTK_WIDGET(f->tab_rows) : nullptr;
}

GtkNotebook* PropertiesWindow::notebook(GtkWindow* window) {
  Frame* f = frame_of(window);
  return f != nullptr ? f->notebook : nullptr;
}

GtkButton* properties_button(std::string_view label) {
  // An underscore in `label` marks the access key here, unlike in `properties_icon_button`, which
  // shows its label as it is.
  GtkButton* button = GTK_BUTTON(gtk_button_new_with_mnemonic(std::string(label).c_str()));
  gtk_widget_set_halign(GTK_WIDGET(button), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(button), "properties-button");
  return button;
}

GtkButton* properties_icon_button(std::string_view label, std::string_view glyph) {
  const std::string text(label);
  GtkButton* button = GTK_BUTTON(gtk_button_new());
  GtkWidget* inside = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(inside), new_glyph_image(glyph, 16));
  gtk_box_append(GTK_BOX(inside), gtk_label_new(text.c_str()));
  gtk_button_set_child(button, inside);
  gtk_widget_set_halign(GTK_WIDGET(button), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(button), "properties-button");
  // The child is a box with an icon and a label, so the name for assistive tools is set
  // explicitly.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
  return button;
}

PropertiesGroup new_properties_group(std::string_view title) {
  GtkFrame* group = GTK_FRAME(gtk_frame_new(std::string(title).c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(group), "properties-group");
  // Focus rings of the content may draw past the frame.
  gtk_widget_set_overflow(GTK_WIDGET(group), GTK_OVERFLOW_VISIBLE);
  if (GtkWidget* heading = gtk_frame_get_label_widget(group)) gtk_widget_add_css_class(heading, "properties-group-title");
  GtkBox* content = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_add_css_class(GTK_WIDGET(content), "properties-group-content");
  gtk_frame_set_child(group, GTK_WIDGET(content));
  return {group, content};
}

const char* properties_tab_page_name(PropertiesTab tab) {
  const auto index = static_cast<std::size_t>(tab);
  // A value past the end of the table falls back to the general page.
  return index < kPageNames.size() ? kPageNames[index] : "general";
}

bool PropertiesWindow::closing(GtkWindow* window) {
  Frame* f = frame_of(window);
  // A disposed window counts as closing, so callers may use this as the test for stopping late
  // work.
  return f == nullptr || f->closing;
}

}  // namespace tw
