// Putting copied or cut items on the desktop clipboard, in every format other programs read, and
// keeping the process alive while it serves them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/clipboard/clipboard_payload.hpp"

namespace tw {

// Builds the record (a refusal goes to the toast) and claims the clipboard with it.
void copy_items_to_clipboard(BrowserWindow& window, ClipboardMode mode, const std::vector<std::string>& addresses);
// Offers the record; on success the window keeps and shows it, the keeper holds the application
// and the message (if any) is toasted; a refusal is toasted.
void claim_clipboard(BrowserWindow& window, ClipboardPayload payload, std::optional<std::string> message = {});
// The same without a word either way: false when the desktop refused it.
bool reoffer_clipboard(BrowserWindow& window, ClipboardPayload payload);
// Hands the window's clipboard to the context's keeper; nothing without an application.
void clipboard_keeper(BrowserWindow& window);
// The keeper of the window's context (of the window when it has none).
[[nodiscard]] class ClipboardKeeper& window_clipboard_keeper(BrowserWindow& window);

}  // namespace tw
