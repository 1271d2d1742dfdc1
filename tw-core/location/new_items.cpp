// Kept apart from the titles so that a program using titles only needs no snapshot code.
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

bool location_accepts_new_items(std::span<const std::string> snapshot_roots,
                                std::string_view address) {
  if (address.empty() || address.starts_with("tw-zip:")) return false;
  if (auto scheme = address_scheme(address);
      scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Cloud)
    return false;
  if (classify_location_text(address) != PageKind::Folder || is_gio_virtual_location(address) ||
      is_smb_server_address(address))
    return false;
  return !is_snapshot_address(snapshot_roots, address);
}

}  // namespace tw
