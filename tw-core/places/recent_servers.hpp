// The servers that GTK's file choosers remember as recently used, read from their two XBEL
// files: at most ten network addresses, newest visit first; and a connected server recorded
// in GTK 4's file, without its password.
#pragma once

#include <glib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tw {

inline constexpr std::size_t kRecentServerLimit = 10;

// Missing or unreadable files add nothing; only SMB, server and cloud addresses count.
std::vector<std::string> recent_servers(const std::filesystem::path& gtk4_file, const std::filesystem::path& gtk3_file);
// servers in gtk-4.0 under the data folder, then in gtk-3.0 under the configuration folder.
std::filesystem::path gtk4_servers_file();
std::filesystem::path gtk3_servers_file();

// Records the address (normalised, its password dropped) with the name as its title, now as
// its visit and Tidewell as the application that used it. Local, device and other addresses
// are not written. A file that does not parse is left as it is (the error is returned).
// Blocking; writes one at a time, so updates that meet never drop each other's bookmarks.
[[nodiscard]] bool write_recent_server(const std::filesystem::path& file, const std::string& address,
                                       const std::string& name, GError** error);
// The same on a worker; a failure is logged, "Could not update the recent servers: {error}".
// `done`, if given, runs on the calling thread's main context once the file is written.
void record_recent_server(std::filesystem::path file, std::string address, std::string name,
                          std::function<void()> done = {});

}  // namespace tw
