/*
 * Takes a connection request through checks, a mount and a folder test, and reports the outcome to
 * the dialog or to the `connected` callback. The checks in connect_network_location run first and
 * end with a sentence in the dialog before anything is mounted. After that one shared Connecting
 * object travels through the asynchronous steps: mount_location, then check_folder, then finish.
 * Both later steps use the same cancellable, so stopping the dialog reaches whichever is pending.
 */
#include "tw-app/network/connect.hpp"

#include <gio/gio.h>

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/network/computers.hpp"
#include "tw-core/network/network_places.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/settings/model/places.hpp"

namespace tw {
namespace {

// State shared by the callbacks of one attempt. The window and dialog are held weakly so that a
// pending mount does not keep them alive.
struct Connecting {
  WeakObject<GtkWindow> window;
  WeakObject<TwDialog> dialog;
  std::string address;
  std::string label;
  ConnectionRequest request;
  std::shared_ptr<WindowNetwork> network;
  ConnectedFor connected;
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
};

// The outcome reaches the dialog only while it and the window still exist.
void finish(const std::shared_ptr<Connecting>& c, std::expected<void, MountError> outcome) {
  Ref<TwDialog> dialog = c->dialog.lock();
  Ref<GtkWindow> window = c->window.lock();
  if (!dialog || !window) return;
  if (!outcome) {
    // A sign-in the person cancelled gives the dialog back as it was, with nothing to report.
    if (outcome.error().is_cancelled()) return Dialog::of(dialog.get()).end_busy_with_error("");
    return Dialog::of(dialog.get()).end_busy_with_error(outcome.error().message());
  }
  // The drive letter is added to the label only here, after the label has been validated. The last
  // argument is true when the request is not temporary.
  c->connected(window.get(), dialog.get(), c->address, label_with_drive_letter(c->label, c->request.drive_label),
               !c->request.temporary);
}

// A location that mounts may still be a file: only a folder is connected.
void check_folder(std::shared_ptr<Connecting> c) {
  Ref<GFile> file = adopt(g_file_new_for_uri(c->address.c_str()));
  // Read before the call because the last argument moves `c` away and the order in which arguments
  // are evaluated is not fixed.
  GCancellable* cancellable = c->cancellable.get();
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap-held pointer made for the call, so that it is freed on every return
        // path below.
        std::unique_ptr<std::shared_ptr<Connecting>> c(static_cast<std::shared_ptr<Connecting>*>(data));
        GError* error = nullptr;
        Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, &error));
        if (!info) return finish(*c, std::unexpected(MountError::gio(error)));
        if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_DIRECTORY)
          return finish(*c, std::unexpected(MountError(MountError::Kind::NotAFolder)));
        finish(*c, {});
      },
      new std::shared_ptr<Connecting>(std::move(c)));
}

}  // namespace

void connect_network_location(GtkWindow* window, TwDialog* dialog, const ConnectionRequest& request,
                              std::shared_ptr<WindowNetwork> network, ConnectedFor connected) {
  auto address = parse_share_address(request.address);
  if (!address) return Dialog::of(dialog).end_busy_with_error(address.error());
  // A location whose sign-out is still running is refused before the mount starts. `network` must
  // be used here, since it is moved into the shared state further down.
  if (is_signing_out(*network->sign_outs(), *address))
    return Dialog::of(dialog).end_busy_with_error(MountError(MountError::Kind::ReconnectAfterSignOut).message());
  // The title derived from the address is passed along with the typed name, and the validated
  // result becomes the label.
  auto label = validate_sidebar_label(request.display_name, network_folder_title(*address));
  if (!label) return Dialog::of(dialog).end_busy_with_error(label.error());
  auto c = std::make_shared<Connecting>(Connecting{WeakObject<GtkWindow>(window), WeakObject<TwDialog>(dialog),
                                                   *address, *label, request, std::move(network),
                                                   std::move(connected)});
  // The stop function gets its own reference to the cancellable and so need not hold the whole
  // Connecting object.
  Ref<GCancellable> stop = c->cancellable;
  Dialog::of(dialog).run_busy(translate("Connecting…"),
                              BusyTask{[c] {
                                         mount_location(
                                             c->network, c->address, c->request.different_credentials,
                                             [c](MountResult mounted) {
                                               // A failed mount goes straight to finish; the folder
                                               // test runs only on a mounted location.
                                               if (!mounted) return finish(c, std::move(mounted));
                                               check_folder(c);
                                             },
                                             c->cancellable.get());
                                       },
                                       [stop] { g_cancellable_cancel(stop.get()); }});
}

}  // namespace tw
