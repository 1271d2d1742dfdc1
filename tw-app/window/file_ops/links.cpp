#include "tw-app/window/file_ops/links.hpp"

#include "tw-app/dialog/layer.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/entry/mount_roots.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {

ShortcutNaming window_shortcut_naming(const BrowserWindow& window) {
  return shortcut_naming(window.preferences_snapshot().shortcut_suffix, window.extensions_shown());
}

void run_links_job(BrowserWindow& window, LinksRequest request,
                   std::move_only_function<void(BrowserWindow&)> done) {
  const std::string destination = request.destination;
  // The worker makes files of GVfs locations too; their mounts are held from here first.
  hold_mount_root(destination);
  for (const LinkItem& item : request.items) hold_mount_root(item.address);
  run_window_job<LinksOutcome>(
      window, translate("Preparing copy…"),
      [request = std::move(request)](OperationContext& context, const ProgressSender&) {
        return create_links_worker(request, context);
      },
      [destination, done = std::move(done)](
          BrowserWindow& w, std::expected<LinksOutcome, FileOpError> outcome) mutable {
        if (!outcome) {
          show_failure(w, outcome.error());
        } else {
          show_report_failures(w, outcome->report);
          if (!outcome->links.empty()) {
            window_journal(w).record(UndoStep{undo::Links{outcome->links}});
            reveal_items(w, destination, outcome->links);
          }
        }
        if (done) done(w);
      });
}

void create_links_task(BrowserWindow& window, std::vector<LinkItem> drives, std::string destination,
                       std::move_only_function<void(BrowserWindow&, bool)> done) {
  if (drives.empty()) return done(window, true);
  if (window.file_operations_running() || running_job_count(window) > 0) {
    window.show_toast(translate("Wait for the running file operation to finish."));
    return done(window, false);
  }
  // Another modal state (a dialog over the window) refuses without a word.
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window.widget()));
  if (layer != nullptr && DialogLayer::of(layer).frame() != nullptr) return done(window, false);
  run_links_job(window,
                LinksRequest{std::move(drives), std::move(destination), window_shortcut_naming(window)},
                [done = std::move(done)](BrowserWindow& w) mutable { done(w, true); });
}

}  // namespace tw
