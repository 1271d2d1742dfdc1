/*
 * Takes a snapshot of an item at a URI with one blocking GIO query, turning its times into
 * nanoseconds; a failed query yields no item, and the reason is dropped.
 */
#include "tw-core/transfer/made_item.hpp"

#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

constexpr const char* kFacts =
    "standard::type,standard::size,time::modified,time::modified-nsec,unix::device,unix::inode";

}  // namespace

std::int64_t file_time_ns(GFileInfo* info, const char* seconds, const char* nsec) {
  const auto whole = static_cast<std::int64_t>(g_file_info_get_attribute_uint64(info, seconds));
  // A missing attribute reads as 0 in GIO. 5 seconds and 20 nanoseconds give 5,000,000,020.
  return whole * 1'000'000'000 + g_file_info_get_attribute_uint32(info, nsec);
}

std::optional<MadeItem> read_made_item(const std::string& uri, GCancellable* cancellable) {
  const Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  // Taken before the item is read: a change after this moment shows in its times.
  const std::int64_t taken = g_get_real_time() * 1000;
  GFileInfo* info = g_file_query_info(file.get(), kFacts, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                      cancellable, nullptr);
  if (info == nullptr) return std::nullopt;
  const Ref<GFileInfo> held = adopt(info);
  MadeItem made;
  made.uri = uri;
  made.folder = g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
  made.size = static_cast<std::uint64_t>(g_file_info_get_size(info));
  made.modified_ns = file_time_ns(info, G_FILE_ATTRIBUTE_TIME_MODIFIED,
                                 G_FILE_ATTRIBUTE_TIME_MODIFIED_NSEC);
  // The inode's presence decides for both numbers: without it device and inode stay unset rather
  // than 0, so that a comparison does not mistake 0 for a real inode.
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_UNIX_INODE)) {
    made.device = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_UNIX_DEVICE);
    made.inode = g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_UNIX_INODE);
  }
  made.taken_ns = taken;
  return made;
}

}  // namespace tw
