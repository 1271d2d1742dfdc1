// Text typed into the address bar (or pasted, or chosen in the palette): a web address goes to
// the browser, a place or known folder is shown, anything else is resolved against the active
// folder and checked before the window acts on what it found.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

class BrowserWindow;
struct KnownFolder;

// `from_elsewhere`: pasted or chosen rather than typed; such text is not remembered, and a
// file it names is shown selected in its folder instead of opened.
void open_typed_address(BrowserWindow& window, std::string_view text, bool from_elsewhere);
// A check that a newer one of its tab replaced, or that outlived its tab: only a place found
// (`found` a folder) is gone to, in that tab; a failure or a file is dropped without a word.
void apply_typed_address_result(BrowserWindow& window, TabId tab, std::string_view typed, bool from_elsewhere,
                                const Entry* found);
[[nodiscard]] std::string cannot_find_address_text(std::string_view typed);
// The address of the standard folder (Desktop, Downloads, Documents, Pictures, Music, Videos)
// whose English name, name in the user's language or label is the typed text (in lower case),
// passing over the one at `skip`.
[[nodiscard]] std::optional<std::string> known_folder_by_typed_name(std::span<const KnownFolder> folders,
                                                                    std::string_view skip,
                                                                    std::string_view typed_lower);

}  // namespace tw
