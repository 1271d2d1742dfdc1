/*
 * Serves the desktop portal's file-dialog calls over D-Bus. A thread with its own main context
 * receives each call and posts it to the main context, where dispatch_call checks sender and
 * arguments, exports a Request object at the handle and gives the hub a PendingFileChooser that
 * owns the unanswered invocation. Close on that Request object goes through the hub to respond(),
 * which sends the reply. Shared links the two threads: its mutex guards the open flag, which
 * stop() clears so that calls still queued are refused.
 */
#include "tw-app/application/file_chooser_service.hpp"

#include <format>
#include <functional>
#include <future>
#include <mutex>

#include "tw-app/application/application.hpp"
#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";

// The order of the two interfaces matters: start() registers interfaces[0], the chooser, and
// dispatch_call registers interfaces[1], the Request object. The three chooser methods share one
// input signature, so a single check against (osssa{sv}) in dispatch_call covers them all.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.impl.portal.FileChooser">
    <method name="OpenFile">
      <arg type="o" name="handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="o" name="handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="SaveFiles">
      <arg type="o" name="handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.impl.portal.Request">
    <method name="Close"/>
  </interface>
</node>)";

// Parsed on the first call and then kept for the rest of the process. The service thread and the
// main thread both call here; a local static is initialised by one thread while the other waits.
GDBusNodeInfo* node_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

// Tells three outcomes apart: an absent key gives nothing and leaves *bad alone, a byte string
// gives its text, and another type gives nothing but sets *bad. The flag is not cleared here, so
// the caller must start it as false.
std::optional<std::string> bytestring_option(GVariant* options, const char* key, bool* bad) {
  GVariant* value = g_variant_lookup_value(options, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::optional<std::string> result;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING)) {
    // The text is copied into the string, so it outlives the unref below. GLib gives an empty
    // string for a byte array without its closing zero byte, and as current_folder that later
    // fails the absolute-path test.
    result = g_variant_get_bytestring(value);
  } else {
    *bad = true;
  }
  g_variant_unref(value);
  return result;
}

}  // namespace

std::expected<FileChooserRequest, std::string> parse_file_chooser_options(const std::string& method,
                                                                          const std::string& title,
                                                                          GVariant* options) {
  // The handle stays empty, as it is not among the options; dispatch_call fills it in after
  // parsing.
  FileChooserRequest request{method, title, {}, {}, {}, false, false};
  bool bad = false;
  request.current_folder = bytestring_option(options, "current_folder", &bad);
  if (bad) return std::unexpected(std::string("The option current_folder must be a byte string."));
  if (GVariant* name = g_variant_lookup_value(options, "current_name", nullptr)) {
    bool ok = g_variant_is_of_type(name, G_VARIANT_TYPE_STRING);
    if (ok) request.current_name = g_variant_get_string(name, nullptr);
    g_variant_unref(name);
    if (!ok) return std::unexpected(std::string("The option current_name must be a string."));
  }
  // Each pair ties an option name to the field it sets, and an absent flag keeps the false given
  // above. A value of another type, such as the string "true" for multiple, is refused.
  for (auto [key, field] : {std::pair{"multiple", &request.multiple}, std::pair{"directory", &request.directory}}) {
    if (GVariant* flag = g_variant_lookup_value(options, key, nullptr)) {
      bool ok = g_variant_is_of_type(flag, G_VARIANT_TYPE_BOOLEAN);
      if (ok) *field = g_variant_get_boolean(flag);
      g_variant_unref(flag);
      if (!ok) return std::unexpected(std::format("The option {} must be a boolean.", key));
    }
  }
  // An absent folder is accepted; docs is refused while /srv/docs passes.
  if (request.current_folder && !request.current_folder->starts_with("/"))
    return std::unexpected(std::string("The option current_folder must be an absolute path."));
  return request;
}

PendingFileChooser::PendingFileChooser(FileChooserRequest request, Ref<GDBusMethodInvocation> invocation,
                                       Ref<GDBusConnection> connection)
    : request_(std::move(request)), invocation_(std::move(invocation)), connection_(std::move(connection)) {}

PendingFileChooser::~PendingFileChooser() {
  // A request dropped without an answer is answered as cancelled.
  if (invocation_) respond(1, nullptr);
}

// The Request object goes first, so that a later Close finds nothing to act on, and the reply
// follows. A second call finds registration_ zero and invocation_ empty and sends nothing.
void PendingFileChooser::respond(guint32 response, GVariant* results) {
  if (registration_ != 0) {
    g_dbus_connection_unregister_object(connection_.get(), registration_);
    registration_ = 0;
  }
  if (!invocation_) {
    // A freshly built GVariant is floating; sinking and then dropping it frees it, as no reply
    // will take it over.
    if (results != nullptr) g_variant_unref(g_variant_ref_sink(results));
    return;
  }
  // An array without children cannot infer its element type, so {sv} is named to make an empty
  // dictionary.
  if (results == nullptr) results = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
  // Returning a value consumes a reference to the invocation, hence release(), which also leaves
  // invocation_ empty and so marks the request as answered.
  g_dbus_method_invocation_return_value(invocation_.release(), g_variant_new("(u@a{sv})", response, results));
}

// The reference is weak, so the hub does not keep the application alive and each use must cope
// with its being gone.
FileDialogHub::FileDialogHub(GApplication* application) { g_weak_ref_init(&application_, application); }

FileDialogHub::~FileDialogHub() {
  pending_.clear();
  g_weak_ref_clear(&application_);
}

// Takes one hold per request, which close() gives back. With the application gone the request is
// still kept, just without a hold.
void FileDialogHub::hand(std::shared_ptr<PendingFileChooser> request) {
  // No picker window exists yet: the request waits, and the application stays up for it.
  if (auto* app = static_cast<GApplication*>(g_weak_ref_get(&application_))) {
    g_application_hold(app);
    g_object_unref(app);
  }
  pending_.push_back(std::move(request));
}

// Answers the first request with this handle as cancelled, drops it and gives back the hold from
// hand(). The answer is sent explicitly because another owner of the shared pointer could keep the
// destructor from running at the erase. An unknown handle changes nothing and gives false.
bool FileDialogHub::close(const std::string& handle) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if ((*it)->request().handle != handle) continue;
    (*it)->respond(1, nullptr);
    pending_.erase(it);
    if (auto* app = static_cast<GApplication*>(g_weak_ref_get(&application_))) {
      g_application_release(app);
      g_object_unref(app);
    }
    return true;
  }
  return false;
}

// The first call decides which application the hub watches; later calls get the same hub and their
// argument is ignored.
std::shared_ptr<FileDialogHub> default_file_dialog_hub(GtkApplication* application) {
  static std::shared_ptr<FileDialogHub> hub;
  if (!hub) hub = std::make_shared<FileDialogHub>(G_APPLICATION(application));
  return hub;
}

// What the thread and the main thread share: the queue of calls and the main context.
struct FileChooserService::Shared {
  // Guards open. The other fields are filled in by start() before the thread exists.
  std::mutex mutex;
  bool open = true;
  GMainContext* main_context = nullptr;
  Ref<GDBusConnection> connection;
  std::shared_ptr<FileDialogHub> hub;
};

namespace {

// A chooser call on its way between the threads. Its shared_ptr keeps the mutex and the flag valid
// for a call still queued after stop() has dropped the service's own pointer.
struct Call {
  std::shared_ptr<FileChooserService::Shared> shared;
  Ref<GDBusMethodInvocation> invocation;
};

// GDBus takes over the reference to the invocation here, so owners pass release() and must not use
// the invocation afterwards.
void reply_error(GDBusMethodInvocation* invocation, const char* name, const std::string& message) {
  g_dbus_method_invocation_return_dbus_error(invocation, name, message.c_str());
}

// Handles calls on a Request object. GDBus delivers them to the context on which dispatch_call
// registered the object, so the hub is reached on the same thread as in hand() and needs no lock.
void request_method_call(GDBusConnection*, const gchar* sender, const gchar* object_path, const gchar*,
                         const gchar* method, GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  auto* shared = static_cast<std::shared_ptr<FileChooserService::Shared>*>(data);
  if (std::string_view(method) != "Close") {
    reply_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "The request has no such method.");
    return;
  }
  GError* error = nullptr;
  // A message's sender is a unique name such as :1.42, so the portal's well-known name is resolved
  // to its present owner before the two are compared. The call blocks for at most 3000 ms, and
  // without an owner the Close is refused.
  GVariant* owner = g_dbus_connection_call_sync((*shared)->connection.get(), "org.freedesktop.DBus",
                                                "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                                                g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
  bool from_portal = false;
  if (owner != nullptr) {
    const char* name = nullptr;
    // The &s format borrows the text from owner, so the comparison has to come before the unref.
    g_variant_get(owner, "(&s)", &name);
    from_portal = sender != nullptr && std::string_view(name) == sender;
    g_variant_unref(owner);
  } else {
    g_error_free(error);
  }
  if (!from_portal) {
    reply_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                translate("Only the desktop portal that opened this dialog may close it."));
    return;
  }
  // Close gets its own empty reply first; the hub then answers the waiting chooser call with
  // response 1.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  (*shared)->hub->close(object_path);
}

// One call on the main thread: caller, arguments, options, the Request object, the hub.
void dispatch_call(const std::shared_ptr<FileChooserService::Shared>& shared, Ref<GDBusMethodInvocation> invocation) {
  GDBusMethodInvocation* call = invocation.get();
  const char* sender = g_dbus_method_invocation_get_sender(call);
  GError* error = nullptr;
  // The same owner check as for Close, made before the arguments are read. It is synchronous, so
  // the main thread can wait here for up to 3000 ms per call.
  GVariant* owner = g_dbus_connection_call_sync(shared->connection.get(), "org.freedesktop.DBus",
                                                "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                                                g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
  bool from_portal = false;
  if (owner != nullptr) {
    const char* name = nullptr;
    g_variant_get(owner, "(&s)", &name);
    from_portal = sender != nullptr && std::string_view(name) == sender;
    g_variant_unref(owner);
  } else {
    g_error_free(error);
  }
  if (!from_portal) {
    reply_error(invocation.release(), "org.freedesktop.DBus.Error.AccessDenied",
                translate("Only the desktop portal may open Tidewell's file dialogs."));
    return;
  }
  GVariant* parameters = g_dbus_method_invocation_get_parameters(call);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osssa{sv})"))) {
    reply_error(invocation.release(), "org.freedesktop.DBus.Error.InvalidArgs", translate("Unexpected arguments."));
    return;
  }
  const char *handle = nullptr, *app_id = nullptr, *parent = nullptr, *title = nullptr;
  GVariant* options = nullptr;
  // The & formats borrow strings from the parameters, which the invocation owns, while @a{sv}
  // gives a new reference that must be dropped. The handle is still read after the invocation has
  // moved, which works because pending then keeps it alive.
  g_variant_get(parameters, "(&o&s&s&s@a{sv})", &handle, &app_id, &parent, &title, &options);
  auto parsed = parse_file_chooser_options(g_dbus_method_invocation_get_method_name(call), title, options);
  g_variant_unref(options);
  if (!parsed) {
    reply_error(invocation.release(), "org.freedesktop.DBus.Error.InvalidArgs", parsed.error());
    return;
  }
  parsed->handle = handle;
  auto pending = std::make_shared<PendingFileChooser>(std::move(*parsed), std::move(invocation), shared->connection);
  static const GDBusInterfaceVTable vtable{request_method_call, nullptr, nullptr, {}};
  // Exported at the handle from the call, so that the portal can call Close there. The user data
  // is a heap copy of the shared_ptr, which the free function deletes.
  guint id = g_dbus_connection_register_object(
      shared->connection.get(), handle, node_info()->interfaces[1], &vtable,
      new std::shared_ptr<FileChooserService::Shared>(shared),
      +[](gpointer data) { delete static_cast<std::shared_ptr<FileChooserService::Shared>*>(data); }, &error);
  if (id == 0) {
    g_error_free(error);
    // The handle is taken: nothing can close this dialog, so it is not shown.
    pending->respond(2, nullptr);
    return;
  }
  // Set before hand(), so that respond() can remove the Request object whichever way the request
  // is answered.
  pending->set_registration(id);
  shared->hub->hand(std::move(pending));
}

// Runs on the service thread, whose context was the thread default when start() registered the
// chooser. Caller and arguments are left to dispatch_call.
void chooser_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                         GDBusMethodInvocation* invocation, gpointer data) {
  auto shared = *static_cast<std::shared_ptr<FileChooserService::Shared>*>(data);
  // The handler owns one reference to the invocation; the call takes it over.
  auto* call = new Call{shared, adopt(invocation)};
  // Held across both the test and the post: stop() needs this mutex to clear open, so it cannot go
  // on to release main_context between the two.
  std::lock_guard lock(shared->mutex);
  if (!shared->open) {
    reply_error(call->invocation.release(), "org.freedesktop.DBus.Error.Failed",
                translate("Tidewell could not show the file dialog."));
    delete call;
    return;
  }
  // Calls queue on the main context in the order they arrive.
  post_to_context(shared->main_context, [call = std::unique_ptr<Call>(call)]() mutable {
    // Read again because stop() may have run while the call was queued; such a call is answered
    // with Failed. The lock ends before dispatch_call, whose bus query can block and would
    // otherwise hold up the service thread.
    bool open;
    {
      std::lock_guard lock(call->shared->mutex);
      open = call->shared->open;
    }
    if (!open) {
      reply_error(call->invocation.release(), "org.freedesktop.DBus.Error.Failed",
                  translate("Tidewell could not show the file dialog."));
      return;
    }
    dispatch_call(call->shared, std::move(call->invocation));
  });
}

}  // namespace

FileChooserService::FileChooserService(GDBusConnection* connection, std::shared_ptr<FileDialogHub> hub)
    : connection_(share(connection)), hub_(std::move(hub)) {}

FileChooserService::~FileChooserService() { stop(); }

std::expected<void, std::string> FileChooserService::start() {
  if (running_) return {};
  shared_ = std::make_shared<Shared>();
  // Calls are dispatched on the context of the thread that calls start(), so that must be the
  // thread that uses the hub.
  shared_->main_context = g_main_context_ref_thread_default();
  shared_->connection = connection_;
  shared_->hub = hub_;
  // A non-zero id with a loop means the service is up; id 0 means failure, with the reason in
  // error.
  struct Report {
    guint id = 0;
    GMainLoop* loop = nullptr;
    std::string error;
  };
  auto report = std::make_shared<std::promise<Report>>();
  auto future = report->get_future();
  auto shared = shared_;
  auto thread = start_named_thread("tw-file-chooser", [report, shared] {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    if (!g_main_context_acquire(context)) {
      report->set_value(Report{0, nullptr,
                               "Failed to acquire ownership of main context, already acquired by another thread"});
      g_main_loop_unref(loop);
      g_main_context_unref(context);
      return;
    }
    // Must precede the registration: GDBus delivers an object's calls to the context that is the
    // thread default at that moment. Without the push, chooser calls would arrive on the global
    // default context.
    g_main_context_push_thread_default(context);
    static const GDBusInterfaceVTable vtable{chooser_method_call, nullptr, nullptr, {}};
    GError* error = nullptr;
    guint id = g_dbus_connection_register_object(
        shared->connection.get(), kObjectPath, node_info()->interfaces[0], &vtable,
        new std::shared_ptr<Shared>(shared), +[](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); },
        &error);
    if (id == 0) {
      report->set_value(Report{0, nullptr, error->message});
      g_error_free(error);
    } else {
      // "Started" goes out from inside the running loop: a quit sent before the loop runs
      // would be lost, and the loop would then run for ever.
      auto* started = new std::function<void()>(
          [report, id, loop] { report->set_value(Report{id, g_main_loop_ref(loop), {}}); });
      // The source removes itself after one run, so the promise is set a single time; setting it
      // twice would throw.
      GSource* source = g_idle_source_new();
      g_source_set_callback(
          source,
          +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
          },
          started, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
      g_source_attach(source, context);
      g_source_unref(source);
      g_main_loop_run(loop);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_release(context);
    g_main_loop_unref(loop);
    // Sources of unregistered objects may still be queued on the context.
    while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
    g_main_context_unref(context);
  });
  if (!thread) return std::unexpected(thread.error());
  Report result;
  try {
    result = future.get();
  } catch (const std::future_error&) {
    thread->detach();
    return std::unexpected(std::string("the dispatch thread stopped"));
  }
  // The thread has reported and is on its way out, so the join is short. Dropping the context and
  // shared_ leaves the service ready for another start().
  if (result.id == 0) {
    thread->join();
    g_main_context_unref(shared_->main_context);
    shared_.reset();
    return std::unexpected(result.error);
  }
  registration_ = result.id;
  // Carries the extra reference taken in the thread, so stop() still has a valid loop after the
  // thread has dropped its own.
  loop_ = result.loop;
  thread_ = std::move(*thread);
  running_ = true;
  return {};
}

// Ends the intake but not the dialogs already handed over: their Request objects stay registered
// and keep Shared alive through their user data, so Close still reaches the hub.
void FileChooserService::stop() {
  if (!running_) return;
  // Cleared first, so that a later call, such as the destructor's, returns at once.
  running_ = false;
  g_dbus_connection_unregister_object(connection_.get(), registration_);
  registration_ = 0;
  g_main_loop_quit(loop_);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->open = false;
  }
  if (thread_.joinable()) {
    // A thread cannot join itself, so a stop() that runs on the service thread detaches it
    // instead.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
  g_main_loop_unref(loop_);
  loop_ = nullptr;
  // Balances the reference taken in start(), and comes after the join because a joined thread can
  // no longer post to this context.
  g_main_context_unref(shared_->main_context);
  shared_->main_context = nullptr;
  shared_.reset();
}

}  // namespace tw
