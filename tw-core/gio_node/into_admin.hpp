// Administrator locations: the `admin` scheme of GVfs shows a local folder with the
// administrator's rights. GVfs cannot copy between its own back ends and this one, so files
// and links are streamed into such a location here.
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

#include "tw-core/gio_node/item_node.hpp"

namespace tw {

[[nodiscard]] bool admin_backend_available();
// "admin:///etc" gives "file:///etc"; any other text comes back unchanged.
[[nodiscard]] std::string admin_uri_as_file_uri(std::string_view address);
[[nodiscard]] NodeResult<std::string> path_to_admin_uri(const std::string& path);
[[nodiscard]] bool is_copy_into_admin(const ItemNode& source, GFile* destination);

// Streams a file or makes a link at `destination`; never replaces. The copy's mode never
// carries write rights for others nor the set-id and sticky bits. A copy stopped half-way
// leaves its partial file for the caller to remove.
[[nodiscard]] NodeResult<void> copy_into_admin(const ItemNode& source, GFile* destination,
                                               GCancellable* cancellable,
                                               const CopyProgressCallback& progress);
// Modification time and mode (masked with 0755) of `source` onto `destination`; failures are
// ignored, the copy stands without them.
void copy_times_and_mode(GFile* destination, GFileInfo* source, GCancellable* cancellable);

}  // namespace tw
