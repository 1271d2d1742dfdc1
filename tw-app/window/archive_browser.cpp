#include "tw-app/window/archive_browser.hpp"

#include <memory>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/file_ops/archive_extract_dialog.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/archive/preview.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

using WeakWindow = WeakObject<TwBrowserWindow>;

// The window behind an action, or none (logged) once it is gone.
Ref<TwBrowserWindow> window_of(const WeakWindow& weak) {
  Ref<TwBrowserWindow> alive = weak.lock();
  if (!alive) g_debug("Failed to upgrade `window`");
  return alive;
}

// Opens a copy with its default application and removes it later, also when the window is gone.
void open_copy(const WeakWindow& weak, const std::string& uri) {
  Ref<TwBrowserWindow> alive = window_of(weak);
  if (!alive) return;
  spawn_zip_folder_task(BrowserWindow::of(alive.get()), uri);
  char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (path == nullptr) return;
  auto* file = new std::string(path);
  g_free(path);
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kOpenedCopySeconds,
      +[](gpointer data) {
        const std::string& copy = *static_cast<std::string*>(data);
        char* folder = g_path_get_dirname(copy.c_str());
        remove_staged_member(folder, copy);
        g_free(folder);
        return G_SOURCE_REMOVE;
      },
      file, +[](gpointer data) { delete static_cast<std::string*>(data); });
}

}  // namespace

void open_archive_browser(BrowserWindow& window, ArchiveTarget target) {
  if (target.uri.empty()) return;
  const WeakWindow weak(window.widget());
  ArchiveBrowserActions actions;
  actions.extract_all = [weak, target] {
    if (Ref<TwBrowserWindow> alive = window_of(weak)) show_extract_dialog(BrowserWindow::of(alive.get()), target);
  };
  actions.open_in_archive_manager = [weak, uri = target.uri] {
    if (Ref<TwBrowserWindow> alive = window_of(weak)) spawn_zip_folder_task(BrowserWindow::of(alive.get()), uri);
  };
  actions.open_copy = [weak](const std::string& uri) { open_copy(weak, uri); };
  // An encrypted member opens as any member inside an archive does: through a private copy,
  // after asking for the password.
  actions.ask_password = [weak, uri = target.uri](const std::string& member) {
    if (Ref<TwBrowserWindow> alive = window_of(weak))
      open_archive_member_copy(BrowserWindow::of(alive.get()), ZipLocation{uri, member});
  };
  // The archive's place as the window names places, not only its file name.
  const std::string title = location_title(location_environment(window), target.uri);
  TwDialogFrame* frame = ArchiveBrowser::build_view({default_archive_access()}, std::move(target), title,
                                                    std::move(actions));
  DialogLayer::show_frame(GTK_WINDOW(window.widget()), frame);
}

}  // namespace tw
