// Whether an address lies in a snapshot collection.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

// By a built-in snapshot folder name or "@GMT-" segment (also behind admin: and when
// percent-encoded), or by lying at or below one of the known snapshot roots.
[[nodiscard]] bool is_snapshot_address(std::span<const std::string> known_roots,
                                       std::string_view address);

// A folder name that holds snapshots below it: ".snapshot", ".snapshots", "#snapshot", ".zfs".
[[nodiscard]] bool is_snapshot_collection_name(std::string_view name);

// By a built-in marker only; an address that cannot be parsed counts as a snapshot.
[[nodiscard]] bool is_snapshot_location(std::string_view address);

// By a built-in marker only, on the lossily decoded path; the parser's error for an address
// that cannot be parsed.
[[nodiscard]] std::expected<bool, std::string> address_has_snapshot_marker(
    std::string_view address);

// Where an address lies in a snapshot collection.
struct SnapshotLocation {
  enum class Kind : std::uint8_t {
    Collection,  // the collection folder itself, no snapshot chosen yet
    Snapshot,
  };
  Kind kind = Kind::Collection;
  std::string root;  // the collection's address, or the snapshot's top folder
  std::string name;  // the snapshot's name as shown, decoded; empty for a collection

  friend bool operator==(const SnapshotLocation&, const SnapshotLocation&) = default;
};

// By a built-in marker first, else by the longest known root that holds the address.
[[nodiscard]] std::optional<SnapshotLocation> snapshot_location(
    std::string_view address, std::span<const std::string> known_roots);
[[nodiscard]] std::optional<SnapshotLocation> snapshot_under_root(std::string_view address,
                                                                  std::string_view root);

// The rest of text below the folder prefix (possibly empty); none when text is not at or
// below it, so /data/ab is not below /data/a.
[[nodiscard]] std::optional<std::string_view> strip_path_prefix(std::string_view text,
                                                                std::string_view prefix);

}  // namespace tw
