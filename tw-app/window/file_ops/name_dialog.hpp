// The rules every single rename applies to what the user typed: cleaning, the warning under a
// dialog's name field while typing, and whether the extension changes.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/dialog/window.hpp"
#include "tw-core/location/file_name.hpp"

namespace tw {

// clean_typed_name with the one text every refusal shows.
[[nodiscard]] std::expected<std::string, std::string> checked_new_name(std::string_view text);
// The hint for a typed name: taken first, then an unusual first character; none otherwise.
[[nodiscard]] std::optional<std::string> name_warning(std::string_view typed, bool exists);
// Whether a rename changes the case-folded text after the last inner dot; adding or removing
// one counts. `skip` (a name kept whole, such as a folder's) is never a change.
[[nodiscard]] bool extension_changed(std::string_view old_name, std::string_view new_name, bool skip);

// Adds the hint label under the dialog's field; every change of the field looks up whether the
// typed name is taken in `parent_location` (the empty address when the item has none).
GtkLabel* attach_name_hint(TwDialog* dialog, GtkEditable* field, std::string_view current_name,
                           std::string_view parent_location);

}  // namespace tw
