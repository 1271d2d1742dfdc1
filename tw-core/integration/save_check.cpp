/*
 * Finds out whether a save would succeed by trying it: a one-byte file is created in the folder,
 * written, closed and deleted again. Errors are sorted into a few SaveCheck results.
 * save_target_check builds on that test and then looks for an existing target, while
 * file_writable_check only asks about permission.
 */
#include "tw-core/integration/save_check.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace tw {

namespace {

constexpr std::string_view kTestPrefix = "tidewell-save-test-";
// Only a name that is already taken uses up a try; any other error ends the test at once.
constexpr int kNameTries = 3;

std::string test_name() {
  gchar* uuid = g_uuid_string_random();
  std::string name(kTestPrefix);
  for (const char* c = uuid; *c != '\0'; ++c)
    if (*c != '-') name += *c;
  g_free(uuid);
  return name;
}

// The write's error, or 0: a write that writes nothing is a failure of its own.
int write_one_byte(int fd) {
  for (;;) {
    const ssize_t written = write(fd, "0", 1);
    if (written == 1) return 0;
    // A signal arrived before anything was written, so the write is simply repeated.
    if (written < 0 && errno == EINTR) continue;
    return written < 0 ? errno : EIO;
  }
}

}  // namespace

SaveCheck classify_save_error(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return SaveCheck::Denied;
    case ENOSPC:
    case EDQUOT: return SaveCheck::NoSpace;
    default: return SaveCheck::Failed;
  }
}

SaveCheck save_test(const std::string& folder) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return classify_save_error(errno);
  SaveCheck result = SaveCheck::Failed;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = test_name();
    // O_EXCL makes the call fail on an existing name, so a user's file is never opened or, later,
    // deleted.
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      result = classify_save_error(errno);
      break;
    }
    int write_error = write_one_byte(fd);
    // A full disk may only show when the file is closed.
    if (close(fd) != 0 && write_error == 0) write_error = errno;
    int remove_error = 0;
    // A failed removal is tried once more, and errno then comes from the second attempt.
    if (unlinkat(dir, name.c_str(), 0) != 0 && unlinkat(dir, name.c_str(), 0) != 0) remove_error = errno;
    // The write error takes precedence over the removal error.
    if (write_error != 0) result = classify_save_error(write_error);
    else if (remove_error != 0) result = classify_save_error(remove_error);
    else result = SaveCheck::Free;
    break;
  }
  close(dir);
  return result;
}

// The folder comes first, so Exists is reported only where a file can be created. lstat makes a
// dangling link count as Exists.
SaveCheck save_target_check(const std::string& folder, const std::string& target) {
  if (SaveCheck code = save_test(folder); code != SaveCheck::Free) return code;
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0) return SaveCheck::Exists;
  return errno == ENOENT ? SaveCheck::Free : SaveCheck::Failed;
}

// Unlike save_test this writes nothing. A missing file gives Failed, not ReadOnlyFile.
SaveCheck file_writable_check(const std::string& path) {
  if (access(path.c_str(), W_OK) == 0) return SaveCheck::Free;
  return errno == EACCES || errno == EROFS || errno == EPERM ? SaveCheck::ReadOnlyFile : SaveCheck::Failed;
}

}  // namespace tw
