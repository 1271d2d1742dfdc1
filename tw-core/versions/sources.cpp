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

std::optional<SnapshotSource> source_from_json(const nlohmann::json& value) {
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
  auto live_normal = normalise_location(live->get<std::string>());
  auto snapshots_normal = normalise_location(snapshots->get<std::string>());
  if (!live_normal || !snapshots_normal || at_or_below(*live_normal, *snapshots_normal))
    return std::nullopt;
  return SnapshotSource{std::move(*live_normal), std::move(*snapshots_normal), kind};
}

}  // namespace

std::string VersionsError::message() const {
  if (kind_ == Kind::ReadOnly)
    return translate(
        "Previous-version locations are read-only in Tidewell. Restore a copy to a different "
        "folder first.");
  return text_;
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
    if (auto source = source_from_json(json[i])) out.push_back(std::move(*source));
  return out;
}

std::set<std::string> SnapshotSources::load(const VersionsService& service) {
  std::set<std::string> roots;
  for (auto& source : read_snapshot_sources(service)) roots.insert(std::move(source.snapshots));
  roots.merge(service.remembered_roots());
  return roots;
}

}  // namespace tw
