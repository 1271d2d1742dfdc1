// A cached root as the index stores it, with the stored texts of its status and update mode.
// Plain values; the stored texts are English and read back exactly (anything else reads as the
// first state, never as a failure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/search/search_keys.hpp"

namespace tw {

// Errors and notes of a root are stored cut to this many characters.
inline constexpr std::size_t kMaxStoredRootMessage = 500;

enum class RootStatus : std::uint8_t { NotIndexed, Queued, Indexing, Ready, Incomplete, Interrupted, Disabled };
enum class UpdateMode : std::uint8_t {
  NotWatching,
  LiveLocalEvents,
  LiveWithTimedFallback,
  IncrementalNetworkChecks,
  Paused,
  OfflineChecks,
};
enum class RootCaching : std::uint8_t { Enabled, Disabled };
enum class HiddenItems : std::uint8_t { Include, Skip };
enum class RootOrigin : std::uint8_t { User, Pin, Frequent };

[[nodiscard]] std::string_view root_status_text(RootStatus status);
[[nodiscard]] RootStatus root_status_from_stored(std::string_view text);
// The stored text translated under the context "index status".
[[nodiscard]] std::string root_status_label(RootStatus status);
[[nodiscard]] std::string_view update_mode_text(UpdateMode mode);
[[nodiscard]] UpdateMode update_mode_from_stored(std::string_view text);

struct IndexRoot {
  std::string uri{};
  std::string label{};
  RootCaching caching = RootCaching::Enabled;
  RootStatus status = RootStatus::NotIndexed;
  std::optional<std::uint64_t> updated{};
  std::uint64_t scanned = 0;
  std::optional<std::string> error{};
  std::optional<ScanGeneration> generation{};
  HiddenItems hidden_items = HiddenItems::Skip;
  UpdateMode update_mode = UpdateMode::NotWatching;
  std::uint64_t watch_count = 0;
  std::optional<std::string> watch_error{};
  std::optional<std::uint64_t> last_event{};
  std::uint64_t entry_count = 0;
  RootOrigin origin = RootOrigin::User;
  friend bool operator==(const IndexRoot&, const IndexRoot&) = default;
};

struct IndexStatus {
  std::vector<IndexRoot> roots{};
  std::filesystem::path database{};
  std::uint64_t revision = 0;
  std::uint64_t total_entries = 0;
  bool full_text_unavailable = false;
};

// A stored time in seconds: none when not finite or below 1, else whole seconds (saturating).
[[nodiscard]] std::optional<std::uint64_t> stored_seconds(double value);

// The label a new root gets: trimmed, the address's display key when empty, 200 characters.
[[nodiscard]] std::string root_label(std::string_view label, std::string_view uri);

}  // namespace tw
