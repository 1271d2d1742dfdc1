// The folder tree under the sidebar's places: the folders under one root, each folder's
// subfolders listed (and kept live) only once its row is expanded.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "tw-core/settings/model/sub_records.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FOLDER_TREE (tw_folder_tree_get_type())
G_DECLARE_FINAL_TYPE(TwFolderTree, tw_folder_tree, TW, FOLDER_TREE, GtkWidget)
G_END_DECLS

namespace tw {

class FolderTree {
 public:
  static GtkListView* view(TwFolderTree* tree);
  static GtkSingleSelection* selection(TwFolderTree* tree);
  // Shows or hides the tree; a change of show_hidden rebuilds the model.
  static void set_options(TwFolderTree* tree, const FolderTreeOptions& options);
  static const FolderTreeOptions& options(TwFolderTree* tree);
  // The shown folder (none for pages); rebuilds the model when the root changes.
  static void show_folder(TwFolderTree* tree, const std::optional<std::string>& folder, const std::string& home);
  // The root's address, or none before the first folder.
  static std::optional<std::string> root(TwFolderTree* tree);
  // The subfolder list of a row, made on first use.
  static GtkDirectoryList* ensure_children_loaded(GtkTreeListRow* row);
  // The address of the row at a position of the tree list.
  static std::optional<std::string> address_at(TwFolderTree* tree, guint position);
};

// The tree's root for a folder: home when limited to it and the folder is there, else the
// folder's topmost ancestor.
std::string folder_tree_root_for(const std::string& folder, const std::string& home, bool limit_to_home);

}  // namespace tw
