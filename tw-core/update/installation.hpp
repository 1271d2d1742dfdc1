// How the running program was installed, found from where its executable lies; only the
// Debian package with the tools installation needs can be updated in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tw {

enum class Installation : std::uint8_t { DebianPackage, DebianPackageWithoutTools, Flatpak, OtherPackage, Unpackaged };

// Every fixed path is looked up under `root` ("/" outside tests). Never fails: a path that
// cannot be examined fails its test.
[[nodiscard]] Installation detect_installation(const std::filesystem::path& executable,
                                               const std::filesystem::path& root);

// The privileged update helper of the Debian package, when it is an executable regular file.
[[nodiscard]] std::optional<std::filesystem::path> install_helper_path(Installation installation,
                                                                       const std::filesystem::path& root);

}  // namespace tw
