// Display names of cloud-drive addresses, whose paths are opaque identifiers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The name remembered for a "google-drive://" address (one trailing "/" ignored), or nothing.
[[nodiscard]] std::optional<std::string> mount_for_path_cached(std::string_view address);
// Filled by the cloud-drive listing; other addresses are ignored.
void remember_cloud_display_name(std::string_view address, std::string_view name);

}  // namespace tw
