// Renaming an item in place: an entry takes the place of the name in its cell. Enter, Tab or
// the focus leaving commits, Escape cancels. A changed name is handed on with the entry made
// insensitive; whoever renames ends the edit or gives the entry back.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

class BrowserWindow;

struct InlineRenameEdit {
  std::string uri;
  std::string name;
  // The end of the name the entry does not show; appended again at commit.
  std::optional<std::string> hidden_suffix;
  // The selected items when the typed name names several.
  std::shared_ptr<const std::vector<Entry>> selection;
  bool is_dir = false;
  bool whole_name = false;
  // A changed, cleaned name; the entry is insensitive meanwhile.
  std::function<void(GtkWidget* editor, const std::string& new_name)> commit;
  // Nothing changed (the edit is ending); a name refused by the first check; a Tab step.
  std::function<void()> unchanged;
  std::function<void(const std::string& message)> refused;
  std::function<void(int step)> tab;
  // Ends the edit at the next idle turn (Escape and the unchanged road).
  std::function<void()> end_later;
};

// Builds the entry ("rename-field") in the cell, connects its keys, focus and balloon, gives it
// the focus and selects the stem.
GtkWidget* setup_inline_rename_editor(TwFileCell* cell, InlineRenameEdit edit);
// The first checks of a commit; a changed name goes on to `edit.commit`.
void inline_rename_commit(GtkWidget* editor, const InlineRenameEdit& edit);
// Capture-phase keys of the entry; true when the key was taken.
bool inline_rename_key_pressed(GtkWidget* editor, const InlineRenameEdit& edit, guint keyval, GdkModifierType state);

// The window's editor for the item in `cell`; `selection` holds every selected entry when the
// typed name names several.
void open_inline_editor(BrowserWindow& window, TwFileCell* cell, const Entry& entry, std::vector<Entry> selection);
// The address before (-1) or after (+1) `address` in the active pane, as shown.
[[nodiscard]] std::optional<std::string> rename_neighbour_uri(BrowserWindow& window, const std::string& address,
                                                              int step);
// At the next idle turn: the focus back into the active pane, then the editor out of the cell.
void end_inline_rename_later(BrowserWindow& window, TwFileCell* cell);
// At the next idle turn, the Rename command on the window's selection.
void rename_next_item_later(BrowserWindow& window);

}  // namespace tw
