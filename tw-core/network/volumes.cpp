/*
 * Finds volumes and mounts in lists the caller passes in and starts GIO's asynchronous mount,
 * unmount, eject and drive stop on them. Synchronous lookups return std::expected; the two
 * operations report through a done callback, which runs before the call returns when the request
 * is refused or the volume is already mounted, and otherwise from GIO's completion callback. The
 * callback travels through GIO as a heap-allocated std::function in the user data pointer, and the
 * completion callback takes it back and frees it. GLib strings and objects are wrapped as soon as
 * they are received, so early returns release them.
 */
#include "tw-core/network/volumes.hpp"

#include <algorithm>

#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

namespace {

// Takes ownership of a GLib string: copies it, then frees the original. Null becomes an empty
// string, which volume_key relies on to move on to its next source.
std::string owned_text(char* owned) {
  std::string out = owned != nullptr ? owned : "";
  g_free(owned);
  return out;
}

// A mount's root wins. Without a mount, the activation root counts just for cloud addresses; for
// other volumes it yields NoMountForVolume.
std::expected<std::string, MountError> mounted_location(GVolume* volume) {
  if (auto mount = adopt(g_volume_get_mount(volume))) {
    auto root = adopt(g_mount_get_root(mount.get()));
    return owned_text(g_file_get_uri(root.get()));
  }
  if (auto root = adopt(g_volume_get_activation_root(volume))) {
    std::string uri = owned_text(g_file_get_uri(root.get()));
    if (is_cloud_address(uri)) return uri;
  }
  return std::unexpected(MountError(MountError::Kind::NoMountForVolume));
}

// GAsyncReadyCallback is a plain function pointer and can't capture, so the matching finish call
// is passed as the type Finish and the callback as data.
template <typename Finish>
GAsyncReadyCallback finisher() {
  return +[](GObject* source, GAsyncResult* result, gpointer data) {
    // Owns the callback again from here, so it is freed on both the success and the error path
    // after it has run.
    std::unique_ptr<std::function<void(std::expected<void, MountError>)>> done(
        static_cast<std::function<void(std::expected<void, MountError>)>*>(data));
    GError* error = nullptr;
    if (Finish{}(source, result, &error)) return (*done)({});
    (*done)(std::unexpected(MountError::gio(error)));
  };
}

}  // namespace

// mount_volume_by_key compares against this text, so changing the order of the sources changes
// which key a volume has. The last source, the name, need not be unique.
std::string volume_key(GVolume* volume) {
  if (std::string uuid = owned_text(g_volume_get_uuid(volume)); !uuid.empty()) return uuid;
  if (std::string device = owned_text(g_volume_get_identifier(volume, G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE));
      !device.empty())
    return device;
  if (auto root = adopt(g_volume_get_activation_root(volume)))
    if (std::string address = owned_text(g_file_get_uri(root.get())); !address.empty()) return address;
  return owned_text(g_volume_get_name(volume));
}

// Text without a scheme is not a cloud address.
bool is_cloud_address(std::string_view address) {
  const auto scheme = address_scheme(address);
  return scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Cloud;
}

// Busy is refused first, before the location is even parsed. The returned reference keeps the
// mount alive independently of the list.
std::expected<Ref<GMount>, MountError> find_user_mount(const std::vector<Ref<GMount>>& mounts,
                                                       std::string_view location, bool busy) {
  if (busy) return std::unexpected(MountError(MountError::Kind::OperationRunning));
  auto normal = normalise_location(location);
  if (!normal) return std::unexpected(MountError::message_text(normal.error()));
  auto wanted = adopt(g_file_new_for_uri(normal->c_str()));
  Ref<GMount> found;
  Ref<GFile> found_root;
  for (const auto& mount : mounts) {
    auto root = adopt(g_mount_get_root(mount.get()));
    // An exact root ends the search at once; g_file_has_prefix is false for equal files, so the
    // test below would miss it.
    if (g_file_equal(root.get(), wanted.get())) return mount;
    if (!g_file_has_prefix(wanted.get(), root.get())) continue;
    // With roots /media/stick and /media/stick/image and a wanted file inside image, image
    // replaces stick because it lies below it. In the reverse order stick is skipped here, so the
    // result doesn't depend on list order.
    if (found_root && !g_file_has_prefix(root.get(), found_root.get())) continue;  // an outer one
    found = mount;
    found_root = std::move(root);
  }
  if (!found) return std::unexpected(MountError(MountError::Kind::NoUserMount));
  return found;
}

// Unlike find_user_mount, a folder inside a mount doesn't count, and an address that can't be
// normalised is simply false.
bool is_mount_root(const std::vector<Ref<GMount>>& mounts, std::string_view address) {
  auto normal = normalise_location(address);
  if (!normal) return false;
  auto wanted = adopt(g_file_new_for_uri(normal->c_str()));
  return std::ranges::any_of(mounts, [&](const Ref<GMount>& mount) {
    auto root = adopt(g_mount_get_root(mount.get()));
    return bool(g_file_equal(root.get(), wanted.get()));
  });
}

// When two volumes share a key, the first in the list is taken.
void mount_volume_by_key(const std::vector<Ref<GVolume>>& volumes, const std::string& key,
                         GMountOperation* operation,
                         std::function<void(std::expected<std::string, MountError>)> done) {
  Ref<GVolume> found;
  for (const auto& volume : volumes)
    if (volume_key(volume.get()) == key) {
      found = volume;
      break;
    }
  if (!found) return done(std::unexpected(MountError(MountError::Kind::VolumeGone)));
  // Already mounted: done runs synchronously with the existing location, and the mount operation
  // isn't used.
  if (auto mount = adopt(g_volume_get_mount(found.get()))) return done(mounted_location(found.get()));
  using Done = std::function<void(std::expected<std::string, MountError>)>;
  g_volume_mount(found.get(), G_MOUNT_MOUNT_NONE, operation, nullptr,
                 +[](GObject* source, GAsyncResult* result, gpointer data) {
                   // The volume comes from source, since the reference held in found is dropped
                   // when the outer function returns. Its location is read after the finish call
                   // has succeeded.
                   std::unique_ptr<Done> finish(static_cast<Done*>(data));
                   GError* error = nullptr;
                   if (!g_volume_mount_finish(G_VOLUME(source), result, &error))
                     return (*finish)(std::unexpected(MountError::gio(error)));
                   (*finish)(mounted_location(G_VOLUME(source)));
                 },
                 new Done(std::move(done)));
}

// Each case checks the capability first and calls done synchronously on refusal. After that, done
// runs once from finisher with the finish function that belongs to the started call.
void run_volume_action(GMount* mount, UnmountKind kind, GMountOperation* operation,
                       std::function<void(std::expected<void, MountError>)> done) {
  using Done = std::function<void(std::expected<void, MountError>)>;
  // No force flag, so a mount that is still in use can make the operation fail.
  constexpr auto kFlags = G_MOUNT_UNMOUNT_NONE;
  switch (kind) {
    case UnmountKind::Disconnect: {
      if (!g_mount_can_unmount(mount)) return done(std::unexpected(MountError(MountError::Kind::UnmountRefused)));
      struct F {
        bool operator()(GObject* s, GAsyncResult* r, GError** e) const {
          return g_mount_unmount_with_operation_finish(G_MOUNT(s), r, e);
        }
      };
      return g_mount_unmount_with_operation(mount, kFlags, operation, nullptr, finisher<F>(), new Done(std::move(done)));
    }
    case UnmountKind::Eject: {
      if (!g_mount_can_eject(mount)) return done(std::unexpected(MountError(MountError::Kind::NotEjectable)));
      struct F {
        bool operator()(GObject* s, GAsyncResult* r, GError** e) const {
          return g_mount_eject_with_operation_finish(G_MOUNT(s), r, e);
        }
      };
      return g_mount_eject_with_operation(mount, kFlags, operation, nullptr, finisher<F>(), new Done(std::move(done)));
    }
    case UnmountKind::SafelyRemove: {
      // Stopping acts on the drive behind the mount, and a mount may have none. The source object
      // in the callback is therefore the drive, not the mount.
      auto drive = adopt(g_mount_get_drive(mount));
      if (!drive || !g_drive_can_stop(drive.get()))
        return done(std::unexpected(MountError(MountError::Kind::NotRemovable)));
      struct F {
        bool operator()(GObject* s, GAsyncResult* r, GError** e) const { return g_drive_stop_finish(G_DRIVE(s), r, e); }
      };
      return g_drive_stop(drive.get(), kFlags, operation, nullptr, finisher<F>(), new Done(std::move(done)));
    }
  }
}

std::vector<Ref<GMount>> mounts_of(GVolumeMonitor* monitor) {
  std::vector<Ref<GMount>> out;
  if (monitor == nullptr) return out;  // one not made yet knows none
  GList* mounts = g_volume_monitor_get_mounts(monitor);
  // The list hands over one reference per element and adopt takes it, so afterwards just the list
  // cells are freed.
  for (GList* l = mounts; l != nullptr; l = l->next) out.push_back(adopt(G_MOUNT(l->data)));
  g_list_free(mounts);
  return out;
}

std::vector<Ref<GVolume>> volumes_of(GVolumeMonitor* monitor) {
  std::vector<Ref<GVolume>> out;
  if (monitor == nullptr) return out;
  GList* volumes = g_volume_monitor_get_volumes(monitor);
  for (GList* l = volumes; l != nullptr; l = l->next) out.push_back(adopt(G_VOLUME(l->data)));
  g_list_free(volumes);
  return out;
}

}  // namespace tw
