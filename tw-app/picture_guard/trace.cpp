#include "tw-app/picture_guard/trace.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <format>
#include <mutex>
#include <string>

namespace tw {

namespace {

std::mutex trace_lock;

// The trace names the user's files: created 0600, never through a link, only a regular file
// of ours, and one made earlier becomes private too.
int open_trace() {
  const char* path = g_getenv("TW_THUMBNAIL_TRACE");
  if (path == nullptr || *path == '\0') return -1;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

int trace_fd() {
  static const int fd = open_trace();
  return fd;
}

}  // namespace

bool picture_trace_on() { return trace_fd() >= 0; }

void picture_trace(std::string_view event, std::string_view detail) {
  int fd = trace_fd();
  if (fd < 0) return;
  std::string line = std::format("{} {} {}\n", g_get_monotonic_time(), event, detail);
  std::lock_guard lock(trace_lock);
  const char* at = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace tw
