/*
 * Turns the state of the active pane into a plain record for the details pane, and an item into
 * its fact rows. DetailsRequest::create settles which items are described and derives the title
 * from their number; for a drive selection, describe_drives then overwrites the title and replaces
 * the rows. The row functions stand apart from the request: item_detail_rows builds labelled rows
 * with fixed keys, and shown_detail_rows filters such rows by those keys.
 */
#include "tw-app/window/details_pane/details_request.hpp"

#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-core/format/number_text.hpp"

#include <algorithm>
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

DetailsRequest DetailsRequest::create(Ref<TwFileItem> hovered, std::shared_ptr<const SelectedItems> selected,
                                      std::string address, std::string folder_title, std::uint32_t item_count) {
  DetailsRequest request;
  request.hovered = std::move(hovered);
  // A hovered item wins over the selection, which is then left empty, so described_count and
  // first_item agree on the one item.
  if (!request.hovered) request.selected = std::move(selected);
  request.address = std::move(address);
  request.item_count = item_count;
  const std::size_t described = request.described_count();
  if (described == 1) {
    request.title = file_item::entry(request.first_item()).entry.name;
  } else if (described > 1) {
    request.title = selected_count_text(described);
  } else {
    // The raw count picks the plural form, while the text shows it with grouped digits.
    request.title = fill_placeholders(translate_plural("{folder} ({count} item)", "{folder} ({count} items)", item_count),
                                      {{"folder", folder_title}, {"count", group_digits(number_style(), item_count)}});
  }
  return request;
}

std::size_t DetailsRequest::described_count() const {
  if (hovered) return 1;
  return selected ? selected->items.size() : 0;
}

TwFileItem* DetailsRequest::first_item() const {
  if (hovered) return hovered.get();
  // Null for an empty selection as well as for none, so callers check described_count first, as
  // create does.
  return selected && !selected->items.empty() ? selected->items.front().get() : nullptr;
}

void drive_space_row(const std::optional<std::string>& free_text, std::vector<DetailsRow>& rows) {
  if (!free_text) return;
  rows.push_back(DetailsRow{translate("Space"), *free_text, "Space"});
}

std::string details_item_address(TwFileItem* item) {
  const Entry& e = file_item::entry(item).entry;
  if (e.meta.trash_file) return *e.meta.trash_file;
  if (e.meta.recent_target) return *e.meta.recent_target;
  return e.uri;
}

std::vector<DetailsRow> item_detail_rows(TwFileItem* item, const std::string& location, bool condensed_dates) {
  const Entry& e = file_item::entry(item).entry;
  std::vector<DetailsRow> rows;
  rows.push_back({translate("Type"), e.type_label, "Type"});
  if (!e.is_dir && e.size) rows.push_back({translate("Size"), format_size_compact(*e.size), "Size"});
  rows.push_back({translate("File location"), location, "Location"});
  if (e.modified) {
    // The current time is needed only for condensed dates; the reference is given back as soon as
    // the text is made.
    GDateTime* now = condensed_dates ? now_local() : nullptr;
    std::string text = condensed_dates ? format_item_date(e.modified, false, now) : format_timestamp(e.modified);
    if (now != nullptr) g_date_time_unref(now);
    rows.push_back({translate("Date modified"), std::move(text), "Modified"});
  }
  std::erase_if(rows, [](const DetailsRow& row) { return row.value.empty(); });
  return rows;
}

std::vector<DetailsRow> shown_detail_rows(std::vector<DetailsRow> rows, const std::vector<std::string>& hidden) {
  // Keys are compared, not labels, so a hidden field stays hidden in every language.
  std::erase_if(rows, [&](const DetailsRow& row) { return std::ranges::find(hidden, row.key) != hidden.end(); });
  return rows;
}

void DetailsRequest::describe_drives(const std::vector<DriveTile>& drives) {
  if (drives.empty()) return;
  if (drives.size() == 1) {
    const DriveTile& drive = drives.front();
    names.clear();
    title = drive.name;
    drive_address = drive.address;
    drive_kind = drive.drive_kind;
    media_kind = drive.media_kind;
    describes_drive = true;
    has_capacity = drive.capacity_text.has_value();
    capacity_text = drive.capacity_text;
    capacity_detail = drive.capacity_text;
    rows.clear();
    // A drive with a capacity text gets no row here; one without it gets a "Space" row, provided
    // its free space is known.
    if (!drive.capacity_text) drive_space_row(drive.free_text, rows);
    return;
  }
  title = selected_count_text(drives.size());
  // Names are listed only for several drives; a single drive is named by the title alone.
  names.clear();
  for (const DriveTile& drive : drives) names.push_back(drive.name);
  describes_drive = true;
  describes_drives = true;
  rows.clear();
  capacity_detail.reset();
}

}  // namespace tw
