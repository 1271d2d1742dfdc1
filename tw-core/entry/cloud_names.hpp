// Display names of cloud-drive addresses, whose paths are opaque identifiers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The name remembered for a "google-drive://" address (one trailing "/" ignored), or nothing.
[[nodiscard]] std::optional<std::string> mount_for_path_cached(std::string_view address);
// Filled by the cloud-drive listing; other addresses are ignored.
void remember_cloud_display_name(std::string_view address, std::string_view name);
// Whether the text begins "google-drive://" (ASCII case ignored).
[[nodiscard]] bool is_google_drive_address(std::string_view address);
// From the address upward, the google-drive addresses whose names are not known yet; the drive's
// root is never among them.
[[nodiscard]] std::vector<std::string> uncached_cloud_ancestors(std::string_view address);

}  // namespace tw
