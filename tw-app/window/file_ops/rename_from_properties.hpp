// Renaming an item from its properties window: its name field, or its Hidden box (a leading
// dot). No dialog of its own: the name is checked, a changed extension is asked about over the
// properties window, and the rename runs and finishes as every single rename does.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

class BrowserWindow;

struct PropertiesRenameResult {
  enum class Kind : std::uint8_t { Failed, Done };
  Kind kind = Kind::Failed;
  bool renamed = false;  // Done: false when the extension question was declined
  std::string text;      // Failed: why nothing was renamed
};

// `done` runs once on the main thread; the item is unchanged unless it says renamed.
void rename_from_properties_task(BrowserWindow& window, GtkWindow* parent, std::string address, std::string old_name,
                                 std::string new_name, bool skip_extension_check,
                                 std::function<void(PropertiesRenameResult)> done);

}  // namespace tw
