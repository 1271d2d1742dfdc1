/*
 * Decides which locations are kept for a root and whether a location lies on a network file
 * system. IndexPolicy::create collects excluded addresses from the system folders, the mounts
 * below the root and the database folder; allows() then tests a location against them and against
 * folder-name rules. Some rules need a file lookup, whose answers the policy keeps for its
 * lifetime, so testing changes the policy. filter_index_batch normalises each address before it
 * asks the policy.
 */
#include "tw-core/search/policy.hpp"

#include <algorithm>
#include <array>

#include "tw-core/location/address.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/search/search_keys.hpp"

namespace tw {

namespace {

// Where the marker file must be: Beside looks in the folder that holds the named folder, Inside in
// the named folder itself, and Always needs no file.
enum class Marker : std::uint8_t { Always, Beside, Inside };

// One matching file is enough. Unused places in the array are empty and end the search.
struct SkipRule {
  std::string_view name;
  Marker marker;
  std::array<std::string_view, 4> files;
};

// Names match exactly, case included. A "vendor" folder is skipped only next to composer.json,
// go.mod or Gemfile; elsewhere it is kept.
constexpr SkipRule kSkipRules[] = {
    {"node_modules", Marker::Beside, {"package.json"}},
    {"target", Marker::Beside, {"Cargo.toml", "pom.xml"}},
    {"__pycache__", Marker::Always, {}},
    {".pytest_cache", Marker::Always, {}},
    {".venv", Marker::Inside, {"pyvenv.cfg"}},
    {"venv", Marker::Inside, {"pyvenv.cfg"}},
    {".gradle", Marker::Beside, {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"}},
    {"bower_components", Marker::Beside, {"bower.json"}},
    {"vendor", Marker::Beside, {"composer.json", "go.mod", "Gemfile"}},
};

constexpr std::string_view kSnapshotFolders[] = {".zfs", ".snapshot", "#snapshot", ".snapshots"};
constexpr std::string_view kSystemFolders[] = {"/proc", "/sys", "/dev", "/run", "/tmp", "/var/tmp"};
// The index's own list, narrower than the drives' one: any other file system is watched live and
// may hold frequent folders.
constexpr std::string_view kNetworkFileSystems[] = {"nfs",   "nfs4",       "cifs",           "smb3",
                                                    "sshfs", "fuse.sshfs", "fuse.gvfsd-fuse"};

// Turns "/" into an empty string, so that adding a slash gives "/" and not "//".
std::string without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

// Whether the path lies strictly below the folder, component by component.
bool path_below(std::string_view path, std::string_view folder) {
  const std::string base = without_trailing_slashes(folder);
  // For the folder "/data", "/data/x" passes, "/database" fails on the slash and "/data/" fails on
  // the length.
  return path.size() > base.size() + 1 && path.starts_with(base) && path[base.size()] == '/';
}

bool path_within(std::string_view path, std::string_view folder) {
  return without_trailing_slashes(path) == without_trailing_slashes(folder) || path_below(path, folder) ||
         (without_trailing_slashes(folder).empty() && path.starts_with('/'));
}

std::optional<std::string> local_path_of(std::string_view location) {
  if (!location.starts_with("file:")) return std::nullopt;
  const std::string text(location);
  Ref<GFile> file = Ref<GFile>::adopt(g_file_new_for_uri(text.c_str()));
  char* path = g_file_get_path(file.get());
  if (path == nullptr) return std::nullopt;
  std::string out = path;
  g_free(path);
  return out;
}

}  // namespace

std::string policy_file_location(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path) {
    // Made unsigned first, since a negative char would give an index outside the hex table.
    const auto c = static_cast<unsigned char>(ch);
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      // Works byte by byte: a space (0x20) becomes %20, and the two UTF-8 bytes of "é" become
      // %C3%A9.
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string location_path_text(std::string_view location) {
  const auto parts = parse_address(location);
  if (!parts) return {};
  return location_detail::percent_decode_bytes(parts->path);
}

IndexResult<IndexPolicy> IndexPolicy::create(std::string_view root, const std::filesystem::path& database_folder,
                                             std::optional<std::vector<MountedType>> mounts) {
  IndexPolicy policy;
  policy.root_ = std::string(root);
  policy.cancellable_ = Ref<GCancellable>::adopt(g_cancellable_new());
  const std::optional<std::string> path = local_path_of(root);
  // A root without a local path gets no exclusions; the folder-name rules in allows() still apply
  // to it.
  if (!path) return policy;
  if (!mounts) {
    auto read = mountinfo_path();
    if (!read) return std::unexpected(std::move(read.error()));
    mounts = std::move(*read);
  }
  // The closing slash limits the system folders to those below the root: "/" excludes all six,
  // "/var" only "/var/tmp", and "/tmp" none, so a system folder can itself be a root.
  const std::string prefix = without_trailing_slashes(location_detail::make_valid_utf8(*path)) + "/";
  for (std::string_view folder : kSystemFolders)
    if (std::string(folder).starts_with(prefix)) policy.excluded_.push_back(policy_file_location(folder));
  // File systems mounted below the root are left out; the one that holds the root is not.
  for (const MountedType& mount : *mounts)
    if (mount.mount_point != *path && path_below(mount.mount_point, *path))
      policy.excluded_.push_back(policy_file_location(mount.mount_point));
  if (database_folder.empty()) return policy;  // a live walk has no database to keep out
  std::error_code error;
  // Symbolic links are resolved so that the exclusion matches the real folder; if that fails, the
  // path is used as given.
  const std::filesystem::path resolved = std::filesystem::canonical(database_folder, error);
  policy.excluded_.push_back(policy_file_location(error ? database_folder.string() : resolved.string()));
  return policy;
}

bool IndexPolicy::skipped_by_rule(std::string_view key, std::string_view segment, std::string_view parent_key) {
  const SkipRule* rule = nullptr;
  for (const SkipRule& r : kSkipRules)
    if (r.name == segment) rule = &r;
  if (rule == nullptr) return false;
  // Keyed by the path relative to the root and read only for names that have a rule. A marker file
  // that appears later does not change an answer already stored.
  if (const auto known = answers_.find(key); known != answers_.end()) return known->second;
  bool skipped = rule->marker == Marker::Always;
  if (!skipped) {
    // The folder to look in: the one holding the segment, or the segment's own.
    const std::string_view relative = rule->marker == Marker::Beside ? parent_key : key;
    std::string folder_uri = without_trailing_slashes(root_);
    folder_uri += policy_file_location(relative).substr(std::string_view("file://").size());
    Ref<GFile> folder = Ref<GFile>::adopt(g_file_new_for_uri(folder_uri.c_str()));
    for (std::string_view name : rule->files) {
      if (name.empty()) break;
      const std::string child_name(name);
      Ref<GFile> child = Ref<GFile>::adopt(g_file_get_child(folder.get(), child_name.c_str()));
      if (g_file_query_exists(child.get(), cancellable_.get()) != FALSE) {
        skipped = true;
        break;
      }
    }
  }
  answers_.emplace(std::string(key), skipped);
  return skipped;
}

bool IndexPolicy::allows(std::string_view location, bool is_folder) {
  if (!uri_is_within(location, root_)) return false;
  for (const std::string& excluded : excluded_)
    if (uri_is_within(location, excluded)) return false;
  const std::string path = location_path_text(location);
  // Paths are compared decoded, so an escaped folder name still matches its rule.
  const std::string root_path = without_trailing_slashes(location_path_text(root_));
  std::string_view relative;
  if (path.size() >= root_path.size() && path.starts_with(root_path)) {
    relative = std::string_view(path).substr(root_path.size());
    // A cut inside a UTF-8 sequence leaves nothing to examine.
    if (!relative.empty() && (static_cast<unsigned char>(relative.front()) & 0xC0) == 0x80) relative = {};
  }
  std::vector<std::pair<std::size_t, std::size_t>> segments;  // (start, end) in relative
  // "/app/target" gives (0,0), (1,4) and (5,11); the empty first segment is passed over below.
  for (std::size_t at = 0; at <= relative.size();) {
    std::size_t end = relative.find('/', at);
    if (end == std::string_view::npos) end = relative.size();
    segments.emplace_back(at, end);
    at = end + 1;
  }
  // The last segment of a file is its own name, and the rules are about folders: a file called
  // "vendor" is not skipped, but the folders above it are still tested.
  if (!is_folder && !segments.empty()) segments.pop_back();
  for (const auto& [start, end] : segments) {
    const std::string_view segment = relative.substr(start, end - start);
    if (segment.empty()) continue;
    if (std::ranges::find(kSnapshotFolders, segment) != std::end(kSnapshotFolders)) return false;
    // Leaves out the slash before the segment: "target" at 5 gives "/app". A segment directly
    // below the root gives an empty key, which stands for the root.
    const std::string_view parent_key = relative.substr(0, start == 0 ? 0 : start - 1);
    if (skipped_by_rule(relative.substr(0, end), segment, parent_key)) return false;
  }
  return true;
}

IndexResult<std::vector<IndexEntry>> filter_index_batch(IndexPolicy& policy, std::span<const IndexEntry> batch) {
  std::vector<IndexEntry> kept;
  for (const IndexEntry& entry : batch) {
    // Links and virtual items are dropped silently, before their address is read. A malformed
    // address in any other entry fails the whole batch.
    if (entry.is_symlink || entry.kind == EntryKind::Symlink || entry.is_virtual) continue;
    auto normal = normalise_item_location(entry.uri);
    if (!normal) return std::unexpected(IndexError::invalid(std::move(normal.error())));
    if (!policy.allows(*normal, entry.is_dir)) continue;
    IndexEntry copy = entry;
    copy.uri = std::move(*normal);
    kept.push_back(std::move(copy));
  }
  return kept;
}

bool has_hidden_segment_below(std::string_view root, std::string_view location) {
  const std::string prefix = without_trailing_slashes(root) + "/";
  if (!location.starts_with(prefix)) return false;
  std::string_view rest = location.substr(prefix.size());
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (piece.starts_with('.')) return true;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return false;
}

IndexResult<std::vector<MountedType>> mountinfo_path() {
  auto read = read_mounted_types();
  if (!read) return std::unexpected(IndexError::io("/proc/self/mountinfo", IoError::from_errno(read.error())));
  return std::move(*read);
}

bool is_network_location(std::string_view location, const std::vector<MountedType>* mounts) {
  const std::optional<std::string> path = local_path_of(location);
  // Without a local path or a mount table the location counts as a network one.
  if (!path || mounts == nullptr) return true;
  const MountedType* best = nullptr;
  // The longest mount point that holds the path wins: for "/mnt/nas/a", "/mnt/nas" beats "/".
  // Among equal ones the later entry wins, as a later mount covers the earlier one.
  for (const MountedType& mount : *mounts)
    if (path_within(*path, mount.mount_point) && (best == nullptr || mount.mount_point.size() >= best->mount_point.size()))
      best = &mount;
  return best != nullptr && std::ranges::find(kNetworkFileSystems, best->fs_type) != std::end(kNetworkFileSystems);
}

bool is_network_location_now(std::string_view location) {
  auto mounts = mountinfo_path();
  // A mount table that cannot be read is passed as null, which gives true.
  return is_network_location(location, mounts ? &*mounts : nullptr);
}

}  // namespace tw
