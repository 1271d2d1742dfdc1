/*
 * Gets planned items ready without moving them. For each item it first compares the file with what
 * the plan recorded and then makes the folders it needs; a failure in either goes to the run's
 * failure question, and a retry starts both steps again. The list of folders known to exist is
 * shared by the whole run, so later items do not ask for them again. The record holds only the
 * folders this run created itself.
 */
#include "tw-core/ops/organizer_item.hpp"

#include "tw-core/ops/create_item.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

FailureAnswer ask_item_failure_question(FailureQuestionState& state, std::string_view item_text,
                                        const FileOpError& error) {
  return failure_answer(state, FailureItem{std::string(item_text), {}, false}, error);
}

// Compares type, size and time in that order and gives one message for any difference. A failed
// query, as for a file that has gone, returns its own error instead.
std::optional<FileOpError> plan_item_unchanged(const PlannedItem& item) {
  auto file = adopt(g_file_new_for_uri(item.address.c_str()));
  GError* error = nullptr;
  // Links are not followed, so a file replaced by a symbolic link no longer counts as a regular
  // file.
  auto info = adopt(g_file_query_info(file.get(), "standard::type,standard::size,time::modified",
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error));
  if (!info) return FileOpError::from_gio(error);
  bool unchanged = g_file_info_get_file_type(info.get()) == G_FILE_TYPE_REGULAR;
  if (unchanged) {
    const goffset size = g_file_info_get_size(info.get());
    unchanged = static_cast<std::uint64_t>(std::max<goffset>(size, 0)) == item.size;
  }
  if (unchanged) {
    std::optional<std::int64_t> modified;
    if (g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED)) {
      modified = static_cast<std::int64_t>(
          g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED));
    }
    // Two missing times are equal and pass. A time present on one side only counts as a change.
    unchanged = modified == item.modified;
  }
  if (unchanged) return std::nullopt;
  return FileOpError::other(
      translate("The file changed after the preview, so it was left where it is."));
}

// Makes one level at a time, so a parent has to stand before its child in the list. After an error
// the folders already handled stay in `made`, and a retry goes on from the one that failed.
std::optional<FileOpError> create_plan_folders(const std::vector<std::string>& folders,
                                               std::vector<std::string>& made, OrganizerRecord& record,
                                               const OperationContext& context) {
  for (const auto& address : folders) {
    if (std::find(made.begin(), made.end(), address) != made.end()) continue;
    auto folder = adopt(g_file_new_for_uri(address.c_str()));
    auto parent = adopt(g_file_get_parent(folder.get()));
    gchar* base = g_file_get_basename(folder.get());
    // The basename comes as raw bytes and is "/" for a root. It must be a real UTF-8 name before
    // it can be passed on as text.
    const bool named = base != nullptr && base[0] != '\0' && !g_str_equal(base, "/") && g_utf8_validate(base, -1, nullptr);
    const std::string name = named ? base : "";
    g_free(base);
    if (!parent || !named) return FileOpError::other(translate("The folder cannot be made."));
    char* parent_uri = g_file_get_uri(parent.get());
    auto created = create_item(parent_uri, name, true, context);
    g_free(parent_uri);
    if (created) {
      record.created_folders.push_back(address);
    } else if (created.error().kind != FileOpError::Kind::Exists ||
               g_file_query_file_type(folder.get(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) !=
                   G_FILE_TYPE_DIRECTORY) {
      return created.error();
    }
    // A folder that is already there is what the item needs.
    made.push_back(address);
  }
  return std::nullopt;
}

bool prepare_organizer_item(FailureQuestionState& state, OperationReport& report,
                            std::string_view item_text, const PlannedItem& item,
                            std::vector<std::string>& made, OrganizerRecord& record,
                            const OperationContext& context) {
  for (;;) {
    std::optional<FileOpError> error = plan_item_unchanged(item);
    // Folders come second, so a file that has changed leaves no new empty folders behind.
    if (!error) error = create_plan_folders(item.folders, made, record, context);
    if (!error) return true;
    const FailureAnswer answer = ask_item_failure_question(state, item_text, *error);
    // The file is checked again too, as it may have changed while the question was open.
    if (is_retry_answer(answer)) continue;
    item_error_message(report, item_text, *error, answer);
    return false;
  }
}

// The result holds positions in the plan, not items: if the second of three fails, it is 0 and 2.
std::vector<std::size_t> prepare_organizer_plan(const std::vector<PlannedOrganizerItem>& plan,
                                                const OperationContext& context,
                                                FailureQuestionState& state,
                                                OperationReport& report,
                                                std::vector<std::string>& made,
                                                OrganizerRecord& record) {
  std::vector<std::size_t> prepared;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    // A cancel answer ends the run as the cancellable does: later items stay untouched.
    if (report.cancelled || context.cancelled()) break;
    if (prepare_organizer_item(state, report, plan[i].text, plan[i].item, made, record, context)) {
      prepared.push_back(i);
    }
  }
  return prepared;
}

}  // namespace tw
