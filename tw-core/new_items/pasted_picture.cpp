#include "tw-core/new_items/pasted_picture.hpp"

#include "tw-core/format/number_text.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/new_items/templates.hpp"

namespace tw {
namespace {

std::expected<void, FileOpError> check_free_space(const GioNode& folder, std::uint64_t needed,
                                                  GCancellable* cancellable) {
  GFileInfo* info =
      g_file_query_filesystem_info(folder.file(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE, cancellable, nullptr);
  if (info == nullptr) return {};
  const bool known = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE);
  const std::uint64_t free = known ? g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE) : 0;
  g_object_unref(info);
  if (!known || free >= needed) return {};
  return std::unexpected(FileOpError::other(translate_format(
      "Not enough free space on {destination}: {needed} needed, {free} free.",
      {{"destination", location_title(Environment{}, folder.uri())},
       {"needed", format_size(needed)},
       {"free", format_size(free)}})));
}

}  // namespace

std::expected<std::string, FileOpError> write_pasted_picture(const OperationContext& context,
                                                             const std::string& folder_uri, std::string_view name,
                                                             std::span<const std::uint8_t> bytes) {
  const GioNode folder = GioNode::from_uri(folder_uri);
  if (auto space = check_free_space(folder, bytes.size(), context.cancellable.get()); !space)
    return std::unexpected(space.error());
  return create_new_file(folder_uri, name, bytes, context);
}

}  // namespace tw
