// Before an organizer run moves a planned item: the file must still be what the preview
// showed, and the folders it goes into must exist. Failures ask the run's failure question.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {

struct PlannedItem {
  std::string address;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;  // whole seconds since 1970, when recorded
  std::vector<std::string> folders;      // addresses of the folders it needs, in order
};

// What the run did itself, so that it can be undone.
struct OrganizerRecord {
  std::vector<std::string> created_folders;
};

// One question state for the whole run.
using FailureQuestionState = ItemQuestioner;

[[nodiscard]] FailureAnswer ask_item_failure_question(FailureQuestionState& state,
                                                      std::string_view item_text,
                                                      const FileOpError& error);

// Nothing when the file is a regular file of the planned size and modification time.
[[nodiscard]] std::optional<FileOpError> plan_item_unchanged(const PlannedItem& item);

// Makes each folder that is not in `made` yet, outermost first, through the context's checks;
// folders that already exist are fine.
[[nodiscard]] std::optional<FileOpError> create_plan_folders(const std::vector<std::string>& folders,
                                                           std::vector<std::string>& made,
                                                           OrganizerRecord& record, const OperationContext& context);

// True when the item is ready to be moved; false when its failure went into the report.
[[nodiscard]] bool prepare_organizer_item(FailureQuestionState& state, OperationReport& report,
                                          std::string_view item_text, const PlannedItem& item,
                                          std::vector<std::string>& made, OrganizerRecord& record,
                                          const OperationContext& context);

struct PlannedOrganizerItem {
  std::string text;  // the plan's text for the item, at the head of its failure entry
  PlannedItem item;
};

// The preparing half of an organizer run: the items in plan order, with one question state for
// the run, until the context is cancelled. Gives the indices of the prepared items, in
// order; only those may be moved.
[[nodiscard]] std::vector<std::size_t> prepare_organizer_plan(
    const std::vector<PlannedOrganizerItem>& plan, const OperationContext& context,
    FailureQuestionState& state, OperationReport& report, std::vector<std::string>& made,
    OrganizerRecord& record);

}  // namespace tw
