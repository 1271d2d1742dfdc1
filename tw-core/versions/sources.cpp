#include "tw-core/versions/sources.hpp"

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

void VersionsService::remember_root(std::string root) {
  std::lock_guard lock(roots_mutex_);
  roots_.insert(std::move(root));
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
