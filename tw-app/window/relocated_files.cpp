#include "tw-app/window/relocated_files.hpp"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/integration/brave_dialog.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {
namespace {

using Done = std::function<void(std::optional<std::string>)>;
namespace fs = std::filesystem;

std::string shown(const fs::path& path) {
  gchar* text = g_filename_display_name(path.c_str());
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

std::string file_address(const fs::path& path) { return "file://" + percent_encode_path(path.string()); }

// The browser window that opened the properties window holding the panel.
TwBrowserWindow* opener_of(TwLocationPanel* panel) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(panel));
  if (root == nullptr || !GTK_IS_WINDOW(root)) return nullptr;
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(root));
  return parent != nullptr && TW_IS_BROWSER_WINDOW(parent) ? TW_BROWSER_WINDOW(parent) : nullptr;
}

void offer_integration(WeakObject<TwLocationPanel> weak, WeakObject<TwBrowserWindow> browser, const fs::path& path) {
  Ref<TwLocationPanel> panel = weak.lock();
  if (!panel) return;
  const LocationPanel::Parts parts = LocationPanel::parts(panel.get());
  if (parts.browser_integration == nullptr || !gtk_check_button_get_active(parts.browser_integration)) return;
  Ref<TwBrowserWindow> window = browser.lock();
  if (!window || BrowserWindow::of(window.get()).context() == nullptr) return;
  // Brave's download folder follows the moved Downloads folder once the user says which profiles.
  const std::string settings = AppContext::of(BrowserWindow::of(window.get()).context()).config_folder();
  BraveDialog::present_for(GTK_WINDOW(window.get()), user_brave_integration(settings, running_in_flatpak()),
                           path.string(), [browser](const std::string& text) {
                             if (Ref<TwBrowserWindow> alive = browser.lock()) BrowserWindow::of(alive.get()).show_toast(text);
                           });
}

void move_files(WeakObject<TwLocationPanel> weak, WeakObject<TwBrowserWindow> browser, AppliedRelocation applied,
                std::vector<fs::path> entries) {
  Ref<TwBrowserWindow> window = browser.lock();
  if (!window) return offer_integration(weak, browser, applied.plan.path);
  BrowserWindow& w = BrowserWindow::of(window.get());
  if (runs_operation_or_job(w)) {
    w.show_toast(translate("Finish the current file operation, then move the files from the old location."));
    return offer_integration(weak, browser, applied.plan.path);
  }
  TwDialog* dialog =
      Dialog::create(GTK_WINDOW(window.get()), translate("Move files"),
                     translate("Do you want to move all of the files from the old location to the new location?"));
  Dialog& d = Dialog::of(dialog);
  dialog_message_label(dialog, translate_format("Old location: {display}", {{"display", shown(applied.plan.previous)}}),
                       "dialog-hint");
  dialog_message_label(dialog, translate_format("New location: {display}", {{"display", shown(applied.plan.path)}}),
                       "dialog-hint");
  GtkBox* note = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(note), "dialog-note");
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-note");
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_box_append(note, icon);
  gtk_box_append(note, GTK_WIDGET(new_wrapping_label(
                           translate("Items whose names already exist in the new location are asked about first. "
                                     "Nothing is replaced without your choice, and skipped items stay where they are."),
                           "dialog-note")));
  d.append_body(GTK_WIDGET(note));
  d.add_response(translate("Don't move"), DialogButtonStyle::Bordered);
  const unsigned move = d.add_response(translate("Move files"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  d.run([dialog, weak, browser, applied = std::move(applied), entries = std::move(entries), move](Answer answer) mutable {
    if (answer) Dialog::of(dialog).close();
    if (answer != move) return offer_integration(weak, browser, applied.plan.path);
    Ref<TwBrowserWindow> window = browser.lock();
    if (!window) return g_debug("Failed to upgrade `window`");
    std::vector<std::string> items;
    items.reserve(entries.size());
    for (const fs::path& entry : entries) items.push_back(file_address(entry));
    const fs::path previous = applied.plan.previous;
    const fs::path target = applied.plan.path;
    run_transfer_task(
        BrowserWindow::of(window.get()), std::move(items), file_address(target), TransferMode::Move,
        [weak, previous](BrowserWindow&, const TransferOutcome& outcome) {
          Ref<TwLocationPanel> panel = weak.lock();
          if (!panel) return g_debug("Failed to upgrade `panel`");
          const OperationReport& report = outcome.report.report;
          const bool all = report.skipped.empty() && report.failures.empty() && !report.cancelled;
          LocationPanel::set_status(
              panel.get(),
              all ? translate("Location updated. Configuration backed up. Files moved to the new location.")
                  : translate_format("Location updated. Configuration backed up. Some items stayed in {previous}.",
                                     {{"previous", shown(previous)}}),
              StatusTone::Valid);
        },
        [weak, browser, target](BrowserWindow*) { offer_integration(weak, browser, target); });
  });
}

}  // namespace

void add_css_class(GtkWidget* widget, const std::string& name) { gtk_widget_add_css_class(widget, name.c_str()); }

void relocate_known_folder_task(TwLocationPanel* panel, Done done) {
  if (panel == nullptr) return done(std::nullopt);
  auto relocation = LocationPanel::relocation(panel);
  if (!relocation) return done(std::nullopt);
  LocationPanel::set_applying(panel, true);
  LocationPanel::refresh_apply_sensitivity(panel);
  std::string typed = gtk_editable_get_text(GTK_EDITABLE(LocationPanel::parts(panel).field));
  const StandardFolderKind folder = LocationPanel::folder(panel);
  WeakObject<TwLocationPanel> weak(panel);
  run_on_pool<RelocationResult<AppliedRelocation>>(
      [relocation, folder, typed] { return relocation->apply(folder, typed, true); },
      [weak, relocation, done = std::move(done)](std::optional<RelocationResult<AppliedRelocation>> result) {
        Ref<TwLocationPanel> alive = weak.lock();
        if (!alive) {
          g_debug("Failed to upgrade `panel`");
          return done(std::nullopt);
        }
        LocationPanel::set_applying(alive.get(), false);
        LocationPanel::refresh_apply_sensitivity(alive.get());
        if (!result) return done(translate("The change stopped."));
        if (!*result) {
          const std::string text = result->error().sentence();
          LocationPanel::set_status(alive.get(), text, StatusTone::Error);
          return done(text);
        }
        AppliedRelocation applied = std::move(**result);
        LocationPanel::record_current(alive.get(), applied.plan.path, applied.plan.previous);
        LocationPanel::set_status(alive.get(), translate("Location updated. Configuration backed up. No files moved."),
                                  StatusTone::Valid);
        done(std::nullopt);
        TwBrowserWindow* opener = opener_of(alive.get());
        if (opener == nullptr) return;
        WeakObject<TwBrowserWindow> browser(opener);
        if (!applied.backup) return offer_integration(weak, browser, applied.plan.path);
        const RelocationPlan plan = applied.plan;
        run_on_pool<std::vector<fs::path>>(
            [relocation, plan] { return relocation->movable_items(plan); },
            [weak, browser, applied = std::move(applied)](std::optional<std::vector<fs::path>> entries) mutable {
              if (!entries || entries->empty()) return offer_integration(weak, browser, applied.plan.path);
              move_files(weak, browser, std::move(applied), std::move(*entries));
            });
      });
}

}  // namespace tw
