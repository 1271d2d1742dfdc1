// The folders the user opened lately, read from the desktop's recent-files store (items of type
// inode/directory), newest first, within the desktop's privacy settings.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/folder_view/recent_privacy.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

struct RecentLocation {
  std::string address;
  std::int64_t visited = 0;
};

[[nodiscard]] std::vector<RecentLocation> recent_items_snapshot();
// A folder that does not answer within this time is left off the page.
inline constexpr unsigned kRecentQueryTimeoutMs = 3000;
void query_recent_location(RecentLocation location, std::function<void(std::optional<Entry>)> done);
// Queries the snapshot one location after another; the entries in snapshot order.
void list_recent_locations(std::function<void(std::vector<Entry>)> done);
// Adds the address to the desktop's recently used list as registered by this program.
void register_recent_item(const std::string& uri, const std::string& mime_type);
// Adds a folder that was opened, when the privacy settings allow it.
void add_recent_location(const std::string& address);
// Removes the recent folders this program alone recorded (a folder another program also
// registered stays); the number that could not be removed.
[[nodiscard]] std::size_t forget_recent_folders();
// The desktop's recent entries registered by this program alone (an entry another program
// also registered stays); how many could not be removed.
std::size_t forget_own_recent_items(GtkRecentManager* manager);
// "Recent locations cleared." or how many could not be removed.
[[nodiscard]] std::string recent_locations_cleared_text(std::size_t failures);

}  // namespace tw
