/*
 * Opens a path only when it names a regular file, and reads a bounded number of bytes from it.
 */
#include "tw-core/preview/preview_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstring>

namespace tw {

UniqueFd open_regular_file(const std::string& path) {
  if (path.empty() || std::memchr(path.data(), '\0', path.size()) != nullptr) return {};
  struct stat before {};
  if (stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return {};
  // Without O_NONBLOCK, a named pipe put here since the stat would hold this open until a writer
  // came; the fstat below then turns it away.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return {};
  // The path may have changed between the look and the open.
  struct stat after {};
  if (fstat(fd.get(), &after) != 0 || !S_ISREG(after.st_mode)) return {};
  return fd;
}

std::optional<std::string> read_prefix(int fd, std::size_t limit) {
  std::string data;
  data.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = read(fd, data.data() + filled, limit - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // End of file: a file shorter than the limit gives only the bytes it has, an empty one an
    // empty string.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  data.resize(filled);
  return data;
}

std::string lossy_utf8(std::string_view bytes) {
  char* made = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text(made);
  g_free(made);
  return text;
}

}  // namespace tw
