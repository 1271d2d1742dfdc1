#include "tw-app/window/file_ops/transfer.hpp"

#include <memory>

#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/window/file_ops/inline_rename.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/transfer/journal.hpp"

namespace tw {
namespace {

struct PlannedTransfer {
  TransferPlan plan;
};

// The shown name of an address's last part, and of its folder's.
std::pair<std::string, std::string> name_and_folder(const std::string& uri) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  Ref<GFile> parent = adopt(g_file_get_parent(file.get()));
  auto shown = [](GFile* f) {
    if (f == nullptr) return std::string();
    GLibPtr<char> base{g_file_get_basename(f)};
    if (!base) return std::string();
    GLibPtr<char> display{g_filename_display_name(base.get())};
    return std::string(display.get());
  };
  return {shown(file.get()), shown(parent.get())};
}

std::string side_text(const std::string& uri, const SideFacts& facts, const char* where) {
  auto [name, folder] = name_and_folder(uri);
  std::string text = translate_format(where, {{"name", name}, {"folder", folder}});
  text += ", " + format_timestamp(facts.modified);
  if (facts.is_folder) text += ", " + translate("Folder");
  else if (facts.size) text += ", " + format_size(*facts.size);
  return text;
}

}  // namespace

std::string conflict_question_text(const std::vector<NameConflict>& conflicts) {
  if (conflicts.size() != 1)
    return translate_format("The destination already has {count} items with the same names.",
                            {{"count", std::to_string(conflicts.size())}});
  // One item: which file it is, and both versions' dates and sizes to choose between.
  const NameConflict& c = conflicts.front();
  return translate("The destination already has an item with the same name.") + "\n\n" +
         side_text(c.incoming_uri, c.incoming, "{name} from {folder}") + "\n" +
         side_text(c.existing_uri, c.existing, "{name} already in {folder}");
}

JobScope transfer_scope(TransferMode mode, const std::vector<std::string>& items,
                        const std::optional<std::string>& destination) {
  JobScope scope;
  scope.items = items;
  scope.destination = destination;
  const JobKind kind = mode == TransferMode::Move     ? JobKind::Move
                       : mode == TransferMode::Recycle ? JobKind::Recycle
                       : mode == TransferMode::Delete  ? JobKind::Delete
                                                       : JobKind::Copy;
  scope.record = RunningJob::create(kind, items, destination);
  return scope;
}

namespace {

// One question for every conflict: the answer applies to all of them; none stops the transfer.
void ask_conflicts(BrowserWindow& window, const std::vector<NameConflict>& conflicts,
                   std::function<void(std::optional<ConflictAnswer>)> done) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Replace or Skip Files"),
                                    conflict_question_text(conflicts));
  Dialog& d = Dialog::of(dialog);
  d.add_cancel_button();
  const unsigned keep = d.add_response(translate("Keep both"), DialogButtonStyle::Bordered);
  const unsigned skip = d.add_response(translate("Skip these items"), DialogButtonStyle::Bordered);
  const unsigned replace = d.add_response(translate("Replace the items"), DialogButtonStyle::Danger);
  d.present();
  d.run([dialog, keep, skip, replace, done = std::move(done)](Answer answer) {
    std::optional<ConflictAnswer> choice;
    if (answer == keep) choice = ConflictAnswer::KeepBoth;
    else if (answer == skip) choice = ConflictAnswer::Skip;
    else if (answer == replace) choice = ConflictAnswer::Replace;
    if (answer) Dialog::of(dialog).close();
    done(choice);
  });
}

void run_planned(BrowserWindow& window, TransferPlan plan, std::vector<ConflictAnswer> answers,
                 TransferFinished finished) {
  const TransferMode mode = plan.mode;
  std::vector<std::string> sources = plan.sources;
  std::string destination = plan.destination;
  run_window_job<TransferOutcome>(
      window, progress_caption(mode), transfer_scope(mode, sources, destination),
      [plan = std::move(plan), answers = std::move(answers)](OperationContext& context,
                                                             const ProgressSender& sender) mutable {
        // The live journal lets a transfer cut short by a crash be finished or cleaned later.
        TransferJournalGuard guard(create_transfer_journal(plan.mode, plan.destination, plan.sources));
        context.journal = guard.journal();
        return whole_transfer_job(context, std::move(plan), std::move(answers), sender);
      },
      [mode, sources = std::move(sources), destination = std::move(destination), finished = std::move(finished)](
          BrowserWindow& w, OutcomeResult result) {
        if (!result) return show_failure(w, result.error());
        if (auto record = undo_record_of(mode, sources, destination, *result)) window_journal(w).record(std::move(*record));
        show_report_failures(w, result->report.report);
        reveal_items(w, destination, result->result_items);
        if (finished) finished(w, *result);
      });
}

}  // namespace

std::string item_uri(const std::string& address) {
  if (address_scheme(address)) return address;
  auto file = Ref<GFile>::adopt(g_file_new_for_path(address.c_str()));
  gchar* uri = g_file_get_uri(file.get());
  std::string out = uri;
  g_free(uri);
  return out;
}

FileOperations& window_journal(BrowserWindow& window) {
  GObject* owner = window.context() != nullptr ? G_OBJECT(window.context()) : G_OBJECT(window.widget());
  return FileOperations::of(owner);
}

void finish_made_item(BrowserWindow& window, const std::string& folder, const std::string& uri, bool is_folder,
                      bool redoable, bool rename) {
  UndoRecord record;
  record.kind = UndoKind::New;
  record.created = {uri};
  record.destination = folder;
  record.folder = is_folder;
  record.redoable = redoable;
  window_journal(window).record(std::move(record));
  reveal_items(window, folder, {uri}, rename);
}

void show_report_failures(BrowserWindow& window, const OperationReport& report) {
  if (report.failures.empty()) return;
  if (report.failures.size() == 1) return window.show_toast(report.failures.front());
  window.show_toast(translate_format("{first} (and {count} more)",
                                     {{"first", report.failures.front()},
                                      {"count", std::to_string(report.failures.size() - 1)}}));
}

std::optional<UndoRecord> undo_record_of(TransferMode mode, const std::vector<std::string>& sources,
                                         const std::string& destination, const TransferOutcome& outcome) {
  if (!outcome.undo) return std::nullopt;
  UndoRecord record;
  record.destination = destination;
  record.sources = sources;
  const UndoStep* step = &*outcome.undo;
  if (const auto* group = std::get_if<undo::Replace>(&step->value)) {
    record.replaced = group->lost.size();
    if (group->steps.empty()) return std::nullopt;
    step = &group->steps.front();
  }
  if (const auto* copies = std::get_if<undo::Copies>(&step->value)) {
    record.kind = UndoKind::Copy;
    record.created = copies->uris;
  } else if (const auto* moves = std::get_if<undo::Moves>(&step->value)) {
    record.kind = UndoKind::Move;
    record.pairs = moves->pairs;
  } else if (const auto* duplicates = std::get_if<undo::Duplicates>(&step->value)) {
    record.kind = UndoKind::Duplicate;
    record.created = duplicates->uris;
  } else {
    return std::nullopt;
  }
  // Undoing copies asks about those changed after this moment.
  if (record.kind != UndoKind::Move) record.when = g_get_real_time() / G_USEC_PER_SEC;
  (void)mode;
  return record;
}

void transfer_items_task(BrowserWindow& window, std::vector<std::string> items, std::string destination,
                         TransferMode mode, TransferFinished finished) {
  if (items.empty()) return;
  for (std::string& item : items) item = item_uri(item);
  destination = item_uri(destination);
  JobScope scope = transfer_scope(mode, items, destination);
  run_window_job<TransferPlan>(
      window, translate("Preparing copy…"), std::move(scope),
      [items = std::move(items), destination, mode](OperationContext& context, const ProgressSender&) {
        return plan_transfer(mode, items, destination, context.cancellable.get());
      },
      [finished = std::move(finished)](BrowserWindow& w, std::expected<TransferPlan, FileOpError> plan) mutable {
        if (!plan) return show_failure(w, plan.error());
        if (plan->conflicts.empty()) return run_planned(w, std::move(*plan), {}, std::move(finished));
        WeakObject<TwBrowserWindow> weak(w.widget());
        auto shared = std::make_shared<TransferPlan>(std::move(*plan));
        ask_conflicts(w, shared->conflicts,
                      [weak, shared, finished = std::move(finished)](std::optional<ConflictAnswer> answer) mutable {
                        Ref<TwBrowserWindow> alive = weak.lock();
                        if (!alive || !answer) return;
                        std::vector<ConflictAnswer> answers(shared->conflicts.size(), *answer);
                        run_planned(BrowserWindow::of(alive.get()), std::move(*shared), std::move(answers),
                                    std::move(finished));
                      });
      });
}

namespace {

struct RevealWait {
  WeakObject<TwBrowserWindow> window;
  std::string folder;
  std::vector<std::string> items;
  std::uint64_t generation = 0;
  int ticks = 0;
  bool rename = false;
};

// True once the editor is in the cell.
bool start_inline_rename(BrowserWindow& window, TwFolderPane* pane, const std::string& uri) {
  TwFileCell* cell = cell_showing(GTK_WIDGET(pane), uri, item_uri);
  if (cell == nullptr) return false;
  InlineRenameRequest request;
  request.uri = uri;
  request.old_name = GioNode::from_uri(uri).file_name();
  request.select_all = true;
  WeakObject<TwBrowserWindow> weak(window.widget());
  request.rename = [weak, uri, old = request.old_name](const std::string& name) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive || name == old) return;
    rename_item_to(BrowserWindow::of(alive.get()), uri, name);
  };
  GtkWidget* editor = setup_inline_rename_editor(GTK_WINDOW(window.widget()), cell, std::move(request));
  if (editor != nullptr) gtk_widget_grab_focus(editor);
  return true;
}

gboolean reveal_tick(gpointer data) {
  auto* wait = static_cast<RevealWait*>(data);
  Ref<TwBrowserWindow> alive = wait->window.lock();
  if (!alive || ++wait->ticks > 40) return G_SOURCE_REMOVE;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  if (input_generation(window) != wait->generation) return G_SOURCE_REMOVE;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return G_SOURCE_REMOVE;
  FolderPane& p = FolderPane::of(pane);
  if (item_uri(p.listed_address()) != wait->folder) return G_SOURCE_REMOVE;
  p.select_uris(wait->items);
  if (p.selected_uris().size() < wait->items.size()) return G_SOURCE_CONTINUE;
  if (!wait->rename || wait->items.size() != 1) return G_SOURCE_REMOVE;
  // The item may lie far down: its cell exists only once the view has scrolled to it.
  schedule_keep_selection_in_view(window, true);
  return G_SOURCE_REMOVE;
}

}  // namespace

void start_inline_rename_at_idle(BrowserWindow& window) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
        if (!alive) return G_SOURCE_REMOVE;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        TwFolderPane* pane = active_pane(w);
        if (pane == nullptr) return G_SOURCE_REMOVE;
        const std::vector<std::string> selected = FolderPane::of(pane).selected_uris();
        if (selected.size() == 1) start_inline_rename(w, pane, selected.front());
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwBrowserWindow>(window.widget()),
      +[](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
}

void reveal_items(BrowserWindow& window, const std::string& folder, std::vector<std::string> items, bool rename) {
  if (items.empty()) return;
  auto* wait = new RevealWait{WeakObject<TwBrowserWindow>(window.widget()), item_uri(folder), std::move(items),
                              input_generation(window), 0, rename};
  g_timeout_add_full(G_PRIORITY_DEFAULT, 100, reveal_tick, wait,
                     [](gpointer data) { delete static_cast<RevealWait*>(data); });
}

}  // namespace tw
