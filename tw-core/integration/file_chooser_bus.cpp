/*
 * Serves the portal's file chooser interface on D-Bus from a thread of its own, while the checks
 * and dialogs run on the main context. A call is relayed from that thread, its sender is compared
 * with the owner of the portal's name, its arguments are parsed, and a request object is
 * registered so that Close can reach it; then the backend presents it. The reply travels back as a
 * move-only sender that answers once, even when dropped. A small link guarded by a mutex tells
 * senders whether the thread still takes replies, and stopping clears it before the loop quits.
 */
#include "tw-core/integration/file_chooser_bus.hpp"

#include <pthread.h>
#include <unistd.h>

#include <format>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"

namespace tw {

namespace {

// One method taking (osssa{sv}) and returning (ua{sv}). The type check in checked() and the tuple
// built in answer_request() have to agree with these arguments.
#define TW_CHOOSER_METHOD(name)                                                                               \
  "<method name=\"" name "\"><arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"           \
  "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>" \
  "<arg type=\"u\" direction=\"out\"/><arg type=\"a{sv}\" direction=\"out\"/></method>\n"
constexpr const char* kChooserXml =
    "<node><interface name=\"org.freedesktop.impl.portal.FileChooser\">\n" TW_CHOOSER_METHOD("OpenFile")
        TW_CHOOSER_METHOD("SaveFile") TW_CHOOSER_METHOD("SaveFiles") "</interface></node>";
#undef TW_CHOOSER_METHOD
constexpr const char* kRequestXml =
    "<node><interface name=\"org.freedesktop.impl.portal.Request\">\n<method name=\"Close\"/>\n</interface></node>";

constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char* kDesktopPortalName = "org.freedesktop.portal.Desktop";
// The two interface names are looked up in the embedded descriptions, so each has to match its XML
// exactly.
constexpr const char* kChooserInterface = "org.freedesktop.impl.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.impl.portal.Request";
constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";
constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
// Limit for each of the two questions put to the bus itself: who owns the portal's name, and which
// process a connection belongs to.
constexpr int kBusTimeoutMs = 2000;

std::string could_not_show() { return translate("Tidewell could not show the file dialog."); }

PortalReply error_reply(const char* name, std::string message) { return {nullptr, name, std::move(message)}; }

// A reply without a value is an error reply. Either call uses up the invocation, so this may run
// only once for each one.
void complete(GDBusMethodInvocation* invocation, const PortalReply& reply) {
  if (reply.value) g_dbus_method_invocation_return_value(invocation, reply.value.get());
  else g_dbus_method_invocation_return_dbus_error(invocation, reply.error_name.c_str(), reply.message.c_str());
}

// The interface named in an embedded description; the node stays alive with the interface.
GDBusInterfaceInfo* interface_from(const char* xml, const char* name, GError** error) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, error);
  if (node == nullptr) return nullptr;
  // A name the description doesn't declare gives null with no error set; callers tell this apart
  // from XML that failed to parse.
  GDBusInterfaceInfo* found = g_dbus_node_info_lookup_interface(node, name);
  // The lookup returns a pointer owned by the node, so a reference is taken before the node goes.
  // The caller releases it.
  if (found != nullptr) g_dbus_interface_info_ref(found);
  g_dbus_node_info_unref(node);
  return found;
}

}  // namespace

// The portal thread's context while it runs; replies complete there.
struct PortalThreadLink {
  // Guards the context pointer. It is held while a reply is posted, so stop() can't clear the
  // pointer between the test and the post.
  std::mutex mutex;
  GMainContext* context = nullptr;
};

PortalReplySender::PortalReplySender(std::shared_ptr<PortalThreadLink> link, GDBusMethodInvocation* invocation)
    : link_(std::move(link)), invocation_(invocation) {}

// The source is left with a null invocation, so its destructor sends nothing and the call isn't
// answered twice.
PortalReplySender::PortalReplySender(PortalReplySender&& other) noexcept
    : link_(std::move(other.link_)), invocation_(std::exchange(other.invocation_, nullptr)) {}

PortalReplySender& PortalReplySender::operator=(PortalReplySender&& other) noexcept {
  if (this != &other) {
    // The call this sender still owes an answer gets a failure first; overwriting the pointer
    // would leave its caller waiting.
    if (invocation_ != nullptr) std::move(*this).send(error_reply(kFailed, could_not_show()));
    link_ = std::move(other.link_);
    invocation_ = std::exchange(other.invocation_, nullptr);
  }
  return *this;
}

// A call dropped on any path, such as a task destroyed before it ran, still gets an error reply.
PortalReplySender::~PortalReplySender() {
  if (invocation_ != nullptr) std::move(*this).send(error_reply(kFailed, could_not_show()));
}

// Answers the call at most once: the pointer is cleared first, so a second send, or the destructor
// afterwards, finds nothing to do. While the portal thread runs, the reply is completed there,
// otherwise on the calling thread.
void PortalReplySender::send(PortalReply reply) && {
  GDBusMethodInvocation* invocation = std::exchange(invocation_, nullptr);
  if (invocation == nullptr) return;
  if (link_) {
    std::lock_guard lock(link_->mutex);
    if (link_->context != nullptr) {
      post_to_context(link_->context,
                      [invocation, reply = std::move(reply)] { complete(invocation, reply); });
      return;
    }
  }
  // The portal thread is gone: the invocation can be completed from here.
  complete(invocation, reply);
}

PortalRequest::PortalRequest(ChooserOptions options, std::string sender, Ref<GDBusConnection> connection,
                             PortalReplySender reply)
    : options_(std::move(options)),
      sender_(std::move(sender)),
      connection_(std::move(connection)),
      reply_(std::move(reply)) {}

// A request let go without an answer is reported as an ended dialog. After an earlier answer this
// does nothing.
PortalRequest::~PortalRequest() { answer_request(*this, ChooserEnded{}); }

// Whoever takes the sender has the only right to answer, which settles a race between a Close, the
// dialog's result and a failure.
std::optional<PortalReplySender> PortalRequest::take_reply() {
  std::optional<PortalReplySender> taken = std::move(reply_);
  // Moving out of an optional leaves it engaged. Without the reset a second take would hand out an
  // empty sender as if an answer were still due.
  reply_.reset();
  return taken;
}

// Zero stands for no registration, so the object is unregistered once even when several paths ask
// for it.
guint PortalRequest::take_registration() { return std::exchange(registration_, 0u); }

std::function<void()> PortalRequest::take_close_hook() { return std::exchange(close_hook_, nullptr); }

// Turns the dialog's answer into the portal's response code and results, sends them and removes
// the request object from the bus. Only the first answer counts; later ones return at the missing
// reply.
void answer_request(PortalRequest& request, const ChooserAnswer& answer) {
  std::optional<PortalReplySender> reply = request.take_reply();
  if (!reply) return;
  PortalResults results = build_portal_results(request.options(), answer);
  std::move(*reply).send(
      {own_variant(g_variant_new("(u@a{sv})", results.response, results.results.get())), {}, {}});
  if (guint id = request.take_registration(); id != 0)
    g_dbus_connection_unregister_object(request.connection(), id);
}

// The answer goes first, so if the hook answers the request while taking the dialog down, that
// finds no reply left. The hook runs once, and also when the request had been answered already.
void close_request(PortalRequest& request) {
  answer_request(request, ChooserEnded{});
  if (auto hook = request.take_close_hook()) hook();
}

// Sends a D-Bus error, not a response code, so the caller can tell a dialog that failed from one
// the user left.
void fail_request(PortalReplySender reply, const std::string& message) {
  std::move(reply).send(error_reply(kFailed, message));
}

namespace {

void handle_request_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                         GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  if (std::string_view(method) != "Close") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               translate("The request has no such method.").c_str());
    return;
  }
  // The registration holds only a weak pointer. A Close that arrives after the request has gone
  // succeeds with an empty reply, since there is nothing left to end.
  std::shared_ptr<PortalRequest> request = static_cast<std::weak_ptr<PortalRequest>*>(data)->lock();
  if (!request) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  // Only the name that made this request, not whoever owns the portal's name now.
  if (sender == nullptr || request->sender() != sender) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, kAccessDenied, translate("Only the desktop portal that opened this dialog may close it.").c_str());
    return;
  }
  // The path is let go before Close returns: a Close sent after it finds no object.
  close_request(*request);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

// Puts the request on the bus at its handle so that Close can be called on it. Returns the
// registration id, which is not zero, or the error's text.
std::expected<guint, std::string> register_request_object(GDBusConnection* connection, const std::string& handle,
                                                           const std::shared_ptr<PortalRequest>& request) {
  GError* error = nullptr;
  GDBusInterfaceInfo* info = interface_from(kRequestXml, kRequestInterface, &error);
  if (info == nullptr) {
    // No info and no error means the embedded XML lacks the interface. g_error() ends the process,
    // so the lines below run only with an error set.
    if (error == nullptr) g_error("REQUEST_XML declares the Request interface");
    std::string message = error->message;
    g_error_free(error);
    return std::unexpected(std::move(message));
  }
  static const GDBusInterfaceVTable vtable{handle_request_call, nullptr, nullptr, {}};
  // The heap-held weak pointer is the handler's data and is deleted when the object is
  // unregistered. A shared pointer here would keep the request alive, and its destructor could not
  // give the final answer.
  guint id = g_dbus_connection_register_object(
      connection, handle.c_str(), info, &vtable, new std::weak_ptr<PortalRequest>(request),
      +[](gpointer data) { delete static_cast<std::weak_ptr<PortalRequest>*>(data); }, &error);
  g_dbus_interface_info_unref(info);
  if (id == 0) {
    std::string message = error->message;
    g_error_free(error);
    return std::unexpected(std::move(message));
  }
  return id;
}

// Recovers the calling program's bus name from the request path, because the call itself comes
// from the portal. For ".../request/1_42/t1" the part before the slash is "1_42", which gives
// ":1.42".
std::optional<std::string> sender_from_handle(std::string_view handle) {
  constexpr std::string_view prefix = "/org/freedesktop/portal/desktop/request/";
  if (!handle.starts_with(prefix)) return std::nullopt;
  std::string_view rest = handle.substr(prefix.size());
  auto slash = rest.find('/');
  // Both the sender part and the token after it must be there: "1_42", "/t1" and "1_42/" are all
  // refused.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size()) return std::nullopt;
  std::string_view part = rest.substr(0, slash);
  if (part.find('_') == std::string_view::npos) return std::nullopt;
  std::string sender = ":";
  for (char c : part) {
    if (c == '_') sender += '.';
    else if (c >= '0' && c <= '9') sender += c;
    else return std::nullopt;
  }
  return sender;
}

// Names a process by the last part of its executable's path, or by its comm entry when the link
// can't be read or ends in no usable name.
std::optional<std::string> process_name(std::uint32_t pid) {
  std::string base = std::format("/proc/{}/", pid);
  if (gchar* target = g_file_read_link((base + "exe").c_str(), nullptr)) {
    std::string_view path = target;
    std::string_view last = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    std::optional<std::string> name;
    if (!last.empty() && last != "." && last != "..") {
      // The path may hold bytes that aren't UTF-8; they are replaced here, while a comm text that
      // isn't valid is refused below. The view points into the link's text, so the copy is made
      // before that is freed.
      gchar* valid = g_utf8_make_valid(last.data(), static_cast<gssize>(last.size()));
      std::string text = valid;
      g_free(valid);
      // A program replaced since it started reads with this mark.
      while (text.ends_with(" (deleted)")) text.resize(text.size() - 10);
      name = std::move(text);
    }
    g_free(target);
    if (name) return name;
  }
  gchar* contents = nullptr;
  gsize size = 0;
  if (!g_file_get_contents((base + "comm").c_str(), &contents, &size, nullptr)) return std::nullopt;
  std::string comm(contents, size);
  g_free(contents);
  if (!g_utf8_validate(comm.data(), static_cast<gssize>(comm.size()), nullptr)) return std::nullopt;
  // Only the end is trimmed: what is left of the trimmed text's end.
  std::string_view kept = trim_white_space(comm);
  if (kept.empty()) return std::nullopt;
  // The kept text points into comm, so its offset plus its length marks where to cut. With "
  // app\n" and "app" kept, 2 + 3 gives the first five characters, "  app".
  return comm.substr(0, static_cast<std::size_t>(kept.data() - comm.data()) + kept.size());
}

namespace {

// Accepts 1 to 255 bytes of valid UTF-8 with no slash and no control characters (up to 0x1F, and
// 0x7F to 0x9F). The limit counts bytes, so 128 two-byte letters are too long.
bool usable_key(std::string_view text) {
  if (text.empty() || text.size() > 255) return false;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    // The decoder's two error values: an invalid sequence, and one cut off by the end of the text.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == '/') return false;
    at = g_utf8_next_char(at);
  }
  return true;
}

}  // namespace

// The app id is preferred. A process name gets a prefix, so the program "viewer" gives
// "exe:viewer" and doesn't share the key of an app whose id is "viewer". With neither usable there
// is no key.
std::optional<std::string> dialog_folder_key(std::string_view app_id, const std::optional<std::string>& process) {
  if (usable_key(app_id)) return std::string(app_id);
  if (process && usable_key(*process)) return "exe:" + *process;
  return std::nullopt;
}

// Finds the program behind a request by asking the bus for the process id of the name in the
// handle. A handle that can't be read calls `ready` before this returns; otherwise it is called
// later, with no name if the bus or the process lookup fails.
void caller_process_name(GDBusConnection* connection, const std::string& handle, ProcessNameReady ready) {
  std::optional<std::string> sender = sender_from_handle(handle);
  if (!sender) {
    ready(std::nullopt);
    return;
  }
  g_dbus_connection_call(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", sender->c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the callback allocated for the call, so it is freed however this ends.
        std::unique_ptr<ProcessNameReady> ready(static_cast<ProcessNameReady*>(data));
        OwnedVariant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        std::optional<std::string> name;
        // No reply type was given to the call, so the shape is tested before the value is read.
        if (reply && g_variant_is_of_type(reply.get(), G_VARIANT_TYPE_TUPLE) && g_variant_n_children(reply.get()) > 0) {
          OwnedVariant pid(g_variant_get_child_value(reply.get(), 0));
          if (g_variant_is_of_type(pid.get(), G_VARIANT_TYPE_UINT32)) name = process_name(g_variant_get_uint32(pid.get()));
        }
        (*ready)(std::move(name));
      },
      new ProcessNameReady(std::move(ready)));
}

namespace {

// One call on its way through the checks; each step may wait on the bus.
struct Dispatch {
  PortalCall call;
  std::shared_ptr<const FileChooserBackend> backend;
  std::string handle, app_id, parent_window;
  std::shared_ptr<PortalRequest> request;
};

// Only for the steps before the request exists. Once checked() has moved the reply into the
// request, a failure has to take it from there.
void refuse(Dispatch& dispatch, const char* name, std::string message) {
  std::move(dispatch.call.reply).send(error_reply(name, std::move(message)));
}

// Hands the request to the backend. The dispatch's own reference ends with this function, so a
// request nobody else holds is then answered by its destructor.
void present(std::unique_ptr<Dispatch> dispatch, std::optional<std::string> process) {
  PortalRequest& request = *dispatch->request;
  // A Close during the lookup has answered already.
  if (request.answered()) return;
  // The ids are cut to a length limit for the dialog, but the folder key is made from the whole
  // app id.
  FileChooserRequest handed{request.options(), cut_chars(dispatch->app_id, kChooserIdLimit),
                            cut_chars(dispatch->parent_window, kChooserIdLimit),
                            dialog_folder_key(dispatch->app_id, process), dispatch->request};
  // A result that tests true from the backend means the dialog was not shown; a missing `present`
  // is treated alike.
  if (!dispatch->backend->present || dispatch->backend->present(std::move(handed))) {
    // Sends the failure before the request is let go, whose destructor would otherwise report an
    // ended dialog. If the backend has answered already, there is no reply to take.
    if (auto reply = request.take_reply()) fail_request(std::move(*reply), could_not_show());
    if (guint id = request.take_registration(); id != 0)
      g_dbus_connection_unregister_object(request.connection(), id);
  }
}

void checked(std::unique_ptr<Dispatch> dispatch) {
  GVariant* parameters = dispatch->call.parameters.get();
  // g_variant_get() below relies on this exact type and can't report a mismatch itself.
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osssa{sv})"))) {
    refuse(*dispatch, kInvalidArgs, translate("Unexpected arguments."));
    return;
  }
  const char *handle = nullptr, *app_id = nullptr, *parent = nullptr, *title = nullptr;
  GVariant* options = nullptr;
  // The strings are borrowed from the parameters, which the dispatch keeps alive. The options come
  // as a new reference, hence the owner on the next line.
  g_variant_get(parameters, "(&o&s&s&s@a{sv})", &handle, &app_id, &parent, &title, &options);
  OwnedVariant owned_options(options);
  auto parsed = parse_chooser_options(dispatch->call.method, title, options);
  if (!parsed) {
    refuse(*dispatch, kInvalidArgs, parsed.error().text);
    return;
  }
  dispatch->handle = handle;
  dispatch->app_id = app_id;
  dispatch->parent_window = parent;
  GDBusConnection* connection = dispatch->backend->connection.get();
  // The sender is present, as dispatch_portal_call() refused calls without one. It is kept as the
  // only name that may close the request. The reply moves in here, and from now on the request
  // answers.
  dispatch->request = std::make_shared<PortalRequest>(std::move(*parsed), *dispatch->call.sender,
                                                      dispatch->backend->connection, std::move(dispatch->call.reply));
  // Registered before the process lookup and the dialog, so that a Close can arrive during either.
  auto registered = register_request_object(connection, dispatch->handle, dispatch->request);
  if (!registered) {
    if (auto reply = dispatch->request->take_reply()) fail_request(std::move(*reply), registered.error());
    return;
  }
  dispatch->request->set_registration(*registered);
  // The process name only stands in for a missing app id, so a call that has one skips the lookup.
  if (!dispatch->app_id.empty() || !dispatch->backend->caller_process) {
    present(std::move(dispatch), std::nullopt);
    return;
  }
  // The dispatch is moved into the callback in the same statement, so the backend and the handle
  // are copied out first.
  auto backend = dispatch->backend;
  std::string lookup_handle = dispatch->handle;
  backend->caller_process(connection, lookup_handle,
                          [dispatch = std::shared_ptr<Dispatch>(std::move(dispatch))](
                              std::optional<std::string> process) mutable {
                            // std::function needs a closure it can copy and a Dispatch can only be
                            // moved, hence the shared pointer. The first run empties it, so the
                            // callback may run only once. If it is dropped without running, the
                            // request's destructor answers.
                            auto owned = std::make_unique<Dispatch>(std::move(*dispatch));
                            present(std::move(owned), std::move(process));
                          });
}

}  // namespace

// Lets a call through only when its sender's unique name owns the portal's well-known name at this
// moment. An error, a timeout or a name without an owner refuses the call.
void dispatch_portal_call(PortalCall call, std::shared_ptr<const FileChooserBackend> backend) {
  auto dispatch = std::make_unique<Dispatch>(Dispatch{std::move(call), std::move(backend), {}, {}, {}, {}});
  if (!dispatch->call.sender) {
    refuse(*dispatch, kAccessDenied, translate("Only the desktop portal may open Tidewell's file dialogs."));
    return;
  }
  // Asked afresh for every call, and never waited for on the loop.
  GDBusConnection* connection = dispatch->backend->connection.get();
  g_dbus_connection_call(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetNameOwner", g_variant_new("(s)", kDesktopPortalName), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs,
      nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the dispatch released to the bus call; each return below then frees it.
        std::unique_ptr<Dispatch> dispatch(static_cast<Dispatch*>(data));
        OwnedVariant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        bool from_portal = false;
        if (reply && g_variant_is_of_type(reply.get(), G_VARIANT_TYPE_TUPLE) && g_variant_n_children(reply.get()) > 0) {
          OwnedVariant owner(g_variant_get_child_value(reply.get(), 0));
          from_portal = g_variant_is_of_type(owner.get(), G_VARIANT_TYPE_STRING) &&
                        *dispatch->call.sender == g_variant_get_string(owner.get(), nullptr);
        }
        if (!from_portal) {
          refuse(*dispatch, kAccessDenied, translate("Only the desktop portal may open Tidewell's file dialogs."));
          return;
        }
        checked(std::move(dispatch));
      },
      dispatch.release());
}

// What the thread and the main thread share.
struct FileChooserService::Shared {
  // Guards `open`, and is held while a call is posted, so stop() can't let the main context go in
  // between.
  std::mutex mutex;
  bool open = true;
  GMainContext* main_context = nullptr;
  std::shared_ptr<const FileChooserBackend> backend;
  std::shared_ptr<PortalThreadLink> link = std::make_shared<PortalThreadLink>();
};

namespace {

// Runs on the portal thread and does no checks itself: it packs up the call and posts it to the
// main context.
void relay_portal_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto shared = *static_cast<std::shared_ptr<FileChooserService::Shared>*>(data);
  // The handler owns the invocation; the reply sender takes it over.
  PortalCall call{sender != nullptr ? std::optional<std::string>(sender) : std::nullopt, method,
                  own_variant(g_variant_ref(parameters)), PortalReplySender(shared->link, invocation)};
  std::lock_guard lock(shared->mutex);
  // A call already queued when the object was unregistered can still arrive here and is answered
  // with an error.
  if (!shared->open) {
    std::move(call.reply).send(error_reply(kFailed, could_not_show()));
    return;
  }
  // Each call is its own task on the main context: a slow check never holds up the next.
  post_to_context(shared->main_context, [call = std::move(call), backend = shared->backend]() mutable {
    dispatch_portal_call(std::move(call), backend);
  });
}

}  // namespace

FileChooserService::FileChooserService(FileChooserBackend backend)
    : backend_(std::make_shared<const FileChooserBackend>(std::move(backend))) {}

FileChooserService::~FileChooserService() { stop(); }

// Starts the thread and waits until it has registered the object and its loop is running, or has
// failed. Calling it while running does nothing.
std::expected<void, std::string> FileChooserService::start() {
  if (running_) return {};
  shared_ = std::make_shared<Shared>();
  // Calls are checked and presented on the default context of the thread that calls start(), so
  // that thread has to keep running it.
  shared_->main_context = g_main_context_ref_thread_default();
  shared_->backend = backend_;
  struct Report {
    guint id = 0;
    GMainLoop* loop = nullptr;
    std::string error;
  };
  auto report = std::make_shared<std::promise<Report>>();
  auto future = report->get_future();
  auto shared = shared_;
  std::thread thread;
  try {
    thread = std::thread([report, shared] {
      pthread_setname_np(pthread_self(), "tw-file-chooser");
      GMainContext* context = g_main_context_new();
      GMainLoop* loop = g_main_loop_new(context, FALSE);
      if (!g_main_context_acquire(context)) {
        report->set_value(
            Report{0, nullptr, "Failed to acquire ownership of main context, already acquired by another thread"});
        g_main_loop_unref(loop);
        g_main_context_unref(context);
        return;
      }
      // GDBus delivers method calls to the context that is the thread's default at registration,
      // so this has to come before the object is registered.
      g_main_context_push_thread_default(context);
      GError* error = nullptr;
      GDBusInterfaceInfo* info = interface_from(kChooserXml, kChooserInterface, &error);
      if (info == nullptr && error == nullptr) g_error("INTERFACE_XML declares the FileChooser interface");
      static const GDBusInterfaceVTable vtable{relay_portal_call, nullptr, nullptr, {}};
      guint id = 0;
      if (info != nullptr) {
        // The registration owns a shared pointer of its own, so the handler's data lives until the
        // object is unregistered.
        id = g_dbus_connection_register_object(
            shared->backend->connection.get(), kPortalObjectPath, info, &vtable, new std::shared_ptr<Shared>(shared),
            +[](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); }, &error);
        g_dbus_interface_info_unref(info);
      }
      if (id == 0) {
        report->set_value(Report{0, nullptr, error->message});
        g_error_free(error);
      } else {
        {
          // Set before the loop runs. Calls wait on this context until then, so even the first one
          // finds its reply path ready.
          std::lock_guard lock(shared->link->mutex);
          shared->link->context = context;
        }
        // "Started" goes out from inside the running loop: a quit sent before the loop runs
        // would be lost, and the loop would then run for ever.
        post_to_context(context, [report, id, loop] { report->set_value(Report{id, g_main_loop_ref(loop), {}}); });
        g_main_loop_run(loop);
      }
      g_main_context_pop_thread_default(context);
      g_main_context_release(context);
      g_main_loop_unref(loop);
      // Replies and sources of unregistered objects may still be queued on the context.
      while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
      g_main_context_unref(context);
    });
  } catch (const std::system_error& error) {
    g_main_context_unref(shared_->main_context);
    shared_.reset();
    return std::unexpected(std::string(error.what()));
  }
  Report result;
  try {
    result = future.get();
  } catch (const std::future_error&) {
    thread.detach();
    return std::unexpected(std::string("the dispatch thread stopped"));
  }
  if (result.id == 0) {
    // The thread reported failure and is on its way out, so the wait is short. Destroying a thread
    // that can still be joined would end the process.
    thread.join();
    g_main_context_unref(shared_->main_context);
    shared_.reset();
    return std::unexpected(result.error);
  }
  registration_ = result.id;
  // This reference was taken for the report, apart from the thread's own, so stop() can still quit
  // a loop the thread has let go.
  loop_ = result.loop;
  thread_ = std::move(thread);
  running_ = true;
  return {};
}

// Shuts down in a fixed order: no new calls, then queued calls refused, then replies kept off the
// thread's context, and only then the loop is ended. A second call does nothing.
void FileChooserService::stop() {
  if (!running_) return;
  running_ = false;
  g_dbus_connection_unregister_object(backend_->connection.get(), registration_);
  registration_ = 0;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->open = false;
  }
  {
    // Replies from now on complete on the main thread; those queued already run on the thread.
    std::lock_guard lock(shared_->link->mutex);
    shared_->link->context = nullptr;
  }
  g_main_loop_quit(loop_);
  if (thread_.joinable()) {
    // A thread can't join itself, so a stop() made on the portal thread detaches it. The thread's
    // own copy keeps the shared state alive until it ends.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
  g_main_loop_unref(loop_);
  loop_ = nullptr;
  // With `open` false no handler posts to this context any more, so the reference from start() can
  // go.
  g_main_context_unref(shared_->main_context);
  shared_->main_context = nullptr;
  shared_.reset();
}

}  // namespace tw
