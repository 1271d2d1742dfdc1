#include "tw-app/window/file_ops/journal.hpp"

#include <algorithm>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/transfer/changed_copies.hpp"
#include "tw-core/transfer/jobs.hpp"
#include "tw-core/transfer/restore.hpp"

namespace tw {
namespace {

std::string failure_text(std::string_view uri, GError* error) {
  GioNode node = GioNode::from_uri(uri);
  std::string text = node.item_name() + ": " + error->message;
  g_error_free(error);
  return text;
}

void trash_items(const std::vector<std::string>& uris, const OperationContext& context, OperationReport& report) {
  for (const std::string& uri : uris) {
    if (context.cancelled()) {
      report.cancelled = true;
      return;
    }
    auto file = Ref<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
    if (!g_file_query_exists(file.get(), nullptr)) continue;  // already gone: nothing to undo
    GError* error = nullptr;
    if (g_file_trash(file.get(), context.cancellable.get(), &error)) report.settled.push_back(uri);
    else report.failures.push_back(failure_text(uri, error));
  }
}

// One item back to where it was, never over an item that now holds the name.
void move_back(const std::string& from, const std::string& to, const OperationContext& context,
               OperationReport& report) {
  const GioNode source = GioNode::from_uri(from);
  const GioNode target = GioNode::from_uri(to);
  auto moved = source.move_to(target, context.cancellable.get());
  if (!moved && moved.error().kind == NodeError::Kind::NotSupported) {
    // Across devices the transfer engine copies, makes the copy durable, then removes.
    TransferRun run = transfer_run_from_context(context);
    const auto parent = target.parent();
    if (parent) {
      auto done = transfer_item_under_name(run, TransferMode::Move, parent->uri(), from, target.file_name());
      if (done) {
        merge_reports(report, done->report);
        return;
      }
      report.failures.push_back(source.item_name() + ": " + done.error().message());
      return;
    }
  }
  if (moved) report.settled.push_back(to);
  else report.failures.push_back(source.item_name() + ": " + moved.error().message());
}

// A rename goes back inside its folder the way it was made, also when only the letter case
// changed (a folder that ignores case sees the old name as taken).
void rename_back(const std::string& from, const std::string& to, const OperationContext& context,
                 OperationReport& report) {
  const GioNode source = GioNode::from_uri(from);
  auto renamed = rename_in_place(source, GioNode::from_uri(to), context);
  if (renamed) report.settled.push_back(to);
  else report.failures.push_back(source.item_name() + ": " + renamed.error().message());
}

}  // namespace

std::expected<AppliedStep, FileOpError> apply_undo_step(UndoRecord record, UndoDirection direction,
                                                        const OperationContext& context) {
  AppliedStep applied;
  OperationReport& report = applied.report;
  const bool undo = direction == UndoDirection::Undo;
  switch (record.kind) {
    case UndoKind::Copy:
    case UndoKind::Duplicate:
    case UndoKind::Link:
      if (undo) {
        trash_items(record.created, context, report);
      } else {
        std::vector<std::string> sources = record.sources;
        auto outcome = record.kind == UndoKind::Duplicate
                           ? duplicate_job(context, sources, [](const FileProgress&) {})
                           : folder_request_job(context,
                                                FolderRequest{sources, record.destination, TransferMode::Copy,
                                                              ExistingItemPolicy::KeepBoth},
                                                [](const FileProgress&) {});
        if (!outcome) return std::unexpected(outcome.error());
        report = outcome->report.report;
        if (auto again = undo_record_of(TransferMode::Copy, sources, record.destination, *outcome)) {
          again->kind = record.kind;
          record.created = again->created;
          record.when = again->when;
        }
      }
      break;
    case UndoKind::New:
      if (undo) {
        trash_items(record.created, context, report);
      } else if (record.folder && !record.created.empty()) {
        auto made = GioNode::from_uri(record.created.front()).make_directory(context.cancellable.get());
        if (!made) report.failures.push_back(made.error().message());
      }
      break;
    case UndoKind::Move:
    case UndoKind::Rename: {
      const auto back = record.kind == UndoKind::Rename ? rename_back : move_back;
      if (undo) {
        for (auto it = record.pairs.rbegin(); it != record.pairs.rend(); ++it) back(it->second, it->first, context, report);
        // The folder made for the moved items goes again once it is empty.
        if (record.folder)
          for (const std::string& uri : record.created) {
            auto folder = Ref<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
            g_file_delete(folder.get(), nullptr, nullptr);
          }
      } else {
        if (record.folder)
          for (const std::string& uri : record.created) (void)GioNode::from_uri(uri).make_directory(context.cancellable.get());
        for (const auto& [from, to] : record.pairs) back(from, to, context, report);
      }
      break;
    }
    case UndoKind::Delete:
      if (undo) {
        std::vector<std::string> paths;
        for (const auto& pair : record.pairs)
          if (auto path = GioNode::from_uri(pair.first).local_path()) paths.push_back(*path);
        auto restored = restore_items_by_original_path(paths, record.when, context);
        if (!restored) return std::unexpected(restored.error());
        report = *restored;
      } else {
        record.when = g_get_real_time() / G_USEC_PER_SEC;
        std::vector<std::string> uris;
        for (const auto& pair : record.pairs) uris.push_back(pair.first);
        trash_items(uris, context, report);
      }
      break;
    case UndoKind::Restore: break;
  }
  applied.record = std::move(record);
  return applied;
}

namespace {

void run_step(BrowserWindow& window, UndoRecord record, UndoDirection direction) {
  run_window_job<AppliedStep>(
      window, direction == UndoDirection::Undo ? translate("Undoing…") : translate("Redoing…"),
      [record = std::move(record), direction](OperationContext& context, const ProgressSender&) mutable {
        return apply_undo_step(std::move(record), direction, context);
      },
      [direction](BrowserWindow& w, std::expected<AppliedStep, FileOpError> applied) {
        if (!applied) {
          w.show_toast(applied.error().kind == FileOpError::Kind::Cancelled ? translate("Operation stopped")
                                                                            : applied.error().message());
          return;
        }
        FileOperations& journal = window_journal(w);
        if (direction == UndoDirection::Undo) journal.push_undone(std::move(applied->record));
        else journal.push_redone(std::move(applied->record));
        if (applied->report.cancelled) w.show_toast(translate("Operation stopped"));
        show_report_failures(w, applied->report);
      });
}

// A question before the undo; agreeing goes on with `then`, anything else puts the step back.
void confirm_undo(BrowserWindow& window, UndoRecord record, const std::string& title, const std::string& text,
                  const std::string& button, void (*then)(BrowserWindow&, UndoRecord)) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), title, text);
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned yes = d.add_response(button, DialogButtonStyle::Bordered);
  d.present();
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, yes, weak, record = std::move(record), then](Answer answer) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (answer) Dialog::of(dialog).close();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    if (answer != yes) return window_journal(w).push_redone(std::move(record));
    then(w, std::move(record));
  });
}

// Replaced files cannot come back: the user decides whether the rest is undone.
void undo_unless_replaced(BrowserWindow& window, UndoRecord record) {
  if (record.replaced == 0) return run_step(window, std::move(record), UndoDirection::Undo);
  const std::string text = translate_format("{count} files were replaced, so Undo can't bring back the old files.",
                                            {{"count", std::to_string(record.replaced)}});
  confirm_undo(window, std::move(record), translate("Undo the rest anyway?"), text, translate("Undo the rest"),
               [](BrowserWindow& w, UndoRecord r) { run_step(w, std::move(r), UndoDirection::Undo); });
}

}  // namespace

std::string changed_copies_question(const std::vector<std::string>& labels) {
  if (labels.empty()) return {};
  if (labels.size() == 1)
    return translate_format("“{first}” may have changed after it was copied. Undo moves it to the Recycle Bin anyway?",
                            {{"first", labels.front()}});
  return translate_format(
      "{len} copies, such as “{first}”, may have changed after they were copied. Undo moves them to the Recycle Bin "
      "anyway?",
      {{"len", std::to_string(labels.size())}, {"first", labels.front()}});
}

void journal_undo_task(BrowserWindow& window, UndoDirection direction) {
  const bool undo = direction == UndoDirection::Undo;
  if (!command_allowed(window, undo ? FileCommand::Undo : FileCommand::Redo)) return;
  FileOperations& journal = window_journal(window);
  std::optional<UndoRecord> record = undo ? journal.take_undo() : journal.take_redo();
  if (!record) return;
  if (!undo) return run_step(window, std::move(*record), direction);
  // Undoing a copy sends the copies to the Recycle Bin: copies the user changed since are
  // named first. A step without its time (a restore's) has nothing to compare.
  const bool copies = record->kind == UndoKind::Copy || record->kind == UndoKind::Duplicate;
  if (!copies || record->when <= 0 || record->created.empty()) return undo_unless_replaced(window, std::move(*record));
  std::vector<std::string> created = record->created;
  const std::int64_t since = record->when;
  // The journal is the context's: a step whose window closed meanwhile goes back there.
  GObject* owner = window.context() != nullptr ? G_OBJECT(window.context()) : G_OBJECT(window.widget());
  check_changed_copies(
      OperationContext{}, std::move(created), since,
      [weak = WeakObject<TwBrowserWindow>(window.widget()), keep = Ref<GObject>::share(owner),
       record = std::move(*record)](std::vector<std::string> labels) mutable {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return FileOperations::of(keep.get()).push_redone(std::move(record));
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (labels.empty()) return undo_unless_replaced(w, std::move(record));
        confirm_undo(w, std::move(record), translate("Undo copy?"), changed_copies_question(labels),
                     translate("Undo copy"),
                     [](BrowserWindow& again, UndoRecord r) { undo_unless_replaced(again, std::move(r)); });
      });
}

}  // namespace tw
