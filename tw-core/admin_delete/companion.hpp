// The work of the administrator deletion companion, which runs as root on a path that an
// unprivileged caller named. It trusts nothing of the path: it walks from "/" one component at
// a time without following links, checks that the folder is the one the caller saw, re-runs the
// administrator checks on its folder and then deletes by descriptors.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/admin_copy/user_mounts.hpp"
#include "tw-core/admin_delete/helper_protocol.hpp"
#include "tw-core/gio_node/dir_walk.hpp"

namespace tw {

struct CompanionRequest {
  ItemIdentity identity;
  std::string path;
};

// The companion's command line: "--item DEVICE:INODE -- PATH". Nothing when it is not that.
[[nodiscard]] std::optional<CompanionRequest> parse_companion_arguments(
    const std::vector<std::string>& arguments);

// The folder that holds the target, opened from "/" through folders only, and the target's name.
// The target itself must be a folder with the given identity.
[[nodiscard]] NodeResult<std::pair<UniqueFd, std::string>> open_companion_target(
    const CompanionRequest& request);

struct CompanionRun {
  // The administrator checks for the folder that holds the target, given its path (links
  // already ruled out by the walk). Tests give checks of their own.
  std::function<NodeResult<void>(const std::string& folder)> admin_check;
  GCancellable* cancellable = nullptr;
  std::function<void(const HelperEvent&)> emit;
};

// Deletes the request's tree and reports every event, ending with exactly one final event.
void run_companion(const CompanionRun& run, const CompanionRequest& request);

// The checks the program runs before it writes as administrator, for the companion's side, and
// the mount that holds the folder must be one that ordinary users do not control.
[[nodiscard]] NodeResult<void> companion_admin_check(const std::string& folder);
[[nodiscard]] NodeResult<void> refuse_user_controlled_mount(const std::string& folder,
                                                            const std::vector<MountRecord>& mounts,
                                                            const std::optional<UserMountFacts>& facts);

}  // namespace tw
