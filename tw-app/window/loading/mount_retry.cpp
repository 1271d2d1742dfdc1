/*
 * Asks GIO whether the address already lies in a mount and, when it does not, mounts it through
 * the window's network. The request travels as one heap-allocated Retry from that lookup to the
 * mount and then to the SFTP home lookup. An existing mount and a failed one both end in done with
 * no new address.
 */
#include "tw-app/window/loading/mount_retry.hpp"

#include <gio/gio.h>

#include <memory>

#include "tw-app/window/loading/network_error.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

namespace {

struct Retry {
  std::shared_ptr<WindowNetwork> network;
  std::string address;
  std::function<void(std::optional<std::string>)> done;
};

void mount_found(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Retry> retry(static_cast<Retry*>(data));
  GError* error = nullptr;
  if (GMount* mount = g_file_find_enclosing_mount_finish(G_FILE(source), result, &error)) {
    g_object_unref(mount);
    return retry->done(std::nullopt);
  }
  g_clear_error(&error);
  // Both are copied out before the call, because the lambda argument moves retry away and the
  // order in which arguments are evaluated is not fixed.
  std::shared_ptr<WindowNetwork> network = retry->network;
  const std::string address = retry->address;
  mount_location(std::move(network), address, false, [retry = std::shared_ptr<Retry>(std::move(retry))](MountResult mounted) {
    if (!mounted) {
      g_debug("Mounting %s: %s", retry->address.c_str(), mounted.error().message().c_str());
      return retry->done(std::nullopt);
    }
    resolve_sftp_home(retry->address, std::move(retry->done));
  });
}

}  // namespace

void mount_and_retry(std::shared_ptr<WindowNetwork> network, std::string address,
                     std::function<void(std::optional<std::string>)> done) {
  // Only shares, servers and cloud places are mounted; every other place is gone to as it is.
  const auto scheme = address_scheme(address);
  // An address without a readable scheme counts as Other, so done runs before this function
  // returns.
  const SchemeKind kind = scheme ? location_scheme_kind(scheme->scheme) : SchemeKind::Other;
  if (kind != SchemeKind::Smb && kind != SchemeKind::Server && kind != SchemeKind::Cloud) return done(std::nullopt);
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  g_file_find_enclosing_mount_async(file.get(), G_PRIORITY_DEFAULT, nullptr, mount_found,
                                    new Retry{std::move(network), std::move(address), std::move(done)});
}

}  // namespace tw
