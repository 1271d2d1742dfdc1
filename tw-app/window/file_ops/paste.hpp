// Pasting the clipboard into a folder: copied or cut files through the transfer engine (a cut
// moves, and the clipboard is emptied afterwards), or a picture saved as a new file. The paste
// kind comes from what the clipboard offers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/availability.hpp"

namespace tw {

struct ClipboardFiles {
  bool cut = false;
  std::vector<std::string> uris;
};
// Reads "x-special/gnome-copied-files" text: "copy" or "cut", then one URI a line. None for
// any other text, or more than 100,000 items.
std::optional<ClipboardFiles> parse_copied_files(std::string_view text);
// Reads a text/uri-list (comments and blank lines skipped).
std::vector<std::string> parse_uri_list(std::string_view text);

// Without a destination the shown folder, refused while a search is typed or when the
// location is unavailable or an archive.
void paste_task(BrowserWindow& window, std::optional<std::string> destination);
void paste_into_folder_task(BrowserWindow& window, std::string folder);

// What a paste would bring, from the clipboard's formats.
ClipboardContentKind clipboard_kind(BrowserWindow& window);

}  // namespace tw
