// What follows a changed name in the inline editor: the write block, the name check, the
// extension and hide questions, the rename with "Try Again" on a failure, and the success
// step. Each road either ends the edit or gives the entry back with the typed text.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/ops/rename.hpp"

typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

class BrowserWindow;
struct FailureTexts;

struct InlineRenameJob {
  WeakObject<TwBrowserWindow> window;
  WeakObject<TwFileCell> cell;
  WeakObject<GtkWidget> editor;
  std::string uri;
  std::string name;
  std::string new_name;
  bool is_dir = false;
  bool whole_name = false;
  std::shared_ptr<const std::vector<Entry>> selection;
};

// One rename attempt: renamed (the outcome), failed, or stopped (all the user needs was done).
struct RenameStopped {};
using RenameAttempt = std::variant<RenameOutcome, FileOpError, RenameStopped>;

void inline_rename_task(InlineRenameJob job);
void inline_rename_selection_task(InlineRenameJob job);
// Takes the write hold and renames on the worker pool; a refused hold ends the edit.
void rename_attempt_task(BrowserWindow& window, TwFileCell* cell, const std::string& address,
                         const std::string& new_name, std::function<void(RenameAttempt)> done);
// The texts of the failure dialog for a rename, or none when the failure asks nothing.
[[nodiscard]] std::optional<FailureTexts> rename_failure_texts(const FileOpError& error, bool is_dir,
                                                               const std::optional<std::string>& folder_title);

}  // namespace tw
