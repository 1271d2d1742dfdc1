#include "tw-core/network/mount_places.hpp"

#include <gio/gio.h>

namespace tw {

namespace {

bool within(const char* root, const char* address) {
  GFile* r = g_file_new_for_uri(root);
  GFile* a = g_file_new_for_uri(address);
  const bool inside = g_file_equal(r, a) || g_file_has_prefix(a, r);
  g_object_unref(a);
  g_object_unref(r);
  return inside;
}

}  // namespace

bool location_within(std::string_view root, std::string_view address) {
  if (root.empty() || address.empty()) return false;
  return within(std::string(root).c_str(), std::string(address).c_str());
}

bool busy_drives_contains(std::span<const std::string> busy, std::string_view root) {
  for (const std::string& drive : busy)
    if (location_within(drive, root) || location_within(root, drive)) return true;
  return false;
}

std::string service_shown_name(const DiscoveredService& service) {
  return service.name.empty() ? service.address : service.name;
}

}  // namespace tw
