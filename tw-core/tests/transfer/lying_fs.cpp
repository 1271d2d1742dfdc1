// A passthrough FUSE file system of our own that lies, to test verification against real
// storage that misreports: TW_LIE=flip flips one byte of every read of a regular file,
// TW_LIE=grow reports regular files one byte larger, TW_LIE=shift reports modification times
// ten seconds late, TW_LIE=close fails the close (flush and release) of every file opened for
// writing with EIO, as network file systems report a failed write-back, or only of files whose
// last name holds TW_LIE_NAME when that is set. Everything else passes through to the folder given
// first.
//   lying-fs BACKING MOUNTPOINT [fuse options]
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string backing;
std::string lie;
std::string lie_name;

// The handles whose close fails.
std::mutex failing_mutex;
std::set<std::uint64_t> failing;

void note_opened(const char* path, const fuse_file_info* info) {
  if (lie != "close" || (info->flags & O_ACCMODE) == O_RDONLY) return;
  // The last name only: the folders above may be staging folders with random hex names, which
  // can hold the text too.
  const std::string_view whole(path);
  const std::string_view last = whole.substr(whole.find_last_of('/') + 1);
  if (!lie_name.empty() && last.find(lie_name) == std::string_view::npos) return;
  std::lock_guard lock(failing_mutex);
  failing.insert(info->fh);
}

bool close_fails(const fuse_file_info* info) {
  std::lock_guard lock(failing_mutex);
  return failing.contains(info->fh);
}

std::string real(const char* path) { return backing + path; }

int fail() { return -errno; }

void* lying_init(fuse_conn_info*, fuse_config* config) {
  config->use_ino = 1;
  config->direct_io = 1;
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  return nullptr;
}

int lying_getattr(const char* path, struct stat* status, fuse_file_info*) {
  if (::lstat(real(path).c_str(), status) != 0) return fail();
  if (S_ISREG(status->st_mode)) {
    if (lie == "grow") status->st_size += 1;
    if (lie == "shift") status->st_mtim.tv_sec += 10;
  }
  return 0;
}

int lying_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
  DIR* listing = ::opendir(real(path).c_str());
  if (listing == nullptr) return fail();
  while (dirent* entry = ::readdir(listing)) fill(buffer, entry->d_name, nullptr, 0, FUSE_FILL_DIR_DEFAULTS);
  ::closedir(listing);
  return 0;
}

int lying_open(const char* path, fuse_file_info* info) {
  const int fd = ::open(real(path).c_str(), info->flags & ~O_NOFOLLOW);
  if (fd < 0) return fail();
  info->fh = static_cast<std::uint64_t>(fd);
  note_opened(path, info);
  return 0;
}

int lying_create(const char* path, mode_t mode, fuse_file_info* info) {
  const int fd = ::open(real(path).c_str(), info->flags, mode);
  if (fd < 0) return fail();
  info->fh = static_cast<std::uint64_t>(fd);
  note_opened(path, info);
  return 0;
}

int lying_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
  const ssize_t n = ::pread(static_cast<int>(info->fh), buffer, size, offset);
  if (n < 0) return fail();
  if (lie == "flip" && n > 0) buffer[0] ^= 0x5a;
  return static_cast<int>(n);
}

int lying_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* info) {
  const ssize_t n = ::pwrite(static_cast<int>(info->fh), buffer, size, offset);
  return n < 0 ? fail() : static_cast<int>(n);
}

// close() returns what flush answers; release comes after and its answer is not seen.
int lying_flush(const char*, fuse_file_info* info) { return close_fails(info) ? -EIO : 0; }

int lying_release(const char*, fuse_file_info* info) {
  const bool fails = close_fails(info);
  {
    std::lock_guard lock(failing_mutex);
    failing.erase(info->fh);
  }
  ::close(static_cast<int>(info->fh));
  return fails ? -EIO : 0;
}

int lying_fsync(const char*, int data_only, fuse_file_info* info) {
  const int fd = static_cast<int>(info->fh);
  return (data_only ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : fail();
}

int lying_mkdir(const char* path, mode_t mode) { return ::mkdir(real(path).c_str(), mode) == 0 ? 0 : fail(); }
int lying_unlink(const char* path) { return ::unlink(real(path).c_str()) == 0 ? 0 : fail(); }
int lying_rmdir(const char* path) { return ::rmdir(real(path).c_str()) == 0 ? 0 : fail(); }
int lying_symlink(const char* to, const char* path) {
  return ::symlink(to, real(path).c_str()) == 0 ? 0 : fail();
}
int lying_readlink(const char* path, char* buffer, size_t size) {
  const ssize_t n = ::readlink(real(path).c_str(), buffer, size - 1);
  if (n < 0) return fail();
  buffer[n] = '\0';
  return 0;
}
int lying_rename(const char* from, const char* to, unsigned int flags) {
  return ::renameat2(AT_FDCWD, real(from).c_str(), AT_FDCWD, real(to).c_str(), flags) == 0 ? 0 : fail();
}
int lying_chmod(const char* path, mode_t mode, fuse_file_info*) {
  return ::chmod(real(path).c_str(), mode) == 0 ? 0 : fail();
}
int lying_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
  return ::lchown(real(path).c_str(), uid, gid) == 0 ? 0 : fail();
}
int lying_truncate(const char* path, off_t size, fuse_file_info*) {
  return ::truncate(real(path).c_str(), size) == 0 ? 0 : fail();
}
int lying_utimens(const char* path, const struct timespec times[2], fuse_file_info*) {
  return ::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}
int lying_statfs(const char*, struct statvfs* status) {
  return ::statvfs(backing.c_str(), status) == 0 ? 0 : fail();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  backing = argv[1];
  if (const char* mode = std::getenv("TW_LIE")) lie = mode;
  if (const char* name = std::getenv("TW_LIE_NAME")) lie_name = name;
  fuse_operations operations{};
  operations.init = lying_init;
  operations.getattr = lying_getattr;
  operations.readdir = lying_readdir;
  operations.open = lying_open;
  operations.create = lying_create;
  operations.read = lying_read;
  operations.write = lying_write;
  operations.flush = lying_flush;
  operations.release = lying_release;
  operations.fsync = lying_fsync;
  operations.mkdir = lying_mkdir;
  operations.unlink = lying_unlink;
  operations.rmdir = lying_rmdir;
  operations.symlink = lying_symlink;
  operations.readlink = lying_readlink;
  operations.rename = lying_rename;
  operations.chmod = lying_chmod;
  operations.chown = lying_chown;
  operations.truncate = lying_truncate;
  operations.utimens = lying_utimens;
  operations.statfs = lying_statfs;
  // fuse_main wants: program, mount point, options.
  std::vector<char*> args = {argv[0], argv[2]};
  for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
  return fuse_main(static_cast<int>(args.size()), args.data(), &operations, nullptr);
}
