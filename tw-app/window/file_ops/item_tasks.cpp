#include "tw-app/window/file_ops/item_tasks.hpp"

#include <algorithm>
#include <memory>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/delete_tasks.hpp"
#include "tw-app/window/file_ops/links.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/rename_conflict.hpp"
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

// Into `destination`, or each to its original place when that is empty.
void restore_items(BrowserWindow& window, std::vector<std::string> items, std::string destination = {}) {
  run_window_job<RestoreOutcome::Finished>(
      window, translate("Restoring items…"),
      [items = std::move(items), destination = std::move(destination)](OperationContext& context,
                                                                        const ProgressSender&)
          -> std::expected<RestoreOutcome::Finished, FileOpError> {
        RestoreOutcome outcome;
        for (const std::string& item : items) {
          if (context.cancelled()) {
            outcome.report.cancelled = true;
            break;
          }
          auto restored = restore_item(item, destination, context);
          if (restored) {
            record_restored(outcome, item, *restored);
          } else if (restored.error().kind == FileOpError::Kind::Exists) {
            outcome.taken.push_back(item);
            outcome.report.failures.push_back(restored.error().message());
          } else {
            outcome.report.failures.push_back(restored.error().message());
          }
        }
        // On the worker: the bin's forget wait must not hold up the window.
        return std::move(outcome).finish();
      },
      [](BrowserWindow& w, std::expected<RestoreOutcome::Finished, FileOpError> outcome) {
        if (!outcome) return w.show_toast(outcome.error().message());
        // Undoing a restore sends the items back to the Recycle Bin.
        if (outcome->undo_step) window_journal(w).record(std::move(*outcome->undo_step));
        show_report_failures(w, outcome->report);
      });
}

}  // namespace

std::optional<std::string> refused_new_name(const std::string& old_name, const std::string& new_name) {
  if (new_name == old_name) return translate("The name was not changed.");
  if (auto valid = validate_file_name(new_name); !valid) return std::move(valid.error());
  return std::nullopt;
}

void duplicate_items_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::Duplicate)) return;
  std::vector<std::string> items = selected_item_addresses(window);
  if (items.empty()) return;
  for (std::string& item : items) item = item_uri(item);
  duplicate_items_task(window, std::move(items), item_uri(window.current_location()));
}

void duplicate_items_task(BrowserWindow& window, std::vector<std::string> items, const std::string& folder) {
  run_window_job<TransferOutcome>(
      window, translate("Preparing copy…"),
      [items](OperationContext& context, const ProgressSender& sender) { return duplicate_job(context, items, sender); },
      [items, folder](BrowserWindow& w, OutcomeResult outcome) {
        if (!outcome) return show_failure(w, outcome.error());
        if (outcome->undo) window_journal(w).record(std::move(*outcome->undo));
        show_report_failures(w, outcome->report.report);
        reveal_items(w, folder, outcome->result_items);
      });
}

void recycle_bin_restore_task(BrowserWindow& window) {
  if (!command_allowed(window, FileCommand::Restore)) return;
  std::vector<std::string> items = selected_item_addresses(window);
  if (!items.empty()) restore_items(window, std::move(items));
}

void restore_items_to_folder_task(BrowserWindow& window, std::vector<std::string> items, std::string destination) {
  if (!items.empty() && !destination.empty()) restore_items(window, std::move(items), std::move(destination));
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
        window_journal(w).record(UndoStep{undo::Links{*made}});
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
  d.add_labelled_field(translate("Type the location of the item:"), shortcut_location_row(location));
  d.add_labelled_field(translate("Type a name for this shortcut:"), name);
  d.add_cancel_button();
  const unsigned finish = d.add_response(translate("Finish"), DialogButtonStyle::Accent);
  d.present_with_focus(location);
  WeakObject<TwBrowserWindow> weak(window.widget());
  d.run([=](Answer answer) {
    std::string target = answer ? unquoted_shortcut_target(gtk_editable_get_text(GTK_EDITABLE(location))) : "";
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
          finish_made_item(done, folder, *made, false);
        });
  });
}

}  // namespace tw
