#include "tw-core/entry/cloud_names.hpp"

#include <mutex>
#include <unordered_map>

#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

constexpr std::size_t kMaxNames = 100000;

std::mutex names_mutex;
std::unordered_map<std::string, std::string>& names() {
  // Never destroyed: worker threads may still read it while the process exits.
  static auto& map = *new std::unordered_map<std::string, std::string>();
  return map;
}

}  // namespace

bool is_google_drive_address(std::string_view address) {
  constexpr std::string_view prefix = "google-drive://";
  if (address.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = address[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

namespace {

bool is_cloud_address(std::string_view address) { return is_google_drive_address(address); }

// Store and lookup both go through this key, so an address with and without its final "/" shares
// one entry.
std::string key_of(std::string_view address) {
  if (address.ends_with('/')) address.remove_suffix(1);
  return std::string(address);
}

}  // namespace

std::optional<std::string> mount_for_path_cached(std::string_view address) {
  if (!is_cloud_address(address)) return std::nullopt;
  std::lock_guard lock(names_mutex);
  auto it = names().find(key_of(address));
  if (it == names().end()) return std::nullopt;
  return it->second;
}

void remember_cloud_display_name(std::string_view address, std::string_view name) {
  if (name.empty() || !is_cloud_address(address)) return;
  std::lock_guard lock(names_mutex);
  // A full map is emptied whole before the insert, even when the name would only replace one.
  // Callers must therefore expect a remembered name to vanish.
  if (names().size() >= kMaxNames) names().clear();
  names()[key_of(address)] = std::string(name);
}

std::vector<std::string> uncached_cloud_ancestors(std::string_view address) {
  std::vector<std::string> out;
  std::string current = key_of(address);
  while (is_cloud_address(current)) {
    auto parent = parent_location(current);
    // Leaving before the push keeps an address without a parent out of the list.
    if (!parent) break;
    // The lookup takes names_mutex itself, so this walk must not hold it: std::mutex is not
    // recursive.
    if (!mount_for_path_cached(current)) out.push_back(current);
    current = *parent;
  }
  return out;
}

}  // namespace tw
