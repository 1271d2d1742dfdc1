// Links to items in a folder as jobs of the window: the links worker (in the core) that every
// shortcut command runs, and the drive shortcuts that a paste or a drop makes in place of
// copying a whole drive.
#pragma once

#include <cstdint>
#include <optional>

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/new_items/links.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {

[[nodiscard]] ShortcutNaming window_shortcut_naming(const BrowserWindow& window);

// Links to the items in the destination folder as a job of the window: recorded for undo, the
// new links shown, one toast for the items that got none; `done` follows on the main context.
void create_links_worker(BrowserWindow& window, LinksRequest request,
                   std::move_only_function<void(BrowserWindow&)> done = {});

// The links of a drop, between local paths only, as a job of the window finished as above.
void drop_links_task(BrowserWindow& window, LocalLinksRequest request);

// Shortcuts to the drives in the destination as one operation of the window ("Preparing
// copy…"); `done` learns whether the link step ran: at once with true when there is nothing to
// link, with false when the window is busy (the toast says why) or a dialog holds it.
void create_links_task(BrowserWindow& window, std::vector<LinkItem> drives, std::string destination,
                       std::move_only_function<void(BrowserWindow&, bool)> done);

// The Create Shortcut wizard's location row: the field and a Browse button that fills it with a
// chosen file's path.
[[nodiscard]] GtkWidget* shortcut_location_row(GtkWidget* field);
// What the Browse dialog's choice does to the field: a local path, in double quotes (so one with
// spaces stays one location), replaces the text; a file without a local path changes nothing.
void take_browsed_shortcut_target(GtkEditable* field, GFile* chosen);
// The wizard's location text without the quotes Browse puts around it.
[[nodiscard]] std::string unquoted_shortcut_target(std::string text);

}  // namespace tw
