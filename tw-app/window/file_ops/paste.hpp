// Pasting the clipboard into a folder: copied or cut files through the transfer engine (a cut
// moves, and its moved items leave the clipboard), or a picture saved as a new file. The paste
// kind comes from what the clipboard offers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/availability.hpp"

namespace tw {

// Reads the clipboard, then pastes into the destination, or without one into the shown place:
// refused while a search is typed or when the shown listing failed, silent without a place.
void paste_task(BrowserWindow& window, std::optional<std::string> destination);
void paste_into_folder_task(BrowserWindow& window, std::string folder);

// What a paste would bring, from the clipboard's formats.
ClipboardContentKind clipboard_kind(BrowserWindow& window);

}  // namespace tw
