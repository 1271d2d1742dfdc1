// How the running program was installed; only a Debian package with its tools can be updated
// in place.
#pragma once

#include <cstdint>

namespace tw {

enum class Installation : std::uint8_t { DebianPackage, DebianPackageWithoutTools, Flatpak, OtherPackage, Unpackaged };

}  // namespace tw
