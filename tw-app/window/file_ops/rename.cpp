/*
 * Takes a rename from the command to its after-effects. rename_item_task finds the target and
 * picks a road: an editor in the item's cell, a dialog, or numbered names for a selection. On the
 * dialog road one RenameForm is shared by the callbacks: wait_for_answer checks the typed name,
 * save_step tries it, and a failure goes to fail_step, which arms the dialog again. Ordinary
 * single items are renamed behind the guard from begin_item_write by run_rename_worker, and
 * apply_rename then spreads the RenameOutcome to undo, recent files and favorites. Callbacks hold
 * the window weakly and lock it again after an asynchronous step, since it may have closed
 * meanwhile.
 */
#include "tw-app/window/file_ops/rename.hpp"

#include <memory>
#include <vector>

#include "tw-app/player/busy_files.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/actions/navigation.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/extension_confirm.hpp"
#include "tw-app/window/file_ops/hide_confirm.hpp"
#include "tw-app/window/file_ops/archive_member_rename.hpp"
#include "tw-app/window/file_ops/inline_rename.hpp"
#include "tw-app/window/file_ops/name_balloon.hpp"
#include "tw-app/window/file_ops/name_dialog.hpp"
#include "tw-app/window/file_ops/numbered_rename.hpp"
#include "tw-app/window/file_ops/rename_conflict.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/settings/model/settings.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

// Milliseconds between scrolling to an item and the second look at its cell in
// visible_cell_for_rename.
constexpr guint kCellSettleMs = 200;

// A function rather than a constant, so the text is translated when it is shown. It answers both a
// declined question and a window that has gone.
std::string name_not_changed() { return translate("The name was not changed."); }

// One open Rename dialog: its task owns it; nothing of it is shared.
struct RenameForm {
  // Weak, because the callbacks that own the form can outlive the dialog; code that needs the
  // dialog locks it first and stops when that fails.
  WeakObject<TwDialog> dialog;
  WeakObject<TwBrowserWindow> window;
  Entry entry;
  GtkEditable* field = nullptr;  // lives as long as the dialog
  unsigned save = 0;
  // The answer of select_stem for the entry. It decides the initial selection and, negated, is
  // handed to extension_confirm.
  bool stem = false;
  // Gets the form as an argument instead of capturing it: a captured shared_ptr would make the
  // form own itself and it would not be freed.
  std::function<void(const std::shared_ptr<RenameForm>&, std::string cleaned)> save_step;
  // Receives no outcome after a cancel, and also after an archive member was renamed, because that
  // road refreshes the window itself.
  std::function<void(std::optional<RenameOutcome>)> done;
};
using Form = std::shared_ptr<RenameForm>;

// Declared ahead because fail_step and wait_for_answer call each other: a failed try leads to the
// next wait.
void wait_for_answer(const Form& form);

// Keeps the dialog open after a failed try: the buttons come back, the text is shown and a new
// wait begins, so the user can correct the name. With the dialog gone there is nowhere to show the
// text and the chain ends.
void fail_step(const Form& form, const std::string& text) {
  Ref<TwDialog> dialog = form->dialog.lock();
  if (!dialog) return;
  Dialog& d = Dialog::of(dialog.get());
  d.set_buttons_sensitive(std::nullopt);
  d.end_busy_with_error(text);
  wait_for_answer(form);
}

// Waits for one answer. Further tries come from fail_step calling this again, not from a loop
// here.
void wait_for_answer(const Form& form) {
  Ref<TwDialog> dialog = form->dialog.lock();
  if (!dialog) return;
  // The callback's copy of the shared pointer keeps the form alive while the dialog is open.
  Dialog::of(dialog.get()).run([form](Answer answer) {
    // Closed or Cancel: the dialog is gone already.
    if (!answer) return form->done(std::nullopt);
    // From here on the checked text is used, not what stands in the field.
    auto cleaned = checked_new_name(gtk_editable_get_text(form->field));
    if (!cleaned) return fail_step(form, cleaned.error());
    Ref<TwDialog> alive = form->dialog.lock();
    if (!alive) return;
    // Marks the dialog as working while save_step runs. The calls with std::nullopt in fail_step
    // and close_form are the counterpart, so a save step has to end in one of the two.
    Dialog::of(alive.get()).set_buttons_sensitive(DialogOperation{adopt(g_cancellable_new()), nullptr});
    form->save_step(form, std::move(*cleaned));
  });
}

// Ends the working state before closing. It does nothing when the dialog is gone, so it can be
// called after a long worker run without a check.
void close_form(const Form& form) {
  if (Ref<TwDialog> dialog = form->dialog.lock()) {
    Dialog& d = Dialog::of(dialog.get());
    d.set_buttons_sensitive(std::nullopt);
    d.close();
  }
}

// The dialog of every road: title, field with balloon and hint, Cancel and Save.
Form build_form(BrowserWindow& window, Entry entry) {
  auto form = std::make_shared<RenameForm>();
  form->window = WeakObject<TwBrowserWindow>(window.widget());
  form->stem = select_stem(entry);
  const std::string parent = parent_location(entry.uri).value_or("");
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Rename"),
                                    translate("Names must not contain slashes."));
  Dialog& d = Dialog::of(dialog);
  form->dialog = WeakObject<TwDialog>(dialog);
  GtkEntry* field = dialog_text_entry(dialog, translate("Name"), entry.name);
  form->field = GTK_EDITABLE(field);
  name_error_balloon(GTK_WIDGET(field));
  attach_name_hint(dialog, form->field, entry.name, parent);
  d.add_cancel_button();
  form->save = d.add_response(translate("Save"), DialogButtonStyle::Accent);
  d.present();
  // Comes after present(), since a GtkEntry normally selects its whole text when it takes the
  // focus. For "report.txt" this leaves characters 0 to 6 selected, and typing keeps the
  // extension.
  if (form->stem) gtk_editable_select_region(form->field, 0, stem_length(entry.name));
  // Moved last: the field, the hint and stem_length above still read entry.name.
  form->entry = std::move(entry);
  return form;
}

// One item that is not an archive member: the checks, the questions, then the worker.
void save_one_item(const Form& form, std::string cleaned) {
  Ref<TwBrowserWindow> window = form->window.lock();
  if (!window) return fail_step(form, name_not_changed());
  if (auto valid = validate_file_name(cleaned); !valid) return fail_step(form, valid.error());
  const std::string old_name = form->entry.name;
  // The questions are nested callbacks: the second is asked once the first is answered with yes. A
  // no to either returns to the open dialog through fail_step, with the item untouched.
  extension_confirm(old_name, cleaned, GTK_WINDOW(window.get()), !form->stem, [form, cleaned, old_name](bool go) {
    Ref<TwBrowserWindow> alive = form->window.lock();
    if (!go || !alive) return fail_step(form, name_not_changed());
    hide_confirm(BrowserWindow::of(alive.get()), old_name, cleaned, [form, cleaned](bool hide) {
      Ref<TwBrowserWindow> still = form->window.lock();
      if (!hide || !still) return fail_step(form, name_not_changed());
      // The hold is taken after both questions, so an unanswered question does not keep the
      // window's writes blocked.
      auto guard = begin_item_write(BrowserWindow::of(still.get()));
      if (!guard) return fail_step(form, guard.error());
      // Held by a shared_ptr because the callback is stored in a std::function, whose captures
      // must be copyable.
      std::shared_ptr<ItemWriteGuard> held = std::move(*guard);
      run_rename_worker(form->entry.uri, cleaned, held->context,
                        [form, held](std::expected<RenameOutcome, FileOpError> renamed) mutable {
                          // Given back before anything else happens: a second try from the dialog,
                          // or whatever `done` starts, has to be able to take the hold again.
                          held.reset();
                          if (!renamed) return fail_step(form, renamed.error().message());
                          close_form(form);
                          form->done(std::move(*renamed));
                        });
    });
  });
}

// A member of an archive: the archive rewrite decides, no questions.
void save_archive_member(const Form& form, std::string cleaned) {
  Ref<TwBrowserWindow> window = form->window.lock();
  if (!window) return fail_step(form, name_not_changed());
  rename_in_archive(BrowserWindow::of(window.get()), form->entry.uri, cleaned,
                    [form](std::expected<std::string, std::string> renamed) {
                      if (!renamed) return fail_step(form, renamed.error());
                      close_form(form);
                      // The archive road yields a new address but no RenameOutcome, so the tab is
                      // reloaded with that address selected and `done` gets nothing to finish.
                      if (Ref<TwBrowserWindow> alive = form->window.lock())
                        reload_active_tab_selecting(BrowserWindow::of(alive.get()), {*renamed});
                      form->done(std::nullopt);
                    });
}

void finish_or_ignore(BrowserWindow& window, std::optional<RenameOutcome> outcome) {
  if (outcome) finish_rename(window, *outcome);
}

// Positions without an entry are skipped, so the result can be shorter than `positions`.
std::vector<Entry> selected_entries(FolderPane& pane, const std::vector<guint>& positions) {
  std::vector<Entry> out;
  for (guint position : positions)
    if (auto entry = pane.entry_at(position)) out.push_back(std::move(*entry));
  return out;
}

// Several selected items: the edited one names them all, numbered.
void rename_selection(BrowserWindow& window, FolderPane& pane, std::vector<guint> positions) {
  std::vector<Entry> entries = selected_entries(pane, positions);
  // Needs a non-empty list; rename_item_task calls this with at least two positions. The focused
  // item is edited if it belongs to the selection, else the first one: with 2, 5 and 7 selected,
  // focus on 5 edits 5, while focus on 9 edits 2.
  guint edited = positions.front();
  if (auto focused = pane.focused_position(); focused && std::ranges::contains(positions, *focused)) edited = *focused;
  std::optional<Entry> entry = pane.entry_at(edited);
  if (!entry) return;
  WeakObject<TwBrowserWindow> weak(window.widget());
  visible_cell_for_rename(window, edited, [weak, entry = *entry, entries](GtkWidget* cell) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // The entries travel with the edited one, which tells the inline editor to rename the whole
    // selection; the single-item road passes an empty list.
    if (cell != nullptr) return open_inline_editor(w, TW_FILE_CELL(cell), entry, std::move(entries));
    Form form = build_form(w, entry);
    // Nothing is left to finish here: save_step starts the numbered rename itself once the dialog
    // is closed.
    form->done = [](std::optional<RenameOutcome>) {};
    form->save_step = [entries](const Form& f, std::string cleaned) {
      // Saving the unchanged name closes the dialog and leaves the whole selection as it was,
      // without numbering it.
      if (cleaned == f->entry.name) {
        close_form(f);
        return;
      }
      NumberedRenameRequest request = numbered_rename_request(entries, cleaned, f->entry);
      // A refused base name is reported while the dialog is still open, before either question is
      // asked.
      if (auto planned = prepare_numbered_base(request); !planned) return fail_step(f, planned.error().message());
      Ref<TwBrowserWindow> window = f->window.lock();
      if (!window) return fail_step(f, name_not_changed());
      confirm_numbered_extension_change(BrowserWindow::of(window.get()), request, [f, request](bool go) {
        Ref<TwBrowserWindow> alive = f->window.lock();
        if (!go || !alive) return fail_step(f, name_not_changed());
        hide_confirm(BrowserWindow::of(alive.get()), f->entry.name, request.base_name, [f, request](bool hide) {
          Ref<TwBrowserWindow> still = f->window.lock();
          if (!hide || !still) return fail_step(f, name_not_changed());
          // Closed before the task starts: from here the task works with the window and the
          // request, and has no form to report back to.
          close_form(f);
          numbered_rename_task(BrowserWindow::of(still.get()), request);
        });
      });
    };
    wait_for_answer(form);
  });
}

// State of one pending second look. The timeout source owns it and its destroy notify deletes it,
// whether or not `done` was called.
struct CellWait {
  WeakObject<TwBrowserWindow> window;
  guint position = 0;
  std::function<void(GtkWidget*)> done;
};

// Finds the widget that shows `position` at this moment. Null means there is no pane, view or
// owner table, or that the widget is not a file cell. `view_out` is filled as soon as there is a
// pane, even when the result is null.
GtkWidget* live_cell(BrowserWindow& window, guint position, GtkWidget** view_out) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return nullptr;
  GtkWidget* view = FolderPane::of(pane).active_view_widget();
  if (view_out != nullptr) *view_out = view;
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  if (view == nullptr || !owners) return nullptr;
  GtkWidget* cell = owners->cell_of_item(position, view);
  return cell != nullptr && TW_IS_FILE_CELL(cell) ? cell : nullptr;
}

}  // namespace

bool select_stem(const Entry& entry) {
  if (entry.is_dir) return false;
  return !entry.is_shortcut_link();
}

int stem_length(std::string_view name) {
  // Only the last dot counts: "archive.tar.gz" gives "archive.tar", 11 characters. In ".profile"
  // the dot is at 0, so all 8 characters belong to the stem.
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  // Counted in characters, not bytes, because gtk_editable_select_region takes character
  // positions. The stem of "né.txt" is 3 bytes long in UTF-8 but gives 2.
  return static_cast<int>(g_utf8_strlen(stem.data(), static_cast<gssize>(stem.size())));
}

bool cell_is_visible(GtkWidget* cell, GtkWidget* view) {
  // Without a mapping or a width there are no bounds worth comparing, so the cell gets the benefit
  // of the doubt; the same goes for bounds that cannot be computed.
  if (!gtk_widget_get_mapped(cell) || gtk_widget_get_width(cell) == 0) return true;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(cell, view, &bounds)) return true;
  const float top = bounds.origin.y, left = bounds.origin.x;
  const float bottom = top + bounds.size.height, right = left + bounds.size.width;
  // A partial overlap is enough, but touching an edge is not. A cell 30 high at top -30 has its
  // bottom at 0 and is out of view; at top -29 one pixel shows and it counts.
  return bottom > 0 && top < float(gtk_widget_get_height(view)) && right > 0 && left < float(gtk_widget_get_width(view));
}

// Calls `done` at once when there is no cell or the cell is in view, otherwise after the settling
// time. Callers must cope with both, and with no call at all if the window closes during the wait.
// A null cell sends them to the dialog.
void visible_cell_for_rename(BrowserWindow& window, guint position, std::function<void(GtkWidget*)> done) {
  GtkWidget* view = nullptr;
  GtkWidget* cell = live_cell(window, position, &view);
  if (cell == nullptr) return done(nullptr);
  // Not null here: live_cell has just found a cell through the same active pane.
  TwFolderPane* pane = active_pane(window);
  FolderPane::of(pane).scroll_to_position(position, kScrollFocus);
  if (cell_is_visible(cell, view)) return done(cell);
  // Scrolled to: the view settles before the cell counts.
  auto* wait = new CellWait{WeakObject<TwBrowserWindow>(window.widget()), position, std::move(done)};
  // Ownership of `wait` passes to the source. The callback returns G_SOURCE_REMOVE on both paths,
  // so it runs once and the destroy notify then frees the state.
  g_timeout_add_full(G_PRIORITY_DEFAULT, kCellSettleMs, +[](gpointer data) -> gboolean {
    auto* w = static_cast<CellWait*>(data);
    Ref<TwBrowserWindow> alive = w->window.lock();
    if (!alive) return G_SOURCE_REMOVE;
    GtkWidget* view = nullptr;
    // Looked up again instead of keeping the earlier pointer, because scrolling can give the
    // position another widget.
    GtkWidget* again = live_cell(BrowserWindow::of(alive.get()), w->position, &view);
    w->done(again != nullptr && cell_is_visible(again, view) ? again : nullptr);
    return G_SOURCE_REMOVE;
  }, wait, +[](gpointer data) { delete static_cast<CellWait*>(data); });
}

void run_rename_worker(std::string address, std::string new_name, const OperationContext& context,
                       std::function<void(std::expected<RenameOutcome, FileOpError>)> done,
                       bool release_with_timeout) {
  // Players let go of the item (and of anything inside it), their helpers end, and they stay
  // off it until the rename ends.
  auto release = release_with_timeout ? +[](std::vector<std::string> uris, GCancellable* cancellable, ReleaseDone then) {
    // The unary plus turns the lambda into a plain function pointer, so both branches of the
    // conditional have one type and `release` can be called the same way.
    release_files_in_use_with_timeout(uris, cancellable, std::move(then));
  } : &release_files_in_use;
  // The context arrives by reference and the callback may run after the caller has returned, so a
  // clone is captured now. The address is copied as well, because the release list and the worker
  // both need it.
  release(
      {address}, context.cancellable.get(),
      [address, new_name = std::move(new_name), clone = context.clone(), done = std::move(done)](BusyFilesGuard guard) mutable {
        // Keeps the players off the item until the rename has ended. It sits behind a shared_ptr
        // because the completion callback has const captures and still must empty it.
        auto busy = std::make_shared<BusyFilesGuard>(std::move(guard));
        run_worker<RenameOutcome>(
            clone,
            [address = std::move(address), new_name = std::move(new_name)](OperationContext& context) {
              return rename_item(address, new_name, context);
            },
            [done = std::move(done), busy](std::expected<RenameOutcome, FileOpError> renamed) {
              *busy = {};
              // Called after the guard is emptied, so that what `done` opens next is not held back
              // by it.
              done(std::move(renamed));
            });
      });
}

namespace {

// Renames and, if the name is taken and `ask_when_taken` is set, asks about it. The retry with the
// numbered name passes false, so one request leads to at most one question; if that name has been
// taken too, the failure is shown.
void rename_behind_hold(BrowserWindow& window, std::string uri, std::string new_name, bool ask_when_taken) {
  auto guard = begin_item_write(window);
  if (!guard) return window.show_toast(guard.error());
  std::shared_ptr<ItemWriteGuard> held = std::move(*guard);
  run_rename_worker(uri, new_name, held->context,
                    [held, weak = WeakObject<TwBrowserWindow>(window.widget()), uri, new_name,
                     ask_when_taken](std::expected<RenameOutcome, FileOpError> renamed) mutable {
                      // Dropped before the conflict question, because the retry calls
                      // begin_item_write again.
                      held.reset();
                      Ref<TwBrowserWindow> alive = weak.lock();
                      if (!alive) return;
                      BrowserWindow& w = BrowserWindow::of(alive.get());
                      if (renamed) return finish_rename(w, *renamed);
                      if (renamed.error().kind != FileOpError::Kind::Exists || !ask_when_taken)
                        return show_failure(w, renamed.error());
                      // The last callback ignores the answer: after a No the item keeps its name
                      // and nothing is reported.
                      rename_conflict_task(
                          w, uri, new_name, renamed.error(),
                          [uri](BrowserWindow& again, std::string name) { rename_behind_hold(again, uri, std::move(name), false); },
                          [](BrowserWindow& told, FileOpError error) { show_failure(told, error); },
                          [](BrowserWindow&, bool) {});
                    });
}

}  // namespace

void rename_item_to(BrowserWindow& window, const std::string& uri, const std::string& new_name) {
  // Checked before the hold is taken, so an invalid name costs no more than a toast.
  if (auto valid = validate_file_name(new_name); !valid) return window.show_toast(valid.error());
  rename_behind_hold(window, uri, new_name, true);
}

void rename_dialog(BrowserWindow& window, Entry entry, std::function<void(std::optional<RenameOutcome>)> done) {
  // Read before `entry` is moved into the form. The scheme of the address decides which save step
  // the dialog gets.
  const bool member = entry.uri.starts_with("tw-zip:");
  Form form = build_form(window, std::move(entry));
  // Both functions must be set before wait_for_answer: its callback calls them, and calling an
  // empty std::function throws.
  form->done = std::move(done);
  form->save_step = member ? save_archive_member : save_one_item;
  wait_for_answer(form);
}

void rename_item_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::Rename)) return;
  if (window.show_pending_toast()) return;
  // The home page's selected card names a folder; the pane's list behind the page may still
  // hold the selection of the folder shown before.
  if (auto folder = current_folder_uri(window)) return query_rename_target(window, *folder);
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  const bool landing = FolderPane::of(pane).state() == PaneState::Landing;
  // On the home page with no card to rename the command ends here; going on would consult the
  // selected addresses instead.
  if (landing && gtk_widget_has_css_class(GTK_WIDGET(FolderPane::of(pane).landing()), "home")) return;
  // Another landing page: its selected card names a folder.
  if (landing || FolderPaneWidget::shown_selection(pane) == nullptr) {
    auto selected = selected_item_addresses(window);
    // Exactly one address is needed; with none or several the command does nothing.
    if (selected.size() == 1) query_rename_target(window, selected.front());
    return;
  }
  FolderPane& p = FolderPane::of(pane);
  std::vector<guint> positions = p.selected_positions();
  if (positions.size() > 1) return rename_selection(window, p, std::move(positions));
  if (positions.empty()) return;
  // Copied out now, because the callback below may run after the settling time, when the selection
  // can be a different one.
  std::optional<Entry> entry = p.entry_at(positions.front());
  if (!entry) return;
  WeakObject<TwBrowserWindow> weak(window.widget());
  visible_cell_for_rename(window, positions.front(), [weak, entry = std::move(*entry)](GtkWidget* cell) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // The empty list marks a rename of this one item, without numbering.
    if (cell != nullptr) return open_inline_editor(w, TW_FILE_CELL(cell), entry, {});
    rename_dialog(w, std::move(entry), [weak](std::optional<RenameOutcome> outcome) {
      if (Ref<TwBrowserWindow> still = weak.lock()) finish_or_ignore(BrowserWindow::of(still.get()), std::move(outcome));
    });
  });
}

// Reads the item's attributes asynchronously, since a rename by address has no listing entry at
// hand, and then opens the dialog with the entry built from them.
void query_rename_target(BrowserWindow& window, std::string address) {
  if (window.show_pending_toast()) return;
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  const std::string attributes = entry_attributes(file.get());
  g_file_query_info_async(
      file.get(), attributes.c_str(), G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes over the object allocated for the last argument of the call, so it is freed on
        // every way out.
        std::unique_ptr<WeakObject<TwBrowserWindow>> weak(static_cast<WeakObject<TwBrowserWindow>*>(data));
        GError* error = nullptr;
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
        Ref<TwBrowserWindow> alive = weak->lock();
        if (!alive) {
          g_clear_error(&error);
          return g_debug("Failed to upgrade `window`");
        }
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (!info) {
          // The text is taken before the GError is freed in the next step.
          const std::string text = system_error_from_glib(error).text();
          g_clear_error(&error);
          return w.show_toast(text);
        }
        rename_dialog(w, Entry::from_file_info(G_FILE(source), info.get()),
                      [weak = *weak](std::optional<RenameOutcome> outcome) {
                        Ref<TwBrowserWindow> still = weak.lock();
                        if (!still || !outcome) return;
                        BrowserWindow& bw = BrowserWindow::of(still.get());
                        // The folder shown, or one above it, was renamed: follow it.
                        const std::string shown = bw.current_location();
                        if (outcome->new_uri != outcome->old_uri && !shown.empty()) {
                          if (auto moved = address_after_rename(shown, outcome->old_uri, outcome->new_uri)) {
                            // finish_rename would try to show the item from a location that has
                            // just lost its address, so the after-effects are applied alone and
                            // the tab moves to the new address.
                            apply_rename(bw, *outcome);
                            return navigate_or_toast(bw, *moved);
                          }
                        }
                        finish_rename(bw, *outcome);
                      });
      },
      new WeakObject<TwBrowserWindow>(window.widget()));
}

std::optional<std::string> address_after_rename(std::string_view address, std::string_view old_uri,
                                                std::string_view new_uri) {
  // GIO needs null-terminated strings, which a string_view does not promise, hence the copies.
  const std::string a(address), o(old_uri), n(new_uri);
  Ref<GFile> at = adopt(g_file_new_for_uri(a.c_str()));
  Ref<GFile> old_file = adopt(g_file_new_for_uri(o.c_str()));
  if (g_file_equal(at.get(), old_file.get())) return n;
  char* relative = g_file_get_relative_path(old_file.get(), at.get());
  if (relative == nullptr) return std::nullopt;
  Ref<GFile> new_file = adopt(g_file_new_for_uri(n.c_str()));
  Ref<GFile> moved = adopt(g_file_resolve_relative_path(new_file.get(), relative));
  g_free(relative);
  char* uri = g_file_get_uri(moved.get());
  std::string out = uri != nullptr ? uri : "";
  g_free(uri);
  return out;
}

void record_undo_step(BrowserWindow& window, const UndoStep& step) { window_journal(window).record(step); }

void apply_rename(BrowserWindow& window, const RenameOutcome& outcome) {
  const std::optional<UndoStep> step = outcome.undo_step();
  // The journal carries the thumbnails of the steps it records.
  if (step) record_undo_step(window, *step);
  // With the address unchanged there is nothing to carry over; an undo step, if there is one, has
  // been recorded by now.
  if (outcome.new_uri == outcome.old_uri) return;
  if (!step) Thumbnails::carry_over_addresses({{outcome.old_uri, outcome.new_uri}});
  // Recent files inside a renamed folder follow it; the "/" keeps longer siblings out.
  std::string_view old_base = outcome.old_uri, new_base = outcome.new_uri;
  while (old_base.ends_with('/')) old_base.remove_suffix(1);
  while (new_base.ends_with('/')) new_base.remove_suffix(1);
  const std::string prefix = std::string(old_base) + "/";
  GtkRecentManager* recent = gtk_recent_manager_get_default();
  // The list and its references belong to the caller, so moving entries inside the manager does
  // not disturb the walk.
  GList* items = gtk_recent_manager_get_items(recent);
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* info = static_cast<GtkRecentInfo*>(l->data);
    const std::string uri = gtk_recent_info_get_uri(info);
    std::optional<std::string> target;
    if (uri == outcome.old_uri) target = outcome.new_uri;
    else if (uri.starts_with(prefix)) target = std::string(new_base) + "/" + uri.substr(prefix.size());
    // No GError is asked for: an entry that cannot be moved is passed over and the rename still
    // stands.
    if (target) gtk_recent_manager_move_item(recent, uri.c_str(), target->c_str(), nullptr);
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
  // Stored locations (starred folders) inside the renamed item move with it.
  if (TwAppContext* context = window.context())
    SettingsStore::update(
        AppContext::of(context).settings(),
        [old_uri = outcome.old_uri, new_uri = outcome.new_uri](Settings& settings) -> SettingsResult {
          // Both addresses are captured by value, so the update does not depend on `outcome`
          // staying alive. Its result is ignored by the last callback: a failed update does not
          // undo the rename.
          auto renamed = Settings::rename_favorites(settings, old_uri, new_uri);
          if (!renamed) return std::unexpected(renamed.error());
          return {};
        },
        [](SettingsResult) {});
}

void finish_rename(BrowserWindow& window, const RenameOutcome& outcome) {
  apply_rename(window, outcome);
  follow_renamed_result(window, outcome.old_uri, outcome.new_uri);
  // In the shown folder: the item may lie in a folder expanded below it.
  reveal_operation_results(window, {outcome.new_uri});
}

void finish_rename_keeping_selection(BrowserWindow& window, const RenameOutcome& outcome) {
  apply_rename(window, outcome);
  TwFolderPane* pane = active_pane(window);
  // The list may still name the item by its old address, which is swapped below. Without a pane it
  // is empty.
  std::vector<std::string> selected = pane != nullptr ? FolderPane::of(pane).selected_uris() : std::vector<std::string>{};
  for (std::string& uri : selected)
    if (uri == outcome.old_uri) uri = outcome.new_uri;
  reveal_operation_results(window, std::move(selected));
}

void finish_rename_and_reveal(BrowserWindow& window, const RenameOutcome& outcome, const std::string& address) {
  apply_rename(window, outcome);
  // The folder is that of the next item, which need not be the renamed item's folder; the location
  // shown is the fallback when `address` has no parent.
  const std::string folder = parent_location(address).value_or(window.current_location());
  reveal_items(window, folder, {address}, true);
}

}  // namespace tw
