// The local path of a picker's locations: other programs only get local paths, and asking GIO
// for the path of a network place can hang, so answers are cached per picker and asked for off
// the main thread with a time limit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tw {

struct LocalPath {
  enum class Kind : std::uint8_t { Known, NotLocal, Unknown };
  Kind kind = Kind::Unknown;
  std::string path;  // for Known
  bool operator==(const LocalPath&) const = default;
};

struct LocalPathCache {
  std::unordered_map<std::string, LocalPath> paths;  // Known and NotLocal only
  std::unordered_set<std::string> pending;
  std::uint64_t generation = 0;
};

[[nodiscard]] std::string local_path_key(std::string_view location);
[[nodiscard]] LocalPath quick_local_path(std::string_view location);
[[nodiscard]] LocalPath cached_local_path(const LocalPathCache& cache, std::string_view location);
void record_local_path(LocalPathCache& cache, std::string_view location, LocalPath answer, std::uint64_t generation);
// Asks GIO on a worker thread; `done` runs on the main context within `limit_ms`.
void probe_local_path(std::string location, std::function<void(LocalPath)> done, unsigned limit_ms = 3000);
[[nodiscard]] std::optional<std::string> fetch_local_path(const std::string& location);
// The root URIs of the current mounts, or none when the volume monitor is not ready within 250
// ms (it is made off the main thread at start-up). `when_ready` hands over the monitor once it
// is ready; the shared monitor's by default.
using MountRootsAnswer = std::function<void(std::optional<std::vector<std::string>>)>;
void with_mount_roots(MountRootsAnswer done);
void with_mount_roots(MountRootsAnswer done, const std::function<void(std::function<void()>)>& when_ready);
// A typed or pasted location as a local path: "~" is the home folder, other schemes have none.
[[nodiscard]] std::optional<std::string> local_path_of_text(std::string_view text);

}  // namespace tw
