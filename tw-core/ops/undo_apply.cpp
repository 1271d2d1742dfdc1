/*
 * Reverses recorded steps on disk and gathers the outcome in an OperationReport. undo_one picks a
 * routine by the kind of step, and apply_undo_steps runs through the nested steps of a Replace
 * before restoring its kept items. Bulk work goes through transfer_for_undo; single changes go
 * through change_with_questions, which asks on failure and records what stays undone. The settled
 * lists feed the redo step as well as the report, so they must name what the undo really changed.
 * The last three functions run the blocking bodies on a worker and pass the result to done.
 */
#include "tw-core/ops/undo_apply.hpp"

#include <algorithm>
#include <ranges>
#include <span>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/overloaded.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/ops/folder_groups.hpp"
#include "tw-core/ops/progress_forwarding.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/restore.hpp"

namespace tw {

namespace {

// Without a failure handler in the context the questioner gets a default FailureAsker, so callers
// need no separate path for undo without questions. Each caller makes one questioner before its
// loop and passes the same one for every item.
ItemQuestioner questioner_for(const OperationContext& context, std::uint8_t action) {
  return {context.on_failure ? *context.on_failure : FailureAsker{}, action, false};
}

// A whole transfer of the undo failed: one failure named "Undo", told and recorded as skipped.
void record_whole_failure(OperationReport& report, const FileOpError& error,
                          const OperationContext& context, std::uint8_t action) {
  FailurePrompt prompt(context.on_failure, action);
  prompt.record_result(report, FailureItem{translate("Undo"), {}, false}, error);
}

// Runs one transfer and always hands back a report: a transfer that fails as a whole becomes a
// recorded failure rather than an error for the caller. The Skip policy goes with every mode, so a
// move back does not replace an item that has taken the old place. move_back relies on this to
// find such items afterwards.
OperationReport transfer_for_undo(TransferMode mode, const std::string& destination,
                                  const std::vector<std::string>& items,
                                  const OperationContext& context, std::uint8_t action,
                                  std::vector<std::pair<std::string, std::string>>* pairs = nullptr) {
  OperationReport report;
  // Nothing to do starts no transfer, and pairs is left as it was. Callers therefore pass in an
  // empty vector.
  if (items.empty()) return report;
  TransferRun run = transfer_run_from_context(context);
  auto result = transfer_items(run, {mode, ExistingItemPolicy::Skip, destination}, items);
  if (!result) {
    record_whole_failure(report, FileOpError::from_node_error(result.error()), context, action);
    return report;
  }
  report = std::move(result->report);
  // Copied, not moved, because the returned report still needs its own pairs. After a failed
  // transfer this line is not reached and the caller's vector stays empty.
  if (pairs != nullptr) *pairs = report.pairs;
  return report;
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::ranges::find(list, text) != list.end();
}

std::optional<GioNode> folder_of(const std::string& uri) { return GioNode::from_uri(uri).parent(); }

// A context without a guard allows everything. With one, an empty answer means allowed and a value
// is the refusal, which is turned into the error type used here.
std::expected<void, FileOpError> checked_by_guard(const OperationContext& context,
                                                  const std::string& uri) {
  if (context.write_guard)
    if (auto refusal = (*context.write_guard)(uri)) return std::unexpected(FileOpError::from_node_error(*refusal));
  return {};
}

// A rename moves the whole tree: every location in it, and its place under the other name,
// is shown to the guard first, as a move shows them.
std::expected<void, FileOpError> guard_renamed_tree(const GioNode& item, const GioNode& target,
                                                    const OperationContext& context) {
  if (!context.write_guard) return {};
  const TreeWalker walker{transfer_run_from_context(context).path_guard, context.cancellable.get(), true, true};
  if (auto walked = walk_folder_tree(walker, item, std::nullopt, target); !walked)
    return std::unexpected(FileOpError::from_node_error(walked.error()));
  return {};
}

}  // namespace

std::vector<std::string> filter_out_set(const std::vector<std::string>& locations,
                                        const PermanentSet& set) {
  if (set.empty()) return locations;
  std::vector<std::string> out;
  for (const std::string& location : locations)
    if (!set.contains(location)) out.push_back(location);
  return out;
}

// Existence is tested before the guard is asked, so a folder that is already there needs no
// permission to write.
std::expected<void, FileOpError> ensure_folder(const std::string& uri,
                                               const OperationContext& context) {
  const Ref<GFile> folder = adopt(g_file_new_for_uri(uri.c_str()));
  if (g_file_query_exists(folder.get(), context.cancellable.get())) return {};
  if (auto allowed = checked_by_guard(context, uri); !allowed) return allowed;
  GError* error = nullptr;
  if (g_file_make_directory_with_parents(folder.get(), context.cancellable.get(), &error))
    return {};
  // The folder can appear between the test above and this call. Since the aim is that it exists,
  // that counts as success.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) {
    g_error_free(error);
    return {};
  }
  // Cancelling keeps its own kind of error, so it can be told apart from a folder that could not
  // be made.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return std::unexpected(FileOpError::cancelled());
  }
  // The message belongs to the GError, so the failure is built from it before the error is freed.
  FileOpError failure = FileOpError::other(error->message);
  g_error_free(error);
  return std::unexpected(std::move(failure));
}

// Runs change again from its start after each retry answer, with no limit on attempts, so change
// must be fit to repeat after a failure. Two failures answered with retry and then a success give
// three runs, true, and no entry in report. On false the failure is already recorded, so callers
// must not record it again; they look at report.cancelled to decide whether to go on.
bool change_with_questions(ItemQuestioner& questioner, OperationReport& report,
                           const FailureItem& item,
                           const std::function<std::expected<void, FileOpError>()>& change) {
  for (;;) {
    auto changed = change();
    if (changed) return true;
    const FailureAnswer answer = failure_answer(questioner, item, changed.error());
    if (is_retry_answer(answer)) continue;
    item_error_message(report, item.label, changed.error(), answer);
    return false;
  }
}

bool ensure_folder_with_questions(ItemQuestioner& questioner, OperationReport& report,
                                  const FailureItem& item, const std::string& uri,
                                  const OperationContext& context) {
  return change_with_questions(questioner, report, item, [&] { return ensure_folder(uri, context); });
}

OperationReport recycle_created(std::vector<std::string> items, const OperationContext& context) {
  // Contents go before the folders that hold them when both were recorded.
  std::ranges::stable_sort(items, std::greater<>(),
                           [](const std::string& uri) { return GioNode::from_uri(uri).file_name(); });
  return transfer_for_undo(TransferMode::Recycle, "", items, context, 2);
}

// Splits the created items by how they can be undone. With created paths a, b, c and a set holding
// b, a and c go to the Recycle Bin and then b is deleted.
OperationReport undo_created_with_set(const UndoStep& step, const PermanentSet& set,
                                      const OperationContext& context) {
  std::vector<std::string> permanent;
  std::vector<std::string> recycled;
  // created_paths returns a fresh vector, so its strings can be moved out without touching the
  // step.
  for (std::string& path : step.created_paths())
    (set.contains(path) ? permanent : recycled).push_back(std::move(path));
  OperationReport report = recycle_created(std::move(recycled), context);
  // The deletion that cannot be taken back comes second, and a cancel while recycling keeps it
  // from starting.
  if (!report.cancelled && !permanent.empty())
    merge_reports(report, transfer_for_undo(TransferMode::Delete, "", permanent, context, 3));
  return report;
}

// Works in list order and stops at a cancel, leaving settled with the folders made up to then.
OperationReport recreate_folders(const std::vector<std::string>& locations,
                                 const OperationContext& context) {
  OperationReport report;
  ItemQuestioner questioner = questioner_for(context, kUndoChangeAction);
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const std::string& uri = locations[i];
    if (GioNode::from_uri(uri).exists(context.cancellable.get())) {
      // A folder that is there already counts as skipped, not settled. Otherwise a redo built from
      // settled would remove a folder this undo did not make.
      report.skipped.push_back(uri);
      continue;
    }
    // The last field says whether more items follow: with three folders it is true, true, false.
    const FailureItem item{GioNode::from_uri(uri).item_name(), uri, i + 1 < locations.size()};
    if (ensure_folder_with_questions(questioner, report, item, uri, context))
      report.settled.push_back(uri);
    if (report.cancelled) break;
  }
  return report;
}

// A folder that cannot be listed or has children is skipped without a question; questions come up
// only when removing an empty one fails.
OperationReport remove_created_folders(const std::vector<std::string>& locations,
                                       const OperationContext& context) {
  OperationReport report;
  ItemQuestioner questioner = questioner_for(context, kUndoRemoveAction);
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const std::string& uri = locations[i];
    const GioNode folder = GioNode::from_uri(uri);
    // Each folder is listed when its turn comes, not up front. Given a/b and then a, removing a/b
    // first can leave a empty in time for its own check; in the opposite order a would be skipped.
    auto children = enumerate_transfer_folder(folder, context.cancellable.get());
    if (!children || !children->empty()) {
      report.skipped.push_back(uri);
    } else {
      const FailureItem item{folder.item_name(), uri, i + 1 < locations.size()};
      // GIO's delete removes an empty folder only: anything that arrived meanwhile stays.
      const bool removed = change_with_questions(questioner, report, item, [&]() -> std::expected<void, FileOpError> {
        // The guard is asked inside the change, so a retry asks it again.
        if (auto allowed = checked_by_guard(context, uri); !allowed) return allowed;
        GError* error = nullptr;
        if (g_file_delete(folder.file(), context.cancellable.get(), &error)) return {};
        return std::unexpected(FileOpError::from_gio(error));
      });
      if (removed) report.settled.push_back(uri);
    }
    if (report.cancelled) break;
  }
  return report;
}

// Gives the item now at to its earlier name from. The checks come before the rename, so a refusal
// leaves the item untouched.
std::expected<void, FileOpError> restore_name(const std::string& from, const std::string& to,
                                              const OperationContext& context) {
  const GioNode before = GioNode::from_uri(from);
  const GioNode now = GioNode::from_uri(to);
  const auto old_folder = before.parent();
  const auto folder = now.parent();
  // An item without a parent is refused too, since neither name can then be shown to lie in the
  // same folder.
  if (!old_folder || !folder || !old_folder->equals(*folder))
    return std::unexpected(
        FileOpError::other(translate("Undo can only rename an item back within its own folder.")));
  if (auto allowed = checked_by_guard(context, to); !allowed) return allowed;
  if (auto allowed = guard_renamed_tree(now, before, context); !allowed) return allowed;
  auto renamed = rename_in_place(now, before, context);
  if (renamed) return {};
  FileOpError error = renamed.error();
  // The two sentences name different things: a clash is about the earlier name, which is now
  // taken, while a lack of permission is about the item under its present name. Other kinds keep
  // the sentence they came with.
  if (error.kind == FileOpError::Kind::Exists)
    error.sentence = translate_format("An item named “{name}” already exists. Nothing was overwritten.",
                                      {{"name", before.item_name()}});
  else if (error.kind == FileOpError::Kind::PermissionDenied)
    error.sentence = translate_format("You don't have permission to rename “{name}” here.",
                                      {{"name", now.item_name()}});
  return std::unexpected(std::move(error));
}

// The order matters for chains. After a to b and then b to c, the item is at c: undoing the second
// pair first brings it to b, where the first pair expects it. Going forwards would look for b too
// early.
OperationReport rename_back(const std::vector<undo::Pair>& pairs, const OperationContext& context) {
  OperationReport report;
  ItemQuestioner questioner = questioner_for(context, kUndoChangeAction);
  // The test compares before it decrements, so three pairs give left the values 2, 1, 0 and an
  // empty list never enters the loop. Inside the body left is also the number of pairs still to
  // come, which is why left > 0 means that more follow.
  for (std::size_t left = pairs.size(); left-- > 0;) {
    // Tested before each rename, so a cancel between two items is noted in the report and the
    // pairs not yet reached stay renamed.
    if (context.cancelled()) {
      report.cancelled = true;
      break;
    }
    const auto& [from, to] = pairs[left];
    const FailureItem item{GioNode::from_uri(to).item_name(), to, left > 0};
    if (change_with_questions(questioner, report, item, [&] { return restore_name(from, to, context); }))
      report.settled.push_back(from);
    if (report.cancelled) break;
  }
  return report;
}

// Compares the last part of each location and ignores the folders. A move from a/x to b/x gives
// nothing, while a/x to b/y gives x.
std::optional<std::string> changed_name(const undo::Pair& pair) {
  const std::string before = GioNode::from_uri(pair.first).file_name();
  if (before == GioNode::from_uri(pair.second).file_name()) return std::nullopt;
  return before;
}

// Links are not followed, so a link whose target is gone still counts as occupying the name. A
// query that fails for whatever reason reads as no child.
bool child_exists(const GioNode& folder, std::string_view name, const OperationContext& context) {
  const GioNode child = folder.child(name);
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info(child.file(), G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                                context.cancellable.get(), &error));
  g_clear_error(&error);
  return bool(info);
}

// An item without a parent folder gives an empty left_in. The Exists kind marks this as a name
// clash.
FileOpError already_in_folder_error(std::string_view name, const GioNode& current,
                                    const GioNode& folder) {
  const auto left_in = current.parent();
  return {FileOpError::Kind::Exists,
          translate_format("An item named “{name}” is already in “{folder}”, so Undo left it in "
                           "“{left_in}”.",
                           {{"name", name},
                            {"folder", folder.item_name()},
                            {"left_in", left_in ? left_in->item_name() : std::string()}})};
}

// Works in stages. Items that kept their name are grouped by old folder and moved together, one
// transfer for each folder. Those that meet a name clash, and those whose name the move had
// changed, are then moved one at a time, because a single move can set the name and ask about the
// clash.
OperationReport move_back(const std::vector<undo::Pair>& pairs, const OperationContext& context) {
  // One item waiting for its own move: where it is now, the folder it goes to and the name it gets
  // there.
  struct MoveBackItem {
    std::string current;
    GioNode folder;
    std::string name;
  };
  OperationReport report;
  ItemQuestioner questioner = questioner_for(context, kUndoChangeAction);
  FolderGroups same_name;
  std::vector<undo::Pair> renamed;
  for (const undo::Pair& pair : pairs) {
    if (changed_name(pair)) {
      renamed.push_back(pair);
      continue;
    }
    // Keyed by the old folder, with the present location as the item. Moves of a/x, a/y and b/z
    // into c make two groups: c/x and c/y for a, c/z for b.
    if (const auto folder = folder_of(pair.first)) same_name.add(folder->uri(), pair.second);
  }
  std::vector<MoveBackItem> single;
  for (const auto& [folder_uri, items] : same_name.entries()) {
    const GioNode folder = GioNode::from_uri(folder_uri);
    if (!ensure_folder_with_questions(questioner, report, {folder.item_name(), folder_uri, true},
                                      folder_uri, context)) {
      // Without its folder a whole group stays where it is. A cancel ends the undo here; another
      // answer leaves the remaining groups to be tried.
      if (report.cancelled) return report;
      continue;
    }
    std::vector<std::pair<std::string, std::string>> moved;
    OperationReport group = transfer_for_undo(TransferMode::Move, folder_uri, items, context,
                                              kUndoChangeAction, &moved);
    // Sorts out what the group transfer did not move. Moved items need nothing more and vanished
    // ones are passed over.
    for (const std::string& item : items) {
      if (std::ranges::find(moved, item, &std::pair<std::string, std::string>::first) != moved.end())
        continue;
      if (!GioNode::from_uri(item).exists(context.cancellable.get())) continue;
      const std::string name = GioNode::from_uri(item).file_name();
      if (child_exists(folder, name, context)) {
        // The old place is taken, so the item gets its own attempt with a question later. It
        // leaves skipped now, or it would be counted once here and again by that attempt.
        single.push_back({item, folder, name});
        std::erase(group.skipped, item);
      } else if (!contains(group.skipped, item)) {
        // Still in place with no clash: it must show up as skipped, but not twice if the transfer
        // has listed it already.
        group.skipped.push_back(item);
      }
    }
    // Adds where each item is again, which the inverse of a Moves step can match against from.
    for (const auto& [from, to] : moved) group.settled.push_back(to);
    merge_reports(report, group);
    if (report.cancelled) return report;
  }
  for (std::size_t i = 0; i < renamed.size(); ++i) {
    const auto& [from, to] = renamed[i];
    const auto folder = folder_of(from);
    if (!folder) continue;
    const FailureItem item{GioNode::from_uri(to).item_name(), to, i + 1 < renamed.size()};
    // The question names the moved item here, not the folder, because a failure leaves that one
    // item behind.
    if (!change_with_questions(questioner, report, item,
                               [&] { return ensure_folder(folder->uri(), context); })) {
      if (report.cancelled) return report;
      continue;
    }
    // The name comes from the old location, so this move also undoes the renaming.
    single.push_back({to, *folder, GioNode::from_uri(from).file_name()});
  }
  for (std::size_t i = 0; i < single.size(); ++i) {
    const MoveBackItem& back = single[i];
    const GioNode current = GioNode::from_uri(back.current);
    const FailureItem item{current.item_name(), back.current, i + 1 < single.size()};
    // Declared outside the change so that the report of the move survives it.
    OperationReport outcome;
    const bool done = change_with_questions(
        questioner, report, item, [&]() -> std::expected<void, FileOpError> {
          const std::string shown = GioNode::from_uri(back.folder.child(back.name).uri()).item_name();
          // Checked on each attempt, so a retry goes through once the other item has been moved
          // out of the way.
          if (child_exists(back.folder, back.name, context))
            return std::unexpected(already_in_folder_error(shown, current, back.folder));
          TransferRun run = transfer_run_from_context(context);
          auto moved = transfer_item_under_name(run, TransferMode::Move, back.folder.uri(),
                                                back.current, back.name);
          if (!moved) {
            outcome = {};
            // This failure is recorded in outcome and the change then reports success. Returning
            // the error instead would make change_with_questions ask about it and record it a
            // second time.
            record_whole_failure(outcome, FileOpError::from_node_error(moved.error()), context,
                                 kUndoChangeAction);
            return {};
          }
          // The name was free a moment ago, but nothing moved, the item is still there and the
          // name is now taken. Something arrived in between, so it is treated as the same clash
          // and asked about.
          if (moved->report.pairs.empty() && current.exists(context.cancellable.get()) &&
              child_exists(back.folder, back.name, context))
            return std::unexpected(already_in_folder_error(shown, current, back.folder));
          outcome = std::move(moved->report);
          for (const auto& [from, to] : outcome.pairs) outcome.settled.push_back(to);
          return {};
        });
    // True means that outcome holds the result, be it a move or a recorded failure. On false the
    // report has its entry already.
    if (done) merge_reports(report, outcome);
    if (report.cancelled) break;
  }
  return report;
}

namespace {

// The last arm takes the steps that only made items: New, Links, Copies, Duplicates and Restored.
// Restored belongs there because undoing a restore sends the items back to the Recycle Bin.
OperationReport undo_one(const UndoStep& step, const OperationContext& context) {
  return std::visit(
      Overloaded{
          [&](const undo::Rename& r) { return rename_back({{r.from, r.to}}, context); },
          [&](const undo::Renames& r) { return rename_back(r.pairs, context); },
          [&](const undo::Moves& m) { return move_back(m.pairs, context); },
          [&](const undo::Trashed& t) {
            auto restored = restore_trashed_items(t.paths, t.trashed_at, context);
            if (restored) return std::move(*restored);
            OperationReport report;
            record_whole_failure(report, restored.error(), context, kUndoChangeAction);
            return report;
          },
          [&](const undo::FoldersRemoved& f) { return recreate_folders(f.uris, context); },
          [&](const undo::FoldersCreated& f) { return remove_created_folders(f.uris, context); },
          [&](const undo::Replace& r) {
            OperationReport report;
            // A nested Replace runs with an empty set, so its created items take the recycling
            // path and none is deleted outright.
            auto applied = apply_undo_steps(r, {}, context);
            if (!applied) {
              record_whole_failure(report, applied.error(), context, kUndoChangeAction);
              return report;
            }
            for (const StepRecord& record : applied->records) merge_reports(report, record.report);
            merge_reports(report, applied->kept_report);
            return report;
          },
          [&](const auto&) { return recycle_created(step.created_paths(), context); },
      },
      step.value);
}

}  // namespace

std::expected<AppliedSteps, FileOpError> apply_undo_steps(const undo::Replace& replace,
                                                          const PermanentSet& set,
                                                          const OperationContext& context) {
  BinEntries kept;
  if (!replace.kept.empty()) {
    // Looked up before the steps run, since a missing entry must stop the undo while nothing has
    // changed. A record without a time searches with 0.
    auto found = find_bin_entries(replace.kept, replace.trashed_at.value_or(0), context);
    if (!found) return std::unexpected(found.error());
    kept = std::move(*found);
  }
  // Every step reports through the one callback of the whole Undo.
  auto shared = std::make_shared<SharedProgressCallback>();
  if (context.progress) shared->callback = *context.progress;
  AppliedSteps applied;
  for (const UndoStep& step : replace.steps) {
    const auto created = step.created_paths();
    // One created item in the set sends the whole step through undo_created_with_set, which sorts
    // out the rest itself. A step that created nothing never matches and goes to undo_one.
    const bool with_set = !set.empty() && std::ranges::any_of(created, [&](const std::string& p) {
                            return set.contains(p);
                          });
    const OperationContext step_ctx = step_context(context, shared);
    OperationReport report =
        with_set ? undo_created_with_set(step, set, step_ctx) : undo_one(step, step_ctx);
    // Read before the report is moved into the record on the next line.
    const bool stop = report.cancelled;
    applied.records.push_back({step, std::move(report)});
    if (stop) return applied;  // later steps stay done, the kept items stay in the bin
  }
  // Comes last because the created items may occupy the very places the kept ones return to.
  if (!replace.kept.empty()) applied.kept_report = restore_bin_entries(kept, replace.kept, context);
  return applied;
}

// Items deleted for good cannot be brought back, so they are left out of the redo. With a and b
// settled and b in the set, the redo covers a; if all were in the set there is no redo.
UndoResult undo_created_items_body(const UndoStep& step, const PermanentSet& set,
                                   std::int64_t time, const OperationContext& context) {
  UndoResult result;
  result.report = undo_created_with_set(step, set, context);
  // A redo looks in the Recycle Bin only for what went there.
  result.redo = step.inverse(filter_out_set(result.report.settled, set), time);
  return result;
}

OperationReport undo_single_step_body(const UndoStep& step, const OperationContext& context) {
  return undo_one(step, context);
}

// After a cancel the records end at the step that was stopped, so the redo covers what was really
// undone and no later step.
std::expected<UndoResult, FileOpError> undo_replace_body(const undo::Replace& replace,
                                                         const PermanentSet& set,
                                                         std::int64_t time,
                                                         const OperationContext& context) {
  auto applied = apply_undo_steps(replace, set, context);
  if (!applied) return std::unexpected(applied.error());
  UndoResult result;
  std::vector<UndoneRecord> undone;
  for (const StepRecord& record : applied->records) {
    merge_reports(result.report, record.report);
    // What settled becomes the done list of the step, from which its inverse is worked out.
    undone.push_back({record.step, record.report.settled});
  }
  merge_reports(result.report, applied->kept_report);
  result.redo = build_redo_step(replace.kind, undone, applied->kept_report.settled, time);
  return result;
}

void undo_created_items(UndoStep step, PermanentSet set, std::int64_t time,
                        const OperationContext& context,
                        std::move_only_function<void(std::expected<UndoResult, FileOpError>)> done) {
  // The closure owns the step and the set, so it does not depend on this call's parameters, which
  // are gone once the function returns.
  run_worker<UndoResult>(
      context,
      [step = std::move(step), set = std::move(set), time](OperationContext& clone)
          -> std::expected<UndoResult, FileOpError> {
        return undo_created_items_body(step, set, time, clone);
      },
      std::move(done));
}

void undo_single_step(UndoStep step, const OperationContext& context,
                      std::move_only_function<void(std::expected<OperationReport, FileOpError>)> done) {
  run_worker<OperationReport>(
      context,
      [step = std::move(step)](OperationContext& clone) -> std::expected<OperationReport, FileOpError> {
        return undo_single_step_body(step, clone);
      },
      std::move(done));
}

void undo_replace(UndoStep step, PermanentSet set, std::int64_t time,
                  const OperationContext& context,
                  std::move_only_function<void(std::expected<UndoResult, FileOpError>)> done) {
  const auto* replace = std::get_if<undo::Replace>(&step.value);
  // g_error ends the program, so a wrong kind of step is stopped before a worker starts.
  if (replace == nullptr) g_error("only a Replace record is reversed here");
  run_worker<UndoResult>(
      context,
      [replace = *replace, set = std::move(set), time](OperationContext& clone) {
        return undo_replace_body(replace, set, time, clone);
      },
      std::move(done));
}

}  // namespace tw
