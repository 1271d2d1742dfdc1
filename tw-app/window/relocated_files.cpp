#include "tw-app/window/relocated_files.hpp"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/icons/glyph_image.hpp"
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

// One apply of the tab: the setting changes first, then the old folder's items may follow.
struct Relocating {
  WeakObject<TwLocationPanel> panel;
  std::shared_ptr<FolderRelocation> relocation;
  Done done;
  WeakObject<TwBrowserWindow> browser;  // the window that opened the properties window
  fs::path path;                        // the new location, once set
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

// The last step of a successful change, however the move went.
void finish(const Flow& flow) {
  offer_integration(flow->panel, flow->browser, flow->path);
  flow->done(std::nullopt);
}

void set_panel_status(const Flow& flow, const std::string& text) {
  if (Ref<TwLocationPanel> panel = flow->panel.lock()) LocationPanel::set_status(panel.get(), text, StatusTone::Valid);
}

void move_files(const Flow& flow, const RelocationPlan& plan, const std::vector<fs::path>& entries) {
  Ref<TwBrowserWindow> window = flow->browser.lock();
  if (!window) return finish(flow);
  std::vector<std::string> items;
  items.reserve(entries.size());
  for (const fs::path& entry : entries) items.push_back(file_address(entry));
  run_transfer_task(
      BrowserWindow::of(window.get()), std::move(items), file_address(plan.path), TransferMode::Move,
      [flow, previous = plan.previous](BrowserWindow&, const TransferOutcome& outcome) {
        const OperationReport& report = outcome.report.report;
        const bool all = report.skipped.empty() && report.failures.empty() && !report.cancelled;
        set_panel_status(flow, all ? translate("Location updated. Configuration backed up. Files moved to the new location.")
                                   : translate_format("Location updated. Configuration backed up. Some items stayed in {previous}.",
                                                      {{"previous", shown(previous)}}));
      },
      [flow](BrowserWindow*) { finish(flow); });
}

void ask_to_move(const Flow& flow, RelocationPlan plan, std::vector<fs::path> entries) {
  Ref<TwBrowserWindow> window = flow->browser.lock();
  if (!window) return finish(flow);
  BrowserWindow& w = BrowserWindow::of(window.get());
  if (runs_operation_or_job(w)) {
    w.show_toast(translate("Finish the current file operation, then move the files from the old location."));
    return finish(flow);
  }
  TwDialog* dialog =
      Dialog::create(GTK_WINDOW(window.get()), translate("Move files"),
                     translate("Do you want to move all of the files from the old location to the new location?"));
  Dialog& d = Dialog::of(dialog);
  dialog_message_label(dialog, translate_format("Old location: {display}", {{"display", shown(plan.previous)}}),
                       "dialog-hint");
  dialog_message_label(dialog, translate_format("New location: {display}", {{"display", shown(plan.path)}}),
                       "dialog-hint");
  GtkBox* note = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(note), "dialog-note");
  GtkWidget* icon = new_glyph_image("Info", 16);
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
  d.run([dialog, flow, plan = std::move(plan), entries = std::move(entries), move](Answer answer) {
    if (answer) Dialog::of(dialog).close();
    if (answer != move) return finish(flow);
    move_files(flow, plan, entries);
  });
}

// After the change: the old folder's items, listed on a worker, may follow into the new one.
void offer_move(const Flow& flow, const AppliedRelocation& applied, const std::shared_ptr<VersionsService>& versions) {
  const RelocationPlan plan = applied.plan;
  run_on_pool<std::vector<fs::path>>(
      [relocation = flow->relocation, plan, versions] {
        std::vector<fs::path> items = relocation->movable_items(plan);
        leave_snapshots_behind(items, versions);
        return items;
      },
      [flow, plan](std::optional<std::vector<fs::path>> entries) mutable {
        if (!entries || entries->empty()) return finish(flow);
        ask_to_move(flow, std::move(plan), std::move(*entries));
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
  auto flow = std::make_shared<Relocating>();
  flow->panel = WeakObject<TwLocationPanel>(panel);
  flow->relocation = relocation;
  flow->done = std::move(done);
  std::string typed = gtk_editable_get_text(GTK_EDITABLE(LocationPanel::parts(panel).field));
  const StandardFolderKind folder = LocationPanel::folder(panel);
  run_on_pool<RelocationResult<AppliedRelocation>>(
      [relocation, folder, typed] { return relocation->apply(folder, typed, true); },
      [flow](std::optional<RelocationResult<AppliedRelocation>> result) {
        Ref<TwLocationPanel> alive = flow->panel.lock();
        if (!alive) {
          g_debug("Failed to upgrade `panel`");
          return flow->done(std::nullopt);
        }
        LocationPanel::set_applying(alive.get(), false);
        LocationPanel::refresh_apply_sensitivity(alive.get());
        if (!result) return flow->done(translate("The change stopped."));
        if (!*result) {
          const std::string text = result->error().sentence();
          LocationPanel::set_status(alive.get(), text, StatusTone::Error);
          return flow->done(text);
        }
        const AppliedRelocation applied = std::move(**result);
        LocationPanel::record_current(alive.get(), applied.plan.path, applied.plan.previous);
        LocationPanel::set_status(alive.get(), translate("Location updated. Configuration backed up. No files moved."),
                                  StatusTone::Valid);
        flow->path = applied.plan.path;
        TwBrowserWindow* opener = opener_of(alive.get());
        if (opener == nullptr) return flow->done(std::nullopt);
        flow->browser = WeakObject<TwBrowserWindow>(opener);
        std::shared_ptr<VersionsService> versions;
        if (TwAppContext* context = BrowserWindow::of(opener).context()) versions = AppContext::of(context).versions;
        offer_move(flow, applied, versions);
      });
}

}  // namespace tw
