/*
 * Runs a chosen set of organizer items as grouped transfers and returns one report, the new URIs
 * and at most one undo entry. The worker first has the plan prepared, which yields the indexes of
 * the items that can go ahead, then groups those items and transfers group by group, adding each
 * outcome to the same result. Folders recorded as created are cleaned up only after the last
 * group, because until then an empty one may still receive files. The folders that survive go into
 * the undo entry, so cleanup must come before it is built.
 */
#include "tw-core/ops/organizer_run.hpp"

#include <algorithm>

#include "tw-core/base/gobject.hpp"
#include "tw-core/ops/organizer_item.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/plan.hpp"

namespace tw {

namespace {

constexpr std::uint8_t kOrganizerAction = 1;  // the questions name a move

std::size_t segments(const std::string& uri) { return static_cast<std::size_t>(std::ranges::count(uri, '/')); }

bool stopped(const OperationReport& report, const OperationContext& context) {
  return report.cancelled || context.cancelled();
}

}  // namespace

// Groups appear in the order of their first item. Items for A, B, A with equal mode and conflict
// choice give two groups: A with the first and third source, B with the second.
std::vector<OrganizerGroup> group_plan_items(const std::vector<OrganizerPlanItem>& items) {
  std::vector<OrganizerGroup> groups;
  for (const OrganizerPlanItem& item : items) {
    auto group = std::ranges::find_if(groups, [&](const OrganizerGroup& g) {
      return g.destination == item.destination && g.is_move == item.is_move && g.conflict == item.conflict;
    });
    if (group == groups.end()) {
      groups.push_back({item.destination, {}, item.is_move, item.conflict});
      // push_back may reallocate the vector and invalidate the iterator, so it is taken again from
      // the end.
      group = std::prev(groups.end());
    }
    group->sources.push_back(item.uri);
  }
  return groups;
}

bool folder_has_children(const std::string& uri) {
  auto folder = adopt(g_file_new_for_uri(uri.c_str()));
  auto listing = adopt(g_file_enumerate_children(folder.get(), G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                 G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  if (!listing) return false;
  // One entry is enough to decide, so the listing stops here. The returned info is owned by the
  // caller and has to be released.
  GFileInfo* first = g_file_enumerator_next_file(listing.get(), nullptr, nullptr);
  if (first == nullptr) return false;
  g_object_unref(first);
  return true;
}

std::vector<std::string> remove_empty_created_folders(const std::vector<std::string>& created,
                                                      const OperationContext& context) {
  std::vector<std::string> ordered = created;
  // A parent can only become empty once its children are gone. With ".../2024" and ".../2024/05"
  // both created and empty, the month goes first and the year can then go in the same pass.
  std::ranges::stable_sort(ordered, [](const std::string& a, const std::string& b) { return segments(a) > segments(b); });
  std::vector<std::string> kept;
  for (const std::string& uri : ordered) {
    auto folder = adopt(g_file_new_for_uri(uri.c_str()));
    // An entry that has vanished, or is now a file or a symbolic link, is neither deleted nor
    // reported as remaining, so the undo entry will not name it.
    if (g_file_query_file_type(folder.get(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr) != G_FILE_TYPE_DIRECTORY)
      continue;
    const bool refused = context.write_guard && (*context.write_guard)(uri).has_value();
    // Deleting a folder through GIO is not recursive, so one that gains a file after the check is
    // refused and counts as kept. A folder the write guard refuses is kept too.
    if (folder_has_children(uri) || refused || !g_file_delete(folder.get(), nullptr, nullptr)) kept.push_back(uri);
  }
  return kept;
}

std::optional<UndoStep> organizer_undo_entry(std::vector<UndoStep> steps, const std::vector<std::string>& remaining) {
  if (steps.empty()) return std::nullopt;
  // A lone step with no folders left over is handed on as it is; wrapping it would add nothing.
  if (steps.size() == 1 && remaining.empty()) return std::move(steps.front());
  // One move among the steps is enough to label the whole entry a move: two copy groups and one
  // move group give Move.
  const bool moved = std::ranges::any_of(steps, [](const UndoStep& s) { return s.kind() == UndoKind::Move; });
  undo::Replace compound;
  compound.kind = moved ? UndoKind::Move : UndoKind::Copy;
  compound.steps = std::move(steps);
  // Undone after the files went back, when the folders are empty again.
  if (!remaining.empty()) compound.steps.push_back(UndoStep{undo::FoldersCreated{remaining}});
  return UndoStep{std::move(compound)};
}

std::expected<OrganizerRunResult, FileOpError> organizer_run_worker(const std::vector<OrganizerPlanItem>& items,
                                                                    const OperationContext& context,
                                                                    const FileProgressSink& progress) {
  // Only a cancellation before any work is an error. Later ones set the report's flag and still
  // return a result, so the files already transferred keep their undo entry.
  if (context.cancelled()) return std::unexpected(FileOpError::cancelled());
  OrganizerRunResult result;
  FailureQuestionState questions{context.on_failure ? FailureAsker(*context.on_failure) : FailureAsker{},
                                 kOrganizerAction, false};
  std::vector<PlannedOrganizerItem> planned;
  planned.reserve(items.size());
  for (const OrganizerPlanItem& item : items)
    planned.push_back({item.name, {item.uri, item.size, item.modified, item.create_folders}});
  std::vector<std::string> made;
  OrganizerRecord record;
  // The indexes refer to `planned`, which was filled one for one from `items`, so they can be used
  // on `items` directly below.
  const std::vector<std::size_t> ready =
      prepare_organizer_plan(planned, context, questions, result.report, made, record);
  if (context.cancelled()) result.report.cancelled = true;

  std::vector<OrganizerPlanItem> ready_items;
  for (std::size_t index : ready) ready_items.push_back(items[index]);
  std::vector<UndoStep> steps;
  FailurePrompt prompt(context.on_failure, kOrganizerAction);
  for (const OrganizerGroup& group : group_plan_items(ready_items)) {
    if (stopped(result.report, context)) {
      result.report.cancelled = true;
      break;
    }
    TransferRun run = transfer_run_from_context(context);
    if (progress) run.progress = progress;
    // Neither conflict choice replaces a file: KeepBoth is passed on as such, anything else
    // becomes Skip.
    const FolderRequest request{group.sources, group.destination,
                                group.is_move ? TransferMode::Move : TransferMode::Copy,
                                group.conflict == RuleConflict::KeepBoth ? ExistingItemPolicy::KeepBoth
                                                                         : ExistingItemPolicy::Skip};
    auto outcome = move_items_into_folder(run, request);
    if (!outcome) {
      if (outcome.error().kind == FileOpError::Kind::Cancelled) {
        // The `continue` below leads back to the check at the top of the loop, which then ends the
        // run.
        result.report.cancelled = true;
      } else {
        prompt.record_result(result.report, FailureItem{folder_display_text(group.destination), group.destination, false},
                             outcome.error());
      }
      continue;
    }
    result.new_items.insert(result.new_items.end(), outcome->result_items.begin(), outcome->result_items.end());
    if (outcome->undo) steps.push_back(std::move(*outcome->undo));
    merge_reports(result.report, outcome->report.report);
  }
  // This also runs after a cancellation, so folders made for groups that never started do not stay
  // behind empty.
  const std::vector<std::string> remaining = remove_empty_created_folders(record.created_folders, context);
  result.undo = organizer_undo_entry(std::move(steps), remaining);
  return result;
}

}  // namespace tw
