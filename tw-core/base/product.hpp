// The product's name and version, as the crash log, --version and the about window show them.
#pragma once

namespace tw {

inline constexpr const char* kProductName = "Tidewell";
inline constexpr const char* kProductVersion = TW_VERSION;
// "Tidewell 2.1.3"
const char* product_line();

}  // namespace tw
