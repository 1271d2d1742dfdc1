/*
 * Copies one archive member into a private folder of its own as a read-only file, so that another
 * program can open it. stage_member_preview runs the whole path: it checks the name, lists the
 * archive, finds and vets the member, opens it, clears old folders and only then creates a folder
 * and writes the file. A failure while writing or sealing the copy removes it again. Finished
 * copies stay until a later staging finds their folder old enough. The folder clean-up and the
 * path joining below also serve copies and extraction.
 */
#include "tw-core/archive/preview.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {

namespace {

using Failure = std::unexpected<ArchiveError>;
Failure fail(ArchiveError::Kind kind) { return Failure(ArchiveError::of(kind)); }
Failure io_fault(IoError error) { return Failure(archive_error_from_io_failure(std::move(error))); }

int retry_fchmod(int fd, mode_t mode) {
  int rc = 0;
  do rc = ::fchmod(fd, mode);
  while (rc != 0 && errno == EINTR);
  return rc;
}

// Strictly older: an age equal to the limit does not count, nor does a stamp in the future or with
// nanoseconds out of range. From 10.9 s to 12.1 s the differences are 2 s and -0.8 s; the borrow
// below turns them into 1 s and 0.2 s.
bool older_than(const struct timespec& stamp, const struct timespec& now, std::int64_t seconds, std::int64_t nanos) {
  if (stamp.tv_nsec < 0 || stamp.tv_nsec >= 1'000'000'000) return false;
  std::int64_t gone_s = now.tv_sec - stamp.tv_sec;
  std::int64_t gone_ns = now.tv_nsec - stamp.tv_nsec;
  if (gone_ns < 0) {
    gone_ns += 1'000'000'000;
    --gone_s;
  }
  if (gone_s < 0) return false;
  return gone_s > seconds || (gone_s == seconds && gone_ns > nanos);
}

}  // namespace

std::string archive_previews_dir() {
  char* path = g_build_filename(g_get_user_runtime_dir(), "orvalend-archive-previews", nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

// stage_member_preview refuses a member whose two paths differ.
bool has_consistent_path(const ArchiveMember& member) { return member.path == member.stored_path; }

// Flags of 0x41 are refused whatever the method, and 0x01 is refused only with method number 99
// under MemberMethod::Other. Otherwise 0x01 passes, and the password is left to
// open_archive_reader. The 7z and RAR tests come first because the last test would catch them too
// and report a zip error.
std::expected<void, ArchiveError> check_member_readable(const ArchiveMember& member) {
  const bool bit0 = (member.flags & 0x01) != 0;
  const bool both = bit0 && (member.flags & 0x40) != 0;
  if (member.method == MemberMethod::SevenZip && both) return fail(ArchiveError::Kind::Encrypted7z);
  if (member.method == MemberMethod::Rar && both) return fail(ArchiveError::Kind::RarEncrypted);
  if (both || (bit0 && member.method == MemberMethod::Other && member.method_number == 99))
    return fail(ArchiveError::Kind::ZipEncryptionUnsupported);
  return {};
}

std::expected<std::string, ArchiveError> create_preview_folder(const std::string& previews_dir) {
  if (auto ok = ensure_private_folder(previews_dir); !ok)
    return Failure(ArchiveError::from_operation(NodeError::failed(ok.error().message())));
  auto token = staging_token();
  if (!token) return Failure(ArchiveError::from_operation(token.error()));
  const std::string folder = previews_dir + "/orvalend-zip-" + *token;
  // mkdir fails if the name is taken, so an existing folder is never reused. The chmod after it
  // restores owner rights that the umask may have removed.
  if (::mkdir(folder.c_str(), 0700) != 0) return io_fault(IoError::last_os_error());
  if (::chmod(folder.c_str(), 0700) != 0) return io_fault(IoError::last_os_error());
  return folder;
}

// On failure the partial file stays behind; the caller removes it with remove_staged_member.
// `expected_size` must match exactly, so a member that yields more bytes than listed fails just
// like one that ends early.
std::expected<void, ArchiveError> write_member_file(ArchiveMemberReader& reader, const std::string& file,
                                                    std::uint64_t expected_size, GCancellable* cancellable) {
  // O_EXCL makes the open fail if anything, even a link, already has this name.
  UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return io_fault(IoError::last_os_error());
  if (retry_fchmod(out.get(), 0600) != 0) return io_fault(IoError::last_os_error());
  std::vector<std::uint8_t> buffer(65'536);
  if (g_cancellable_is_cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
  std::uint64_t total = 0;
  for (;;) {
    auto n = reader.read(buffer);
    if (!n) return Failure(n.error());
    if (*n == 0) break;
    total += *n;
    // Tested before the block is written, so the file on disk stays within the limit whatever size
    // the listing gave.
    if (total > kStagedMemberLimit) return fail(ArchiveError::Kind::DecompressionLimit);
    // write may take only part of the block, so `done` moves on by what was accepted, and an
    // interrupted call is repeated from the same place.
    for (std::size_t done = 0; done < *n;) {
      const ssize_t wrote = ::write(out.get(), buffer.data() + done, *n - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return io_fault(IoError::last_os_error());
      if (wrote == 0) return io_fault(IoError::of_kind(IoErrorKind::WriteZero));
      done += static_cast<std::size_t>(wrote);
    }
    if (g_cancellable_is_cancelled(cancellable)) return fail(ArchiveError::Kind::Cancelled);
  }
  if (total != expected_size) return fail(ArchiveError::Kind::TruncatedMember);
  if (retry_fchmod(out.get(), 0400) != 0) return io_fault(IoError::last_os_error());
  // release() hands the descriptor over so that it is closed once, here, where an error that shows
  // up only on closing can still be reported.
  if (::close(out.release()) != 0) return io_fault(IoError::last_os_error());
  return {};
}

// Makes the folder writable first, because a file cannot be unlinked from a read-only one. Results
// are ignored: this runs while another error is being reported, and rmdir leaves a folder alone
// that still holds something.
void remove_staged_member(const std::string& folder, const std::string& file) {
  (void)::chmod(folder.c_str(), 0700);
  (void)::unlink(file.c_str());
  (void)::rmdir(folder.c_str());
}

namespace {

bool is_hex_digits(std::string_view text, std::size_t count) {
  return text.size() == count && std::ranges::all_of(text, [](char c) { return g_ascii_isxdigit(c) != 0; });
}

// For the second form the middle must be exactly 32 hex digits, in either case; a name with 31 or
// 33 is left alone.
bool is_copy_folder_name(std::string_view name) {
  if (name.starts_with("copy-")) return true;
  // Left over by an extraction that never finished: ".tidewell-extract-<32 hex>.part".
  constexpr std::string_view kPrefix = ".tidewell-extract-", kSuffix = ".part";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  name.remove_prefix(kPrefix.size());
  if (name.size() < kSuffix.size()) return false;
  name.remove_suffix(kSuffix.size());
  return is_hex_digits(name, 32);
}

// The age runs from the folder's modification time, which moves when entries are added or removed
// but not when a mode changes, so sealing a copy does not renew it. This is best effort: a folder
// that cannot be opened or checked is skipped without a report.
void remove_stale_folders(const std::string& folder, bool (*matches)(std::string_view), std::int64_t age_seconds,
                          std::int64_t age_nanoseconds) {
  struct timespec now{};
  // File stamps are wall-clock times, so they have to be compared with the same clock.
  clock_gettime(CLOCK_REALTIME, &now);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // From here `dir` owns `fd`, and closedir closes both. If fdopendir fails, the descriptor is
  // still ours to close.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (struct dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!g_utf8_validate_len(name.data(), name.size(), nullptr) || !matches(name)) continue;
    struct stat st{};
    // Links are not followed, so a link with a matching name fails the folder test and is skipped.
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (!older_than(st.st_mtim, now, age_seconds, age_nanoseconds)) continue;
    // A finished copy's folder is read-only: give the owner's rights back, on this very folder.
    UniqueFd inner(::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat again{};
    // The entry may have been replaced since fstatat. Equal device and inode numbers show that the
    // opened folder is the one whose age was judged; the rights are then changed through the
    // descriptor, not the name.
    if (!inner || ::fstat(inner.get(), &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino) continue;
    (void)retry_fchmod(inner.get(), 0700);
    (void)remove_tree_at(fd, entry->d_name, identity_of(again));
  }
  closedir(dir);
}

}  // namespace

// The prefix must stay the same as in create_preview_folder, or old previews would no longer be
// found.
void remove_stale_preview_folders(const std::string& folder, std::int64_t age_seconds, std::int64_t age_nanoseconds) {
  remove_stale_folders(
      folder, [](std::string_view name) { return name.starts_with("orvalend-zip-"); }, age_seconds, age_nanoseconds);
}

void remove_stale_copy_folders(const std::string& folder, std::int64_t age_seconds, std::int64_t age_nanoseconds) {
  remove_stale_folders(folder, is_copy_folder_name, age_seconds, age_nanoseconds);
}

// Creates nothing on disk. The "copy-" prefix is what lets remove_stale_copy_folders recognise the
// folder later.
std::expected<std::string, ArchiveError> new_copy_folder_name() {
  auto token = staging_token();
  if (!token) return Failure(ArchiveError::from_operation(token.error()));
  return "copy-" + *token;
}

StageResult stage_member_preview(const ArchiveAccess& access, std::string_view archive, std::string_view member,
                                 Ref<GCancellable> cancellable) {
  // The name is judged before the archive is opened, so a folder or an unsuitable type costs no
  // reading.
  if (!is_safe_member_path(member) || member.ends_with('/')) return fail(ArchiveError::Kind::NotRegularMember);
  const std::size_t slash = member.rfind('/');
  const std::string base(slash == std::string_view::npos ? member : member.substr(slash + 1));
  if (!has_preview_extension(base)) return fail(ArchiveError::Kind::UnsafePreviewType);
  auto opened = sniff_archive_kind(access.source, archive, cancellable, member);
  if (!opened) return Failure(opened.error());
  const std::vector<ArchiveMember>& members = opened->members();
  std::optional<std::size_t> index;
  // The scan goes on after a match, since with two members of the same path it would be unclear
  // which one was meant.
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].path != member) continue;
    if (index) return fail(ArchiveError::Kind::MemberMissingOrDuplicated);
    index = i;
  }
  if (!index) return fail(ArchiveError::Kind::MemberMissingOrDuplicated);
  const ArchiveMember& m = members[*index];
  if (auto readable = check_member_readable(m); !readable) return Failure(readable.error());
  if (m.method == MemberMethod::SevenZip && m.seven_zip_status == 2) return fail(ArchiveError::Kind::MethodUnsupported7z);
  if (m.method == MemberMethod::SevenZip && m.seven_zip_status == 3) return fail(ArchiveError::Kind::DecoderMemory);
  const std::uint64_t size = m.size.value_or(0);
  std::uint64_t ratio_cap = 0;
  // A compressed size of 0 counts as 1, so that an empty member does not get a cap of 0. A product
  // too large for 64 bits means no cap from the ratio, and kStagedMemberLimit still holds.
  if (__builtin_mul_overflow(std::max<std::uint64_t>(m.compressed_size, 1), kStagedRatioLimit, &ratio_cap))
    ratio_cap = UINT64_MAX;
  // The upper half holds the Unix mode. A regular file has type 0x8000, which leaves 0 under the
  // mask 0x7000; a link (0xA000) leaves 0x2000 and a folder (0x4000) leaves 0x4000, so both are
  // refused.
  const std::uint32_t mode = m.external_attributes >> 16;
  // Links and special files are never staged: only an unrecorded type or a regular file.
  if (size > kStagedMemberLimit || size > ratio_cap || (mode & 0x7000) != 0 || !has_consistent_path(m) ||
      (opened->link_targets() != nullptr && opened->link_targets()->contains(*index)))
    return fail(ArchiveError::Kind::MemberNotReadable);
  // Opened before any folder is created, so a wrong password or an unsupported method reported
  // here leaves nothing to clean up.
  auto reader = open_archive_reader(*opened, *index, access.password);
  if (!reader) return Failure(reader.error());
  remove_stale_preview_folders(access.previews_dir, kStagedPreviewAge);
  auto folder = create_preview_folder(access.previews_dir);
  if (!folder) return Failure(folder.error());
  const std::string file = *folder + "/" + base;
  if (auto written = write_member_file(*reader, file, size, cancellable.get()); !written) {
    remove_staged_member(*folder, file);
    return Failure(written.error());
  }
  // With the folder read-only too, an editor that saves by renaming cannot leave edits in a
  // copy that the clean-up removes later.
  if (::chmod(folder->c_str(), 0500) != 0) {
    // Taken before the clean-up, whose own system calls may overwrite errno.
    const IoError error = IoError::last_os_error();
    remove_staged_member(*folder, file);
    return io_fault(error);
  }
  return StagedMember{file, std::string(member)};
}

void prepare_member_preview_async(ArchiveAccess access, std::string archive, std::string member,
                                  Ref<GCancellable> cancellable, std::move_only_function<void(StageResult)> done) {
  // The lambda below moves `cancellable` away, and the order in which arguments are evaluated is
  // not fixed, so the task gets a copy made beforehand. The lambda owns its strings too, which the
  // views in stage_member_preview rely on while the task runs.
  Ref<GCancellable> watched = cancellable;
  run_archive_task<StageResult>(
      std::move(watched),
      [access = std::move(access), archive = std::move(archive), member = std::move(member),
       cancellable = std::move(cancellable)]() { return stage_member_preview(access, archive, member, cancellable); },
      std::move(done));
}

// Empty segments are dropped and exactly one slash is put between parts: "/out" or "/out/" with
// "a//b/" gives "/out/a/b". A member without any segment returns the base unchanged.
std::string member_path_under(std::string_view base, std::string_view member) {
  std::string out(base);
  while (member.ends_with('/')) member.remove_suffix(1);
  std::size_t at = 0;
  while (at <= member.size()) {
    std::size_t slash = member.find('/', at);
    if (slash == std::string_view::npos) slash = member.size();
    if (slash > at) {
      if (!out.ends_with('/')) out += '/';
      out.append(member.substr(at, slash - at));
    }
    at = slash + 1;
  }
  return out;
}

}  // namespace tw
