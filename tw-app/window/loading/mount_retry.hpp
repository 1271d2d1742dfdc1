// Going to a place that must be mounted first (a share, a server): it is mounted, and the place
// to go to may change with it (an SFTP server's root leads to the user's home there).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include <memory>

#include "tw-app/network/window_network.hpp"

namespace tw {

// Mounts the address's place when it is not mounted yet; `done` hears another address to go
// to, or none to keep the given one (also when mounting failed: the listing tells that). Its
// sign-in questions go through the window's prompts.
void mount_and_retry(std::shared_ptr<WindowNetwork> network, std::string address,
                     std::function<void(std::optional<std::string>)> done);

}  // namespace tw
