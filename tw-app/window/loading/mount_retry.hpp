// Going to a place that must be mounted first (a share, a server): it is mounted, and the place
// to go to may change with it (an SFTP server's root leads to the user's home there).
// Hook: loading will own the mount step with its sign-in, its busy state and its retry of the
// listing; this least form is what opening a place needs.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "tw-core/base/gobject.hpp"

namespace tw {

// Mounts the address's place when it is not mounted yet; `done` hears another address to go
// to, or none to keep the given one (also when mounting failed: the listing tells that). Its
// sign-in questions go through `operation`.
void mount_and_retry(Ref<GMountOperation> operation, std::string address, std::function<void(std::optional<std::string>)> done);

}  // namespace tw
