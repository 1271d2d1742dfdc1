// The permission change of a local item through folder descriptors: every folder is opened
// relative to the one above it without following links and checked against what was seen, and
// modes and owners are set on names relative to that folder without following links, so a
// folder swapped for a link mid-way cannot redirect the change onto other files.
#pragma once

#include <set>
#include <string>

#include "tw-core/permissions/permissions.hpp"

namespace tw {

// Whether a folder met in a walk is one of the previous-version sources.
[[nodiscard]] bool is_previous_version_child(const std::set<std::string>& sources, GFile* child);

// A folder that is no longer the one its listing showed: it is not entered.
[[nodiscard]] GioFailure changed_folder_failure();

[[nodiscard]] PermissionOutcome apply_local_permission_change(const std::string& path,
                                                              const PermissionChange& request,
                                                              GCancellable* cancellable,
                                                              const std::set<std::string>* sources);

}  // namespace tw
