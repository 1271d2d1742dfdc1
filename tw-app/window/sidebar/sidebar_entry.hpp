// The rows of the sidebar: what each row shows and what activating it does, the sections they
// fall into, and the choice of the row that stands for the shown location.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

enum class SidebarSection : std::uint8_t {
  None = 0,
  QuickAccess = 1,
  SavedSearches = 2,
  Tags = 3,
  ThisPc = 4,
  Network = 5,
  Recent = 6,
};
inline constexpr std::uint8_t kNoSection = 7;

// (settings key, translated title); nothing for None.
std::optional<std::pair<std::string, std::string>> sidebar_section_text(SidebarSection section);
// Sections in one group share no separator between them.
int sidebar_section_group(SidebarSection section);

namespace sidebar_target {
struct Address {
  std::string address;
  friend bool operator==(const Address&, const Address&) = default;
};
struct Volume {
  std::string id;
  friend bool operator==(const Volume&, const Volume&) = default;
};
struct QuickDropTail {
  friend bool operator==(const QuickDropTail&, const QuickDropTail&) = default;
};
struct SavedSearch {
  std::string folder, text;
  friend bool operator==(const SavedSearch&, const SavedSearch&) = default;
};
struct ColourTag {
  std::uint8_t colour = 0;
  friend bool operator==(const ColourTag&, const ColourTag&) = default;
};
struct Section {
  std::string key;
  friend bool operator==(const Section&, const Section&) = default;
};
}  // namespace sidebar_target

using SidebarTarget = std::variant<sidebar_target::Address, sidebar_target::Volume, sidebar_target::QuickDropTail,
                                   sidebar_target::SavedSearch, sidebar_target::ColourTag, sidebar_target::Section>;

// What kind of place is behind a row, as the menus and usage bars need it.
enum class SidebarPlaceKind : std::uint8_t { None, MountedPath, UnmountedDrive, NetworkPlace, RecycleBin, RecentFiles, RecentLocations };

struct SidebarEntry {
  std::string name;
  std::string description;
  std::optional<std::string> button_target;
  std::string button_tooltip;
  bool button_ejects = false;
  std::optional<std::string> expander_key;
  bool expanded = false;
  bool expander_is_folder = false;
  SidebarTarget target;
  SidebarPlaceKind place = SidebarPlaceKind::None;
  std::uint8_t kind = 0;  // 0 top-level, 1 section head, 2 child, 3 grandchild, 4 nested
  std::uint8_t depth = 0;
  bool pinned = false;
  bool capacity = false;  // a drive's capacity bar under the name (with more navigation items)
  SidebarSection section = SidebarSection::None;
  std::string glyph;  // the row's icon
  std::optional<std::uint32_t> art;  // a place picture shown in place of the glyph

  friend bool operator==(const SidebarEntry&, const SidebarEntry&) = default;

  [[nodiscard]] const std::string* address() const {
    auto* a = std::get_if<sidebar_target::Address>(&target);
    return a ? &a->address : nullptr;
  }
};

// The row that stands for the location: the same address, else its nearest ancestor among the
// rows; a row inside a collapsed section gives way to the section's head.
[[nodiscard]] std::optional<std::size_t> sidebar_row_for_location(std::span<const SidebarEntry> entries,
                                                                  std::string_view location,
                                                                  std::span<const SidebarSection> collapsed);

// A place entry of a section: a head in the sections with a heading, else a top-level row.
SidebarEntry place_entry(SidebarSection section, std::string name, std::string glyph, std::string address);

}  // namespace tw
