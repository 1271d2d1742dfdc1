/*
 * Runs the change of a standard folder's location as a chain of callbacks that share one flow
 * object. The setting is applied on the pool, the old folder's items are then listed there, the
 * user is asked, and a move runs as a transfer of the opening browser window. A branch that stops
 * early after a successful change still has to end in finish or call done, or the caller would
 * wait for good. Panel and windows are held weakly, since either may close between two steps.
 */
#include "tw-app/window/relocated_files.hpp"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/integration/brave_dialog.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/previous_version.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {
namespace {

using Done = std::function<void(std::optional<std::string>)>;
namespace fs = std::filesystem;

// For display only: bytes that are not valid text are replaced, so the result may not name the
// file any more.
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
  GtkWindow* parent = PropertiesWindow::owner_window(GTK_WINDOW(root));
  return parent != nullptr && TW_IS_BROWSER_WINDOW(parent) ? TW_BROWSER_WINDOW(parent) : nullptr;
}

void offer_integration(WeakObject<TwLocationPanel> weak, WeakObject<TwBrowserWindow> browser, const fs::path& path) {
  Ref<TwLocationPanel> panel = weak.lock();
  if (!panel) return;
  const LocationPanel::Parts parts = LocationPanel::parts(panel.get());
  // The check button is read at the end of the sequence, not when the change was applied.
  if (parts.browser_integration == nullptr || !gtk_check_button_get_active(parts.browser_integration)) return;
  Ref<TwBrowserWindow> window = browser.lock();
  if (!window || BrowserWindow::of(window.get()).context() == nullptr) return;
  // Brave's download folder follows the moved Downloads folder once the user says which profiles.
  const std::string settings = AppContext::of(BrowserWindow::of(window.get()).context()).config_folder();
  BraveDialog::present_for(GTK_WINDOW(window.get()), user_brave_integration(settings, running_in_flatpak()),
                           path.string(), [browser](const std::string& text) {
                             if (Ref<TwBrowserWindow> alive = browser.lock()) BrowserWindow::of(alive.get()).toast(text);
                           });
}

// One apply of the tab: the desktop's setting changes first; the old folder's items may then
// follow as an ordinary move, which never decides where the setting points.
struct Relocating {
  WeakObject<TwLocationPanel> panel;
  std::shared_ptr<FolderRelocation> relocation;
  std::shared_ptr<VersionsService> versions;
  StandardFolderKind folder = StandardFolderKind::None;
  // The field's text, copied at the start because the worker must not read a widget.
  std::string typed;
  Done done;
  WeakObject<TwBrowserWindow> browser;  // the window that opened the properties window
};
using Flow = std::shared_ptr<Relocating>;

// Snapshot folders stay with the folder they are snapshots of: a move would have to write
// into them, which the write guard refuses for the whole move.
void leave_snapshots_behind(std::vector<fs::path>& items, const std::shared_ptr<VersionsService>& versions) {
  const auto guard = PreviousVersions::write_guard(std::shared_ptr<const VersionsService>(versions));
  std::erase_if(items, [&](const fs::path& item) {
    return is_snapshot_collection_name(item.filename().string()) || (*guard)(file_address(item)).has_value();
  });
}

// The sequence ends with success: the browser's download folder is offered for the new path.
void finish(const Flow& flow, const fs::path& path) {
  offer_integration(flow->panel, flow->browser, path);
  flow->done(std::nullopt);
}

// Two callbacks follow the transfer: the first writes the result into the panel, if it still
// exists, and the second ends the flow. The second does not depend on the panel, so closing the
// properties window does not leave the flow open.
void move_files(const Flow& flow, const AppliedRelocation& applied, std::vector<fs::path> entries) {
  Ref<TwBrowserWindow> window = flow->browser.lock();
  if (!window) return finish(flow, applied.plan.path);
  std::vector<std::string> items;
  items.reserve(entries.size());
  for (const fs::path& entry : entries) items.push_back(file_address(entry));
  const fs::path previous = applied.plan.previous, target = applied.plan.path;
  run_transfer_task(
      BrowserWindow::of(window.get()), std::move(items), file_address(target), TransferMode::Move,
      [weak = flow->panel, previous](BrowserWindow&, const TransferOutcome& outcome) {
        Ref<TwLocationPanel> panel = weak.lock();
        if (!panel) return g_debug("Failed to upgrade `panel`");
        const OperationReport& report = outcome.report.report;
        // One skipped item, one failure or a cancel is enough for the text about items that
        // stayed. The tone remains Valid either way, because the location itself did change.
        const bool all = report.skipped.empty() && report.failures.empty() && !report.cancelled;
        LocationPanel::set_status(
            panel.get(),
            all ? translate("Location updated. Configuration backed up. Files moved to the new location.")
                : translate_format("Location updated. Configuration backed up. Some items stayed in {previous}.",
                                   {{"previous", shown(previous)}}),
            StatusTone::Valid);
      },
      [flow, target](BrowserWindow*) { finish(flow, target); });
}

// Asks before a file is touched. The new setting is already in force here, so both answers lead to
// finish and differ only in whether a move runs first.
void ask_to_move(const Flow& flow, AppliedRelocation applied, std::vector<fs::path> entries) {
  Ref<TwBrowserWindow> window = flow->browser.lock();
  if (!window) return finish(flow, applied.plan.path);
  TwDialog* dialog =
      Dialog::create(GTK_WINDOW(window.get()), translate("Move files"),
                     translate("Do you want to move all of the files from the old location to the new location?"));
  Dialog& d = Dialog::of(dialog);
  dialog_message_label(dialog, translate_format("Old location: {display}", {{"display", shown(applied.plan.previous)}}),
                       "dialog-hint");
  dialog_message_label(dialog, translate_format("New location: {display}", {{"display", shown(applied.plan.path)}}),
                       "dialog-hint");
  dialog_message_label(dialog,
                       translate("Items whose names already exist in the new location are asked about first. "
                                 "Nothing is replaced without your choice, and skipped items stay where they are."),
                       "dialog-note");
  d.add_response(translate("Don't move"), DialogButtonStyle::Bordered);
  // The returned number identifies this response when the answer comes in.
  const unsigned move = d.add_response(translate("Move files"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  d.run([dialog, flow, applied = std::move(applied), entries = std::move(entries), move](Answer answer) mutable {
    if (answer) Dialog::of(dialog).close();
    // Whatever is not the move response, a dialog ended without a choice included, leaves the
    // files in the old folder.
    if (answer != move) return finish(flow, applied.plan.path);
    move_files(flow, applied, std::move(entries));
  });
}

// After the setting changed: what the old folder holds may follow into the new one.
void offer_move(const Flow& flow, AppliedRelocation applied) {
  if (!applied.backup) return finish(flow, applied.plan.path);
  // A copy for the worker, taken before applied itself is moved into the second function.
  const RelocationPlan plan = applied.plan;
  run_on_pool<std::vector<fs::path>>(
      [flow, plan] {
        std::vector<fs::path> items = flow->relocation->movable_items(plan);
        leave_snapshots_behind(items, flow->versions);
        return items;
      },
      [flow, applied = std::move(applied)](std::optional<std::vector<fs::path>> entries) mutable {
        // Locked afresh, since the window may have closed while the worker was listing.
        Ref<TwBrowserWindow> window = flow->browser.lock();
        if (!window || !entries || entries->empty()) return finish(flow, applied.plan.path);
        // A move is not queued behind a running operation. The toast tells the user to move the
        // files later, and the new location stays.
        if (runs_operation_or_job(BrowserWindow::of(window.get()))) {
          BrowserWindow::of(window.get())
              .show_toast(translate("Finish the current file operation, then move the files from the old location."));
          return finish(flow, applied.plan.path);
        }
        ask_to_move(flow, std::move(applied), std::move(*entries));
      });
}

}  // namespace

void add_css_class(GtkWidget* widget, const std::string& name) { gtk_widget_add_css_class(widget, name.c_str()); }

// A null panel, or one without a relocation, ends at once with no error. Otherwise the panel is
// marked as applying until the worker returns, and the flow gathers all that the later steps need,
// including the opener, which is looked up through the panel's root.
void relocate_known_folder_task(TwLocationPanel* panel, Done done) {
  if (panel == nullptr) return done(std::nullopt);
  auto relocation = LocationPanel::relocation(panel);
  if (!relocation) return done(std::nullopt);
  LocationPanel::set_applying(panel, true);
  LocationPanel::refresh_apply_sensitivity(panel);
  auto flow = std::make_shared<Relocating>();
  flow->panel = WeakObject<TwLocationPanel>(panel);
  flow->relocation = relocation;
  flow->folder = LocationPanel::folder(panel);
  flow->typed = gtk_editable_get_text(GTK_EDITABLE(LocationPanel::parts(panel).field));
  flow->done = std::move(done);
  // Without an opener the setting still changes, but no move and no browser integration can be
  // offered.
  if (TwBrowserWindow* opener = opener_of(panel)) {
    flow->browser = WeakObject<TwBrowserWindow>(opener);
    if (TwAppContext* context = BrowserWindow::of(opener).context()) flow->versions = AppContext::of(context).versions;
  }
  run_on_pool<RelocationResult<AppliedRelocation>>(
      [flow] { return flow->relocation->apply(flow->folder, flow->typed, true); },
      [flow](std::optional<RelocationResult<AppliedRelocation>> result) {
        Ref<TwLocationPanel> alive = flow->panel.lock();
        if (!alive) {
          g_debug("Failed to upgrade `panel`");
          return flow->done(std::nullopt);
        }
        // Free again before the question, so that a new check can start while it is open.
        LocationPanel::set_applying(alive.get(), false);
        LocationPanel::refresh_apply_sensitivity(alive.get());
        if (!result) return flow->done(translate("The change stopped."));
        // Two layers: the outer optional is empty when the worker gave nothing back, the inner
        // result holds either the applied change or an error. The error's sentence goes both to
        // the panel and to done.
        if (!*result) {
          const std::string text = result->error().sentence();
          LocationPanel::set_status(alive.get(), text, StatusTone::Error);
          return flow->done(text);
        }
        AppliedRelocation applied = std::move(**result);
        LocationPanel::record_current(alive.get(), applied.plan.path, applied.plan.previous);
        // True at this point, and it stands if the user declines; move_files replaces it once a
        // move has ended.
        LocationPanel::set_status(alive.get(), translate("Location updated. Configuration backed up. No files moved."),
                                  StatusTone::Valid);
        // Calling done directly loses nothing, as finish would skip the integration offer without
        // a browser window.
        if (!flow->browser.lock()) return flow->done(std::nullopt);
        offer_move(flow, std::move(applied));
      });
}

}  // namespace tw
