// The core of the volume commands: finding a volume again by its key and mounting it, finding
// the mount that holds a location, and disconnecting, ejecting or safely removing it. The
// callers take the lists from the volume monitor and supply the mount operation.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/network/mount_error.hpp"

namespace tw {

enum class UnmountKind : std::uint8_t { Disconnect, Eject, SafelyRemove };

// The identity a volume is chosen and found again by: its UUID, else its device file, else
// the address of its activation root, else its name.
[[nodiscard]] std::string volume_key(GVolume* volume);
[[nodiscard]] bool is_cloud_address(std::string_view address);

// The mount whose root is the location, else the innermost one that holds it: an image mounted
// from a stick is never taken for the stick.
[[nodiscard]] std::expected<Ref<GMount>, MountError> find_user_mount(const std::vector<Ref<GMount>>& mounts,
                                                                     std::string_view location, bool busy);

// Whether the address is the root of one of the mounts (GIO's file equality): what an outside
// request to disconnect, eject or safely remove may name.
[[nodiscard]] bool is_mount_root(const std::vector<Ref<GMount>>& mounts, std::string_view address);

// The address of the volume's mount root once it is mounted (a cloud volume's activation root
// when it yields no mount).
void mount_volume_by_key(const std::vector<Ref<GVolume>>& volumes, const std::string& key,
                         GMountOperation* operation,
                         std::function<void(std::expected<std::string, MountError>)> done);

// Unmounts, ejects or stops the drive of the mount; what the mount cannot do is refused
// before any question is asked.
void run_volume_action(GMount* mount, UnmountKind kind, GMountOperation* operation,
                       std::function<void(std::expected<void, MountError>)> done);

// The monitor's current lists. Its drives belong to the monitor: keep it while they are used.
[[nodiscard]] std::vector<Ref<GMount>> mounts_of(GVolumeMonitor* monitor);
[[nodiscard]] std::vector<Ref<GVolume>> volumes_of(GVolumeMonitor* monitor);

}  // namespace tw
