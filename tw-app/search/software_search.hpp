// Asks the desktop's software centre to search for an application: one call on the session
// bus, whose failure is the only outcome the asker sees.
#pragma once

#include <functional>
#include <string>

namespace tw {

// The software centre's desktop entry is installed.
[[nodiscard]] bool software_centre_installed();

// The Open with dialog's "Find an app in Software" link calls this with its listed item's
// content type and shows a failure in its error line. `show_error` runs on the main
// context, only on failure.
void software_centre_search(std::string text, std::function<void(const std::string& error)> show_error);

}  // namespace tw
