/*
 * Plans a copy or move by looking for names already taken in the destination, then carries the
 * plan out and builds its report and undo step. An entry's kind decides its road: 0 goes in
 * plainly, 1 already lies in the destination and is copied beside itself, 2 points at a conflict
 * that needs an answer. plan_transfer makes the entries; prepare_transfer_run puts them into the
 * TransferRunState that the later steps share and fill. Entries without a question run first, then
 * the answered conflicts, and finish_transfer_run comes last because it empties the state.
 */
#include "tw-core/transfer/plan.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/ops/folder_groups.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/jobs.hpp"
#include "tw-core/transfer/replace.hpp"
#include "tw-core/transfer/restore.hpp"

namespace tw {

namespace {

std::string trimmed(std::string text) {
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

// Sort key that puts "b" before "C". GLib allocates the folded text, so it is copied and freed
// here.
std::string lower_name(const GioNode& node) {
  const std::string name = node.item_name();
  char* folded = g_utf8_strdown(name.c_str(), static_cast<gssize>(name.size()));
  std::string out(folded);
  g_free(folded);
  return out;
}

// Adds the entries for one item, going down where a folder meets a folder of the same name. If
// folder A holds x and y and the destination's A holds just x, the plan gets a conflict for x, a
// plain entry for y into the destination's A, and A itself as a merge folder.
std::expected<void, FileOpError> plan_item(TransferPlan& plan, GCancellable* cancellable,
                                           const GioNode& source, const GioNode& folder, int depth) {
  const GioNode target = folder.child(source.file_name());
  auto target_state = target.query_state(cancellable);
  auto add_plain = [&] {
    plan.entries.push_back({0, 0, source.uri(), folder.uri()});
    return std::expected<void, FileOpError>();
  };
  // Whatever keeps the target from being read, not just its absence, counts as a free name. The
  // plain entry later runs with the Skip policy, and a real problem comes up there.
  if (!target_state) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    return add_plain();
  }
  // Asked again because the query may have succeeded just as the user cancelled.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
  auto add_conflict = [&](SideFacts incoming, SideFacts existing) {
    // The index is taken before the conflict is added, so it is the place the conflict is about to
    // get. Answers are looked up by the same index.
    plan.entries.push_back({2, plan.conflicts.size(), source.uri(), folder.uri()});
    plan.conflicts.push_back({incoming, existing, source.uri(), target.uri()});
  };
  auto incoming = side_facts(source, cancellable);
  if (!incoming) {
    using K = NodeError::Kind;
    // A source that is gone or may not be read still becomes a conflict, with empty facts for its
    // side. Other errors end the planning.
    if (incoming.error().kind != K::NotFound && incoming.error().kind != K::PermissionDenied)
      return std::unexpected(FileOpError::from_node_error(incoming.error()));
    auto existing = side_facts(target, cancellable);
    if (!existing) return std::unexpected(FileOpError::from_node_error(existing.error()));
    add_conflict({}, *existing);
    return {};
  }
  auto existing = side_facts(target, cancellable);
  if (!existing) return std::unexpected(FileOpError::from_node_error(existing.error()));
  if (target.uri() == source.uri()) return add_plain();
  const std::string source_uri = trimmed(source.uri());
  // The added slash keeps "/a/bc" from counting as inside "/a/b". Copying /a into /a itself gives
  // the target /a/a, which is inside; going down there would plan the folder into itself, so it is
  // left as one plain entry.
  const bool inside = target.uri().starts_with(source_uri + "/");
  // At the depth limit two folders are no longer merged: the pair becomes a single conflict, which
  // also bounds the recursion.
  if (depth < kMaxFolderDepth && !inside && incoming->is_folder && existing->is_folder) {
    auto children = enumerate_transfer_folder(source, cancellable);
    if (!children) return std::unexpected(FileOpError::from_node_error(children.error()));
    std::vector<std::pair<std::string, GioNode>> sorted;
    for (const GioNode& child : *children) sorted.emplace_back(lower_name(child), child);
    // Stable, so names that differ only in case keep the order of the listing.
    std::ranges::stable_sort(sorted, {}, &std::pair<std::string, GioNode>::first);
    for (const auto& [key, child] : sorted)
      if (auto planned = plan_item(plan, cancellable, child, target, depth + 1); !planned)
        return planned;
    // Added after the children, so a subfolder stands before its parent. remove_emptied_folders
    // relies on this order.
    plan.merge_folders.push_back(source.uri());
    return {};
  }
  if (!inside) {
    add_conflict(*incoming, *existing);
    return {};
  }
  return add_plain();
}

std::string destination_label(const TransferPlan& transfer) {
  return GioNode::from_uri(transfer.destination).item_name();
}

// A cancel sets the report's flag and adds no failure line, so that it is not shown as something
// gone wrong.
TransferOutcome failure_outcome(std::string_view name, const FileOpError& error) {
  TransferOutcome outcome;
  if (error.kind == FileOpError::Kind::Cancelled)
    outcome.report.report.cancelled = true;
  else
    outcome.report.report.failures.push_back(std::string(name) + ": " + error.message());
  return outcome;
}

void append(std::vector<std::string>& into, const std::vector<std::string>& from) {
  into.insert(into.end(), from.begin(), from.end());
}

// plan_transfer holds the selection to the same number, but merged folders can expand into far
// more entries, so the groups are cut again when they run.
constexpr std::size_t kMaxBatchItems = 100000;

// Tells the job's progress how many items were handed on, and the size of the group that runs now.
void publish_done(TransferRunState& state, std::uint64_t group) {
  // A state that did not come from prepare_transfer_run may have no progress. Both numbers change
  // under one lock, so a reader holding it sees a matching pair.
  if (!state.progress) return;
  std::lock_guard lock(state.progress->mutex);
  state.progress->done = state.done;
  state.progress->group = group;
}

void bump(TransferRunState& state) {
  // Stops at the largest value instead of wrapping round to 0.
  if (state.done != ~std::uint64_t{0}) ++state.done;
  publish_done(state, 0);
}

// The folder groups of the entries of one kind, in the order of their first entry.
std::vector<std::pair<std::string, std::vector<std::string>>> entry_groups(
    const TransferPlan& transfer, std::uint8_t kind) {
  // Entries for folders A, B, A give two groups: A with the first and third source, B with the
  // second.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  // The keys view the strings inside the plan's entries, which must stay unchanged while the map
  // lives.
  std::unordered_map<std::string_view, std::size_t> group_of;
  for (const TransferEntry& entry : transfer.entries) {
    if (entry.kind != kind) continue;
    // The current size is the index a new group gets; for a known folder try_emplace leaves the
    // stored index alone.
    auto [found, added] = group_of.try_emplace(entry.destination, groups.size());
    if (added) groups.push_back({entry.destination, {}});
    groups[found->second].second.push_back(entry.source);
  }
  return groups;
}

// A grouped run of entries with one policy, each folder one request.
std::expected<void, FileOpError> run_entries_of_kind(TransferRunState& state, std::uint8_t kind,
                                                     ExistingItemPolicy policy) {
  // The groups are copies, so the plan is not touched while they run. 250,000 items for one folder
  // make requests of 100,000, 100,000 and 50,000.
  for (auto& [folder, group] : entry_groups(state.transfer, kind)) {
    // One request takes at most the item bound of a transfer.
    for (std::size_t first = 0; first < group.size(); first += kMaxBatchItems) {
      const std::size_t count = std::min(kMaxBatchItems, group.size() - first);
      std::vector<std::string> items(group.begin() + static_cast<std::ptrdiff_t>(first),
                                     group.begin() + static_cast<std::ptrdiff_t>(first + count));
      // The group's size is shown while it runs; its items join the done count after the request
      // has returned.
      publish_done(state, count);
      auto outcome = move_items_into_folder(state.run, {std::move(items), folder, state.transfer.mode, policy});
      // A refused request ends the run, and the groups after it are not started. finish_run_error
      // decides what becomes of the work already done.
      if (!outcome) return std::unexpected(outcome.error());
      state.done = state.done > ~std::uint64_t{0} - count ? ~std::uint64_t{0} : state.done + count;
      publish_done(state, 0);
      // A cancel returns as success here; callers must look at the report's cancelled flag to tell
      // it from a completed run.
      if (merge_item_outcome(state, std::move(*outcome))) return {};
    }
  }
  return {};
}

// A folder, or an item whose kind cannot be read.
bool folder_or_unknown(const std::string& uri) {
  // Without the no-follow flag a link to a folder counts as a folder.
  const GFileType type = g_file_query_file_type(GioNode::from_uri(uri).file(),
                                                G_FILE_QUERY_INFO_NONE, nullptr);
  return type == G_FILE_TYPE_DIRECTORY || type == G_FILE_TYPE_UNKNOWN;
}

// Replaces one existing item: a plain local file goes to the Recycle Bin first, so that it can
// be brought back; everything else through the destination run's own replacing.
OutcomeResult replace_entry(TransferRunState& state, const TransferEntry& entry,
                            const NameConflict& conflict) {
  const GioNode existing = GioNode::from_uri(conflict.existing_uri);
  bool folder = conflict.incoming.is_folder || conflict.existing.is_folder;
  // Asked only when the planned facts show no folder, since they describe a link itself and not
  // what it points to.
  if (!folder) folder = folder_or_unknown(conflict.existing_uri) || folder_or_unknown(conflict.incoming_uri);
  const OperationContext* context = state.context;
  const auto path = existing.local_path();
  // The way through the bin needs a context to build the recycling run from and a local path to
  // restore by. Without either, for folders, or when replaced items are to be deleted, the Replace
  // policy does the work.
  bool through_bin = context != nullptr && path && !folder && !context->delete_replaced;
  if (through_bin) {
    auto trashable = existing.query_can_trash(state.run.cancellable);
    // A failed query counts as no: the item is then replaced directly.
    through_bin = trashable && *trashable;
  }
  const FolderRequest replace_request{{entry.source}, entry.destination, state.transfer.mode,
                                      ExistingItemPolicy::Replace};
  if (!through_bin) return move_items_into_folder(state.run, replace_request);

  // move_items_into_folder shows the guard the destination folder and, for a move, the sources.
  // The item about to be recycled is neither, so it is asked about here, before anything is
  // touched.
  if (state.run.path_guard) {
    if (auto allowed = state.run.path_guard(conflict.existing_uri); !allowed)
      return std::unexpected(FileOpError::from_node_error(allowed.error()));
  }
  // Taken before the item goes: a later time could lie after the bin's own record, and the restore
  // below searches with it.
  const std::int64_t since = static_cast<std::int64_t>(std::time(nullptr));
  TransferRun recycle_run = transfer_run_from_context(*context);
  auto recycled = transfer_items(recycle_run, {TransferMode::Recycle, ExistingItemPolicy::Skip, ""},
                                 {conflict.existing_uri});
  if (!recycled) return std::unexpected(FileOpError::from_node_error(recycled.error()));
  // The old item is still in its place, so nothing new is put there and the recycling report
  // becomes the outcome. The check goes without the cancellable, so that a cancel cannot affect
  // the answer.
  if (existing.exists(nullptr)) {
    TransferOutcome kept;
    kept.report = std::move(*recycled);
    return kept;
  }
  // The name should be free now. With Skip, an item that someone put there in the meantime is left
  // alone instead of overwritten.
  auto placed = move_items_into_folder(state.run, {{entry.source}, entry.destination,
                                                   state.transfer.mode, ExistingItemPolicy::Skip});
  TransferOutcome outcome;
  if (placed) outcome = std::move(*placed);
  else outcome = failure_outcome(conflict_name(conflict), placed.error());
  const auto& pairs = outcome.report.report.pairs;
  // A request can succeed and still have skipped or failed the item, so the pair is what proves
  // that it arrived.
  const bool in_place = std::ranges::any_of(pairs, [&](const auto& pair) { return pair.first == entry.source; });
  if (in_place) {
    // Recorded only once the new item is in place. finish_transfer_run hands these paths to undo
    // as the items that can be brought back.
    state.recycled_for_replace.push_back(*path);
    return outcome;
  }
  // The new item did not arrive: the old one goes back where it was.
  OperationContext put_back = *context;
  // A cancel may be the very reason why the new item did not arrive. With the old cancellable the
  // restore would be stopped as well.
  put_back.cancellable = adopt(g_cancellable_new());
  auto restored = restore_trashed_items(std::span(&*path, 1), since, put_back);
  // The outcome keeps the reason the new item failed; this line is added to tell the user where
  // the old one now is.
  if (!restored || !restored->failures.empty()) {
    const std::string line = conflict_name(conflict) + ": " +
        translate("The file it was to replace is in the Recycle Bin. Restore it from there.");
    outcome.report.report.failures.push_back(line);
  }
  return outcome;
}

}  // namespace

NodeResult<SideFacts> side_facts(const GioNode& node, GCancellable* cancellable) {
  auto state = node.query_state(cancellable);
  // Looked at before the query's own error, so that a cancelled query is reported as a cancel.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (!state) return std::unexpected(state.error());
  SideFacts facts;
  facts.is_folder = state->kind == ItemKind::Folder;
  // A folder's size says nothing about its contents, so it is left unset, as is a time before
  // 1970.
  if (!facts.is_folder) facts.size = state->size;
  if (state->modified && state->modified->seconds >= 0) facts.modified = state->modified->seconds;
  return facts;
}

std::string conflict_name(const NameConflict& conflict) {
  return GioNode::from_uri(conflict.existing_uri).item_name();
}

// Checks the selection and the destination, then plans each source in turn. It reads but changes
// nothing on disk; a refused item or an unusable destination fails the whole plan.
std::expected<TransferPlan, FileOpError> plan_transfer(TransferMode mode,
                                                       const std::vector<std::string>& items,
                                                       std::string_view destination,
                                                       GCancellable* cancellable) {
  if (items.empty() || items.size() > 100000)
    return std::unexpected(FileOpError::other(translate("Select between 1 and 100,000 items.")));
  auto sources = operable_items(items);
  if (!sources) return std::unexpected(sources.error());
  auto normalised = normalise_location(destination);
  if (!normalised) return std::unexpected(FileOpError::other(normalised.error()));
  const GioNode folder = GioNode::from_uri(*normalised);
  auto state = folder.query_state(cancellable);
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
  if (!state) return std::unexpected(FileOpError::from_node_error(state.error()));
  // Resolves links on the way so that folders can be compared by where they really are. For a
  // location without a local path, or when realpath fails, no path is kept and only URIs are
  // compared.
  char* canonical = folder.local_path() ? ::realpath(folder.local_path()->c_str(), nullptr) : nullptr;
  const std::optional<std::string> destination_path =
      canonical != nullptr ? std::optional<std::string>(canonical) : std::nullopt;
  std::free(canonical);
  bool link_to_folder = false;
  if (state->kind == ItemKind::Link) {
    // A link whose target cannot be read fails with why, not as a file would.
    auto followed = folder.query_is_folder(cancellable);
    if (!followed) return std::unexpected(FileOpError::from_node_error(followed.error()));
    link_to_folder = *followed;
  }
  // A link to a folder is accepted only when its real path is known, since the test for items
  // already there depends on that path.
  const bool accepted = state->kind == ItemKind::Folder || (link_to_folder && destination_path);
  if (!accepted)
    return std::unexpected(FileOpError::other(translate("Open a destination folder before pasting.")));
  TransferPlan plan;
  plan.destination = *normalised;
  plan.sources = *sources;
  plan.mode = mode;
  // Remembers the answer by parent URI, so ten thousand items from one folder cost one realpath
  // call.
  std::map<std::string, bool> in_destination;
  for (const std::string& uri : *sources) {
    const GioNode item = GioNode::from_uri(uri);
    auto parent = item.parent();
    bool already = false;
    if (parent) {
      const std::string parent_uri = parent->uri();
      if (auto known = in_destination.find(parent_uri); known != in_destination.end()) {
        already = known->second;
      } else {
        // The URIs are compared first as the cheap test. If the destination is a link to /data and
        // the item lies in /data, they differ, and the resolved paths then show that it is the
        // same folder.
        already = trimmed(parent_uri) == trimmed(*normalised);
        if (!already && destination_path && parent->local_path()) {
          char* resolved = ::realpath(parent->local_path()->c_str(), nullptr);
          already = resolved != nullptr && *destination_path == resolved;
          std::free(resolved);
        }
        in_destination[parent_uri] = already;
      }
    }
    if (already) {
      // Moving an item to where it already is leaves nothing to do, so it gets no entry. Copying
      // it gives kind 1, which runs with KeepBoth.
      if (mode == TransferMode::Copy) plan.entries.push_back({1, 0, uri, *normalised});
      continue;
    }
    if (auto planned = plan_item(plan, cancellable, item, folder, 0); !planned)
      return std::unexpected(planned.error());
  }
  return plan;
}

std::expected<std::vector<std::string>, FileOpError> operable_items(
    const std::vector<std::string>& items) {
  // The first refused item refuses the whole list. Items that come back as an empty location are
  // dropped, so the result can be shorter than the input.
  std::vector<std::string> out;
  for (const std::string& item : items) {
    auto location = operable_location_error(item);
    if (!location) return std::unexpected(FileOpError::other(location.error()));
    if (!location->empty()) out.push_back(*location);
  }
  return out;
}

// An absent or empty destination passes as none; callers that need one must check for that
// themselves. The guard sees the normalised form, which is also the one returned.
std::expected<std::optional<std::string>, FileOpError> check_move_destination(
    const std::optional<std::string>& destination, const LocationGuard& guard) {
  if (!destination || destination->empty()) return std::optional<std::string>();
  auto normalised = normalise_location(*destination);
  if (!normalised) return std::unexpected(FileOpError::other(normalised.error()));
  if (guard) {
    if (auto allowed = guard(*normalised); !allowed)
      return std::unexpected(FileOpError::from_node_error(allowed.error()));
  }
  if (normalised->starts_with("smb://")) {
    const std::string rest = normalised->substr(6);
    const auto slash = rest.find('/');
    if (slash == std::string::npos || slash + 1 >= rest.size())
      return std::unexpected(FileOpError::other(translate("Open a network share before pasting files.")));
  }
  return std::optional<std::string>(*normalised);
}

// Runs one request into one folder. The items, the destination and the guard are checked before
// transfer_items starts, so a refusal up to there leaves the files untouched.
OutcomeResult move_items_into_folder(TransferRun& run, const FolderRequest& request) {
  auto items = operable_items(request.items);
  if (!items) return std::unexpected(items.error());
  auto checked = check_move_destination(request.destination, run.path_guard);
  if (!checked) return std::unexpected(checked.error());
  const std::optional<std::string>& destination = *checked;
  // A copy leaves its sources as they are, so the guard is asked about them only when they will be
  // taken away.
  if (request.mode != TransferMode::Copy && run.path_guard) {
    for (const std::string& item : *items)
      if (auto allowed = run.path_guard(item); !allowed)
        return std::unexpected(FileOpError::from_node_error(allowed.error()));
  }
  if ((request.mode == TransferMode::Copy || request.mode == TransferMode::Move) && !destination)
    return std::unexpected(FileOpError::other(translate("Choose a destination folder.")));
  // Whole seconds, taken before anything goes: the bin's records keep them, and undo finds the
  // recycled items by where they were and when they went.
  const std::int64_t recycled_at = g_get_real_time() / G_USEC_PER_SEC;
  auto result = transfer_items(run, {request.mode, request.policy, destination.value_or("")}, *items);
  if (!result) return std::unexpected(FileOpError::from_node_error(result.error()));
  TransferOutcome outcome;
  outcome.report = std::move(*result);
  OperationReport& report = outcome.report.report;
  // A pair says that an item arrived: its new place becomes a result, and its source counts as
  // settled.
  for (const auto& [from, to] : report.pairs) {
    outcome.result_items.push_back(to);
    report.settled.push_back(from);
  }
  if (request.mode == TransferMode::Recycle) {
    undo::Trashed trashed{{}, recycled_at};
    // Undo finds recycled items by local path, so one without such a path is left out; if none is
    // left, no undo is offered.
    for (const std::string& uri : report.settled)
      if (auto path = GioNode::from_uri(uri).local_path()) trashed.paths.push_back(std::move(*path));
    // A replacing request gets no undo step here. finish_transfer_run builds one that also lists
    // what was lost.
    if (!trashed.paths.empty()) outcome.undo = UndoStep{std::move(trashed)};
  } else if (request.policy != ExistingItemPolicy::Replace && !report.pairs.empty()) {
    if (request.mode == TransferMode::Copy)
      outcome.undo = UndoStep{undo::Copies{outcome.result_items}, report.made};
    else if (request.mode == TransferMode::Move)
      outcome.undo = UndoStep{undo::Moves{report.pairs}, report.made};
  }
  return outcome;
}

// Builds the state a run works on and counts its steps for the progress. Answers must follow the
// order of the plan's conflicts. With `prior`, the run goes on from a first part that is already
// finished.
TransferRunState prepare_transfer_run(TransferPlan transfer, std::vector<ConflictAnswer> answers,
                                      TransferRun run, std::optional<TransferOutcome> prior) {
  TransferRunState state;
  state.run = std::move(run);
  state.transfer = std::move(transfer);
  state.answers = std::move(answers);
  // The job's steps: each folder group of the question-free entries, and each conflict.
  std::uint64_t question_free = 0;
  std::size_t steps = 0;
  for (std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}}) {
    for (const auto& group : entry_groups(state.transfer, kind)) {
      // Rounds up to the number of requests run_entries_of_kind makes: 100,000 items are one step,
      // 100,001 are two.
      steps += (group.second.size() + kMaxBatchItems - 1) / kMaxBatchItems;
      question_free += group.second.size();
    }
  }
  // What remains are the conflicts, which run one at a time. Two folder groups with 5 items and 3
  // conflicts make 5 steps, not 8.
  steps += state.transfer.entries.size() - question_free;
  state.progress = std::make_shared<JobItems>();
  // At least 1, so that an empty plan does not give a total of zero.
  state.progress->total = std::max<std::uint64_t>(1, state.transfer.entries.size());
  state.progress->grouped = steps > 1;
  state.run.job_items = state.progress;
  // An answers job follows the part that ran every entry without a question.
  if (prior) state.done = question_free;
  publish_done(state, 0);
  if (prior) {
    state.outcome = std::move(*prior);
    // finish_transfer_run builds results and undo from the state's pairs, so those of the first
    // part must be carried over too.
    state.pairs = state.outcome.report.report.pairs;
  }
  const std::time_t now = std::time(nullptr);
  // time returns -1 on failure; the start then keeps its default.
  if (now >= 0) state.started = now;
  return state;
}

// Adds one request's report to that of the whole run and tells whether the run is now cancelled.
// The request's own undo step and result items are not taken over: finish_transfer_run makes them
// anew from the collected pairs.
bool merge_item_outcome(TransferRunState& state, TransferOutcome item) {
  TransferReport& into = state.outcome.report;
  TransferReport& from = item.report;
  state.pairs.insert(state.pairs.end(), from.report.pairs.begin(), from.report.pairs.end());
  for (const std::string& uri : from.report.replaced) state.replaced.insert(uri);
  merge_reports(into.report, from.report);
  append(into.moved_from, from.moved_from);
  append(into.notices, from.notices);
  report_new_failures(state.run.failure_prompt.on_failure, static_cast<std::uint8_t>(state.transfer.mode),
                      into.report, state.reported_failures);
  return into.report.cancelled;
}

std::expected<void, FileOpError> finish_run_error(TransferRunState& state,
                                                  std::expected<void, FileOpError> result) {
  if (result) return result;
  // If nothing has been moved or settled yet, the error stands as it is. Otherwise it becomes a
  // line in the report, because returning the bare error would lose the results and the undo of
  // what was done.
  if (state.pairs.empty() && state.outcome.report.report.settled.empty()) return result;
  TransferOutcome line = failure_outcome(destination_label(state.transfer), result.error());
  merge_item_outcome(state, std::move(line));
  return {};
}

// Subfolders come before their parents in the list: once A/B is deleted, A can be found empty in
// the same pass. There is no cancellable, so the clean-up also finishes after a cancel.
void remove_emptied_folders(TransferRunState& state) {
  for (const std::string& uri : state.transfer.merge_folders) {
    const GioNode folder = GioNode::from_uri(uri);
    auto children = enumerate_transfer_folder(folder, nullptr);
    // A folder that still holds skipped or failed items stays, as does one that cannot be listed.
    if (!children || !children->empty()) continue;
    if (state.run.path_guard && !state.run.path_guard(uri)) continue;
    // GIO deletes a folder only when it is empty, so a file added since the listing keeps it in
    // place.
    if (!g_file_delete(folder.file(), nullptr, nullptr)) continue;
    state.removed_folders.push_back(uri);
  }
}

// Turns the collected state into the final outcome: results in the order of the selection, and one
// undo step for the whole run. The lookup tables view strings held by `state`, which must
// therefore stay alive and unchanged until the end.
TransferOutcome finish_transfer_run(TransferRunState state) {
  TransferOutcome outcome = std::move(state.outcome);
  const GioNode destination = GioNode::from_uri(state.transfer.destination);
  // Each source is looked up once: a transfer may hold a hundred thousand of them.
  std::unordered_map<std::string_view, std::string_view> targets;
  // If a source occurs twice, its first pair counts.
  for (const auto& [from, to] : state.pairs) targets.try_emplace(from, to);
  const std::unordered_set<std::string_view> merged(state.transfer.merge_folders.begin(),
                                                    state.transfer.merge_folders.end());
  const std::unordered_set<std::string_view> removed(state.removed_folders.begin(), state.removed_folders.end());
  std::unordered_set<std::string> settled;
  if (!removed.empty()) settled.insert(outcome.report.report.settled.begin(), outcome.report.report.settled.end());
  for (const std::string& source : state.transfer.sources) {
    if (const auto target = targets.find(source); target != targets.end()) {
      outcome.result_items.emplace_back(target->second);
    } else if (merged.contains(source)) {
      // A merged folder has no pair of its own because its children went one by one. Its result is
      // the folder of the same name in the destination.
      outcome.result_items.push_back(destination.child(GioNode::from_uri(source).file_name()).uri());
    }
    // The set keeps a removed folder from being listed as settled twice. It is filled only when
    // folders were removed, as nothing else reads it.
    if (removed.contains(source) && settled.insert(source).second) outcome.report.report.settled.push_back(source);
  }
  std::optional<UndoStep> main;
  if (state.transfer.mode == TransferMode::Move && !state.pairs.empty()) {
    // The moved items as they arrived: an extraction's undo removes them as made items.
    main = UndoStep{undo::Moves{state.pairs}, outcome.report.report.made};
  } else if (state.transfer.mode == TransferMode::Copy && !state.pairs.empty()) {
    std::vector<std::string> created;
    for (const auto& pair : state.pairs) created.push_back(pair.second);
    main = UndoStep{undo::Copies{created}, outcome.report.report.made};
  }
  std::vector<std::string> replaced_destinations;
  for (const auto& pair : state.pairs)
    if (state.replaced.contains(pair.second)) replaced_destinations.push_back(pair.second);
  // Plain copies or moves keep their simple step. As soon as folders were removed or items
  // replaced, everything goes into one group, so that a single undo covers it all.
  if (!state.removed_folders.empty() || !state.recycled_for_replace.empty() ||
      !replaced_destinations.empty()) {
    undo::Replace group;
    // The steps stand in the order they happened: the items went first, then the emptied folders
    // were removed.
    if (main) group.steps.push_back(*main);
    if (!state.removed_folders.empty())
      group.steps.push_back(UndoStep{undo::FoldersRemoved{state.removed_folders}});
    group.kept = state.recycled_for_replace;
    group.lost = replaced_destinations;
    group.trashed_at = state.started;
    group.kind = state.transfer.mode == TransferMode::Move ? UndoKind::Move : UndoKind::Copy;
    outcome.undo = UndoStep{std::move(group)};
  } else {
    outcome.undo = main;
  }
  return outcome;
}

// Closes a transfer whose conflicts are not going to be answered. The conflicts are left alone,
// but source folders that the first part of a move emptied are still removed, and what was done
// keeps its undo.
TransferOutcome finish_cancelled_transfer(TransferRun run, TransferOutcome prior,
                                          TransferPlan transfer) {
  prior.report.report.cancelled = true;
  TransferRunState state =
      prepare_transfer_run(std::move(transfer), {}, std::move(run), std::move(prior));
  if (state.transfer.mode == TransferMode::Move) remove_emptied_folders(state);
  return finish_transfer_run(std::move(state));
}

std::expected<void, FileOpError> run_plain_entries(TransferRunState& state) {
  // These names were free when the plan was made. An item that has taken one since is left alone
  // by Skip.
  if (auto plain = run_entries_of_kind(state, 0, ExistingItemPolicy::Skip); !plain) return plain;
  if (state.outcome.report.report.cancelled) return {};
  // The original lies in the same folder, so KeepBoth is what lets the copy stand beside it.
  return run_entries_of_kind(state, 1, ExistingItemPolicy::KeepBoth);
}

// Carries out the answers: skipped items are just recorded, then those to keep beside the old ones
// go, then the replacing ones. A cancel during the KeepBoth pass therefore leaves the items to be
// replaced untouched.
std::expected<void, FileOpError> run_resolved_transfer(TransferRunState& state) {
  struct Item {
    const TransferEntry* entry;
    const NameConflict* conflict;
    ConflictAnswer answer;
  };
  // Holds pointers into the plan, so entries and conflicts must not be added or removed during the
  // run. at() throws when there are fewer answers than conflicts.
  std::vector<Item> items;
  for (const TransferEntry& entry : state.transfer.entries)
    if (entry.kind == 2)
      items.push_back({&entry, &state.transfer.conflicts.at(entry.conflict), state.answers.at(entry.conflict)});
  for (const Item& item : items) {
    if (item.answer != ConflictAnswer::Skip) continue;
    state.outcome.report.report.skipped.push_back(item.conflict->incoming_uri);
    bump(state);
  }
  for (ConflictAnswer pass : {ConflictAnswer::KeepBoth, ConflictAnswer::Replace}) {
    for (const Item& item : items) {
      if (item.answer != pass) continue;
      // Counted when the item is begun, so the progress includes the one being worked on.
      bump(state);
      TransferOutcome outcome;
      const GioNode incoming = GioNode::from_uri(item.conflict->incoming_uri);
      if (pass == ConflictAnswer::KeepBoth) {
        const std::string name = incoming.file_name();
        if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
          outcome = failure_outcome(conflict_name(*item.conflict), FileOpError::other(translate(
              "This item's name is not valid UTF-8, so no number can be added to it. Rename it "
              "before keeping both.")));
        } else {
          const GioNode folder = GioNode::from_uri(item.entry->destination);
          std::optional<std::string> free_name;
          std::optional<FileOpError> refused;
          // Takes the first number under which no item can be read: with (2) and (3) there, it is
          // (4). Numbers end at 9999, so the search is bounded even in a very full folder.
          for (int n = 2; n <= 9999 && !free_name && !refused; ++n) {
            if (g_cancellable_is_cancelled(state.run.cancellable))
              return std::unexpected(FileOpError::cancelled());
            auto candidate = numbered_copy_name(name, " (" + std::to_string(n) + ")",
                                                item.conflict->incoming.is_folder);
            // A name that cannot take a number will not take a higher one either, so the search
            // ends and only this item fails.
            if (!candidate) {
              refused = FileOpError::other(candidate.error().message());
              break;
            }
            if (!folder.child(*candidate).query_state(state.run.cancellable)) free_name = *candidate;
          }
          if (refused) {
            outcome = failure_outcome(conflict_name(*item.conflict), *refused);
          } else if (!free_name) {
            outcome = failure_outcome(conflict_name(*item.conflict), FileOpError::other(translate(
                "Too many numbered names. Rename the item before keeping both.")));
          } else {
            // The checks of a request into a folder, for this one item.
            auto source = operable_location_error(item.conflict->incoming_uri);
            // Returning ends the whole run, unlike failure_outcome above, which charges the
            // failure to one item and lets the next go on.
            if (!source) return std::unexpected(FileOpError::other(source.error()));
            auto destination = check_move_destination(item.entry->destination, state.run.path_guard);
            if (!destination) return std::unexpected(destination.error());
            if (!*destination)
              return std::unexpected(FileOpError::other(translate("Choose a destination folder.")));
            if (state.transfer.mode == TransferMode::Move && state.run.path_guard) {
              if (auto allowed = state.run.path_guard(item.conflict->incoming_uri); !allowed)
                return std::unexpected(FileOpError::from_node_error(allowed.error()));
            }
            auto moved = transfer_item_under_name(state.run, state.transfer.mode, **destination,
                                                  item.conflict->incoming_uri, *free_name);
            if (!moved) return std::unexpected(FileOpError::from_node_error(moved.error()));
            outcome.report = std::move(*moved);
          }
        }
      } else {
        auto replaced = replace_entry(state, *item.entry, *item.conflict);
        if (!replaced) return std::unexpected(replaced.error());
        outcome = std::move(*replaced);
      }
      // The outcome is merged before the cancel is looked at, so what this item did is still in
      // the report.
      if (merge_item_outcome(state, std::move(outcome))) return {};
    }
  }
  // Waits for both passes, because the last item to leave a folder may be one that replaces
  // another.
  if (state.transfer.mode == TransferMode::Move) remove_emptied_folders(state);
  return {};
}

// Runs just the entries that need no answer, while the conflicts are still open. The outcome goes
// as `prior` to answers_job or finish_cancelled_transfer, which complete results and undo.
OutcomeResult first_part_job(TransferRun run, TransferPlan transfer) {
  // Comes before the first entry, so a refusal here has changed nothing.
  if (auto allowed = prescan_transfer_sources(transfer, run); !allowed)
    return std::unexpected(allowed.error());
  TransferRunState state = prepare_transfer_run(std::move(transfer), {}, std::move(run), std::nullopt);
  auto done = finish_run_error(state, run_plain_entries(state));
  if (!done) return std::unexpected(done.error());
  return std::move(state.outcome);
}

// Takes up the same plan after first_part_job. It must be the plan that part ran, because the done
// count and the folders to clean up are worked out from it again.
OutcomeResult answers_job(TransferRun run, TransferPlan transfer,
                          std::vector<ConflictAnswer> answers, TransferOutcome prior,
                          const OperationContext* context) {
  TransferRunState state =
      prepare_transfer_run(std::move(transfer), std::move(answers), std::move(run), std::move(prior));
  state.context = context;
  std::expected<void, FileOpError> result;
  // If the first part was cancelled, the default result, a success, stands and the answers are not
  // run; the finishing still builds the undo.
  if (!state.outcome.report.report.cancelled) result = run_resolved_transfer(state);
  if (auto done = finish_run_error(state, result); !done) return std::unexpected(done.error());
  return finish_transfer_run(std::move(state));
}

// Does both parts in one job when the answers are known from the start. `context` is what lets
// replace_entry use the Recycle Bin; with null, items are replaced directly.
OutcomeResult whole_transfer_job(TransferRun run, TransferPlan transfer,
                                 std::vector<ConflictAnswer> answers,
                                 const OperationContext* context) {
  if (auto allowed = prescan_transfer_sources(transfer, run); !allowed)
    return std::unexpected(allowed.error());
  TransferRunState state =
      prepare_transfer_run(std::move(transfer), std::move(answers), std::move(run), std::nullopt);
  state.context = context;
  auto result = run_plain_entries(state);
  if (result && !state.outcome.report.report.cancelled) result = run_resolved_transfer(state);
  if (auto done = finish_run_error(state, result); !done) return std::unexpected(done.error());
  return finish_transfer_run(std::move(state));
}

// Copies items into the folders they already lie in, one request for each folder. KeepBoth gives
// the copies new names.
OutcomeResult duplicate_job(TransferRun run, const std::vector<std::string>& items) {
  if (items.empty() || items.size() > 100000)
    return std::unexpected(FileOpError::other(translate("Select between 1 and 100,000 items.")));
  // A root, or a server, share or device itself, refuses the whole duplicate before anything is copied.
  auto grouped = group_items_by_parent(items);
  if (!grouped) return std::unexpected(std::move(grouped.error()));
  const std::vector<FolderGroups::Entry>& groups = *grouped;
  // Every folder that will be written is shown to the guard before anything is copied.
  if (run.path_guard)
    for (const auto& group : groups)
      if (auto allowed = run.path_guard(group.first); !allowed)
        return std::unexpected(FileOpError::from_node_error(allowed.error()));
  TransferOutcome outcome;
  const auto on_failure =
      std::make_shared<const OperationContext::OnFailure>(run.failure_prompt.on_failure);
  for (std::size_t index = 0; index < groups.size(); ++index) {
    const auto& [folder, group] = groups[index];
    // A failed folder is asked about like an item; what earlier folders made stays in the outcome.
    FailurePrompt prompt(on_failure, static_cast<std::uint8_t>(TransferMode::Copy),
                         run.failure_prompt.stop_asking);
    // The last value tells whether more folders follow this one.
    const FailureItem item{GioNode::from_uri(folder).item_name(), folder, index + 1 < groups.size()};
    auto copied = retry_step<TransferReport>(
        prompt, outcome.report.report, item, [&]() -> std::expected<TransferReport, FileOpError> {
          auto report =
              transfer_items(run, {TransferMode::Copy, ExistingItemPolicy::KeepBoth, folder}, group);
          if (!report) return std::unexpected(FileOpError::from_node_error(report.error()));
          return std::move(*report);
        });
    // Carries a choice to skip all further questions into the run, from which the next folder's
    // prompt takes it.
    run.failure_prompt.stop_asking = prompt.skip_all();
    if (copied) {
      TransferOutcome done;
      for (const auto& pair : copied->report.pairs) done.result_items.push_back(pair.second);
      append(outcome.result_items, done.result_items);
      done.report = std::move(*copied);
      // merge_item_outcome works on a run state, so the outcome is lent to a short-lived one and
      // taken back. It leaves result items out, which is why they were appended above.
      TransferRunState merge;
      merge.outcome = std::move(outcome);
      merge_item_outcome(merge, std::move(done));
      outcome = std::move(merge.outcome);
    }
    if (outcome.report.report.cancelled) break;
  }
  // Also reached after a cancel, so duplicates made before it can still be undone.
  if (!outcome.result_items.empty())
    outcome.undo = UndoStep{undo::Duplicates{outcome.result_items}, outcome.report.report.made};
  return outcome;
}

// Rewrites a step so that undoing it removes the extracted items instead of moving them back.
// Items in `kept` are left out, and none is returned when nothing remains to undo.
std::optional<UndoStep> for_extraction(const UndoStep& step, const std::vector<std::string>& kept) {
  if (std::holds_alternative<undo::FoldersRemoved>(step.value) ||
      std::holds_alternative<undo::FoldersCreated>(step.value))
    return std::nullopt;
  if (const auto* moves = std::get_if<undo::Moves>(&step.value)) {
    undo::Copies copies;
    for (const auto& [from, to] : moves->pairs)
      if (std::ranges::find(kept, to) == kept.end()) copies.uris.push_back(to);
    if (copies.uris.empty()) return std::nullopt;
    std::vector<MadeItem> made = step.made;
    // The snapshots are cut down like the list of items, so that the two still describe the same
    // things.
    std::erase_if(made, [&](const MadeItem& item) { return std::ranges::find(kept, item.uri) != kept.end(); });
    return UndoStep{std::move(copies), std::move(made)};
  }
  if (const auto* group = std::get_if<undo::Replace>(&step.value)) {
    undo::Replace out = *group;
    // The group keeps its kept and lost lists, while its steps are rewritten one by one. Folder
    // steps fall away, but the group survives as long as one of the three lists has something in
    // it.
    out.steps.clear();
    for (const UndoStep& child : group->steps)
      if (auto kept_child = for_extraction(child, kept)) out.steps.push_back(std::move(*kept_child));
    if (out.steps.empty() && out.kept.empty() && out.lost.empty()) return std::nullopt;
    out.kind = UndoKind::Copy;
    return UndoStep{std::move(out)};
  }
  return step;
}

UndoStep with_removed_folder(UndoStep step, std::string folder) {
  UndoStep removed{undo::FoldersRemoved{{std::move(folder)}}};
  // An existing group takes the removal as its first step, so groups are not nested. Any other
  // step is wrapped in a new group, again with the removal in front.
  if (auto* group = std::get_if<undo::Replace>(&step.value)) {
    group->steps.insert(group->steps.begin(), std::move(removed));
    group->kind = UndoKind::Rename;
    return step;
  }
  undo::Replace wrapper;
  wrapper.steps.push_back(std::move(removed));
  wrapper.steps.push_back(std::move(step));
  wrapper.kind = UndoKind::Rename;
  return UndoStep{std::move(wrapper)};
}

// Lists the folders whose contents a transfer may have changed, without repeats and in order of
// first mention: the entries' destinations, the main destination, then the parents of the sources.
std::vector<std::string> changed_folders_of_transfer(const std::vector<TransferEntry>& entries,
                                                     std::string_view destination,
                                                     const std::vector<std::string>& sources) {
  std::vector<std::string> out;
  // A plan may hold a hundred thousand entries in as many folders.
  std::unordered_set<std::string> seen;
  const auto add = [&](std::string folder) {
    if (seen.insert(folder).second) out.push_back(std::move(folder));
  };
  for (const TransferEntry& entry : entries) add(entry.destination);
  add(std::string(destination));
  for (const std::string& source : sources) {
    auto parent = parent_location(source);
    if (!parent) continue;
    // A root keeps its slashes: "file:///" is not "file:".
    while (parent->ends_with('/') && !parent->ends_with(":///") && !parent->ends_with("://") && parent->size() > 1)
      parent->pop_back();
    add(std::move(*parent));
  }
  return out;
}

}  // namespace tw
