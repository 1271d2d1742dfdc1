#include "tw-core/window_pages/volume_root.hpp"

namespace tw {

namespace {

std::string_view without_slash(std::string_view address) {
  if (address.ends_with('/')) address.remove_suffix(1);
  return address;
}

}  // namespace

bool is_volume_root(std::string_view address, std::span<const std::string> drive_roots) {
  const std::string_view bare = without_slash(address);
  if (bare.empty()) return false;
  if (bare == "file://") return true;
  for (const std::string& root : drive_roots)
    if (!root.empty() && without_slash(root) == bare) return true;
  return false;
}

}  // namespace tw
