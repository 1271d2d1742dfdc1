/*
 * Adds a name to a folder's list of hidden names or takes it out, by rewriting the whole list. The
 * existing text is read and split into lines, the lines are edited in memory, and the result goes
 * to a temporary file that is renamed over the list. The folder is opened once, and the later
 * steps address files relative to that descriptor, so they keep to the same folder even if its
 * path is renamed meanwhile.
 */
#include "tw-core/properties/hidden_list.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <format>
#include <vector>

#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

std::string errno_text(int number) { return g_strerror(number); }

class Descriptor {
 public:
  // Takes ownership of fd; a negative value means there is nothing to close.
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  // The close of a written file is checked.
  int release_and_close() {
    // The member becomes -1 first, so the destructor cannot close the same number a second time.
    const int fd = std::exchange(fd_, -1);
    return close(fd);
  }

 private:
  int fd_;
};

// The lines as every reader of the list takes them.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  for_each_hidden_name(text, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

// write may take only part of the text, so the loop goes on from the count written so far; a call
// interrupted by a signal is simply repeated.
std::expected<void, std::string> write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text(errno));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> set_dot_hidden_listing(const std::string& hidden_path, std::string_view name,
                                                        bool hidden) {
  // The list holds one name per line, so a name with a line break in it would be read back as
  // several names.
  if (name.empty() || name.find_first_of("\r\n") != std::string_view::npos)
    return std::unexpected(translate("a name with a line break cannot be listed as hidden"));
  const std::size_t slash = hidden_path.rfind('/');
  // "/home/a/.hidden" gives "/home/a" and ".hidden"; a bare ".hidden" gives "."; "/.hidden" needs
  // its own case, because the text before its slash is empty.
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : hidden_path.substr(0, slash));
  const std::string base = slash == std::string::npos ? hidden_path : hidden_path.substr(slash + 1);
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return std::unexpected(errno_text(errno));

  std::string text;
  struct stat st{};
  if (fstatat(dir.get(), base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A link is read through for listing, but never replaced by a file of ours: the list it
    // leads to is left as it is.
    if (S_ISLNK(st.st_mode))
      return std::unexpected(translate("The list of hidden items is not a readable list of names."));
    // Whatever cannot be read as a short list of names is left as it is.
    auto read = read_dot_hidden_file(dir.get(), base.c_str());
    if (!read) return std::unexpected(translate("The list of hidden items is not a readable list of names."));
    text = std::move(*read);
  } else if (errno != ENOENT) {
    return std::unexpected(errno_text(errno));
  }

  std::vector<std::string> lines = split_lines(text);
  const bool listed = std::ranges::find(lines, name) != lines.end();
  // Nothing is written when the list already agrees, which includes unlisting a name from a list
  // that does not exist.
  if (listed == hidden) return {};
  // Removes duplicates of the name too, so one unlisting is enough.
  std::erase(lines, std::string(name));
  if (hidden) lines.emplace_back(name);
  // Lines of white space alone do not count as names and do not keep the file alive.
  const bool any_name = std::ranges::any_of(lines, [](const std::string& line) {
    return std::ranges::any_of(line, [](char c) { return !g_ascii_isspace(c); });
  });
  if (!any_name) {
    if (unlinkat(dir.get(), base.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(errno_text(errno));
    return {};
  }
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";

  // A random suffix, tried again when taken: another writer's file is never reused.
  std::string part;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    part = std::format("{}.tidewell-{:08x}.part", base, g_random_int());
    fd = openat(dir.get(), part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
  }
  if (fd < 0) return std::unexpected(errno_text(EEXIST));
  Descriptor out(fd);
  // The error text is made before this runs, so the unlinkat here cannot change the errno being
  // reported.
  auto fail = [&](std::string error) -> std::expected<void, std::string> {
    unlinkat(dir.get(), part.c_str(), 0);
    return std::unexpected(std::move(error));
  };
  if (auto written = write_all(out.get(), joined); !written) return fail(written.error());
  // The data is flushed before the rename, so that a crash does not leave the list's name on a
  // file whose contents never reached the disk.
  if (fsync(out.get()) != 0) return fail(errno_text(errno));
  if (out.release_and_close() != 0) return fail(errno_text(errno));
  if (renameat(dir.get(), part.c_str(), dir.get(), base.c_str()) != 0) return fail(errno_text(errno));
  return {};
}

}  // namespace tw
