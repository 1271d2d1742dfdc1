#include "tw-app/window/session/session_restore.hpp"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/session/restore_tabs.hpp"

namespace tw {

namespace {

// A window built and restored; null (and the window destroyed) when it got no tab.
TwBrowserWindow* build_restored_window(GtkApplication* application, TwAppContext* context,
                                       WindowSession saved, TwBrowserWindow* made = nullptr) {
  TwBrowserWindow* window = made != nullptr ? made : BrowserWindow::create(application, context);
  restore_session_tabs(BrowserWindow::of(window), std::move(saved));
  if (!BrowserWindow::of(window).tabs().empty()) return window;
  gtk_window_destroy(GTK_WINDOW(window));
  return nullptr;
}

// What the reading thread hands over once the whole file is read.
struct SessionRead {
  std::string folder;
  std::mutex mutex;
  std::condition_variable ready;
  bool done = false;
  std::vector<WindowSession> windows;
};

using SharedRead = std::shared_ptr<SessionRead>;

gpointer read_in_thread(gpointer data) {
  SharedRead read = std::move(*static_cast<SharedRead*>(data));
  delete static_cast<SharedRead*>(data);
  std::vector<WindowSession> windows = read_saved_session(read->folder);
  {
    std::lock_guard lock(read->mutex);
    read->windows = std::move(windows);
    read->done = true;
  }
  read->ready.notify_all();
  return nullptr;
}

}  // namespace

TwBrowserWindow* restore_saved_windows(GtkApplication* application, TwAppContext* context,
                                       std::vector<WindowSession> windows, TwBrowserWindow* made) {
  // Nothing saves the session until every window is shown: the file still holds them.
  set_restoring_saved_windows(application, true);
  std::vector<TwBrowserWindow*> built;
  for (WindowSession& saved : windows)
    if (TwBrowserWindow* window = build_restored_window(application, context, std::move(saved), std::exchange(made, nullptr)))
      built.push_back(window);
  if (made != nullptr) gtk_window_destroy(GTK_WINDOW(made));
  TwBrowserWindow* first = built.empty() ? nullptr : built.front();
  if (first != nullptr)
    if (auto notice = AppContext::of(context).settings_notice()) BrowserWindow::of(first).show_toast(*notice);
  // Last to first, so that the first window ends up in front.
  for (auto window = built.rbegin(); window != built.rend(); ++window) BrowserWindow::of(*window).present_restored();
  set_restoring_saved_windows(application, false);
  return first;
}

TwBrowserWindow* restore_last_session(GtkApplication* application, TwAppContext* context,
                                      const std::string& config_folder) {
  // No file (a first start): nothing to read, and no window made in vain.
  struct stat info{};
  if (::lstat((std::filesystem::path(config_folder) / "session.json").c_str(), &info) != 0) return nullptr;
  // The file is read on a thread while the first window is made.
  auto read = std::make_shared<SessionRead>();
  read->folder = config_folder;
  g_thread_unref(g_thread_new("tw-session-read", read_in_thread, new SharedRead(read)));
  TwBrowserWindow* made = BrowserWindow::create(application, context);
  std::vector<WindowSession> windows;
  {
    std::unique_lock lock(read->mutex);
    read->ready.wait(lock, [&] { return read->done; });
    windows = std::move(read->windows);
  }
  return restore_saved_windows(application, context, std::move(windows), made);
}

}  // namespace tw
