#include "tw-app/window/session/session_restore.hpp"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/session/restore_tabs.hpp"

namespace tw {

namespace {

// A window built and restored; null (and the window destroyed) when it got no tab.
TwBrowserWindow* build_restored_window(GtkApplication* application, TwAppContext* context,
                                       const WindowSession& saved, TwBrowserWindow* made = nullptr) {
  TwBrowserWindow* window = made != nullptr ? made : BrowserWindow::create(application, context);
  restore_session_tabs(BrowserWindow::of(window), saved);
  if (!BrowserWindow::of(window).tabs().empty()) return window;
  gtk_window_destroy(GTK_WINDOW(window));
  return nullptr;
}

// The records of a session file of a few MiB take milliseconds to free: that happens on a
// worker, not in a main-loop turn while the windows paint.
void release_on_worker(std::vector<WindowSession>& windows) {
  if (windows.empty()) return;
  GTask* task = tw::task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, new std::vector<WindowSession>(std::move(windows)), nullptr);
  windows.clear();
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    delete static_cast<std::vector<WindowSession>*>(data);
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

struct PendingWindows {
  Ref<GtkApplication> application;
  WeakObject<TwAppContext> context;
  WeakObject<TwBrowserWindow> first;
  std::vector<WindowSession> rest;  // built from the back
  bool any_built = false;
};

// Whether a browser window is still open: once the user closed them all (or quit) the rest of
// the session is not shown any more.
bool has_browser_window(GtkApplication* application) {
  for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next)
    if (BrowserWindow::from(GTK_WINDOW(l->data)) != nullptr) return true;
  return false;
}

gboolean build_next_window(gpointer data) {
  auto* pending = static_cast<PendingWindows*>(data);
  Ref<TwAppContext> context = pending->context.lock();
  if (!context || !has_browser_window(pending->application.get())) {
    release_on_worker(pending->rest);
    return G_SOURCE_REMOVE;
  }
  if (pending->rest.empty()) return G_SOURCE_REMOVE;
  if (TwBrowserWindow* window = build_restored_window(pending->application.get(), context.get(), pending->rest.back())) {
    BrowserWindow::of(window).present_restored();
    pending->any_built = true;
  }
  pending->rest.pop_back();
  if (!pending->rest.empty()) return G_SOURCE_CONTINUE;
  if (Ref<TwBrowserWindow> first = pending->first.lock(); first && pending->any_built)
    gtk_window_present(GTK_WINDOW(first.get()));
  return G_SOURCE_REMOVE;
}

}  // namespace

TwBrowserWindow* restore_saved_windows(GtkApplication* application, TwAppContext* context,
                                       std::vector<WindowSession> windows, TwBrowserWindow* made, bool made_restored) {
  TwBrowserWindow* first = nullptr;
  std::size_t next = 0;
  if (made != nullptr && made_restored && !windows.empty()) {
    ++next;
    if (!BrowserWindow::of(made).tabs().empty()) first = made;
    else gtk_window_destroy(GTK_WINDOW(made));
    made = nullptr;
  }
  // The first record that restores a tab gives the first window (none when the file's own
  // record was refused: the list is empty then); `made` serves the first record tried.
  while (first == nullptr && next < windows.size())
    first = build_restored_window(application, context, windows[next++], std::exchange(made, nullptr));
  if (made != nullptr) gtk_window_destroy(GTK_WINDOW(made));
  if (first == nullptr) {
    release_on_worker(windows);
    return nullptr;
  }
  if (auto notice = AppContext::of(context).settings_notice()) BrowserWindow::of(first).show_toast(*notice);
  BrowserWindow::of(first).present_restored();
  windows.erase(windows.begin(), windows.begin() + static_cast<std::ptrdiff_t>(next));
  if (windows.empty()) return first;
  // The first window paints before the others are built: the idle turns run after its frame.
  auto* pending = new PendingWindows{share(application), WeakObject<TwAppContext>(context),
                                     WeakObject<TwBrowserWindow>(first), std::move(windows)};
  set_restoring_saved_windows(application, true);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, build_next_window, pending, +[](gpointer data) {
    auto* done = static_cast<PendingWindows*>(data);
    set_restoring_saved_windows(done->application.get(), false);
    delete done;
  });
  return first;
}

TwBrowserWindow* restore_last_session(GtkApplication* application, TwAppContext* context,
                                      const std::string& config_folder) {
  // No file (a first start): nothing to read, and no window made in vain.
  struct stat info{};
  if (::lstat((std::filesystem::path(config_folder) / "session.json").c_str(), &info) != 0) return nullptr;
  // The file is read and parsed on a thread while the first window is made: neither needs
  // the other until its tabs are restored. The first window's record comes before the others
  // are parsed, so its tabs are restored while they are; the whole read decides whether that
  // window stands.
  struct Read {
    std::string folder;
    std::vector<WindowSession> windows;
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<WindowSession> first;
    bool done = false;
  };
  auto read = std::make_unique<Read>();
  read->folder = config_folder;
  GThread* thread = g_thread_new("tw-session-read", +[](gpointer data) -> gpointer {
    auto* job = static_cast<Read*>(data);
    std::vector<WindowSession> windows = read_saved_session(job->folder, [job](WindowSession first) {
      std::lock_guard lock(job->mutex);
      job->first = std::move(first);
      job->ready.notify_all();
    });
    std::lock_guard lock(job->mutex);
    job->windows = std::move(windows);
    job->done = true;
    job->ready.notify_all();
    return nullptr;
  }, read.get());
  TwBrowserWindow* made = BrowserWindow::create(application, context);
  std::optional<WindowSession> early;
  {
    std::unique_lock lock(read->mutex);
    read->ready.wait(lock, [&] { return read->done || read->first.has_value(); });
    if (!read->done) early = std::move(read->first);
  }
  if (early) restore_session_tabs(BrowserWindow::of(made), *early);
  g_thread_join(thread);
  bool restored = early.has_value();
  if (restored && (read->windows.empty() || !(read->windows.front() == *early))) {
    // The rest of the file refused or changed the first window: it starts again from what counts.
    gtk_window_destroy(GTK_WINDOW(made));
    made = read->windows.empty() ? nullptr : BrowserWindow::create(application, context);
    restored = false;
  }
  return restore_saved_windows(application, context, std::move(read->windows), made, restored);
}

}  // namespace tw
