// The cache layout shared by the icon and glyph imports: key folders named by a 64-bit FNV-1a
// hash of what they were made from, filled under a temporary name and renamed into place, and
// removed once no import names them any more.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace tw {

struct KeyHash {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  void bytes(std::string_view text);
  void number(std::uint64_t value, int width);  // little-endian, `width` bytes
  // Size, modification time (seconds, nanoseconds), inode and device, 64 bits each.
  void file_state(const struct stat& st);
  [[nodiscard]] std::string hex() const;  // 16 lower-case digits
};

// Exactly 16 hexadecimal digits (lower case only unless `any_case`).
[[nodiscard]] bool is_key_name(std::string_view name, bool any_case);
// Creates `path` (never through a link, never an existing file) and writes all of `bytes`.
[[nodiscard]] bool write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, bool sync);
[[nodiscard]] inline std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
// Removes every key folder of `cache` but those in `keep`; links and other files stay.
void remove_stale_key_folders(const std::filesystem::path& cache, const std::set<std::string>& keep, bool any_case);
// One import at a time per cache folder within the process: two would share a temporary name.
[[nodiscard]] std::mutex& cache_folder_lock(const std::filesystem::path& cache);
// The temporary name of a key folder being filled by this process.
[[nodiscard]] std::filesystem::path partial_folder(const std::filesystem::path& cache, const std::string& key);
// Renames a filled temporary folder into place; on failure removes it and answers whether
// another process completed the key folder (its "index" exists).
[[nodiscard]] bool settle_key_folder(const std::filesystem::path& partial, const std::filesystem::path& key_folder,
                                     bool filled);

}  // namespace tw
