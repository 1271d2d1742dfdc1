// The file-chooser portal back end on the application's session-bus connection: a thread
// tw-file-chooser with its own main context receives the calls and hands them to the main
// thread, where the caller and the arguments are checked and the request is kept.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

struct FileChooserRequest {
  std::string method;  // "OpenFile", "SaveFile" or "SaveFiles"
  std::string title;
  std::string handle;
  std::optional<std::string> current_folder;
  std::optional<std::string> current_name;
  bool multiple = false;
  bool directory = false;
};

// The options as a request, or the parser's message.
std::expected<FileChooserRequest, std::string> parse_file_chooser_options(const std::string& method,
                                                                          const std::string& title,
                                                                          GVariant* options);

// A request waiting for its answer; answering unregisters its Request object.
class PendingFileChooser {
 public:
  PendingFileChooser(FileChooserRequest request, Ref<GDBusMethodInvocation> invocation,
                     Ref<GDBusConnection> connection);
  ~PendingFileChooser();
  const FileChooserRequest& request() const { return request_; }
  // Answers the portal with (response, results) once.
  void respond(guint32 response, GVariant* results);
  bool answered() const { return !invocation_; }
  void set_registration(guint id) { registration_ = id; }

 private:
  FileChooserRequest request_;
  Ref<GDBusMethodInvocation> invocation_;
  Ref<GDBusConnection> connection_;
  guint registration_ = 0;
};

// The application side: hands a request to a free picker, or keeps it and holds the
// application until it is answered.
class FileDialogHub {
 public:
  explicit FileDialogHub(GApplication* application);
  ~FileDialogHub();
  void hand(std::shared_ptr<PendingFileChooser> request);
  // Answers and forgets the request of that handle (Close from the portal).
  bool close(const std::string& handle);
  const std::vector<std::shared_ptr<PendingFileChooser>>& pending() const { return pending_; }

 private:
  GWeakRef application_{};
  std::vector<std::shared_ptr<PendingFileChooser>> pending_;
};

std::shared_ptr<FileDialogHub> default_file_dialog_hub(GtkApplication* application);

class FileChooserService {
 public:
  FileChooserService(GDBusConnection* connection, std::shared_ptr<FileDialogHub> hub);
  ~FileChooserService();
  FileChooserService(const FileChooserService&) = delete;
  FileChooserService& operator=(const FileChooserService&) = delete;

  std::expected<void, std::string> start();
  void stop();
  bool running() const { return running_; }

  struct Shared;

 private:
  bool running_ = false;
  Ref<GDBusConnection> connection_;
  std::shared_ptr<FileDialogHub> hub_;
  std::shared_ptr<Shared> shared_;
  guint registration_ = 0;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace tw
