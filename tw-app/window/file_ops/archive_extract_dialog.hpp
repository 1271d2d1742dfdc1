// The Extract dialog: the destination folder (typed or browsed), whether to show the files
// afterwards, and a check that reads the archive in the background and tells what extracting
// it would make. "Extract" is refused until the check has succeeded.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/archive/extract/plan.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

class BrowserWindow;
struct ArchiveTarget;

struct ExtractDialogChoice {
  std::string folder_uri;
  bool show_when_complete = true;
};

// Shared by the dialog's handlers and the check's reply, on the main thread only.
struct ExtractCheckState {
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  std::optional<std::string> failure;
  bool finished = false;
};

// The entry, then its "Browse…" button (given back in `browse`), in a row.
[[nodiscard]] GtkWidget* destination_row(GtkWidget* entry, GtkWidget** browse);

// The entry's first text: the destination shown as `title`, then the proposed folder name.
[[nodiscard]] std::string extract_entry_text(std::string_view title, std::string_view folder_name);
// "12 files · 3 folders · 4.2 MB unpacked".
[[nodiscard]] std::string extract_summary_text(const ArchiveSummary& summary);

struct ExtractChoiceInput {
  std::string typed;
  std::string default_destination;  // a relative text is taken from here
  std::string home;
  bool show_when_complete = true;
  std::function<bool(std::string_view address)> accepts;
};
// The choice, or the sentence for the dialog's error line.
[[nodiscard]] std::expected<ExtractDialogChoice, std::string> read_extract_choice(const ExtractCheckState& check,
                                                                                  const ExtractChoiceInput& input);

void show_extract_dialog(BrowserWindow& window, const ArchiveTarget& archive);
// Opens the location with its default application without holding up the main loop (the
// launch may wait on the session bus); a failure goes to the window's toast while it exists.
void spawn_zip_folder_task(BrowserWindow& window, const std::string& uri);

}  // namespace tw
