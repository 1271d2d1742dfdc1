// Compressing items into a new ZIP or TAR archive beside them, and extracting an archive into
// a new folder, as jobs of the window.
// Hook: the archive interface will own the compress and extract dialogs (levels, passwords,
// formats, conflict choices); these least forms ask for a name or a destination.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"

namespace tw {

// ".zip", ".tar" or ".7z"; the archive is named after `base_name` cut at its last dot.
void start_compression(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                       std::string base_name, std::string extension);
void compress_selection(BrowserWindow& window, const std::string& extension);
void show_compress_dialog(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                          std::string base_name);

// The archive to act on: the single selected archive file, else the archive the pane shows.
std::optional<std::string> active_zip_folder(BrowserWindow& window);
// Extracts beside the archive into a folder named after it.
void start_extraction(BrowserWindow& window);
void show_extract_dialog(BrowserWindow& window, std::string archive);

}  // namespace tw
