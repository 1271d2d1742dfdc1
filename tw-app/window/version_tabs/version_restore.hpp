// Getting a previous version back: a copy into a folder the user chooses outside every snapshot,
// or, as the restoreOverOriginal preference says, back into the live item's folder, asking
// before anything is replaced. Both run as the window's own copy operations.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace tw {

class BrowserWindow;

struct RestoreRequest {
  std::string version;   // the version's address
  std::string snapshot;  // its snapshot's name
  std::string name;      // the version's name
};

// The Restore a copy dialog: on top of `asking` (a Properties window of this browser window)
// when given, else in the browser window; it proposes the home folder and has a folder picker.
void restore_version_copy(BrowserWindow& window, const RestoreRequest& request, GtkWindow* asking = nullptr);
// Back into the live item's folder; a root item, or a folder refused as a destination, opens
// the Restore a copy dialog instead.
void restore_over_original(BrowserWindow& window, const RestoreRequest& request, const std::string& live_item,
                           GtkWindow* asking = nullptr);

}  // namespace tw
