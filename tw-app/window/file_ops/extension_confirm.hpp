// The question before a rename changes a file's extension.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace tw {

// Calls `done(true)` at once when the extension stays (or `skip`: a name kept whole); otherwise
// asks, and only "Yes" goes ahead. `glyph` is the message box's icon, none when empty.
void extension_confirm(std::string_view current_name, std::string_view new_name, GtkWindow* parent, bool skip,
                       std::string_view glyph, std::function<void(bool)> done);
inline void extension_confirm(std::string_view current_name, std::string_view new_name, GtkWindow* parent, bool skip,
                              std::function<void(bool)> done) {
  extension_confirm(current_name, new_name, parent, skip, {}, std::move(done));
}

}  // namespace tw
