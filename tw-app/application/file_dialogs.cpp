#include "tw-app/application/file_dialogs.hpp"

#include "tw-app/application/application.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

FileDialogQueue::FileDialogQueue(GApplication* application) { g_weak_ref_init(&application_, application); }

FileDialogQueue::~FileDialogQueue() {
  if (idle_ != 0) g_source_remove(idle_);
  // Requests still waiting answer "ended" as they go.
  pending_.clear();
  release_hold();
  g_weak_ref_clear(&application_);
}

bool FileDialogQueue::hold_for_file_dialog(FileChooserRequest request) {
  if (presenter_ && pending_.empty()) return (*presenter_)(std::move(request));
  if (!holding_) {
    if (auto* app = static_cast<GApplication*>(g_weak_ref_get(&application_))) {
      g_application_hold(app);
      holding_ = true;
      g_object_unref(app);
    }
  }
  // Behind the others, even with a presenter, so that they are shown in the order they came.
  pending_.push_back(std::move(request));
  return false;
}

void FileDialogQueue::set_file_dialog_presenter(Presenter presenter) {
  presenter_ = std::move(presenter);
  if (idle_ != 0) return;
  idle_ = g_idle_add_once(
      +[](gpointer data) {
        auto* queue = static_cast<FileDialogQueue*>(data);
        queue->idle_ = 0;
        queue->present_pending_file_dialogs();
      },
      this);
}

void FileDialogQueue::present_pending_file_dialogs() {
  std::vector<FileChooserRequest> taken = std::move(pending_);
  pending_.clear();
  // A request the presenter cannot take is dropped, which answers the portal "ended".
  if (presenter_)
    for (FileChooserRequest& request : taken) (void)(*presenter_)(std::move(request));
  taken.clear();
  release_hold();
}

void FileDialogQueue::release_hold() {
  if (!std::exchange(holding_, false)) return;
  if (auto* app = static_cast<GApplication*>(g_weak_ref_get(&application_))) {
    g_application_release(app);
    g_object_unref(app);
  }
}

std::optional<std::string> new_window_address(std::string_view address) {
  auto scheme = address_scheme(address);
  if (!scheme) return std::nullopt;
  switch (location_scheme_kind(scheme->scheme)) {
    case SchemeKind::Local:
    case SchemeKind::Smb:
    case SchemeKind::Server:
    case SchemeKind::Cloud: return std::string(address);
    case SchemeKind::Device:
    case SchemeKind::Other: return std::nullopt;
  }
  return std::nullopt;
}

bool present_file_dialog(GtkApplication* application, FileChooserRequest request) {
  Application* self = Application::from(application);
  if (self == nullptr || self->state() == nullptr) {
    g_debug("Failed to upgrade `context`");
    return true;
  }
  // The start folder is looked for while the window is built; built bare, it lists nothing
  // until that folder is known, and shows once it is.
  std::shared_ptr<PickerStart> start = probe_picker_start(self->state()->context(), request);
  TwBrowserWindow* window = BrowserWindow::create(application, self->state()->context());
  begin_picker(
      BrowserWindow::of(window), std::move(request), [](BrowserWindow& shown) { shown.present_restored(); },
      std::move(start));
  return false;
}

}  // namespace tw
