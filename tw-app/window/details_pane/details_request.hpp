// What the details pane is asked to describe: the selected (or hovered) items of the active
// pane, the shown folder with its item count, or the drives selected on This PC.
// The details summary (pane_details.hpp) builds the icons, fact rows and previews from it.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/folder_view/model.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

struct DriveTile;

struct DetailsRow {
  std::string label;  // translated
  std::string value;
  std::string key;    // fixed English key
  friend bool operator==(const DetailsRow&, const DetailsRow&) = default;
};

struct DetailsRequest {
  // The hovered item alone, else the selection as the model shares it (no copy per change).
  Ref<TwFileItem> hovered;
  std::shared_ptr<const SelectedItems> selected;
  std::string address;
  std::uint32_t item_count = 0;
  std::vector<std::string> mapped_drives;
  std::vector<std::string> known_folders;  // paths, only without items
  std::optional<std::uint32_t> location_art;  // the location's own art, only without items
  bool remote = false;
  bool remote_previews = true;

  std::string title;
  std::vector<std::string> names;
  std::string drive_address;  // one drive's mount root
  bool describes_drive = false;
  bool describes_drives = false;
  std::uint8_t drive_kind = 0;
  std::uint8_t media_kind = 0;
  bool has_capacity = false;
  std::optional<std::string> capacity_text;
  std::optional<std::string> capacity_detail;
  std::vector<DetailsRow> rows;

  // The title from the inputs: the one item's name, "{selected} items selected", or
  // "{folder} ({count} item[s])" with the folder's title.
  static DetailsRequest create(Ref<TwFileItem> hovered, std::shared_ptr<const SelectedItems> selected,
                               std::string address, std::string folder_title, std::uint32_t item_count);
  // How many items are described, and the first of them (null for none).
  [[nodiscard]] std::size_t described_count() const;
  [[nodiscard]] TwFileItem* first_item() const;
  // The drive part: one drive's name, kinds and capacity (or its free space as a row), or the
  // names of several; no drives changes nothing.
  void describe_drives(const std::vector<DriveTile>& drives);
};

// At most one row "Space" with the free-space text.
void drive_space_row(const std::optional<std::string>& free_text, std::vector<DetailsRow>& rows);

// The address that stands for an item in its "File location": its trash file, else its recent
// target, else its own address.
[[nodiscard]] std::string details_item_address(TwFileItem* item);
// The facts of one item: "Type", "Size" (files of a known size), "File location" (the title of
// `location`) and "Date modified" (condensed when asked); rows with an empty value are left out.
[[nodiscard]] std::vector<DetailsRow> item_detail_rows(TwFileItem* item, const std::string& location, bool condensed_dates);
// The rows without the fields the options hide (by key).
[[nodiscard]] std::vector<DetailsRow> shown_detail_rows(std::vector<DetailsRow> rows, const std::vector<std::string>& hidden);

}  // namespace tw
