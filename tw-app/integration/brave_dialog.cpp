/*
 * Shows a dialog that points the download settings of local Brave profiles at one folder, or
 * restores the previous setting of a single profile. BraveDialog::present_for stores the
 * integration, the folder and the callback, then starts a scan; populate turns its result into one
 * tick box per profile. Apply and restore read those boxes and the consent box on the way into
 * run_integration_job. Each job works on copies and comes back through a weak reference. A
 * successful change reaches the caller's callback and closes the window, while a failure stays in
 * the status line.
 */
#include "tw-app/integration/brave_dialog.hpp"

#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/integration_job.hpp"

namespace {

struct DialogState {
  // Empty until present_for fills it; integration_of asserts that it is set, so no refresh, apply
  // or restore may run before that.
  std::optional<tw::BraveIntegration> brave;
  std::optional<std::string> folder;
  // Called by finish on success only. Closing the window without a successful change never calls
  // it.
  tw::BraveDialog::Done done;
  // Profile id with its tick box, in list order. The pointers are borrowed from profile_list, so
  // this must be cleared whenever the list is emptied.
  std::vector<std::pair<std::string, GtkCheckButton*>> rows;
  // Set by whichever of the first scan and the one-second timer comes first, so that a later
  // Recheck does not present the window again.
  bool presented = false;
};

}  // namespace

struct _TwBraveDialog {
  // Must stay the first member, because GObject casts the instance to its parent type by address.
  GtkWindow parent_instance;
  GtkScrolledWindow* scroller;
  GtkLabel* destination_label;
  GtkLabel* status_label;
  GtkBox* profile_list;
  GtkButton* recheck_button;
  GtkCheckButton* prompt_check;
  // Gates both apply and restore; neither starts a job while it is unticked.
  GtkCheckButton* consent_check;
  GtkButton* cancel_button;
  GtkButton* restore_button;
  GtkButton* apply_button;
  // GObject allocates the instance without running C++ constructors, so init builds this in place
  // and finalize destroys it by hand.
  DialogState state;
};

G_DEFINE_FINAL_TYPE(TwBraveDialog, tw_brave_dialog, GTK_TYPE_WINDOW)

namespace {

using tw::BraveDialog;
using Weak = tw::WeakObject<TwBraveDialog>;

void set_status(TwBraveDialog* self, const std::string& text) { gtk_label_set_text(self->status_label, text.c_str()); }

// Limits the scrolled body to the parent's height less 50, but never below 80: a parent of 600
// gives 550, one of 130 or less gives 80. Without a parent, or with one that has no height yet,
// the limit is lifted with -1.
void fit_body(TwBraveDialog* self) {
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(self));
  const int height = parent != nullptr ? gtk_widget_get_height(GTK_WIDGET(parent)) : 0;
  if (height > 0)
    tw::fit_dialog_scroller(GTK_WINDOW(self), self->scroller, height < 131 ? 80 : height - 50);
  else
    gtk_scrolled_window_set_max_content_height(self->scroller, -1);
}

void present_once(TwBraveDialog* self) {
  if (self->state.presented) return;
  self->state.presented = true;
  gtk_window_present(GTK_WINDOW(self));
}

// A job that ends after its dialog went changes nothing.
Weak weak_of(TwBraveDialog* self) { return Weak(self); }

// Gives a strong reference that keeps the dialog alive for the whole callback, even if the
// callback closes the window; null when the dialog has gone.
tw::Ref<TwBraveDialog> upgrade(const Weak& weak) {
  tw::Ref<TwBraveDialog> self = weak.lock();
  if (!self) g_debug("Failed to upgrade `dialog`");
  return self;
}

const tw::BraveIntegration& integration_of(TwBraveDialog* self) {
  g_assert(self->state.brave && "BraveDialog::present_for sets the integration");
  return *self->state.brave;
}

// Rebuilds the list from a finished scan. New rows start ticked, so a Recheck discards what the
// user had unticked.
void populate(TwBraveDialog* self, const tw::BraveStatus& status) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self->profile_list)))
    gtk_box_remove(self->profile_list, child);
  self->state.rows.clear();
  for (const tw::BraveProfile& profile : status.profiles) {
    GtkWidget* row = gtk_check_button_new_with_label(tw::brave_profile_row_label(profile).c_str());
    gtk_check_button_set_active(GTK_CHECK_BUTTON(row), TRUE);
    gtk_box_append(self->profile_list, row);
    self->state.rows.emplace_back(profile.id, GTK_CHECK_BUTTON(row));
  }
  set_status(self, tw::brave_status_text(status));
  // Fitted once the rows are in place and before the window is first shown.
  fit_body(self);
  present_once(self);
}

std::vector<std::string> selected_ids(TwBraveDialog* self) {
  std::vector<std::string> ids;
  for (const auto& [id, check] : self->state.rows)
    if (gtk_check_button_get_active(check)) ids.push_back(id);
  return ids;
}

// A failure stays in the status line for another try; a success goes to the caller.
void finish(TwBraveDialog* self, bool success, const std::string& text) {
  if (!success) return set_status(self, text);
  // The callback runs before the close, because disposing the dialog drops it.
  if (self->state.done) self->state.done(text);
  gtk_window_close(GTK_WINDOW(self));
}

// Any failure makes the whole outcome a failure, even when some profiles were updated, so the
// dialog stays open. Two updated and one failed gives "2 updated." followed by that one error;
// several errors are joined by spaces.
std::pair<bool, std::string> apply_summary(const tw::BraveApplyOutcome& outcome) {
  if (outcome.failures.empty()) {
    const auto count = std::to_string(outcome.updated.size());
    return {true, tw::fill_placeholders(tw::translate_plural("Brave Downloads updated for {count} profile.",
                                                             "Brave Downloads updated for {count} profiles.",
                                                             outcome.updated.size()),
                                        {{"count", count}})};
  }
  std::string join;
  for (const auto& [id, error] : outcome.failures) join += (join.empty() ? "" : " ") + error.message();
  return {false, tw::translate_format("{len} updated. {join}",
                                      {{"len", std::to_string(outcome.updated.size())}, {"join", join}})};
}

// Fits the body again at realize, before the parent class does its own work, since the parent
// window may have gained a height by then.
void fit_on_realize(GtkWidget* widget) {
  fit_body(TW_BRAVE_DIALOG(widget));
  GTK_WIDGET_CLASS(tw_brave_dialog_parent_class)->realize(widget);
}

}  // namespace

static void tw_brave_dialog_init(TwBraveDialog* self) {
  // Placement new must come before anything reads the state; the memory is only zeroed at this
  // point.
  new (&self->state) DialogState();
  gtk_widget_init_template(GTK_WIDGET(self));
}

static void tw_brave_dialog_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_brave_dialog_parent_class)->constructed(object);
  auto* self = TW_BRAVE_DIALOG(object);
  tw::translate_widget_tree(GTK_WIDGET(self), "brave-dialog.ui", tw::translate_template_text);
  // Swapped connections pass the dialog as the first argument, which lets the static methods, and
  // gtk_window_close, serve as handlers directly.
  g_signal_connect_swapped(self->recheck_button, "clicked", G_CALLBACK(BraveDialog::refresh), self);
  g_signal_connect_swapped(self->cancel_button, "clicked", G_CALLBACK(gtk_window_close), self);
  g_signal_connect_swapped(self->restore_button, "clicked", G_CALLBACK(BraveDialog::restore), self);
  g_signal_connect_swapped(self->apply_button, "clicked", G_CALLBACK(BraveDialog::apply), self);
  gtk_widget_add_controller(GTK_WIDGET(self), tw::escape_shortcut_controller());
}

// Dispose may run more than once, so each step tolerates being repeated. The state is emptied here
// but stays a valid object until finalize.
static void tw_brave_dialog_dispose(GObject* object) {
  auto* self = TW_BRAVE_DIALOG(object);
  // Goes first, as the tick boxes it points to are released with the child below.
  self->state.rows.clear();
  // Releases whatever the callback captured now, without waiting for the last reference to the
  // dialog.
  self->state.done = nullptr;
  gtk_window_set_focus(GTK_WINDOW(self), nullptr);
  gtk_window_set_child(GTK_WINDOW(self), nullptr);
  gtk_widget_dispose_template(GTK_WIDGET(self), TW_TYPE_BRAVE_DIALOG);
  G_OBJECT_CLASS(tw_brave_dialog_parent_class)->dispose(object);
}

static void tw_brave_dialog_finalize(GObject* object) {
  TW_BRAVE_DIALOG(object)->state.~DialogState();
  G_OBJECT_CLASS(tw_brave_dialog_parent_class)->finalize(object);
}

static void tw_brave_dialog_class_init(TwBraveDialogClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_brave_dialog_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_brave_dialog_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_brave_dialog_finalize;
  GTK_WIDGET_CLASS(klass)->realize = fit_on_realize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  // Each bound field name below must equal the id of an object in this template.
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/brave-dialog.ui");
#define TW_BIND(name) gtk_widget_class_bind_template_child(widget_class, TwBraveDialog, name)
  // The C++ state member makes the struct non-standard-layout; GCC gives offsetof of the C
  // widget pointers before it all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  TW_BIND(scroller);
  TW_BIND(destination_label);
  TW_BIND(status_label);
  TW_BIND(profile_list);
  TW_BIND(recheck_button);
  TW_BIND(prompt_check);
  TW_BIND(consent_check);
  TW_BIND(cancel_button);
  TW_BIND(restore_button);
  TW_BIND(apply_button);
#pragma GCC diagnostic pop
#undef TW_BIND
}

namespace tw {

// Two lines: name and channel, then the folder or "Uses browser default", with the prompt note
// added when set. The channel indexes kBraveChannels directly, so it must lie within that table.
std::string brave_profile_row_label(const BraveProfile& profile) {
  std::string label = profile.name + " \u00b7 " + kBraveChannels[profile.channel] + "\n";
  label += profile.download_directory.empty() ? translate("Uses browser default") : profile.download_directory;
  if (profile.prompt_for_download) label += " \u00b7 " + translate("Asks where to save each file");
  return label;
}

// The first matching case wins: sandboxed hides everything else, and a running Brave comes before
// the profile count, so profiles found while it runs still give the request to quit. Manual
// installs are appended to the sentence, Flatpak before Snap whatever their order in the status;
// both give "Flatpak / Snap".
std::string brave_status_text(const BraveStatus& status) {
  if (status.sandboxed) return BraveError{BraveError::Kind::Sandboxed, {}}.message();
  std::string state = status.running              ? translate("Brave is running. Quit it completely, then Recheck.")
                      : !status.profiles.empty() ? translate("Brave is closed. Select the profiles to update.")
                                                 : translate(
                                                       "No supported native profiles found. Set "
                                                       "brave://settings/downloads manually.");
  if (status.manual.empty()) return state;
  std::string manual;
  for (ManualInstall kind : {ManualInstall::Flatpak, ManualInstall::Snap})
    if (std::ranges::find(status.manual, kind) != status.manual.end())
      manual += (manual.empty() ? "" : " / ") + std::string(kind == ManualInstall::Flatpak ? "Flatpak" : "Snap");
  return translate_format("{state} {manual} installations need manual browser settings.",
                          {{"state", state}, {"manual", manual}});
}

// The returned pointer is borrowed: GTK owns the toplevel window and the pointer is good only
// until it is closed.
TwBraveDialog* BraveDialog::present_for(GtkWindow* parent, const BraveIntegration& brave, const std::string& folder,
                                        Done done) {
  auto* self = TW_BRAVE_DIALOG(g_object_new(TW_TYPE_BRAVE_DIALOG, nullptr));
  // Set before the scan starts, since fit_body takes its height from the transient parent.
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(self), parent);
  if (gtk_is_initialized()) install_text_size_shortcuts(GTK_WINDOW(self));
  gtk_label_set_text(self->destination_label, folder.c_str());
  g_assert(!self->state.brave && "a new dialog has no Brave integration");
  g_assert(!self->state.folder && "a new dialog has no destination");
  self->state.brave = brave;
  self->state.folder = folder;
  self->state.done = std::move(done);
  // Needs the integration stored above.
  refresh(self);
  // Shown when the first scan ends or after a second, whichever is first, and only once.
  g_timeout_add_once(1000, +[](gpointer data) {
    // The timer owns this heap copy of the weak reference and deletes it whether or not the dialog
    // still exists.
    auto* weak = static_cast<Weak*>(data);
    if (Ref<TwBraveDialog> alive = weak->lock()) present_once(alive.get());
    delete weak;
  }, new Weak(self));
  return self;
}

void BraveDialog::refresh(TwBraveDialog* self) {
  set_status(self, translate("Checking native Brave profiles\u2026"));
  // Copied so that the job does not reach into a dialog that may close meanwhile.
  const BraveIntegration brave = integration_of(self);
  run_integration_job<BraveStatus>(
      [brave] { return inspect_brave(brave.home, brave.config_home, brave.process_root, brave.uid, brave.in_flatpak); },
      [weak = weak_of(self)](BraveStatus status) {
        if (Ref<TwBraveDialog> alive = upgrade(weak)) populate(alive.get(), status);
      });
}

// Checks consent, then the selection, and reports the first one missing. The ids, folder and
// prompt choice are captured at the click, so later changes to the boxes do not affect a job under
// way.
void BraveDialog::apply(TwBraveDialog* self) {
  if (!gtk_check_button_get_active(self->consent_check))
    return set_status(self, translate("Confirm the change using the checkbox."));
  std::vector<std::string> ids = selected_ids(self);
  if (ids.empty()) return set_status(self, translate("Select at least one profile."));
  // Blocks a second apply while this one runs; the result callback enables it again before
  // reporting, so a failure can be retried.
  gtk_widget_set_sensitive(GTK_WIDGET(self->apply_button), FALSE);
  using Result = std::expected<BraveApplyOutcome, BraveError>;
  run_integration_job<Result>(
      [brave = integration_of(self), ids = std::move(ids), folder = self->state.folder.value_or(""),
       prompt = bool(gtk_check_button_get_active(self->prompt_check))] {
        return apply_brave_downloads(brave, ids, folder, prompt, true);
      },
      [weak = weak_of(self)](Result result) {
        Ref<TwBraveDialog> alive = upgrade(weak);
        if (!alive) return;
        gtk_widget_set_sensitive(GTK_WIDGET(alive->apply_button), TRUE);
        if (!result) return finish(alive.get(), false, result.error().message());
        auto [success, text] = apply_summary(*result);
        finish(alive.get(), success, text);
      });
}

void BraveDialog::restore(TwBraveDialog* self) {
  std::vector<std::string> ids = selected_ids(self);
  // Exactly one profile must be ticked. As populate ticks them all, a list of three needs two
  // unticked first. This check also makes ids.front() below valid.
  if (ids.size() != 1 || !gtk_check_button_get_active(self->consent_check))
    return set_status(self, translate("Select one profile and confirm to restore its previous download setting."));
  using Result = std::expected<BraveRestoreOutcome, BraveError>;
  run_integration_job<Result>(
      [brave = integration_of(self), id = ids.front()] { return restore_brave_downloads(brave, id, true); },
      [weak = weak_of(self)](Result result) {
        Ref<TwBraveDialog> alive = upgrade(weak);
        if (!alive) return;
        if (!result) return finish(alive.get(), false, result.error().message());
        finish(alive.get(), true, translate("Previous Brave download setting restored."));
      });
}

}  // namespace tw
