/*
 * Makes a network address usable before a command runs on it, without blocking the main loop.
 * mount_first chains an asynchronous probe and, if needed, a mount, each step handing control to
 * the next through a callback. Between steps the window is held only weakly, so a command whose
 * window has gone is dropped.
 */
#include "tw-app/window/mounting.hpp"

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

std::shared_ptr<WindowNetwork> window_network(BrowserWindow& window) {
  const auto& network = window.built().network;
  g_assert(network && "the window's construction starts its network state");
  return network;
}

bool may_need_mount(std::string_view address) {
  const auto scheme = address_scheme(address);
  if (!scheme) return false;
  switch (location_scheme_kind(scheme->scheme)) {
    case SchemeKind::Smb:
    case SchemeKind::Server:
    case SchemeKind::Cloud: return true;
    default: return false;
  }
}

void probe_address(BrowserWindow& window, std::string address, std::function<void(BrowserWindow&, GError*)> done) {
  // Travels through the C callback as a raw pointer; the unique_ptr there takes it over first, so
  // it is freed even when the window has gone.
  struct Probe {
    WeakObject<TwBrowserWindow> window;
    std::function<void(BrowserWindow&, GError*)> done;
  };
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
        GError* error = nullptr;
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
        if (Ref<TwBrowserWindow> alive = probe->window.lock()) probe->done(BrowserWindow::of(alive.get()), error);
        else g_debug("Failed to upgrade `window`");
        // `done` only borrows the error: it is freed as soon as the callback returns, so anything
        // needed later must be copied. A null error is fine here.
        g_clear_error(&error);
      },
      new Probe{WeakObject<TwBrowserWindow>(window.widget()), std::move(done)});
}

void mount_first(BrowserWindow& window, std::string address, std::function<void(BrowserWindow&)> then) {
  // In this case `then` runs before mount_first returns, while for remote addresses it runs later;
  // callers must cope with both.
  if (!may_need_mount(address)) return then(window);
  // A successful probe passes a null error, which g_error_matches reports as no match, so the
  // command goes on directly.
  probe_address(window, address, [address, then = std::move(then)](BrowserWindow& w, GError* error) {
    // Any other probe failure is the command's to meet.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED)) return then(w);
    WeakObject<TwBrowserWindow> weak(w.widget());
    // The command goes with its window, and so does the mount it waits for.
    Ref<GCancellable> stop = adopt(g_cancellable_new());
    // The handler keeps its own reference to the cancellable. The connection is shared so that the
    // result callback below can take it down.
    auto closing = std::make_shared<Connection>(
        connect(w.widget(), "destroy", [stop](GtkWidget*) { g_cancellable_cancel(stop.get()); }));
    mount_location(window_network(w), address, false,
                   [weak, closing, then](MountResult mounted) {
                     // Comes before the window check so that the handler goes on every outcome; a
                     // later destroy then has no finished mount to cancel.
                     closing->disconnect();
                     Ref<TwBrowserWindow> still = weak.lock();
                     if (!still) return;
                     BrowserWindow& shown = BrowserWindow::of(still.get());
                     if (mounted) return then(shown);
                     if (!mounted.error().is_cancelled()) shown.show_toast(mounted.error().message());
                   },
                   stop.get());
  });
}

}  // namespace tw
