// What a drop does once its items are known: the refusals and their texts, whether the window
// can take a drop now, the checks of the dropped addresses, and the plan for a drop on a folder
// (restore, add to an archive, shortcuts for drives, copy, duplicate, move, link or the menu).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/action.hpp"
#include "tw-app/window/file_drop/program_drop.hpp"

namespace tw {

enum class DropRefusal : std::uint8_t {
  ItemCount = 0,
  PinCount = 1,
  NotFiles = 2,
  PinNotLocal = 3,
  Location = 4,
  OperationRunning = 5,
  DialogOpen = 6,
  NoDestination = 7,
  IntoItself = 8,
  DestinationChanged = 9,
  EmptyOrTooLarge = 10,
  DriveToRecycleBin = 11,
  AlreadyInRecycleBin = 12,
  MixedRecycleBin = 13,
  ArchiveLink = 14,
  Failed = 15,
  None = 16,
};

// A refusal with the text that Location and Failed carry as they stand.
struct DropRefused {
  DropRefusal reason = DropRefusal::None;
  std::string carried;
  DropRefused(DropRefusal r = DropRefusal::None, std::string text = {}) : reason(r), carried(std::move(text)) {}
  bool operator==(const DropRefused&) const = default;
  friend bool operator==(const DropRefused& a, DropRefusal b) { return a.reason == b; }
};

std::string drop_refusal_text(DropRefusal refusal);
std::string drop_refusal_text(const DropRefused& refusal);

// A running file operation, a dialog frame, a window transient for this one, or an open popover.
DropRefusal drop_blocked_by_dialog(BrowserWindow& window);
// Dropped addresses that may be carried out: 1 to 100,000 local or SMB items that file
// operations take, normalised, each once, in their order.
std::expected<std::vector<std::string>, DropRefused> check_dropped_items(std::vector<std::string> uris);
// A local address, or one on an SMB share (a bare server is none).
bool is_item_address(std::string_view address);
// 1 to 200 local items or items of a share, none of them an archive member's copy.
std::expected<std::vector<std::string>, DropRefused> check_pin_items(const std::vector<std::string>& uris);

// One trailing "/" removed from each before a byte-wise comparison.
bool same_as_folders(std::string_view a, std::string_view b);
// "trash://" or "trash:///".
bool is_recycle_bin_root(std::string_view address);
// Every address's parent is the destination (an empty list too; an address without a parent
// is not).
bool all_in_destination(const std::vector<std::string>& addresses, std::string_view destination);
// The addresses whose parent is not the destination, in order.
std::vector<std::string> without_items_in_destination(const std::vector<std::string>& addresses,
                                                      std::string_view destination);

// Where a drop goes once its items are known.
struct DropDestination {
  enum class Kind : std::uint8_t { Folder, Program, RecycleBin, NewTab, SidebarPlace, QuickAccessPin };
  Kind kind = Kind::Folder;
  std::string address;                  // Folder; the volume's key of a SidebarPlace
  std::optional<DropProgram> program;   // Program
  std::optional<std::string> pin_before;  // QuickAccessPin: the pin it goes before (none: the end)
  bool from_other_program = false;        // NewTab: the items came from another program's drag
};
// The recycle bin for its root, else the folder of the address.
DropDestination destination_of_address(const std::string& address);

// Starts what a drop on the folder `destination` does; None once started.
DropRefused plan_folder_drop(BrowserWindow& window, std::vector<std::string> addresses, const std::string& destination,
                             DropActionCode code);
// Carries a drop out (refusals go to the toast); whether its operation started.
bool perform_drop(BrowserWindow& window, std::vector<std::string> addresses, const DropDestination& destination,
                  DropActionCode code);
// The window's blocks first, then perform_drop.
bool drop_if_unblocked(BrowserWindow& window, std::vector<std::string> addresses, const DropDestination& destination,
                       DropActionCode code);
// A drive of the sidebar that has no mount yet is mounted first (a cancel drops nothing, a
// failure says "Could not mount device"); other destinations go to drop_if_unblocked.
void mount_then_drop_task(BrowserWindow& window, std::vector<std::string> addresses, const DropDestination& destination,
                          DropActionCode code);

}  // namespace tw
