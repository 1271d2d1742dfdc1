// One link typed in by the user: a symbolic link to a path on this computer, or a desktop link
// file ("{name}.desktop") for an Internet address or an SMB share. Only in folders with a local
// path; an existing item is never replaced. Blocking, for workers.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

struct LinkRequest {
  std::string folder;  // the shown folder's address
  std::string name;    // as typed; may be empty
  std::string target;  // as typed
};

struct LocalLinkTarget {
  std::string path;  // as typed after expansion: relative paths stay relative to the folder
  friend bool operator==(const LocalLinkTarget&, const LocalLinkTarget&) = default;
};
struct UrlLinkTarget {
  std::string address;
  friend bool operator==(const UrlLinkTarget&, const UrlLinkTarget&) = default;
};
using LinkTarget = std::variant<LocalLinkTarget, UrlLinkTarget>;

// Checks the typed target; a local path must exist as seen from the folder (a dangling link
// counts as existing).
[[nodiscard]] std::expected<LinkTarget, FileOpError> resolve_link_target(std::string_view text,
                                                                       const std::string& folder);
// The name proposed for the link.
[[nodiscard]] std::string internet_shortcut_name(const LinkTarget& target);
// The path's last component, or "Enter a name for the link."
[[nodiscard]] std::expected<std::string, FileOpError> link_name_from_target(const std::string& path);
// The new link's address.
[[nodiscard]] std::expected<std::string, FileOpError> create_link(const LinkRequest& request,
                                                                const OperationContext& context);

}  // namespace tw
