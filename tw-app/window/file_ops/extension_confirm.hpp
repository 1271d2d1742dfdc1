// The question before a rename changes a file's extension.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace tw {

// Calls `done(true)` at once when the extension stays (or `skip`: a name kept whole); otherwise
// asks, and only "Yes" goes ahead.
void extension_confirm(std::string_view current_name, std::string_view new_name, GtkWindow* parent, bool skip,
                       std::function<void(bool)> done);

}  // namespace tw
