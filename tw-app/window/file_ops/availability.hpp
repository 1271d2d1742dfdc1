// Which file commands may run now: one snapshot of the window (FileCommandState), one rule that
// decides each command, and one that words why a command is refused, so that a refused key,
// a disabled button and a menu's reason always agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class BrowserWindow;

enum class FileCommand : std::uint8_t {
  New = 0,
  NewFolderWithSelection = 1,
  Cut = 2,
  Copy = 3,
  Paste = 4,
  PasteInto = 5,
  Rename = 6,
  Recycle = 7,
  DeletePermanently = 8,
  Duplicate = 9,
  Undo = 10,
  Redo = 11,
  Restore = 12,
  RestoreAll = 13,
  EmptyRecycleBin = 14,
  CancelOperation = 15,
};

// 0 nothing pasteable, 1 files, 2 a picture that becomes a new file, 3 a picture too large.
enum class ClipboardContentKind : std::uint8_t { Nothing = 0, Files = 1, Picture = 2, PictureTooLarge = 3 };

struct FileCommandState {
  // The place takes new items and its listing did not fail.
  bool can_add = false;
  // The place takes new items, whatever its listing showed: Paste goes on to say why a failed
  // listing cannot take them.
  bool accepts_items = false;
  bool searching = false;
  bool in_recycle_bin = false;
  bool has_items = false;
  bool in_archive = false;
  bool archive_editable = false;
  bool folder_read_only = false;
  bool cloud = false;
  std::uint64_t selected = 0;
  bool non_file_selected = false;
  bool read_only_selected = false;
  bool recent_selected = false;
  bool running = false;
  bool undo_available = false;
  bool redo_available = false;
  bool drive_selected = false;
  bool current_folder = false;
  // A chosen Quick access tile beside the home page's favourites: it is changed as an item.
  bool home_favourite = false;
  bool other_file_manager_commands = false;
  ClipboardContentKind clipboard = ClipboardContentKind::Nothing;

  [[nodiscard]] static bool allows(const FileCommandState& state, FileCommand command);
  // Nothing when allowed, else the sentence that says why not.
  [[nodiscard]] static std::optional<std::string> refusal_message(const FileCommandState& state,
                                                                  FileCommand command);
  // The state with its running flag set as the window's jobs count for the command.
  [[nodiscard]] static FileCommandState with_jobs(FileCommandState state, FileCommand command, std::size_t jobs);
};

// The window's state now (the running flag from its running operation only); `selected`, when
// given, receives the selected item addresses the snapshot read.
[[nodiscard]] FileCommandState command_context(BrowserWindow& window, std::vector<std::string>* selected = nullptr);
// The folder commands act on while the window shows the home page: the selected Quick access
// tile's; none elsewhere.
[[nodiscard]] std::optional<std::string> current_folder_uri(BrowserWindow& window);
// Whether the active pane's home page shows its Favorites tab.
[[nodiscard]] bool home_favourites_shown(BrowserWindow& window);
// Whether the active tab's listing failed, or its pane shows the empty page with a notice (the
// page of a place that cannot be listed).
[[nodiscard]] bool shows_unwritable_listing(BrowserWindow& window);
// command_context with the jobs rule applied, then allows.
[[nodiscard]] bool command_allowed(BrowserWindow& window, FileCommand command);

}  // namespace tw
