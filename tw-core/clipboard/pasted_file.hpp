// Names of pictures pasted as new files.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

namespace tw {

// "2025-03-07 09-05-03.png" for the local time now (or `when` when given); "Picture.png" when
// no time can be had. Two pastes in one second get one name: the paste makes it free.
[[nodiscard]] std::string pasted_picture_name(std::string_view extension, GDateTime* when = nullptr);

// The locations a new item changes, for the search cache: the folder exactly as given, then the
// item's folder without its trailing slashes when that is other text (so a folder given with
// its slash is told in both spellings). A root keeps the slash that makes it one.
[[nodiscard]] std::vector<std::string> changed_locations(std::string_view folder, std::string_view item);

}  // namespace tw
