// The Gallery's folders dialog: the Pictures folder (fixed) and the folders the user added;
// Add takes local folders only, Remove drops the selected one, OK saves the difference. And the
// gallery location's listing of the photos in those folders.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tw-app/window/command_bar/picture_commands.hpp"

typedef struct _TwDialogFrame TwDialogFrame;
typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;
class LoadTask;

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
// The entries of the gallery's Collection menu: its folders, each named and keyed by its address.
std::vector<KnownFolderEntry> gallery_collection_entries(BrowserWindow& window);
// The folders the gallery reads now: its folders, or only the chosen collection among them.
[[nodiscard]] std::vector<std::string> gallery_sources(BrowserWindow& window);
// Lists the photos of every tab showing the gallery again, keeping what is on screen meanwhile
// (after photos were turned, for instance); tabs showing anything else are left alone.
void refresh_gallery(BrowserWindow& window);
// The gallery location's fixed view in the pane: the gallery page at medium tiles, newest photo
// first (by date taken, else modified), no groups; the active pane's sort actions follow.
void show_gallery_in_pane(BrowserWindow& window, TwFolderPane* pane);
// Lists the gallery's photos into the pane's load of `generation`; photos held back while the
// view fills follow at the end.
[[nodiscard]] std::unique_ptr<LoadTask> start_gallery_task(BrowserWindow& window, TwFolderPane* pane,
                                                           std::uint64_t generation);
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
