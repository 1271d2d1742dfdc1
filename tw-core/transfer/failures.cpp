/*
 * Turns a file operation's error into a question for the window and into text for the operation's
 * report. The answer from failure_answer goes into item_error_message, which files the text by
 * whether that answer came from the question path. report_new_failures then goes through the
 * report and announces the texts that path did not cover.
 */
#include "tw-core/transfer/failures.hpp"

#include <unordered_set>

namespace tw {

ItemFailure ItemFailure::from_error(std::string_view item_text, std::uint8_t action,
                                    const FileOpError& error) {
  ItemFailure failure;
  failure.label = std::string(item_text);
  failure.message = error.message();
  failure.action = action;
  failure.refusal = error.refusal;
  switch (error.kind) {
    case FileOpError::Kind::NotFound:
      failure.failure_class = 3;
      break;
    case FileOpError::Kind::PermissionDenied:
      failure.failure_class = 0;
      break;
    default:
      failure.failure_class = 5;
      break;
  }
  return failure;
}

FailureAnswer failure_answer(ItemQuestioner& questioner, const FailureItem& item,
                             const FileOpError& error) {
  // Checked before everything else, so a cancelled run stops even when nobody can be asked.
  if (error.kind == FileOpError::Kind::Cancelled) return kAnswerCancel;
  if (!questioner.asker) return kAnswerNotAsked;
  if (questioner.skip_all) return kAnswerSkip;
  ItemFailure failure = ItemFailure::from_error(item.label, questioner.action_kind, error);
  failure.uri = item.uri;
  failure.more_items = item.more_items;
  const FailureAnswer answer = questioner.asker(failure);
  // Reached only while skip_all is false, so the assignment can set it but never clears an earlier
  // skip all.
  questioner.skip_all = answer == kAnswerSkipAll;
  return answer;
}

void item_error_message(OperationReport& report, std::string_view item_text,
                        const FileOpError& error, FailureAnswer answer) {
  if (error.kind == FileOpError::Kind::Cancelled) {
    report.cancelled = true;
    return;
  }
  std::string text = std::string(item_text) + ": " + error.message();
  // An answer of 3 given because of an earlier skip all counts as asked too, so
  // report_new_failures stays silent about it. The copy comes before the move below, which gives
  // text away.
  if (answer != kAnswerNotAsked) report.asked_failures.push_back(text);
  report.failures.push_back(std::move(text));
  if (answer == kAnswerCancel) report.cancelled = true;
}

void merge_reports(OperationReport& into, const OperationReport& from) {
  const auto append = [](auto& to, const auto& list) {
    to.insert(to.end(), list.begin(), list.end());
  };
  append(into.settled, from.settled);
  append(into.skipped, from.skipped);
  append(into.failures, from.failures);
  append(into.leftovers, from.leftovers);
  append(into.asked_failures, from.asked_failures);
  append(into.pairs, from.pairs);
  append(into.replaced, from.replaced);
  append(into.made, from.made);
  into.cancelled = into.cancelled || from.cancelled;
}

void report_new_failures(const FailureAsker& asker, std::uint8_t action, const OperationReport& report,
                         std::vector<std::string>& reported) {
  if (!asker) return;
  // One the window was asked about already had its answer, which ended the item.
  std::unordered_set<std::string_view> heard(report.asked_failures.begin(), report.asked_failures.end());
  heard.insert(reported.begin(), reported.end());
  // heard holds views into the strings of reported, so reported must not grow inside the loop; new
  // texts wait here.
  std::vector<std::string> told;
  for (const std::string& text : report.failures) {
    // insert also fails for a text met earlier in this loop, so two equal failures give one
    // notice.
    if (!heard.insert(text).second) continue;
    ItemFailure failure;
    failure.label = text;
    failure.message = text;
    failure.action = action;
    failure.failure_class = 7;
    (void)asker(failure);
    told.push_back(text);
  }
  reported.insert(reported.end(), told.begin(), told.end());
}

}  // namespace tw
