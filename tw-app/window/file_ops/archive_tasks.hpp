// Compressing items into a new ZIP or TAR archive beside them, and extracting an archive into
// a new folder, as jobs of the window.
// Hook: the archive interface will own the compress dialog (levels, passwords, formats); this
// least form asks for a name and a format.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_extract_dialog.hpp"

namespace tw {

// True when the window is active, no dialog blocks it, `tab` (where an operation started) is
// still the active tab and it shows `folder`: only then is a result selected there.
bool can_reveal_results(BrowserWindow& window, std::optional<TabId> tab, const std::string& folder);

// ".zip", ".tar" or ".7z"; the archive is named after `base_name` cut at its last dot. With
// `free_name` a taken name gives way to "name (2)" and on; without, it stops the job. Started
// from the Create archive `dialog`, a taken name is said there and the dialog stays open.
void start_compression(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                       std::string base_name, std::string extension, bool free_name = true,
                       std::optional<WeakObject<TwDialog>> dialog = std::nullopt);
void compress_selection(BrowserWindow& window, const std::string& extension);
void show_compress_dialog(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                          std::string base_name);

// The archive to act on: the single selected archive file, else the archive the pane shows.
std::optional<std::string> active_zip_folder(BrowserWindow& window);
std::optional<std::string> active_zip_folder(BrowserWindow& window, std::span<const std::string> selected);
// Extracts beside the archive into a folder named after it.
void start_extraction(BrowserWindow& window);
// Extracts into the folder chosen in the Extract dialog: a missing folder is made as the new
// folder, an existing one takes the archive's items beside its own, asking before any is replaced.
void start_extract_into(BrowserWindow& window, std::string archive_uri, ExtractDialogChoice choice);

}  // namespace tw
