#include "tw-core/new_items/pasted_picture.hpp"

#include "tw-core/format/number_text.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/new_items/new_names.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {
namespace {

// A share server lists shares, not files: a file cannot be made there.
bool names_smb_server_only(const std::string& folder) {
  if (!is_smb_location(folder)) return false;
  const auto parts = parse_address(folder);
  if (!parts) return false;
  return parts->path.find_first_not_of('/') == std::string::npos;
}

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

// The bytes under a staging name of our own in the folder, then one rename that never replaces.
// Exists when the final name was taken meanwhile; the staging file never stays behind.
std::expected<std::string, FileOpError> create_staged(const GioNode& folder, const std::string& name,
                                                      std::span<const std::uint8_t> bytes, GCancellable* cancellable) {
  gchar* uuid = g_uuid_string_random();
  const GioNode staging = folder.child(std::string(".tidewell-paste-") + uuid);
  g_free(uuid);
  GError* error = nullptr;
  GFileOutputStream* stream = g_file_create(staging.file(), G_FILE_CREATE_NONE, cancellable, &error);
  if (stream == nullptr) return std::unexpected(FileOpError::from_gio(error));
  gsize written = 0;
  const bool ok = bytes.empty() || g_output_stream_write_all(G_OUTPUT_STREAM(stream), bytes.data(), bytes.size(),
                                                             &written, cancellable, &error);
  const bool closed = g_output_stream_close(G_OUTPUT_STREAM(stream), cancellable, ok ? &error : nullptr);
  g_object_unref(stream);
  if (!ok || !closed) {
    g_file_delete(staging.file(), nullptr, nullptr);
    return std::unexpected(FileOpError::from_gio(error));
  }
  const GioNode target = folder.child(name);
  if (auto moved = staging.native_move(target, cancellable); !moved) {
    g_file_delete(staging.file(), nullptr, nullptr);
    return std::unexpected(file_op_error_from(moved.error()));
  }
  return target.uri();
}

}  // namespace

std::expected<std::string, FileOpError> write_pasted_picture(const std::string& folder_uri, std::string_view name,
                                                             std::span<const std::uint8_t> bytes,
                                                             GCancellable* cancellable) {
  const GioNode folder = GioNode::from_uri(folder_uri);
  if (auto space = check_free_space(folder, bytes.size(), cancellable); !space) return std::unexpected(space.error());
  if (names_smb_server_only(folder_uri))
    return std::unexpected(FileOpError::other(translate("Open a share before creating a file.")));
  for (int n = 1; n <= kPastedPictureNameTries; ++n) {
    const std::string attempt = numbered_new_name(name, false, n);
    if (auto valid = validate_file_name(attempt); !valid) return std::unexpected(FileOpError::other(valid.error()));
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    if (folder.child(attempt).exists(cancellable)) continue;
    auto made = create_staged(folder, attempt, bytes, cancellable);
    if (made || made.error().kind != FileOpError::Kind::Exists) return made;
  }
  return std::unexpected(FileOpError::other(
      translate_format("Too many files are called “{base_name}”. Rename some of them, then try again.",
                       {{"base_name", std::string(name)}})));
}

}  // namespace tw
