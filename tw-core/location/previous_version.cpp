#include "tw-core/location/previous_version.hpp"

#include "tw-core/location/item.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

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

std::shared_ptr<const PreviousVersions::WriteGuard> PreviousVersions::write_guard(const VersionsService* versions) {
  std::set<std::string> sources;
  if (versions != nullptr) sources = SnapshotSources::load(*versions);
  return std::make_shared<const WriteGuard>([sources = std::move(sources)](std::string_view uri) -> std::optional<NodeError> {
    // A local address in its normal form is its own normal form; a copy asks for each entry,
    // one folder's entries after another, so only a new folder's part is read in full.
    thread_local NormalFileAddresses normal_form;
    if (normal_form.check(uri)) {
      if (!is_previous_version_location(sources, uri)) return std::nullopt;
      return NodeError{NodeError::Kind::PermissionDenied, VersionsError::read_only().message()};
    }
    auto normal = normalise_item_location(uri);
    if (!normal) return NodeError{NodeError::Kind::PermissionDenied, VersionsError::message_kind(normal.error()).message()};
    if (!is_previous_version_location(sources, *normal)) return std::nullopt;
    return NodeError{NodeError::Kind::PermissionDenied, VersionsError::read_only().message()};
  });
}

IntegrationOutcome previous_version_refusal(const VersionsService& context,
                                            std::string_view address) {
  auto checked = check_previous_version_location(context, address);
  if (checked) return IntegrationOutcome::go_on();
  return IntegrationOutcome::refused_read_only(checked.error().message());
}

}  // namespace tw
