/*
 * Creates one symbolic link through GIO and, when that fails, repeats the question and the attempt
 * until the link exists or the item is given up. The question callback and the skip-all flag live
 * in the caller's state, so a skip-all answer carries over to later items that are passed the same
 * state.
 */
#include "tw-app/settings_store/link_questions.hpp"

#include <gio/gio.h>

#include "tw-core/base/gobject.hpp"

namespace tw {

std::expected<std::string, std::string> create_link(std::string_view item_address,
                                                    std::string_view destination_address,
                                                    LinkOption) {
  auto item = adopt(g_file_new_for_uri(std::string(item_address).c_str()));
  auto folder = adopt(g_file_new_for_uri(std::string(destination_address).c_str()));
  GLibPtr<char> target{g_file_get_path(item.get())};
  GLibPtr<char> name{g_file_get_basename(item.get())};
  if (!target || !name) {
    // Only local items can be the target of a plain link.
    GError* unsupported = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                                              "not a local item");
    return std::unexpected(FileOpError::from_gio(unsupported).message());
  }
  auto link = adopt(g_file_get_child(folder.get(), name.get()));
  GError* error = nullptr;
  // An existing entry of that name makes this fail rather than being replaced.
  if (!g_file_make_symbolic_link(link.get(), target.get(), nullptr, &error))
    return std::unexpected(FileOpError::from_gio(error).message());
  GLibPtr<char> path{g_file_get_path(link.get())};
  // A link without a local path yields an empty string, which still means success.
  return std::string(path ? path.get() : "");
}

std::optional<std::string> create_link_with_questions(FailureQuestionState& state,
                                                      OperationReport& report,
                                                      std::string_view item_text,
                                                      std::string_view item_address,
                                                      std::string_view destination_address,
                                                      LinkOption option) {
  auto attempt = create_link(item_address, destination_address, option);
  if (attempt) return *attempt;
  // With nobody to ask there is one attempt, and its failure is reported as not asked.
  if (!state.ask) {
    item_error_message(report, item_text, FileOpError::other(attempt.error()), kAnswerNotAsked);
    return std::nullopt;
  }
  while (!attempt) {
    FileOpError error = FileOpError::other(attempt.error());
    // Skip-all is looked at only after a failed attempt, so later items that can be linked still
    // are.
    if (state.skip_all) {
      item_error_message(report, item_text, error, kAnswerSkip);
      return std::nullopt;
    }
    const FailureAnswer answer = state.ask(ItemFailure::from_error(item_text, state.action, error));
    // This only records the choice for later items; the check below is what ends this one.
    if (answer == kAnswerSkipAll) state.skip_all = true;
    if (!is_retry_answer(answer)) {
      item_error_message(report, item_text, error, answer);
      return std::nullopt;
    }
    attempt = create_link(item_address, destination_address, option);
  }
  return *attempt;
}

}  // namespace tw
