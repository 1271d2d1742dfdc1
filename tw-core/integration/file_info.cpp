/*
 * Turns what GIO reports about a file into the program's own values. The small readers return
 * nullopt where an attribute tells nothing, and read_entry_meta uses them to fill an EntryMeta.
 * classify_folder works from values its caller has already read and decides where an item leads
 * and which folder class it has. query_entry_for_address goes the whole way from an address to an
 * Entry: it normalises, queries GIO and hands back the entry or an error. No state is kept between
 * calls.
 */
#include "tw-core/integration/file_info.hpp"

#include "tw-core/location/address.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

using location_detail::make_valid_utf8;

// Takes digits of either case and gives -1 for any other character, so a caller has to check both
// digits before combining them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The text is copied because GIO's pointer belongs to info. An attribute that is not of the string
// type reads as null and so also ends as nullopt.
std::optional<std::string> file_info_string(GFileInfo* info, const char* attribute) {
  if (!g_file_info_has_attribute(info, attribute)) return std::nullopt;
  const char* value = g_file_info_get_attribute_string(info, attribute);
  // An empty text tells nothing either.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Three answers: nullopt means the attribute was not reported, which is different from a reported
// false.
std::optional<bool> file_info_flag(GFileInfo* info, const char* attribute) {
  if (!g_file_info_has_attribute(info, attribute)) return std::nullopt;
  return g_file_info_get_attribute_boolean(info, attribute) != FALSE;
}

// GIO's time attributes are unsigned 64-bit seconds. An attribute of another type would read as 0
// here, not as nullopt.
std::optional<std::int64_t> file_info_time(GFileInfo* info, const char* attribute) {
  if (!g_file_info_has_attribute(info, attribute)) return std::nullopt;
  return static_cast<std::int64_t>(g_file_info_get_attribute_uint64(info, attribute));
}

std::optional<std::string> file_info_attribute_text(GFileInfo* info, const char* attribute) {
  switch (g_file_info_get_attribute_type(info, attribute)) {
    case G_FILE_ATTRIBUTE_TYPE_STRING:
      return file_info_string(info, attribute);
    case G_FILE_ATTRIBUTE_TYPE_BYTE_STRING: {
      // GIO's text form escapes every byte it cannot print, a backslash included, so undoing
      // the escape gives the bytes back exactly; the raw bytes may hold "\x41" themselves.
      gchar* text = g_file_info_get_attribute_as_string(info, attribute);
      if (text == nullptr) return std::nullopt;
      const std::string held(text);
      g_free(text);
      std::string_view escaped(held);
      std::string out;
      out.reserve(escaped.size());
      for (std::size_t i = 0; i < escaped.size(); ++i) {
        // For the five characters a\xff, i is 1 at the backslash, i + 3 = 4 is still inside, and
        // 15 * 16 + 15 gives the byte 255. Decoded bytes are not scanned again: a raw "\x41"
        // arrives as "\x5cx41", the first four characters become a backslash, and "x41" is copied
        // as it stands.
        if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x') {
          int hi = hex_value(escaped[i + 2]);
          int lo = hex_value(escaped[i + 3]);
          if (hi >= 0 && lo >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 3;
            continue;
          }
        }
        out.push_back(escaped[i]);
      }
      if (out.empty()) return std::nullopt;
      return out;
    }
    // A missing attribute has the invalid type and lands here too, along with numbers, flags and
    // objects.
    default:
      return std::nullopt;
  }
}

// The braces below fill target, is_virtual, can_operate and folder_class in that order. The
// is_virtual argument decides for plain kinds, while a Shortcut or Mountable is reported as
// virtual whatever was passed.
FolderClassification classify_folder(const std::optional<std::string>& content_type,
                                      const std::optional<std::string>& target_uri,
                                      std::string_view address, EntryKind kind,
                                      bool is_virtual) {
  const bool directory_type = content_type && *content_type == "inode/directory";
  std::optional<std::string> normalised;
  bool target_failed = false;
  if ((kind == EntryKind::Mountable || kind == EntryKind::Shortcut) && target_uri &&
      !target_uri->empty()) {
    // Keeps two cases apart: a target that is given but cannot be normalised sets target_failed,
    // while an absent or empty one leaves both variables untouched. The Mountable case treats them
    // differently.
    auto result = normalise_location(*target_uri);
    if (result && !result->empty())
      normalised = *result;
    else
      target_failed = true;
  }
  const std::string own(address);
  switch (kind) {
    case EntryKind::Directory:
      if (is_virtual) return {own, true, false, FolderClass::NetworkLocation};
      return {std::nullopt, false, true, FolderClass::FileFolder};
    case EntryKind::File:
    case EntryKind::Symlink:
      return {std::nullopt, is_virtual, !is_virtual, FolderClass::NotFolder};
    case EntryKind::Special:
      return {std::nullopt, is_virtual, false, FolderClass::NotFolder};
    case EntryKind::Unknown:
      // With the kind unknown, the content type alone decides whether this is a folder. A local
      // one is classed as a file folder but, unlike EntryKind::Directory, can_operate stays false.
      if (is_virtual && directory_type) return {own, true, false, FolderClass::NetworkLocation};
      if (!is_virtual && directory_type) return {std::nullopt, false, false, FolderClass::FileFolder};
      return {std::nullopt, is_virtual, false, FolderClass::NotFolder};
    case EntryKind::Shortcut:
      if (normalised && directory_type)
        return {normalised, true, false, FolderClass::NetworkLocation};
      return {std::nullopt, true, false, FolderClass::NotFolder};
    case EntryKind::Mountable: {
      const auto scheme = address_scheme(address);
      const bool smb = scheme && scheme->scheme == "smb";
      if (normalised && directory_type)
        return {normalised, true, false,
                smb ? FolderClass::NetworkShare : FolderClass::NetworkLocation};
      // Has to come before the smb fallback, which would otherwise answer a broken target with the
      // item's own address.
      if (target_failed) return {std::nullopt, true, false, FolderClass::NotFolder};
      if (smb) {
        if (auto parts = parse_address(address)) {
          std::string_view path = parts->path;
          while (!path.empty() && path.front() == '/') path.remove_prefix(1);
          while (!path.empty() && path.back() == '/') path.remove_suffix(1);
          if (!parts->authority.empty() && !path.empty())
            return {normalised ? normalised : std::optional<std::string>(own), true, false,
                    FolderClass::NetworkShare};
        }
      }
      return {std::nullopt, true, false, FolderClass::NotFolder};
    }
  }
  return {std::nullopt, is_virtual, false, FolderClass::NotFolder};
}

EntryMeta read_entry_meta(GFileInfo* info) {
  EntryMeta meta;
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
  // 0100644 becomes 0644.
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_UNIX_MODE))
    meta.permissions = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_UNIX_MODE) & 07777u;
  meta.created = file_info_time(info, G_FILE_ATTRIBUTE_TIME_CREATED);
  meta.accessed = file_info_time(info, G_FILE_ATTRIBUTE_TIME_ACCESS);
  meta.owner = file_info_string(info, G_FILE_ATTRIBUTE_OWNER_USER);
  meta.group = file_info_string(info, G_FILE_ATTRIBUTE_OWNER_GROUP);
  // A link target is raw bytes and need not be UTF-8, so link_target holds text made valid and may
  // differ from the bytes on disk.
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SYMLINK_TARGET)) {
    if (const char* target = g_file_info_get_attribute_byte_string(
            info, G_FILE_ATTRIBUTE_STANDARD_SYMLINK_TARGET))
      meta.link_target = make_valid_utf8(target);
  }
  // This attribute is a signed 64-bit number, so file_info_time, which reads unsigned ones, would
  // not fit.
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_RECENT_MODIFIED))
    meta.recent_used = g_file_info_get_attribute_int64(info, G_FILE_ATTRIBUTE_RECENT_MODIFIED);
  return meta;
}

std::expected<Entry, EntryQueryError> query_entry_for_address(std::string_view address, GCancellable* cancellable) {
  // A typed or stored address ("~/x", a UNC path) names its item only once it is normal.
  auto normal = normalise_location(address);
  if (!normal) return std::unexpected(EntryQueryError{normal.error(), false});
  GFile* file = g_file_new_for_uri(normal->c_str());
  GError* error = nullptr;
  // Without flags GIO follows symbolic links. The temporary attribute string lives until the call
  // returns, which is long enough for a blocking query.
  GFileInfo* info = g_file_query_info(file, entry_attributes(file).c_str(), G_FILE_QUERY_INFO_NONE,
                                      cancellable, &error);
  if (info == nullptr) {
    // Must be read before gio_error_text frees the error.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE;
    // A cancelled query has no sentence: its callers say "Operation cancelled." themselves.
    GioFailure failure = gio_error_text(error);  // frees the error
    g_object_unref(file);
    return std::unexpected(EntryQueryError{cancelled ? std::string() : failure.message(), cancelled});
  }
  Entry entry = Entry::from_file_info(file, info);
  g_object_unref(info);
  g_object_unref(file);
  return entry;
}

}  // namespace tw
