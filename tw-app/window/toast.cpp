/*
 * Implements a message widget whose C++ state object lives inside the GObject instance. Showing a
 * message sets the label, reveals the widget and starts a single timeout, whose callback hides the
 * widget again. Pointer and focus controllers on the pill stop that timeout on enter and start a
 * fresh one on leave, provided the other is not still inside. Signal handlers and the timeout hold
 * the widget weakly, so none of them keeps it alive. The window methods at the end choose whether
 * a text is shown.
 */
#include "tw-app/window/toast.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/i18n/catalogue.hpp"

#include <new>
#include <string>

struct _TwToast {
  GtkWidget parent_instance;
  tw::Toast* state;
  GtkWidget* content;  // the pill; the toast is its parent
  GtkLabel* label;
  GtkEventController* motion;
  GtkEventController* focus;
  // Raw room for the Toast, so that its constructor and destructor run from init and finalize
  // rather than with the C struct.
  alignas(tw::Toast) unsigned char storage[sizeof(tw::Toast)];
};

G_DEFINE_FINAL_TYPE(TwToast, tw_toast, GTK_TYPE_WIDGET)

namespace {

// Handlers and the timeout hold the toast weakly.
struct WeakToast {
  // GLib tracks a GWeakRef by its address, so each holder is allocated on the heap and stays in
  // place until it is deleted.
  GWeakRef ref;
  explicit WeakToast(TwToast* toast) { g_weak_ref_init(&ref, toast); }
  ~WeakToast() { g_weak_ref_clear(&ref); }
  // A new reference, or null after logging.
  TwToast* get() {
    auto* toast = static_cast<TwToast*>(g_weak_ref_get(&ref));
    if (toast == nullptr) g_debug("Failed to upgrade `toast`");
    return toast;
  }
};

void free_weak(gpointer data, GClosure*) { delete static_cast<WeakToast*>(data); }

// Connected directly to the focus controller; the motion controller's "enter" also passes
// coordinates and so comes through on_motion_enter.
void on_enter(GtkEventController*, gpointer data) {
  if (TwToast* toast = static_cast<WeakToast*>(data)->get()) {
    tw::Toast::of(toast).stop_hide_timer();
    g_object_unref(toast);
  }
}

void on_motion_enter(GtkEventControllerMotion* controller, double, double, gpointer data) {
  on_enter(GTK_EVENT_CONTROLLER(controller), data);
}

void on_pointer_leave(GtkEventControllerMotion*, gpointer data) {
  if (TwToast* toast = static_cast<WeakToast*>(data)->get()) {
    // Hiding the toast can itself make the pointer leave, and a hidden toast must not start a
    // timer. If the focus is still inside, the countdown stays stopped until on_focus_leave.
    if (gtk_widget_get_visible(GTK_WIDGET(toast)) &&
        !gtk_event_controller_focus_contains_focus(GTK_EVENT_CONTROLLER_FOCUS(toast->focus)))
      tw::Toast::of(toast).restart_hide_timer();
    g_object_unref(toast);
  }
}

void on_focus_leave(GtkEventControllerFocus*, gpointer data) {
  if (TwToast* toast = static_cast<WeakToast*>(data)->get()) {
    if (gtk_widget_get_visible(GTK_WIDGET(toast)) &&
        !gtk_event_controller_motion_contains_pointer(GTK_EVENT_CONTROLLER_MOTION(toast->motion)))
      tw::Toast::of(toast).restart_hide_timer();
    g_object_unref(toast);
  }
}

}  // namespace

namespace tw {
struct ToastAccess {
  static guint& timer(Toast& toast) { return toast.hide_timer_; }
};
}  // namespace tw

static void tw_toast_init(TwToast* self) { self->state = new (self->storage) tw::Toast(self); }

static void tw_toast_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_toast_parent_class)->constructed(object);
  auto* self = TW_TOAST(object);
  if (self->content != nullptr) g_error("constructed runs once per object");
  GtkWidget* widget = GTK_WIDGET(self);
  gtk_widget_set_halign(widget, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(widget, GTK_ALIGN_END);
  // GTK 4 widgets start out visible; this one stays hidden until show_message.
  gtk_widget_set_visible(widget, FALSE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_widget_add_css_class(box, "toast");
  auto* label = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role",
                                       GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_label_set_wrap(label, TRUE);
  gtk_label_set_max_width_chars(label, 80);
  gtk_label_set_justify(label, GTK_JUSTIFY_CENTER);
  // A selectable label can take the keyboard focus, which is what lets the focus controller hold
  // the message open.
  gtk_label_set_selectable(label, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(label), "toast-message");
  gtk_widget_set_can_target(GTK_WIDGET(label), TRUE);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(label));
  // The pill is parented by hand, so dispose has to unparent it by hand.
  gtk_widget_set_parent(box, widget);

  GtkEventController* motion = gtk_event_controller_motion_new();
  // Each connection gets its own WeakToast, deleted by free_weak when its closure goes away.
  g_signal_connect_data(motion, "enter", G_CALLBACK(on_motion_enter), new WeakToast(self),
                        free_weak, GConnectFlags(0));
  g_signal_connect_data(motion, "leave", G_CALLBACK(on_pointer_leave), new WeakToast(self),
                        free_weak, GConnectFlags(0));
  GtkEventController* focus = gtk_event_controller_focus_new();
  g_signal_connect_data(focus, "enter", G_CALLBACK(on_enter), new WeakToast(self), free_weak,
                        GConnectFlags(0));
  g_signal_connect_data(focus, "leave", G_CALLBACK(on_focus_leave), new WeakToast(self),
                        free_weak, GConnectFlags(0));
  gtk_widget_add_controller(box, motion);
  gtk_widget_add_controller(box, focus);

  self->content = box;
  self->label = label;
  // gtk_widget_add_controller takes over the reference it is given, so the toast takes one more of
  // its own for the leave handlers to query. Dispose releases it.
  self->motion = GTK_EVENT_CONTROLLER(g_object_ref(motion));
  self->focus = GTK_EVENT_CONTROLLER(g_object_ref(focus));
}

// GObject may run dispose more than once: the timer id, the content and both controllers are reset
// here, so a second pass finds nothing to do. The Toast itself stays usable until finalize.
static void tw_toast_dispose(GObject* object) {
  auto* self = TW_TOAST(object);
  self->state->stop_hide_timer();
  if (self->content != nullptr) {
    gtk_widget_unparent(self->content);
    self->content = nullptr;
  }
  g_clear_object(&self->motion);
  g_clear_object(&self->focus);
  G_OBJECT_CLASS(tw_toast_parent_class)->dispose(object);
}

static void tw_toast_finalize(GObject* object) {
  // The memory belongs to the instance, so only the destructor is called and nothing is deleted.
  TW_TOAST(object)->state->~Toast();
  G_OBJECT_CLASS(tw_toast_parent_class)->finalize(object);
}

static void tw_toast_class_init(TwToastClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->constructed = tw_toast_constructed;
  object_class->dispose = tw_toast_dispose;
  object_class->finalize = tw_toast_finalize;
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "tw-toast");
}

namespace tw {

TwToast* Toast::create() { return TW_TOAST(g_object_new(TW_TYPE_TOAST, nullptr)); }

Toast& Toast::of(TwToast* toast) { return *toast->state; }

GtkLabel* Toast::label() const {
  if (owner_->label == nullptr) g_error("constructed builds the label");
  return owner_->label;
}

GtkWidget* Toast::content() const { return owner_->content; }

void Toast::show_message(std::string_view text) {
  // A string_view need not end in a null byte, which gtk_label_set_text requires, hence the copy.
  std::string value(text);
  gtk_label_set_text(label(), value.c_str());
  gtk_widget_set_visible(GTK_WIDGET(owner_), TRUE);
  // The old countdown is dropped: a message replaced after 3000 ms leaves the new one its full
  // 4000 ms, so hiding comes at 7000 ms.
  restart_hide_timer();
}

void Toast::dismiss() {
  stop_hide_timer();
  gtk_label_set_text(label(), "");
  gtk_widget_set_visible(GTK_WIDGET(owner_), FALSE);
}

void Toast::stop_hide_timer() {
  // The id must name a live source, since g_source_remove complains about one that has already
  // ended. With 0 the call does nothing.
  if (hide_timer_ != 0) g_source_remove(hide_timer_);
  hide_timer_ = 0;
}

// Stopping first keeps at most one timeout pending. The source owns its WeakToast and deletes it
// whether the timeout fires or is removed early.
void Toast::restart_hide_timer() {
  stop_hide_timer();
  hide_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kToastHideMs,
      +[](gpointer data) -> gboolean {
        if (TwToast* toast = static_cast<WeakToast*>(data)->get()) {
          // The source ends here: forget its id before anything else can remove it.
          ToastAccess::timer(of(toast)) = 0;
          // Unlike dismiss, expiry leaves the text in the hidden label.
          gtk_widget_set_visible(GTK_WIDGET(toast), FALSE);
          g_object_unref(toast);
        }
        return G_SOURCE_REMOVE;
      },
      new WeakToast(owner_), +[](gpointer data) { delete static_cast<WeakToast*>(data); });
}

}  // namespace tw

// The window's reporting entry points that go through its toast.
namespace tw {

// Confirmations depend on the user's preference; show_pending_toast does not consult it, so a
// reason for blocked writes is shown regardless.
void BrowserWindow::toast(const std::string& text) {
  TwAppContext* ctx = context();
  if (ctx == nullptr) g_error("BrowserWindow::new sets the context");
  if (AppContext::of(ctx).preferences_copy().confirm_finished_actions) show_toast(text);
}

std::optional<std::string> BrowserWindow::writes_blocked_reason() const {
  TwAppContext* ctx = context();
  if (ctx == nullptr) g_error("BrowserWindow::new sets the context");
  AppContext& app = AppContext::of(ctx);
  // Drive formatting is checked first, so its message wins when the updates would block writes
  // too.
  if (app.drive_formats->load() > 0) return translate("Wait until the drive is formatted, then try again.");
  return Updates::of(app.updates()).writes_blocked_reason();
}

// Returns true when writes are blocked and the reason has been shown, false when nothing stands in
// the way.
bool BrowserWindow::show_pending_toast() {
  const std::optional<std::string> reason = writes_blocked_reason();
  if (!reason) return false;
  show_toast(*reason);
  return true;
}

}  // namespace tw
