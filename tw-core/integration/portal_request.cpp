/*
 * Sends one method call to a desktop portal over D-Bus and reports a single outcome through the
 * caller's `done`. The steps run as a chain of asynchronous callbacks: get the bus, look up the
 * unique owner of the portal's name, subscribe to the Response signal, make the call, then wait
 * for the signal or a timeout. A heap-allocated job is handed from step to step as callback data
 * and carries all the state. Every path ends in one function that stops the waiting and decides
 * who frees the job.
 */
#include "tw-core/integration/portal_request.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/session_bus.hpp"

namespace tw {
namespace {

// Bounds each D-Bus call by itself; the wait for the user's answer has its own limit in
// `wait_seconds`.
constexpr int kCallTimeoutMs = 25000;

struct RequestJob {
  PortalRequestCall call;
  Ref<GDBusConnection> bus;
  // A Response is accepted on either path: the one worked out before the call, or the one the
  // portal's reply names. `returned` stays empty until that reply, and an empty string equals no
  // object path.
  std::string predicted;
  std::string returned;
  guint subscription = 0;
  guint timeout = 0;
  bool finished = false;
  bool calling = false;  // the method call has not returned: its reply still comes to this job

  // The job owns the descriptors it was given. The fd list duplicates each one it appends, so the
  // originals still have to be closed here, on success and failure alike.
  ~RequestJob() {
    for (int fd : call.fds)
      if (fd >= 0) ::close(fd);
  }
};

// The first outcome wins: `finished` turns later ones away, so `done` runs at most once. The job
// may be freed on return, so callers must not touch it afterwards.
void end_request(RequestJob* job, PortalOutcome outcome) {
  if (job->finished) return;
  job->finished = true;
  if (job->subscription != 0 && job->bus) g_dbus_connection_signal_unsubscribe(job->bus.get(), job->subscription);
  // The timeout callback sets the id to 0 before coming here, because its source is removed by its
  // own return value and must not be removed twice.
  if (job->timeout != 0) g_source_remove(std::exchange(job->timeout, 0));
  // An answer may come before the call's own reply; the reply then frees the job.
  std::unique_ptr<RequestJob> owned(job->calling ? nullptr : job);
  if (job->call.done) job->call.done(std::move(outcome));
}

// Takes over the error and frees it; with null the failure text stays empty.
PortalOutcome call_failed(GError* error) {
  PortalOutcome outcome{PortalOutcome::Kind::CallFailed, 0, nullptr, {}};
  if (error != nullptr) {
    outcome.failure = error->message;
    g_error_free(error);
  }
  return outcome;
}

void on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
  auto* job = static_cast<RequestJob*>(data);
  // The subscription names no object path, so Responses to other requests from the same portal
  // arrive here too and are dropped by this test.
  if (job->finished || (path != job->predicted && path != job->returned)) return;
  std::optional<guint32> code;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) && g_variant_n_children(parameters) > 0) {
    GVariant* first = g_variant_get_child_value(parameters, 0);
    if (g_variant_is_of_type(first, G_VARIANT_TYPE_UINT32)) code = g_variant_get_uint32(first);
    g_variant_unref(first);
  }
  // The parameters are only borrowed during the signal, so the outcome takes its own reference,
  // released when the last copy of the pointer goes.
  std::shared_ptr<GVariant> response(g_variant_ref(parameters), g_variant_unref);
  end_request(job, code ? PortalOutcome{PortalOutcome::Kind::Answered, *code, std::move(response), {}}
                        : PortalOutcome{PortalOutcome::Kind::Unreadable, 0, std::move(response), {}});
}

void call_portal(RequestJob* job, const std::string& owner) {
  // The path must be known before the call goes out, because the Response can arrive ahead of the
  // reply that names it.
  job->predicted = portal_request_path(g_dbus_connection_get_unique_name(job->bus.get()), job->call.token);
  auto fds = Ref<GUnixFDList>::adopt(g_unix_fd_list_new());
  std::vector<gint32> indices;
  for (int fd : job->call.fds) {
    GError* error = nullptr;
    const int index = g_unix_fd_list_append(fds.get(), fd, &error);
    // Nothing is subscribed or in flight yet, so the job is freed at once.
    if (index < 0) return end_request(job, call_failed(error));
    indices.push_back(index);
  }
  // Only the portal itself may answer our request.
  job->subscription = g_dbus_connection_signal_subscribe(
      job->bus.get(), owner.c_str(), "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, job, nullptr);
  // Set before the call so that a Response arriving first leaves the job alive for the reply
  // callback, which still holds a pointer to it.
  job->calling = true;
  g_dbus_connection_call_with_unix_fd_list(
      job->bus.get(), job->call.portal.c_str(), kDesktopPortalPath, job->call.interface, job->call.method,
      job->call.parameters(indices), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, fds.get(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* j = static_cast<RequestJob*>(data);
        j->calling = false;
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), nullptr, result, &error);
        // The outcome was already delivered by the signal, so the reply is discarded and the job,
        // which end_request left alone, is freed here.
        if (j->finished) {
          if (reply != nullptr) g_variant_unref(reply);
          if (error != nullptr) g_error_free(error);
          delete j;
          return;
        }
        if (reply == nullptr) return end_request(j, call_failed(error));
        GVariant* handle = g_variant_get_child_value(reply, 0);
        if (g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH)) j->returned = g_variant_get_string(handle, nullptr);
        g_variant_unref(handle);
        g_variant_unref(reply);
        // The wait for the answer starts once the portal has taken the request.
        j->timeout = g_timeout_add_seconds(j->call.wait_seconds, +[](gpointer data) -> gboolean {
          auto* waiting = static_cast<RequestJob*>(data);
          waiting->timeout = 0;
          end_request(waiting, PortalOutcome{PortalOutcome::Kind::NoAnswer, 0, nullptr, {}});
          return G_SOURCE_REMOVE;
        }, j);
      },
      job);
}

}  // namespace

// For ":1.42" and the token "abc" the path ends in "1_42/abc": the leading colon goes and dots
// become underscores, since neither may stand in an object path.
std::string portal_request_path(std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name);
  while (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string("/org/freedesktop/portal/desktop/request/") + sender + "/" + std::string(token);
}

namespace {

// Asks who owns the portal's name, so that only the portal itself may answer.
void ask_portal_owner(RequestJob* job) {
  g_dbus_connection_call(job->bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetNameOwner", g_variant_new("(s)", job->call.portal.c_str()), G_VARIANT_TYPE("(s)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                         +[](GObject* source, GAsyncResult* owner_result, gpointer d) {
                           auto* j = static_cast<RequestJob*>(d);
                           GError* failure = nullptr;
                           GVariant* reply =
                               g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), owner_result, &failure);
                           // If nobody owns the name the bus answers with an error, and the
                           // request ends as CallFailed before the portal is called.
                           if (reply == nullptr) return end_request(j, call_failed(failure));
                           const gchar* owner = nullptr;
                           g_variant_get(reply, "(&s)", &owner);
                           // `owner` points into the reply, so it is copied before the reply is
                           // released.
                           const std::string unique = owner;
                           g_variant_unref(reply);
                           call_portal(j, unique);
                         },
                         job);
}

}  // namespace

// Returns at once; `done` is called later from a main loop callback, including on failure.
void send_portal_request(PortalRequestCall call) {
  auto* job = new RequestJob;
  job->call = std::move(call);
  if (job->call.bus != nullptr) {
    // The job holds its own reference for as long as it lives, and the raw pointer is cleared so
    // that only `bus` is used from here on.
    job->bus = Ref<GDBusConnection>::share(job->call.bus);
    job->call.bus = nullptr;
    return ask_portal_owner(job);
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<RequestJob*>(data);
    GError* error = nullptr;
    job->bus = Ref<GDBusConnection>::adopt(keep_session_bus(g_bus_get_finish(result, &error)));
    if (!job->bus) return end_request(job, call_failed(error));
    ask_portal_owner(job);
  }, job);
}

}  // namespace tw
