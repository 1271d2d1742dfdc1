#include "tw-app/app_context/session_restore.hpp"

#include <gtk/gtk.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/session/restore_tabs.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {
constexpr std::uint64_t kSessionLimit = 4194304;
}  // namespace

std::optional<nlohmann::json> read_session_file(const std::string& config_folder) {
  std::filesystem::path path = std::filesystem::path(config_folder) / "session.json";
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) return std::nullopt;
  auto text = read_private_file(std::move(*file), path, kSessionLimit);
  if (!text) return std::nullopt;
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::vector<WindowSession> saved_windows(const std::optional<nlohmann::json>& session) {
  if (!session) return {};
  return saved_session_from_json(*session);
}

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

// A parsed session file of a few MiB takes tens of milliseconds to free: that happens on a
// worker, not in a main-loop turn while the first window paints.
void release_on_worker(std::optional<nlohmann::json>& session) {
  if (!session) return;
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, new nlohmann::json(std::move(*session)), nullptr);
  session.reset();
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    delete static_cast<nlohmann::json*>(data);
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

struct PendingWindows {
  Ref<GtkApplication> application;
  WeakObject<TwAppContext> context;
  WeakObject<TwBrowserWindow> first;
  std::optional<nlohmann::json> session;  // the other windows, not read yet
  std::vector<WindowSession> rest;        // built from the back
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
  if (!context || !has_browser_window(pending->application.get())) return G_SOURCE_REMOVE;
  if (pending->session) {
    // A turn of its own: the first window may paint again before the windows are built.
    pending->rest = other_saved_windows(*pending->session);
    release_on_worker(pending->session);
    return pending->rest.empty() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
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
                                       std::optional<nlohmann::json> session, TwBrowserWindow* made) {
  if (!session) {
    if (made != nullptr) gtk_window_destroy(GTK_WINDOW(made));
    return nullptr;
  }
  auto* pending = new PendingWindows{share(application), WeakObject<TwAppContext>(context), {}, std::nullopt, {}};
  std::unique_ptr<PendingWindows> owned(pending);
  TwBrowserWindow* first = nullptr;
  // Only the first window's record is read now (a refused first record refuses the file).
  if (auto saved = WindowSession::from_json(*session)) {
    first = build_restored_window(application, context, *saved, std::exchange(made, nullptr));
    pending->session = std::move(session);
  }
  if (made != nullptr) gtk_window_destroy(GTK_WINDOW(made));
  if (first == nullptr && pending->session) {
    // The first window got no tab: the next one that does takes its place.
    pending->rest = other_saved_windows(*pending->session);
    release_on_worker(pending->session);
    std::size_t next = 0;
    while (first == nullptr && next < pending->rest.size())
      first = build_restored_window(application, context, pending->rest[next++]);
    pending->rest.erase(pending->rest.begin(), pending->rest.begin() + long(next));
  }
  if (first == nullptr) return nullptr;
  if (auto notice = AppContext::of(context).settings_notice()) BrowserWindow::of(first).show_toast(*notice);
  BrowserWindow::of(first).present_restored();
  if (pending->session) {
    auto others = pending->session->find("otherWindows");
    if (others == pending->session->end() || !others->is_array() || others->empty()) release_on_worker(pending->session);
  }
  if (!pending->session && pending->rest.empty()) return first;
  // The first window paints before the others are built: the idle turns run after its frame.
  pending->first = WeakObject<TwBrowserWindow>(first);
  set_restoring_saved_windows(application, true);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, build_next_window, owned.release(), +[](gpointer data) {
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
  // the other until its tabs are restored.
  struct Read {
    std::string folder;
    std::optional<nlohmann::json> session;
  };
  auto read = std::make_unique<Read>(Read{config_folder, std::nullopt});
  GThread* thread = g_thread_new("tw-session-read", +[](gpointer data) -> gpointer {
    auto* job = static_cast<Read*>(data);
    job->session = read_session_file(job->folder);
    return nullptr;
  }, read.get());
  TwBrowserWindow* made = BrowserWindow::create(application, context);
  g_thread_join(thread);
  return restore_saved_windows(application, context, std::move(read->session), made);
}

}  // namespace tw
