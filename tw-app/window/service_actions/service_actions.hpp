// The window's side of service actions: which selected items an action runs on, the window's
// cached list for the item menu, running a chosen action and saving the enabled set.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/service_actions/catalogue.hpp"

namespace tw {

class BrowserWindow;

// An item an action may run on; none for a virtual item or one that cannot be operated on.
[[nodiscard]] std::optional<ServiceTarget> service_target_of(const Entry& entry);

// The active pane's selected items as targets, in view order; none in a previous version.
[[nodiscard]] std::vector<ServiceTarget> service_action_targets(BrowserWindow& window);

// Fills the window's list once, from a scan off the main thread.
void load_service_actions(BrowserWindow& window);
// The window's list as last scanned (empty until the first scan is in).
[[nodiscard]] const std::vector<ServiceAction>& window_service_actions(BrowserWindow& window);
// The list a later scan of this window found (the Service actions dialog's).
void replace_service_actions(BrowserWindow& window, std::vector<ServiceAction> actions);

// The item menu's entries: every listed action, marked whether it fits the targets.
[[nodiscard]] std::vector<ServiceActionEntry> service_action_entries(BrowserWindow& window,
                                                                     std::span<const ServiceTarget> targets);

// Runs the enabled action with the id on the current targets. The definitions are read again:
// a changed or removed one never runs. The window is held weakly; the program gets the null
// device for its streams and a process group of its own.
void run_service_action(BrowserWindow& window, const std::string& id);

// The Service actions dialog for the window: its scans replace the window's list, and Save
// stores the ticked actions as the enabled set.
void open_service_actions_dialog(BrowserWindow& window);

// Stores the ids as the enabled set; a failure shows in the window's toast.
void save_enabled_service_actions(BrowserWindow& window, std::vector<std::string> ids);

}  // namespace tw
