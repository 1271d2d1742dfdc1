// Readers of GIO file information shared by the listers, and the folder class of an item.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/entry/entry.hpp"

namespace tw {

[[nodiscard]] std::optional<std::string> file_info_string(GFileInfo* info, const char* attribute);
[[nodiscard]] std::optional<bool> file_info_flag(GFileInfo* info, const char* attribute);
[[nodiscard]] std::optional<std::int64_t> file_info_time(GFileInfo* info, const char* attribute);
// String attributes as they are; byte strings with GIO's \xNN escapes turned back into bytes.
[[nodiscard]] std::optional<std::string> file_info_attribute_text(GFileInfo* info,
                                                                  const char* attribute);

struct FolderClassification {
  std::optional<std::string> target;
  bool is_virtual = false;
  bool can_operate = false;
  FolderClass folder_class = FolderClass::NotFolder;
};

[[nodiscard]] FolderClassification classify_folder(const std::optional<std::string>& content_type,
                                                   const std::optional<std::string>& target_uri,
                                                   std::string_view address, EntryKind kind,
                                                   bool is_virtual);

[[nodiscard]] EntryMeta read_entry_meta(GFileInfo* info);

struct EntryQueryError {
  std::string text;
  bool cancelled = false;
};
// Blocking: the entry of one address read through GIO; the cancellable stops a slow query.
[[nodiscard]] std::expected<Entry, EntryQueryError> query_entry_for_address(std::string_view address,
                                                                           GCancellable* cancellable);

}  // namespace tw
