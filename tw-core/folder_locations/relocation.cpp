/*
 * Points a standard folder at a new place and lists which items could follow it; no user file is
 * moved here. A typed text or share address becomes a canonical local directory, which check puts
 * in a plan together with the old location. apply runs that check itself under the lock, then
 * backs up, sets, reads back and records, in that order. movable_items works from a finished plan.
 * Failures travel as a RelocationError kind, and sentence() turns them into text for the user.
 */
#include "tw-core/folder_locations/relocation.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>

#include "tw-core/base/gobject.hpp"
#include "tw-core/folder_locations/history.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/host_command.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

namespace fs = std::filesystem;
using Kind = RelocationError::Kind;

RelocationError error_of(Kind kind, std::string detail = {}) { return RelocationError{kind, std::move(detail)}; }

// A share address in comparable form. Host, port and folded share must be equal for two addresses
// to meet; the segments below the share are compared exactly, as decoded.
struct SharePath {
  std::string host;
  std::uint16_t port = 445;
  std::string share;  // case-folded
  std::vector<std::string> segments;
};

// A path of "/Projects/2024/Q1%20plan" gives the share "projects" and the segments "2024" and "Q1
// plan". Empty segments are dropped, so doubled and trailing slashes make no difference.
std::expected<SharePath, std::string> share_path_of(std::string_view text) {
  auto normal = parse_share_address(text);
  if (!normal) return std::unexpected(normal.error());
  auto server = smb_server_of_address(*normal);
  auto parts = parse_address(*normal);
  if (!server || !parts) return std::unexpected(translate("Enter a shared folder such as \\\\nas\\Projects, not only the server name."));
  SharePath out{server->host, server->port, {}, {}};
  std::string_view path = parts->path;
  bool first = true;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (segment.empty()) continue;
    std::string decoded = percent_decode_owned(segment);
    if (first) {
      // Share names ignore case, so only this first segment is folded. The later ones keep their
      // spelling because they are appended to a mount point, where case may matter.
      GLibPtr<char> folded{g_utf8_casefold(decoded.c_str(), -1)};
      out.share = folded.get();
      first = false;
    } else {
      out.segments.push_back(std::move(decoded));
    }
  }
  return out;
}

bool smb_type(std::string_view type) { return type == "cifs" || type == "smb3"; }

// Resolves every link, and fails when a component does not exist. The errno is handed back so that
// validate_new_location can tell a missing folder from an unreadable one.
std::expected<fs::path, int> canonical_of(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(errno);
  fs::path out(resolved);
  std::free(resolved);
  return out;
}

// A path that cannot be resolved, such as a configured folder since deleted, is still compared by
// its written form.
fs::path canonical_or_same(const fs::path& path) { return canonical_of(path).value_or(path); }

// Compares text only and follows no link, so callers resolve both sides first where links matter.
bool same_path(const fs::path& a, const fs::path& b) {
  return a == b || a.lexically_normal() == b.lexically_normal();
}

bool unsafe_for_tool(const std::string& path) {
  // The bytes must be unsigned: where char is signed, the UTF-8 bytes of "é" would be negative,
  // fall below 0x20 and be refused.
  for (unsigned char c : path)
    if (c == '"' || c == '\\' || c == '`' || c == '$' || c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

// `detail` is the whole sentence for Storage and InvalidAddress, a part of it for the two
// unreadable kinds, and unused for the others.
std::string RelocationError::sentence() const {
  switch (kind) {
    case Kind::Storage:
    case Kind::InvalidAddress: return detail;
    case Kind::SmbNotMounted:
      return translate("This SMB folder is not mounted at a stable Linux path. Use “Set up network mount”, or mount it with CIFS first. A sidebar bookmark alone is not enough.");
    case Kind::TransientLocation: return translate("Use a persistent location, not a temporary or per-login GVfs path.");
    case Kind::GvfsSession: return translate("GVfs session paths cannot be used as persistent standard folders.");
    case Kind::NotAFolder: return translate("The new location must be an existing folder.");
    case Kind::HomeOrRoot: return translate("Choose a dedicated folder, not your entire home directory or the filesystem root.");
    case Kind::NoWriteAccess: return translate("You do not have write access to this folder.");
    case Kind::Unreadable: return translate_format("The new location could not be read: {error}.", {{"error", detail}});
    case Kind::MountTableUnreadable: return translate_format("The mount table could not be read: {error}.", {{"error", detail}});
    case Kind::NotConfirmed: return translate("Confirm the new location before applying it.");
    case Kind::ToolMissing: return translate("Install xdg-user-dirs before changing a standard folder.");
    case Kind::ToolFailed: return translate("The XDG folder setting could not be changed.");
    case Kind::NotRetained:
      return translate("The folder configuration did not retain the requested path. A backup was saved; no user files were moved.");
    case Kind::UnsafePath:
      return translate("This folder's path holds a quotation mark, dollar sign, backslash, backtick or control character, which the folder configuration cannot store. Choose or rename a folder without them.");
  }
  return detail;
}

// Compares whole components: "/home/ann" holds itself and "/home/ann/x", but not "/home/anna".
// Links are not followed.
bool path_within(const fs::path& root, const fs::path& path) {
  auto r = root.lexically_normal();
  auto p = path.lexically_normal();
  auto ri = r.begin(), pi = p.begin();
  for (; ri != r.end(); ++ri, ++pi) {
    // "/run/" ends in an empty component that "/run/x" has no match for; without this stop the
    // root would not hold its own contents.
    if (ri->empty() && std::next(ri) == r.end()) break;  // a trailing separator
    if (pi == p.end() || *ri != *pi) return false;
  }
  return true;
}

// An error means the address could not be read, an empty optional that no mount covers it. The
// deepest mount wins: with nas/projects on /mnt/p and nas/projects/2024 on /mnt/y, the address
// nas/projects/2024/q1 gives /mnt/y/q1.
std::expected<std::optional<fs::path>, std::string> share_address_to_mount_path(std::string_view text,
                                                                                const std::vector<MountRecord>& mounts) {
  auto wanted = share_path_of(text);
  if (!wanted) return std::unexpected(wanted.error());
  const MountRecord* best = nullptr;
  std::size_t best_depth = 0;
  for (const MountRecord& mount : mounts) {
    if (!smb_type(mount.fs_type) || !mount.source.starts_with("//")) continue;
    auto source = share_path_of("smb:" + mount.source);
    if (!source || source->host != wanted->host || source->port != wanted->port || source->share != wanted->share) continue;
    // Must come before std::equal, which takes no end for the second range and would read past the
    // wanted segments.
    if (source->segments.size() > wanted->segments.size()) continue;
    if (!std::equal(source->segments.begin(), source->segments.end(), wanted->segments.begin())) continue;
    // A mount of the share itself has depth 0, so the null test is what lets it be chosen. At
    // equal depth the first one stays.
    if (best == nullptr || source->segments.size() > best_depth) {
      best = &mount;
      best_depth = source->segments.size();
    }
  }
  if (best == nullptr) return std::optional<fs::path>{};
  fs::path out = best->mount_point;
  for (std::size_t i = best_depth; i < wanted->segments.size(); ++i) out /= wanted->segments[i];
  return std::optional<fs::path>{out};
}

// Returns the canonical path, never the typed one. The tests below run on that path, so a link
// cannot hide a temporary root, the home or an unstorable name behind a harmless one.
RelocationResult<fs::path> validate_new_location(std::string_view text, const fs::path& home,
                                                 const std::vector<MountRecord>& mounts,
                                                 const std::vector<std::string>& transient_roots) {
  auto address = normalise_location_text(text, std::nullopt, home.string());
  if (!address) return std::unexpected(error_of(Kind::InvalidAddress, address.error()));
  fs::path local;
  const auto scheme = address_scheme(*address);
  if (scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb) {
    auto mapped = share_address_to_mount_path(*address, mounts);
    if (!mapped) return std::unexpected(error_of(Kind::InvalidAddress, mapped.error()));
    if (!*mapped) return std::unexpected(error_of(Kind::SmbNotMounted));
    local = **mapped;
  } else {
    GFile* file = scheme ? g_file_new_for_uri(address->c_str()) : g_file_new_for_path(address->c_str());
    char* path = g_file_get_path(file);
    g_object_unref(file);
    // GIO gives no path for an address without a local file, such as a web address.
    if (path == nullptr) return std::unexpected(error_of(Kind::NotAFolder));
    local = path;
    g_free(path);
  }
  auto canonical = canonical_of(local);
  if (!canonical) {
    if (canonical.error() == ENOENT) return std::unexpected(error_of(Kind::NotAFolder));
    return std::unexpected(error_of(Kind::Unreadable, system_error_text(IoError::from_errno(canonical.error()))));
  }
  for (const std::string& root : transient_roots)
    if (path_within(root, *canonical)) return std::unexpected(error_of(Kind::TransientLocation));
  // Matches part of the type, since the mount's type is a longer name such as "fuse.gvfsd-fuse".
  if (const MountRecord* mount = mount_for_path(mounts, canonical->string()); mount != nullptr && mount->fs_type.find("gvfs") != std::string::npos)
    return std::unexpected(error_of(Kind::GvfsSession));
  struct stat info{};
  if (::stat(canonical->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::unexpected(error_of(Kind::NotAFolder));
  // The home is resolved as well: if /home/ann links to /data/ann, the canonical choice reads
  // /data/ann and would not equal the unresolved home.
  if (same_path(*canonical, canonical_or_same(home)) || *canonical == "/") return std::unexpected(error_of(Kind::HomeOrRoot));
  // Creating a file in a directory needs both write and search permission.
  if (::access(canonical->c_str(), W_OK | X_OK) != 0) return std::unexpected(error_of(Kind::NoWriteAccess));
  if (unsafe_for_tool(canonical->string())) return std::unexpected(error_of(Kind::UnsafePath));
  return *canonical;
}

RelocationResult<void> set_user_dir_with_tool(bool in_flatpak, StandardFolderKind kind, const fs::path& path,
                                              const char* program) {
  // Refused here too: the tool is the only writer that would see it.
  if (unsafe_for_tool(path.string())) return std::unexpected(error_of(Kind::UnsafePath));
  HostCommand command(program);
  command.arg("--set").arg(standard_folder_key(kind)).arg(path.string());
  auto ran = run_host_command(command, in_flatpak, std::chrono::seconds(15));
  if (ran) return {};
  // Only a missing program has its own kind, as the user can install it; every other failure of
  // the run becomes ToolFailed.
  return std::unexpected(error_of(ran.error().kind == HostCommandError::Kind::Missing ? Kind::ToolMissing : Kind::ToolFailed));
}

// `current` keeps its initial value when no path is configured for the kind, and `previous` comes
// from the history, not from the configuration.
FolderLocationState FolderRelocation::location_state(StandardFolderKind kind) const {
  FolderLocationState state;
  state.kind = kind;
  const StandardFolderPaths paths = locations.read_paths();
  if (auto it = paths.find(kind); it != paths.end()) state.current = it->second;
  state.previous = previous_location(state_directory, kind);
  state.default_path = locations.home / standard_folder_title(kind);
  return state;
}

// Changes nothing, so it can serve as a preview. When the kind has no configured path, `previous`
// stays empty; movable_items then finds nothing to resolve and returns no items.
RelocationResult<RelocationPlan> FolderRelocation::check(StandardFolderKind kind, std::string_view text) const {
  auto mounts = mount_reader ? mount_reader() : read_mountinfo();
  if (!mounts) return std::unexpected(error_of(Kind::MountTableUnreadable, mounts.error()));
  auto path = validate_new_location(text, locations.home, *mounts, transient_roots);
  if (!path) return std::unexpected(path.error());
  RelocationPlan plan;
  plan.kind = kind;
  plan.path = *path;
  plan.display = path_display_text(*path);
  const StandardFolderPaths paths = locations.read_paths();
  if (auto it = paths.find(kind); it != paths.end()) plan.previous = it->second;
  if (const MountRecord* mount = mount_for_path(*mounts, path->string())) {
    plan.mount_source = mount->source;
    plan.on_smb_share = smb_type(mount->fs_type);
  }
  return plan;
}

// Gives the top-level items of the old location, or none when that folder is gone or must not be
// emptied. The other kinds' folders are read afresh, while the old location comes from the plan,
// so it also works after apply has changed the setting.
std::vector<fs::path> FolderRelocation::movable_items(const RelocationPlan& plan) const {
  auto old = canonical_of(plan.previous);
  if (!old) return {};
  const fs::path target = canonical_or_same(plan.path);
  const fs::path home = canonical_or_same(locations.home);
  std::vector<fs::path> others;
  for (const auto& [kind, path] : locations.read_paths())
    if (kind != plan.kind) others.push_back(canonical_or_same(path));
  // path_within is true here when the old location is the home or a folder above it, whose items
  // are far more than this standard folder's.
  if (same_path(*old, "/") || path_within(*old, home) || same_path(*old, target)) return {};
  // Two kinds may share one folder; its items then still belong to the other.
  for (const fs::path& other : others)
    if (same_path(*old, other)) return {};
  std::error_code failed;
  if (!fs::is_directory(*old, failed)) return {};
  fs::directory_iterator entries(*old, failed);
  if (failed) return {};
  std::vector<fs::path> out;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(failed)) {
    if (failed) break;
    const fs::path item = it->path();
    auto holds = [&](const fs::path& kept) { return path_within(item, kept); };
    // With the old folder Documents and the target Documents/new, "new" stays and the rest is
    // listed. An item that is or holds the target cannot move into it, and one holding another
    // standard folder would carry that away.
    if (holds(target) || std::ranges::any_of(others, holds)) continue;
    out.push_back(item);
  }
  // Directory order is unspecified; sorting makes the list repeatable.
  std::ranges::sort(out);
  return out;
}

RelocationResult<AppliedRelocation> FolderRelocation::apply(StandardFolderKind kind, std::string_view text, bool confirmed) {
  if (!confirmed) return std::unexpected(error_of(Kind::NotConfirmed));
  // Held to the end, so that two changes through this object cannot mix their backups, settings
  // and history entries.
  std::lock_guard hold(lock);
  auto plan = check(kind, text);
  if (!plan) return std::unexpected(plan.error());
  // Already in place: this succeeds without writing anything, and the missing backup tells the
  // caller so.
  if (same_path(plan->path, plan->previous)) return AppliedRelocation{std::move(*plan), std::nullopt};
  // Has to precede the setter, which changes the file being copied. A failed backup stops the
  // change.
  auto backup = backup_user_dirs(state_directory, locations.user_dirs_file);
  if (!backup) return std::unexpected(error_of(Kind::Storage, backup.error().message()));
  auto set = setter ? setter(kind, plan->path) : set_user_dir_with_tool(sandboxed, kind, plan->path);
  if (!set) return std::unexpected(set.error());
  // Success reported by the setter is not enough; the configuration is read again to see whether
  // the path was kept.
  const StandardFolderPaths paths = locations.read_paths();
  const auto now = paths.find(kind);
  // The backup stays for the user to go back to; no history names a change that did not hold.
  if (now == paths.end() || !same_path(now->second, plan->path)) return std::unexpected(error_of(Kind::NotRetained));
  // The new location is in effect even when its history cannot be written: the error says so.
  if (auto recorded = record_location_change(state_directory, *plan, *backup); !recorded)
    return std::unexpected(error_of(Kind::Storage, recorded.error().message()));
  return AppliedRelocation{std::move(*plan), *backup};
}

}  // namespace tw
