// The command bar's menus as entry lists: "See more" with its fixed entries for the page shown,
// Sort (also of the drives page), Search options, Filter and the appearance menu; each builder
// is a pure function of a few flags.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"

namespace tw {

struct MappedDrive {
  std::string name;
  std::string address;
  friend bool operator==(const MappedDrive&, const MappedDrive&) = default;
};

enum class MorePage : std::uint8_t { Other = 0, ThisPc = 1, Network = 2 };

struct SeeMoreContext {
  std::vector<MappedDrive> mapped_drives;
  bool pin_hidden = false;
  bool can_undo = false;
  bool can_redo = false;
  bool system_properties = false;
  bool own_commands = true;
  bool settings_entry = false;
  bool select_matching = true;
  bool command_palette = true;
  bool bulk_rename = false;
  bool organize = false;
  bool analyze = false;
  MorePage page = MorePage::Other;
  friend bool operator==(const SeeMoreContext&, const SeeMoreContext&) = default;
};

// Four preference flags, one per byte from the lowest: offer split view, folder tree and
// terminal in the View menu, text size in the View menu, more sort and column items.
struct ViewMenuOptions {
  std::uint32_t bits = 0;
  static ViewMenuOptions pack(bool split_view, bool tree_and_terminal, bool text_size,
                              bool more_sort);
  bool split_view() const { return (bits & 0xff) != 0; }
  bool tree_and_terminal() const { return ((bits >> 8) & 0xff) != 0; }
  bool text_size() const { return ((bits >> 16) & 0xff) != 0; }
  bool more_sort() const { return ((bits >> 24) & 0xff) != 0; }
  friend bool operator==(ViewMenuOptions, ViewMenuOptions) = default;
};

std::vector<MenuItem> see_more_menu(const SeeMoreContext& context);
MenuItem network_drive_entry(std::span<const MappedDrive> drives);
std::vector<MenuItem> sort_menu(ViewMenuOptions options);
std::vector<MenuItem> drives_sort_menu();
std::vector<MenuItem> search_scope_menu(int skip);
std::vector<MenuItem> option_entries(std::span<const char* const> options, const char* action,
                                     int skip);
std::vector<MenuItem> home_filter_entries();
std::vector<MenuItem> appearance_menu();

// Colour tags on: the Search options menu offers its Tag submenu.
void set_colour_tags_shown(bool on);

// The New menu: its fixed entries (Folder, Shortcut, Bitmap image, Text Document, Compressed
// (zipped) Folder), then the user's templates.
std::vector<MenuItem> new_item_menu(std::vector<MenuItem> templates);

}  // namespace tw
