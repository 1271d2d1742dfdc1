// Finding the earlier states of one item: the same path inside each snapshot of the collections
// that apply to it, from the user's sources, the SMB server's shadow copies or the built-in
// collection folder names next to it. Blocking; it reads through GIO and writes nothing.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/system_error/operation_error.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {

// The two reads the lookup makes; GIO's in the program.
class VersionLister {
 public:
  struct Listing {
    std::vector<Entry> entries;
    bool more = false;  // entries past the limit were left out
  };
  virtual ~VersionLister() = default;
  [[nodiscard]] virtual std::expected<Listing, ActionError> list(std::string_view address, std::size_t limit,
                                                                 GCancellable* cancellable) = 0;
  // Not following a last symbolic link; NotFound for a missing item.
  [[nodiscard]] virtual std::expected<Entry, ActionError> query(std::string_view address,
                                                                GCancellable* cancellable) = 0;
  // The same listing where only the entries' names, kinds and times are read: a collection
  // whose snapshots are not themselves the versions.
  [[nodiscard]] virtual std::expected<Listing, ActionError> list_folders(std::string_view address, std::size_t limit,
                                                                         GCancellable* cancellable) {
    return list(address, limit, cancellable);
  }
  // Whether the item is a folder and no symbolic link, the errors as `query` gives them: the
  // folders on the way to an item are asked only this.
  [[nodiscard]] virtual std::expected<bool, ActionError> query_walkable(std::string_view address,
                                                                        GCancellable* cancellable);
};

class GioVersionLister final : public VersionLister {
 public:
  std::expected<Listing, ActionError> list(std::string_view address, std::size_t limit,
                                           GCancellable* cancellable) override;
  std::expected<Entry, ActionError> query(std::string_view address, GCancellable* cancellable) override;
  std::expected<Listing, ActionError> list_folders(std::string_view address, std::size_t limit,
                                                   GCancellable* cancellable) override;
  std::expected<bool, ActionError> query_walkable(std::string_view address, GCancellable* cancellable) override;
};

struct PreviousVersion {
  Entry entry;                             // its uri is the version's address
  std::optional<std::int64_t> folder_time;  // of the snapshot's folder; none for shadow copies
  std::string snapshot;                     // the folder's name, Snapper number or "@GMT-" token
  std::string browse_address;               // the snapshot's top folder
  std::string source_address;               // the collection (the share root for shadow copies)
};

struct VersionsLookup {
  std::vector<PreviousVersion> versions;  // highest snapshot name first, at most 100
  std::vector<std::string> readable_collections;
  std::vector<std::string> problems;  // the first 8
  std::vector<SnapshotSource> covering_sources;
  bool truncated = false;
};

inline constexpr std::size_t kMaxVersions = 100;

// Message for an address that does not normalise; Cancelled.
[[nodiscard]] std::expected<VersionsLookup, VersionsError> version_lookup(VersionsService& service,
                                                                          VersionLister& lister,
                                                                          std::string_view address, bool is_folder,
                                                                          GCancellable* cancellable);

// The collections to scan when the shadow copies gave nothing.
[[nodiscard]] std::vector<SnapshotSource> lookup_candidates(const std::vector<SnapshotSource>& sources,
                                                            std::string_view address, bool is_folder);

// "smb://", the authority and the share as written; none for other addresses or no share.
[[nodiscard]] std::optional<std::string> smb_share_root(std::string_view address);

}  // namespace tw

namespace tw {

// Where a restored copy may go: the normalised folder, or Message (the normaliser's text) or
// InsideCollection for a folder in a snapshot, built-in or mapped.
[[nodiscard]] std::expected<std::string, VersionsError> check_restore_destination(const VersionsService& service,
                                                                                 std::string_view text);
// The same for text typed in the Restore a copy dialog: "~" is the home folder.
[[nodiscard]] std::expected<std::string, VersionsError> parse_restore_destination(const VersionsService& service,
                                                                                 std::string_view text,
                                                                                 std::string_view home);

}  // namespace tw
