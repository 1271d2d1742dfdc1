#include "tw-app/window/file_ops/delete_tasks.hpp"

#include <gio/gio.h>

#include <memory>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"

namespace tw {
namespace {

GFile* file_for(std::string_view address) {
  const std::string text(address);
  return address_scheme(address) ? g_file_new_for_uri(text.c_str()) : g_file_new_for_path(text.c_str());
}

// Deletes a file, or a folder with everything inside it; links are deleted, never followed.
bool delete_tree(GFile* file, GError** error) {
  GFileEnumerator* children =
      g_file_enumerate_children(file, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (children != nullptr) {
    bool ok = true;
    while (ok) {
      GFileInfo* info = nullptr;
      GFile* child = nullptr;
      if (!g_file_enumerator_iterate(children, &info, &child, nullptr, error)) {
        ok = false;
        break;
      }
      if (info == nullptr) break;
      ok = delete_tree(child, error);
    }
    g_object_unref(children);
    if (!ok) return false;
  }
  return g_file_delete(file, nullptr, error);
}

struct DeleteJob {
  WeakObject<TwBrowserWindow> window;
  std::vector<std::string> addresses;
};

// The deletion runs on a worker; a failure comes back as the toast's sentence.
void run_deletion(BrowserWindow& window, std::vector<std::string> addresses) {
  auto* job = new DeleteJob{WeakObject<TwBrowserWindow>(window.widget()), std::move(addresses)};
  GTask* task = g_task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto* job = static_cast<DeleteJob*>(g_task_get_task_data(G_TASK(result)));
                             GError* error = nullptr;
                             g_task_propagate_boolean(G_TASK(result), &error);
                             Ref<TwBrowserWindow> alive = job->window.lock();
                             if (error != nullptr) {
                               if (alive)
                                 BrowserWindow::of(alive.get())
                                     .show_toast(translate_format("Could not delete: {error}", {{"error", error->message}}));
                               g_error_free(error);
                             }
                           },
                           nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<DeleteJob*>(data); });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<DeleteJob*>(data);
    for (const std::string& address : job->addresses) {
      auto file = Ref<GFile>::adopt(file_for(address));
      GError* error = nullptr;
      if (!delete_tree(file.get(), &error)) return g_task_return_error(task, error);
    }
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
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

DeleteQuestion permanent_delete_question(int kind, std::size_t count) {
  if (kind == 0) return {translate("Delete File"), translate("Are you sure you want to permanently delete this file?")};
  if (kind == 1)
    return {translate("Delete Folder"), translate("Are you sure you want to permanently delete this folder?")};
  return {translate("Delete Multiple Items"),
          translate_format("Are you sure you want to permanently delete these {count} items?",
                           {{"count", std::to_string(count)}})};
}

void delete_item_task(BrowserWindow& window, std::string address) {
  if (address.empty()) return;
  const DeleteQuestion question = permanent_delete_question(item_kind(address), 1);
  ask_then_delete(window, question, {std::move(address)});
}

void delete_items_task(BrowserWindow& window, std::vector<std::string> addresses) {
  if (addresses.empty()) return;
  if (addresses.size() == 1) return delete_item_task(window, std::move(addresses.front()));
  const DeleteQuestion question = permanent_delete_question(2, addresses.size());
  ask_then_delete(window, question, std::move(addresses));
}

void trash_items_task(BrowserWindow& window, std::vector<std::string> addresses, bool shift_held) {
  if (shift_held) return delete_items_task(window, std::move(addresses));
  for (std::string& address : addresses) trash_item_task(window, std::move(address), false);
}

void trash_item_task(BrowserWindow& window, std::string address, bool shift_held) {
  if (address.empty()) return;
  if (shift_held) return delete_item_task(window, std::move(address));
  auto file = Ref<GFile>::adopt(file_for(address));
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  g_file_trash_async(file.get(), G_PRIORITY_DEFAULT, nullptr,
                     [](GObject* source, GAsyncResult* result, gpointer data) {
                       std::unique_ptr<WeakObject<TwBrowserWindow>> weak(static_cast<WeakObject<TwBrowserWindow>*>(data));
                       GError* error = nullptr;
                       if (g_file_trash_finish(G_FILE(source), result, &error)) return;
                       if (Ref<TwBrowserWindow> alive = weak->lock())
                         BrowserWindow::of(alive.get())
                             .show_toast(translate_format("Could not move to the Recycle Bin: {error}",
                                                          {{"error", error->message}}));
                       g_error_free(error);
                     },
                     weak);
}

void empty_recycle_bin_task(BrowserWindow& window) {
  auto trash = Ref<GFile>::adopt(g_file_new_for_uri("trash:///"));
  std::vector<std::string> items;
  if (GFileEnumerator* children = g_file_enumerate_children(trash.get(), G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                            G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr)) {
    GFileInfo* info = nullptr;
    GFile* child = nullptr;
    while (g_file_enumerator_iterate(children, &info, &child, nullptr, nullptr) && info != nullptr) {
      gchar* uri = g_file_get_uri(child);
      items.emplace_back(uri);
      g_free(uri);
    }
    g_object_unref(children);
  }
  if (items.empty()) return;
  ask_then_delete(window, permanent_delete_question(2, items.size()), std::move(items));
}

}  // namespace tw
