// The question before a rename gives a visible item a name that hides it.
#pragma once

#include <functional>
#include <string_view>

namespace tw {

class BrowserWindow;

// Calls `done(true)` without asking when the window said "Don't ask again", shows hidden items,
// or the rename hides nothing new; otherwise asks "Rename and hide?".
void hide_confirm(BrowserWindow& window, std::string_view current_name, std::string_view new_name,
                  std::function<void(bool)> done);

}  // namespace tw
