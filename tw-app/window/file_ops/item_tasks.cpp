/*
 * Runs the window's commands on selected items: duplicating, restoring from the Recycle Bin,
 * making shortcuts and sending to a folder. The functions check the command and gather addresses
 * on the main loop, then hand the work to a window operation or worker. Shortcut roads meet in
 * send_to_links_task, with the desktop offered when the shown folder cannot take them. Callbacks
 * that may outlive the window hold it weakly, and what the user selected is captured by value
 * unless it is deliberately read again.
 */
#include "tw-app/window/file_ops/item_tasks.hpp"

#include <algorithm>
#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/read_only_check.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/rename_conflict.hpp"
#include "tw-app/window/file_ops/restore_task.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/share/send_to.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/places/known_folders.hpp"
#include "tw-core/transfer/jobs.hpp"
#include "tw-core/transfer/restore.hpp"

namespace tw {

std::optional<std::string> refused_new_name(const std::string& old_name, const std::string& new_name) {
  // Tested before validity, so an existing name that the check would refuse is still reported as
  // unchanged.
  if (new_name == old_name) return translate("The name was not changed.");
  if (auto valid = validate_file_name(new_name); !valid) return std::move(valid.error());
  return std::nullopt;
}

void duplicate_items_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::Duplicate)) return;
  std::vector<std::string> items = selected_item_addresses(window);
  if (items.empty()) return;
  // The overload below takes its items as URIs, so the addresses are converted here.
  for (std::string& item : items) item = item_uri(item);
  duplicate_items_task(window, std::move(items), std::nullopt);
}

void duplicate_items_task(BrowserWindow& window, std::vector<std::string> items, std::optional<std::string> folder) {
  // Copies beside their items, as the window's one operation: nothing else of the window runs.
  const std::string started_at = window.current_location();
  std::optional<RunningJob> record = RunningJob::create(JobKind::Copy, items, folder);
  run_window_operation<TransferOutcome>(
      window, translate("Preparing copy…"), std::move(record),
      [items](OperationContext& context, const ProgressSender& sender) { return duplicate_job(context, items, sender); },
      [started_at](BrowserWindow& w, OutcomeResult outcome) {
        // Success and failure are both reported against the location where the copy began, since
        // the user may have moved to another folder by the time it ends.
        if (!outcome) return report_operation_outcome(w, std::unexpected(std::move(outcome.error())), started_at);
        report_operation_outcome(w,
                                 OperationSuccess{std::move(outcome->result_items), std::move(outcome->undo),
                                                  std::move(outcome->report.report)},
                                 started_at);
      });
}

void restore_action_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::Restore)) return;
  std::vector<std::string> items = selected_item_addresses(window);
  recycle_bin_restore_task(window, std::move(items));
}

void restore_drop_task(BrowserWindow& window, std::vector<std::string> items, std::string destination) {
  // An empty list or an empty destination makes the drop do nothing.
  if (!items.empty() && !destination.empty()) recycle_bin_restore_task(window, std::move(items), std::move(destination));
}

void restore_all_action_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::RestoreAll)) return;
  restore_everything_task(window);
}

namespace {

// Makes a blocking query, so it belongs on a worker. A failed or cancelled query counts as not
// writable.
bool folder_writable(const std::string& folder, GCancellable* cancellable) {
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(folder.c_str()));
  GFileInfo* info = g_file_query_info(file.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE, G_FILE_QUERY_INFO_NONE,
                                      cancellable, nullptr);
  if (info == nullptr) return false;
  // A file system that does not report the attribute gets the benefit of the doubt: a missing
  // value counts as writable, and just an explicit FALSE refuses.
  const bool yes = !g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE) ||
                   g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE);
  g_object_unref(info);
  return yes;
}

// The shortcuts go into the shown folder when it is a local folder that takes new items and
// may be written; otherwise the user is offered the desktop.
void make_shortcuts(BrowserWindow& window, std::vector<std::string> items, std::string folder) {
  // Local here means that GIO can give a path for the folder. A network mount may have one too,
  // which is why the write test still runs on a worker.
  const bool local = [&] {
    auto file = Ref<GFile>::adopt(g_file_new_for_uri(folder.c_str()));
    GLibPtr<char> path{g_file_get_path(file.get())};
    return path != nullptr;
  }();
  // Settled on the main loop because it reads the window; the worker receives just the result and
  // the folder.
  const bool may_take = !folder.empty() && local && location_accepts_new_items(window_snapshot_sources(window), folder);
  // Asked off the main loop: a folder on a slow share must not hold the window.
  run_worker<bool>(
      OperationContext{},
      [folder, may_take](OperationContext& context) -> std::expected<bool, FileOpError> {
        // When the folder is already ruled out, the query is skipped and the answer is no.
        return may_take && folder_writable(folder, context.cancellable.get());
      },
      [weak = WeakObject<TwBrowserWindow>(window.widget()), items, folder](std::expected<bool, FileOpError> writable) {
        Ref<TwBrowserWindow> window_alive = weak.lock();
        if (!window_alive) return;
        BrowserWindow& w = BrowserWindow::of(window_alive.get());
        // A failed check is treated like a folder that cannot be written: the user is offered the
        // desktop.
        if (writable && *writable) return send_to_links_task(w, items, folder);
        TwDialog* dialog = Dialog::new_message_box(
            GTK_WINDOW(w.widget()), translate("Shortcut"),
            translate("Tidewell can’t create a shortcut here.\n\nDo you want the shortcut to be placed on the "
                      "desktop instead?"),
            "151");
        Dialog& d = Dialog::of(dialog);
        const unsigned yes = d.add_response(translate("Yes"), DialogButtonStyle::Accent);
        d.add_response(translate("No"), DialogButtonStyle::Bordered);
        // The indexes follow the order in which the responses were added: 0 is Yes, 1 is No.
        d.set_button_mnemonic(0, 'y');
        d.set_button_mnemonic(1, 'n');
        d.present_focusing_default();
        // Dialog and window are both held weakly, as either may be gone when the answer arrives.
        d.run([shown = WeakObject<TwDialog>(dialog), yes, weak, items](Answer answer) {
          if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
          Ref<TwBrowserWindow> alive = weak.lock();
          if (!alive || answer != yes) return;
          BrowserWindow& w = BrowserWindow::of(alive.get());
          // Looked up after the Yes; without a known Desktop folder nothing is created.
          if (const std::optional<std::string> desktop = desktop_folder(w)) send_to_links_task(w, items, *desktop);
        });
      });
}

}  // namespace

namespace {

// What Send to and Create shortcut act on: the selected items, else the home page's tile; a
// Recent item stands for its file.
std::vector<std::string> send_to_items(BrowserWindow& window) { return send_to_targets(window).effective_uris; }

}  // namespace

void create_shortcut_task(BrowserWindow& window) {
  std::vector<std::string> items = send_to_items(window);
  if (items.empty()) return;
  for (std::string& item : items) item = item_uri(item);
  // The folder is fixed now, so moving elsewhere during the write test does not change where the
  // shortcuts go.
  make_shortcuts(window, std::move(items), item_uri(window.current_location()));
}

// Returns the first Desktop entry that has a path, as a URI. A window without a context has no
// known folders to search.
std::optional<std::string> desktop_folder(BrowserWindow& window) {
  if (window.context() == nullptr) return std::nullopt;
  for (const KnownFolder& folder : AppContext::of(window.context()).known_folders)
    if (folder.kind == static_cast<int>(StandardFolderKind::Desktop) && !folder.path.empty()) return item_uri(folder.path);
  return std::nullopt;
}

void send_to_desktop_task(BrowserWindow& window) {
  std::vector<std::string> items = send_to_items(window);
  const std::optional<std::string> desktop = desktop_folder(window);
  if (items.empty() || !desktop) return;
  for (std::string& item : items) item = item_uri(item);
  send_to_links_task(window, std::move(items), *desktop);
}

// Items and destination are used as given; the callers here convert them with item_uri first. The
// naming is read from the window at this moment and travels with the request.
void send_to_links_task(BrowserWindow& window, std::vector<std::string> items, std::string destination) {
  LinksRequest request{{}, std::move(destination), window_shortcut_naming(window)};
  for (std::string& item : items) request.items.push_back({std::move(item), ""});
  create_links_worker(window, std::move(request));
}

void send_to_folder_task(BrowserWindow& window, const std::string& destination) {
  // An empty selection stops here, before a sign-in could be asked for nothing.
  if (send_to_items(window).empty()) return;
  // A network place that is not mounted yet is mounted first; a cancelled sign-in says nothing.
  mount_first(window, destination, [destination](BrowserWindow& w) {
    // Read again because mounting can take a while and the selection may have changed or emptied
    // meanwhile; the list from before the mount is not used.
    SendToTargets targets = send_to_targets(w);
    if (targets.effective_uris.empty()) return;
    if (command_context(w).non_file_selected)
      return w.show_toast(translate("Open the share first, then select its files or folders."));
    // Checked after the mount, when a network destination can be reached.
    if (!ensure_folder_accepts_items(w, destination)) return;
    // The files themselves are copied; the items as the window shows them (a Recent entry, say)
    // are the ones selected afterwards.
    run_transfer_task(w, std::move(targets.effective_uris), destination, TransferMode::Copy, {}, {}, {},
                      std::move(targets.uris));
  });
}

}  // namespace tw
