#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/share/desktop_portals.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/base/session_bus.hpp"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/share/email_share.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"

namespace tw {
namespace {

constexpr int kCallTimeoutMs = 25000;
constexpr guint kWallpaperWaitSeconds = 300;

std::atomic<std::uint64_t> wallpaper_requests{0};

// --- Probe -----------------------------------------------------------------------------------

struct Probe {
  WeakObject<TwBrowserWindow> window;
  std::uint32_t generation = 0;
  Ref<GDBusConnection> bus;
  bool email_usable = false;
  bool wallpaper = false;
};

void ask_version(Probe* probe, const char* interface, GAsyncReadyCallback done) {
  g_dbus_connection_call(probe->bus.get(), kPortalBusName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, nullptr, done, probe);
}

// The version the reply holds when it is a "u".
std::optional<guint32> reply_version(GObject* source, GAsyncResult* result) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply == nullptr) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<guint32> version;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return version;
}

void finish_probe(std::unique_ptr<Probe> probe) {
  Ref<TwBrowserWindow> alive = probe->window.lock();
  if (!alive) return;
  DesktopPortals& portals = desktop_portals(BrowserWindow::of(alive.get()));
  if (portals.generation != probe->generation) return;
  portals.email_portal = kPortalBusName;
  portals.email_usable = probe->email_usable;
  if (probe->wallpaper) portals.wallpaper_portal = kPortalBusName;
  else portals.wallpaper_portal.reset();
  update_share_action(BrowserWindow::of(alive.get()));
}

// --- Requests --------------------------------------------------------------------------------

struct RequestJob {
  PortalCall call;
  Ref<GDBusConnection> bus;
  std::string predicted;
  std::string returned;
  guint subscription = 0;
  guint timeout = 0;
  bool finished = false;

  ~RequestJob() {
    for (int fd : call.fds)
      if (fd >= 0) ::close(fd);
  }
};

void end_request(RequestJob* job, PortalOutcome outcome) {
  if (job->finished) return;
  job->finished = true;
  if (job->subscription != 0 && job->bus) g_dbus_connection_signal_unsubscribe(job->bus.get(), job->subscription);
  if (job->timeout != 0) g_source_remove(job->timeout);
  std::unique_ptr<RequestJob> owned(job);
  if (job->call.done) job->call.done(outcome);
}

void on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
  auto* job = static_cast<RequestJob*>(data);
  if (job->finished || (path != job->predicted && path != job->returned)) return;
  std::optional<guint32> code;
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) && g_variant_n_children(parameters) > 0) {
    GVariant* first = g_variant_get_child_value(parameters, 0);
    if (g_variant_is_of_type(first, G_VARIANT_TYPE_UINT32)) code = g_variant_get_uint32(first);
    g_variant_unref(first);
  }
  end_request(job, code ? PortalOutcome{PortalOutcome::Kind::Answered, *code}
                        : PortalOutcome{PortalOutcome::Kind::Unreadable, 0});
}

void call_portal(RequestJob* job, const std::string& owner) {
  job->predicted = portal_request_path(g_dbus_connection_get_unique_name(job->bus.get()), job->call.token);
  auto fds = Ref<GUnixFDList>::adopt(g_unix_fd_list_new());
  std::vector<gint32> indices;
  for (int fd : job->call.fds) {
    const int index = g_unix_fd_list_append(fds.get(), fd, nullptr);
    if (index < 0) return end_request(job, PortalOutcome{PortalOutcome::Kind::CallFailed, 0});
    indices.push_back(index);
  }
  // Only the portal itself may answer our request.
  job->subscription = g_dbus_connection_signal_subscribe(
      job->bus.get(), owner.c_str(), "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, job, nullptr);
  job->timeout = g_timeout_add_seconds(job->call.wait_seconds, +[](gpointer data) -> gboolean {
    auto* j = static_cast<RequestJob*>(data);
    j->timeout = 0;
    end_request(j, PortalOutcome{PortalOutcome::Kind::NoAnswer, 0});
    return G_SOURCE_REMOVE;
  }, job);
  g_dbus_connection_call_with_unix_fd_list(
      job->bus.get(), job->call.portal.c_str(), kPortalPath, job->call.interface, job->call.method,
      job->call.parameters(indices), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, fds.get(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* j = static_cast<RequestJob*>(data);
        GVariant* reply =
            g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), nullptr, result, nullptr);
        if (j->finished) {
          if (reply != nullptr) g_variant_unref(reply);
          return;
        }
        if (reply == nullptr) return end_request(j, PortalOutcome{PortalOutcome::Kind::CallFailed, 0});
        GVariant* handle = g_variant_get_child_value(reply, 0);
        if (g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH)) j->returned = g_variant_get_string(handle, nullptr);
        g_variant_unref(handle);
        g_variant_unref(reply);
      },
      job);
}

// --- Background ------------------------------------------------------------------------------

void report_background(const WeakObject<TwBrowserWindow>& window, std::optional<WallpaperError> error) {
  if (!error) return;
  Ref<TwBrowserWindow> alive = window.lock();
  if (!alive) return;
  Dialog::ask(GTK_WINDOW(alive.get()), translate("Set as background"), wallpaper_error_message(*error));
}

}  // namespace

DesktopPortals& desktop_portals(BrowserWindow& window) {
  auto* portals = static_cast<DesktopPortals*>(g_object_get_data(G_OBJECT(window.widget()), "tw-desktop-portals"));
  if (portals == nullptr) {
    portals = new DesktopPortals;
    g_object_set_data_full(G_OBJECT(window.widget()), "tw-desktop-portals", portals,
                           [](gpointer data) { delete static_cast<DesktopPortals*>(data); });
  }
  return *portals;
}

void probe_desktop_portals(BrowserWindow& window) {
  auto* probe = new Probe;
  probe->window = WeakObject<TwBrowserWindow>(window.widget());
  probe->generation = ++desktop_portals(window).generation;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    probe->bus = Ref<GDBusConnection>::adopt(keep_session_bus(g_bus_get_finish(result, nullptr)));
    if (!probe->bus) return finish_probe(std::unique_ptr<Probe>(probe));
    ask_version(probe, "org.freedesktop.portal.Email", +[](GObject* source, GAsyncResult* email, gpointer d) {
      auto* p = static_cast<Probe*>(d);
      const auto version = reply_version(source, email);
      p->email_usable = version && *version >= 2;
      ask_version(p, "org.freedesktop.portal.Wallpaper", +[](GObject* s, GAsyncResult* wallpaper, gpointer dd) {
        auto* pp = static_cast<Probe*>(dd);
        pp->wallpaper = reply_version(s, wallpaper).has_value();
        finish_probe(std::unique_ptr<Probe>(pp));
      });
    });
  }, probe);
}

std::string portal_request_path(std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name);
  while (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string("/org/freedesktop/portal/desktop/request/") + sender + "/" + std::string(token);
}

void send_portal_request(PortalCall call) {
  auto* job = new RequestJob;
  job->call = std::move(call);
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<RequestJob*>(data);
    job->bus = Ref<GDBusConnection>::adopt(keep_session_bus(g_bus_get_finish(result, nullptr)));
    if (!job->bus) return end_request(job, PortalOutcome{PortalOutcome::Kind::CallFailed, 0});
    g_dbus_connection_call(job->bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", g_variant_new("(s)", job->call.portal.c_str()), G_VARIANT_TYPE("(s)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                           +[](GObject* source, GAsyncResult* owner_result, gpointer d) {
                             auto* j = static_cast<RequestJob*>(d);
                             GVariant* reply =
                                 g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), owner_result, nullptr);
                             if (reply == nullptr) return end_request(j, PortalOutcome{PortalOutcome::Kind::CallFailed, 0});
                             const gchar* owner = nullptr;
                             g_variant_get(reply, "(&s)", &owner);
                             const std::string unique = owner;
                             g_variant_unref(reply);
                             call_portal(j, unique);
                           },
                           job);
  }, job);
}

std::vector<std::string> background_candidates(BrowserWindow& window) {
  std::vector<std::string> paths;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return paths;
  const FolderPane& shown = FolderPane::of(pane);
  const auto positions = shown.selected_positions();
  for (guint position : positions) {
    const auto entry = shown.entry_at(position);
    if (!entry || entry->is_dir || !entry->content_type || entry->content_type->size() <= 5 ||
        !entry->content_type->starts_with("image/"))
      continue;
    auto file = Ref<GFile>::adopt(address_scheme(entry->uri) ? g_file_new_for_uri(entry->uri.c_str())
                                                             : g_file_new_for_path(entry->uri.c_str()));
    gchar* path = g_file_get_path(file.get());
    if (path == nullptr) continue;
    paths.emplace_back(path);
    g_free(path);
  }
  if (paths.size() < positions.size()) paths.clear();
  return paths;
}

std::string wallpaper_error_message(WallpaperError error) {
  if (error == WallpaperError::Open) return translate("The picture could not be opened.");
  return translate("The desktop background could not be set.");
}

void set_as_background(BrowserWindow& window) {
  const auto paths = background_candidates(window);
  if (paths.size() != 1) return;
  const DesktopPortals& portals = desktop_portals(window);
  if (window.serves_file_chooser() || !portals.wallpaper_portal) {
    Dialog::ask(GTK_WINDOW(window.widget()), translate("Set as background"),
                translate("This desktop has no way for apps to set its background: its desktop portal has no "
                          "wallpaper service. Set the background in the desktop's own settings."));
    return;
  }
  struct Opening {
    WeakObject<TwBrowserWindow> window;
    std::string path;
    std::string portal;
    int fd = -1;
  };
  auto* opening = new Opening{WeakObject<TwBrowserWindow>(window.widget()), paths.front(), *portals.wallpaper_portal};
  // Opening the picture may block (a slow disk): a worker opens it.
  GTask* task = tw::task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto* o = static_cast<Opening*>(g_task_get_task_data(G_TASK(result)));
                             if (o->fd < 0) return report_background(o->window, WallpaperError::Open);
                             PortalCall call;
                             call.portal = o->portal;
                             call.interface = "org.freedesktop.portal.Wallpaper";
                             call.method = "SetWallpaperFile";
                             call.token = "tidewell_wallpaper" + std::to_string(wallpaper_requests.fetch_add(1));
                             call.fds = {std::exchange(o->fd, -1)};
                             call.wait_seconds = kWallpaperWaitSeconds;
                             call.parameters = [token = call.token](const std::vector<gint32>& indices) {
                               GVariantBuilder options;
                               g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                               g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
                               g_variant_builder_add(&options, "{sv}", "show-preview", g_variant_new_boolean(TRUE));
                               g_variant_builder_add(&options, "{sv}", "set-on", g_variant_new_string("background"));
                               return g_variant_new("(sha{sv})", "", indices.front(), &options);
                             };
                             call.done = [window = o->window](PortalOutcome outcome) {
                               // 0: set; 1: the user cancelled the preview.
                               if (outcome.kind == PortalOutcome::Kind::Answered && outcome.code <= 1) return;
                               report_background(window, outcome.kind == PortalOutcome::Kind::CallFailed
                                                             ? WallpaperError::Portal
                                                             : WallpaperError::NotSet);
                             };
                             send_portal_request(std::move(call));
                           },
                           nullptr);
  g_task_set_task_data(task, opening, [](gpointer data) {
    auto* o = static_cast<Opening*>(data);
    if (o->fd >= 0) ::close(o->fd);
    delete o;
  });
  tw::task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* o = static_cast<Opening*>(data);
    const int fd = ::open(o->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info{};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) o->fd = fd;
    else if (fd >= 0) ::close(fd);
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace tw
