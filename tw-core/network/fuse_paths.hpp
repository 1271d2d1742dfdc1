// Paths inside GVfs's FUSE folder mapped back to the network locations they stand for, so that
// a path another program hands over is shown as the share it belongs to.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The runtime folder's "gvfs".
[[nodiscard]] std::string gvfs_fuse_folder();

// A "file://" location inside the FUSE folder as its network location; any other text unchanged.
[[nodiscard]] std::string network_location_of_fuse_path(const std::string& location);
// Only for a FUSE folder that is a real folder of the user's own.
[[nodiscard]] std::optional<std::string> fuse_path_to_uri(std::string_view path, std::string_view fuse_folder);

// The looser mapping of remembered dialog folders.
struct FuseMapping {
  enum class Kind { NotFuse, Uri, Refused };
  Kind kind = Kind::NotFuse;
  std::string uri;
  bool operator==(const FuseMapping&) const = default;
};
[[nodiscard]] FuseMapping dialog_fuse_path_to_uri(std::string_view path, std::string_view fuse_folder);

// Each text normalised and mapped back from the FUSE folder; texts that normalise to nothing are
// left out, and the first refusal ends the list.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> normalise_locations(
    const std::vector<std::string>& texts);

}  // namespace tw
