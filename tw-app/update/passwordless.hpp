// Turning passwordless update installation on or off through the privileged helper, one
// administrator approval either way; the settings row shows what the system then says.
#pragma once

#include <functional>
#include <optional>

#include "tw-core/update/passwordless.hpp"

namespace tw {

// The running program's support, found on first need and kept for the process; none: the
// settings page shows no row. Blocking only the first time (a few file checks).
[[nodiscard]] const std::optional<PasswordlessSupport>& running_passwordless_support();

// Runs the helper without blocking the main context. `done` gets whether the attempt failed
// (a dismissed or refused approval is no failure) and the state read from the system after it.
void set_passwordless_installation(const PasswordlessSupport& support, bool enable,
                                   std::function<void(bool failed, bool enabled)> done);

}  // namespace tw
