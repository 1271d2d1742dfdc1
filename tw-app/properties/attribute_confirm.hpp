// The question asked before Read-only is applied to folders: the folders themselves only, or
// everything inside them as well.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>

namespace tw {

enum class AttributeScope : std::uint8_t { ThisOnly = 0, WithContents = 1, Cancelled = 2 };

// "Confirm Attribute Changes" over `parent`; closing it or Cancel answer Cancelled. `several`
// words it for a selection instead of one folder.
void confirm_attribute_changes(GtkWindow* parent, bool set_read_only, bool several,
                               std::function<void(AttributeScope)> done);

}  // namespace tw
