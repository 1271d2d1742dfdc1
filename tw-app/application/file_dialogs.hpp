// The application's side of other programs' file dialogs: requests that arrive before start-up
// has a presenter wait here, holding the application, and are shown in arrival order.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/integration/file_chooser_request.hpp"

namespace tw {

class FileDialogQueue {
 public:
  // True when the request could not be shown.
  using Presenter = std::function<bool(FileChooserRequest)>;

  explicit FileDialogQueue(GApplication* application);
  ~FileDialogQueue();
  FileDialogQueue(const FileDialogQueue&) = delete;
  FileDialogQueue& operator=(const FileDialogQueue&) = delete;

  // True when the request could not be taken.
  bool hold_for_file_dialog(FileChooserRequest request);
  // Installs the presenter and shows what waits from an idle callback.
  void set_file_dialog_presenter(Presenter presenter);
  void present_pending_file_dialogs();
  std::size_t pending_count() const { return pending_.size(); }

 private:
  void release_hold();

  GWeakRef application_{};
  std::optional<Presenter> presenter_;
  std::vector<FileChooserRequest> pending_;
  bool holding_ = false;
  guint idle_ = 0;
};

// Where `new-window` opens beside a browser window that shows `address`: the same place when it
// is a local, SMB, server or cloud one; a device or the program's own pages give none.
[[nodiscard]] std::optional<std::string> new_window_address(std::string_view address);

// The presenter start-up installs: a new browser window of its own serves each request.
bool present_file_dialog(GtkApplication* application, FileChooserRequest request);

}  // namespace tw
