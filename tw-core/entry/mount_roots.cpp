/*
 * Cuts an address down to the root that names its mount description and keeps one GFile per
 * distinct root in a map shared by all threads. The root is worked out before the lock is taken;
 * lookup, creation and insertion then share one lock, so two threads cannot both create a root's
 * file. The map owns the reference, so callers must not unref what they get.
 */
#include "tw-core/entry/mount_roots.hpp"

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace tw {

namespace {

constexpr std::size_t kMostRoots = 256;

// A GVfs mount description is made of the scheme, the authority and, for shares, the first
// path segment: "scheme://authority/first" names the description of every file below it.
std::string root_of(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string_view scheme = address.substr(0, colon);
  if (scheme == "file") return {};
  std::string_view rest = address.substr(colon + 1);
  std::string root(scheme);
  root += ':';
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto end = rest.find_first_of("/?#");
    root += "//";
    root += rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  } else {
    root += "//";
  }
  if (!rest.starts_with('/')) return root + "/";
  rest.remove_prefix(1);
  return root + "/" + std::string(rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace

GFile* hold_mount_root(std::string_view address) {
  static std::mutex mutex;
  // Allocated and never deleted, so the pointers handed out outlive static destruction.
  static auto* held = new std::unordered_map<std::string, GFile*>();
  std::string root = root_of(address);
  if (root.empty()) return nullptr;
  std::lock_guard lock(mutex);
  if (auto found = held->find(root); found != held->end()) return found->second;
  if (held->size() >= kMostRoots) return nullptr;
  GFile* file = g_file_new_for_uri(root.c_str());
  if (g_file_is_native(file)) {
    g_object_unref(file);
    file = nullptr;
  }
  // A native file is stored as null, so later calls for that root return null from the lookup;
  // such entries count towards the bound too.
  held->emplace(std::move(root), file);
  return file;
}

}  // namespace tw
