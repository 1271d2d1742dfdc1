// What the item menus know of the clicked item, the selection and the window: gathered once,
// on the main thread, right before a menu is built, and dropped once its entries exist.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/integration/app_records.hpp"

namespace tw {

class BrowserWindow;

struct PhoneRecord {
  std::string device_id;
  std::string name;
  friend bool operator==(const PhoneRecord&, const PhoneRecord&) = default;
};

// A drive or network place that Send to offers (not a disks-service drive).
struct SendToPlace {
  std::string name;
  std::string address;
  bool network = false;  // a network place, not a drive
  friend bool operator==(const SendToPlace&, const SendToPlace&) = default;
};

enum class ItemClass : std::uint8_t { Folder = 0, Archive = 1, File = 2 };
enum class SmbKind : std::uint8_t { NotSmb = 0, Share = 1, Server = 2 };
// What the disk tools offer for the item.
enum class DiskToolOffer : std::uint8_t { MountImage = 1, UsageTool = 2, None = 3 };

struct ItemMenuContext {
  std::string address;
  std::vector<AppRecord> open_in_apps;
  std::vector<AppRecord> open_with_apps;
  std::vector<PhoneRecord> phones;
  std::vector<SendToPlace> drives;
  std::optional<std::string> documents_folder;
  std::optional<std::string> new_job_refusal;
  std::optional<std::string> busy_refusal;
  bool bluetooth_available = false;
  bool desktop_folder_known = false;
  bool mail_available = false;
  bool selection_has_folder = false;
  std::optional<AppRecord> editor_app;
  std::optional<std::string> place_address;
  bool is_favourite = false;
  std::string delete_label;
  bool show_colour_tags = false;
  ColourTags colour_tags = 0;
  bool in_previous_version = false;
  bool single = true;
  bool outside_its_folder = false;
  bool is_link = false;
  bool compare_available = false;
  bool not_picker = true;
  bool in_recent = false;
  bool own_menu_commands = true;
  bool disk_usage_analyzer = false;
  bool linux_file_manager_commands = false;
  bool advanced_bulk_rename = false;
  bool extra_keyboard_shortcuts = false;
  ItemClass item_class = ItemClass::File;
  SmbKind smb = SmbKind::NotSmb;
  std::uint8_t search_cache_state = 2;  // 0 a search-cache root, 1 cacheable, 2 neither (files)
  DiskToolOffer disk_tool = DiskToolOffer::None;
};

// The tags every entry carries, or none when one of them cannot carry tags (virtual, not
// operable, or without a local path).
std::optional<ColourTags> common_colour_tags(std::span<const Entry> selected);

// Whether the entry is an archive file by its content type or its name.
bool is_archive_entry(const Entry& entry);

// The item's address as the menus pass it on: a Recent entry's target, else the entry's
// target, else its own address.
std::string item_menu_address(const Entry& entry);
SmbKind smb_kind_of(std::string_view address);
// Only "file:" addresses: 1 for a disk image when the image mounter is installed, 2 for a
// folder when a disk-usage tool is installed, else 3. The tools are looked for under the host
// root (the sandbox's view of the host inside Flatpak).
DiskToolOffer disk_tool_for(const Entry& entry);
DiskToolOffer disk_tool_for(const Entry& entry, std::string_view host_root);

// The preferences and window facts that the record takes in, apart from the entry itself.
struct ItemMenuWindowFacts {
  bool picker = false;
  bool search_shown = false;
  std::string location;  // the shown address
  bool transfer_running = false;
  std::size_t window_jobs = 0;
  bool app_operations = false;
  bool colour_tags = true;
  bool own_menu_commands = true;
  bool linux_file_manager_commands = false;
  bool advanced_bulk_rename = false;
  bool extra_keyboard_shortcuts = false;
  bool disk_usage_analyzer = false;
  std::vector<std::string> favourites;  // stored place addresses
  std::vector<std::string> snapshot_roots;
  std::optional<std::string> documents_folder;  // an address
  bool desktop_folder_known = false;
  std::vector<SendToPlace> drives;  // the window's network places and mapped drives
  std::vector<PhoneRecord> phones;  // the window's phones that take files
  bool bluetooth = false;           // an adapter and a sending program
  bool mail = false;                // the desktop portal can write an e-mail
  std::vector<AppRecord> open_in_apps;  // the code editors found once per process, if yet
  // The search cache's state of a folder (0 a root, 1 cacheable, 2 not cacheable).
  std::function<std::uint8_t(const std::string&)> folder_cache_state;
};

// Builds the record of the first selected entry; `selected` is the whole selection (it may be
// empty when the item is not among the pane's selected items).
// "Delete permanently" in the recycle bin's root ("trash://", with or without one more "/"),
// else "Delete".
[[nodiscard]] std::string delete_menu_label(std::string_view active_address);

ItemMenuContext build_item_menu_context(const Entry& item, std::span<const Entry> selected,
                                        const ItemMenuWindowFacts& facts);

// The facts of the window from its parts and one preferences snapshot.
ItemMenuWindowFacts item_menu_window_facts(BrowserWindow& window);
// The code editors found for "Open in {name}" (none until they were looked for).
std::vector<AppRecord> open_in_apps_of(BrowserWindow& window);
// The code editors that "Open in {name}" offers are looked for once per process, on a worker,
// once the window's first turn of the main loop is over.
void warm_editor_list_when_idle(BrowserWindow& window);

}  // namespace tw
