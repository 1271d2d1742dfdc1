// Showing an archive in the archive browser over the window, with the four actions the window
// lends it: the Extract dialog, the archive manager, opening a temporary copy and asking for the
// archive's password.
#pragma once

#include <functional>
#include <string>

#include "tw-app/archive_view/browser.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

// How long a temporary copy opened from the browser stays before it is removed, in seconds.
inline constexpr guint kOpenedCopySeconds = 600;

void open_archive_browser(BrowserWindow& window, ArchiveTarget target);
// Opens an activated archive while archives are browsed: as a folder when "zipOpening" asks
// for that (`go_inside` with the archive's root address), else in the archive browser.
void open_browsed_archive(BrowserWindow& window, const std::string& uri,
                          const std::function<void(const std::string& address)>& go_inside);

}  // namespace tw
