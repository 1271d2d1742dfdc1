// Renaming an item in place: the editor in the cell, Enter and focus loss commit, Escape
// cancels; a rename commits at most once.
// The rename itself is handed in by the caller, which checks the typed name.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-app/folder_view/cells/file_cell.hpp"

namespace tw {

struct InlineRenameState {
  bool finished = false;
};

struct InlineRenameRequest {
  std::string old_name;
  std::string uri;
  std::optional<std::string> selected_part;
  std::shared_ptr<InlineRenameState> state = std::make_shared<InlineRenameState>();
  bool select_all = false;
  bool from_keyboard = false;
  // Starts the rename of the item to the new name.
  std::function<void(const std::string& new_name)> rename;
};

// Builds the editor ("rename-field") in the cell and wires Enter, Escape and focus loss.
GtkWidget* setup_inline_rename_editor(GtkWindow* window, TwFileCell* cell, InlineRenameRequest request);
// Renames once, and only while the editor is still the cell's and the rename is unfinished.
void inline_rename_commit(GtkWindow* window, TwFileCell* cell, GtkWidget* editor, const InlineRenameRequest& request);
void inline_rename_cancel(TwFileCell* cell, const InlineRenameRequest& request);

}  // namespace tw
