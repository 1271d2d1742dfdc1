/*
 * Finds out over the session bus whether the desktop portal answers for email and wallpaper, and
 * keeps the answer as a record attached to the window's widget. The probe is a chain of
 * asynchronous replies that hands one heap object along and ends in finish_probe, which alone
 * copies the result into the record and refreshes Share. Setting the background reads that record,
 * opens the picked picture on a worker and passes the open descriptor to a portal request. A
 * window may close during any of these waits, so the callbacks hold it weakly and lock it before
 * use.
 */
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/share/desktop_portals.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/base/session_bus.hpp"

#include <fcntl.h>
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

// Applies to each version question separately, so a portal that stays silent can hold the probe
// for about 50 seconds: 25 for Email, then 25 for Wallpaper.
constexpr int kCallTimeoutMs = 25000;
constexpr guint kWallpaperWaitSeconds = 300;

// Shared by the windows of the process, so two requests never carry the same token: the first is
// tidewell_wallpaper0, the next tidewell_wallpaper1.
std::atomic<std::uint64_t> wallpaper_requests{0};

// --- Probe -----------------------------------------------------------------------------------

struct Probe {
  // Weak, so a pending probe does not keep a closed window alive.
  WeakObject<TwBrowserWindow> window;
  // The record's generation at the moment this probe began; finish_probe compares the two to
  // recognise an answer that a later probe has overtaken.
  std::uint32_t generation = 0;
  Ref<GDBusConnection> bus;
  bool email_usable = false;
  bool wallpaper = false;
};

// The probe travels as the callback's user data, so it must stay alive until `done` has run;
// nothing here takes ownership of it.
void ask_version(Probe* probe, const char* interface, GAsyncReadyCallback done) {
  g_dbus_connection_call(probe->bus.get(), kPortalBusName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, nullptr, done, probe);
}

// The version the reply holds when it is a "u".
std::optional<guint32> reply_version(GObject* source, GAsyncResult* result) {
  // A missing interface, an error and a timeout all arrive as null and count as "no version"; the
  // reason is not kept.
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply == nullptr) return std::nullopt;
  GVariant* value = nullptr;
  // Unpacking "v" yields a new reference to the inner value, so value and reply are each released
  // below.
  g_variant_get(reply, "(v)", &value);
  std::optional<guint32> version;
  // g_variant_get_uint32 may only be called on a "u", so the type is tested first; another type
  // leaves the version empty.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return version;
}

// Takes ownership, so the probe is freed on each way out, including the early returns for a closed
// window or an outdated answer.
void finish_probe(std::unique_ptr<Probe> probe) {
  Ref<TwBrowserWindow> alive = probe->window.lock();
  if (!alive) return;
  DesktopPortals& portals = desktop_portals(BrowserWindow::of(alive.get()));
  // With two probes under way, the first carries 1 and the record already says 2: its answer is
  // dropped, whichever reply comes in first.
  if (portals.generation != probe->generation) return;
  portals.email_portal = kPortalBusName;
  portals.email_usable = probe->email_usable;
  // The reset matters on a repeated probe: a name left from an earlier answer would keep the
  // wallpaper service looking present.
  if (probe->wallpaper) portals.wallpaper_portal = kPortalBusName;
  else portals.wallpaper_portal.reset();
  update_share_action(BrowserWindow::of(alive.get()));
}

// --- Background ------------------------------------------------------------------------------

void report_background(const WeakObject<TwBrowserWindow>& window, std::optional<WallpaperError> error) {
  // No error means nothing to say, and a window closed in the meantime gets no dialog.
  if (!error) return;
  Ref<TwBrowserWindow> alive = window.lock();
  if (!alive) return;
  Dialog::ask(GTK_WINDOW(alive.get()), translate("Set as background"), wallpaper_error_message(*error));
}

}  // namespace

// The record is made on first use and belongs to the widget, whose data destructor deletes it. The
// reference is therefore good only while the widget lives; code that waits must copy what it needs
// out of it.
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
  // Raised before anything asynchronous starts, so that probes still in flight become outdated at
  // once.
  probe->generation = ++desktop_portals(window).generation;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    probe->bus = Ref<GDBusConnection>::adopt(keep_session_bus(g_bus_get_finish(result, nullptr)));
    // Without a session bus there is nobody to ask; the probe finishes with both flags still
    // false, which also clears an earlier wallpaper answer.
    if (!probe->bus) return finish_probe(std::unique_ptr<Probe>(probe));
    ask_version(probe, "org.freedesktop.portal.Email", +[](GObject* source, GAsyncResult* email, gpointer d) {
      auto* p = static_cast<Probe*>(d);
      const auto version = reply_version(source, email);
      // No version and version 1 both give false; 2 and above give true.
      p->email_usable = version && *version >= 2;
      // Asked only after the Email reply is in, so a single probe object serves both questions
      // without two callbacks sharing it.
      ask_version(p, "org.freedesktop.portal.Wallpaper", +[](GObject* s, GAsyncResult* wallpaper, gpointer dd) {
        auto* pp = static_cast<Probe*>(dd);
        // Any readable version will do here, unlike for Email.
        pp->wallpaper = reply_version(s, wallpaper).has_value();
        finish_probe(std::unique_ptr<Probe>(pp));
      });
    });
  }, probe);
}

// All or nothing: the result is either one path for each selected item or empty, so callers can
// take its size as the number of selected pictures.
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
    // The entry's uri field may hold a plain path; having a scheme decides which GFile constructor
    // fits.
    auto file = Ref<GFile>::adopt(address_scheme(entry->uri) ? g_file_new_for_uri(entry->uri.c_str())
                                                             : g_file_new_for_path(entry->uri.c_str()));
    gchar* path = g_file_get_path(file.get());
    // A location with no local path is skipped, which leaves the list short and empties it below.
    if (path == nullptr) continue;
    paths.emplace_back(path);
    g_free(path);
  }
  // Three items selected with one folder among them give 2 paths for 3 positions, so the list is
  // cleared rather than quietly leaving the folder out.
  if (paths.size() < positions.size()) paths.clear();
  return paths;
}

std::string wallpaper_error_message(WallpaperError error) {
  if (error == WallpaperError::Open) return translate("The picture could not be opened.");
  return translate("The desktop background could not be set.");
}

void set_as_background(BrowserWindow& window) {
  const auto paths = background_candidates(window);
  // Returns without a message, before the portal is looked at: with zero or several pictures there
  // is nothing to set.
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
  // Path and portal name are copied, because the window and its record may be gone or changed by
  // the time the worker is done.
  auto* opening = new Opening{WeakObject<TwBrowserWindow>(window.widget()), paths.front(), *portals.wallpaper_portal};
  // Opening the picture may block (a slow disk): a worker opens it.
  GTask* task = tw::task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto* o = static_cast<Opening*>(g_task_get_task_data(G_TASK(result)));
                             if (o->fd < 0) return report_background(o->window, WallpaperError::Open);
                             PortalRequestCall call;
                             call.portal = o->portal;
                             call.interface = "org.freedesktop.portal.Wallpaper";
                             call.method = "SetWallpaperFile";
                             call.token = "tidewell_wallpaper" + std::to_string(wallpaper_requests.fetch_add(1));
                             // The descriptor moves into the call and -1 stays behind, so the task
                             // data's destructor does not close it a second time.
                             call.fds = {std::exchange(o->fd, -1)};
                             call.wait_seconds = kWallpaperWaitSeconds;
                             // The token is copied into the closure because `call` itself is moved
                             // away when the request is sent.
                             call.parameters = [token = call.token](const std::vector<gint32>& indices) {
                               GVariantBuilder options;
                               g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                               g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
                               g_variant_builder_add(&options, "{sv}", "show-preview", g_variant_new_boolean(TRUE));
                               g_variant_builder_add(&options, "{sv}", "set-on", g_variant_new_string("background"));
                               // "h" carries an index into the descriptor list sent with the
                               // message, not a descriptor number. Just one descriptor was put in,
                               // so the first index is the picture's.
                               return g_variant_new("(sha{sv})", "", indices.front(), &options);
                             };
                             call.done = [window = o->window](PortalOutcome outcome) {
                               // 0: set; 1: the user cancelled the preview.
                               if (outcome.kind == PortalOutcome::Kind::Answered && outcome.code <= 1) return;
                               // A failed call becomes Portal; an answer code of 2 or more, or an
                               // outcome of any other kind, becomes NotSet.
                               report_background(window, outcome.kind == PortalOutcome::Kind::CallFailed
                                                             ? WallpaperError::Portal
                                                             : WallpaperError::NotSet);
                             };
                             send_portal_request(std::move(call));
                           },
                           nullptr);
  g_task_set_task_data(task, opening, [](gpointer data) {
    auto* o = static_cast<Opening*>(data);
    // Closes the descriptor only if it was never handed to a request.
    if (o->fd >= 0) ::close(o->fd);
    delete o;
  });
  tw::task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* o = static_cast<Opening*>(data);
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; O_CLOEXEC keeps
    // the descriptor out of programs started meanwhile.
    const int fd = ::open(o->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info{};
    // The check is made on the open descriptor, so it holds for the very file that is sent, even
    // if the path is replaced afterwards. Anything but a regular file leaves fd at -1, which the
    // callback reports as Open.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) o->fd = fd;
    else if (fd >= 0) ::close(fd);
    tw::task_return_boolean(t, TRUE);
  });
  // Drops only the creator's reference; the running task holds its own until its callback has
  // returned.
  g_object_unref(task);
}

}  // namespace tw
