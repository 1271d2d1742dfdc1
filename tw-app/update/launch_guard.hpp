// The running instance publishes its identity in "runtime-info" in two steps: at start-up with
// an empty build, then complete once a worker has hashed the executable.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "tw-core/update/identity.hpp"

namespace tw {

// RuntimeIdentity::current of the version in GLib's worker pool; `done` runs on the caller's
// thread-default main context.
void compute_runtime_identity(const Version& version,
                              std::function<void(std::expected<RuntimeIdentity, IoErrorKind>)> done);

// Replaces the action's state with the complete identity (with the stamp as "executable" when
// there is one). A failed digest leaves the state as it was.
void publish_runtime_identity(const Version& version, std::optional<std::string> stamp, GSimpleAction* action);

}  // namespace tw
