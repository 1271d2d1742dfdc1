// Sharing the selected files by e-mail through the desktop portal's Email service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class BrowserWindow;

inline constexpr std::size_t kEmailAttachmentLimit = 16;

// The address an item is shared by (its target for Recent and Recycle Bin items), or none for
// folders, archive members, internal pages and virtual places. `file_type` is GIO's.
std::optional<std::string> shareable_address(std::string_view address, const std::optional<std::string>& target,
                                             int file_type);
// The selection's shareable addresses, or none when one item (or nothing) cannot be shared.
std::optional<std::vector<std::string>> shareable_uris(BrowserWindow& window);
// "share" is enabled exactly while the selection can be shared (never in picker windows).
void update_share_action(BrowserWindow& window);

enum class EmailError : std::uint8_t { Attach, UnsafePath, Portal, NotComposed, NoAnswer };
std::string email_error_message(EmailError error, std::string_view name = {});
// Whether a real path may be handed to an e-mail program: no &, #, ?, % or control bytes.
bool email_safe_path(std::string_view path);

// The action "share".
void share_selection(BrowserWindow& window);

}  // namespace tw
