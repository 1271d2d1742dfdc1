// The About dialog and the License & source window: built, presented and run for a browser
// window, destroyed on any answer.
#pragma once

#include <string>

#include "tw-app/dialog/window.hpp"

namespace tw {

class BrowserWindow;

inline constexpr const char* kRepositoryAddress = "https://codeberg.org/orvalend/tidewell";
inline constexpr const char* kWebsiteAddress = "https://tidewell.orvalend.io";

std::string about_title();
std::string about_message();
// The short notice above the licence text.
std::string source_notice_text();

TwDialog* show_about(BrowserWindow& window);
TwDialog* show_license(BrowserWindow& window);

}  // namespace tw
