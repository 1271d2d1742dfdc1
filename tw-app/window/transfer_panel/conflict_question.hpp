// The name-conflict question a transfer panel asks in place of its bar: what the destination
// already holds, and Replace, Skip or Let me decide. The answer is one decision per conflict,
// in the plan's order, or none when the action is cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/transfer/plan.hpp"

namespace tw {

enum class ConflictChoice : std::uint8_t { Replace = 0, Skip = 1, DecideEach = 2 };
inline constexpr std::uint8_t kConflictCancel = 3;

struct ConflictQuestionText {
  std::string question;
  std::string replace;
  std::string skip;
  std::string decide;
};

// The shown name of a conflict: the name of the item already in the destination.
[[nodiscard]] std::string conflict_shown_name(const NameConflict& conflict);
[[nodiscard]] ConflictQuestionText conflict_question_text(const std::vector<NameConflict>& conflicts);

using ConflictDecisions = std::optional<std::vector<ConflictAnswer>>;
// Per-file choices for "Let me decide": the decisions, or none when that window was closed
// without them. Without a chooser the question is simply asked again.
using DecideEach = std::function<void(TwTransferPanel* panel, std::shared_ptr<const TransferPlan> plan,
                                      std::function<void(ConflictDecisions)> answered)>;

// Asks on the panel; `done` runs once, on a later turn of the main loop.
void ask_name_conflicts(TwTransferPanel* panel, std::shared_ptr<const TransferPlan> plan,
                        std::function<void(ConflictDecisions)> done, DecideEach decide = {});

}  // namespace tw
