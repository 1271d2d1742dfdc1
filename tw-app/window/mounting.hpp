// The one mount step of the window: a network location mounted with the window's sign-in
// prompts; and the mount-first pattern, which probes an address, mounts it only when GIO says
// it is not mounted, and then carries on with the command.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "tw-core/network/mount_error.hpp"

namespace tw {

class BrowserWindow;

using MountResult = std::expected<void, MountError>;

// Mounts the volume that holds the address. An existing mount is success, unless fresh
// credentials were asked for (then the other user's mount is in the way). `done` runs on the
// main context, also after the window is gone; a cancel of `cancellable` ends the GIO call.
void mount_location(BrowserWindow& window, const std::string& address, bool fresh_credentials,
                    std::function<void(MountResult)> done, GCancellable* cancellable = nullptr);

// Whether a command on the address may have to mount it first: SMB, server and cloud schemes.
[[nodiscard]] bool may_need_mount(std::string_view address);

// Runs `then` with the window once the address can be used: at once for other schemes, after
// a probe for the remote ones, and after a mount when the probe says it is not mounted. A
// failed mount shows its sentence in the toast (a cancelled one nothing) and `then` never runs;
// nor does it when the window has gone meanwhile.
void mount_first(BrowserWindow& window, std::string address, std::function<void(BrowserWindow&)> then);

}  // namespace tw
