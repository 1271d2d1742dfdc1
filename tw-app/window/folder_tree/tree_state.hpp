// The folder tree's instance and state, shared by its own files only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/folder_tree/folder_tree.hpp"

namespace tw {

struct FolderTreeState {
  FolderTreeOptions options;
  std::optional<std::string> root;
  std::optional<std::string> shown;
  std::uint64_t generation = 0;  // raised by every show and reveal; older follows stop
  // A hidden tree neither builds its rows nor follows folders; it catches up when shown.
  bool rows_stale = false;
  bool follow_pending = false;
  bool scroller_made = false;
  std::vector<GtkListItem*> bound;
  GtkTreeListRow* hover_row = nullptr;  // a collapsed row a drag waits over (owned)
  guint hover_timer = 0;
};

// The file behind a row (borrowed), or null.
GFile* row_file(GtkTreeListRow* row);
void add_row_click_gestures(GtkWidget* row_child, GtkListItem* item);
void add_tree_keys(TwFolderTree* tree);
// Selects the shown folder, expanding the way to it when the options ask for that.
void follow_shown_folder(TwFolderTree* tree);
void cancel_tree_work(TwFolderTree* tree);

}  // namespace tw

struct _TwFolderTree {
  GtkWidget parent_instance;
  GtkListView* view;
  GtkSingleSelection* selection;
  tw::FolderTreeState* state;
};
