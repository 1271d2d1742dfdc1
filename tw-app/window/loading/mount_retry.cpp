#include "tw-app/window/loading/mount_retry.hpp"

#include <gio/gio.h>

#include <memory>

#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/window/loading/network_error.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

namespace {

struct Retry {
  Ref<GMountOperation> operation;
  std::string address;
  std::function<void(std::optional<std::string>)> done;
};

void mounted(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Retry> retry(static_cast<Retry*>(data));
  GError* error = nullptr;
  const bool ok = g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error) ||
                  g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED);
  finish_mount_operation(retry->operation.get(), !ok);
  if (error != nullptr) {
    if (!ok) g_debug("Mounting %s: %s", retry->address.c_str(), error->message);
    g_error_free(error);
  }
  if (!ok) return retry->done(std::nullopt);
  resolve_sftp_home(retry->address, std::move(retry->done));
}

void mount_found(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Retry> retry(static_cast<Retry*>(data));
  GError* error = nullptr;
  if (GMount* mount = g_file_find_enclosing_mount_finish(G_FILE(source), result, &error)) {
    g_object_unref(mount);
    finish_mount_operation(retry->operation.get(), true);
    return retry->done(std::nullopt);
  }
  g_clear_error(&error);
  GMountOperation* operation = retry->operation.get();
  g_file_mount_enclosing_volume(G_FILE(source), G_MOUNT_MOUNT_NONE, operation, nullptr, mounted, retry.release());
}

}  // namespace

void mount_and_retry(Ref<GMountOperation> operation, std::string address, std::function<void(std::optional<std::string>)> done) {
  // Only shares, servers and cloud places are mounted; every other place is gone to as it is.
  const auto scheme = address_scheme(address);
  const SchemeKind kind = scheme ? location_scheme_kind(scheme->scheme) : SchemeKind::Other;
  if (kind != SchemeKind::Smb && kind != SchemeKind::Server && kind != SchemeKind::Cloud) {
    finish_mount_operation(operation.get(), true);
    return done(std::nullopt);
  }
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  g_file_find_enclosing_mount_async(file.get(), G_PRIORITY_DEFAULT, nullptr, mount_found,
                                    new Retry{std::move(operation), std::move(address), std::move(done)});
}

}  // namespace tw
