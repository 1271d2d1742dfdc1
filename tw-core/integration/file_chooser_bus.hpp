// The file-chooser portal back end on the application's session-bus connection: the thread
// tw-file-chooser owns the exported object and only relays calls to the main context, where the
// caller is checked (asynchronously, never blocking the loop), the options parsed and the
// request's own bus object kept until the request is answered exactly once.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tw-core/base/gobject.hpp"
#include "tw-core/integration/file_chooser_request.hpp"

namespace tw {

// The reply to one call: a value of type (ua{sv}), or a D-Bus error.
struct PortalReply {
  OwnedVariant value;
  std::string error_name;
  std::string message;
};

struct PortalThreadLink;

// The sending end of one call's one-shot reply; dropping it unsent answers Failed.
class PortalReplySender {
 public:
  PortalReplySender(std::shared_ptr<PortalThreadLink> link, GDBusMethodInvocation* invocation);
  PortalReplySender(PortalReplySender&&) noexcept;
  PortalReplySender& operator=(PortalReplySender&&) noexcept;
  ~PortalReplySender();
  void send(PortalReply reply) &&;

 private:
  std::shared_ptr<PortalThreadLink> link_;
  GDBusMethodInvocation* invocation_ = nullptr;
};

// One call relayed from the portal thread to the main context.
struct PortalCall {
  std::optional<std::string> sender;
  std::string method;
  OwnedVariant parameters;
  PortalReplySender reply;
};

// The state of one open request, shared by the dispatcher, the application and its picker
// window; the bus object's handler holds it weakly. Dropped unanswered, it answers "ended".
class PortalRequest {
 public:
  PortalRequest(ChooserOptions options, std::string sender, Ref<GDBusConnection> connection,
                PortalReplySender reply);
  ~PortalRequest();
  PortalRequest(const PortalRequest&) = delete;
  PortalRequest& operator=(const PortalRequest&) = delete;

  const ChooserOptions& options() const { return options_; }
  const std::string& sender() const { return sender_; }
  GDBusConnection* connection() const { return connection_.get(); }
  bool answered() const { return !reply_; }
  std::optional<PortalReplySender> take_reply();
  void set_registration(guint id) { registration_ = id; }
  guint take_registration();
  // Replaces a previous hook without running it.
  void set_close_hook(std::function<void()> hook) { close_hook_ = std::move(hook); }
  std::function<void()> take_close_hook();

 private:
  ChooserOptions options_;
  std::string sender_;
  Ref<GDBusConnection> connection_;
  std::optional<PortalReplySender> reply_;
  guint registration_ = 0;
  std::function<void()> close_hook_;
};

// Sends the final reply once and unregisters the request's object; later answers do nothing.
void answer_request(PortalRequest& request, const ChooserAnswer& answer);
// Close from the portal: answers "ended", then closes the picker through its hook.
void close_request(PortalRequest& request);
void fail_request(PortalReplySender reply, const std::string& message);
[[nodiscard]] std::expected<guint, std::string> register_request_object(
    GDBusConnection* connection, const std::string& handle, const std::shared_ptr<PortalRequest>& request);

// The caller behind a request handle, for remembered dialog folders.
[[nodiscard]] std::optional<std::string> sender_from_handle(std::string_view handle);
[[nodiscard]] std::optional<std::string> process_name(std::uint32_t pid);
[[nodiscard]] std::optional<std::string> dialog_folder_key(std::string_view app_id,
                                                           const std::optional<std::string>& process);
using ProcessNameReady = std::function<void(std::optional<std::string>)>;
// Asks the bus for the caller's process id and names it; `ready` runs on the calling context.
void caller_process_name(GDBusConnection* connection, const std::string& handle, ProcessNameReady ready);

// What the application gives the service.
struct FileChooserBackend {
  Ref<GDBusConnection> connection;
  // True when the application could not take the request.
  std::function<bool(FileChooserRequest)> present;
  std::function<void(GDBusConnection*, const std::string& handle, ProcessNameReady)> caller_process;
};

// Dispatches one relayed call on the main context.
void dispatch_portal_call(PortalCall call, std::shared_ptr<const FileChooserBackend> backend);

class FileChooserService {
 public:
  explicit FileChooserService(FileChooserBackend backend);
  ~FileChooserService();
  FileChooserService(const FileChooserService&) = delete;
  FileChooserService& operator=(const FileChooserService&) = delete;

  std::expected<void, std::string> start();
  void stop();
  bool running() const { return running_; }

  struct Shared;

 private:
  bool running_ = false;
  std::shared_ptr<const FileChooserBackend> backend_;
  std::shared_ptr<Shared> shared_;
  guint registration_ = 0;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace tw
