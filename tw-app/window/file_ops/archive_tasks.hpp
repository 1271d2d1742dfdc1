// Compressing items into a new archive, and extracting an archive into a new folder, as jobs of
// the window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/archive_view/browser.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_extract_dialog.hpp"
#include "tw-core/archive/create/create_job.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

// An operation changed the folder: every pane of the window that shows it lists it again (an
// address with a trailing "/" is the same folder), and the search cache hears of it.
void refresh_folder(BrowserWindow& window, const std::string& folder_uri);

// True when the window is active, no dialog blocks it, `tab` (where an operation started) is
// still the active tab and it shows `folder`: only then is a result selected there.
bool can_reveal_results(BrowserWindow& window, std::optional<TabId> tab, const std::string& folder);

// Quick compression beside the items: the archive is named after `base_name` cut at its last
// dot with `extension` (".zip", ".tar" or ".7z" and the compressed TARs); a taken name gives way
// to "name (2)" and on.
void start_compression(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                       std::string base_name, std::string extension);
// The Create archive dialog's compression, into the request's folder under its one name at
// `level` (held to 1-9). A taken name is said in the dialog, which stays open; any other end
// closes it.
void start_compression_from_dialog(BrowserWindow& window, ArchiveCreateRequest request,
                                   WeakObject<TwDialogFrame> frame, std::uint32_t level);
void compress_selection(BrowserWindow& window, const std::string& extension);

// An item the archive commands can act on: a file (or a mountable or shortcut that is not a
// folder) whose content type or name is one of an archive format the readers take.
[[nodiscard]] std::optional<ArchiveTarget> archive_target_of_item(const Entry& entry);
// The archive to act on: the single selected archive file (not a member inside an archive),
// else the archive the pane shows.
std::optional<ArchiveTarget> active_zip_folder(BrowserWindow& window);
std::optional<ArchiveTarget> active_zip_folder(BrowserWindow& window, std::span<const std::string> selected);
// Extracts beside the archive into a folder named after it.
void start_extraction(BrowserWindow& window);
// Extracts into the folder chosen in the Extract dialog: a missing folder is made as the new
// folder, an existing one takes the archive's items beside its own, asking before any is replaced.
// The folder is opened in `tab` (where the dialog was opened) while that is still active. The
// task holds a share of the application's running operations until it ends.
void start_extract_into(BrowserWindow& window, std::string archive_uri, ExtractDialogChoice choice,
                        std::optional<TabId> tab);

}  // namespace tw
