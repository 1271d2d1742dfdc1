/*
 * Gathers the transfer panels of one application context in a vertical list and decides when their
 * window is shown, what its title says and when it goes. The context holds a weak reference to the
 * window under a data key, and the window holds a weak one back, so neither keeps the other alive.
 * add_panel() takes a panel in and starts a delay timer; show_now() and show_quietly() overtake
 * that timer, and remove_panel() destroys the window with its last panel. The list box is the sole
 * record of the panels: panels() reads it afresh for the title, Escape, closing and the details
 * toggle.
 */
#include "tw-app/window/transfer_panel/progress_window.hpp"

#include <string>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/progress/rate_meter.hpp"

// `actions` turns null in dispose, which panels() reads as an empty list. `show_timer` is 0 when
// no timer is pending. `group` is a reference of the window's own, dropped in dispose.
struct _TwProgressWindow {
  GtkWindow parent_instance;
  GWeakRef owner;
  GtkWindowGroup* group;
  GtkBox* actions;
  GtkButton* details_button;
  GtkImage* details_icon;
  GtkLabel* details_label;
  guint show_timer;
  gboolean details_expanded;
};

G_DEFINE_FINAL_TYPE(TwProgressWindow, tw_progress_window, GTK_TYPE_WINDOW)

namespace tw {
namespace {

// The context's object data under this key is a heap WeakObject, deleted by its destroy notify
// when the key is cleared or the context goes.
constexpr const char* kWindowKey = "tw-progress-window";
// An action that ends within this time shows no window, as remove_panel() takes the timer away
// before it fires.
constexpr guint kShowDelayMs = 1000;

// Zeroing the id matters twice: g_source_remove() complains about an id that no longer exists, and
// add_panel() starts a new timer only when it reads 0.
void remove_show_timer(TwProgressWindow* self) {
  if (self->show_timer != 0) {
    g_source_remove(self->show_timer);
    self->show_timer = 0;
  }
}

// Call it after the window is shown, because GTK gives a window without a focus widget one as it
// appears. With no focus widget, escape() takes its branch that judges by the listed panels.
void quiet_focus(TwProgressWindow* self) {
  gtk_window_set_focus(GTK_WINDOW(self), nullptr);
  gtk_window_set_focus_visible(GTK_WINDOW(self), FALSE);
}

// Transient for a picker window among the listed panels' windows, else for none.
void regroup(TwProgressWindow* self) {
  // The first match in list order wins. Without a match the null below also undoes a parent set by
  // an earlier call, for example when the picker's panel has been removed.
  GtkWindow* parent = nullptr;
  for (TwTransferPanel* panel : ProgressWindow::panels(self)) {
    // TransferPanel::window() hands out a reference, and adopt() takes it over so that it is
    // dropped at the end of each round.
    Ref<GtkWindow> window = adopt(TransferPanel::window(panel));
    if (window && TW_IS_BROWSER_WINDOW(window.get()) &&
        BrowserWindow::of(TW_BROWSER_WINDOW(window.get())).serves_file_chooser()) {
      parent = window.get();
      break;
    }
  }
  gtk_window_set_transient_for(GTK_WINDOW(self), parent);
  // GTK limits a modal window's grab to its window group. Joining this group again after the
  // transient parent is set keeps the window usable while a browser window shows a modal dialog.
  gtk_window_group_add_window(self->group, GTK_WINDOW(self));
}

gboolean on_show_timer(gpointer data) {
  // The strong reference holds the window for the whole callback; a window that is already gone
  // just ends the timer.
  Ref<TwProgressWindow> self = static_cast<WeakObject<TwProgressWindow>*>(data)->lock();
  if (!self) {
    g_message("Failed to upgrade `window`");
    return G_SOURCE_REMOVE;
  }
  // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten here rather than removed a
  // second time later.
  self->show_timer = 0;
  // The window may have been shown another way or have lost its panels since the timer began; in
  // both cases there is nothing left to show.
  if (!gtk_widget_get_visible(GTK_WIDGET(self.get())) && !ProgressWindow::panels(self.get()).empty()) {
    gtk_widget_set_visible(GTK_WIDGET(self.get()), TRUE);
    quiet_focus(self.get());
  }
  return G_SOURCE_REMOVE;
}

// set_details_expanded() changes the window and its panels, and the patch then stores the choice
// that for_context() reads for the next window. If the context is gone the window still toggles,
// and just the storing is left out.
void toggle_details(TwProgressWindow* self) {
  const bool expanded = !self->details_expanded;
  ProgressWindow::set_details_expanded(self, expanded);
  // g_weak_ref_get() returns a strong reference, which the unref at the end gives back.
  auto* owner = static_cast<TwAppContext*>(g_weak_ref_get(&self->owner));
  if (owner == nullptr) return;
  PreferencesPatch patch;
  patch.progress_details = expanded;
  AppContext::of(owner).change_settings(std::move(patch));
  g_object_unref(owner);
}

gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) {
  // FALSE lets the key travel on. The controller works in the bubble phase, so a failure page that
  // holds the focus gets Escape first through its own shortcut.
  if (keyval != GDK_KEY_Escape) return FALSE;
  return ProgressWindow::escape(TW_PROGRESS_WINDOW(data)) ? TRUE : FALSE;
}

gboolean on_close_request(GtkWindow* window, gpointer) {
  // The list is a copy, so the loop does not walk the box while cancel() runs reply functions.
  // With no panels the handler returns FALSE and GTK closes the window itself.
  const auto panels = ProgressWindow::panels(TW_PROGRESS_WINDOW(window));
  for (TwTransferPanel* panel : panels) TransferPanel::cancel(panel);
  // It goes by itself once the cancelled actions have ended.
  return panels.empty() ? FALSE : TRUE;
}

// Reads the question box's own visible flag, which does not depend on its parents. The answer
// therefore holds while the progress window is still hidden.
bool conflict_question_shown(TwTransferPanel* panel) {
  return gtk_widget_get_visible(TransferPanel::child(panel, "question"));
}

}  // namespace
}  // namespace tw

static void tw_progress_window_init(TwProgressWindow* self) {
  using namespace tw;
  g_weak_ref_init(&self->owner, nullptr);
  self->show_timer = 0;
  self->details_expanded = FALSE;
  GtkWindow* window = GTK_WINDOW(self);
  // A window that cannot be resized follows its content's size, so it grows and shrinks as panels
  // come and go or details fold.
  gtk_window_set_resizable(window, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(self), "tw");
  gtk_widget_add_css_class(GTK_WIDGET(self), "progress-window");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(box, 460, -1);
  GtkWidget* scroller = gtk_scrolled_window_new();
  // The width never scrolls. The height follows the panels up to the maximum below: content 300
  // high gets 300, content 900 high gets 560 and a scroll bar.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 560);
  self->actions = GTK_BOX(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "accessible-role",
                                      GTK_ACCESSIBLE_ROLE_LIST, nullptr));
  const std::string list_label = translate("Running actions");
  gtk_accessible_update_property(GTK_ACCESSIBLE(self->actions), GTK_ACCESSIBLE_PROPERTY_LABEL, list_label.c_str(), -1);
  gtk_widget_add_css_class(GTK_WIDGET(self->actions), "progress-actions");
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(self->actions));
  gtk_box_append(GTK_BOX(box), scroller);
  GtkWidget* footer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(footer, "progress-footer");
  self->details_button = GTK_BUTTON(gtk_button_new());
  gtk_widget_set_halign(GTK_WIDGET(self->details_button), GTK_ALIGN_START);
  gtk_widget_add_css_class(GTK_WIDGET(self->details_button), "flat");
  gtk_widget_add_css_class(GTK_WIDGET(self->details_button), "progress-details-toggle");
  GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  self->details_icon = GTK_IMAGE(gtk_image_new());
  gtk_image_set_pixel_size(self->details_icon, 16);
  // The label says what the button does; its chevron says nothing more.
  g_object_set(self->details_icon, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  self->details_label = GTK_LABEL(gtk_label_new(nullptr));
  gtk_box_append(GTK_BOX(inner), GTK_WIDGET(self->details_icon));
  gtk_box_append(GTK_BOX(inner), GTK_WIDGET(self->details_label));
  gtk_button_set_child(self->details_button, inner);
  gtk_box_append(GTK_BOX(footer), GTK_WIDGET(self->details_button));
  gtk_box_append(GTK_BOX(box), footer);
  gtk_window_set_child(window, box);
  // gtk_window_group_new() gives a reference that this window owns; regroup() relies on it until
  // dispose clears it.
  self->group = gtk_window_group_new();
  gtk_window_group_add_window(self->group, window);
  g_signal_connect_swapped(self->details_button, "clicked", G_CALLBACK(+[](TwProgressWindow* w) { toggle_details(w); }),
                           self);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), self);
  gtk_widget_add_controller(GTK_WIDGET(self), keys);
  g_signal_connect(self, "close-request", G_CALLBACK(on_close_request), nullptr);
  // Comes last because it writes to the label, icon and button made above. It gives the collapsed
  // look until for_context() applies the stored preference.
  ProgressWindow::set_details_expanded(self, false);
}

// GObject may run dispose more than once. The zeroed timer id, the null `actions` and the cleared
// group make a second pass do nothing.
static void tw_progress_window_dispose(GObject* object) {
  auto* self = TW_PROGRESS_WINDOW(object);
  tw::remove_show_timer(self);
  // Panels belong to their browser windows and survive this window.
  if (self->actions != nullptr) {
    for (TwTransferPanel* panel : tw::ProgressWindow::panels(self)) {
      // The host goes first, so a panel asked to refresh its title or release the focus no longer
      // finds this window.
      tw::TransferPanel::set_host(panel, nullptr);
      gtk_box_remove(self->actions, GTK_WIDGET(panel));
    }
    // From here on panels() returns an empty list instead of walking a box that the parent class
    // is about to take down.
    self->actions = nullptr;
  }
  g_clear_object(&self->group);
  g_weak_ref_set(&self->owner, nullptr);
  G_OBJECT_CLASS(tw_progress_window_parent_class)->dispose(object);
}

static void tw_progress_window_finalize(GObject* object) {
  // The weak reference lives inside the instance's memory, so it has to be unregistered before
  // that memory is freed.
  g_weak_ref_clear(&TW_PROGRESS_WINDOW(object)->owner);
  G_OBJECT_CLASS(tw_progress_window_parent_class)->finalize(object);
}

static void tw_progress_window_class_init(TwProgressWindowClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_progress_window_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_progress_window_finalize;
}

namespace tw {

// Null for a null context, for one that never had a window and for one whose window has gone.
// for_context() treats all three alike and makes a window.
TwProgressWindow* ProgressWindow::existing(TwAppContext* context) {
  if (context == nullptr) return nullptr;
  auto* weak = static_cast<WeakObject<TwProgressWindow>*>(g_object_get_data(G_OBJECT(context), kWindowKey));
  if (weak == nullptr) return nullptr;
  Ref<TwProgressWindow> window = weak->lock();
  return window.get();  // GTK's list of windows holds it until it is destroyed
}

TwProgressWindow* ProgressWindow::for_context(TwAppContext* context) {
  if (TwProgressWindow* window = existing(context)) return window;
  auto* window = TW_PROGRESS_WINDOW(g_object_new(TW_TYPE_PROGRESS_WINDOW, nullptr));
  // The weak owner lets toggle_details() store the choice and remove_panel() clear the key without
  // prolonging the context's life.
  g_weak_ref_set(&window->owner, context);
  // The preference is applied before any panel is listed, because add_panel() copies the window's
  // state into each new panel.
  set_details_expanded(window, AppContext::of(context).preferences_copy().progress_details);
  g_object_set_data_full(G_OBJECT(context), kWindowKey, new WeakObject<TwProgressWindow>(window),
                         [](gpointer data) { delete static_cast<WeakObject<TwProgressWindow>*>(data); });
  return window;
}

TwProgressWindow* ProgressWindow::for_browser_window(GtkWindow* window) {
  // A null or foreign window gives null too; start_action() then runs its panel without a host.
  if (window == nullptr || !TW_IS_BROWSER_WINDOW(window)) return nullptr;
  TwAppContext* context = BrowserWindow::of(TW_BROWSER_WINDOW(window)).context();
  return context != nullptr ? for_context(context) : nullptr;
}

// The order is that of the box, so front() is the panel that was added earliest of those still
// listed. progress_window_title() takes its title and icon from that one.
std::vector<TwTransferPanel*> ProgressWindow::panels(TwProgressWindow* window) {
  std::vector<TwTransferPanel*> out;
  if (window->actions == nullptr) return out;
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window->actions)); child != nullptr;
       child = gtk_widget_get_next_sibling(child))
    if (TW_IS_TRANSFER_PANEL(child)) out.push_back(TW_TRANSFER_PANEL(child));
  return out;
}

void ProgressWindow::add_panel(TwProgressWindow* window, TwTransferPanel* panel) {
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(panel));
  // Adding a panel that is already here leaves its place in the list alone and just refreshes the
  // rest.
  if (parent != GTK_WIDGET(window->actions)) {
    // A box takes only a child without a parent, so a panel listed elsewhere has to leave that box
    // first.
    if (parent != nullptr && GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), GTK_WIDGET(panel));
    gtk_box_append(window->actions, GTK_WIDGET(panel));
  }
  TransferPanel::set_host(panel, GTK_WINDOW(window));
  TransferPanel::set_details_shown(panel, window->details_expanded);
  regroup(window);
  progress_window_title(window);
  // One timer serves all panels. If a second action starts 0.4 s after the first, the window still
  // appears 1 s after the first and not at 1.4 s.
  if (!gtk_widget_get_visible(GTK_WIDGET(window)) && window->show_timer == 0)
    window->show_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kShowDelayMs, on_show_timer,
                                            new WeakObject<TwProgressWindow>(window),
                                            [](gpointer data) { delete static_cast<WeakObject<TwProgressWindow>*>(data); });
}

void ProgressWindow::remove_panel(TwProgressWindow* window, TwTransferPanel* panel) {
  // Once the host is gone the panel's later refreshes cannot reach a window that may be destroyed
  // further down.
  TransferPanel::set_host(panel, nullptr);
  if (gtk_widget_get_parent(GTK_WIDGET(panel)) == GTK_WIDGET(window->actions))
    gtk_box_remove(window->actions, GTK_WIDGET(panel));
  // The removed panel may have supplied the transient parent, the title or the count, so all are
  // worked out again from those that remain.
  if (!panels(window).empty()) {
    regroup(window);
    progress_window_title(window);
    return;
  }
  remove_show_timer(window);
  if (auto* owner = static_cast<GObject*>(g_weak_ref_get(&window->owner))) {
    // The key is cleared before the destruction, so a for_context() call from then on makes a new
    // window instead of finding the dying one.
    g_object_set_data(owner, kWindowKey, nullptr);
    g_object_unref(owner);
  }
  // This drops GTK's own hold on the window; callers must not use `window` after removing its last
  // panel.
  gtk_window_destroy(GTK_WINDOW(window));
}

// Raises the window and clears its focus widget. A caller that wants a button focused must
// therefore grab the focus after this call, as both panel questions do.
void ProgressWindow::show_now(TwProgressWindow* window) {
  remove_show_timer(window);
  progress_window_title(window);
  gtk_window_present(GTK_WINDOW(window));
  quiet_focus(window);
}

void ProgressWindow::show_quietly(TwProgressWindow* window) {
  remove_show_timer(window);
  // The title is refreshed before the early return, so a window that is already visible gets it as
  // well.
  progress_window_title(window);
  if (gtk_widget_get_visible(GTK_WIDGET(window))) return;
  gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
  quiet_focus(window);
}

// Changes the look alone and stores nothing, so it also serves for applying the stored preference.
// Storing is left to toggle_details().
void ProgressWindow::set_details_expanded(TwProgressWindow* window, bool expanded) {
  window->details_expanded = expanded;
  const std::string text = translate(expanded ? "Fewer details" : "More details");
  gtk_label_set_text(window->details_label, text.c_str());
  set_icon_image(window->details_icon, expanded ? kIconChevronUp : kIconChevronDown, 16);
  gtk_accessible_update_state(GTK_ACCESSIBLE(window->details_button), GTK_ACCESSIBLE_STATE_EXPANDED, expanded, -1);
  for (TwTransferPanel* panel : panels(window)) TransferPanel::set_details_shown(panel, expanded);
}

bool ProgressWindow::details_expanded(TwProgressWindow* window) { return window->details_expanded; }

GtkButton* ProgressWindow::details_button(TwProgressWindow* window) { return window->details_button; }

// The focus decides first. Inside a panel, that panel alone can be cancelled, and only while its
// conflict question shows; on another control, such as the details button, Escape does nothing.
// Without a focus the question must be the only one.
bool ProgressWindow::escape(TwProgressWindow* window) {
  const auto listed = panels(window);
  if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window))) {
    for (TwTransferPanel* panel : listed) {
      if (!gtk_widget_is_ancestor(focus, GTK_WIDGET(panel))) continue;
      if (!conflict_question_shown(panel)) return false;
      TransferPanel::cancel(panel);
      return true;
    }
    return false;
  }
  TwTransferPanel* asking = nullptr;
  for (TwTransferPanel* panel : listed) {
    if (!conflict_question_shown(panel)) continue;
    // Two open questions make the choice ambiguous, so neither is cancelled: one asking among
    // three panels is cancelled, two asking among three leave all running.
    if (asking != nullptr) return false;
    asking = panel;
  }
  if (asking == nullptr) return false;
  TransferPanel::cancel(asking);
  return true;
}

// Call it whenever a panel joins, leaves, starts or stops asking, or advances. Everything is
// derived again from the list, so repeated calls do no harm.
void progress_window_title(TwProgressWindow* window) {
  const auto listed = ProgressWindow::panels(window);
  const std::size_t n = listed.size();
  // With several panels each keeps its Cancel button; a lone panel that asks loses it.
  for (TwTransferPanel* panel : listed) TransferPanel::update_cancel_button(panel, n > 1);
  if (n == 0) return;
  std::string title;
  TwTransferPanel* first = listed.front();
  const bool conflict = conflict_question_shown(first);
  // Asking without the conflict question means a failure page or the free-space question.
  const bool interrupted = TransferPanel::is_asking(first) && !conflict;
  // Several actions outrank the state of the first: three panels give "3 Running Actions" even
  // while one asks. A lone one gives "1 Interrupted Action", "Replace or Skip Files" or its own
  // text such as "42% complete".
  if (n > 1) title = fill_count(translate_plural("{count} Running Action", "{count} Running Actions", n), n);
  else if (interrupted) title = fill_count(translate_plural("{count} Interrupted Action", "{count} Interrupted Actions", 1), 1);
  else if (conflict) title = translate("Replace or Skip Files");
  else title = TransferPanel::percent_text(first);
  // Each advance of a panel's fraction ends here, yet the text changes only with the whole
  // percent. The comparison spares the window those equal titles.
  const char* shown = gtk_window_get_title(GTK_WINDOW(window));
  if (shown == nullptr || title != shown) gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  const char* icon = "tw-copy-20-symbolic";
  if (TransferPanel::kind(first) == PanelActionKind::Archive) icon = "tw-folder-zip-20-symbolic";
  else if (TransferPanel::kind(first) == PanelActionKind::Deferred) icon = "tw-document-add-20-symbolic";
  const char* current = gtk_window_get_icon_name(GTK_WINDOW(window));
  if (current == nullptr || std::string_view(current) != icon) gtk_window_set_icon_name(GTK_WINDOW(window), icon);
  // A lone failure page without details of its own has nothing for the button to show.
  const bool has_details = TransferPanel::failure_page(first) == nullptr || TransferPanel::failure_details(first) != nullptr;
  // With one panel the button needs something to unfold: the conflict question hides the details,
  // and a failure page may have none. With several panels it stays enabled.
  gtk_widget_set_sensitive(GTK_WIDGET(window->details_button), n != 1 || (!conflict && has_details));
}

}  // namespace tw
