#include "tw-app/window/properties_request/properties_request.hpp"

#include <memory>

#include "tw-app/properties/properties_window.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/navigation/show_requests.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {
namespace {

struct PropertiesQuery {
  WeakObject<TwBrowserWindow> window;
  std::string address;
  std::function<void(GtkWindow*)> opened;
};

std::string basename_of(GFile* file) {
  char* name = g_file_get_basename(file);
  std::string out = name != nullptr ? name : "";
  g_free(name);
  return out;
}

void properties_queried(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PropertiesQuery> query(static_cast<PropertiesQuery*>(data));
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
  const bool not_mounted = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED);
  if (error != nullptr) g_error_free(error);
  Ref<TwBrowserWindow> alive = query->window.lock();
  if (!alive) return;
  BrowserWindow& window = BrowserWindow::of(alive.get());
  // A request from outside never makes the program contact a share on its own.
  if (not_mounted && !window.preferences_snapshot().connect_external_shares) return;
  std::string title = info && g_file_info_get_display_name(info.get()) != nullptr
                          ? g_file_info_get_display_name(info.get())
                          : basename_of(G_FILE(source));
  const bool is_folder = info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
  GtkWindow* shown = present_location_properties(window, properties_request_for(query->address, title, is_folder, window_drive_roots(window)),
                                                 PropertiesTab::General);
  if (auto id = kept_startup_id(alive.get())) gtk_window_set_startup_id(shown, id->c_str());
  if (query->opened) query->opened(shown);
}

}  // namespace

void open_properties_of_request(BrowserWindow& window, const std::vector<std::string>& addresses,
                                std::function<void(GtkWindow*)> opened) {
  if (addresses.empty()) return;
  // The address comes from another program: only a location that passes normalisation is asked.
  auto address = normalise_location(addresses.front());
  if (!address) return window.show_toast(address.error());
  Ref<GFile> file = adopt(g_file_new_for_uri(address->c_str()));
  g_file_query_info_async(file.get(),
                          G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME
                                                         "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                          G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr, properties_queried,
                          new PropertiesQuery{WeakObject<TwBrowserWindow>(window.widget()), *address, std::move(opened)});
}

void present_properties_window(GtkWindow* parent, GtkWindow* properties) {
  PropertiesWindow::place_over(properties, parent);
  if (TwBrowserWindow* browser = BrowserWindow::from(parent)) BrowserWindow::of(browser).add_child_window(properties);
  gtk_window_present(properties);
}

}  // namespace tw
