// Putting items on the desktop clipboard as copied or cut files, in the formats file managers
// and other programs read: a file list, "x-special/gnome-copied-files" and the URIs as text.
// Hook: the clipboard of the item operations will own the payload and the paste state; this
// least form claims the clipboard for up to 100,000 items.
#pragma once

#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"

namespace tw {

enum class ClipboardMode { Copy, Cut };

// The "x-special/gnome-copied-files" text: "copy" or "cut", then one URI a line.
std::string copied_files_text(ClipboardMode mode, const std::vector<std::string>& uris);

void copy_items_to_clipboard(BrowserWindow& window, ClipboardMode mode, const std::vector<std::string>& addresses);

}  // namespace tw
