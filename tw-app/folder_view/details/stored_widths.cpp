// Kept apart: the settings' column enumeration shares its name with the listing's.
#include "tw-app/folder_view/details/stored_widths.hpp"
#include "tw-core/settings/model/sub_records.hpp"

namespace tw {

StoredColumnWidths stored_column_widths(const ColumnWidths& widths) {
  return {widths.name, widths.modified, widths.parent_uri, widths.file_type, widths.size, widths.created,
          widths.extension, widths.owner, widths.permissions, widths.git_status, widths.tags};
}

ColumnWidths column_widths_of(const std::vector<std::pair<std::size_t, std::uint32_t>>& saved) {
  ColumnWidths widths;
  std::optional<std::uint32_t>* fields[kWidthFieldCount] = {
      &widths.name, &widths.modified, &widths.parent_uri, &widths.file_type, &widths.size, &widths.created,
      &widths.extension, &widths.owner, &widths.permissions, &widths.git_status, &widths.tags};
  // A width outside its slot's bounds is not stored; a later pair for a slot wins.
  for (auto [field, width] : saved) {
    if (field >= kWidthFieldCount) continue;
    const ColumnInfo& info = column_table()[field];
    if (width >= info.min && width <= info.max) *fields[field] = width;
  }
  return widths;
}

}  // namespace tw
