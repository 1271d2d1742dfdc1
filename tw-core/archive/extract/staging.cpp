/*
 * Creates private folders that hold unfinished archive work, and removes them again after a
 * failure or once the process that made them is gone. reserve_staging_folder makes one inside the
 * destination and, for a local path, keeps the parent's descriptor, the folder's identity and a
 * record on disk; the later replacement check and discard use these to act on that same folder.
 * PrivateWorkFolder needs no record, because its name carries the process id and start time and
 * its destructor removes it. Both clean-up passes compare that pair with the running processes and
 * pass over folders whose maker is still alive.
 */
#include "tw-core/archive/extract/staging.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "tw-core/archive/archive_extract.hpp"
#include "tw-core/gio_node/host_trash.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/permissions/permission_bits.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

using Failure = std::unexpected<ArchiveError>;

// The same two constants build a staging name and recognise it later. If either changes, records
// written under the old form are no longer picked up by remove_abandoned_staging_folders.
constexpr std::string_view kPrefix = ".tidewell-extract-";
constexpr std::string_view kSuffix = ".part";

// Cancellation keeps its own kind instead of being wrapped as an operation error, so a caller can
// tell a stop from a fault.
ArchiveError operation_failure(NodeError error) {
  if (error.kind == NodeError::Kind::Cancelled) return ArchiveError::of(ArchiveError::Kind::Cancelled);
  return ArchiveError::from_operation(std::move(error));
}

ArchiveError errno_error(int number) { return archive_error_from_io_failure(IoError::from_errno(number)); }

// Device and inode together name a folder independently of its path. When fstat fails the result
// is empty and errno still holds the reason, which prepare_private_folder reads.
std::optional<ItemIdentity> identity_of(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return ItemIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The visible name in place of the private one, in a failure's text.
ArchiveError rewrite(const MessageScrubber& scrubber, ArchiveError error) {
  // Only operation errors carry a nested error to scrub; the other kinds pass through unchanged.
  if (error.kind == ArchiveError::Kind::Operation && error.operation)
    error.operation = scrub_operation_error(scrubber, std::move(*error.operation));
  return error;
}

bool is_staging_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  // The length cannot wrap around: no ending of the prefix equals a beginning of the suffix, so a
  // name that passes both tests holds the two side by side, at least 18 + 5 characters. Only the
  // part between them is judged as a token.
  return is_staging_token(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
}

// The start time of a process in clock ticks since boot, which tells a reused process id apart.
std::optional<std::uint64_t> process_start_time(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name is in parentheses and may hold spaces; the fields after it are plain.
  const std::size_t close = line.rfind(')');
  // The search runs from the right because the command name may itself contain a closing
  // parenthesis.
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // The first field after the parenthesis is number 3 of the stat line, so the loop reads twenty
  // fields and leaves number 22, the start time, in `field`.
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return std::nullopt;
  std::uint64_t ticks = 0;
  if (std::from_chars(field.data(), field.data() + field.size(), ticks).ec != std::errc{}) return std::nullopt;
  return ticks;
}

// Guards the string below. It is not recursive, so code that holds it must not call
// staging_records_dir.
std::mutex& records_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& records_override() {
  static std::string folder;
  return folder;
}

// Notes the staging folder before anything is written into it; a failure to note it only
// loses the clean-up after a kill.
std::string write_record(const StagingFolder& staging) {
  // The record takes the staging folder's own name, so the clean-up learns the folder's name from
  // the file name and its place from the text. The text is three lines, for example "4211 98765",
  // "2049 131" and "/home/user/Downloads": process id and start time, device and inode, parent
  // path. Every failure returns an empty string, which drop_record takes as nothing to remove.
  const std::string folder = staging_records_dir();
  if (!ensure_private_folder(folder)) return {};
  const std::string path = folder + "/" + staging.name;
  // O_EXCL makes an existing record an error instead of overwriting it.
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return {};
  const long pid = static_cast<long>(::getpid());
  const std::string text = std::to_string(pid) + " " + std::to_string(process_start_time(pid).value_or(0)) + "\n" +
                           std::to_string(staging.identity->device) + " " + std::to_string(staging.identity->inode) +
                           "\n" + staging.parent_path + "\n";
  const bool written = ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The close comes first in the condition so that it runs even after a short write. release()
  // gives up ownership, which keeps the destructor from closing the descriptor a second time. A
  // partial record is deleted, not left for the clean-up to parse.
  if (::close(file.release()) != 0 || !written) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

void drop_record(StagingFolder& staging) {
  if (!staging.record.empty()) ::unlink(staging.record.c_str());
  // Clearing the path makes a second call harmless.
  staging.record.clear();
}

}  // namespace

std::expected<std::string, ArchiveError> archive_staging_token() {
  auto token = staging_token();
  if (!token)
    return Failure(ArchiveError::from_operation(NodeError::failed(translate_format(
        "Could not reserve a private staging name. {error}", {{"error", token.error().message()}}))));
  return std::move(*token);
}

std::expected<std::string, ArchiveError> extract_staging_name() {
  auto token = archive_staging_token();
  if (!token) return Failure(token.error());
  return std::string(kPrefix) + *token + std::string(kSuffix);
}

std::expected<StagingFolder, ArchiveError> reserve_staging_folder(const ItemRef& destination,
                                                                  const std::string& folder_name, bool refuse_links,
                                                                  GCancellable* cancellable) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable))
    return Failure(ArchiveError::of(ArchiveError::Kind::Cancelled));
  auto name = extract_staging_name();
  if (!name) return Failure(name.error());
  StagingFolder staging{destination.child(*name), std::nullopt, {{}, {}}, {}, {}, {}, {}, {}};
  staging.name = std::move(*name);
  // With refuse_links the rewriter is also given the destination's own name; otherwise it knows
  // just the staging name and the visible folder name.
  staging.rewriter = refuse_links
                         ? StagingNameRewriter::with_two_names(staging.name, folder_name, destination.item_name())
                         : StagingNameRewriter(staging.name, folder_name);
  // Both tests must pass: an item may have a local path without counting as local, and then it
  // takes the GIO route below, with no held parent, identity or record.
  if (const auto path = destination.local_path(); path && destination.is_local_path()) {
    // Made and opened relative to the destination held open: one folder throughout.
    staging.parent = UniqueFd(::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!staging.parent) return Failure(rewrite(staging.rewriter, errno_error(errno)));
    staging.parent_path = *path;
    if (::mkdirat(staging.parent.get(), staging.name.c_str(), 0700) != 0)
      return Failure(rewrite(staging.rewriter, errno_error(errno)));
    auto prepared = prepare_private_folder(staging.folder, staging.parent.get(), &staging.root);
    if (!prepared) {
      staging.root.reset();
      // Made a moment ago and not open: removed only while it is still an empty folder.
      (void)::unlinkat(staging.parent.get(), staging.name.c_str(), AT_REMOVEDIR);
      return Failure(rewrite(staging.rewriter, operation_failure(std::move(prepared.error()))));
    }
    staging.identity = *prepared;
    // The identity has to be set before this call, since write_record dereferences it. An empty
    // result is accepted and the extraction goes on without a record.
    staging.record = write_record(staging);
    return staging;
  }
  if (auto made = staging.folder.make_directory(cancellable); !made)
    return Failure(rewrite(staging.rewriter, operation_failure(std::move(made.error()))));
  auto prepared = prepare_private_folder(staging.folder);
  if (!prepared) return Failure(discard_staging(staging, operation_failure(std::move(prepared.error()))));
  staging.identity = *prepared;
  return staging;
}

// Gives the folder owner-only access and returns its identity. A local folder is opened, relative
// to `parent` when one is given, and the descriptor is handed over through `opened` if the caller
// wants it. Other locations succeed with an empty identity, so success alone does not mean that an
// identity is known.
NodeResult<std::optional<ItemIdentity>> prepare_private_folder(const ItemRef& folder, int parent,
                                                               UniqueFd* opened) {
  if (const auto path = folder.local_path(); path && folder.is_local_path()) {
    auto open = open_folder_no_follow(parent, parent == AT_FDCWD ? *path : folder.file_name(), 0700);
    if (!open) return std::unexpected(io_error_user_text(open.error()));
    const auto identity = identity_of(open->get());
    if (!identity) return std::unexpected(node_error_from_errno(errno));
    if (opened != nullptr) *opened = std::move(*open);
    return identity;
  }
  // Of the non-local locations, only admin ones get an explicit mode here.
  if (g_file_has_uri_scheme(folder.file(), "admin")) {
    GError* error = nullptr;
    if (!g_file_set_attribute_uint32(folder.file(), G_FILE_ATTRIBUTE_UNIX_MODE, 0700,
                                     G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error))
      return std::unexpected(io_error_from_glib(error));
  }
  return std::optional<ItemIdentity>();
}

std::expected<UniqueFd, IoError> open_folder_no_follow(int parent, const std::string& name, std::uint32_t mode) {
  UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return std::unexpected(IoError::last_os_error());
  // The mode is set through the open descriptor, so it lands on the folder just opened even if the
  // name is moved or replaced in between.
  if (auto moded = set_mode_fd(folder.get(), mode); !moded) return std::unexpected(moded.error());
  return folder;
}

std::expected<void, ArchiveError> check_not_replaced_and_set_mode(const StagingFolder& staging,
                                                                  const std::string& shown_path, std::uint32_t mode) {
  // Without a held parent there is nothing to compare against: the call reports success and leaves
  // the mode alone.
  if (!staging.parent) return {};
  // Reopened without following a link: a folder or link swapped in meanwhile is not ours.
  UniqueFd again(
      ::openat(staging.parent.get(), staging.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const auto now = again ? identity_of(again.get()) : std::nullopt;
  // The test for an empty `now` is needed on its own, because two empty optionals compare equal
  // and a failed reopening could otherwise pass as a match.
  if (!now || now != staging.identity)
    return Failure(ArchiveError::from_operation(NodeError::failed(
        translate_format("{path} was replaced while it was being extracted.", {{"path", shown_path}}))));
  if (auto moded = set_mode_fd(again.get(), mode); !moded) return Failure(archive_error_from_io_failure(moded.error()));
  return {};
}

void forget_staging_record(StagingFolder& staging) { drop_record(staging); }

// Returns the original failure when the folder is gone, or that failure wrapped with the
// leftover's address and the removal error when it is not. The names are rewritten first, so both
// results carry the visible name.
ArchiveError discard_staging(StagingFolder& staging, ArchiveError failure) {
  failure = rewrite(staging.rewriter, std::move(failure));
  staging.root.reset();
  // Only our own staging folder goes, through the destination held open: a folder swapped in
  // for it is left alone.
  NodeResult<void> removed;
  if (staging.parent) {
    TreeDeletion deletion;
    // The recorded identity goes along with the deletion, which lets it tell our folder from
    // another one under the same name.
    deletion.expected = staging.identity;
    removed = delete_entry_at(deletion, staging.parent.get(), staging.name, staging.parent_path + "/" + staging.name);
  } else {
    removed = remove_tree_if_same(staging.folder, staging.identity);
  }
  // A folder that has already vanished counts as removed. In the remaining case the record stays
  // on disk, so a later clean-up pass can try again.
  if (removed || is_confirmed_gone(staging.folder, removed.error())) {
    drop_record(staging);
    return failure;
  }
  return ArchiveError::left_behind(ArchiveError::Kind::ExtractionLeftovers, std::move(failure), staging.folder.uri(),
                                   removed.error());
}

std::string staging_records_dir() {
  std::lock_guard lock(records_mutex());
  if (!records_override().empty()) return records_override();
  GLibPtr<char> path{g_build_filename(g_get_user_state_dir(), "tidewell", "extracting", nullptr)};
  return path.get();
}

// An empty string brings back the default folder under the user's state directory.
void set_staging_records_dir_for_tests(std::string folder) {
  std::lock_guard lock(records_mutex());
  records_override() = std::move(folder);
}

void remove_abandoned_staging_folders(const std::string& records_dir) {
  DIR* dir = ::opendir(records_dir.c_str());
  if (dir == nullptr) return;
  // Names are gathered before any work starts, so records are not unlinked while the directory is
  // still being read.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (is_staging_name(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string record = records_dir + "/" + name;
    std::ifstream in(record);
    long pid = 0;
    std::uint64_t started = 0;
    ItemIdentity identity;
    std::string parent;
    in >> pid >> started >> identity.device >> identity.inode;
    // Extraction with >> stops before the newline that follows the inode. It must be skipped, or
    // getline would return an empty parent.
    in.ignore(1);
    // A record that is cut short, or whose parent is not an absolute path, is passed over and left
    // in place.
    if (!in || !std::getline(in, parent) || parent.empty() || parent.front() != '/') continue;
    // Still running (the same process, not a reused id): its extraction goes on.
    if (pid == static_cast<long>(::getpid()) || process_start_time(pid) == started) continue;
    UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
      // With the parent gone there is nothing left to clean, so the record goes too. Other errors,
      // such as a denied permission, may pass, and the record is kept for another run.
      if (errno == ENOENT || errno == ENOTDIR) ::unlink(record.c_str());
      continue;
    }
    // Three outcomes follow. A directory with the recorded identity is removed and its record
    // dropped; if that removal fails, the record stays; anything else under the name is left alone
    // and just the record is dropped.
    struct stat st{};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) ::unlink(record.c_str());
      continue;
    }
    // Anything else under the name now is not ours to remove.
    if (S_ISDIR(st.st_mode) && identity_of(st) == identity && !remove_tree_at(folder.get(), name, identity)) continue;
    ::unlink(record.c_str());
  }
}

namespace {

constexpr std::string_view kWorkPrefix = "tidewell-";

// Shared by make and remove_abandoned_work_folders, so that an empty parent means the same
// temporary folder to both.
std::string work_parent(const std::string& parent) { return parent.empty() ? std::string(g_get_tmp_dir()) : parent; }

// "<role>-<pid>-<start>-XXXXXX" after the prefix: the process that made the folder, or none.
std::optional<std::pair<long, std::uint64_t>> work_folder_owner(std::string_view name) {
  if (!name.starts_with(kWorkPrefix)) return std::nullopt;
  name.remove_prefix(kWorkPrefix.size());
  // Folders made with a role outside this list are not recognised, and the clean-up leaves them
  // alone.
  for (const std::string_view role : {"extract-", "compress-"}) {
    if (!name.starts_with(role)) continue;
    name.remove_prefix(role.size());
    long pid = 0;
    std::uint64_t started = 0;
    auto [after_pid, pid_error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The end of the name is tested before the character after the digits is read.
    if (pid_error != std::errc{} || pid <= 0 || after_pid == name.data() + name.size() || *after_pid != '-')
      return std::nullopt;
    const char* end = name.data() + name.size();
    auto [after_start, start_error] = std::from_chars(after_pid + 1, end, started);
    // What remains must be a dash and the six characters filled in by mkdtemp, seven in all.
    // "tidewell-extract-4211-98765-a1B2c3" gives 4211 and 98765, with "-a1B2c3" left over.
    if (start_error != std::errc{} || end - after_start != 7 || *after_start != '-') return std::nullopt;
    return std::pair{pid, started};
  }
  return std::nullopt;
}

}  // namespace

std::expected<PrivateWorkFolder, std::string> PrivateWorkFolder::make(std::string_view role, const std::string& parent) {
  const long pid = static_cast<long>(::getpid());
  PrivateWorkFolder folder;
  folder.parent_ = work_parent(parent);
  std::string templ = folder.parent_ + "/" + std::string(kWorkPrefix) + std::string(role) + "-" + std::to_string(pid) +
                      "-" + std::to_string(process_start_time(pid).value_or(0)) + "-XXXXXX";
  // mkdtemp replaces the six X characters in place and creates the folder with mode 0700, so
  // `templ` holds the real path afterwards.
  if (::mkdtemp(templ.data()) == nullptr) return std::unexpected(io_error_user_text(IoError::last_os_error()).message());
  folder.path_ = templ;
  // Skips the parent and its slash: for "/tmp" the name starts at index 5.
  folder.name_ = templ.substr(folder.parent_.size() + 1);
  struct stat st{};
  if (::lstat(templ.c_str(), &st) == 0) folder.identity_ = identity_of(st);
  return folder;
}

PrivateWorkFolder::PrivateWorkFolder(PrivateWorkFolder&& other) noexcept
    : parent_(std::move(other.parent_)), name_(std::move(other.name_)), path_(std::move(other.path_)),
      identity_(other.identity_) {
  // A moved-from string has unspecified content, so it is cleared explicitly. The destructor takes
  // an empty path as owning nothing, and without this both objects could try to remove the folder.
  other.path_.clear();
}

PrivateWorkFolder::~PrivateWorkFolder() {
  if (path_.empty()) return;
  UniqueFd parent(::open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Removal goes by name and identity within the reopened parent. A destructor has no way to
  // report a failure, so the result is dropped.
  if (parent) (void)remove_tree_at(parent.get(), name_, identity_);
}

void remove_abandoned_work_folders(const std::string& parent) {
  UniqueFd folder(::open(work_parent(parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return;
  // closedir also closes the descriptor behind the stream, so the stream gets a duplicate and
  // `folder` stays open for the calls below.
  DIR* dir = ::fdopendir(::dup(folder.get()));
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (work_folder_owner(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    // The dereference holds because the list contains only names that this same function has
    // already accepted.
    const auto [pid, started] = *work_folder_owner(name);
    // Still running (the same process, not a reused id): its job goes on.
    if (pid == static_cast<long>(::getpid()) || process_start_time(pid) == started) continue;
    struct stat st{};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // The temporary folder may be shared, so entries of other users are skipped, as is anything
    // that is not a real directory.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    (void)remove_tree_at(folder.get(), name, identity_of(st));
  }
}

// A NotFound error is not enough by itself: the parent is listed, and the item counts as gone only
// if its name is absent there. An item without a parent is queried a second time instead.
bool is_confirmed_gone(const GioNode& item, const NodeError& failure) {
  if (failure.kind != NodeError::Kind::NotFound) return false;
  const auto parent = item.parent();
  if (!parent) {
    auto again = item.query_state(nullptr);
    return !again && again.error().kind == NodeError::Kind::NotFound;
  }
  // Listed by name only: an entry that cannot be queried is still there.
  auto children = list_children(parent->file(), G_FILE_ATTRIBUTE_STANDARD_NAME, nullptr);
  // A failed listing proves nothing, so the item is treated as still present.
  if (!children) return false;
  const std::string name = item.file_name();
  return std::ranges::none_of(*children, [&](const ListedChild& child) {
    GLibPtr<char> base{g_file_get_basename(child.file.get())};
    return base && name == base.get();
  });
}

}  // namespace tw
