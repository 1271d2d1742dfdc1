// The Gallery's folders dialog: the Pictures folder (fixed) and the folders the user added;
// Add takes local folders only, Remove drops the selected one, OK saves the difference.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _TwDialogFrame TwDialogFrame;

namespace tw {

class BrowserWindow;

struct GalleryRow {
  std::string label;
  std::string address;
  bool fixed = false;
  friend bool operator==(const GalleryRow&, const GalleryRow&) = default;
};

struct GalleryDialog;

// The window's gallery folders: its Pictures folders (fixed), then galleryFolders once each.
std::vector<GalleryRow> gallery_rows(BrowserWindow& window);
TwDialogFrame* gallery_folders_dialog(BrowserWindow& window);
// The dialog's state while it is open (null otherwise).
GalleryDialog* open_gallery_dialog(BrowserWindow& window);
const std::vector<GalleryRow>& gallery_dialog_rows(GalleryDialog& dialog);
// Adds a folder once its check says it is a local folder; `then` runs when the rule is done.
void add_gallery_folder(GalleryDialog& dialog, const std::string& address, std::function<void()> then = {});
void remove_selected_gallery_folder(GalleryDialog& dialog);
void select_gallery_row(GalleryDialog& dialog, int index);
bool gallery_remove_sensitive(GalleryDialog& dialog);
void confirm_gallery_dialog(GalleryDialog& dialog);
// Removals first, in stored order, then additions, in dialog order; one transaction each.
void save_gallery_folders(BrowserWindow& window, const std::vector<std::string>& addresses);

}  // namespace tw
