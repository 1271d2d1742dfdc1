// Folder listings a copy's pre-scan read, kept for the copy's own walk so that a tree is
// listed once. A listing is given back only while its folder is provably unchanged since
// just before it was read; otherwise, or past the cap, the copy reads the folder again.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tw-core/gio_node/dir_walk.hpp"

namespace tw {

class ScannedListings {
 public:
  // About 100,000 short names fit many times over; a tree of millions falls back to reading.
  static constexpr std::size_t kDefaultCapBytes = 32u << 20;
  explicit ScannedListings(std::size_t cap_bytes = kDefaultCapBytes) : cap_bytes_(cap_bytes) {}

  // Keeps the names of the local folder at `path`, read after `stamp` was taken. Nothing is
  // kept where a later change could leave the folder's stamp as it is, or past the cap.
  void keep(const std::string& path, const FolderStamp& stamp, std::vector<std::string> names);
  // The names kept for `path`, taken out, when the folder there is still the same folder with
  // the same modification and change times.
  [[nodiscard]] std::optional<std::vector<std::string>> take(const std::string& path);
  [[nodiscard]] std::size_t held() const;

 private:
  struct Listing {
    struct stat status {};
    std::vector<std::string> names;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Listing> listings_;
  std::size_t cap_bytes_;
  std::size_t used_bytes_ = 0;
  bool full_ = false;
};

}  // namespace tw
