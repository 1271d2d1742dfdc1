// Names of pictures pasted as new files.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

namespace tw {

// "2025-03-07 09-05-03.png" for the local time now (or `when` when given); "Picture.png" when
// no time can be had. Two pastes in one second get one name: the paste makes it free.
[[nodiscard]] std::string pasted_picture_name(std::string_view extension, GDateTime* when = nullptr);

}  // namespace tw
