// The folder tree under the sidebar's places: the folders under one root, each folder's
// subfolders listed (and kept live) only once its row is expanded.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/settings/model/sub_records.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FOLDER_TREE (tw_folder_tree_get_type())
G_DECLARE_FINAL_TYPE(TwFolderTree, tw_folder_tree, TW, FOLDER_TREE, GtkWidget)
G_END_DECLS

typedef struct _TwMenuPopover TwMenuPopover;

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

  // Following and actions (follow.cpp).
  // Opens the row's folder: Ctrl a new tab (in front with Shift); the shown folder's row
  // does nothing without Ctrl.
  static void open_row(TwFolderTree* tree, guint position, GdkModifierType state);
  // Expands the way to the shown folder, then gives the list the focus; false when the tree
  // is hidden, not mapped or shows no folder.
  static bool reveal_shown_folder(TwFolderTree* tree);
  // Keys of the list (no modifier): Left, Right, keypad +, - and *; true when taken.
  static bool key_pressed(TwFolderTree* tree, guint keyval, GdkModifierType state);
  // Expands the selected row and its folders below, depth first, at most 1,000 rows and
  // 32 levels down.
  static void expand_all_from_selection(TwFolderTree* tree);
  // The generation of follows; a newer show or reveal raises it.
  static std::uint64_t follow_generation(TwFolderTree* tree);

  // What the window's drop target asks while a drag moves over the tree.
  struct RowAtY {
    guint position;
    graphene_rect_t bounds;  // in list-view coordinates
    std::optional<std::string> address;
  };
  static std::optional<RowAtY> row_at_y(TwFolderTree* tree, double y);
  static void highlight_drop_row(TwFolderTree* tree, bool on, guint position);
  // Expands a collapsed row after 750 ms of hovering over it; another row restarts the wait.
  static void drag_hover(TwFolderTree* tree, bool hovering, guint position);
  static std::optional<guint> pending_hover(TwFolderTree* tree);
  // The row's menu at a point of the tree; none outside a browser window or for a row with
  // no address.
  static TwMenuPopover* show_row_menu(TwFolderTree* tree, guint position, int x, int y);
};

// The tree's root for a folder: home when limited to it and the folder is there, else the
// folder's topmost ancestor.
std::string folder_tree_root_for(const std::string& folder, const std::string& home, bool limit_to_home);

}  // namespace tw
