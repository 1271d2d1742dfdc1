// How a worker reports one failed item: the entry the failure question shows, the answer
// bytes, and the report that collects what failed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"

namespace tw {

// Answers to a failure question: 0-2 try again, 3 skip, 4 skip this and every later failure,
// 5 stop (also given for a cancelled error without asking), 6 nobody was asked.
using FailureAnswer = std::uint8_t;
inline constexpr FailureAnswer kAnswerSkip = 3;
inline constexpr FailureAnswer kAnswerSkipAll = 4;
inline constexpr FailureAnswer kAnswerCancel = 5;
inline constexpr FailureAnswer kAnswerNotAsked = 6;

[[nodiscard]] constexpr bool is_retry_answer(FailureAnswer answer) noexcept { return answer <= 2; }

struct ItemFailure {
  std::optional<std::uint64_t> needed_bytes;
  std::string label;
  std::string uri;
  std::string message;
  bool more_items = false;
  std::uint8_t action = 0;
  // 0 access denied, 3 not found, 5 anything else.
  std::uint8_t failure_class = 5;

  [[nodiscard]] static ItemFailure from_error(std::string_view item_text, std::uint8_t action,
                                              const FileOpError& error);
  friend bool operator==(const ItemFailure&, const ItemFailure&) = default;
};

struct OperationReport {
  std::vector<std::string> failures;           // every failure text
  std::vector<std::string> asked_failures;  // those a question was asked about
  bool cancelled = false;
};

// Records one item's failure: "{item}: {sentence}", in the second list too unless the answer is 6; a
// cancelled error only marks the report.
void item_error_message(OperationReport& report, std::string_view item_text,
                        const FileOpError& error, FailureAnswer answer);

}  // namespace tw
