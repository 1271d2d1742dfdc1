// Links to items in a folder: the links worker that every shortcut command runs, and the drive
// shortcuts that a paste or a drop makes in place of copying a whole drive.
// Hook: the item operations will own the links worker (link files for items that are not
// local, names that follow the extension setting, the failure question per item); this least
// form makes a symbolic link per item under the first free name.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {

struct LinkItem {
  std::string address;
  std::string name;  // the link's name; empty for the item's own name
};

struct LinkRequest {
  std::vector<LinkItem> items;
  std::string destination;
  bool show_extensions = false;
};

struct LinksOutcome {
  OperationReport report;          // one failure line per item that got no link
  std::vector<std::string> links;  // the links made, in item order
};

// A link to the item in the folder under the first free name numbered from `name` (blocking).
std::expected<std::string, FileOpError> make_link(const std::string& item,
                                                  const std::string& folder,
                                                  const std::string& name,
                                                  GCancellable* cancellable);
// Runs on a worker: one link per item until cancelled; a refused request (no items, too many,
// a destination that is no folder address) fails as a whole.
std::expected<LinksOutcome, FileOpError> create_links_worker(const LinkRequest& request,
                                                             OperationContext& context);

// Links to the items in the destination folder as a job of the window: recorded for undo, the
// new links shown, one toast for the items that got none; `done` follows on the main context.
void run_links_job(BrowserWindow& window, LinkRequest request,
                   std::move_only_function<void(BrowserWindow&)> done = {});

// Shortcuts to the drives in the destination as one operation of the window ("Preparing
// copy…"); `done` learns whether the link step ran: at once with true when there is nothing to
// link, with false when the window is busy (the toast says why) or a dialog holds it.
void create_links_task(BrowserWindow& window, std::vector<LinkItem> drives, std::string destination,
                       std::move_only_function<void(BrowserWindow&, bool)> done);

}  // namespace tw
