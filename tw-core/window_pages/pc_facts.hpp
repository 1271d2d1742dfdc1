// The facts of the This PC page's items that its sections and their order come from: free space,
// the column texts and the page order, without widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct DriveTile {
  std::string name;
  std::string address;                       // the mount root; empty for a volume not mounted
  std::optional<std::string> free_text;      // "12 GB", once known
  std::optional<std::string> capacity_text;  // "12 GB free of 50 GB", once known
  std::uint8_t drive_kind = 0;               // 0 local disk, 1 removable drive
  std::uint8_t media_kind = 0;               // 0 fixed, 1 ejectable
  bool network = false;                      // a saved network location or a mapped drive
  bool connected = true;
  friend bool operator==(const DriveTile&, const DriveTile&) = default;
};

struct PcSpace {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
  friend bool operator==(const PcSpace&, const PcSpace&) = default;
};

// How the page groups its items: by kind (its usual sections), by name, total size, free space,
// file system, percent full, or not at all.
enum class PcGrouping : std::uint8_t { Kind = 0, Name = 1, TotalSize = 2, FreeSpace = 3, FileSystem = 4, PercentFull = 5, None = 6 };

// What sorting and grouping read of an item.
struct PcItemFacts {
  std::optional<PcSpace> space;  // known from an earlier answer of the drive's file system
  std::string type_label;        // "Local Disk", "Portable Device", "Network Drive"
  std::string file_system;       // "NTFS", "ext4" ...; empty when unknown
  std::string network_location;  // a network item's place; empty for drives
  std::uint32_t index = 0;       // the position in page order
};

struct PcGroup {
  std::string title;
  std::string key;
  std::uint64_t order = 0;
  friend bool operator==(const PcGroup&, const PcGroup&) = default;
};
// The section of an item. By kind: "Network locations" (key "network") after "Devices and
// drives" ("drives"); otherwise the grouping's ranges, keyed "pc-group-" and the title's slug,
// with "Unspecified" last where the item's facts are not known.
[[nodiscard]] PcGroup pc_group_of(const DriveTile& item, std::optional<PcSpace> space = std::nullopt,
                                  PcGrouping grouping = PcGrouping::Kind, std::string_view file_system = {});
// The page's columns, by which its tiles are sorted inside their sections.
enum class PcColumn : std::uint8_t { Name = 0, Type = 1, TotalSize = 2, FreeSpace = 3, FileSystem = 4, PercentFull = 5, NetworkLocation = 6 };
// Hundredths of a percent used, rounded half away from zero; none for an unknown or empty drive.
[[nodiscard]] std::optional<std::uint64_t> pc_used_hundredths(std::optional<PcSpace> space);
// The page's order of texts (column values, section titles): normalised to NFD, then in natural
// order, so a precomposed letter sorts with its base letter.
[[nodiscard]] std::strong_ordering pc_text_order(std::string_view a, std::string_view b);
// Below zero when a comes first. Name keeps the page order; texts in pc_text_order; sizes with
// unknown ones first; the page order breaks ties; descending reverses the whole result.
[[nodiscard]] int compare_pc_items(const PcItemFacts& a, const PcItemFacts& b, PcColumn column, bool descending);

}  // namespace tw
