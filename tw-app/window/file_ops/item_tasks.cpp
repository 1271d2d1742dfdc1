#include "tw-app/window/file_ops/item_tasks.hpp"

#include <algorithm>
#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/places/known_folders.hpp"
#include "tw-core/transfer/jobs.hpp"
#include "tw-core/transfer/restore.hpp"

namespace tw {
namespace {

std::string display_name_of(const std::string& uri) { return GioNode::from_uri(uri).item_name(); }

void rename_to(BrowserWindow& window, std::string uri, std::string new_name) {
  run_window_job<RenameOutcome>(
      window, translate("Renaming items…"),
      [uri, new_name](OperationContext& context, const ProgressSender&) {
        return rename_item(uri, new_name, context);
      },
      [uri](BrowserWindow& w, std::expected<RenameOutcome, FileOpError> renamed) {
        if (!renamed) return show_failure(w, renamed.error());
        Thumbnails::carry_over_addresses({{uri, renamed->new_uri}});
        if (auto step = renamed->undo_step()) {
          UndoRecord record;
          record.kind = UndoKind::Rename;
          record.pairs = std::get<undo::Renames>(step->value).pairs;
          window_journal(w).record(std::move(record));
        }
        if (auto parent = GioNode::from_uri(renamed->new_uri).parent())
          reveal_items(w, parent->uri(), {renamed->new_uri});
      });
}

// The first selection leaves a file's extension out, so typing keeps it; a folder's whole name
// is selected. Its kind comes from a query, so the field opens at once; a field the user has
// changed meanwhile keeps what they did.
void select_name_stem(GtkWidget* entry, const std::string& uri, const std::string& name) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  struct Pending {
    WeakObject<GtkWidget> entry;
    std::string name;
  };
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, nullptr));
        Ref<GtkWidget> alive = pending->entry.lock();
        if (!alive || pending->name != gtk_editable_get_text(GTK_EDITABLE(alive.get()))) return;
        int start = 0, end = 0;
        const int length = static_cast<int>(g_utf8_strlen(pending->name.c_str(), -1));
        if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(alive.get()), &start, &end) || start != 0 || end != length)
          return;
        Entry probe;
        probe.name = pending->name;
        probe.is_dir = info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
        const std::size_t stem = probe.extension_text();
        gtk_editable_select_region(GTK_EDITABLE(alive.get()), 0, stem >= (1u << 31) ? -1 : static_cast<int>(stem));
      },
      new Pending{WeakObject<GtkWidget>(entry), name});
}

void ask_new_name(BrowserWindow& window, std::string uri) {
  const std::string old_name = display_name_of(uri);
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Rename"), "");
  Dialog& d = Dialog::of(dialog);
  GtkWidget* entry = gtk_entry_new();
  gtk_editable_set_text(GTK_EDITABLE(entry), old_name.c_str());
  // Enter in the field is the Rename button, the dialog's default.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  d.add_labelled_field(translate("New name:"), entry);
  d.add_cancel_button();
  const unsigned yes = d.add_response(translate("Rename"), DialogButtonStyle::Accent);
  d.present_with_focus(entry);
  select_name_stem(entry, uri, old_name);
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([dialog, entry, yes, weak, uri, old_name](Answer answer) {
    std::string typed = answer ? gtk_editable_get_text(GTK_EDITABLE(entry)) : "";
    if (answer) Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive || answer != yes) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    if (auto refusal = refused_new_name(old_name, typed)) return w.show_toast(*refusal);
    rename_to(w, uri, typed);
  });
}

void restore_items(BrowserWindow& window, std::vector<std::string> items) {
  run_window_job<RestoreOutcome>(
      window, translate("Restoring items…"),
      [items = std::move(items)](OperationContext& context, const ProgressSender&)
          -> std::expected<RestoreOutcome, FileOpError> {
        RestoreOutcome outcome;
        for (const std::string& item : items) {
          if (context.cancelled()) {
            outcome.report.cancelled = true;
            break;
          }
          auto restored = restore_to_original_location(item, context);
          if (restored) {
            record_restored(outcome, item, *restored);
          } else if (restored.error().kind == FileOpError::Kind::Exists) {
            outcome.taken.push_back(item);
            outcome.report.failures.push_back(restored.error().message());
          } else {
            outcome.report.failures.push_back(restored.error().message());
          }
        }
        return outcome;
      },
      [](BrowserWindow& w, std::expected<RestoreOutcome, FileOpError> outcome) {
        if (!outcome) return w.show_toast(outcome.error().message());
        if (!outcome->pairs.empty()) {
          // Undoing a restore sends the items back to the Recycle Bin.
          UndoRecord record;
          record.kind = UndoKind::Copy;
          for (const auto& pair : outcome->pairs) record.created.push_back(pair.second);
          record.redoable = false;
          window_journal(w).record(std::move(record));
        }
        show_report_failures(w, outcome->report);
      });
}

}  // namespace

std::optional<std::string> refused_new_name(const std::string& old_name, const std::string& new_name) {
  if (new_name == old_name) return translate("The name was not changed.");
  if (auto valid = validate_file_name(new_name); !valid) return std::move(valid.error());
  return std::nullopt;
}

void rename_item_to(BrowserWindow& window, const std::string& uri, const std::string& new_name) {
  if (auto refusal = refused_new_name(display_name_of(uri), new_name)) return window.show_toast(*refusal);
  rename_to(window, uri, new_name);
}

void rename_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::Rename)) return;
  auto selected = selected_item_addresses(window);
  if (selected.size() != 1) return;
  ask_new_name(window, item_uri(selected.front()));
}

void rename_item_at_task(BrowserWindow& window, std::string address) {
  if (address.empty() || address.starts_with("tw:")) return;
  ask_new_name(window, item_uri(address));
}

void duplicate_items_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::Duplicate)) return;
  std::vector<std::string> items = selected_item_addresses(window);
  if (items.empty()) return;
  for (std::string& item : items) item = item_uri(item);
  const std::string folder = item_uri(window.current_location());
  run_window_job<TransferOutcome>(
      window, translate("Preparing copy…"),
      [items](OperationContext& context, const ProgressSender& sender) { return duplicate_job(context, items, sender); },
      [items, folder](BrowserWindow& w, OutcomeResult outcome) {
        if (!outcome) return show_failure(w, outcome.error());
        if (auto record = undo_record_of(TransferMode::Copy, items, folder, *outcome)) {
          record->kind = UndoKind::Duplicate;
          window_journal(w).record(std::move(*record));
        }
        show_report_failures(w, outcome->report.report);
        reveal_items(w, folder, outcome->result_items);
      });
}

void recycle_bin_restore_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::Restore)) return;
  std::vector<std::string> items = selected_item_addresses(window);
  if (!items.empty()) restore_items(window, std::move(items));
}

void restore_all_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::RestoreAll)) return;
  with_recycle_bin_items(window, [](BrowserWindow& w, std::vector<std::string> items) {
    restore_items(w, std::move(items));
  });
}

namespace {

constexpr const char* kNotWritable = "tw-not-writable";

bool folder_writable(const std::string& folder, GCancellable* cancellable) {
  auto file = Ref<GFile>::adopt(g_file_new_for_uri(folder.c_str()));
  GFileInfo* info = g_file_query_info(file.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE, G_FILE_QUERY_INFO_NONE,
                                      cancellable, nullptr);
  if (info == nullptr) return false;
  const bool yes = !g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE) ||
                   g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE);
  g_object_unref(info);
  return yes;
}

void make_shortcuts(BrowserWindow& window, std::vector<std::string> items, std::string folder, bool may_ask) {
  run_window_job<std::vector<std::string>>(
      window, translate("Preparing copy…"),
      [items, folder](OperationContext& context, const ProgressSender&)
          -> std::expected<std::vector<std::string>, FileOpError> {
        if (!folder_writable(folder, context.cancellable.get())) return std::unexpected(FileOpError::other(kNotWritable));
        std::vector<std::string> made;
        for (const std::string& item : items) {
          auto link = make_link(item, folder, GioNode::from_uri(item).file_name(), context.cancellable.get());
          if (!link) return std::unexpected(link.error());
          made.push_back(*link);
        }
        return made;
      },
      [items, folder, may_ask](BrowserWindow& w, std::expected<std::vector<std::string>, FileOpError> made) {
        if (!made && made.error().sentence == kNotWritable) {
          const std::optional<std::string> desktop = desktop_folder(w);
          if (!may_ask || !desktop) return w.show_toast(translate("This folder is read-only."));
          TwDialog* dialog = Dialog::create(
              GTK_WINDOW(w.widget()), translate("Create Shortcut"),
              translate("Tidewell can’t create a shortcut here.\n\nDo you want the shortcut to be placed on the "
                        "desktop instead?"));
          Dialog& d = Dialog::of(dialog);
          d.add_cancel_button();
          const unsigned yes = d.add_response(translate("Yes"), DialogButtonStyle::Accent);
          d.present();
          WeakObject<TwBrowserWindow> weak(w.widget());
          const std::string desktop_uri = *desktop;
          d.run([dialog, yes, weak, items, desktop_uri](Answer answer) {
            if (answer) Dialog::of(dialog).close();
            Ref<TwBrowserWindow> alive = weak.lock();
            if (alive && answer == yes) make_shortcuts(BrowserWindow::of(alive.get()), items, desktop_uri, false);
          });
          return;
        }
        if (!made) return show_failure(w, made.error());
        UndoRecord record;
        record.kind = UndoKind::Link;
        record.created = *made;
        record.redoable = false;
        window_journal(w).record(std::move(record));
        reveal_items(w, folder, *made);
      });
}

}  // namespace

void create_shortcut_task(BrowserWindow& window) {
  std::vector<std::string> items = selected_item_addresses(window);
  if (items.empty()) return;
  for (std::string& item : items) item = item_uri(item);
  make_shortcuts(window, std::move(items), item_uri(window.current_location()), true);
}

std::optional<std::string> desktop_folder(BrowserWindow& window) {
  if (window.context() == nullptr) return std::nullopt;
  for (const KnownFolder& folder : AppContext::of(window.context()).known_folders)
    if (folder.kind == static_cast<int>(StandardFolderKind::Desktop) && !folder.path.empty()) return item_uri(folder.path);
  return std::nullopt;
}

void send_to_desktop_task(BrowserWindow& window) {
  std::vector<std::string> items = selected_item_addresses(window);
  const std::optional<std::string> desktop = desktop_folder(window);
  if (items.empty() || !desktop) return;
  for (std::string& item : items) item = item_uri(item);
  make_shortcuts(window, std::move(items), *desktop, false);
}

void send_to_folder_task(BrowserWindow& window, const std::string& destination) {
  std::vector<std::string> items = selected_item_addresses(window);
  if (items.empty()) return;
  // Hook: a network place that is not mounted yet is mounted first once the network places
  // offer their mount session; until then its copy reports what the transfer finds.
  if (command_context(window).non_file_selected)
    return window.show_toast(translate("Open the share first, then select its files or folders."));
  if (!location_accepts_new_items({}, destination)) return window.show_toast(translate("This folder is read-only."));
  transfer_items_task(window, std::move(items), destination, TransferMode::Copy);
}

void create_shortcut_wizard(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::New)) return;
  const std::string folder = item_uri(window.current_location());
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Create Shortcut"),
                                    translate("What item would you like to create a shortcut for?"));
  Dialog& d = Dialog::of(dialog);
  GtkWidget* location = gtk_entry_new();
  GtkWidget* name = gtk_entry_new();
  d.add_labelled_field(translate("Type the location of the item:"), location);
  d.add_labelled_field(translate("Type a name for this shortcut:"), name);
  d.add_cancel_button();
  const unsigned finish = d.add_response(translate("Finish"), DialogButtonStyle::Accent);
  d.present_with_focus(location);
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([=](Answer answer) {
    std::string target = answer ? gtk_editable_get_text(GTK_EDITABLE(location)) : "";
    std::string link_name = answer ? gtk_editable_get_text(GTK_EDITABLE(name)) : "";
    if (answer) Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive || answer != finish) return;
    BrowserWindow& w = BrowserWindow::of(alive.get());
    if (link_name.empty() && !target.empty()) link_name = GioNode::from_uri(item_uri(target)).item_name();
    if (auto refusal = refused_new_name("", link_name)) return w.show_toast(*refusal);
    run_window_job<std::string>(
        w, translate("Preparing copy…"),
        [target, link_name, folder](OperationContext& context, const ProgressSender&)
            -> std::expected<std::string, FileOpError> {
          // Only an item that exists gets a shortcut; a relative text is no location.
          const bool absolute = address_scheme(target) || g_path_is_absolute(target.c_str());
          const std::string uri = item_uri(target);
          auto file = Ref<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
          if (!absolute || !g_file_query_exists(file.get(), context.cancellable.get()))
            return std::unexpected(FileOpError::other(translate("The location could not be read. Try again.")));
          return make_link(uri, folder, link_name, context.cancellable.get());
        },
        [folder](BrowserWindow& done, std::expected<std::string, FileOpError> made) {
          if (!made) return show_failure(done, made.error());
          finish_made_item(done, folder, *made, false, false);
        });
  });
}

}  // namespace tw
