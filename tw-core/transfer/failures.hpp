// How a worker reports one failed item: the entry the failure question shows, the answer
// bytes, and the report that collects what failed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/transfer/made_item.hpp"

namespace tw {

// Answers to a failure question: 0-2 try again, 3 skip, 4 skip this and every later failure,
// 5 stop (also given for a cancelled error without asking), 6 nobody was asked.
using FailureAnswer = std::uint8_t;
inline constexpr FailureAnswer kAnswerSkip = 3;
inline constexpr FailureAnswer kAnswerSkipAll = 4;
inline constexpr FailureAnswer kAnswerCancel = 5;
inline constexpr FailureAnswer kAnswerNotAsked = 6;

[[nodiscard]] constexpr bool is_retry_answer(FailureAnswer answer) noexcept {
  return answer <= 2;
}

struct ItemFailure {
  std::optional<std::uint64_t> needed_bytes;
  std::string label;
  std::string uri;
  std::string message;
  std::optional<std::string> destination;  // carried by some failures of the transfer run
  bool more_items = false;
  // Set by the transfer run: an access-denied failure lets the window check write access first.
  bool transfer_flag = false;
  std::uint8_t action = 0;
  // 0 access denied, 3 not found, 5 anything else.
  std::uint8_t failure_class = 5;
  // A refusal: its message is the whole story, shown as it stands.
  bool refusal = false;

  [[nodiscard]] static ItemFailure from_error(std::string_view item_text, std::uint8_t action,
                                              const FileOpError& error);
  friend bool operator==(const ItemFailure&, const ItemFailure&) = default;
};

using FailureAsker = std::function<FailureAnswer(const ItemFailure&)>;

// The item a failure question names, as the user knows it.
struct FailureItem {
  std::string label;
  std::string uri;
  bool more_items = false;  // items follow: the question may offer answering for all
};

// The question state of one worker run: who answers, the action the questions name, and
// whether an earlier answer was "skip all".
struct ItemQuestioner {
  FailureAsker asker;  // optional
  std::uint8_t action_kind = 0;
  bool skip_all = false;
};

// The one rule every item loop asks by: a cancelled error stops without a question, nobody to
// ask gives 6, an earlier "skip all" gives 3; otherwise the asker answers, and "skip all" is
// remembered for the rest of the run.
[[nodiscard]] FailureAnswer failure_answer(ItemQuestioner& questioner, const FailureItem& item,
                                           const FileOpError& error);

struct OperationReport {
  std::vector<std::string> settled;   // items completed, by the location their road records
  std::vector<std::string> skipped;   // incoming items of conflicts answered Skip
  std::vector<std::string> failures;  // every failure text
  // Failure texts about what was left behind to be checked; each is in `failures` too.
  std::vector<std::string> leftovers;
  std::vector<std::string> asked_failures;                 // those a question was asked about
  std::vector<std::pair<std::string, std::string>> pairs;  // source, destination
  std::vector<std::string> replaced;
  // Each destination of `pairs` as it was once written, where it could be read back.
  std::vector<MadeItem> made;
  bool cancelled = false;  // the operation stopped early
};

// Appends every list of `from` to the same list of `into`; `cancelled` is or-ed.
void merge_reports(OperationReport& into, const OperationReport& from);

// Tells the window of each failure text it has neither been asked about nor told of before, in
// order and once (`reported` keeps what it was told): a notice of class 7 naming the text.
void report_new_failures(const FailureAsker& asker, std::uint8_t action, const OperationReport& report,
                         std::vector<std::string>& reported);

// Records one item's failure: "{item}: {sentence}", in the second list too unless the answer is 6;
// a cancelled error only marks the report.
void item_error_message(OperationReport& report, std::string_view item_text,
                        const FileOpError& error, FailureAnswer answer);

}  // namespace tw
