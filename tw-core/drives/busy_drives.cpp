/*
 * Keeps a per-thread list of drive addresses in which duplicates count: an address added twice
 * stays listed until it has been removed twice.
 */
#include "tw-core/drives/busy_drives.hpp"

#include <algorithm>

namespace tw {
namespace {

std::vector<std::string>& list() {
  thread_local std::vector<std::string> drives;
  return drives;
}

}  // namespace

const std::vector<std::string>& busy_drives() { return list(); }

void busy_drives_add(std::string address) { list().push_back(std::move(address)); }

void busy_drives_remove(std::string_view address) {
  auto& drives = list();
  if (auto found = std::ranges::find(drives, address); found != drives.end()) drives.erase(found);
}

}  // namespace tw
