// The navigation pane's expanded folders: which folders the user opened there, the subfolder
// rows listed for each, the listings that run, and the folder a reveal walks down to. The
// sidebar builds its folder rows from this; every change asks it to rebuild.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/window/folder_tree/pane_folders.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

class BrowserWindow;
struct ExpansionJob;

struct FolderChildren {
  std::string folder;
  std::vector<ChildRow> children;  // sorted, at most 1000
  bool more = false;               // the folder had more subfolders than that
};

struct ListingJob {
  std::string folder;
  std::shared_ptr<ExpansionJob> task;  // dropping it drops the listing
};

struct NavigationFolders {
  std::vector<std::string> expanded_folders;  // in the order they were expanded, each once
  std::vector<FolderChildren> folder_children;
  std::vector<ListingJob> listing_jobs;
  std::optional<std::string> reveal_target;

  [[nodiscard]] bool is_expanded(std::string_view address) const;
  [[nodiscard]] const FolderChildren* children_of(std::string_view address) const;
};

// The listed subfolders of one folder: sorted and capped.
struct ListedChildren {
  std::vector<ChildRow> children;
  bool more = false;
};
using ChildListing = std::expected<ListedChildren, ActionError>;

[[nodiscard]] const NavigationFolders& navigation_folders(BrowserWindow& window);

// The "toggle-folder" action: stops a reveal, then flips the folder.
void toggle_folder(BrowserWindow& window, const std::string& address);
void set_folder_expanded(BrowserWindow& window, const std::string& address, bool expand);
// Files one expansion's result; the local paths of the children when at least one has one.
std::optional<std::vector<std::optional<std::string>>> store_folder_children(BrowserWindow& window,
                                                                            const std::string& address,
                                                                            ChildListing result);
void set_children_flags(BrowserWindow& window, const std::string& address, const std::vector<std::uint8_t>& flags);
// One step of the reveal walk over the navigation pane's folder rows.
void continue_reveal(BrowserWindow& window);
// After a location change: the folder to reveal (or none), then the walk's first step.
void reveal_in_navigation_pane(BrowserWindow& window, const std::string& address);

// A folder row of the navigation pane, or a folder expanded there now.
[[nodiscard]] bool is_navigation_folder_row(BrowserWindow& window, std::string_view address);

// The row the reveal expands next: the first folder row (in the pane's order) that holds the
// target below itself and is not expanded; rows on SMB, server or cloud places are never
// expanded. None when nothing is left to expand.
[[nodiscard]] std::optional<std::string> next_reveal_row(std::span<const std::string> rows, std::string_view target,
                                                         std::span<const std::string> expanded);
// Whether a folder should be revealed after a location change.
[[nodiscard]] bool wants_reveal(std::string_view address, bool expand_to_current);

}  // namespace tw
