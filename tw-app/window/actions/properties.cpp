#include "tw-app/window/actions/properties.hpp"

#include "tw-app/window/gallery_locations.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "tw-app/photo_rotate/photo_rotate.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/input/window_input.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"

namespace tw {
namespace {

struct RotateJob {
  WeakObject<TwBrowserWindow> window;
  std::vector<std::string> paths;
  bool clockwise;
  std::vector<std::string> failures;  // the toast's sentences
};

// Each selected picture is turned on a worker; one that cannot be turned does not stop the rest.
void rotate_selected_pictures(BrowserWindow& window, bool clockwise) {
  std::vector<std::string> paths;
  const auto addresses = selected_item_addresses(window);
  if (addresses.empty()) return;
  for (const std::string& address : addresses) {
    auto file = Ref<GFile>::adopt(address_scheme(address) ? g_file_new_for_uri(address.c_str())
                                                          : g_file_new_for_path(address.c_str()));
    gchar* path = g_file_get_path(file.get());
    if (path == nullptr) return;  // one item that is not a local file stops the whole command
    paths.emplace_back(path);
    g_free(path);
  }
  auto* job = new RotateJob{WeakObject<TwBrowserWindow>(window.widget()), std::move(paths), clockwise, {}};
  GTask* task = g_task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto* job = static_cast<RotateJob*>(g_task_get_task_data(G_TASK(result)));
                             Ref<TwBrowserWindow> alive = job->window.lock();
                             if (!alive) return g_debug("Failed to upgrade `window`");
                             for (const std::string& failure : job->failures) BrowserWindow::of(alive.get()).show_toast(failure);
                           },
                           nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<RotateJob*>(data); });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<RotateJob*>(data);
    for (const std::string& path : job->paths) {
      const PhotoRotateResult result = photo_rotate(path, job->clockwise);
      std::string error;
      if (std::holds_alternative<PhotoRotateRefused>(result)) error = translate("This picture can't be rotated.");
      if (const auto* failed = std::get_if<PhotoRotateFailed>(&result)) error = failed->error;
      if (error.empty()) continue;
      gchar* name = g_path_get_basename(path.c_str());
      job->failures.push_back(translate_format("Could not rotate {name}: {error}", {{"name", name}, {"error", error}}));
      g_free(name);
    }
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

}  // namespace

void open_properties_for_address(BrowserWindow& window, const std::string& address, PropertiesTab tab) {
  struct Open {
    WeakObject<TwBrowserWindow> window;
    std::string address;
    PropertiesTab tab;
  };
  auto file = Ref<GFile>::adopt(address_scheme(address) ? g_file_new_for_uri(address.c_str())
                                                        : g_file_new_for_path(address.c_str()));
  auto* open = new Open{WeakObject<TwBrowserWindow>(window.widget()), address, tab};
  // The item is read off the main thread; an item that cannot be read still gets its window.
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
      G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Open> open(static_cast<Open*>(data));
        GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr);
        PropertiesItem item{open->address, {}, {}};
        if (info != nullptr) {
          if (const char* name = g_file_info_get_display_name(info)) item.display_name = name;
          if (const char* type = g_file_info_get_content_type(info)) item.content_type = type;
          g_object_unref(info);
        }
        if (item.display_name.empty()) {
          gchar* base = g_file_get_basename(G_FILE(source));
          item.display_name = base != nullptr ? base : open->address;
          g_free(base);
        }
        Ref<TwBrowserWindow> alive = open->window.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        GtkWindow* properties = PropertiesWindow::open(GTK_WINDOW(alive.get()), item);
        PropertiesWindow::select_tab(properties, open->tab);
      },
      open);
}

void show_selection_properties(BrowserWindow& window, PropertiesTab tab) {
  const auto selected = selected_item_addresses(window);
  const std::string address = selected.empty() ? window.current_location() : selected.front();
  if (address.empty()) return;
  open_properties_for_address(window, address, tab);
}

void activate_properties(BrowserWindow& window, const ActionCall&) {
  if (is_blocked_by_dialog(window)) return;
  show_selection_properties(window, PropertiesTab::General);
}

void activate_previous_versions(BrowserWindow& window, const ActionCall&) {
  show_selection_properties(window, PropertiesTab::Versions);
}

void activate_properties_of(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) open_properties_for_address(window, *address, PropertiesTab::General);
}

void activate_previous_versions_of(BrowserWindow& window, const ActionCall& call) {
  if (const auto address = string_parameter(call.parameter)) open_properties_for_address(window, *address, PropertiesTab::Versions);
}

void activate_rotate_left(BrowserWindow& window, const ActionCall&) { rotate_selected_pictures(window, false); }
void activate_rotate_right(BrowserWindow& window, const ActionCall&) { rotate_selected_pictures(window, true); }


void activate_gallery_manage(BrowserWindow& window, const ActionCall&) { gallery_folders_dialog(window); }
void activate_browse_snapshot(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_restore_version(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
