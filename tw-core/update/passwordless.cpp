/*
 * Decides from files on disk whether the password-free setting can be offered and whether it is
 * on, and builds the command that switches it. Nothing is cached, so each call looks again.
 */
#include "tw-core/update/passwordless.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tw {

std::optional<PasswordlessSupport> passwordless_support(Installation installation,
                                                        const std::optional<std::filesystem::path>& helper,
                                                        PasswordlessSupport places) {
  if (installation != Installation::DebianPackage || !helper) return std::nullopt;
  struct stat st {};
  if (::lstat(places.rule_template.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  places.helper = *helper;
  return places;
}

std::vector<std::string> passwordless_command(const PasswordlessSupport& support, bool enable) {
  return {support.pkexec.string(), support.helper.string(),
          enable ? "--enable-passwordless" : "--disable-passwordless"};
}

bool passwordless_enabled(const PasswordlessSupport& support) {
  struct stat st {};
  if (::lstat(support.rule.c_str(), &st) == 0) return S_ISREG(st.st_mode);
  // Any other failure, such as a missing rule, means off, even if a marker still says "on".
  if (errno != EACCES) return false;
  // The rules folder is closed to us: the marker the helper leaves beside the rule decides.
  const int fd = ::open(support.marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // One byte more than "on" and its line feed, so a longer file gives 4 and fails the test for 3.
  char buffer[4] = {};
  ssize_t got = -1;
  // O_NONBLOCK keeps the open from hanging on a FIFO, which is then turned away here.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do got = ::read(fd, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  return got == 3 && std::string_view(buffer, 3) == "on\n";
}

}  // namespace tw
