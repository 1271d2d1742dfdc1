/*
 * Names, fills and clears the key folders of a cache. A caller feeds KeyHash with what the content
 * depends on and takes hex() as the folder name, writes into partial_folder, then lets
 * settle_key_folder move the result into place. cache_folder_lock keeps threads apart during this,
 * and the process id in the temporary name keeps processes apart.
 */
#include "tw-core/icon_files/key_folders.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

namespace tw {

namespace fs = std::filesystem;

// No length or separator is mixed in: "ab" then "c" hashes like "a" then "bc".
void KeyHash::bytes(std::string_view text) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
}

// `width` may be at most 8, because a shift by 64 bits or more is undefined.
void KeyHash::number(std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    hash ^= std::uint8_t(value >> (8 * i));
    hash *= 0x100000001b3ULL;
  }
}

void KeyHash::file_state(const struct stat& st) {
  number(std::uint64_t(st.st_size), 8);
  number(std::uint64_t(st.st_mtim.tv_sec), 8);
  number(std::uint64_t(st.st_mtim.tv_nsec), 8);
  number(std::uint64_t(st.st_ino), 8);
  number(std::uint64_t(st.st_dev), 8);
}

std::string KeyHash::hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 0; i < 16; ++i) out[std::size_t(15 - i)] = kDigits[(hash >> (4 * i)) & 0xF];
  return out;
}

bool is_key_name(std::string_view name, bool any_case) {
  return name.size() == 16 && std::ranges::all_of(name, [any_case](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (any_case && c >= 'A' && c <= 'F');
         });
}

bool write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes, bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that interrupts the write before any byte is taken is no failure; a short write
    // just goes round the loop again.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += std::size_t(n);
  }
  if (ok && sync) ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

void remove_stale_key_folders(const fs::path& cache, const std::set<std::string>& keep, bool any_case) {
  std::error_code ec;
  fs::directory_iterator it(cache, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    std::error_code kind_error;
    // is_directory follows links, so links are ruled out first. Names starting with ".partial-"
    // are no key names, which leaves folders still being filled alone.
    if (!is_key_name(name, any_case) || keep.contains(name) || it->is_symlink(kind_error) ||
        !it->is_directory(kind_error))
      continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

std::mutex& cache_folder_lock(const fs::path& cache) {
  static std::mutex guard;
  static std::map<fs::path, std::unique_ptr<std::mutex>> locks;
  std::lock_guard hold(guard);
  // Normalising makes "a/./b" and "a/b" share a lock; links are not resolved. Entries are never
  // erased, so the returned reference stays valid.
  auto& lock = locks[cache.lexically_normal()];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

fs::path partial_folder(const fs::path& cache, const std::string& key) {
  return cache / (".partial-" + key + "-" + std::to_string(getpid()));
}

bool settle_key_folder(const fs::path& partial, const fs::path& key_folder, bool filled) {
  // rename cannot replace a folder that has files in it, so a key folder completed earlier by
  // another process wins and this copy is dropped.
  if (filled && ::rename(partial.c_str(), key_folder.c_str()) == 0) return true;
  std::error_code ignored;
  fs::remove_all(partial, ignored);
  return fs::exists(key_folder / "index", ignored);
}

}  // namespace tw
