#include "tw-core/location/previous_version.hpp"

#include <sys/stat.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

bool is_smb(std::string_view address) { return ascii_lower(address.substr(0, 4)) == "smb:"; }

// The administrator's address of a local folder is that folder.
std::string as_file_address(std::string_view uri) {
  if (ascii_lower(uri.substr(0, 6)) == "admin:") return "file:" + std::string(uri.substr(6));
  return std::string(uri);
}

// The local path with every link of its existing part resolved; what does not exist yet is
// kept as written. None for an address that is not a local one.
std::optional<std::string> canonical_file_address(std::string_view normal) {
  if (!normal.starts_with("file:")) return std::nullopt;
  GLibPtr<char> path(g_filename_from_uri(std::string(normal).c_str(), nullptr, nullptr));
  if (!path) return std::nullopt;
  const std::string text = canonical_path_lenient(path.get());
  GLibPtr<char> uri(g_filename_to_uri(text.c_str(), nullptr, nullptr));
  if (!uri) return std::nullopt;
  return std::string(uri.get());
}

// What a guard compares against: each source as written, its local folder with links resolved,
// and an SMB source in lower case (SMB names take no case).
std::set<std::string> guarded_forms(const std::set<std::string>& sources) {
  std::set<std::string> forms = sources;
  for (const auto& source : sources) {
    if (auto canonical = canonical_file_address(source)) forms.insert(*canonical);
    if (is_smb(source)) forms.insert(ascii_lower(source));
  }
  return forms;
}

// The destination's folder with links resolved, and its own name: the item itself may be a link
// and is not what a write goes into. A copy asks for one folder's entries after another, so
// each folder is resolved once for the guard that asks; another guard (a later operation)
// resolves it again, as a folder may have become a link in between.
std::optional<std::string> resolved_destination(std::uint64_t guard, const std::string& normal) {
  const std::size_t slash = normal.rfind('/');
  if (slash == std::string::npos || slash < std::string_view("file://").size()) return std::nullopt;
  const std::string folder = normal.substr(0, slash);
  thread_local std::uint64_t last_guard = 0;
  thread_local std::string last_folder;
  thread_local std::optional<std::string> last_resolved;
  if (guard != last_guard || folder != last_folder) {
    last_guard = guard;
    last_folder = folder;
    last_resolved = canonical_file_address(folder.size() == std::string_view("file://").size() ? "file:///" : folder);
  }
  if (!last_resolved) return std::nullopt;
  std::string resolved = *last_resolved;
  if (!resolved.ends_with('/')) resolved += '/';
  return resolved + normal.substr(slash + 1);
}

// The other forms of a normalised destination that name the same place.
bool refused_in_any_form(std::uint64_t guard, const std::set<std::string>& forms, const std::string& normal) {
  if (is_previous_version_location(forms, normal)) return true;
  if (is_smb(normal)) return is_previous_version_location(forms, ascii_lower(normal));
  if (!normal.starts_with("file:")) return false;
  if (auto resolved = resolved_destination(guard, normal); resolved && *resolved != normal)
    return is_previous_version_location(forms, *resolved);
  return false;
}

// Whether an address text holds nothing a snapshot test looks for. Such a folder part joined
// with such a name holds none either, since none of it spans a slash.
bool free_of_snapshot_text(std::string_view text) {
  return text.find('%') == std::string_view::npos && text.find("snapshot") == std::string_view::npos &&
         text.find("@GMT-") == std::string_view::npos;
}

// What a guard decides once for a folder: the refusal of every entry in it, or the few entry
// names that are guarded places themselves. Only a folder part of a local normal address free
// of snapshot text, and whose resolved form is free of it too, gets one.
struct FolderAnswer {
  std::uint64_t guard = 0;
  std::string folder;  // with its last slash
  bool all_refused = false;
  std::vector<std::string> refused_names;
};

std::atomic<std::uint64_t> guards_made{0};

class GuardJudge {
 public:
  explicit GuardJudge(std::set<std::string> forms) : forms_(std::move(forms)), id_(++guards_made) {
    for (const auto& form : forms_) {
      std::string_view s = form;
      while (s.ends_with('/')) s.remove_suffix(1);
      if (!s.empty()) trimmed_.emplace_back(s);
    }
  }

  std::optional<NodeError> judge(std::string_view asked) const {
    // A copy asks for every entry of one folder after another: an entry with a plain name,
    // free of snapshot text, takes its folder's answer and the check of its own name.
    thread_local FolderAnswer answer;
    if (answer.guard == id_ && asked.size() > answer.folder.size() && asked.starts_with(answer.folder)) {
      const std::string_view name = asked.substr(answer.folder.size());
      if (is_plain_child_name(name) && free_of_snapshot_text(name)) {
        if (!answer.all_refused && std::ranges::find(answer.refused_names, name) == answer.refused_names.end())
          return std::nullopt;
        return refused(VersionsError::read_only().message());
      }
    }
    if (auto scheme = address_scheme(asked); scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Cloud)
      return refused(translate("Google Drive and OneDrive are read-only for now. Copy items to this PC to change them."));
    const std::string uri = as_file_address(asked);
    // A local address in its normal form is its own normal form; a copy asks for each entry,
    // one folder's entries after another, so only a new folder's part is read in full.
    thread_local NormalFileAddresses normal_form;
    std::string normal;
    if (normal_form.check(uri)) {
      normal = uri;
      if (uri == asked) remember_folder(answer, normal);
    } else {
      auto normalised = normalise_item_location(uri);
      if (!normalised) return refused(VersionsError::message_kind(normalised.error()).message());
      normal = std::move(*normalised);
    }
    if (!refused_in_any_form(id_, forms_, normal)) return std::nullopt;
    return refused(VersionsError::read_only().message());
  }

 private:
  static NodeError refused(std::string sentence) { return NodeError{NodeError::Kind::PermissionDenied, std::move(sentence)}; }

  // Adds what the guarded places say of the entries of `folder` (with its last slash): an entry
  // lies below a place that the folder lies in or is, or is such a place itself.
  void add_folder(FolderAnswer& answer, std::string_view folder) const {
    for (const std::string& place : trimmed_) {
      if (folder.size() > place.size() && folder.starts_with(place) && folder[place.size()] == '/')
        answer.all_refused = true;
      if (place.size() > folder.size() && place.starts_with(folder) &&
          place.find('/', folder.size()) == std::string::npos)
        answer.refused_names.push_back(place.substr(folder.size()));
    }
  }

  // The answer for the entries of a normal local address's folder, made as the full check
  // makes it; none where a name alone cannot decide.
  void remember_folder(FolderAnswer& answer, const std::string& normal) const {
    if (!normal.starts_with("file:///")) return;
    const std::size_t slash = normal.rfind('/');
    const std::string_view folder = std::string_view(normal).substr(0, slash + 1);
    if (answer.guard == id_ && answer.folder == folder) return;
    answer.guard = 0;
    if (!free_of_snapshot_text(folder)) return;
    FolderAnswer made;
    made.folder = folder;
    add_folder(made, folder);
    // The entries as the resolved folder's: the same folder resolution the full check uses.
    if (auto resolved = resolved_destination(id_, made.folder + "x")) {
      resolved->pop_back();
      if (*resolved != made.folder) {
        if (!free_of_snapshot_text(*resolved)) return;
        add_folder(made, *resolved);
      }
    }
    made.guard = id_;
    answer = std::move(made);
  }

  std::set<std::string> forms_;
  std::vector<std::string> trimmed_;  // without their trailing slashes; empty ones left out
  std::uint64_t id_;
};

}  // namespace

std::string canonical_path_lenient(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
  if (failed) return path;
  std::string text = canonical.string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

std::expected<void, VersionsError> check_previous_version_location(const VersionsService& context,
                                                                   std::string_view address) {
  auto normal = normalise_item_location(address);
  if (!normal) return std::unexpected(VersionsError::message_kind(std::move(normal.error())));
  if (is_previous_version_location(SnapshotSources::load(context), *normal))
    return std::unexpected(VersionsError::read_only());
  return {};
}

bool is_previous_version_location(const std::set<std::string>& sources,
                                  std::string_view normalised_address) {
  if (is_snapshot_location(normalised_address)) return true;
  for (const auto& source : sources) {
    std::string_view s = source;
    while (s.ends_with('/')) s.remove_suffix(1);
    if (s.empty()) continue;
    if (normalised_address == s) return true;
    if (normalised_address.size() > s.size() && normalised_address.starts_with(s) &&
        normalised_address[s.size()] == '/')
      return true;
  }
  return false;
}

namespace {

// The walk running on this thread, 0 for none; every walk gets a number of its own.
std::atomic<std::uint64_t> walks_begun{0};
thread_local std::uint64_t current_walk = 0;

// What the snapshot sources are made of as a check finds them: the sources file as it stands and
// the collection folders remembered so far. Equal stamps read the same roots.
struct SourcesStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  std::set<std::string> remembered;
  bool operator==(const SourcesStamp&) const = default;
};

SourcesStamp sources_stamp(const VersionsService& versions) {
  SourcesStamp stamp;
  struct stat st{};
  if (::stat(versions.sources_file().c_str(), &st) == 0) {
    stamp.present = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified_ns = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.changed_ns = std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  }
  stamp.remembered = versions.remembered_roots();
  return stamp;
}

// The snapshot roots are read again whenever they changed since the last check, so a source
// added or a collection listed while an operation runs is guarded from its next write on; a
// guard asked for every item of a large copy still reads the file only when it changed. The
// file is looked at only once the service's count of changes moved: a look at it for each of a
// copy's files cost the copy a third of its time. Within a walk (`WriteGuardWalk`) only its
// first check looks for a change.
class FollowingGuard {
 public:
  explicit FollowingGuard(std::shared_ptr<const VersionsService> versions) : versions_(std::move(versions)) {}
  std::optional<NodeError> operator()(std::string_view asked) {
    std::shared_ptr<const GuardJudge> judge;
    {
      std::lock_guard lock(mutex_);
      const std::uint64_t walk = current_walk;
      const bool looked_in_walk = judge_ && walk != 0 && walk == walk_;
      walk_ = walk;
      // Taken before the look, so a change made during it moves the count for the next check.
      const std::uint64_t generation = looked_in_walk ? generation_ : versions_->sources_generation();
      if (!judge_ || generation != generation_) {
        SourcesStamp now = sources_stamp(*versions_);
        if (!judge_ || now != stamp_) {
          judge_ = std::make_shared<const GuardJudge>(guarded_forms(SnapshotSources::load(*versions_)));
          stamp_ = std::move(now);
        }
        generation_ = generation;
      }
      judge = judge_;
    }
    return judge->judge(asked);
  }

 private:
  std::shared_ptr<const VersionsService> versions_;
  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  std::uint64_t walk_ = 0;  // the walk of the last check
  SourcesStamp stamp_;
  std::shared_ptr<const GuardJudge> judge_;
};

}  // namespace

WriteGuardWalk::WriteGuardWalk() : outermost_(current_walk == 0) {
  if (outermost_) current_walk = ++walks_begun;
}

WriteGuardWalk::~WriteGuardWalk() {
  if (outermost_) current_walk = 0;
}

std::shared_ptr<const PreviousVersions::WriteGuard> PreviousVersions::write_guard(
    std::shared_ptr<const VersionsService> versions) {
  if (!versions)
    return std::make_shared<const WriteGuard>(
        [judge = GuardJudge(guarded_forms({}))](std::string_view asked) { return judge.judge(asked); });
  auto following = std::make_shared<FollowingGuard>(std::move(versions));
  return std::make_shared<const WriteGuard>([following](std::string_view asked) { return (*following)(asked); });
}

std::shared_ptr<const PreviousVersions::WriteGuard> PreviousVersions::write_guard(const VersionsService* versions) {
  // Held by its owner for as long as the guard is asked.
  return write_guard(std::shared_ptr<const VersionsService>(std::shared_ptr<void>(), versions));
}

namespace {

// A "." or ".." segment of the decoded path: GIO takes it away before it opens the place (an
// escaped slash is one too), and an SMB server takes a backslash for a separator.
bool has_dot_segment(std::string_view path) {
  const std::string decoded = location_detail::percent_decode_bytes(path);
  std::size_t start = 0;
  while (start <= decoded.size()) {
    std::size_t end = decoded.find_first_of("/\\", start);
    if (end == std::string::npos) end = decoded.size();
    const std::string_view segment = std::string_view(decoded).substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::expected<std::string, std::string> resolved_snapshot_item(const std::set<std::string>& sources,
                                                                std::string_view address) {
  std::string uri(address);
  if (uri.starts_with('/')) {
    GLibPtr<char> made(g_filename_to_uri(uri.c_str(), nullptr, nullptr));
    if (!made) return std::unexpected("not an item address");
    uri = made.get();
  }
  auto parts = parse_address(uri);
  if (!parts) return std::unexpected("not an item address");
  if (has_dot_segment(parts->path)) return std::unexpected("a \".\" or \"..\" segment");
  const std::set<std::string> forms = guarded_forms(sources);
  const std::vector<std::string> roots(forms.begin(), forms.end());
  if (!is_snapshot_address(roots, uri)) return std::unexpected("not inside a snapshot");
  const std::string local = as_file_address(uri);
  if (!local.starts_with("file:")) return uri;
  GLibPtr<char> path(g_filename_from_uri(local.c_str(), nullptr, nullptr));
  if (!path) return std::unexpected("not an item address");
  // Every link followed, the last one too: what a tab lists or a copy reads.
  std::error_code failed;
  const std::filesystem::path real = std::filesystem::canonical(path.get(), failed);
  if (failed) return std::unexpected("the item cannot be resolved");
  GLibPtr<char> resolved(g_filename_to_uri(real.c_str(), nullptr, nullptr));
  if (!resolved) return std::unexpected("the item cannot be resolved");
  if (!is_snapshot_address(roots, resolved.get())) return std::unexpected("a link leads out of the snapshot");
  return std::string(resolved.get());
}

IntegrationOutcome previous_version_refusal(const VersionsService& context,
                                            std::string_view address) {
  auto checked = check_previous_version_location(context, address);
  if (checked) return IntegrationOutcome::go_on();
  return IntegrationOutcome::refused_read_only(checked.error().message());
}

}  // namespace tw
