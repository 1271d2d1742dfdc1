#include "tw-app/window/picker/picker_request.hpp"

#include <gtk/gtk.h>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-core/integration/dialog_folders.hpp"
#include "tw-core/integration/file_chooser_bus.hpp"

namespace tw {

namespace {

constexpr const char* kPickerKey = "tw-picker-request";

struct PickerRequest {
  PickerAnswer answer;
  bool answered = false;
};

PickerRequest* request_of(BrowserWindow& window) {
  return static_cast<PickerRequest*>(g_object_get_data(G_OBJECT(window.widget()), kPickerKey));
}

}  // namespace

void set_picker_answer(BrowserWindow& window, PickerAnswer answer) {
  g_object_set_data_full(G_OBJECT(window.widget()), kPickerKey, new PickerRequest{std::move(answer)},
                         +[](gpointer data) { delete static_cast<PickerRequest*>(data); });
}

void finish_picker_request(BrowserWindow& window, std::optional<Entry> item) {
  PickerRequest* request = request_of(window);
  if (!window.serves_file_chooser() || request == nullptr || request->answered) return;
  std::vector<std::string> uris;
  if (item) uris.push_back(item->uri);
  else if (TwFolderPane* pane = active_pane(window)) uris = FolderPane::of(pane).selected_uris();
  if (uris.empty()) return;
  request->answered = true;
  // Before the answer: answering may close the window.
  update_pane_environments(window);
  if (request->answer) request->answer(std::move(uris));
}

bool picker_answered(BrowserWindow& window) {
  const PickerRequest* request = request_of(window);
  return request != nullptr && request->answered;
}

namespace {

std::vector<std::string> standard_start_folders() {
  std::vector<std::string> folders;
  for (GUserDirectory kind : {G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DESKTOP})
    if (const char* folder = g_get_user_special_dir(kind)) folders.emplace_back(folder);
  folders.emplace_back(g_get_home_dir());
  return folders;
}

// Where the caller's dialog was left last, when it has a name to remember it by.
std::vector<StartCandidate> start_candidates(const FileChooserRequest& request, const std::string& settings_folder) {
  const ChooserOptions& options = request.options;
  std::optional<AppFolders> record;
  if (request.folder_key) {
    DialogFolders store = DialogFolders::load(settings_folder);
    if (const AppFolders* found = store.find(*request.folder_key)) record = *found;
  }
  return start_folder_candidates(options.start_from_current_file ? options.start_folder : std::nullopt,
                                 options.current_folder, record ? &*record : nullptr, standard_start_folders());
}

struct Remembered {
  std::string settings_folder, app;
  std::optional<std::string> proposed;
  std::string chosen;
};

// The folder is written on the worker pool; the answer follows once it is on disk.
void remember_then(Remembered remembered, std::function<void()> then) {
  struct Job {
    Remembered remembered;
    std::function<void()> then;
  };
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        job->then();
      },
      nullptr);
  g_task_set_task_data(task, new Job{std::move(remembered), std::move(then)},
                       +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
    const Remembered& r = static_cast<Job*>(data)->remembered;
    // A failed write only costs the remembered folder.
    (void)DialogFolders::load(r.settings_folder).remember(r.app, r.proposed, r.chosen);
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

}  // namespace

void begin_picker(BrowserWindow& window, FileChooserRequest request) {
  std::shared_ptr<PortalRequest> portal = request.request;
  const ChooserOptions& options = request.options;
  std::string name;
  if (const auto* save = std::get_if<SaveFileMode>(&options.mode)) name = save->current_name;
  const std::string settings_folder = AppContext::of(window.context()).config_folder();
  std::vector<StartCandidate> candidates = start_candidates(request, settings_folder);
  const auto* first_path = candidates.empty() ? nullptr : std::get_if<StartPath>(&candidates.front());
  window.enter_picker_mode(picker_title(options), first_path ? first_path->path : g_get_home_dir(), name);
  if (!candidates.empty() && first_path == nullptr)
    (void)window.navigate_to(std::get<StartLocation>(candidates.front()).location);

  GtkWindow* widget = GTK_WINDOW(window.widget());
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, widget);
  auto weak_window = std::shared_ptr<GWeakRef>(weak, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  auto close = [weak_window] {
    auto* alive = static_cast<GtkWindow*>(g_weak_ref_get(weak_window.get()));
    if (alive == nullptr) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    gtk_window_close(alive);
    g_object_unref(alive);
  };
  if (portal) portal->set_close_hook(close);
  std::optional<std::string> folder_key = request.folder_key;
  std::optional<std::string> proposed = options.current_folder;
  set_picker_answer(window, [portal, close, weak_window, folder_key, proposed,
                             settings_folder](std::vector<std::string> uris) {
    if (!portal) return;
    ChooserChosen chosen;
    for (const std::string& uri : uris) {
      // The caller gets local paths only.
      if (gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr)) {
        chosen.paths.emplace_back(path);
        g_free(path);
      }
    }
    if (chosen.paths.empty()) return;
    auto answer = [portal, close, chosen] {
      answer_request(*portal, chosen);
      close();
    };
    auto* alive = static_cast<TwBrowserWindow*>(g_weak_ref_get(weak_window.get()));
    if (!folder_key || alive == nullptr) {
      if (alive != nullptr) g_object_unref(alive);
      answer();
      return;
    }
    std::string shown = BrowserWindow::of(alive).current_location();
    g_object_unref(alive);
    remember_then({settings_folder, *folder_key, proposed, std::move(shown)}, answer);
  });
  // A window that closes without a choice cancels; one that refuses to close answers nothing.
  // The request lives as long as the window's answer, so a window that goes any other way ends it.
  g_signal_connect_data(widget, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                          if (auto portal = static_cast<std::weak_ptr<PortalRequest>*>(data)->lock())
                            answer_request(*portal, ChooserCancelled{});
                          return FALSE;
                        }),
                        new std::weak_ptr<PortalRequest>(portal),
                        +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<PortalRequest>*>(data); },
                        G_CONNECT_AFTER);
}

}  // namespace tw
