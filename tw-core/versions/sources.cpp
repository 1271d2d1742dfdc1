#include "tw-core/versions/sources.hpp"

#include <errno.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {

constexpr std::uint64_t kSourcesLimit = 4 * 1024 * 1024;
constexpr std::size_t kMaxSources = 64;

bool at_or_below(std::string_view path, std::string_view folder) {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

const char* layout_text(SnapshotLayout layout) {
  return layout == SnapshotLayout::Snapper ? "snapper" : "direct";
}

}  // namespace

VersionsError VersionsError::storage(PrivateStorageError error) {
  const bool refused = std::holds_alternative<PrivateStorageError::Refused>(error.value);
  VersionsError out(refused ? Kind::Storage : Kind::Io, {});
  out.storage_ = std::make_shared<const PrivateStorageError>(std::move(error));
  return out;
}

std::string VersionsError::message() const {
  switch (kind_) {
    case Kind::Message:
      return text_;
    case Kind::ReadOnly:
      return translate(
          "Previous-version locations are read-only in Tidewell. Restore a copy to a different "
          "folder first.");
    case Kind::InsideCollection:
      return translate("Choose a folder outside the snapshot collection.");
    case Kind::UnknownLayout:
      return translate("Unknown snapshot folder layout.");
    case Kind::CollectionContainsLive:
      return translate("The snapshot folder must not contain the current live folder.");
    case Kind::TooManySources:
      return translate("At most 64 snapshot sources are supported.");
    case Kind::Cancelled:
      return translate("Operation cancelled.");
    case Kind::Storage:
    case Kind::Io:
      return storage_ ? storage_->message() : std::string();
  }
  return text_;
}

std::expected<SnapshotSource, VersionsError> SnapshotSource::from_texts(std::string_view live,
                                                                        std::string_view snapshots,
                                                                        SnapshotLayout layout) {
  auto live_normal = normalise_location(live);
  if (!live_normal)
    return std::unexpected(VersionsError::message_kind(std::move(live_normal.error())));
  auto snapshots_normal = normalise_location(snapshots);
  if (!snapshots_normal)
    return std::unexpected(VersionsError::message_kind(std::move(snapshots_normal.error())));
  if (at_or_below(*live_normal, *snapshots_normal))
    return std::unexpected(VersionsError::fixed(VersionsError::Kind::CollectionContainsLive));
  return SnapshotSource{std::move(*live_normal), std::move(*snapshots_normal), layout};
}

std::optional<SnapshotSource> SnapshotSource::from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto live = value.find("live");
  auto snapshots = value.find("snapshots");
  if (live == value.end() || snapshots == value.end() || !live->is_string() ||
      !snapshots->is_string())
    return std::nullopt;
  auto layout = value.find("layout");
  SnapshotLayout kind = layout != value.end() && layout->is_string() && *layout == "snapper"
                            ? SnapshotLayout::Snapper
                            : SnapshotLayout::Direct;
  auto source = from_texts(live->get<std::string>(), snapshots->get<std::string>(), kind);
  if (!source) return std::nullopt;
  return std::move(*source);
}

// The watch on the sources file's folder, or while that folder is missing on the nearest folder
// above it that exists, for the making of the next folder on the way. A write check asks it
// before every place a copy writes: one read of the watch's queue costs far less than looking
// the file up by its path (on tmpfs a missing name is looked up afresh each time). A change by
// another process is seen as soon as its write returns: the kernel queues the event within it.
class VersionsService::SourcesWatch {
 public:
  SourcesWatch(const std::filesystem::path& folder, std::string name) : folder_(folder.string()), name_(std::move(name)) {
    while (folder_.size() > 1 && folder_.ends_with('/')) folder_.pop_back();
  }
  ~SourcesWatch() { disarm(); }
  SourcesWatch(const SourcesWatch&) = delete;
  SourcesWatch& operator=(const SourcesWatch&) = delete;

  std::uint64_t generation() {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // A watch follows the folder it found; one put in its place by renaming a folder above it
    // sends no event, so the path is looked at again now and then.
    if (fd_ >= 0 && now - looked_ >= kLookAgain && !still_watched(now)) disarm();
    if (fd_ < 0) {
      // Without a watch every call counts as a change; after a failed try, making one is tried
      // again only now and then.
      if (!tried_ || now - looked_ >= kLookAgain) arm(now);
      return ++changes_;
    }
    if (drain()) ++changes_;
    return changes_;
  }

 private:
  static constexpr auto kLookAgain = std::chrono::milliseconds(100);

  void arm(std::chrono::steady_clock::time_point now) {
    tried_ = true;
    looked_ = now;
    std::string at = folder_;
    std::string next;  // the name below `at` on the way to the folder; none at the folder itself
    struct stat st{};
    while (::stat(at.c_str(), &st) != 0) {
      if ((errno != ENOENT && errno != ENOTDIR) || at == "/" || at.empty()) return;
      const std::size_t slash = at.rfind('/');
      if (slash == std::string::npos) return;
      next = at.substr(slash + 1);
      at = slash == 0 ? "/" : at.substr(0, slash);
    }
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    constexpr std::uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    const std::uint32_t mask = next.empty() ? IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                                  IN_MOVED_FROM | IN_MOVED_TO | kGone
                                            : IN_CREATE | IN_MOVED_TO | kGone;
    if (::inotify_add_watch(fd, at.c_str(), mask) < 0) {
      ::close(fd);
      return;
    }
    fd_ = fd;
    watched_ = std::move(at);
    above_ = !next.empty();
    awaited_ = above_ ? std::move(next) : name_;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }

  // The next call makes a new watch at once.
  void disarm() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    tried_ = false;
  }

  bool still_watched(std::chrono::steady_clock::time_point now) {
    looked_ = now;
    struct stat st{};
    return ::stat(watched_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
  }

  // Takes every queued event; true when one may concern the file. A lost queue, a watched
  // folder that went, or the next folder made below the one watched ends the watch, which is
  // made again at the next call.
  bool drain() {
    // Asking how many bytes are queued is the same one call as a read that finds none, and a
    // cheaper one; the queue is read only when it holds something.
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0) return false;
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const bool gone = (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0;
        const bool named = event->len > 0 && std::string_view(event->name) == awaited_;
        if (gone || (named && above_)) {
          disarm();
          return true;
        }
        if (named) changed = true;
      }
    }
    return changed;
  }

  std::string folder_;
  std::string name_;
  std::mutex mutex_;
  int fd_ = -1;
  bool tried_ = false;
  std::string watched_;
  bool above_ = false;  // the folder is missing; `watched_` is a folder above it
  std::string awaited_;  // the name in `watched_` whose events count
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::chrono::steady_clock::time_point looked_;
  std::uint64_t changes_ = 0;
};

VersionsService::VersionsService(std::filesystem::path state_folder, std::shared_ptr<ShadowCopyProvider> shadow_copies)
    : state_folder_(std::move(state_folder)),
      sources_file_(state_folder_ / "snapshot-sources.json"),
      shadow_copies_(std::move(shadow_copies)),
      watch_(std::make_unique<SourcesWatch>(state_folder_, sources_file_.filename().string())) {}

VersionsService::~VersionsService() = default;

void VersionsService::remember_root(std::string root) {
  std::lock_guard lock(roots_mutex_);
  if (roots_.insert(std::move(root)).second) ++roots_generation_;
}

std::uint64_t VersionsService::sources_generation() const {
  // Both counts only grow, so their sum moves whenever either does.
  return watch_->generation() + roots_generation_.load();
}

std::set<std::string> VersionsService::remembered_roots() const {
  std::lock_guard lock(roots_mutex_);
  return roots_;
}

std::vector<SnapshotSource> read_snapshot_sources(const VersionsService& service) {
  auto file = open_private_file(service.sources_file(), {});
  if (!file) return {};
  auto bytes = read_private_file(std::move(*file), service.sources_file(), kSourcesLimit);
  if (!bytes) return {};
  auto json = nlohmann::json::parse(*bytes, nullptr, false);
  if (json.is_discarded() || !json.is_array()) return {};
  std::vector<SnapshotSource> out;
  for (std::size_t i = 0; i < json.size() && i < kMaxSources; ++i)
    if (auto source = SnapshotSource::from_json(json[i])) out.push_back(std::move(*source));
  return out;
}

std::expected<void, VersionsError> write_snapshot_sources(
    const VersionsService& service, const std::vector<SnapshotSource>& sources) {
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const auto& source : sources)
    json.push_back({{"live", source.live},
                    {"snapshots", source.snapshots},
                    {"layout", layout_text(source.layout)}});
  const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto folder = ensure_private_folder(service.state_folder()); !folder)
    return std::unexpected(VersionsError::storage(std::move(folder.error())));
  if (auto written = write_data_file_atomically(service.sources_file(), ".versions-", text);
      !written)
    return std::unexpected(VersionsError::storage(std::move(written.error())));
  return {};
}

std::expected<std::vector<SnapshotSource>, VersionsError> SnapshotSources::add(
    const VersionsService& service, SnapshotSource source) {
  std::lock_guard lock(service.sources_mutex());
  auto sources = read_snapshot_sources(service);
  std::erase_if(sources, [&](const SnapshotSource& s) { return s.live == source.live; });
  if (sources.size() >= kMaxSources)
    return std::unexpected(VersionsError::fixed(VersionsError::Kind::TooManySources));
  sources.push_back(std::move(source));
  if (auto written = write_snapshot_sources(service, sources); !written)
    return std::unexpected(std::move(written.error()));
  return sources;
}

std::expected<std::vector<SnapshotSource>, VersionsError> SnapshotSources::remove(
    const VersionsService& service, std::string_view live) {
  std::lock_guard lock(service.sources_mutex());
  auto sources = read_snapshot_sources(service);
  std::erase_if(sources, [&](const SnapshotSource& s) { return s.live == live; });
  if (auto written = write_snapshot_sources(service, sources); !written)
    return std::unexpected(std::move(written.error()));
  return sources;
}

std::set<std::string> SnapshotSources::load(const VersionsService& service) {
  std::set<std::string> roots;
  for (auto& source : read_snapshot_sources(service)) roots.insert(std::move(source.snapshots));
  roots.merge(service.remembered_roots());
  return roots;
}

}  // namespace tw
