// Changing the owner, group and permission bits of one item, and optionally of everything
// inside a folder, through GIO. Runs on a worker thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/permissions/permission_bits.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct ExactMode {
  std::uint32_t mode = 0;
  friend bool operator==(const ExactMode&, const ExactMode&) = default;
};
struct ReadOnlyMode {
  bool read_only = true;  // false makes the items writable again
  friend bool operator==(const ReadOnlyMode&, const ReadOnlyMode&) = default;
};
struct AddRemoveMode {
  std::uint32_t add = 0;
  std::uint32_t remove = 0;
  friend bool operator==(const AddRemoveMode&, const AddRemoveMode&) = default;
};

// In this order: Bits, Exact, ReadOnly, AddRemove.
using ModeChange = std::variant<PermissionChoices, ExactMode, ReadOnlyMode, AddRemoveMode>;

struct PermissionChange {
  std::optional<std::uint32_t> owner = std::nullopt;
  std::optional<std::uint32_t> group = std::nullopt;
  ModeChange mode = ExactMode{};
  bool recursive = false;
  friend bool operator==(const PermissionChange&, const PermissionChange&) = default;
};

using PermissionOutcome = std::expected<void, GioFailure>;

// How many folder levels below the chosen item a recursive change enters; the folders below
// are named as not changed.
inline constexpr int kPermissionWalkDepth = 256;
// Snapshot sources are the normalised addresses that SnapshotSources::load gives.

// The new mode of one item. `top` is the chosen item itself; `umask` is used by ReadOnly.
[[nodiscard]] std::uint32_t new_permission_mode(const ModeChange& change, std::uint32_t current,
                                                bool is_folder, bool top, std::uint32_t umask);

// The request as it is carried out on an item of `mode`: added and removed bits become the
// exact mode they give that item, which a recursive change then gives everything below it.
[[nodiscard]] PermissionChange settled_request(const PermissionChange& request,
                                               std::optional<std::uint32_t> mode);

[[nodiscard]] PermissionOutcome apply_permission_change(const std::string& address,
                                                        const PermissionChange& request,
                                                        GCancellable* cancellable,
                                                        const std::set<std::string>* sources);

// Runs apply_permission_change on GLib's worker pool; `done` is called on the thread-default
// main context of the caller.
void permissions_task(std::string address, PermissionChange request, GCancellable* cancellable,
                      std::optional<std::set<std::string>> sources,
                      std::function<void(PermissionOutcome)> done);

// "These items could not be changed: {named}" for the collected names.
[[nodiscard]] std::string unchanged_items_sentence(const std::vector<std::string>& names);
// "These mounted folders were left as they were: {named}" for the mounts a change kept off.
[[nodiscard]] std::string left_mounts_sentence(const std::vector<std::string>& names);
// The outcome of a walk that went as `outcome` says: the items it could not change, else the
// mounts it left, make it a failure that names them.
[[nodiscard]] PermissionOutcome walk_outcome(PermissionOutcome outcome, const std::vector<std::string>& collected,
                                             const std::vector<std::string>& left_mounts);

}  // namespace tw
