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
                             if (Ref<TwBrowserWindow> alive = browser.lock()) BrowserWindow::of(alive.get()).toast(text);
                           });
}

// One apply of the tab: the typed location checked, the old folder's items perhaps moved, and
// only then the desktop's setting changed, so the setting never names a folder the files did
// not reach.
struct Relocating {
  WeakObject<TwLocationPanel> panel;
  std::shared_ptr<FolderRelocation> relocation;
  StandardFolderKind folder = StandardFolderKind::None;
  std::string typed;
  Done done;
  WeakObject<TwBrowserWindow> browser;  // the window that opened the properties window
};
using Flow = std::shared_ptr<Relocating>;

enum class Moved : std::uint8_t { Nothing, All, SomeStayed };

struct Prepared {
  RelocationResult<RelocationPlan> plan;
  std::vector<fs::path> items;  // what may follow into the new folder
};

// Snapshot folders stay with the folder they are snapshots of: a move would have to write
// into them, which the write guard refuses for the whole move.
void leave_snapshots_behind(std::vector<fs::path>& items, const std::shared_ptr<VersionsService>& versions) {
  const auto guard = PreviousVersions::write_guard(std::shared_ptr<const VersionsService>(versions));
  std::erase_if(items, [&](const fs::path& item) {
    return is_snapshot_collection_name(item.filename().string()) || (*guard)(file_address(item)).has_value();
  });
}

void settle_panel(const Flow& flow) {
  if (Ref<TwLocationPanel> panel = flow->panel.lock()) {
    LocationPanel::set_applying(panel.get(), false);
    LocationPanel::refresh_apply_sensitivity(panel.get());
  }
}

// The change ends in a failure, said in the panel (while it is there) and to the caller.
void fail(const Flow& flow, const std::string& text) {
  settle_panel(flow);
  if (Ref<TwLocationPanel> panel = flow->panel.lock()) LocationPanel::set_status(panel.get(), text, StatusTone::Error);
  flow->done(text);
}

// The move did not bring every file over: the old location stays in force.
void keep_old_location(const Flow& flow, const RelocationPlan& plan, bool some_moved) {
  const std::string text =
      some_moved ? translate_format("Not every file could be moved. The location was not changed: the folder stays at "
                                    "{previous}, and the moved items are in {path}.",
                                    {{"previous", shown(plan.previous)}, {"path", shown(plan.path)}})
                 : translate_format("The files could not be moved. The location was not changed: the folder stays at "
                                    "{previous}.",
                                    {{"previous", shown(plan.previous)}});
  fail(flow, text);
}

void change_setting(const Flow& flow, Moved moved) {
  run_on_pool<RelocationResult<AppliedRelocation>>(
      [flow] { return flow->relocation->apply(flow->folder, flow->typed, true); },
      [flow, moved](std::optional<RelocationResult<AppliedRelocation>> result) {
        Ref<TwLocationPanel> alive = flow->panel.lock();
        if (!alive) {
          g_debug("Failed to upgrade `panel`");
          return flow->done(std::nullopt);
        }
        if (!result) {
          settle_panel(flow);
          return flow->done(translate("The change stopped."));
        }
        if (!*result) return fail(flow, result->error().sentence());
        settle_panel(flow);
        const AppliedRelocation applied = std::move(**result);
        LocationPanel::record_current(alive.get(), applied.plan.path, applied.plan.previous);
        const std::string status =
            moved == Moved::All ? translate("Location updated. Configuration backed up. Files moved to the new location.")
            : moved == Moved::SomeStayed
                ? translate_format("Location updated. Configuration backed up. Some items stayed in {previous}.",
                                   {{"previous", shown(applied.plan.previous)}})
                : translate("Location updated. Configuration backed up. No files moved.");
        LocationPanel::set_status(alive.get(), status, StatusTone::Valid);
        flow->done(std::nullopt);
        offer_integration(flow->panel, flow->browser, applied.plan.path);
      });
}

void move_then_change(const Flow& flow, RelocationPlan plan, std::vector<fs::path> entries) {
  Ref<TwBrowserWindow> window = flow->browser.lock();
  if (!window) return keep_old_location(flow, plan, false);
  std::vector<std::string> items;
  items.reserve(entries.size());
  for (const fs::path& entry : entries) items.push_back(file_address(entry));
  // Set by the outcome, read when the move has ended however it ended.
  auto outcome = std::make_shared<std::optional<Moved>>();
  auto some_moved = std::make_shared<bool>(false);
  run_transfer_task(
      BrowserWindow::of(window.get()), std::move(items), file_address(plan.path), TransferMode::Move,
      [outcome, some_moved](BrowserWindow&, const TransferOutcome& done) {
        const OperationReport& report = done.report.report;
        *some_moved = !report.settled.empty() || !report.pairs.empty();
        if (!report.failures.empty() || report.cancelled) return;
        *outcome = report.skipped.empty() ? Moved::All : Moved::SomeStayed;
      },
      [flow, plan, outcome, some_moved](BrowserWindow*) {
        if (*outcome) return change_setting(flow, **outcome);
        keep_old_location(flow, plan, *some_moved);
      });
}

void ask_to_move(const Flow& flow, RelocationPlan plan, std::vector<fs::path> entries) {
  Ref<TwBrowserWindow> window = flow->browser.lock();
  if (!window) return change_setting(flow, Moved::Nothing);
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
  // The focus starts on "Don't move": Enter alone never moves a folder's files.
  d.present();
  d.run([dialog, flow, plan = std::move(plan), entries = std::move(entries), move](Answer answer) mutable {
    if (answer) Dialog::of(dialog).close();
    if (answer != move) return change_setting(flow, Moved::Nothing);
    move_then_change(flow, std::move(plan), std::move(entries));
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
  flow->folder = LocationPanel::folder(panel);
  flow->typed = gtk_editable_get_text(GTK_EDITABLE(LocationPanel::parts(panel).field));
  flow->done = std::move(done);
  std::shared_ptr<VersionsService> versions;
  if (TwBrowserWindow* opener = opener_of(panel)) {
    flow->browser = WeakObject<TwBrowserWindow>(opener);
    if (TwAppContext* context = BrowserWindow::of(opener).context()) versions = AppContext::of(context).versions;
  }
  const bool has_opener = static_cast<bool>(flow->browser.lock());
  // What may follow is listed before anything changes: the question comes first.
  run_on_pool<Prepared>(
      [flow, has_opener, versions] {
        Prepared prepared{flow->relocation->check(flow->folder, flow->typed), {}};
        if (has_opener && prepared.plan) {
          prepared.items = flow->relocation->movable_items(*prepared.plan);
          leave_snapshots_behind(prepared.items, versions);
        }
        return prepared;
      },
      [flow](std::optional<Prepared> prepared) {
        Ref<TwLocationPanel> alive = flow->panel.lock();
        if (!alive) {
          g_debug("Failed to upgrade `panel`");
          return flow->done(std::nullopt);
        }
        if (!prepared) {
          settle_panel(flow);
          return flow->done(translate("The change stopped."));
        }
        if (!prepared->plan) return fail(flow, prepared->plan.error().sentence());
        Ref<TwBrowserWindow> window = flow->browser.lock();
        if (!window || prepared->items.empty()) return change_setting(flow, Moved::Nothing);
        if (runs_operation_or_job(BrowserWindow::of(window.get()))) {
          BrowserWindow::of(window.get())
              .show_toast(translate("Finish the current file operation, then move the files from the old location."));
          return change_setting(flow, Moved::Nothing);
        }
        ask_to_move(flow, std::move(*prepared->plan), std::move(prepared->items));
      });
}

}  // namespace tw
