#include "tw-app/window/file_ops/links.hpp"

#include "tw-app/dialog/layer.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/entry/mount_roots.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

namespace {

constexpr std::size_t kLinkItemLimit = 100000;

std::string link_name(const LinkItem& item) {
  if (!item.name.empty()) return item.name;
  std::string base = GioNode::from_uri(item.address).file_name();
  GLibPtr<char> valid{g_utf8_make_valid(base.c_str(), -1)};
  return valid.get();
}

}  // namespace

std::expected<std::string, FileOpError> make_link(const std::string& item,
                                                  const std::string& folder,
                                                  const std::string& name,
                                                  GCancellable* cancellable) {
  auto target = GioNode::from_uri(item).local_path();
  if (!target)
    return std::unexpected(
        FileOpError::other(translate("Shortcuts can only point at items on this computer.")));
  auto free = free_child(GioNode::from_uri(folder), name, false, cancellable);
  if (!free) return std::unexpected(free.error());
  GError* error = nullptr;
  if (!g_file_make_symbolic_link(free->file(), target->c_str(), cancellable, &error))
    return std::unexpected(FileOpError::from_gio(error));
  return free->uri();
}

std::expected<LinksOutcome, FileOpError> create_links_worker(const LinkRequest& request,
                                                             OperationContext& context) {
  if (request.items.empty() || request.items.size() > kLinkItemLimit)
    return std::unexpected(FileOpError::other(translate("Select between 1 and 100,000 items.")));
  if (!address_scheme(request.destination))
    return std::unexpected(
        FileOpError::other(translate("The location could not be read. Try again.")));
  LinksOutcome outcome;
  for (const LinkItem& item : request.items) {
    if (g_cancellable_is_cancelled(context.cancellable.get())) {
      outcome.report.cancelled = true;
      break;
    }
    const std::string name = link_name(item);
    auto link = make_link(item.address, request.destination, name, context.cancellable.get());
    if (!link) {
      item_error_message(outcome.report, name, link.error(), kAnswerNotAsked);
      continue;
    }
    outcome.report.settled.push_back(item.address);
    outcome.links.push_back(std::move(*link));
  }
  return outcome;
}

void run_links_job(BrowserWindow& window, LinkRequest request,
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
            UndoRecord record;
            record.kind = UndoKind::Link;
            record.created = outcome->links;
            record.redoable = false;
            window_journal(w).record(std::move(record));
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
                LinkRequest{std::move(drives), std::move(destination), window.extensions_shown()},
                [done = std::move(done)](BrowserWindow& w) mutable { done(w, true); });
}

}  // namespace tw
