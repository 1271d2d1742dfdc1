// Turning passwordless update installation on or off through the privileged helper, one
// administrator approval either way; the settings row shows what the system then says.
#pragma once

#include <functional>

#include "tw-core/update/passwordless.hpp"

namespace tw {

// Runs the helper without blocking the main context. `done` gets whether the attempt failed
// (a dismissed or refused approval is no failure) and the state read from the system after it.
void set_passwordless_installation(const PasswordlessSupport& support, bool enable,
                                   std::function<void(bool failed, bool enabled)> done);

}  // namespace tw
