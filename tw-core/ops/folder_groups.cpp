/*
 * Files items under their folders in first-seen order through a map from folder to vector
 * position, and returns either a grouping of all items or the first failure.
 */
#include "tw-core/ops/folder_groups.hpp"

#include <gio/gio.h>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/item.hpp"

namespace tw {

void FolderGroups::add(std::string folder, std::string item) {
  // try_emplace copies the key, so folder can still be moved below. Adding b/1, a/1 and b/2 gives
  // b with two items, then a with one.
  auto [at, added] = index_.try_emplace(folder, entries_.size());
  if (added) entries_.emplace_back(std::move(folder), std::vector<std::string>{});
  entries_[at->second].second.push_back(std::move(item));
}

std::expected<std::vector<FolderGroups::Entry>, FileOpError> group_items_by_parent(
    const std::vector<std::string>& items) {
  FolderGroups groups;
  for (const std::string& item : items) {
    auto normalised = operable_location_error(item);
    if (!normalised) return std::unexpected(FileOpError::other(normalised.error()));
    const Ref<GFile> file = adopt(g_file_new_for_uri(normalised->c_str()));
    // Null for a file-system root, which has no folder to be filed under.
    const Ref<GFile> parent = adopt(g_file_get_parent(file.get()));
    if (!parent)
      return std::unexpected(FileOpError::other(
          translate("Filesystem roots cannot be copied, moved or trashed as items.")));
    char* key = g_file_get_uri(parent.get());
    groups.add(key, std::move(*normalised));
    g_free(key);
  }
  return std::move(groups).take();
}

}  // namespace tw
