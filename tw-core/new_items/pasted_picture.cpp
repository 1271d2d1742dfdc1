/*
 * Compares a picture's size with the free space of the destination's file system, then hands the
 * bytes to create_new_file, which checks the name and address, asks the write guard and finds a
 * free name. The space check runs first, so a lack of room is reported before the other refusals.
 */
#include "tw-core/new_items/pasted_picture.hpp"

#include "tw-core/format/number_text.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/new_items/templates.hpp"
#include "tw-core/transfer/limits.hpp"

namespace tw {
std::expected<void, FileOpError> ensure_free_space(const GioNode& destination, std::uint64_t needed,
                                                   GCancellable* cancellable) {
  GFileInfo* info = g_file_query_filesystem_info(destination.file(), "filesystem::type,filesystem::free", cancellable,
                                                 nullptr);
  // Without facts the content is written: a paste is never refused for lack of them.
  if (info == nullptr) return {};
  const bool known = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE);
  const std::uint64_t free = known ? g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE) : 0;
  g_object_unref(info);
  // The figure counts only when the file system gave one: taken as 0, a missing attribute would
  // refuse every picture with content. A picture that needs exactly the free bytes passes.
  if (!known || needed <= free) return {};
  return std::unexpected(
      FileOpError::other(no_space_failure(needed, free, destination.item_name()).message()));
}

std::expected<std::string, FileOpError> write_pasted_picture(const OperationContext& context,
                                                             const std::string& folder_uri, std::string_view name,
                                                             std::span<const std::uint8_t> bytes) {
  const GioNode folder = GioNode::from_uri(folder_uri);
  if (auto space = ensure_free_space(folder, bytes.size(), context.cancellable.get()); !space)
    return std::unexpected(space.error());
  return create_new_file(folder_uri, name, bytes, context);
}

}  // namespace tw
