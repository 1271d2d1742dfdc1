/*
 * Sends files to a phone in two stages: a worker thread turns the addresses into file URIs, then
 * the task's callback makes the D-Bus call and shows a toast on failure. One record carries the
 * state through both stages. The window is held weakly, so closing it loses the toasts but does
 * not stop the send.
 */
#include "tw-app/window/share/send_to_phone.hpp"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <utility>

#include "tw-app/app_context/phones.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {
namespace {

// Filled before the task starts, given its uris by the worker, and read again in the callback
// after the worker has finished, so it needs no lock.
struct PhoneSend {
  WeakObject<TwBrowserWindow> window;
  std::vector<std::string> addresses;
  PhoneDevice phone;
  bool in_flatpak = false;
  std::optional<std::vector<std::string>> uris;  // none: an item has no path the service sees
};

void send_resolved(std::unique_ptr<PhoneSend> send) {
  Ref<TwBrowserWindow> alive = send->window.lock();
  if (!send->uris) {
    if (alive)
      BrowserWindow::of(alive.get())
          .show_toast(translate("Only files on this computer or on a mounted share can be sent to a phone."));
    return;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    if (alive) BrowserWindow::of(alive.get()).show_toast(phone_send_error_text());
    return;
  }
  // The callback captures its own weak reference because the record is destroyed when this
  // function returns, possibly before the answer comes.
  send_uris_to_phone(bus, send->phone, std::move(*send->uris), [window = send->window](bool all) {
    if (all) return;
    if (Ref<TwBrowserWindow> still = window.lock()) BrowserWindow::of(still.get()).show_toast(phone_send_error_text());
  });
  g_object_unref(bus);
}

}  // namespace

PhoneWatch& window_phone_watch(BrowserWindow& window) {
  TwAppContext* context = window.context();
  return phone_watch_of(context != nullptr ? G_OBJECT(context) : G_OBJECT(window.widget()));
}

void send_files_to_phone(BrowserWindow& window, std::vector<std::string> addresses, PhoneDevice phone) {
  auto* send = new PhoneSend{WeakObject<TwBrowserWindow>(window.widget()), std::move(addresses), std::move(phone),
                             running_in_flatpak(), std::nullopt};
  GTask* task = tw::task_new(nullptr, nullptr,
                             +[](GObject*, GAsyncResult* result, gpointer) {
                               auto* held = static_cast<PhoneSend*>(g_task_get_task_data(G_TASK(result)));
                               // The contents move out, but the emptied record still belongs to
                               // the task, which deletes it through the destroy function set
                               // below.
                               auto owned = std::make_unique<PhoneSend>(std::move(*held));
                               send_resolved(std::move(owned));
                             },
                             nullptr);
  g_task_set_task_data(task, send, +[](gpointer data) { delete static_cast<PhoneSend*>(data); });
  // A share's FUSE path is looked up on the file system: off the main loop.
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* send = static_cast<PhoneSend*>(data);
    std::vector<std::string> uris;
    for (const std::string& address : send->addresses) {
      const auto path = local_or_fuse_path(address);
      if (!path || !path_visible_to_host(*path, send->in_flatpak)) {
        // TRUE here means no more than "finished": the callback never reads it and recognises a
        // refusal by the unset uris.
        tw::task_return_boolean(t, TRUE);
        return;
      }
      GLibPtr<char> uri{g_filename_to_uri(path->c_str(), nullptr, nullptr)};
      if (!uri) {
        tw::task_return_boolean(t, TRUE);
        return;
      }
      uris.emplace_back(uri.get());
    }
    // Stored after the last address has converted, so uris holds the whole selection or nothing.
    send->uris = std::move(uris);
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace tw
