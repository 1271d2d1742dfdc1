#include "tw-app/window/properties_request/properties_request.hpp"

#include <memory>

#include "tw-app/properties/properties_window.hpp"
#include "tw-app/window/actions/properties.hpp"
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
  // Opened as an address of the window's own: read as it stands (a link as the link), a server's
  // place mounted first.
  open_properties_for_address(window, query->address, PropertiesTab::General, PropertiesOf::Address,
                              std::move(query->opened));
}

}  // namespace

void open_properties_of_request(BrowserWindow& window, const std::vector<std::string>& addresses,
                                std::function<void(GtkWindow*)> opened) {
  if (addresses.empty()) return;
  // The address comes from another program: only a location that passes normalisation is asked.
  auto address = normalise_location(addresses.front());
  if (!address) return window.show_toast(address.error());
  Ref<GFile> file = adopt(g_file_new_for_uri(address->c_str()));
  g_file_query_info_async(file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                          G_PRIORITY_DEFAULT, nullptr, properties_queried,
                          new PropertiesQuery{WeakObject<TwBrowserWindow>(window.widget()), *address, std::move(opened)});
}

void present_properties_window(GtkWindow* parent, GtkWindow* properties) {
  PropertiesWindow::place_over(properties, parent);
  if (TwBrowserWindow* browser = BrowserWindow::from(parent)) BrowserWindow::of(browser).add_child_window(properties);
  gtk_window_present(properties);
}

}  // namespace tw
