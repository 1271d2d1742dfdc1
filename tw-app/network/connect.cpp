#include "tw-app/network/connect.hpp"

#include <gio/gio.h>

#include <memory>

#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {
namespace {

struct Connecting {
  WeakObject<GtkWindow> window;
  Ref<TwDialog> dialog;
  ConnectionRequest request;
  std::string address;
  MountOperationFor operation_for;
  ConnectedFor connected;
  Ref<GMountOperation> operation;
};

std::string place_label(const ConnectionRequest& request) {
  std::string label = request.display_name;
  if (request.drive_label) label = label.empty() ? *request.drive_label : label + " (" + *request.drive_label + ")";
  return label;
}

void finish(std::unique_ptr<Connecting> c, GError* error) {
  Ref<GtkWindow> window = c->window.lock();
  const bool failed = error != nullptr && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED);
  finish_mount_operation(c->operation.get(), failed);
  if (failed) {
    Dialog::of(c->dialog.get()).end_busy_with_error(error->message);
    return;
  }
  Dialog::of(c->dialog.get()).close();
  if (!window) return g_debug("Failed to upgrade `window`");
  std::optional<std::string> keep_as;
  if (!c->request.temporary) keep_as = place_label(c->request);
  c->connected(window.get(), c->address, keep_as);
}

}  // namespace

void connect_network_location(GtkWindow* window, TwDialog* dialog, const ConnectionRequest& request,
                              MountOperationFor operation_for, ConnectedFor connected) {
  auto address = parse_share_address(request.address);
  if (!address) return Dialog::of(dialog).end_busy_with_error(address.error());
  auto* c = new Connecting{WeakObject<GtkWindow>(window), share(dialog), request, *address, std::move(operation_for),
                       std::move(connected)};
  Dialog::of(dialog).run_busy(translate("Connecting…"), BusyTask{[c] {
    auto file = Ref<GFile>::adopt(g_file_new_for_uri(c->address.c_str()));
    Ref<GtkWindow> parent = c->window.lock();
    c->operation = c->operation_for(parent.get(), c->address);
    g_file_mount_enclosing_volume(file.get(), G_MOUNT_MOUNT_NONE, c->operation.get(), nullptr,
                                  [](GObject* source, GAsyncResult* result, gpointer data) {
                                    std::unique_ptr<Connecting> c(static_cast<Connecting*>(data));
                                    GError* error = nullptr;
                                    g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error);
                                    finish(std::move(c), error);
                                    if (error != nullptr) g_error_free(error);
                                  },
                                  c);
  }, nullptr});
}

}  // namespace tw
