// The one mount step of the window: a network location mounted with the window's sign-in
// prompts; and the mount-first pattern, which probes an address, mounts it only when GIO says
// it is not mounted, and then carries on with the command.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <memory>

#include "tw-app/network/window_network.hpp"

namespace tw {

class BrowserWindow;

// The window's network state, which its mounts share.
[[nodiscard]] std::shared_ptr<WindowNetwork> window_network(BrowserWindow& window);

// Whether a command on the address may have to mount it first: SMB, server and cloud schemes.
[[nodiscard]] bool may_need_mount(std::string_view address);

// Looks the address up (following links) and calls `done` with the window and the failure,
// none when the item is there; nothing when the window has gone meanwhile.
void probe_address(BrowserWindow& window, std::string address, std::function<void(BrowserWindow&, GError*)> done);

// Runs `then` with the window once the address can be used: at once for other schemes, after
// a probe for the remote ones, and after a mount when the probe says it is not mounted. A
// failed mount shows its sentence in the toast (a cancelled one nothing) and `then` never runs;
// nor does it when the window has gone meanwhile.
void mount_first(BrowserWindow& window, std::string address, std::function<void(BrowserWindow&)> then);

}  // namespace tw
