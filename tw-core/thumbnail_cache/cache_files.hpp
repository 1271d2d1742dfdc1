// The file side of the shared freedesktop thumbnail cache: folder layout and names, the four size
// classes, reading and validating cache files, failure records, the hashes a class folder holds,
// GIO's thumbnail attributes and atomic writes. Everything blocks on the file system except the
// name computations; no shared state.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tw-core/thumbnail_cache/png_text.hpp"

namespace tw {

enum class ThumbnailSizeClass : std::uint8_t { Normal = 0, Large = 1, XLarge = 2, XXLarge = 3 };
inline constexpr ThumbnailSizeClass kThumbnailSizeClasses[] = {ThumbnailSizeClass::Normal, ThumbnailSizeClass::Large,
                                                               ThumbnailSizeClass::XLarge, ThumbnailSizeClass::XXLarge};

[[nodiscard]] ThumbnailSizeClass size_class_for_pixels(std::int64_t pixel_size);
[[nodiscard]] const char* size_class_folder(ThumbnailSizeClass size_class);
[[nodiscard]] int size_class_pixels(ThumbnailSizeClass size_class);

using ThumbnailHash = unsigned __int128;
struct ThumbnailHashHasher {
  std::size_t operator()(ThumbnailHash h) const {
    return std::hash<std::uint64_t>()(std::uint64_t(h) ^ std::uint64_t(h >> 64) * 0x9E3779B97F4A7C15ull);
  }
};
using ThumbnailHashSet = std::unordered_set<ThumbnailHash, ThumbnailHashHasher>;

// The lower-case MD5 of the URI's bytes, 32 characters; empty when GLib gives no digest.
[[nodiscard]] std::string thumbnail_uri_hash(std::string_view uri);
// Exactly 32 hexadecimal digits, either case.
[[nodiscard]] std::optional<ThumbnailHash> parse_thumbnail_hash(std::string_view text);
[[nodiscard]] std::optional<ThumbnailHash> thumbnail_uri_key(std::string_view uri);

[[nodiscard]] std::string cached_thumbnail_path(std::string_view cache, std::string_view uri,
                                                ThumbnailSizeClass size_class);
[[nodiscard]] std::string failure_folder(std::string_view cache, std::string_view name);
[[nodiscard]] std::string failure_record_path(std::string_view cache, std::string_view uri);
// The class named by the path's parent folder, or none.
[[nodiscard]] std::optional<ThumbnailSizeClass> thumbnail_class_of_path(std::string_view path);

inline constexpr std::size_t kCacheFileLimit = 16 * 1024 * 1024;
// A regular file of at most 16 MiB, opened without following a final link and without blocking.
[[nodiscard]] std::optional<Bytes> read_small_regular_file(const std::string& path);
[[nodiscard]] bool thumbnail_text_matches(const ThumbnailPngText& text, const ThumbnailSubject& subject);

struct FoundThumbnail {
  std::string path;
  Bytes bytes;
  ThumbnailSizeClass size_class;
};
// The requested class and every larger one, smallest first; the first file whose text matches.
[[nodiscard]] std::optional<FoundThumbnail> find_valid_cached_thumbnail(std::string_view cache,
                                                                        const ThumbnailSubject& subject,
                                                                        ThumbnailSizeClass size_class);
[[nodiscard]] bool has_failure_record(std::string_view cache, const ThumbnailSubject& subject,
                                      const std::vector<std::string>& folder_names);
[[nodiscard]] std::expected<std::string, std::string> write_failure_record(std::string_view cache,
                                                                           const ThumbnailSubject& subject);
// Through a private temporary name and a rename: the target is untouched or complete. Missing
// folders are made with mode 0700, the file with 0600.
[[nodiscard]] std::expected<void, std::string> write_cache_file_atomically(const std::string& path,
                                                                           std::span<const std::uint8_t> bytes);
// The hashes of the class folder's "<32 hex digits>.png" names; empty when it cannot be listed.
[[nodiscard]] ThumbnailHashSet cached_hashes_in_class(std::string_view cache, ThumbnailSizeClass size_class);

struct GioThumbnailState {
  enum class Kind { Usable, Failed, Missing } kind = Kind::Missing;
  std::string path;
};
// For an info queried with "thumbnail::path,thumbnail::is-valid,thumbnail::failed".
[[nodiscard]] GioThumbnailState gio_thumbnail_state(GFileInfo* info, ThumbnailSizeClass wanted);

}  // namespace tw
