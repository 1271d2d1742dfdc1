/*
 * Deletes one folder tree named by its path together with its device and inode numbers, and
 * reports progress as events. The parent folder is opened by a walk that follows no links, checked
 * by path, and then walked to again to confirm that the path still leads to the same place.
 * Deletion works from the descriptor of the first walk, with the expected identity passed along.
 */
#include "tw-core/admin_delete/companion.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/ops/admin_checks.hpp"

namespace tw {

namespace {

// The whole text must be digits that fit 64 bits: an empty text, "-1", "12x" and an overflow all
// give none.
std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

NodeError not_a_plain_path() {
  return NodeError::failed(translate("Open the actual folder before deleting its contents."));
}

}  // namespace

// Accepts exactly four arguments in a fixed order: "--item", "2049:131", "--", "/srv/old" gives
// device 2049, inode 131 and that path. A second colon in the item makes the inode part fail.
std::optional<CompanionRequest> parse_companion_arguments(
    const std::vector<std::string>& arguments) {
  if (arguments.size() != 4 || arguments[0] != "--item" || arguments[2] != "--")
    return std::nullopt;
  const std::string_view item = arguments[1];
  const auto colon = item.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto device = decimal(item.substr(0, colon));
  auto inode = decimal(item.substr(colon + 1));
  if (!device || !inode || arguments[3].empty()) return std::nullopt;
  return CompanionRequest{{*device, *inode}, arguments[3]};
}

// Returns the parent's descriptor and the last name, not a descriptor of the folder itself,
// because removing an entry is done through its parent.
NodeResult<std::pair<UniqueFd, std::string>> open_companion_target(
    const CompanionRequest& request) {
  const std::string& path = request.path;
  // c_str() would end at an embedded NUL, so the path opened would differ from the one in the
  // request.
  if (!path.starts_with('/') || path.find('\0') != std::string::npos)
    return std::unexpected(not_a_plain_path());
  std::vector<std::string> parts;
  // Repeated and trailing slashes leave empty parts that are dropped, so "/srv//old/" gives srv
  // and old. Dot names are refused and not resolved.
  for (std::string_view rest = path; !rest.empty();) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "." || part == "..") return std::unexpected(not_a_plain_path());
    if (!part.empty()) parts.emplace_back(part);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  if (parts.empty())
    return std::unexpected(NodeError::failed(translate("Filesystem roots cannot be deleted.")));
  UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return std::unexpected(node_error_from_errno(errno));
  // Every folder on the way is entered without following a link: a link anywhere in the path
  // stops here instead of leading root elsewhere.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    UniqueFd next(::openat(folder.get(), parts[i].c_str(),
                           O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return std::unexpected(node_error_from_errno(errno));
    folder = std::move(next);
  }
  struct stat status{};
  // Not following a link matters for the last name too: a link put in the folder's place is seen
  // as a link and fails the directory test.
  if (::fstatat(folder.get(), parts.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(node_error_from_errno(errno));
  if (!S_ISDIR(status.st_mode) || identity_of(status) != request.identity)
    return std::unexpected(NodeError::failed(
        translate("The folder changed during deletion. Remaining items were left in place.")));
  return std::pair{std::move(folder), parts.back()};
}

NodeResult<void> refuse_user_controlled_mount(const std::string& folder,
                                              const std::vector<MountRecord>& mounts,
                                              const std::optional<UserMountFacts>& facts) {
  // Tables of user mounts that exist but cannot be read vouch for nothing either.
  if (!facts) return std::unexpected(removable_path_note(folder));
  const MountRecord* holder = nullptr;
  // Looks for the deepest mount that holds the folder: for /home/a, /home wins over /. On equal
  // length the later record wins, because a later mount on the same point covers the earlier one.
  for (const MountRecord& mount : mounts)
    if (path_is_within(mount.mount_point, folder) &&
        (holder == nullptr || mount.mount_point.size() >= holder->mount_point.size()))
      holder = &mount;
  // Without a mount table nothing can be vouched for.
  if (holder == nullptr || is_user_controlled_mount(*facts, *holder))
    return std::unexpected(removable_path_note(folder));
  return {};
}

NodeResult<void> companion_admin_check(const std::string& folder) {
  auto context = path_safety_note(folder);
  if (!context) return std::unexpected(context.error());
  auto resolved = resolve_admin_target_folder(*context, folder);
  if (!resolved) return std::unexpected(resolved.error());
  // The walk entered no link, so the checked folder must be the very one that was walked.
  if (*resolved != folder && *resolved + "/" != folder && *resolved != folder + "/")
    return std::unexpected(not_a_plain_path());
  auto mounts = read_mountinfo();
  if (!mounts) return std::unexpected(removable_path_note(folder));
  return refuse_user_controlled_mount(folder, *mounts, user_mount_facts("/"));
}

// A refusal can come only before the deletion starts. After that the run ends with either
// Cancelled or Done.
void run_companion(const CompanionRun& run, const CompanionRequest& request) {
  auto refuse = [&](const NodeError& error) {
    run.emit(helper_event(HelperEvent::Kind::Refused, {}, error.message()));
  };
  auto target = open_companion_target(request);
  if (!target) return refuse(target.error());
  std::string folder = request.path.substr(0, request.path.rfind('/'));
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  // For "/old" the text before the last slash is empty, and the parent is the root.
  if (folder.empty()) folder = "/";
  if (auto allowed = run.admin_check(folder); !allowed) return refuse(allowed.error());
  // The checks went by path: the path must still lead to the folder that is held.
  auto again = open_companion_target(request);
  if (!again) return refuse(again.error());
  struct stat held{};
  struct stat now{};
  // The second walk has already compared the folder's own identity; this compares the parents, so
  // that the checked path and the held descriptor mean the same folder.
  if (::fstat(target->first.get(), &held) != 0 || ::fstat(again->first.get(), &now) != 0 ||
      identity_of(held) != identity_of(now))
    return refuse(NodeError::failed(
        translate("The folder changed during deletion. Remaining items were left in place.")));

  std::uint64_t deleted = 0;
  TreeDeletion deletion;
  deletion.expected = request.identity;
  deletion.cancellable = run.cancellable;
  deletion.max_depth = kMaxFolderDepth;
  deletion.make_writable = false;
  deletion.removed = [&](const std::string& path) {
    ++deleted;
    run.emit(helper_event(HelperEvent::Kind::Deleted, path));
  };
  // O_PATH is enough to walk from, but listing and removing need a real folder descriptor.
  UniqueFd parent(::openat(target->first.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return refuse(node_error_from_errno(errno));
  std::string path = request.path;
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  auto done = delete_entry_at(deletion, parent.get(), target->second, path);
  if (!done && done.error().kind == NodeError::Kind::Cancelled) {
    run.emit(helper_event(HelperEvent::Kind::Cancelled));
    return;
  }
  // Done is sent after a failure as well: Failed comes first with the message, and Done then
  // carries both the number of removed entries and the failure.
  HelperEvent end = helper_event(HelperEvent::Kind::Done);
  end.counts[0] = deleted;
  if (!done) {
    run.emit(helper_event(HelperEvent::Kind::Failed, path, done.error().message()));
    end.counts[2] = 1;
  }
  run.emit(end);
}

}  // namespace tw
