#include "tw-app/window/picker/picker_request.hpp"

#include <gtk/gtk.h>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/navigation/navigation.hpp"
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

void begin_picker(BrowserWindow& window, FileChooserRequest request) {
  std::shared_ptr<PortalRequest> portal = request.request;
  const ChooserOptions& options = request.options;
  std::string name;
  if (const auto* save = std::get_if<SaveFileMode>(&options.mode)) name = save->current_name;
  window.enter_picker_mode(picker_title(options), options.start_folder.value_or(""), name);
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
  set_picker_answer(window, [portal, close](std::vector<std::string> uris) {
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
    answer_request(*portal, chosen);
    close();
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
