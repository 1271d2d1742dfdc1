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
                                       WindowSession saved, TwBrowserWindow* made = nullptr) {
  TwBrowserWindow* window = made != nullptr ? made : BrowserWindow::create(application, context);
  restore_session_tabs(BrowserWindow::of(window), std::move(saved));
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
  if (TwBrowserWindow* window =
          build_restored_window(pending->application.get(), context.get(), std::move(pending->rest.back()))) {
    BrowserWindow::of(window).present_restored();
    pending->any_built = true;
  }
  pending->rest.pop_back();
  if (!pending->rest.empty()) return G_SOURCE_CONTINUE;
  if (Ref<TwBrowserWindow> first = pending->first.lock(); first && pending->any_built)
    gtk_window_present(GTK_WINDOW(first.get()));
  return G_SOURCE_REMOVE;
}

// The first window paints before the others are built: the idle turns run after its frame.
// The application counts as restoring until the last one is built.
void build_at_idle(PendingWindows* pending) {
  set_restoring_saved_windows(pending->application.get(), true);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, build_next_window, pending, +[](gpointer data) {
    auto* done = static_cast<PendingWindows*>(data);
    set_restoring_saved_windows(done->application.get(), false);
    delete done;
  });
}

// The other windows go to their builder; with none, the application is done restoring.
void build_others(PendingWindows* pending, std::vector<WindowSession> others) {
  if (others.empty()) {
    set_restoring_saved_windows(pending->application.get(), false);
    delete pending;
    return;
  }
  pending->rest = std::move(others);
  build_at_idle(pending);
}

// The first window presented, with the settings notice.
void present_first(TwAppContext* context, TwBrowserWindow* first) {
  if (auto notice = AppContext::of(context).settings_notice()) BrowserWindow::of(first).show_toast(*notice);
  BrowserWindow::of(first).present_restored();
}

// What the reading thread hands over: the first window once the whole text is checked, then
// the other windows once they are read. The fields below the mutex are shared.
struct SessionRead {
  std::string folder;
  GMainContext* main_context = nullptr;
  std::mutex mutex;
  std::condition_variable ready;
  bool first_read = false;
  std::optional<WindowSession> first;
  bool others_read = false;
  std::vector<WindowSession> others;
  PendingWindows* waiting = nullptr;  // the first window's, when it was presented before the others came

  ~SessionRead() {
    if (main_context != nullptr) g_main_context_unref(main_context);
  }
};

using SharedRead = std::shared_ptr<SessionRead>;

// On the main context: the other windows are read, and their builder waits for them.
gboolean others_arrived(gpointer data) {
  handoff_acquire(data);
  SessionRead& read = **static_cast<SharedRead*>(data);
  std::vector<WindowSession> others;
  PendingWindows* pending = nullptr;
  {
    std::lock_guard lock(read.mutex);
    others = std::move(read.others);
    pending = std::exchange(read.waiting, nullptr);
  }
  if (pending == nullptr) release_on_worker(others);
  else build_others(pending, std::move(others));
  return G_SOURCE_REMOVE;
}

gpointer read_in_thread(gpointer data) {
  SharedRead read = std::move(*static_cast<SharedRead*>(data));
  delete static_cast<SharedRead*>(data);
  std::optional<std::string> text = read_session_text(read->folder);
  std::optional<WindowSession> first = text ? first_saved_window(*text) : std::nullopt;
  const bool more = first.has_value();
  {
    std::lock_guard lock(read->mutex);
    read->first = std::move(first);
    read->first_read = true;
    read->others_read = !more;
  }
  read->ready.notify_all();
  if (!more) return nullptr;
  std::vector<WindowSession> others = other_saved_windows(*text);
  text.reset();
  {
    std::lock_guard lock(read->mutex);
    read->others = std::move(others);
    read->others_read = true;
  }
  read->ready.notify_all();
  // A source of its own: invoking on the main context from here could run the call on this
  // thread while the main thread is between two turns of its loop.
  auto* box = new SharedRead(read);
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, others_arrived, box, +[](gpointer d) { delete static_cast<SharedRead*>(d); });
  handoff_release(box);
  g_source_attach(source, read->main_context);
  g_source_unref(source);
  return nullptr;
}

}  // namespace

TwBrowserWindow* restore_saved_windows(GtkApplication* application, TwAppContext* context,
                                       std::vector<WindowSession> windows, TwBrowserWindow* made) {
  TwBrowserWindow* first = nullptr;
  std::size_t next = 0;
  // The first record that restores a tab gives the first window (none when the file's own
  // record was refused: the list is empty then); `made` serves the first record tried.
  while (first == nullptr && next < windows.size())
    first = build_restored_window(application, context, std::move(windows[next++]), std::exchange(made, nullptr));
  if (made != nullptr) gtk_window_destroy(GTK_WINDOW(made));
  if (first == nullptr) {
    release_on_worker(windows);
    return nullptr;
  }
  present_first(context, first);
  windows.erase(windows.begin(), windows.begin() + static_cast<std::ptrdiff_t>(next));
  if (windows.empty()) return first;
  build_at_idle(new PendingWindows{share(application), WeakObject<TwAppContext>(context),
                                   WeakObject<TwBrowserWindow>(first), std::move(windows)});
  return first;
}

TwBrowserWindow* restore_last_session(GtkApplication* application, TwAppContext* context,
                                      const std::string& config_folder) {
  // No file (a first start): nothing to read, and no window made in vain.
  struct stat info{};
  if (::lstat((std::filesystem::path(config_folder) / "session.json").c_str(), &info) != 0) return nullptr;
  // The file is read on a thread while the first window is made. The first window comes as
  // soon as the whole text is known to be JSON (a later key may still change it), and is shown
  // before the records of the others are built: they follow at idle once read.
  auto read = std::make_shared<SessionRead>();
  read->folder = config_folder;
  read->main_context = g_main_context_ref_thread_default();
  g_thread_unref(g_thread_new("tw-session-read", read_in_thread, new SharedRead(read)));
  TwBrowserWindow* made = BrowserWindow::create(application, context);
  std::optional<WindowSession> first;
  {
    std::unique_lock lock(read->mutex);
    read->ready.wait(lock, [&] { return read->first_read; });
    first = std::move(read->first);
  }
  if (!first) {
    gtk_window_destroy(GTK_WINDOW(made));
    return nullptr;
  }
  restore_session_tabs(BrowserWindow::of(made), std::move(*first));
  if (BrowserWindow::of(made).tabs().empty()) {
    // The first record gave no tab: the first of the others that does gives the first window.
    std::vector<WindowSession> others;
    {
      std::unique_lock lock(read->mutex);
      read->ready.wait(lock, [&] { return read->others_read; });
      others = std::move(read->others);
    }
    return restore_saved_windows(application, context, std::move(others), made);
  }
  present_first(context, made);
  auto* pending = new PendingWindows{share(application), WeakObject<TwAppContext>(context),
                                     WeakObject<TwBrowserWindow>(made), {}};
  std::vector<WindowSession> others;
  {
    std::lock_guard lock(read->mutex);
    if (read->others_read) {
      others = std::move(read->others);
    } else {
      // Nothing saves the session until they are built: the file still holds them.
      set_restoring_saved_windows(application, true);
      read->waiting = std::exchange(pending, nullptr);
    }
  }
  if (pending != nullptr) build_others(pending, std::move(others));
  return made;
}

}  // namespace tw
