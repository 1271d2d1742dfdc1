// What the keyboard shortcuts window lists: every command that has keys, grouped by title and
// category, with readable labels, followed by fixed help rows for keys that are not commands.
#pragma once

#include <gtk/gtk.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/shortcuts/command_titles.hpp"

namespace tw {

// One (detailed command name, accelerator text) pair; the text may hold "|" alternatives.
struct ShortcutListing {
  std::string name;
  std::string accels;
  friend bool operator==(const ShortcutListing&, const ShortcutListing&) = default;
};

struct ShortcutRow {
  std::string title;
  ShortcutCategory category = ShortcutCategory::Navigation;
  std::vector<std::string> labels;
};

struct ShortcutsWindowContent {
  std::vector<ShortcutRow> rows;
  std::vector<std::string> untitled;  // names with keys but no title
};

// The application's accelerators, then the registry's own tables (custom keys laid over).
std::vector<ShortcutListing> shortcut_entries_with_labels(GtkApplication* application);
// The accelerators the application holds for a detailed action name, in GTK's order.
std::vector<std::string> application_accels_for_action(GtkApplication* application, std::string_view name);
ShortcutsWindowContent build_shortcuts_window_rows(GtkApplication* application,
                                                   std::span<const std::string> leave_out);

}  // namespace tw
