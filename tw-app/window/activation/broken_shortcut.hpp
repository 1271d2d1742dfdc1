// A shortcut whose target has gone: the dialog that says whether a drive or network
// connection is missing or the target moved, and the offer to delete the shortcut.
#pragma once

#include <string>

#include "tw-core/entry/entry.hpp"
#include "tw-core/search/shortcut_check.hpp"

namespace tw {

class BrowserWindow;

struct BrokenShortcut {
  std::string address;  // the shortcut's own address
  std::string name;
  ShortcutProblem problem;

  static BrokenShortcut create(const Entry& shortcut, ShortcutProblem problem);
};

// The last component of the missing target, or the whole path when it has none.
[[nodiscard]] std::string shortcut_target_name(const ShortcutProblem& problem);
// The dialog's message.
[[nodiscard]] std::string broken_shortcut_message(const BrokenShortcut& shortcut);

// Shows the dialog; "Yes" to the moved question puts the shortcut (never its target) in the
// recycle bin.
void show_broken_shortcut_dialog(BrowserWindow& window, BrokenShortcut shortcut);

}  // namespace tw
