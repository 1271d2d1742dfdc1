/*
 * Renames several items at once as the window's single operation. Two routes lead there: a
 * numbered request built from a selection and a typed name, and a dialog that pairs a pattern with
 * a start number. Each route has a step that looks for the first item whose extension would change
 * and asks about that one alone. Both then meet in `run_rename_operation`, which claims the
 * window, gets the items released by players, runs the renames through `run_worker` and reports
 * the outcome. The window and dialog are held weakly across these waits and locked again before
 * each use.
 */
#include "tw-app/window/file_ops/numbered_rename.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "tw-app/dialog/window.hpp"
#include "tw-app/player/busy_files.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/extension_confirm.hpp"
#include "tw-app/window/file_ops/name_dialog.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/ops/batch_rename.hpp"

namespace tw {

namespace {

// Folders and shortcut links count as having no extension, so the extension checks get this flag
// along with the name.
bool whole_name_of(const Entry& entry) { return entry.is_dir || entry.is_shortcut_link(); }

std::vector<std::string> uris_of(const NumberedRenameRequest& request) {
  std::vector<std::string> out;
  for (const auto& item : request.items) out.push_back(item.uri);
  return out;
}

}  // namespace

// `items` only tells the players which files to release; what gets renamed is decided by `work`
// alone.
void run_rename_operation(BrowserWindow& window, std::vector<std::string> items,
                          std::move_only_function<std::expected<RenameRunReport, FileOpError>(OperationContext&)> work) {
  // Read before anything asynchronous starts, so the report names the place where the rename began
  // even if the user has navigated on since.
  const std::string started_at = window.current_location();
  // The window's one operation: a window that is busy refuses it and stops no player.
  std::shared_ptr<JobEntry> operation = begin_operation(window, translate("Renaming items…"));
  if (!operation) return;
  WeakObject<TwBrowserWindow> weak(window.widget());
  GCancellable* cancellable = operation->context.cancellable.get();
  // Players let go of the items, and stay off them until the renames end.
  release_files_in_use(std::move(items), cancellable, [weak, operation, started_at,
                                                       work = std::move(work)](BusyFilesGuard guard) mutable {
    // The completion callback shares this holder, so the guard outlasts the worker. If the window
    // is gone by then, the guard goes with the callback.
    auto busy = std::make_shared<BusyFilesGuard>(std::move(guard));
    run_worker<RenameRunReport>(
        operation->context, [work = std::move(work)](OperationContext& context) mutable { return work(context); },
        [weak, started_at, busy](std::expected<RenameRunReport, FileOpError> outcome) {
          Ref<TwBrowserWindow> alive = weak.lock();
          if (!alive) return g_debug("Failed to upgrade `window`");
          BrowserWindow& w = BrowserWindow::of(alive.get());
          // The operation is ended and the guard emptied before the outcome is looked at, so
          // failure and success both leave the window free for its next operation.
          finish_operation(w);
          *busy = {};
          if (!outcome) return report_operation_outcome(w, std::unexpected(std::move(outcome.error())), started_at);
          // The journal carries the thumbnails of the steps it records.
          if (!outcome->undo && !outcome->report.pairs.empty())
            Thumbnails::carry_over_addresses(outcome->report.pairs);
          OperationSuccess success;
          // `settled` has to be copied out before the report is moved into `success` below.
          success.items = outcome->report.settled;
          success.undo = std::move(outcome->undo);
          success.report = std::move(outcome->report);
          report_operation_outcome(w, std::move(success), started_at);
        });
  });
}

namespace {

// State shared by the dialog's callbacks. `pattern` and `start` are plain pointers to widgets of
// the dialog, so lock `dialog` before reading them.
struct BatchForm {
  WeakObject<TwDialog> dialog;
  WeakObject<TwBrowserWindow> window;
  GtkEditable* pattern = nullptr;
  GtkSpinButton* start = nullptr;
  // The response id of the Rename button; an answer with another id ends the exchange without
  // renaming.
  unsigned rename = 0;
  std::vector<BatchRenameItem> items;
};

// Handles one answer of the dialog. After a planning error or a declined extension question it
// calls itself again, so the dialog stays open with what was typed.
void wait_for_batch(std::shared_ptr<BatchForm> form) {
  Ref<TwDialog> dialog = form->dialog.lock();
  if (!dialog) return;
  Dialog::of(dialog.get()).run([form](Answer answer) {
    if (answer != form->rename) return;
    Ref<TwDialog> alive = form->dialog.lock();
    if (!alive) return;
    Dialog& d = Dialog::of(alive.get());
    BatchRenameOptions options;
    options.items = form->items;
    options.base_name = gtk_editable_get_text(form->pattern);
    options.start = std::max(0, gtk_spin_button_get_value_as_int(form->start));
    // These names serve to validate the input and to find an extension change. The worker is
    // handed `options`, not this list.
    auto names = plan_batch_rename(options);
    if (!names) {
      d.end_busy_with_error(names.error().message());
      return wait_for_batch(form);
    }
    // Clears the message an earlier failed round may have left.
    d.frame_state().set_error("");
    Ref<TwBrowserWindow> window = form->window.lock();
    if (!window) return;
    // At most one question, for the first item whose extension would change.
    std::optional<std::size_t> changed;
    // Names and items are matched by index, and `min` keeps the index inside both lists.
    for (std::size_t i = 0; i < std::min(names->size(), options.items.size()) && !changed; ++i)
      if (extension_changed(options.items[i].name, (*names)[i], options.items[i].whole_name)) changed = i;
    // Carries its own copy of `options`, so what runs is what was asked about, even if the fields
    // change meanwhile. The dialog is closed before the operation starts.
    auto go = [form, options](bool yes) mutable {
      if (!yes) return wait_for_batch(form);
      Ref<TwBrowserWindow> still = form->window.lock();
      if (Ref<TwDialog> open = form->dialog.lock()) Dialog::of(open.get()).close();
      if (!still) return;
      std::vector<std::string> uris;
      for (const auto& item : options.items) uris.push_back(item.uri);
      run_rename_operation(BrowserWindow::of(still.get()), std::move(uris),
                     [options](OperationContext& context) { return run_batch_rename(options, context); });
    };
    if (!changed) return go(true);
    extension_confirm(options.items[*changed].name, (*names)[*changed], GTK_WINDOW(alive.get()),
                      options.items[*changed].whole_name, std::move(go));
  });
}

}  // namespace

// Items keep the selection's order, which decides their numbers. `edited` only supplies the
// reference name and its extension flag; it is not added to the items.
NumberedRenameRequest numbered_rename_request(const std::vector<Entry>& selection, std::string typed,
                                              const Entry& edited) {
  NumberedRenameRequest request;
  for (const Entry& entry : selection) request.items.push_back({entry.uri, entry.name, whole_name_of(entry)});
  request.base_name = std::move(typed);
  request.reference_name = edited.name;
  request.reference_has_no_extension = whole_name_of(edited);
  return request;
}

std::optional<std::pair<NumberedRenameItem, std::string>> first_numbered_extension_change(
    const std::vector<NumberedRenameItem>& items, std::string_view base, std::uint64_t first) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The number follows the position in the list: with `first` 1, the item at index 2 is named
    // with 3.
    std::string name = numbered_name(base, first + i, items[i]);
    if (extension_changed(items[i].name, name, items[i].is_folder)) return std::pair{items[i], std::move(name)};
  }
  return std::nullopt;
}

// `done` runs before this returns when the base is unusable (false) or no extension changes
// (true); otherwise it is handed to the question.
void confirm_numbered_extension_change(BrowserWindow& window, const NumberedRenameRequest& request,
                                       std::function<void(bool)> done) {
  auto base = prepare_numbered_base(request);
  if (!base) return done(false);
  auto change = first_numbered_extension_change(request.items, *base, 1);
  if (!change) return done(true);
  extension_confirm(change->first.name, change->second, GTK_WINDOW(window.widget()), change->first.is_folder,
                    std::move(done));
}

// Asks nothing itself, so a caller that wants the extension question must go through
// `confirm_numbered_extension_change` first.
void numbered_rename_task(BrowserWindow& window, NumberedRenameRequest request) {
  // Collected before `request` is moved into the worker's closure.
  std::vector<std::string> items = uris_of(request);
  run_rename_operation(window, std::move(items),
                 [request = std::move(request)](OperationContext& context) { return numbered_rename_worker(request, context); });
}

// GTK counts characters while `strchr` finds a byte position, hence the conversion: in "Été #" the
// "#" is at byte 6 but character 4, so the region is 0 to 4. Without a "#", -1 extends the
// selection to the end.
void select_before_hash(GtkEditable* entry) {
  const char* text = gtk_editable_get_text(entry);
  const char* hash = std::strchr(text, '#');
  gtk_editable_select_region(entry, 0, hash == nullptr ? -1 : static_cast<int>(g_utf8_pointer_to_offset(text, hash)));
}

void batch_rename_dialog(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::Rename) || window.show_pending_toast()) return;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& p = FolderPane::of(pane);
  auto form = std::make_shared<BatchForm>();
  // Positions that no longer yield an entry are skipped, so the check for two items below counts
  // real entries, not selected rows.
  for (guint position : p.selected_positions())
    if (auto entry = p.entry_at(position)) form->items.push_back({entry->uri, entry->name, whole_name_of(*entry)});
  if (form->items.size() < 2) return;
  const std::string message = translate_format("Rename the {len} selected items to:", {{"len", std::to_string(form->items.size())}});
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Rename items"), message);
  Dialog& d = Dialog::of(dialog);
  form->dialog = WeakObject<TwDialog>(dialog);
  form->window = WeakObject<TwBrowserWindow>(window.widget());
  form->pattern = GTK_EDITABLE(dialog_text_entry(dialog, translate("Name"), translate("New name #")));
  GtkWidget* start = gtk_spin_button_new_with_range(0, 999'999, 1);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(start), 1);
  gtk_spin_button_set_activates_default(GTK_SPIN_BUTTON(start), TRUE);
  d.add_labelled_field(translate("# becomes ascending numbers starting at"), start);
  form->start = GTK_SPIN_BUTTON(start);
  d.add_cancel_button();
  // The id must be stored before `wait_for_batch` runs, because the answer is compared with it.
  form->rename = d.add_response(translate("Rename"), DialogButtonStyle::Accent);
  d.present();
  // Done after presenting, since focus arriving in a GTK entry can select the whole text and
  // replace this region.
  select_before_hash(form->pattern);
  wait_for_batch(form);
}

}  // namespace tw
