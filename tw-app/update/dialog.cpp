/*
 * Shows the state of software updates in a GtkWindow subclass that carries a C++ object in its own
 * storage. Status flows one way: a change in `Updates` clears the note and calls refresh(), which
 * reads the status anew and derives the labels, the buttons and the logout inhibition from it.
 * Clicks flow the other way, through weak references into handlers that ask `Updates` to check,
 * install or restart. present_for() must bind `updates` before its first refresh(), which does
 * nothing on an unbound dialog. The text functions depend only on the status and version passed
 * in, so they also work without a dialog.
 */
#include "tw-app/update/dialog.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

// GObject hands out zeroed memory and runs no C++ constructors, so the C++ part is placed by hand
// into `storage`. `state` points there while that object lives and is null after dispose.
struct _TwUpdateDialog {
  GtkWindow parent_instance;
  tw::UpdateDialog* state;
  alignas(tw::UpdateDialog) unsigned char storage[sizeof(tw::UpdateDialog)];
};

G_DEFINE_FINAL_TYPE(TwUpdateDialog, tw_update_dialog, GTK_TYPE_WINDOW)

static void tw_update_dialog_init(TwUpdateDialog* self) { self->state = new (self->storage) tw::UpdateDialog(self); }

// GObject may dispose an object more than once, so the destructor runs only while `state` is set.
// The null also tells the click, state and close callbacks that the C++ part is gone, even if
// somebody still holds the window.
static void tw_update_dialog_dispose(GObject* object) {
  TwUpdateDialog* self = TW_UPDATE_DIALOG(object);
  if (self->state != nullptr) {
    self->state->~UpdateDialog();
    self->state = nullptr;
  }
  // The widget tree goes after the C++ part, whose raw widget pointers therefore never outlive the
  // widgets they name.
  gtk_window_set_child(GTK_WINDOW(object), nullptr);
  G_OBJECT_CLASS(tw_update_dialog_parent_class)->dispose(object);
}

// Returning TRUE keeps the window open. gtk_window_close() ends up here too, so the Close button
// and the window manager follow the same rule.
static gboolean tw_update_dialog_close_request(GtkWindow* window) {
  TwUpdateDialog* self = TW_UPDATE_DIALOG(window);
  if (self->state != nullptr && self->state->refuses_close()) return TRUE;
  return GTK_WINDOW_CLASS(tw_update_dialog_parent_class)->close_request(window);
}

static void tw_update_dialog_class_init(TwUpdateDialogClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_update_dialog_dispose;
  GTK_WINDOW_CLASS(klass)->close_request = tw_update_dialog_close_request;
}

namespace tw {

namespace {

Version running_version() { return builtin_version(); }

// An incomplete installation counts only if it changed files: with files_changed false the result
// is false, and refresh() leaves "Check again" usable instead of offering a restart.
bool restart_case(const UpdateStatus& status) {
  switch (status.kind) {
    case UpdateStatusKind::InstallFinished:
    case UpdateStatusKind::RestartPending:
    case UpdateStatusKind::RestartFailed: return true;
    case UpdateStatusKind::InstallIncomplete: return status.files_changed;
    default: return false;
  }
}

GtkButton* dialog_button(const std::string& label, const char* style) {
  GtkButton* button = GTK_BUTTON(gtk_button_new_with_label(label.c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(button), style);
  gtk_widget_add_css_class(GTK_WIDGET(button), "dialog-button");
  return button;
}

// The role goes in at construction because GTK does not allow it to change later. xalign places
// the text inside the label, while halign places the label itself in the column; wrapped text
// needs both to line up at the start.
GtkLabel* body_label(const char* css_class, GtkAccessibleRole role = GTK_ACCESSIBLE_ROLE_LABEL) {
  GtkLabel* label = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", role, nullptr));
  gtk_label_set_xalign(label, 0);
  gtk_widget_set_halign(GTK_WIDGET(label), GTK_ALIGN_START);
  gtk_label_set_wrap(label, TRUE);
  if (css_class != nullptr) gtk_widget_add_css_class(GTK_WIDGET(label), css_class);
  return label;
}

// The button belongs to the window, so a strong reference in its handler would form a cycle and
// keep the window alive. The lock holds the window for the length of the call, even if the method
// closes it; `state` is tested separately because a disposed window can still be referenced.
template <typename Method>
void on_click(GtkButton* button, TwUpdateDialog* owner, Method method) {
  auto weak = std::make_shared<WeakObject<TwUpdateDialog>>(owner);
  connect(button, "clicked", [weak, method](GtkButton*) {
    Ref<TwUpdateDialog> alive = weak->lock();
    if (alive && alive->state != nullptr) (alive->state->*method)();
  }).release();
}

}  // namespace

// Only the two kinds that follow a finished check use the versions in the status; the others fall
// back to the running version. With 1.2 installed and 1.3 on offer the text is "Installed: 1.2 ·
// Available: 1.3"; during a check it is "Installed: 1.2".
std::string update_versions_text(const UpdateStatus& status, const Version& running) {
  if (status.kind == UpdateStatusKind::UpToDate)
    return fill_placeholders(translate("Installed: {current}"), {{"current", status.current.text()}});
  if (status.kind == UpdateStatusKind::Available)
    return fill_placeholders(translate("Installed: {current} · Available: {latest}"),
                             {{"current", status.current.text()}, {"latest", status.latest.text()}});
  return fill_placeholders(translate("Installed: {running}"), {{"running", running.text()}});
}

// Idle and Available get one full sentence. Other kinds get two lines, the version text and then
// the status's own text.
std::string update_row_status_text(const UpdateStatus& status, const Version& running) {
  if (status.kind == UpdateStatusKind::Idle)
    return fill_placeholders(translate("Installed: {running}. Look for a newer Tidewell release."),
                             {{"running", running.text()}});
  if (status.kind == UpdateStatusKind::Available)
    return fill_placeholders(translate("Tidewell {latest} is available. Installed: {current}."),
                             {{"latest", status.latest.text()}, {"current", status.current.text()}});
  return update_versions_text(status, running) + "\n" + status.text();
}

// A plain Debian package gets no hint because it is the one installation for which refresh()
// enables the install button. The switch has no default, so a compiler can point out an enumerator
// that is not handled.
std::optional<std::string> update_install_hint(const UpdateStatus& status) {
  if (status.kind != UpdateStatusKind::Available) return std::nullopt;
  switch (status.installation) {
    case Installation::DebianPackage: return std::nullopt;
    case Installation::DebianPackageWithoutTools:
    case Installation::Unpackaged:
      return translate(
          "In-app installation requires the installed Debian package and polkit. Use GitHub Releases for this build.");
    case Installation::Flatpak:
      return translate("This build is a Flatpak. Update Tidewell with GNOME Software or flatpak update.");
    case Installation::OtherPackage:
      return translate(
          "This build was installed by a system package manager. Update Tidewell with it, for example in GNOME "
          "Software.");
  }
  return std::nullopt;
}

std::pair<Ref<GtkApplication>, guint> inhibit_logout_and_suspend(GtkWidget* widget, std::string_view reason) {
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  GtkApplication* application =
      root != nullptr && GTK_IS_WINDOW(root) ? gtk_window_get_application(GTK_WINDOW(root)) : nullptr;
  // The empty pair means nothing was inhibited: no widget, a widget outside a window, or a window
  // without an application.
  if (application == nullptr) return {};
  // A string_view need not end in a null byte, which the C call requires, hence the copy.
  const std::string text(reason);
  const guint cookie = gtk_application_inhibit(
      application, GTK_WINDOW(root),
      GtkApplicationInhibitFlags(GTK_APPLICATION_INHIBIT_LOGOUT | GTK_APPLICATION_INHIBIT_SUSPEND), text.c_str());
  // GTK returns cookie 0 when it could not inhibit, so callers must test the cookie as well as the
  // application. The reference keeps the application valid for the later uninhibit.
  return {Ref<GtkApplication>::share(application), cookie};
}

// Runs during instance initialization, before present_for() has the window in hand, so only the
// widgets are made here and the binding follows later.
UpdateDialog::UpdateDialog(TwUpdateDialog* owner) : owner_(owner) { build(); }

// Gives back an inhibition that is still held, so it cannot outlast the dialog.
UpdateDialog::~UpdateDialog() { update_inhibition(false); }

// The dialog must not have been disposed: `state` is dereferenced without a test.
UpdateDialog& UpdateDialog::of(TwUpdateDialog* dialog) { return *dialog->state; }

void UpdateDialog::build() {
  GtkWindow* window = GTK_WINDOW(owner_);
  gtk_window_set_title(window, translate("Software updates").c_str());
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_default_size(window, 510, -1);
  // An invisible box as title bar replaces the one GTK would draw. The window handle around the
  // content makes the window draggable in its place.
  GtkWidget* title_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_visible(title_bar, FALSE);
  gtk_window_set_titlebar(window, title_bar);
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
  gtk_widget_add_css_class(GTK_WIDGET(window), "tw-dialog");

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(content, "dialog-content");
  GtkLabel* heading = body_label("dialog-title");
  gtk_label_set_text(heading, translate("Software updates").c_str());
  gtk_box_append(GTK_BOX(content), GTK_WIDGET(heading));
  parts_.versions_label = body_label("dialog-message");
  gtk_label_set_selectable(parts_.versions_label, TRUE);
  // Making a label selectable also makes it focusable, so this has to come second. The text can
  // still be selected with the pointer but is no stop for the Tab key.
  gtk_widget_set_focusable(GTK_WIDGET(parts_.versions_label), FALSE);
  // Read out as it changes, as a status line is.
  parts_.status_label = body_label(nullptr, GTK_ACCESSIBLE_ROLE_STATUS);
  // Breaks inside a word when the word alone is wider than the line, as a long path can be.
  gtk_label_set_wrap_mode(parts_.status_label, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(parts_.status_label, 60);
  // on_install_clicked() moves the focus here, which a label that is not focusable would refuse.
  gtk_widget_set_focusable(GTK_WIDGET(parts_.status_label), TRUE);
  parts_.hint_label = body_label("dialog-hint");
  gtk_label_set_max_width_chars(parts_.hint_label, 60);
  gtk_widget_set_visible(GTK_WIDGET(parts_.hint_label), FALSE);
  for (GtkLabel* label : {parts_.versions_label, parts_.status_label, parts_.hint_label})
    gtk_box_append(GTK_BOX(content), GTK_WIDGET(label));

  parts_.scroller = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
  // Width is never scrolled, so the content sets it. With the natural height propagated, the
  // window grows with its text and scrolls only past the limit that fit_body() sets.
  gtk_scrolled_window_set_policy(parts_.scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(parts_.scroller, TRUE);
  gtk_scrolled_window_set_propagate_natural_height(parts_.scroller, TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(parts_.scroller), TRUE);
  gtk_scrolled_window_set_child(parts_.scroller, content);

  GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(actions, "dialog-actions");
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  gtk_widget_set_hexpand(buttons, TRUE);
  parts_.close_button = dialog_button(translate("Close"), "bordered");
  parts_.check_button = dialog_button(translate("Check again"), "bordered");
  parts_.install_button = dialog_button(translate("Install update…"), "accent");
  parts_.restart_button = dialog_button(translate("Restart now"), "accent");
  for (GtkButton* button : {parts_.close_button, parts_.check_button, parts_.install_button, parts_.restart_button})
    gtk_box_append(GTK_BOX(buttons), GTK_WIDGET(button));
  gtk_widget_set_visible(GTK_WIDGET(parts_.install_button), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(parts_.restart_button), FALSE);
  gtk_box_append(GTK_BOX(actions), buttons);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(column), GTK_WIDGET(parts_.scroller));
  gtk_box_append(GTK_BOX(column), actions);
  GtkWidget* handle = gtk_window_handle_new();
  gtk_window_handle_set_child(GTK_WINDOW_HANDLE(handle), column);
  gtk_window_set_child(window, handle);

  on_click(parts_.close_button, owner_, &UpdateDialog::on_close_clicked);
  on_click(parts_.check_button, owner_, &UpdateDialog::on_check_clicked);
  on_click(parts_.install_button, owner_, &UpdateDialog::on_install_clicked);
  on_click(parts_.restart_button, owner_, &UpdateDialog::on_restart_clicked);
  gtk_widget_add_controller(GTK_WIDGET(window), escape_shortcut_controller());
}

TwUpdateDialog* UpdateDialog::present_for(GtkWindow* parent, TwUpdates* updates, std::function<bool()> busy_probe) {
  auto* owner = TW_UPDATE_DIALOG(g_object_new(TW_TYPE_UPDATE_DIALOG, "accessible-role", GTK_ACCESSIBLE_ROLE_DIALOG, nullptr));
  gtk_window_set_transient_for(GTK_WINDOW(owner), parent);
  install_text_size_shortcuts(GTK_WINDOW(owner));
  UpdateDialog& dialog = of(owner);
  dialog.busy_probe_ = std::move(busy_probe);
  // g_error() aborts the program, so binding twice is a programming error and not a case to
  // recover from.
  if (dialog.updates_) g_error("a dialog is bound once");
  dialog.updates_ = Ref<TwUpdates>::share(updates);
  // The dialog keeps the connection and the callback refers back to the dialog; a weak reference
  // avoids keeping the window alive through its own subscription.
  auto weak = std::make_shared<WeakObject<TwUpdateDialog>>(owner);
  dialog.state_changed_ = Updates::of(updates).on_state_changed([weak] {
    Ref<TwUpdateDialog> alive = weak->lock();
    if (!alive || alive->state == nullptr) return;
    // A note lasts until the next state change, after which the status text shows again.
    alive->state->note_.reset();
    alive->state->refresh();
  });
  dialog.refresh();
  Updates& state = Updates::of(updates);
  const UpdateStatus status = state.status();
  // Checks again where the known answer may be stale. Running work is left alone, and so are the
  // states that wait for a restart: InstallIncomplete qualifies with files_changed false but not
  // with true.
  const bool fresh_check_helps =
      status.kind == UpdateStatusKind::Idle || status.kind == UpdateStatusKind::UpToDate ||
      status.kind == UpdateStatusKind::Available || status.kind == UpdateStatusKind::CheckFailed ||
      (status.kind == UpdateStatusKind::InstallIncomplete && !status.files_changed);
  if (fresh_check_helps) {
    state.set_automatic(false);
    state.check();
  }
  gtk_window_present(GTK_WINDOW(owner));
  return owner;
}

bool UpdateDialog::refuses_close() const {
  return updates_ && Updates::of(updates_.get()).status().kind == UpdateStatusKind::InstallRunning;
}

// The status is read once, so the texts and buttons of one pass agree with each other.
void UpdateDialog::refresh() {
  if (!updates_) return;
  const UpdateStatus status = Updates::of(updates_.get()).status();
  gtk_label_set_text(parts_.versions_label, update_versions_text(status, running_version()).c_str());
  gtk_label_set_text(parts_.status_label, (note_ ? *note_ : status.text()).c_str());
  const std::optional<std::string> hint = update_install_hint(status);
  gtk_label_set_text(parts_.hint_label, hint ? hint->c_str() : "");
  gtk_widget_set_visible(GTK_WIDGET(parts_.hint_label), hint.has_value());

  const bool installing = status.kind == UpdateStatusKind::InstallRunning;
  const bool restart = restart_case(status);
  // An installation runs to its end with the dialog open (an administrator prompt nobody
  // answers is ended by the run itself).
  gtk_widget_set_sensitive(GTK_WIDGET(parts_.close_button), !installing);
  gtk_widget_set_sensitive(GTK_WIDGET(parts_.check_button),
                           !installing && !restart && status.kind != UpdateStatusKind::Checking);
  // Visible and usable are separate: a Flatpak build with an update on offer shows the install
  // button greyed out, with the hint giving the reason.
  const bool offered = status.kind == UpdateStatusKind::Available;
  gtk_widget_set_visible(GTK_WIDGET(parts_.install_button), offered);
  gtk_widget_set_sensitive(GTK_WIDGET(parts_.install_button),
                           offered && status.installation == Installation::DebianPackage);
  gtk_widget_set_visible(GTK_WIDGET(parts_.restart_button), restart);
  // Must follow the line that shows the button, as a hidden widget cannot take the focus.
  if (restart) gtk_widget_grab_focus(GTK_WIDGET(parts_.restart_button));
  // Comes after the texts and visibilities are set, since they decide how much height the body
  // wants.
  fit_body();
  update_inhibition(installing);
}

// Limits the body to the parent's height. A parent 700 high gives 650; one 100 high is raised to
// 130 and gives 80. Without a parent, or before it has a size, -1 lifts the limit.
void UpdateDialog::fit_body() {
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(owner_));
  const int height = parent != nullptr ? gtk_widget_get_height(GTK_WIDGET(parent)) : 0;
  if (height <= 0) {
    gtk_scrolled_window_set_max_content_height(parts_.scroller, -1);
    return;
  }
  fit_dialog_scroller(GTK_WINDOW(owner_), parts_.scroller, std::max(height, 130) - 50);
}

void UpdateDialog::update_inhibition(bool installing) {
  if (installing) {
    // refresh() calls this on each change during an installation. A second inhibition would
    // overwrite the first cookie, which could then no longer be given back.
    if (inhibition_.first) return;
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(owner_));
    if (parent != nullptr)
      inhibition_ = inhibit_logout_and_suspend(GTK_WIDGET(parent), translate("Copying files"));
    return;
  }
  // The member is emptied before the release, so a repeated call, such as the destructor's, finds
  // nothing left to do.
  auto [application, cookie] = std::exchange(inhibition_, {});
  if (application && cookie != 0) gtk_application_uninhibit(application.get(), cookie);
}

// Takes the normal close path, so refuses_close() still has its say.
void UpdateDialog::on_close_clicked() {
  gtk_window_close(GTK_WINDOW(owner_));
}

void UpdateDialog::on_check_clicked() {
  if (!updates_) return;
  Updates& updates = Updates::of(updates_.get());
  const UpdateStatusKind kind = updates.status().kind;
  // Asks the live status instead of relying on the button being greyed out.
  if (kind == UpdateStatusKind::Checking || kind == UpdateStatusKind::InstallRunning) return;
  updates.set_automatic(false);
  updates.check();
}

void UpdateDialog::on_install_clicked() {
  if (!updates_) return;
  if (busy_probe_ && busy_probe_()) {
    // Nothing changed in `Updates`, so no callback will come; the explicit refresh() is what puts
    // the note on screen.
    note_ = translate("Finish file operations before installing the update.");
    refresh();
    return;
  }
  Updates::of(updates_.get()).install(false);
  // The install button is hidden once the status is no longer Available, so the focus moves to the
  // line that reports progress.
  gtk_widget_grab_focus(GTK_WIDGET(parts_.status_label));
}

void UpdateDialog::on_restart_clicked() {
  if (!updates_) return;
  // Unlike on_install_clicked(), a busy answer does not stop the call here but is passed on to
  // restart(). Without a probe the answer is false.
  Updates::of(updates_.get()).restart(busy_probe_ ? busy_probe_() : false);
}

}  // namespace tw
