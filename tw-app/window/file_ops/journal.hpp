// Undo and redo of the latest file operation: the step is taken off the context's journal,
// carried out on a worker, and put on the other list as it now stands (a redo of a copy
// records the new copies).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tw-app/app_context/file_operations.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

enum class UndoDirection : std::uint8_t { Undo, Redo };

struct AppliedStep {
  UndoRecord record;  // the step as the other list keeps it
  OperationReport report;
};

// Blocking: runs on a worker.
std::expected<AppliedStep, FileOpError> apply_undo_step(UndoRecord record, UndoDirection direction,
                                                        const OperationContext& context);

// Before undoing a copy: asks about copies changed since (the "Undo copy?" question) and about
// replaced files, then runs the step; a refusal leaves the step to undo.
void journal_undo_task(BrowserWindow& window, UndoDirection direction);
// The question's text for the labels of the copies that may have changed (none: empty).
[[nodiscard]] std::string changed_copies_question(const std::vector<std::string>& labels);

}  // namespace tw
