#include "tw-app/window/picker/picker_request.hpp"

#include <gtk/gtk.h>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/navigation/navigation.hpp"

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

}  // namespace tw
