// The controls that follow the active tab's loading: the details view's column set, the
// pane's page, the address bar's loading look and the Stop / Refresh button.
#pragma once

#include <string>
#include <string_view>

namespace tw {

class BrowserWindow;

void update_loading_controls(BrowserWindow& window);
// "Local Disk (C:)" shows as "Local Disk"; any other label stays as it is.
[[nodiscard]] std::string strip_drive_letter_suffix(std::string_view label);

}  // namespace tw
