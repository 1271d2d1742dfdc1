// What the window does with the end of an opening: go there, hand an archive on, tell that
// the item vanished or could not be opened, or explain a broken shortcut. The tab in front gets
// a dialog; when the user has moved to another tab meanwhile, the toast tells them.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "tw-app/window/activation/broken_shortcut.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

class BrowserWindow;

struct OutcomeNavigate {
  std::string address;
};
struct OutcomeOpenItem {
  Entry entry;
};
struct OutcomeDone {};
struct OutcomeMissing {};
struct OutcomeFailed {
  std::string message;
};
using ActivationOutcome =
    std::variant<OutcomeNavigate, OutcomeOpenItem, OutcomeDone, OutcomeMissing, OutcomeFailed, BrokenShortcut>;

// The failure of the default application when none is installed for the type.
[[nodiscard]] std::string no_application_text();

void apply_activation_outcome(BrowserWindow& window, TabId tab, const Entry& entry, ActivationOutcome outcome);
// The no-application failure of a file opens Open with; every other failure a dialog.
void report_open_failure(BrowserWindow& window, const std::string& text, const Entry& entry);
// "Item Not Found", naming the folder the item was in.
void show_missing_item(BrowserWindow& window, const std::string& address);
// The missing-item message for an address's former folder (empty at a root).
[[nodiscard]] std::string missing_item_text(BrowserWindow& window, const std::string& address);
// Opens an archive item as the preferences ask: as a folder in the tab, in the archive
// browser, or with its application (a failure then told as the tab's).
void open_item(BrowserWindow& window, TabId tab, const Entry& entry);
// The same choice for a caller that goes inside and launches its own way.
void open_item(BrowserWindow& window, const Entry& entry, const std::function<void(const std::string& inside)>& go_inside,
               const std::function<void()>& launch);
// A tab that is not in front goes to the address when it is shown again.
void navigate_background_tab(BrowserWindow& window, TabId tab, const std::string& address);

// The Open with dialog for the item, named `name`; a folder is offered every application.
void show_open_with(BrowserWindow& window, const std::string& address, const std::string& name, bool is_folder);
// The dialog that chooses the item type's default application ("Set default"), once the place is
// mounted; the window's toast tells what the answer did.
void show_choose_default_app(BrowserWindow& window, const std::string& address, const std::string& name);

}  // namespace tw
