/*
 * Carries out the window's deletions: into the bin, for good, and of what already lies in the bin.
 * An ordinary delete is first planned into a list for the bin and a list that goes for good, then
 * asked about if the preferences want it, then run one list after the other. A permanent delete
 * skips the plan and goes from the question to the operation, or to the bin's own deletion when
 * all its addresses lie there. Item details and bin listings are read on workers, so the steps are
 * chained callbacks. These hold the window weakly and stop when it is gone, without calling what
 * would have come next.
 */
#include "tw-app/window/file_ops/delete_tasks.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/monitor_wait.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/entry/mount_roots.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"

namespace tw {
namespace {

// A GFileInfo holds just what was asked for, so whatever the question or its card reads must be
// listed here: the type for the wording and layout, the display name for bin items, size and
// modification time for files, creation time for the rest.
constexpr const char* kCardAttributes =
    G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_SIZE
                                   "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE "," G_FILE_ATTRIBUTE_TIME_MODIFIED
                                   "," G_FILE_ATTRIBUTE_TIME_CREATED;

bool in_recycle_bin(std::string_view address) { return address.starts_with("trash:"); }

// Bin items go for good through the bin's own deletion, backing files and records together,
// as the window's one operation. Without a list the worker lists the bin itself and deletes what
// it finds then. Nothing of it can be undone; each item's failure was asked while it ran.
void run_bin_deletion(BrowserWindow& window, std::optional<std::vector<std::string>> items) {
  // Taken before the work starts, because the user may have moved to another folder by the time
  // the outcome is reported.
  const std::string started_at = window.current_location();
  auto operation = begin_operation(window, translate("Deleting items…"));
  if (!operation) return;
  // Must come before the list is moved into the worker. Emptying the whole bin has no addresses
  // yet, so no job is registered for it.
  if (items) register_job(operation, RunningJob::create(JobKind::Delete, *items, std::nullopt));
  ProgressSender sender = progress_reporter(window.widget(), operation);
  WeakObject<TwBrowserWindow> weak(window.widget());
  run_worker<OperationReport>(
      operation->context,
      [items = std::move(items), sender](OperationContext& context) -> std::expected<OperationReport, FileOpError> {
        if (!items) return empty_recycle_bin(context, sender);
        return delete_bin_items_blocking(*items, context, sender);
      },
      [weak, operation, started_at](std::expected<OperationReport, FileOpError> report) {
        // With the window gone there is nowhere to report to; the worker has ended by then.
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        finish_operation(w);
        OperationOutcome outcome = report ? OperationOutcome(OperationSuccess{})
                                          : OperationOutcome(std::unexpected(std::move(report.error())));
        report_operation_outcome(w, std::move(outcome), started_at);
      });
}

// The one item's information for the question's wording and card; none for several items or
// when it cannot be read. A link is read as what it leads to (a broken one as itself): only the
// link goes, but it is asked about as a file or a folder. Read on a worker: the item may lie on
// a slow mount.
void query_item_card_info(const std::vector<std::string>& uris,
                          std::move_only_function<void(Ref<GFileInfo>)> done) {
  // Here the callback runs at once, before this function returns; for a single item it runs later,
  // from the worker's completion. Callers must cope with both.
  if (uris.size() != 1) return done(Ref<GFileInfo>());
  OperationContext context;
  run_worker<Ref<GFileInfo>>(
      context,
      [uri = uris.front()](OperationContext& op) -> std::expected<Ref<GFileInfo>, FileOpError> {
        const GioNode node = GioNode::from_uri(uri);
        // The query's error is dropped: a failure gives a null reference inside a successful
        // result, so the callback sees the same null as for several items. Without the no-follow
        // flag GIO describes the link's target.
        return adopt(g_file_query_info(node.file(), kCardAttributes, G_FILE_QUERY_INFO_NONE,
                                       op.cancellable.get(), nullptr));
      },
      [done = std::move(done)](std::expected<Ref<GFileInfo>, FileOpError> info) mutable {
        done(info ? std::move(*info) : Ref<GFileInfo>());
      });
}

// 0 a file, 1 a folder, 2 several items. An item that cannot be read counts as a file; one
// that is no regular file counts as a folder.
std::uint8_t question_kind(std::size_t count, GFileInfo* info) {
  // A link to a folder was followed by the query and gives 1. A broken link is described as
  // itself, which is no regular file, so it gives 1 as well.
  if (count != 1) return 2;
  if (info == nullptr) return 0;
  return g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR ? 0 : 1;
}

// Shows the question (with the card for one item); `answered` gets whether the answer was Yes.
void ask_delete_question(BrowserWindow& window, const DeleteQuestion& question, const std::vector<std::string>& uris,
                         GFileInfo* info, std::move_only_function<void(BrowserWindow&, bool)> answered) {
  TwDialog* dialog = delete_question_dialog(window, question);
  if (uris.size() == 1) {
    const std::vector<DeleteItem> items = delete_request_items(uris);
    // A bin item's own name is the one it had; its file in the bin may have been renamed.
    std::string name = items.front().name;
    // The attribute is tested before it is read because the information may be null or lack a
    // display name; the base name from delete_request_items then stays.
    if (in_recycle_bin(items.front().uri) && info != nullptr &&
        g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME))
      name = g_file_info_get_display_name(info);
    Dialog::of(dialog).append_body(delete_item_card(shown_with_visible_controls(name), info, items.front().uri));
  }
  Dialog& d = Dialog::of(dialog);
  d.present_focusing_default();
  // A move-only function captured directly would make the callback below uncopyable; behind a
  // shared pointer it can be copied along.
  auto shared = std::make_shared<std::move_only_function<void(BrowserWindow&, bool)>>(std::move(answered));
  d.run([shown = WeakObject<TwDialog>(dialog), weak = WeakObject<TwBrowserWindow>(window.widget()),
         shared](Answer answer) {
    // The dialog is destroyed here only when there is an answer. Answer 0 is Yes, the first
    // response that delete_question_dialog adds, so No and a missing answer both reach the caller
    // as false.
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    (*shared)(BrowserWindow::of(alive.get()), answer && *answer == 0);
  });
}

// The mount roots of the removable drives the window knows.
std::vector<std::string> removable_roots() {
  // A drive without an address is left out, as it gives no root to compare items with.
  std::vector<std::string> roots;
  for (const SidebarDrive& drive : monitor_drives())
    if (drive.removable && !drive.address.empty()) roots.push_back(drive.address);
  return roots;
}

// May run twice for one command: when the drives are not known yet, a copy of the plan and of the
// callback waits, and the second run starts from the top with fresh preferences.
void ask_then_run_plan(BrowserWindow& window, DeletePlan plan, std::function<void()> ended) {
  const Preferences prefs = window.preferences_snapshot();
  // The removable drives are known once the shared monitor is: wait for it, never here.
  if (prefs.delete_removable_permanently &&
      later_when_volume_monitor_ready(window, [plan, ended](BrowserWindow& w) { ask_then_run_plan(w, plan, ended); }))
    return;
  // Done before deciding whether to ask, because the two lists follow different preferences. With
  // confirm_trash off and confirm_delete on, an item on a removable drive is asked about only
  // because it has moved to the permanent list.
  if (prefs.delete_removable_permanently) plan = plan_removable_as_permanent(plan, removable_roots());
  // One question covers both lists, and one list that needs it is enough. With three items for the
  // bin, one for good and just confirm_delete on, the question is about all four.
  const bool ask = (!plan.trash.empty() && prefs.confirm_trash) || (!plan.permanent.empty() && prefs.confirm_delete);
  if (!ask) return run_delete_plan(window, std::move(plan), std::move(ended));
  std::vector<std::string> all = plan.trash;
  all.insert(all.end(), plan.permanent.begin(), plan.permanent.end());
  WeakObject<TwBrowserWindow> weak(window.widget());
  // A copy of its own, because the call takes this list by reference while the callback moves the
  // other one away.
  const std::vector<std::string> asked = all;
  query_item_card_info(asked, [weak, all = std::move(all), plan = std::move(plan),
                               ended = std::move(ended)](Ref<GFileInfo> info) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    // Worded while the plan is still whole; the next call moves it into the answer's callback.
    const DeleteQuestion question = delete_question(plan, question_kind(all.size(), info.get()), all.size());
    ask_delete_question(BrowserWindow::of(alive.get()), question, all, info.get(),
                        [plan = std::move(plan), ended = std::move(ended)](BrowserWindow& w, bool yes) mutable {
                          if (yes) return run_delete_plan(w, std::move(plan), std::move(ended));
                          // A No ends the command as well, so the caller is still told.
                          if (ended) ended();
                        });
  });
}

}  // namespace

// Runs the bin's list first and the permanent one after it, as two operations. The callback is
// called once at the end, also for a plan with nothing in it.
void run_delete_plan(BrowserWindow& window, DeletePlan plan, std::function<void()> ended) {
  // Captures a copy, so this small function can serve as the end of either operation.
  auto then = [ended](BrowserWindow&, bool) {
    if (ended) ended();
  };
  if (plan.trash.empty()) {
    if (!plan.permanent.empty())
      return run_delete_operation(window, std::move(plan.permanent), TransferMode::Delete, std::nullopt, then);
    if (ended) ended();
    return;
  }
  run_delete_operation(window, std::move(plan.trash), TransferMode::Recycle, std::nullopt,
                       [permanent = std::move(plan.permanent), then](BrowserWindow& w, bool completed) mutable {
                         // The permanent list is started only if the first operation completed. If
                         // two items were meant for the bin and that step did not complete, the
                         // third, meant to go for good, is left where it is.
                         if (completed && !permanent.empty())
                           return run_delete_operation(w, std::move(permanent), TransferMode::Delete, std::nullopt,
                                                       then);
                         then(w, completed);
                       });
}

// Gives one item for each address, in the same order. ask_delete_question relies on this when it
// takes the first item of a single address.
std::vector<DeleteItem> delete_request_items(const std::vector<std::string>& uris) {
  std::vector<DeleteItem> items;
  items.reserve(uris.size());
  for (const std::string& uri : uris) {
    DeleteItem item;
    item.uri = item_uri(uri);
    const GioNode node = GioNode::from_uri(item.uri);
    char* base = g_file_get_basename(node.file());
    if (base != nullptr && *base != '\0') {
      // File names may hold any bytes, while labels need UTF-8. Only the shown name is converted;
      // the address used for deleting keeps the real one.
      gchar* valid = g_utf8_make_valid(base, -1);
      item.name = valid;
      g_free(valid);
    } else {
      // Without a usable base name the whole address is shown, so the question still says what it
      // is about.
      item.name = item.uri;
    }
    g_free(base);
    items.push_back(std::move(item));
  }
  return items;
}

namespace {
constexpr std::uint8_t kDeleteQuestionPicture = 36;
// The same number is passed as text to the message box below; the two must be changed together.
constexpr int kDeleteQuestionIcon = 151;
}  // namespace

// The dialog comes back unshown, so that the caller can append the item's card before presenting
// it.
TwDialog* delete_question_dialog(BrowserWindow& window, const DeleteQuestion& question) {
  TwDialog* dialog = Dialog::new_message_box(GTK_WINDOW(window.widget()), question.title, question.message, "151");
  Dialog& d = Dialog::of(dialog);
  // The user's icon set may have a delete picture of its own; else the warning stays.
  show_user_icon_slot(dialog_frame_parts(d.frame()).message_icon, kDeleteQuestionPicture, kDeleteQuestionIcon, 32);
  d.mark_alert();
  // The order matters: Yes is response 0 and No is 1. The mnemonics below and the test in
  // ask_delete_question go by these numbers.
  d.add_response(translate("Yes"), DialogButtonStyle::Accent);
  d.add_response(translate("No"), DialogButtonStyle::Bordered);
  d.set_button_mnemonic(0, 'y');
  d.set_button_mnemonic(1, 'n');
  return dialog;
}

// Without file information or an address the card is just the name, with no picture and no detail
// lines.
GtkWidget* delete_item_card(std::string_view name, GFileInfo* info, std::string_view uri) {
  GtkWidget* card = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_add_css_class(card, "delete-item");
  std::optional<Entry> entry;
  if (info != nullptr && !uri.empty()) {
    auto file = Ref<GFile>::adopt(g_file_new_for_uri(std::string(uri).c_str()));
    entry = Entry::from_file_info(file.get(), info);
    TwArtImage* art = ArtImage::create();
    ArtImage::set_art(art, apply_file_icon_override(entry->name, item_art_code(art_for_entry(*entry))), 48);
    gtk_widget_set_valign(GTK_WIDGET(art), GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(card), GTK_WIDGET(art));
  }
  GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_box_append(GTK_BOX(card), lines);
  const auto add = [&](const std::string& text, bool wrap) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), wrap);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
    gtk_box_append(GTK_BOX(lines), label);
  };
  // Copied because a string view need not end in a null byte, which GTK expects. The length below
  // counts characters, not bytes: a name of 40 accented letters stays on one line, one of 41 may
  // wrap.
  const std::string shown(name);
  // A short name stays on one line; the detail lines always wrap.
  add(shown, g_utf8_strlen(shown.c_str(), static_cast<gssize>(shown.size())) > 40);
  if (!entry) return card;
  // A regular file shows type, size and modification date. Anything else shows its creation date
  // at most, since a folder's own size would say nothing about its contents.
  if (g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR) {
    // The type as the list's Type column names it.
    add(translate_format("Type: {type}", {{"type", entry->type_label}}), true);
    // A missing size becomes a dash, because a 0 would look like an empty file.
    const std::string size = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE)
                                 ? format_size(static_cast<std::uint64_t>(g_file_info_get_size(info)))
                                 : std::string("—");
    add(translate_format("Size: {size}", {{"size", size}}), true);
    // GIO hands over a reference, which is released whether or not the date could be formatted. A
    // file without the time just lacks this line; the creation date below works the same way.
    if (GDateTime* modified = g_file_info_get_modification_date_time(info)) {
      if (auto date = format_date_and_time(modified))
        add(translate_format("Date modified: {date}", {{"date", *date}}), true);
      g_date_time_unref(modified);
    }
  } else if (GDateTime* created = g_file_info_get_creation_date_time(info)) {
    if (auto date = format_date_and_time(created))
      add(translate_format("Date created: {date}", {{"date", *date}}), true);
    g_date_time_unref(created);
  }
  return card;
}

// Asks without looking at the preferences; the caller has decided that a question is due. The
// callback gets both Yes and No, but is not called if the window is gone.
void ask_permanent_delete(BrowserWindow& window, std::vector<std::string> uris,
                          std::move_only_function<void(BrowserWindow&, bool)> answered) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  const std::vector<std::string> asked = uris;
  query_item_card_info(asked, [weak, uris = std::move(uris), answered = std::move(answered)](
                                  Ref<GFileInfo> info) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    const DeleteQuestion question = permanent_delete_question(question_kind(uris.size(), info.get()), uris.size());
    ask_delete_question(BrowserWindow::of(alive.get()), question, uris, info.get(), std::move(answered));
  });
}

void confirm_permanent_delete(BrowserWindow& window, std::vector<std::string> uris,
                              std::move_only_function<void(BrowserWindow&, bool)> answered) {
  // With the question turned off the callback runs at once with a yes, before this function
  // returns.
  if (!window.preferences_snapshot().confirm_delete) return answered(window, true);
  ask_permanent_delete(window, std::move(uris), std::move(answered));
}

// The callback runs at the end on each path where the window is still there: an empty list, a
// failed plan, a No, and the finished operations.
void delete_items_task(BrowserWindow& window, std::vector<std::string> addresses, std::function<void()> ended) {
  if (addresses.empty()) {
    if (ended) ended();
    return;
  }
  WeakObject<TwBrowserWindow> weak(window.widget());
  OperationContext context;
  plan_delete(delete_request_items(addresses), context, [weak, ended = std::move(ended)](DeletePlanResult plan) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // Nothing is deleted without a plan, and the command ends there without a word.
    if (!plan) {
      g_debug("The delete plan failed: %s", plan.error().message().c_str());
      if (ended) ended();
      return;
    }
    ask_then_run_plan(w, std::move(*plan), std::move(ended));
  });
}

void delete_permanently_items_task(BrowserWindow& window, std::vector<std::string> addresses,
                                   std::optional<std::string> select_after) {
  if (addresses.empty()) return;
  // An empty list would pass this test too, so it has been turned away above. One address outside
  // the bin is enough to send the whole list through the ordinary delete operation.
  const bool bin = std::ranges::all_of(addresses, [](const std::string& a) { return in_recycle_bin(a); });
  std::vector<std::string> uris;
  for (const DeleteItem& item : delete_request_items(addresses)) uris.push_back(item.uri);
  const std::vector<std::string> asked = uris;
  confirm_permanent_delete(window, asked, [uris = std::move(uris), bin, select_after = std::move(select_after)](
                                              BrowserWindow& w, bool yes) mutable {
    if (!yes) return;
    // The bin's own deletion takes no item to select afterwards, so select_after is used only by
    // the ordinary operation below.
    if (bin) return run_bin_deletion(w, std::move(uris));
    run_delete_operation(w, std::move(uris), TransferMode::Delete, std::move(select_after));
  });
}

// Picks the nearest row that stays, looking below the selection first. With rows 2 and 3 of 6
// selected it is row 4; with rows 4 and 5 it is row 3. The result counts rows as they are before
// the deletion, and there is none when all rows are selected.
std::optional<guint> position_after_delete(std::span<const guint> selected, guint count) {
  if (selected.empty()) return std::nullopt;
  const guint last = std::ranges::max(selected);
  const auto chosen = [&](guint position) { return std::ranges::find(selected, position) != selected.end(); };
  for (guint p = last + 1; p < count; ++p)
    if (!chosen(p)) return p;
  // The limit guards against a selection that reaches past the list: with 9 as the last row and 4
  // rows it starts at row 3. The test happens before the decrement, so the unsigned counter visits
  // row 0 and then stops.
  for (guint p = std::min(last, count); p-- > 0;)
    if (!chosen(p)) return p;
  return std::nullopt;
}

// Must be called while the selected rows are still listed. It returns an address and not a row
// number, because row numbers shift once the items are gone.
std::optional<std::string> selection_after_delete(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return std::nullopt;
  const FolderPane& p = FolderPane::of(pane);
  const std::vector<guint> selected = p.selected_positions();
  const auto position = position_after_delete(selected, p.item_count());
  if (!position) return std::nullopt;
  auto entry = p.entry_at(*position);
  if (!entry) return std::nullopt;
  return entry->uri;
}

void delete_location_permanently_task(BrowserWindow& window, std::string address) {
  if (address.empty()) return;
  delete_permanently_items_task(window, {std::move(address)});
}

// Shift, or a list that lies wholly in the bin, leads to permanent deletion. A mixed list without
// Shift goes through the plan like any other.
void trash_items_task(BrowserWindow& window, std::vector<std::string> addresses, bool shift_held) {
  if (addresses.empty()) return;
  const bool bin = std::ranges::all_of(addresses, [](const std::string& a) { return in_recycle_bin(a); });
  if (shift_held || bin) return delete_permanently_items_task(window, std::move(addresses));
  delete_items_task(window, std::move(addresses));
}

void trash_item_task(BrowserWindow& window, std::string address, bool shift_held) {
  if (address.empty()) return;
  trash_items_task(window, {std::move(address)}, shift_held);
}

// Blocks while the bin is read, so it belongs on a worker, where with_recycle_bin_items runs it.
std::expected<std::vector<std::string>, FileOpError> recycle_bin_items(GCancellable* cancellable) {
  hold_mount_root(kRecycleBinUri);
  auto listed = read_recycle_bin(cancellable);
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<std::string> items;
  items.reserve(listed->size());
  for (BinListingEntry& entry : *listed) items.push_back(std::move(entry.uri));
  return items;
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
        // A listing that failed is reported as the operation's failure would be.
        if (!items) return report_operation_outcome(w, std::unexpected(std::move(items.error())), w.current_location());
        // An empty bin ends here without a word, so the user is not asked about nothing.
        if (!items->empty()) then(w, std::move(*items));
      });
}

// Without the question the worker lists the bin and deletes what it finds. With it the bin is
// listed first on a worker (it may be large, or on a slow mount), and exactly the listed items
// go: one put into the bin meanwhile stays.
void empty_recycle_bin_task(BrowserWindow& window) {
  if (!window.preferences_snapshot().confirm_empty_trash) return run_bin_deletion(window, std::nullopt);
  with_recycle_bin_items(window, [](BrowserWindow& w, std::vector<std::string> items) {
    // Needed because the question takes its list by value while its callback keeps the original
    // for the deletion.
    const std::vector<std::string> asked = items;
    // Asks directly and not through confirm_permanent_delete, since confirm_empty_trash has
    // already settled that a question is wanted and confirm_delete has no say here.
    ask_permanent_delete(w, asked, [items = std::move(items)](BrowserWindow& again, bool yes) mutable {
      if (yes) run_bin_deletion(again, std::move(items));
    });
  });
}

}  // namespace tw
