// The servers that GTK's file choosers remember as recently used, read from their two XBEL
// files (only read, never written): at most ten network addresses, newest visit first.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tw {

inline constexpr std::size_t kRecentServerLimit = 10;

// Missing or unreadable files add nothing; only SMB, server and cloud addresses count.
std::vector<std::string> recent_servers(const std::filesystem::path& gtk4_file, const std::filesystem::path& gtk3_file);
// servers in gtk-4.0 under the data folder, then in gtk-3.0 under the configuration folder.
std::filesystem::path gtk4_servers_file();
std::filesystem::path gtk3_servers_file();

}  // namespace tw
