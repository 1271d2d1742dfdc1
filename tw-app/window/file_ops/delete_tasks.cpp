#include "tw-app/window/file_ops/delete_tasks.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/entry/mount_roots.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"

namespace tw {
namespace {

GFile* file_for(std::string_view address) {
  const std::string text(address);
  return address_scheme(address) ? g_file_new_for_uri(text.c_str()) : g_file_new_for_path(text.c_str());
}

// The deletion runs as a job of the window; failures come back as the toast's sentence.
void run_deletion(BrowserWindow& window, std::vector<std::string> addresses) {
  JobScope scope = transfer_scope(TransferMode::Delete, addresses, std::nullopt);
  run_window_job<OperationReport>(
      window, translate("Deleting items…"), std::move(scope),
      [addresses = std::move(addresses)](OperationContext& context, const ProgressSender& progress)
          -> std::expected<OperationReport, FileOpError> {
        // Bin items go for good through the bin's own deletion, backing files and records together.
        std::vector<std::string> bin_items;
        std::vector<std::string> others;
        for (const std::string& address : addresses)
          (g_file_has_uri_scheme(Ref<GFile>::adopt(file_for(address)).get(), "trash") ? bin_items : others)
              .push_back(address);
        OperationReport report;
        if (!bin_items.empty()) report = delete_bin_items_blocking(bin_items, context, progress);
        for (const std::string& address : others) {
          if (report.cancelled) break;
          if (context.cancelled()) {
            report.cancelled = true;
            break;
          }
          const GioNode item(Ref<GFile>::adopt(file_for(address)));
          // The core's walk deletes a link as a link, never what it points to.
          const NodeResult<void> removed = item.delete_permanently(context.cancellable.get(), {});
          if (removed) {
            report.settled.push_back(address);
          } else if (removed.error().kind == NodeError::Kind::Cancelled) {
            report.cancelled = true;
            break;
          } else {
            report.failures.push_back(
                translate_format("Could not delete: {error}", {{"error", removed.error().message()}}));
          }
        }
        return report;
      },
      [](BrowserWindow& w, std::expected<OperationReport, FileOpError> report) {
        if (!report) return w.show_toast(report.error().message());
        show_report_failures(w, *report);
      });
}

// Items to the Recycle Bin as one job, recorded for undo by where they came from.
void run_trashing(BrowserWindow& window, std::vector<std::string> addresses) {
  struct Trashed {
    OperationReport report;
    std::int64_t when = 0;
  };
  JobScope scope = transfer_scope(TransferMode::Recycle, addresses, std::nullopt);
  run_window_job<Trashed>(
      window, translate("Moving items to the Recycle Bin…"), std::move(scope),
      [addresses = std::move(addresses)](OperationContext& context, const ProgressSender&)
          -> std::expected<Trashed, FileOpError> {
        Trashed out;
        out.when = g_get_real_time() / G_USEC_PER_SEC;
        for (const std::string& address : addresses) {
          if (context.cancelled()) {
            out.report.cancelled = true;
            break;
          }
          auto file = Ref<GFile>::adopt(file_for(address));
          GError* error = nullptr;
          if (g_file_trash(file.get(), context.cancellable.get(), &error)) {
            gchar* uri = g_file_get_uri(file.get());
            out.report.settled.emplace_back(uri);
            g_free(uri);
          } else {
            out.report.failures.push_back(
                translate_format("Could not move to the Recycle Bin: {error}", {{"error", error->message}}));
            g_error_free(error);
          }
        }
        return out;
      },
      [](BrowserWindow& w, std::expected<Trashed, FileOpError> trashed) {
        if (!trashed) return w.show_toast(trashed.error().message());
        if (!trashed->report.settled.empty()) {
          UndoRecord record;
          record.kind = UndoKind::Delete;
          for (const std::string& uri : trashed->report.settled) record.pairs.emplace_back(uri, std::string());
          record.when = trashed->when;
          window_journal(w).record(std::move(record));
        }
        show_report_failures(w, trashed->report);
      });
}

// Asks the question in front of the window; the deletion starts only on "Delete permanently".
void ask_then_delete(BrowserWindow& window, const DeleteQuestion& question, std::vector<std::string> addresses) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), question.title, question.message);
  Dialog& d = Dialog::of(dialog);
  d.mark_alert();
  d.add_cancel_button();
  const unsigned yes = d.add_response(translate("Delete permanently"), DialogButtonStyle::Danger);
  d.present();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, yes, weak, addresses = std::move(addresses)](Answer answer) mutable {
    if (answer != yes) return;
    Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    run_deletion(BrowserWindow::of(alive.get()), std::move(addresses));
  });
}

int item_kind(std::string_view address) {
  auto file = Ref<GFile>::adopt(file_for(address));
  const GFileType type = g_file_query_file_type(file.get(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr);
  return type == G_FILE_TYPE_DIRECTORY ? 1 : 0;
}

}  // namespace

std::expected<std::vector<std::string>, FileOpError> recycle_bin_items(GCancellable* cancellable) {
  hold_mount_root(kRecycleBinUri);
  auto listed = read_recycle_bin(cancellable);
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<std::string> items;
  items.reserve(listed->size());
  for (BinListingEntry& entry : *listed) items.push_back(std::move(entry.uri));
  return items;
}

DeleteQuestion permanent_delete_question(int kind, std::size_t count) {
  if (kind == 0) return {translate("Delete File"), translate("Are you sure you want to permanently delete this file?")};
  if (kind == 1)
    return {translate("Delete Folder"), translate("Are you sure you want to permanently delete this folder?")};
  return {translate("Delete Multiple Items"),
          translate_format("Are you sure you want to permanently delete these {count} items?",
                           {{"count", std::to_string(count)}})};
}

// The item's kind (for the question's wording) is looked up on a worker: it may lie on a slow mount.
void delete_item_task(BrowserWindow& window, std::string address) {
  if (address.empty()) return;
  WeakObject<TwBrowserWindow> weak(window.widget());
  OperationContext context;
  run_worker<int>(
      context, [address](OperationContext&) -> std::expected<int, FileOpError> { return item_kind(address); },
      [weak, address](std::expected<int, FileOpError> kind) mutable {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return;
        ask_then_delete(BrowserWindow::of(alive.get()), permanent_delete_question(kind.value_or(0), 1),
                        {std::move(address)});
      });
}

void delete_items_task(BrowserWindow& window, std::vector<std::string> addresses) {
  if (addresses.empty()) return;
  if (addresses.size() == 1) return delete_item_task(window, std::move(addresses.front()));
  const DeleteQuestion question = permanent_delete_question(2, addresses.size());
  ask_then_delete(window, question, std::move(addresses));
}

namespace {
// Items already in the bin can only go for good, after the question.
bool in_recycle_bin(const std::vector<std::string>& addresses) {
  return std::ranges::all_of(addresses, [](const std::string& a) { return a.starts_with("trash:"); });
}
}  // namespace

void trash_items_task(BrowserWindow& window, std::vector<std::string> addresses, bool shift_held) {
  if (addresses.empty()) return;
  if (shift_held || in_recycle_bin(addresses)) return delete_items_task(window, std::move(addresses));
  run_trashing(window, std::move(addresses));
}

void trash_item_task(BrowserWindow& window, std::string address, bool shift_held) {
  if (address.empty()) return;
  if (shift_held || address.starts_with("trash:")) return delete_item_task(window, std::move(address));
  run_trashing(window, {std::move(address)});
}

void with_recycle_bin_items(BrowserWindow& window,
                            std::move_only_function<void(BrowserWindow&, std::vector<std::string>)> then) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  OperationContext context;
  run_worker<std::vector<std::string>>(
      context, [](OperationContext& op) { return recycle_bin_items(op.cancellable.get()); },
      [weak, then = std::move(then)](std::expected<std::vector<std::string>, FileOpError> items) mutable {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (!items) return w.show_toast(items.error().message());
        if (!items->empty()) then(w, std::move(*items));
      });
}

// The bin is listed on a worker (it may be large, or on a slow mount); the question comes after.
void empty_recycle_bin_task(BrowserWindow& window) {
  with_recycle_bin_items(window, [](BrowserWindow& w, std::vector<std::string> items) {
    const DeleteQuestion question = permanent_delete_question(2, items.size());
    ask_then_delete(w, question, std::move(items));
  });
}

}  // namespace tw
