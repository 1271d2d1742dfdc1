#include "tw-app/window/file_ops/journal.hpp"

#include <algorithm>
#include <memory>

#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/player/busy_files.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/ops/undo_apply.hpp"
#include "tw-core/transfer/changed_copies.hpp"

namespace tw {
namespace {

// One undo or redo from the take to its ending. The entry is the task's until it is put back,
// dropped or reversed; the journal is the context's, so that also works once the window is gone.
struct UndoTask {
  WeakObject<TwBrowserWindow> window;
  Ref<GObject> owner;
  JournalDirection direction = JournalDirection::Undo;
  std::optional<JournalEntry> entry;
  std::vector<std::string> permanent;  // what the confirmed plan deletes for good
  // The window counts as busy from the take until the operation begins or the entry goes back:
  // the plan runs on workers and may ask first.
  std::unique_ptr<ItemWriteGuard> planning;

  FileOperations& journal() const { return FileOperations::of(owner.get()); }
  void put_back() {
    planning.reset();
    if (entry) journal().put_back(direction, std::move(*std::exchange(entry, std::nullopt)));
  }
  bool redo() const { return direction == JournalDirection::Redo; }
};
using Task = std::shared_ptr<UndoTask>;

// The window while it exists; a window gone puts the entry back.
BrowserWindow* alive_window(const Task& task, Ref<TwBrowserWindow>& keep) {
  keep = task->window.lock();
  if (keep) return &BrowserWindow::of(keep.get());
  g_debug("Failed to upgrade `window`");
  task->put_back();
  return nullptr;
}

// Only copies are asked about when changed: what else an undo takes away goes to the Recycle
// Bin, or is asked about before it is deleted for good.
bool is_copy_step(const UndoStep& step) {
  if (const auto* batch = std::get_if<undo::Replace>(&step.value)) return batch->kind == UndoKind::Copy;
  return std::holds_alternative<undo::Copies>(step.value) || std::holds_alternative<undo::Duplicates>(step.value);
}

void run_step(const Task& task);

// The labels of the items the step made that changed since, on the caller's main context: an
// item with a record of how it was made is judged by it, any other by the time of the step.
void changed_among(const Task& task, std::vector<std::string> made,
                   std::move_only_function<void(std::vector<std::string>)> then) {
  if (made.empty()) return then({});
  check_changed_items(OperationContext{}, std::move(made), task->entry->step.made_items(), task->entry->recorded_at,
                      std::move(then));
}

TwDialog* warning_box(BrowserWindow& window, const std::string& title, const std::string& text) {
  return Dialog::new_message_box(GTK_WINDOW(window.widget()), title, text, "tw-warning-32-color");
}

// A question with one way on; anything else puts the entry back.
void ask_to_go_on(const Task& task, BrowserWindow& window, const std::string& title, const std::string& text,
                  const std::string& button, std::move_only_function<void(const Task&)> then) {
  TwDialog* dialog = warning_box(window, title, text);
  Dialog& d = Dialog::of(dialog);
  const unsigned yes = d.add_response(button, DialogButtonStyle::Accent);
  d.add_cancel_button();
  d.present_focusing_default();
  auto next = std::make_shared<std::move_only_function<void(const Task&)>>(std::move(then));
  d.run([shown = WeakObject<TwDialog>(dialog), task, yes, next](Answer answer) {
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    if (answer != yes) return task->put_back();
    (*next)(task);
  });
}

// The copies that go to the Recycle Bin were changed since: the user decides.
void check_changed_copies_then_run(const Task& task) {
  if (!is_copy_step(task->entry->step)) return run_step(task);
  std::vector<std::string> copies = filter_out_set(
      task->entry->step.created_paths(), PermanentSet(task->permanent.begin(), task->permanent.end()));
  changed_among(task, std::move(copies), [task](std::vector<std::string> labels) {
    Ref<TwBrowserWindow> keep;
    BrowserWindow* window = alive_window(task, keep);
    if (window == nullptr) return;
    if (labels.empty()) return run_step(task);
    ask_to_go_on(task, *window, translate("Undo copy?"), changed_copies_question(labels), translate("Undo copy"),
                 run_step);
  });
}

// Created items that cannot go to the Recycle Bin are deleted for good, and only after the user
// agreed: `confirmDelete` covers the deletions the user asks for, not those an Undo chooses.
void plan_removal_then_go_on(const Task& task) {
  std::vector<std::string> items = task->entry->step.created_paths();
  if (items.empty()) return check_changed_copies_then_run(task);
  OperationContext context;
  plan_delete(delete_request_items(items), context, [task](DeletePlanResult plan) {
    Ref<TwBrowserWindow> keep;
    BrowserWindow* window = alive_window(task, keep);
    if (window == nullptr) return;
    if (!plan) return task->put_back();
    if (plan->permanent.empty()) return check_changed_copies_then_run(task);
    std::vector<std::string> permanent = plan->permanent;
    const std::vector<std::string> asked = permanent;
    ask_permanent_delete(*window, asked, [task, permanent = std::move(permanent)](BrowserWindow&, bool yes) mutable {
      if (!yes) return task->put_back();
      task->permanent = std::move(permanent);
      check_changed_copies_then_run(task);
    });
  });
}

// Replaced files cannot come back: with nothing else to undo the user is told and the entry
// goes; otherwise the user decides whether the rest is undone.
void ask_about_replaced_then_go_on(const Task& task, BrowserWindow& window) {
  const auto* replace = std::get_if<undo::Replace>(&task->entry->step.value);
  if (replace == nullptr || replace->lost.empty()) return plan_removal_then_go_on(task);
  const std::string title = undo_caption(task->entry->kind, false);
  const std::string text = replaced_files_text(replace->lost);
  if (replace->steps.empty() && replace->kept.empty()) {
    task->entry.reset();
    TwDialog* dialog = warning_box(window, title, text);
    Dialog& d = Dialog::of(dialog);
    d.add_response(translate("OK"), DialogButtonStyle::Accent);
    d.present_focusing_default();
    return d.run([shown = WeakObject<TwDialog>(dialog)](Answer answer) {
      if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    });
  }
  ask_to_go_on(task, window, title, text + " " + translate("Undo the rest anyway?"), translate("Undo"),
               plan_removal_then_go_on);
}

// `operation` is held until here: its panel keeps asking the worker's failure questions.
void finish_step(const Task& task, std::shared_ptr<JobEntry> operation, std::expected<UndoResult, FileOpError> result) {
  operation.reset();
  Ref<TwBrowserWindow> alive = task->window.lock();
  if (alive) finish_operation(BrowserWindow::of(alive.get()));
  const bool stopped = !result ? result.error().kind == FileOpError::Kind::Cancelled : result->report.cancelled;
  if (!result || stopped) {
    // A stopped or failed step stays on offer as it was.
    task->put_back();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    if (stopped) return reveal_operation_results(w, {});
    return report_operation_outcome(w, std::unexpected(std::move(result.error())), w.current_location());
  }
  const UndoKind kind = task->entry->kind;
  std::vector<undo::Pair> moved;
  append_moved_pairs(task->entry->step, moved);
  task->entry.reset();
  task->journal().record_inverse(task->direction, kind, std::move(result->redo));
  if (!alive) return;
  BrowserWindow& w = BrowserWindow::of(alive.get());
  OperationSuccess success;
  success.items = result->report.settled;
  success.report = std::move(result->report);
  report_operation_outcome(w, std::move(success), w.current_location());
  // Shown search results below the searched folder take the names back; no listing sees them.
  for (const auto& [before, now] : moved) follow_renamed_result(w, now, before);
}

void run_step(const Task& task) {
  Ref<TwBrowserWindow> keep;
  BrowserWindow* window = alive_window(task, keep);
  if (window == nullptr) return;
  const UndoStep& step = task->entry->step;
  // One operation of the window: no job runs beside it.
  auto job = begin_operation(*window, undo_caption(task->entry->kind, task->redo()) + "…");
  task->planning.reset();
  if (!job) return task->put_back();
  // Players let go of every item the step touches until it ends.
  std::vector<std::string> touched;
  for (const std::string& path : step.paths()) {
    GLibPtr<char> uri{path.starts_with('/') ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : g_strdup(path.c_str())};
    if (uri) touched.emplace_back(uri.get());
  }
  release_files_in_use(touched, job->context.cancellable.get(), [task, job](BusyFilesGuard guard) {
    auto busy = std::make_shared<BusyFilesGuard>(std::move(guard));
    const UndoStep& step = task->entry->step;
    const std::int64_t time = unix_time_now().value_or(0);
    PermanentSet set(task->permanent.begin(), task->permanent.end());
    auto done = [task, job, busy](std::expected<UndoResult, FileOpError> result) {
      *busy = {};
      finish_step(task, job, std::move(result));
    };
    if (std::holds_alternative<undo::Replace>(step.value)) return undo_replace(step, std::move(set), time, job->context, done);
    if (!step.created_paths().empty()) return undo_created_items(step, std::move(set), time, job->context, done);
    undo_single_step(step, job->context, [task, time, done](std::expected<OperationReport, FileOpError> report) mutable {
      if (!report) return done(std::unexpected(std::move(report.error())));
      UndoResult result;
      result.redo = task->entry->step.inverse(report->settled, time);
      // Items brought back from the Recycle Bin are judged by how they came back when undone.
      if (result.redo && std::holds_alternative<undo::Restored>(result.redo->value)) result.redo->made = report->made;
      result.report = std::move(*report);
      done(std::move(result));
    });
  });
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

std::string replaced_files_text(const std::vector<std::string>& lost) {
  if (lost.size() == 1) {
    char* base = g_file_get_basename(GioNode::from_uri(lost.front()).file());
    gchar* name = base != nullptr ? g_utf8_make_valid(base, -1) : g_strdup("");
    std::string text = translate_format("“{name}” was replaced, so Undo can't bring back the old file.", {{"name", name}});
    g_free(name);
    g_free(base);
    return text;
  }
  return fill_placeholders(translate_plural("{count} file was replaced, so Undo can't bring back the old file.",
                                            "{count} files were replaced, so Undo can't bring back the old files.",
                                            lost.size()),
                           {{"count", std::to_string(lost.size())}});
}

void journal_undo_task(BrowserWindow& window, JournalDirection direction) {
  const bool undo = direction == JournalDirection::Undo;
  if (!command_allowed(window, undo ? FileCommand::Undo : FileCommand::Redo)) return;
  auto task = std::make_shared<UndoTask>();
  task->window = WeakObject<TwBrowserWindow>(window.widget());
  task->owner = Ref<GObject>::share(window.context() != nullptr ? G_OBJECT(window.context()) : G_OBJECT(window.widget()));
  task->direction = direction;
  task->entry = task->journal().take(direction);
  if (!task->entry) return;
  task->planning = std::make_unique<ItemWriteGuard>(window);
  // A redo asks nothing.
  if (!undo) return run_step(task);
  ask_about_replaced_then_go_on(task, window);
}

}  // namespace tw
