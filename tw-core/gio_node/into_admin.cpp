/*
 * Turns local paths into admin addresses and back into file addresses, and copies one file or link
 * into an admin location. copy_into_admin queries the source once, and that one answer chooses
 * between link and file, gives the total for progress, and supplies copy_times_and_mode with its
 * values at the end. Data passes through a single buffer from a GIO input stream to a newly
 * created output stream. Folders are refused here, so a tree has to be walked by the caller.
 */
#include "tw-core/gio_node/into_admin.hpp"

#include <algorithm>
#include <vector>

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// Also the most that is copied between two cancellation checks or two progress reports: a file of
// 600000 bytes takes at least three reads.
constexpr std::size_t kAdminCopyBuffer = 262144;

// copy_times_and_mode skips what the query did not return, so an attribute taken off this list
// would silently stop being copied.
constexpr const char* kAdminCopyAttributes =
    "standard::type,standard::size,standard::symlink-target,time::modified,time::modified-usec,"
    "unix::mode";

// Closes the output first, because closing may flush and so be the first step to show a failed
// write. That error is the one returned.
NodeResult<void> close_stream(GInputStream* in, GOutputStream* out, GCancellable* cancellable) {
  GError* error = nullptr;
  const bool closed_out = g_output_stream_close(out, cancellable, &error);
  if (!closed_out) {
    // The first error is already held, so the input is closed without an error slot, and without
    // the cancellable, which might be what stopped the output.
    g_input_stream_close(in, nullptr, nullptr);
    return std::unexpected(io_error_from_glib(error));
  }
  if (!g_input_stream_close(in, cancellable, &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

}  // namespace

bool admin_backend_available() {
  const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
  // The list ends with a null pointer. A match shows that GVfs knows the scheme, not that access
  // would be granted.
  for (; schemes != nullptr && *schemes != nullptr; ++schemes) {
    if (g_str_equal(*schemes, "admin")) return true;
  }
  return false;
}

std::string admin_uri_as_file_uri(std::string_view address) {
  if (address.starts_with("admin://")) return "file://" + std::string(address.substr(8));
  return std::string(address);
}

NodeResult<std::string> path_to_admin_uri(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    NodeError failure = NodeError::failed(error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(failure));
  }
  std::string text(uri);
  g_free(uri);
  if (text.starts_with("file://")) return "admin://" + text.substr(7);
  return "admin://" + text;
}

bool is_copy_into_admin(const ItemNode& source, GFile* destination) {
  if (!g_file_has_uri_scheme(destination, "admin")) return false;
  const std::string from = source.gfile_uri_string();
  return !(from.size() >= 6 && g_ascii_strncasecmp(from.c_str(), "admin:", 6) == 0);
}

void copy_times_and_mode(GFile* destination, GFileInfo* source, GCancellable* cancellable) {
  constexpr auto flags = G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;
  // Each attribute is set by a call of its own, so a back end that refuses one can still take the
  // others. Microseconds depend on the seconds being present, and are written as 0 if the source
  // lacks them.
  if (g_file_info_has_attribute(source, G_FILE_ATTRIBUTE_TIME_MODIFIED)) {
    (void)g_file_set_attribute_uint64(
        destination, G_FILE_ATTRIBUTE_TIME_MODIFIED,
        g_file_info_get_attribute_uint64(source, G_FILE_ATTRIBUTE_TIME_MODIFIED), flags,
        cancellable, nullptr);
    (void)g_file_set_attribute_uint32(
        destination, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC,
        g_file_info_get_attribute_uint32(source, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC), flags,
        cancellable, nullptr);
  }
  // The mask only takes bits away: 0666 becomes 0644, 04777 becomes 0755, and 0600 stays 0600.
  if (g_file_info_has_attribute(source, G_FILE_ATTRIBUTE_UNIX_MODE))
    (void)g_file_set_attribute_uint32(
        destination, G_FILE_ATTRIBUTE_UNIX_MODE,
        g_file_info_get_attribute_uint32(source, G_FILE_ATTRIBUTE_UNIX_MODE) & 0755, flags,
        cancellable, nullptr);
}

NodeResult<void> copy_into_admin(const ItemNode& source, GFile* destination,
                                 GCancellable* cancellable, const CopyProgressCallback& progress) {
  const GioNode from = as_gio_node(source);
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info(from.file(), kAdminCopyAttributes,
                                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable,
                                                &error));
  if (!info) return std::unexpected(io_error_from_glib(error));
  const GFileType type = g_file_info_get_file_type(info.get());
  // The query did not follow the link, so the link itself is made again with the same target text;
  // a relative target then resolves from the new place. Times and mode are not applied to it.
  if (type == G_FILE_TYPE_SYMBOLIC_LINK) {
    const char* target = g_file_info_get_symlink_target(info.get());
    if (!g_file_make_symbolic_link(destination, target != nullptr ? target : "", cancellable,
                                   &error))
      return std::unexpected(io_error_from_glib(error));
    return {};
  }
  if (type != G_FILE_TYPE_REGULAR)
    return std::unexpected(NodeError{
        NodeError::Kind::NotSupported,
        translate("Only files, folders and links can be copied as administrator.")});
  const goffset size = g_file_info_get_size(info.get());
  // Serves progress only; the loop below ends at the end of the stream, not at this size.
  const std::uint64_t total = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  Ref<GInputStream> in = adopt(G_INPUT_STREAM(g_file_read(from.file(), cancellable, &error)));
  if (!in) return std::unexpected(io_error_from_glib(error));
  // Creating the file private keeps its contents from other users while they are being written;
  // the source's wider mode comes only after the last byte.
  Ref<GOutputStream> out = adopt(G_OUTPUT_STREAM(
      g_file_create(destination, G_FILE_CREATE_PRIVATE, cancellable, &error)));
  if (!out) return std::unexpected(io_error_from_glib(error));
  if (progress) progress(0, total);
  std::vector<std::byte> buffer(kAdminCopyBuffer);
  std::uint64_t done = 0;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
    const gssize got = g_input_stream_read(in.get(), buffer.data(), buffer.size(), cancellable, &error);
    if (got < 0) return std::unexpected(io_error_from_glib(error));
    if (got == 0) break;
    // A read may return less than the buffer holds, so exactly `got` bytes are written, and
    // write_all carries on after short writes.
    if (!g_output_stream_write_all(out.get(), buffer.data(), static_cast<gsize>(got), nullptr,
                                   cancellable, &error))
      return std::unexpected(io_error_from_glib(error));
    done += static_cast<std::uint64_t>(got);
    // A source that grows during the copy would pass its first size: with 100 expected and 150
    // done, 150 of 150 is reported.
    if (progress) progress(done, std::max(total, done));
  }
  // Closing comes before the attributes, since a late flush could change the modification time
  // again. A failed close ends the copy as an error with no attributes set.
  if (auto closed = close_stream(in.get(), out.get(), cancellable); !closed) return closed;
  copy_times_and_mode(destination, info.get(), cancellable);
  return {};
}

}  // namespace tw
