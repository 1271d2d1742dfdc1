// Names of pictures pasted as new files, and the locations a new item changes for the search
// cache.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// "2025-03-07 09-05-03.png" for the local time now (or `when` when given); "Picture.png" when
// no time can be had. Two pastes in one second get one name: the paste makes it free.
[[nodiscard]] std::string pasted_picture_name(std::string_view extension, GDateTime* when = nullptr);

// The folder as given, then the item's parent without trailing slashes when that differs.
[[nodiscard]] std::vector<std::string> changed_locations(const std::string& folder, std::string_view item);

}  // namespace tw
