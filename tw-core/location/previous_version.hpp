// Refusing writes into previous versions of folders.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tw-core/integration/outcome.hpp"
#include "tw-core/system_error/operation_error.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {

// The local path with the links of its existing part resolved; names not made yet are kept as
// written. The path unchanged when nothing of it resolves.
[[nodiscard]] std::string canonical_path_lenient(const std::string& path);

// Go on, the normaliser's refusal (message kind) or the read-only kind.
[[nodiscard]] std::expected<void, VersionsError> check_previous_version_location(
    const VersionsService& context, std::string_view address);

[[nodiscard]] bool is_previous_version_location(const std::set<std::string>& sources,
                                                std::string_view normalised_address);

// While one lives on a thread, each write guard asked there judges by the snapshot roots as they
// stood at its first check in that time: for a walk that shows every place before anything is
// written, which would else look for a change of the sources once per place. The checks made as
// each place is written come after it and still see every change.
class WriteGuardWalk {
 public:
  WriteGuardWalk();
  ~WriteGuardWalk();
  WriteGuardWalk(const WriteGuardWalk&) = delete;
  WriteGuardWalk& operator=(const WriteGuardWalk&) = delete;

 private:
  bool outermost_;
};

// The guard every file operation carries: a location in a previous version is refused with the
// previous-versions sentence. Each check reads the snapshot roots as they are then (the sources
// file is read again only when it changed). Without a service only the built-in snapshot
// layouts count. The guard holds the service; the plain pointer's owner must outlive it.
class PreviousVersions {
 public:
  using WriteGuard = std::function<std::optional<NodeError>(std::string_view uri)>;
  [[nodiscard]] static std::shared_ptr<const WriteGuard> write_guard(std::shared_ptr<const VersionsService> versions);
  [[nodiscard]] static std::shared_ptr<const WriteGuard> write_guard(const VersionsService* versions);
};

// Where an item said to lie in a snapshot really lies, as GIO will open it: its address, with the
// links of a local path resolved. Refused, with the reason, when its path holds a "." or ".."
// segment (escaped or not), when it does not parse, when a local path does not resolve, or when
// it lies outside every snapshot as written or as resolved. Reads the file system: off the main
// thread.
[[nodiscard]] std::expected<std::string, std::string> resolved_snapshot_item(const std::set<std::string>& sources,
                                                                             std::string_view address);

[[nodiscard]] IntegrationOutcome previous_version_refusal(const VersionsService& context,
                                                          std::string_view address);

}  // namespace tw
