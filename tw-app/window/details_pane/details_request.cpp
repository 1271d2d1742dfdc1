#include "tw-app/window/details_pane/details_request.hpp"

#include "tw-app/folder_view/columns.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

DetailsRequest DetailsRequest::create(std::vector<Entry> items, std::string address, std::string folder_title,
                                      std::uint32_t item_count) {
  DetailsRequest request;
  request.items = std::move(items);
  request.address = std::move(address);
  request.item_count = item_count;
  if (request.items.size() == 1) {
    request.title = request.items.front().name;
  } else if (request.items.size() > 1) {
    request.title = selected_count_text(request.items.size());
  } else {
    request.title = fill_placeholders(translate_plural("{folder} ({count} item)", "{folder} ({count} items)", item_count),
                                      {{"folder", folder_title}, {"count", group_digits(number_style(), item_count)}});
  }
  for (const Entry& e : request.items) request.names.push_back(e.name);
  return request;
}

void drive_space_row(const std::optional<std::string>& free_text, std::vector<DetailsRow>& rows) {
  if (!free_text) return;
  rows.push_back(DetailsRow{translate("Space"), *free_text, "Space"});
}

void DetailsRequest::describe_drives(const std::vector<DriveTile>& drives) {
  if (drives.empty()) return;
  if (drives.size() == 1) {
    const DriveTile& drive = drives.front();
    names.clear();
    title = drive.name;
    drive_kind = drive.drive_kind;
    media_kind = drive.media_kind;
    describes_drive = true;
    has_capacity = drive.capacity_text.has_value();
    capacity_text = drive.capacity_text;
    capacity_detail = drive.capacity_text;
    rows.clear();
    if (!drive.capacity_text) drive_space_row(drive.free_text, rows);
    return;
  }
  title = selected_count_text(drives.size());
  names.clear();
  for (const DriveTile& drive : drives) names.push_back(drive.name);
  describes_drive = true;
  describes_drives = true;
  rows.clear();
  capacity_detail.reset();
}

}  // namespace tw
