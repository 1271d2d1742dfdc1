/*
 * Runs copies, moves, recycles and deletes over a list of item addresses and builds the report of
 * what happened. Requests are checked and deduplicated first; copies and moves then go through a
 * stage that pins the destination folder and settles free space before the shared item loop
 * starts. Each item is tried in attempts, and whatever staging an attempt leaves is removed before
 * the next one. The run object carries the state shared by all stages: progress totals behind a
 * mutex, the failure prompt, the held destination and the remembered answers. The totals must be
 * reset before the loop, which compares against them when it retries.
 */
#include "tw-core/transfer/execution.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/previous_version.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/journal.hpp"
#include "tw-core/transfer/kept_sources.hpp"
#include "tw-core/transfer/unfinished.hpp"

namespace tw {

namespace {

// What one attempt needs to know. `destination` can be swapped for an administrator address for a
// single attempt, while `run_destination` stays the folder checked at the start. Two differing
// addresses are how the later steps recognise such an attempt.
struct ItemJob {
  std::size_t item_count = 0;
  std::optional<std::string> new_name;
  GioNode destination;
  GioNode run_destination;
  TransferMode mode = TransferMode::Copy;
  ExistingItemPolicy policy = ExistingItemPolicy::Skip;
  // False for recycle and delete jobs. Both destination nodes are then built from a null pointer
  // and must not be used.
  bool has_destination = true;
  bool permanent = false;
};

// A successful result that still says whether the item was passed over. An item left out is no
// failure, but the loop does not count it as done.
struct ItemOutcome {
  bool left_out = false;
};
using ItemResult = std::expected<ItemOutcome, NodeError>;

std::string item_status_text(TransferMode mode, std::string_view name, std::size_t position,
                             std::size_t total) {
  // Indexed by the numeric value of the mode, so the order of these texts must follow the order of
  // the enum. Position 2 of 5 for "a.txt" in the first form reads "Copy: a.txt (2/5)" before
  // translation.
  static constexpr const char* kTexts[] = {"Copy: {name} ({position}/{total})",
                                           "Move: {name} ({position}/{total})",
                                           "Recycle: {name} ({position}/{total})",
                                           "Delete: {name} ({position}/{total})"};
  const std::string p = std::to_string(position);
  const std::string t = std::to_string(total);
  return translate_format(kTexts[static_cast<int>(mode)],
                          {{"name", name}, {"position", p}, {"total", t}});
}

NodeError incomplete(std::string text) {
  return {NodeError::Kind::RecoveryRequired, std::move(text)};
}

// Size and modification time count only for files. Removing a folder's children changes the
// folder's own time, so comparing it would make each emptied folder look changed and keep it.
bool same_state(const ItemState& recorded, const ItemState& now) {
  return recorded.kind == now.kind && recorded.identity == now.identity &&
         (recorded.kind != ItemKind::File ||
          (recorded.size == now.size && recorded.modified == now.modified));
}

// Removes one copied source entry through its folder's descriptor, only when it is still the
// item that was copied. Folders go only when empty.
enum class Removal { Removed, Changed };
// A removal that fails ends the step with why; only a change at the last moment keeps the item.
NodeResult<Removal> remove_copied_source(const GioNode& source, const ItemState& recorded) {
  // No cancellable is passed, so a cancelled run does not interrupt this check halfway through
  // removing the originals.
  auto now = source.query_state(nullptr);
  if (!now) {
    // An entry that is already gone counts as removed, since the wanted end is reached.
    if (now.error().kind == NodeError::Kind::NotFound) return Removal::Removed;
    return std::unexpected(now.error());
  }
  if (!same_state(recorded, *now)) return Removal::Changed;
  if (source.is_local_path()) {
    // The parent folder stays open across the check and the removal, so both speak of the same
    // folder even if its path is renamed in between.
    auto parent = open_parent_of(*source.local_path());
    if (!parent) return std::unexpected(parent.error());
    struct stat status{};
    // Links are not followed: the link itself is compared and removed, not the item it points to.
    if (::fstatat(parent->first.get(), parent->second.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(node_error_from_errno(errno));
    // Asked again because the name could have been given to another item since the query above.
    // Without a recorded identity this second test is skipped.
    if (recorded.identity && identity_of(status) != *recorded.identity) return Removal::Changed;
    // `unlinkat` refuses a folder without this flag, and with it refuses a folder that still has
    // entries. A file that arrived after the copy therefore makes the removal fail instead of
    // being lost.
    const int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
    if (::unlinkat(parent->first.get(), parent->second.c_str(), flags) != 0)
      return std::unexpected(node_error_from_errno(errno));
    return Removal::Removed;
  }
  // Items without a local path have no descriptor to work through, so only the state comparison
  // above protects them.
  auto removed = source.delete_item();
  if (!removed) return std::unexpected(removed.error());
  return Removal::Removed;
}

// The destination as its checks saw it, held open for the run. A folder the program may not
// list is not held (a drop folder): its entries are made by path as before.
NodeResult<std::optional<HeldFolder>> hold_checked_destination(const std::string& path) {
  // `stat` follows links, so a destination that is a link is tied to the folder it leads to. That
  // identity is handed on, so that the folder opened can be matched with the one seen here.
  struct stat seen{};
  if (::stat(path.c_str(), &seen) != 0) return std::unexpected(node_error_from_errno(errno));
  auto held = hold_folder(path, identity_of(seen));
  if (held) return std::optional<HeldFolder>(std::move(*held));
  // An empty optional means "go on without a held folder", which differs from an error. A vanished
  // folder keeps its own error, and every other failure is told as a replaced destination.
  if (held.error().kind == NodeError::Kind::PermissionDenied) return std::optional<HeldFolder>();
  if (held.error().kind == NodeError::Kind::NotFound) return std::unexpected(held.error());
  return std::unexpected(destination_replaced_error());
}

// Removes a staging folder of the held destination through its descriptor.
NodeResult<void> remove_held_staging(const HeldFolder& held, const std::string& name,
                                     const ItemIdentity& identity) {
  auto removed = remove_tree_at(held.fd.get(), name, identity);
  // A staging folder that no longer exists is as good as removed, so it produces no leftover
  // entry.
  if (!removed && removed.error().kind == NodeError::Kind::NotFound) return {};
  return removed;
}

}  // namespace

// Gives the held folder only when the local path of `folder` equals the held path exactly; null
// tells the caller to work by path instead. The run owns the result, so the pointer must not be
// kept after the run's hold is reset.
const HeldFolder* held_destination_for(const TransferRun& run, const GioNode& folder) {
  if (!run.held_destination || !folder.is_local_path()) return nullptr;
  return folder.local_path() == run.held_destination->path ? run.held_destination.get() : nullptr;
}

NodeError destination_replaced_error() {
  return NodeError::failed(translate(
      "The destination folder was replaced after it was checked, so nothing was written to it "
      "and nothing was published."));
}

// Tries to remove what an attempt staged and, if that fails, records where it was left. It returns
// nothing because a leftover does not change the outcome of the item. Moves by copying call it
// earlier as well, before the original is removed.
void report_staging_leftover(TransferRun& run, std::uint8_t action, StagingGuard& guard,
                             TransferReport& report) {
  if (!guard.staged) return;
  const GioNode node = guard.staging_folder ? *guard.staging_folder : *guard.staged_node;
  const bool on_mtp = guard.on_mtp;
  // Only a staging folder comes with an identity. A single staged item has none, so it goes the
  // retrying road below.
  const auto identity = guard.staging_folder ? guard.staging_identity : std::nullopt;
  // Everything needed below has been copied out of the guard by now, because it is cleared before
  // the removal is even tried.
  guard.clear();
  const auto parent = node.parent();
  const HeldFolder* held = parent ? held_destination_for(run, *parent) : nullptr;
  // The descriptor road needs both the held parent and a known identity. Otherwise the removal
  // goes by address with retries, and this thread sleeps through the pauses between them.
  auto removed =
      held && identity
          ? remove_held_staging(*held, node.file_name(), *identity)
          : delete_staging_with_retries(node, identity, on_mtp, [](std::chrono::milliseconds pause) {
              std::this_thread::sleep_for(pause);
            });
  if (removed) return;
  NodeError problem = removed.error();
  // With the device gone, the reason is replaced by the one for a lost device and no prompt is
  // sent.
  const bool gone = device_gone(run.failure_prompt.device);
  if (gone) problem = device_gone_failure(run.failure_prompt.device, problem);
  const std::string uri = node.uri();
  const std::string text = translate_format(
      on_mtp ? "Incomplete staging item left at {uri}. Inspect it before removing it. {problem}"
             : "Incomplete staging folder left at {uri}. Inspect it before removing it. {problem}",
      {{"uri", uri}, {"problem", problem.message()}});
  ItemFailure entry = failure_entry(action, node.item_name(), uri,
                                    {NodeError::Kind::RecoveryRequired, text});
  entry.more_items = false;
  entry.failure_class = 7;
  // This is only a notice: the answer is thrown away, so nothing here can start a retry.
  const bool sent = !gone && run.failure_prompt.on_failure;
  if (sent) (void)run.failure_prompt.on_failure(entry);
  // Counted as already seen when the notice went out, and also when the device is gone, although
  // no notice was sent in that case.
  if (sent || gone) report.report.asked_failures.push_back(text);
  report.report.leftovers.push_back(text);
  report.report.failures.push_back(text);
}

namespace {

// Result of a move done as copy and removal. `summary` is set only when some source items stayed
// behind, and the move still counts as a success then.
struct MoveByCopy {
  std::optional<std::string> summary;
  bool replaced = false;
};

// Carries one item from its address to its final place or its removal. It has no state of its own
// beyond two references, so the run and the report must outlive it, and whatever it learns is
// written into them.
class ItemRoad {
 public:
  ItemRoad(TransferRun& run, TransferReport& report) : run_(run), report_(report) {}

  // The checks common to all modes come first, then the item goes to removal or transfer. `index`
  // counts from zero; the text shows `index + 1`. The caller owns `guard` and must clean up after
  // it whether this succeeds or fails.
  ItemResult run_one_item(const ItemJob& job, std::size_t index, const std::string& uri,
                          StagingGuard& guard) {
    // Waiting comes before the cancel test because a cancel also ends the wait; in the other
    // order, an item cancelled during a pause would still be started.
    wait_while_paused(run_);
    if (g_cancellable_is_cancelled(run_.cancellable))
      return std::unexpected(NodeError::cancelled());
    const GioNode item = GioNode::from_uri(uri);
    if (!item.parent())
      return std::unexpected(NodeError::failed(
          translate("Filesystem roots cannot be copied, moved or trashed as items.")));
    auto state = item.query_state(run_.cancellable);
    if (!state) return std::unexpected(state.error());
    const std::string name = item.item_name();
    if (run_.progress) {
      FileProgress status;
      status.kind = 2;
      // Without a destination the label follows `permanent` and not the job's mode, so a recycle
      // that turned into an administrator delete is shown as a delete.
      const TransferMode shown = job.has_destination
                                     ? job.mode
                                     : (job.permanent ? TransferMode::Delete : TransferMode::Recycle);
      status.text = item_status_text(shown, name, index + 1, job.item_count);
      status.name = name;
      status.fraction_known = false;
      // Removals show the share of items already passed: index 1 of 4 gives 0.25.
      if (!job.has_destination && job.item_count > 0)
        status.fraction = std::min(1.0, static_cast<double>(index) / job.item_count);
      // `items_done` holds the tree items of folders deleted so far. If the first of 3 items was a
      // folder with 10 tree items, the second item starts at 10 + 1 = 11 of 10 + 3 = 13.
      status.items = std::pair<std::uint64_t, std::uint64_t>{run_.items_done + index,
                                                             run_.items_done + job.item_count};
      emit_progress(run_, status);
    }
    if (!job.has_destination) return remove_item(job, index, item, *state);
    return transfer_item(job, item, *state, guard);
  }

  // A permanent delete through the run's administrator service.
  ItemResult delete_as_admin(const ItemJob& job, std::size_t index, const std::string& uri,
                             StagingGuard& guard) {
    if (!run_.admin_service)
      return std::unexpected(NodeError{
          NodeError::Kind::NotSupported,
          translate("This item can't be deleted as administrator.")});
    // The service turns the address into the one to delete. Progress and errors below use that
    // resolved address, while the loop still settles the item under its first one.
    auto resolved = run_.admin_service->resolve_for_delete(uri);
    if (!resolved) return std::unexpected(resolved.error());
    // Works on a copy so that the caller's job keeps its mode. `permanent` is forced because this
    // road deletes even when the job was a recycle.
    ItemJob admin = job;
    admin.has_destination = false;
    admin.permanent = true;
    return run_one_item(admin, index, *resolved, guard);
  }

 private:
  ItemResult remove_item(const ItemJob& job, std::size_t index, const GioNode& item,
                         const ItemState& state) {
    // The whole tree is shown to the guard before anything is removed, so a refusal deep inside
    // leaves the folder complete.
    if (run_.path_guard) {
      const TreeWalker walker{run_.path_guard, run_.cancellable, true, true};
      if (auto allowed = walk_folder_tree(walker, item, state.kind, std::nullopt); !allowed)
        return std::unexpected(allowed.error());
    }
    if (!job.permanent) {
      if (auto trashed = item.trash(run_.cancellable); !trashed)
        return std::unexpected(trashed.error());
      return ItemOutcome{};
    }
    // Anything but a folder gets false and zero here, which sends it to the plain deletion below.
    const auto [known, tree] =
        state.kind == ItemKind::Folder ? item.count_tree_items() : std::pair<bool, std::uint64_t>{};
    // With no usable count there is nothing to measure progress against, so the item is deleted
    // without reports of its own.
    if (!known || tree == 0) {
      if (auto removed = item.delete_permanently(run_.cancellable, run_.path_guard); !removed)
        return std::unexpected(removed.error());
      return ItemOutcome{};
    }
    if (auto removed = delete_tree_reporting(job, index, item, tree); !removed)
      return std::unexpected(removed.error());
    // Sticks at the largest value instead of wrapping to a small one. It is reached only after a
    // successful deletion, so a failed tree adds nothing to the count.
    run_.items_done = run_.items_done > ~std::uint64_t{0} - tree ? ~std::uint64_t{0}
                                                                  : run_.items_done + tree;
    return ItemOutcome{};
  }

  // A folder's permanent deletion, told as items of its tree removed, at most every 100 ms; the
  // run's other reports are dropped meanwhile.
  NodeResult<void> delete_tree_reporting(const ItemJob& job, std::size_t index,
                                         const GioNode& item, std::uint64_t tree) {
    const std::string name = item.item_name();
    // Taking the sink out of the run is what silences the other reports. It has to be put back on
    // failure too, or the rest of the run would show no progress.
    FileProgressSink sink = std::exchange(run_.progress, {});
    auto report = [&](std::uint64_t removed) {
      if (!sink) return;
      FileProgress status;
      status.kind = 2;
      status.text = item_status_text(TransferMode::Delete, name, index + 1, job.item_count);
      status.name = name;
      status.fraction_known = false;
      // Uses the same scale as the item reports, so the numbers join up. For the first of 3 items
      // with 10 tree items, 4 removed gives 4 of 13; once finished, the next item starts at 11 of
      // 13.
      const std::uint64_t done = run_.items_done + index + removed;
      const std::uint64_t total = run_.items_done + job.item_count + tree;
      status.items = std::pair{done, total};
      status.fraction = total == 0 ? 0.0 : std::min(1.0, static_cast<double>(done) / total);
      if (run_.totals) account_progress(*run_.totals, status);
      sink(status);
    };
    // Shows the new, larger total at once, before the first entry is looked at.
    report(0);
    std::uint64_t calls = 0;
    std::chrono::steady_clock::time_point last;
    // The callback runs ahead of each entry's removal, and an error from it is the path guard's
    // refusal. The current entry is not gone yet, hence `calls - 1`; the cap at `tree` covers
    // entries that appeared after the count.
    auto removed = item.delete_permanently(run_.cancellable, [&](const std::string& uri) -> NodeResult<void> {
      if (run_.path_guard)
        if (auto allowed = run_.path_guard(uri); !allowed) return allowed;
      ++calls;
      const auto now = std::chrono::steady_clock::now();
      if (calls == 1 || now - last >= std::chrono::milliseconds(100)) {
        last = now;
        report(std::min(calls - 1, tree));
      }
      return {};
    });
    // Errors come back as values, so this line is reached after a failed deletion as well.
    run_.progress = std::move(sink);
    return removed;
  }

  ItemResult transfer_item(const ItemJob& job, const GioNode& item, const ItemState& state,
                           StagingGuard& guard) {
    // Only a folder can contain its own destination. Both destinations are tested because an
    // administrator attempt writes to a different address than the folder the run was given.
    const bool is_folder = state.kind == ItemKind::Folder;
    if (is_folder) {
      if (auto refused = refuse_folder_into_itself(item, job.destination); !refused)
        return std::unexpected(refused.error());
      if (auto refused = refuse_folder_into_itself(item, job.run_destination); !refused)
        return std::unexpected(refused.error());
    }
    note_same_file_system(run_, item, run_.cancellable);
    // Three results are possible: an error, a name, or no name. No name means the item is passed
    // over, and that ends as a success marked left out.
    auto name = destination_name(run_, item, state.kind, run_.cancellable);
    if (!name) return std::unexpected(name.error());
    if (!*name) return ItemOutcome{true};
    DestinationRequest request{job.new_name, job.destination, job.run_destination, job.mode,
                               job.policy};
    auto target = resolve_destination_name(request, item, **name, is_folder, run_.cancellable);
    if (!target) return std::unexpected(target.error());
    // An empty target is also a pass-over and not a failure, so the loop neither asks about it nor
    // counts it as done.
    if (!*target) return ItemOutcome{true};
    if (run_.path_guard) {
      // Moves show every source and target place, strictly; copies only where they write.
      const bool move = job.mode == TransferMode::Move;
      const TreeWalker walker{run_.path_guard, run_.cancellable, move, move};
      // A copy whose pair of source and target addresses is in this set is not walked again. Moves
      // never take the shortcut.
      const bool shown = !move && run_.shown_copy_trees &&
                         run_.shown_copy_trees->contains({item.uri(), (*target)->uri()});
      if (!shown)
        if (auto allowed = walk_folder_tree(walker, item, state.kind, **target); !allowed)
          return std::unexpected(allowed.error());
      // An administrator attempt writes under another address, so the matching place under the
      // run's own destination is shown to the guard too. Sources are not shown in this second
      // walk, since the first one dealt with them.
      if (job.run_destination.uri() != job.destination.uri()) {
        auto place = validate_child_name(job.run_destination, (*target)->file_name());
        if (!place) return std::unexpected(place.error());
        const TreeWalker targets{run_.path_guard, run_.cancellable, false, move};
        if (auto allowed = walk_folder_tree(targets, item, state.kind, *place); !allowed)
          return std::unexpected(allowed.error());
      }
    }
    bool replaced = false;
    if (job.mode == TransferMode::Copy) {
      auto copied = copy_item_staged(job, item, state, **target, nullptr, guard);
      if (!copied) return std::unexpected(copied.error());
      replaced = *copied;
    } else {
      // Noted before the move is tried, so the folder is listed even when the move fails.
      note_moved_from_folder(item);
      auto moved = move_item_in_place(job, item, **target);
      if (moved) {
        replaced = *moved;
      } else if (moved.error().kind == NodeError::Kind::NotSupported) {
        // `NotSupported` is the one error that leads to copying instead. If that is not agreed to,
        // the first error is returned unchanged.
        if (!confirm_move_by_copying(item, **target)) return std::unexpected(moved.error());
        auto finished = finish_move_by_copying(job, item, state, **target, guard);
        if (!finished) return std::unexpected(finished.error());
        if (finished->summary) {
          // The move succeeded but some sources stayed, so the line goes into the failures while
          // the item is still recorded as a finished pair below.
          const std::string line = item.item_name() + ": " + *finished->summary;
          report_.report.asked_failures.push_back(line);
          report_.report.failures.push_back(line);
        }
        replaced = finished->replaced;
      } else {
        return std::unexpected(moved.error());
      }
    }
    // Reached only after a successful transfer; items that failed or were left out have no pair.
    report_.report.pairs.emplace_back(item.uri(), (*target)->uri());
    // The item may not be readable after the transfer, and then nothing is added. `made` can thus
    // be shorter than `pairs`, and the two must not be matched by position.
    if (auto made = read_made_item((*target)->uri(), run_.cancellable)) report_.report.made.push_back(std::move(*made));
    if (replaced) report_.report.replaced.push_back((*target)->uri());
    return ItemOutcome{};
  }

  // Decides whether writing into an existing folder needs an extra check. An attempt at the run's
  // own destination gets an empty guard; one at another address gets the run's guard or, if there
  // is none, one that refuses every merge.
  LocationGuard merge_guard_for_item(const ItemJob& job) {
    if (job.destination.uri() == job.run_destination.uri()) return {};
    if (run_.merge_guard) return run_.merge_guard;
    return [](const std::string& uri) -> NodeResult<void> {
      return std::unexpected(NodeError::failed(translate_format(
          "{uri} already exists, so the items can't be merged into it as administrator.",
          {{"uri", uri}})));
    };
  }

  // Copies through a staging place and then publishes the result; the value tells whether an
  // existing item was replaced. `copied` is null for plain copies. A move passes a list, which
  // later decides which originals may be removed.
  NodeResult<bool> copy_item_staged(const ItemJob& job, const GioNode& source,
                                    const ItemState& state, const GioNode& target,
                                    std::vector<CopiedItem>* copied, StagingGuard& guard) {
    StagedCopyRequest request{run_.path_guard,
                              merge_guard_for_item(job),
                              source,
                              job.destination,
                              target,
                              copied,
                              &run_,
                              state.kind,
                              job.policy == ExistingItemPolicy::Replace};
    return publish_staged_copy(request, guard);
  }

  // Tries to move without copying any data. The value tells whether something was replaced, and a
  // `NotSupported` error tells the caller that copying is the remaining way.
  NodeResult<bool> move_item_in_place(const ItemJob& job, const GioNode& source,
                                      const GioNode& target) {
    if (job.policy == ExistingItemPolicy::Replace) {
      // The set-aside and the rename into the held destination go through its descriptor.
      std::optional<HeldWrites> writes;
      // The object lives until the end of this block, so it covers the whole replacing call in the
      // return below. Declaring it inside the `if` would end it before the rename.
      if (const auto parent = target.parent(); parent && held_destination_for(run_, *parent))
        writes.emplace(run_.held_destination, false);
      return install_replacing({run_.cancellable, run_.path_guard, merge_guard_for_item(job)},
                               source, target, nullptr, 0);
    }
    // A rename into the held destination goes through its descriptor.
    const auto parent = target.parent();
    if (const HeldFolder* held = parent ? held_destination_for(run_, *parent) : nullptr;
        held && source.is_local_path() && !source.is_mtp()) {
      // `RENAME_NOREPLACE` makes the kernel refuse a name that is already taken. An item that
      // appeared after the name was chosen therefore gives an error instead of being overwritten.
      if (::renameat2(AT_FDCWD, source.local_path()->c_str(), held->fd.get(),
                      target.file_name().c_str(), RENAME_NOREPLACE) == 0)
        return false;
      // Saved at once, because the calls that follow may change `errno` and the number is tested
      // twice more.
      const int number = errno;
      NodeError error = node_error_from_errno(number);
      if (number == EXDEV) error.kind = NodeError::Kind::NotSupported;  // moved by copying
      // Drivers without a no-replace rename (FUSE) go the usual road.
      if (number != EINVAL && number != ENOSYS) return std::unexpected(std::move(error));
    }
    if (auto moved = source.move_to(target, run_.cancellable); !moved)
      return std::unexpected(moved.error());
    return false;
  }

  // Moving by copying needs consent, which is asked for at most once while the answer is yes or
  // no. A destination chosen for this attempt counts as consent and leaves the stored answer
  // alone.
  bool confirm_move_by_copying(const GioNode& source, const GioNode& target) {
    if (run_.explicit_destination) return true;
    // The value 2 stands for "not answered yet"; otherwise the lowest bit is the answer, 1 for yes
    // and 0 for no.
    if (run_.move_answer != 2) return (run_.move_answer & 1) != 0;
    // With nobody to ask, the move is not turned into a copy.
    if (!run_.move_question) return false;
    run_.move_answer = run_.move_question(source.item_name(), target.item_name());
    return (run_.move_answer & 1) != 0;
  }

  // The original stays untouched until the copy is published, complete and on its drive.
  NodeResult<MoveByCopy> finish_move_by_copying(const ItemJob& job, const GioNode& source,
                                                const ItemState& state, const GioNode& target,
                                                StagingGuard& guard) {
    // The order is publish, check for left-out items, write to the drive, remove staging, remove
    // originals. A failure in one of the first three returns before any original is touched.
    // Failures after publishing are `RecoveryRequired`, which the loop never offers to retry, so
    // the item is not copied a second time.
    std::vector<CopiedItem> copied;
    auto published = copy_item_staged(job, source, state, target, &copied, guard);
    if (!published) return std::unexpected(published.error());
    // Read and zeroed in one step, so the count of this item is not held against the next one.
    const unsigned left_out = std::exchange(run_.left_out_count, 0);
    const std::string uri = target.uri();
    if (left_out != 0)
      return std::unexpected(incomplete(translate_format(
          "The copy at {uri} leaves out items the destination cannot store, so the original was "
          "kept.",
          {{"uri", uri}})));
    // Until the copy is on its drive a power loss could still take it, so a failure here keeps the
    // original.
    if (auto synced = target.sync_and_verify_identity(guard.publication); !synced) {
      const std::string error = synced.error().message();
      return std::unexpected(incomplete(translate_format(
          "The copy at {uri} could not be written to its drive, so the original was kept. {error}",
          {{"uri", uri}, {"error", error}})));
    }
    // The staging folder must be gone (and that durable) before the original goes, or a crash
    // could leave only a private name holding the data.
    report_staging_leftover(run_, static_cast<std::uint8_t>(job.mode), guard, report_);
    // An error here leaves the data in two places, which is why the text asks the person to check
    // the copy first. Single entries that merely stayed come back as counts instead.
    auto kept = remove_moved_original(source, state, copied);
    if (!kept) {
      const std::string error = kept.error().message();
      return std::unexpected(incomplete(translate_format(
          "The item was copied to {uri}, but the original could not be removed. Check the copy, "
          "then delete the original. {error}",
          {{"uri", uri}, {"error", error}})));
    }
    MoveByCopy outcome;
    outcome.replaced = *published;
    if (auto summary = kept_sources_report(*kept, source.uri())) outcome.summary = std::move(*summary);
    return outcome;
  }

  // Removes what was copied, deepest first; keeps what failed, changed or appeared meanwhile,
  // and counts each kind of item that stayed.
  NodeResult<KeptSourceCounts> remove_moved_original(const GioNode& source, const ItemState& state,
                                                     const std::vector<CopiedItem>& copied) {
    const std::string top = source.uri();
    std::set<std::string> kept;
    for (const std::string& failed : run_.failure_prompt.failed_paths)
      if (failed == top || failed.starts_with(top + "/")) kept.insert(failed);
    std::vector<CopiedItem> order = copied;
    // The top item joins the list with the state read before copying began, so a change made
    // during the copy is noticed.
    order.push_back(CopiedItem{source, state});
    auto counts = remove_moved_sources(order, std::move(kept), run_.path_guard,
                                       [](const GioNode& item, const ItemState& recorded) -> NodeResult<bool> {
                                         // True means the entry is gone, false means it changed
                                         // and stays, and an error means that the removal itself
                                         // failed.
                                         auto removed = remove_copied_source(item, recorded);
                                         if (!removed) return std::unexpected(removed.error());
                                         return *removed == Removal::Removed;
                                       });
    // Syncing the parent folder makes the removal last through a crash. It is done as far as
    // possible: a folder that cannot be opened or synced changes neither the counts nor the
    // result.
    if (auto parent = source.parent(); parent && parent->is_local_path()) {
      const int fd = ::open(parent->local_path()->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
      }
    }
    return counts;
  }

  // Remembers the parent once, in the order first met, so many items from one folder give a single
  // entry. An item without a parent adds nothing.
  void note_moved_from_folder(const GioNode& source) {
    auto parent = source.parent();
    if (!parent) return;
    const std::string uri = parent->uri();
    if (std::ranges::find(report_.moved_from, uri) == report_.moved_from.end())
      report_.moved_from.push_back(uri);
  }

  TransferRun& run_;
  TransferReport& report_;
};

// Failures of these kinds are told, never asked about: trying again cannot change them.
bool asked_about(NodeError::Kind kind) {
  using K = NodeError::Kind;
  return kind != K::Cancelled && kind != K::Exists && kind != K::NotSupported &&
         kind != K::ReplaceUnsupported && kind != K::RecoveryRequired;
}

// Whether the user saw a failure that ended without an answer.
bool seen_without_answer(const TransferRun& run, NodeError::Kind kind) {
  using K = NodeError::Kind;
  if (kind == K::Cancelled || kind == K::Exists || kind == K::ReplaceUnsupported ||
      kind == K::RecoveryRequired)
    return false;
  // A notice setting other than zero means the person has not been shown this kind of failure, so
  // the loop sends a notice for it.
  if (kind == K::NotSupported) return run.not_supported_notice == 0;
  // After "skip all" this is true, so the loop sends no more notices but still files the line with
  // the failures the person knows about.
  return run.failure_prompt.stop_asking;
}

// Tells of a failure without waiting for a decision: the answer is discarded and `more_items` is
// false. Without a handler nothing is sent.
void send_notice(TransferRun& run, std::uint8_t action, std::string_view label,
                 std::string_view uri, const NodeError& error, std::uint8_t failure_class) {
  if (!run.failure_prompt.on_failure) return;
  ItemFailure notice = failure_entry(action, label, uri, error);
  notice.destination = run.failure_prompt.destination;
  notice.more_items = false;
  notice.failure_class = failure_class;
  (void)run.failure_prompt.on_failure(notice);
}

// The item loop of every copy, move, recycle and delete: each item in order, its failures
// asked about (again, as administrator for this item or for all, skip, skip all, stop), its
// staging removed when an attempt ends, its outcome in the report and settled in the journal.
TransferResult run_transfer_items(TransferRun& run, const ItemJob& base,
                                  const std::vector<std::string>& items) {
  TransferReport result;
  // Starts from zero because a run object may be used for more than one transfer.
  run.items_done = 0;
  run.failure_prompt.device =
      destination_device(base.has_destination ? std::optional<std::string>(base.destination.uri())
                                              : std::nullopt);
  ItemRoad road(run, result);
  ItemJob job = base;
  // Callers pass zero as the count; the real number comes from the list.
  job.item_count = items.size();
  const auto action = static_cast<std::uint8_t>(job.mode);
  EntryFailurePrompt& prompt = run.failure_prompt;
  // Choices for all remaining items live for this run only.
  std::optional<GioNode> admin_destination_for_all;
  // Unlike the administrator destination, this does not change the first attempt. Later items are
  // still deleted the normal way first and go to the administrator road only when permission is
  // denied.
  bool admin_delete_for_all = false;
  std::uint64_t done_items = 0;
  // A device folder that items went into or left shows the change once it is listed again: each
  // is listed once, after the last item.
  std::vector<GioNode> folders_to_list;
  const auto record_folder = [&](std::optional<GioNode> folder) {
    if (!folder || !folder->is_mtp()) return;  // only device folders need listing
    // Folders are compared by address, so many items from one folder cause one listing.
    const std::string key = folder->uri();
    if (std::ranges::any_of(folders_to_list, [&](const GioNode& f) { return f.uri() == key; })) return;
    folders_to_list.push_back(std::move(*folder));
  };
  for (std::size_t index = 0; index < items.size(); ++index) {
    const std::string& uri = items[index];
    const std::string label = GioNode::from_uri(uri).item_name();
    // The journal hears of the item before any work on it. If the run stops in between, the item
    // has been begun but not settled.
    if (run.journal) run.journal->begin_item(uri);
    // The totals as they stood before this item, kept so that a retry can return to them.
    ProgressTotals before;
    {
      std::lock_guard lock(run.totals->mutex);
      before = run.totals->totals;
    }
    // Points the prompt at this item. It runs once per item and again before a retry, so it must
    // set every field that an attempt can change.
    const auto begin_item = [&] {
      prompt.item_label = label;
      prompt.destination =
          base.has_destination ? std::optional(base.destination.uri()) : std::nullopt;
      prompt.action = action;
      prompt.item_answer = kAnswerNotAsked;
      // Each attempt starts clean: what a failed attempt skipped is not held against a retry.
      prompt.lines.clear();
      prompt.failed_paths.clear();
    };
    begin_item();
    std::optional<GioNode> admin_destination_for_item;
    bool deleting_as_admin = false;
    const auto attempt = [&](const std::optional<GioNode>& admin_destination) {
      // Each attempt owns its guard, so staging from a failed attempt is never mistaken for that
      // of the next.
      StagingGuard guard;
      ItemJob attempt_job = job;
      // Only `destination` is replaced. `run_destination` keeps the plain folder, which keeps the
      // merge guard and the second path check at work.
      if (admin_destination) attempt_job.destination = *admin_destination;
      // Recorded before the attempt, because even a failed one may have changed the folder.
      if (base.has_destination) record_folder(attempt_job.destination);
      if (job.mode != TransferMode::Copy) record_folder(GioNode::from_uri(uri).parent());
      // A destination the person chose for this item is where it goes, by copying if need be.
      run.explicit_destination = admin_destination.has_value() && base.has_destination;
      ItemResult outcome = road.run_one_item(attempt_job, index, uri, guard);
      // Cleared straight away, so the consent to copy covers this attempt alone.
      run.explicit_destination = false;
      // When the destination's device has gone, the raw error is exchanged for one that says so,
      // and that text is recognised further down when the person skips the item.
      if (!outcome && base.has_destination)
        outcome = std::unexpected(device_gone_failure(prompt.device, outcome.error()));
      report_staging_leftover(run, action, guard, result);
      return outcome;
    };
    const auto attempt_as_admin_delete = [&] {
      // Remembered so that "try again" repeats the administrator road instead of falling back to
      // the plain one.
      deleting_as_admin = true;
      record_folder(GioNode::from_uri(uri).parent());
      StagingGuard guard;
      ItemResult outcome = road.delete_as_admin(job, index, uri, guard);
      report_staging_leftover(run, action, guard, result);
      return outcome;
    };
    // Before another attempt: the failed attempt's progress is taken back.
    const auto roll_back = [&] {
      {
        std::lock_guard lock(run.totals->mutex);
        ProgressTotals& now = run.totals->totals;
        // Taking the smaller value means a rollback can only lower the totals. With 100 bytes
        // before the item and 160 after a failed attempt, the total returns to 100 and the retry
        // counts its bytes afresh.
        now.done_bytes = std::min(now.done_bytes, before.done_bytes);
        now.files_started = std::min(now.files_started, before.files_started);
        now.in_flight_bytes = 0;
      }
      begin_item();
    };

    // Once an administrator destination was chosen for all items, each later item goes there on
    // its first attempt.
    ItemResult outcome = attempt(admin_destination_for_all);
    if (!outcome && !base.has_destination &&
        outcome.error().kind == NodeError::Kind::PermissionDenied && admin_delete_for_all &&
        !g_cancellable_is_cancelled(run.cancellable))
      outcome = attempt_as_admin_delete();
    bool answered = false;
    // Each pass either leaves the loop or puts a new result into `outcome`. A branch that did
    // neither would ask about the same failure for ever.
    while (!outcome) {
      // Tested before asking, so a cancelled run does not bring up one more question.
      if (g_cancellable_is_cancelled(run.cancellable)) break;
      // Refers into `outcome`, so it must not be read after `outcome` is assigned again in the
      // branches below.
      const NodeError& error = outcome.error();
      // A question already answered inside the item is not asked a second time. The answer is
      // taken out of the prompt, so it serves for one pass only.
      FailureAnswer answer = std::exchange(prompt.item_answer, kAnswerNotAsked);
      answered = answer != kAnswerNotAsked;
      if (!answered) {
        if (!asked_about(error.kind) || prompt.stop_asking || !prompt.on_failure) break;
        ItemFailure failure = failure_entry(action, label, uri, error);
        failure.destination = prompt.destination;
        // False for the last item, so the prompt knows whether a choice for later items has any
        // use.
        failure.more_items = index + 1 < items.size();
        answer = prompt.on_failure(failure);
        answered = true;
        prompt.stop_asking = answer == kAnswerSkipAll;
        // Set only when the person skipped a failure that came from a lost device. It is acted on
        // after this item has been settled.
        prompt.device_gone_skip = (answer == kAnswerSkip || answer == kAnswerSkipAll) &&
                                  is_device_gone_text(error.message());
        // The handler itself may give no answer. The failure then counts as unanswered, and the
        // code after the loop decides whether a notice is due.
        if (answer == kAnswerNotAsked) {
          answered = false;
          break;
        }
      }
      if (answer == 0) {
        // Taken back before the new attempt, otherwise the bytes of the failed one would be
        // counted twice.
        roll_back();
        // Repeats the road used last: administrator delete, the destination chosen for all, the
        // one chosen for this item, or the plain one when neither optional is set.
        outcome = deleting_as_admin ? attempt_as_admin_delete()
                                    : attempt(admin_destination_for_all
                                                  ? admin_destination_for_all
                                                  : admin_destination_for_item);
        continue;
      }
      if ((answer == 1 || answer == 2) && !base.has_destination) {
        // Answer 1 covers this item only; answer 2 also covers later items that are denied
        // permission.
        if (answer == 2) admin_delete_for_all = true;
        outcome = attempt_as_admin_delete();
        continue;
      }
      if (answer == 1 || answer == 2) {
        roll_back();
        // Starts out as the error, so a run without an administrator address ends with this text
        // and needs no branch of its own.
        NodeResult<GioNode> opened = std::unexpected(NodeError{
            NodeError::Kind::NotSupported, translate("This item can't be copied as administrator.")});
        if (run.admin_address) {
          // Always derived from the base destination, not from an address tried earlier, and
          // checked like any other destination before it is used.
          if (auto address = run.admin_address(base.destination.uri()); !address)
            opened = std::unexpected(address.error());
          else
            opened = check_destination_folder(*address, run.cancellable);
        }
        // The failure to open becomes the item's result and goes round the loop again, where it
        // may be asked about. The `NotSupported` text above is not asked about and so ends the
        // item.
        if (!opened) {
          outcome = std::unexpected(opened.error());
          continue;
        }
        (answer == 2 ? admin_destination_for_all : admin_destination_for_item) = *opened;
        // The choice for this item is kept for its later retries, and the choice for all is kept
        // for the following items as well.
        outcome = attempt(*opened);
        continue;
      }
      if (answer == kAnswerCancel) result.report.cancelled = true;
      break;  // skipped, skipped with all later failures, or stopped
    }

    // Failures of single entries inside the item are reported even when the item as a whole
    // succeeded. The second value of each pair tells whether the person saw that line.
    for (const auto& [line, seen] : prompt.lines) {
      result.report.failures.push_back(line);
      if (seen) result.report.asked_failures.push_back(line);
    }
    prompt.lines.clear();
    if (outcome) {
      // An item left as it was is not one done.
      if (!outcome->left_out) ++done_items;
      // Copies and moves record their items by the pairs they made; a recycle or delete here.
      if (!base.has_destination) {
        (outcome->left_out ? result.report.skipped : result.report.settled).push_back(uri);
      }
    } else {
      const NodeError& error = outcome.error();
      // A cancel is recognised by the error or by the cancellable, because an operation that was
      // interrupted may report a different error.
      const bool stopped_here =
          error.kind == NodeError::Kind::Cancelled || g_cancellable_is_cancelled(run.cancellable);
      if (stopped_here) result.report.cancelled = true;
      // A cancelled item is normally no failure. One that needs recovery is listed all the same,
      // since data was left somewhere the person has to look.
      if (!stopped_here || error.kind == NodeError::Kind::RecoveryRequired) {
        std::string line = label + ": " + error.message();
        if (error.kind == NodeError::Kind::RecoveryRequired) result.report.leftovers.push_back(line);
        const bool seen = answered || seen_without_answer(run, error.kind);
        if (!seen) send_notice(run, action, label, uri, error, 7);
        // With a handler present the line counts as seen either way, because a notice was sent
        // just above if the person had not met the failure yet.
        if (seen || prompt.on_failure) result.report.asked_failures.push_back(line);
        result.report.failures.push_back(std::move(line));
      }
    }
    if (result.report.cancelled) break;  // the item stays unsettled for recovery
    // Failed and skipped items are settled too; only a cancelled run leaves before this point. The
    // number handed over is the byte total of the run so far, not the size of this item.
    if (run.journal) {
      std::uint64_t done = 0;
      {
        std::lock_guard lock(run.totals->mutex);
        done = run.totals->totals.done_bytes;
      }
      run.journal->settle_item(uri, done);
    }
    // The flag is cleared even for the last item because the exchange is evaluated first. The
    // device is then looked at again: if it has come back the run goes on, and if not it stops
    // here instead of failing on each remaining item.
    if (std::exchange(prompt.device_gone_skip, false) && index + 1 < items.size() &&
        device_gone(prompt.device)) {
      send_notice(run, action, label, uri,
                  {NodeError::Kind::NotMounted, device_gone_text()}, 6);
      result.report.cancelled = true;
      break;
    }
  }
  // Runs after a cancelled loop as well, since earlier items may already have changed these
  // folders. A listing that fails does not alter the result.
  for (const GioNode& folder : folders_to_list) (void)folder.prepare_listing(run.cancellable);
  if (run.progress) {
    FileProgress last;
    last.kind = 2;
    last.text = items_completed_text(done_items);
    last.fraction = 1.0;
    // The tree items of deleted folders count too.
    const std::uint64_t all = items.size() + run.items_done;
    // Done and total are equal to mark the end: 3 items, one of them a folder with 10 tree items,
    // give 13 of 13.
    last.items = std::pair<std::uint64_t, std::uint64_t>{all, all};
    emit_progress(run, last);
  }
  result.notices = std::move(run.notices);
  // A moved-from container has no promised content, so it is emptied explicitly before the run is
  // used again.
  run.notices.clear();
  return result;
}

}  // namespace

// Deletes one item outside the loop, so there are no questions, no retries and no entry in the
// journal. `index` and `item_count` only feed the progress shown. Success is told by the result
// alone, and the caller must record the item as settled.
NodeResult<void> delete_item_as_admin(TransferRun& run, std::size_t item_count,
                                      TransferMode operation, std::size_t index,
                                      const std::string& uri, TransferReport& report) {
  ItemRoad road(run, report);
  ItemJob job{item_count, std::nullopt, GioNode(nullptr), GioNode(nullptr), operation,
              ExistingItemPolicy::Skip, false, true};
  // A deletion stages nothing; the guard is here because the shared road takes one.
  StagingGuard guard;
  auto outcome = road.delete_as_admin(job, index, uri, guard);
  if (!outcome) return std::unexpected(outcome.error());
  return {};
}

// Looks at the flag every 50 ms instead of waiting on a signal, so resuming can lag by about that
// long. A cancel ends the wait, and without a pause flag it returns at once.
void wait_while_paused(const TransferRun& run) {
  while (run.paused && run.paused->load() && !g_cancellable_is_cancelled(run.cancellable))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

namespace {

// Where a walked item lands: a local place by its address alone, any other by its node too.
struct WalkPlace {
  // Unset means that `uri` alone names the place and that it is local. The places below it keep
  // the same form as their folder.
  std::optional<GioNode> node;
  std::string uri;
};

NodeResult<WalkPlace> place_below(const WalkPlace& folder, const std::string& name) {
  // A name GIO writes unchanged joins a local address as text, as GIO would join it.
  if (!folder.node && is_plain_child_name(name))
    return WalkPlace{std::nullopt, folder.uri + (folder.uri.ends_with('/') ? "" : "/") + name};
  // Other names need a node, which checks the name and writes it as a proper address. The node is
  // dropped again for a place that is kept as text.
  const GioNode parent = folder.node ? *folder.node : GioNode::from_uri(folder.uri);
  auto below = validate_child_name(parent, name);
  if (!below) return std::unexpected(below.error());
  std::string uri = below->uri();
  if (!folder.node) return WalkPlace{std::nullopt, std::move(uri)};
  return WalkPlace{std::move(*below), std::move(uri)};
}

// Declared ahead because the two functions call each other: one checks the source place, the other
// the target and then the children.
NodeResult<void> show_walk_target(const TreeWalker& walker, const GioNode& node,
                                  std::optional<ItemKind> kind, const std::optional<WalkPlace>& target,
                                  int depth);

NodeResult<void> walk_tree(const TreeWalker& walker, const GioNode& node,
                           std::optional<ItemKind> kind, const std::optional<WalkPlace>& target,
                           int depth) {
  if (g_cancellable_is_cancelled(walker.operation)) return std::unexpected(NodeError::cancelled());
  // Bounds the recursion, so a very deep tree ends in an error instead of using up the stack.
  if (depth > kMaxFolderDepth) return std::unexpected(folder_depth_limit_error());
  if (walker.show_sources) {
    if (auto allowed = walker.guard(node.uri()); !allowed) return allowed;
  }
  return show_walk_target(walker, node, kind, target, depth);
}

// The walk of one place after its source was looked at.
NodeResult<void> show_walk_target(const TreeWalker& walker, const GioNode& node,
                                  std::optional<ItemKind> kind, const std::optional<WalkPlace>& target,
                                  int depth) {
  // The target is shown before the kind is known, so files and items that cannot be read have
  // their place checked as well.
  if (target) {
    if (auto allowed = walker.guard(target->uri); !allowed) return allowed;
  }
  // Decides about items that cannot be looked at: a strict walk fails on them, a lenient one skips
  // them. A cancel always ends the walk. Refusals by the guard do not pass through here, so a
  // lenient walk cannot skip those.
  auto passed_over = [&](const NodeError& error) -> NodeResult<void> {
    if (g_cancellable_is_cancelled(walker.operation)) return std::unexpected(NodeError::cancelled());
    if (walker.strict || error.kind == NodeError::Kind::Cancelled) return std::unexpected(error);
    return {};
  };
  if (!kind) {
    auto state = node.query_state(walker.operation);
    if (!state) return passed_over(state.error());
    kind = state->kind;
  }
  if (*kind != ItemKind::Folder) return {};
  // The listing gives each child's type (links not followed), so no child is looked at twice.
  // A local folder's child is named by its listed name; a file below one that shows no sources
  // needs no node of its own, since only its place is shown.
  const bool local = g_file_is_native(node.file());
  const auto visit = [&](const char* listed_name, std::optional<ItemKind> child_kind,
                         Ref<GFile> listed_file) -> NodeResult<void> {
    // Such a child gets a node without a file behind it. That works only because its kind is known
    // and is not a folder, so the code it reaches never touches the node. Loosening this condition
    // would let the empty node be queried.
    const bool bare = local && !walker.show_sources && child_kind && *child_kind != ItemKind::Folder;
    const GioNode child(bare ? Ref<GFile>() : local ? adopt(g_file_get_child(node.file(), listed_name))
                                                    : std::move(listed_file));
    std::optional<WalkPlace> place;
    if (target) {
      // Local children are named by the listed name, because a bare child has no node to ask.
      auto below = place_below(*target, local ? std::string(listed_name) : child.file_name());
      if (!below) return std::unexpected(below.error());
      place = std::move(*below);
    }
    if (!bare) return walk_tree(walker, child, child_kind, place, depth + 1);
    // A bare child does not pass through `walk_tree`, so the cancel and depth tests made there are
    // repeated here.
    if (g_cancellable_is_cancelled(walker.operation)) return std::unexpected(NodeError::cancelled());
    if (depth + 1 > kMaxFolderDepth) return std::unexpected(folder_depth_limit_error());
    return show_walk_target(walker, child, child_kind, place, depth + 1);
  };
  // Such a walk needs only the names and kinds, which the folder gives without GIO's file
  // information for each entry, in GIO's own order.
  if (local && !walker.show_sources)
    if (const auto path = node.local_path()) {
      FolderStamp stamp;
      // If this quicker listing fails, no error is returned; the walk falls through to the GIO
      // listing below, whose error counts. The stamp is only asked for when the names are going to
      // be kept.
      if (auto entries = list_local_entries(*path, walker.operation,
                                            walker.listings != nullptr ? &stamp : nullptr)) {
        for (const ListedName& entry : *entries)
          if (auto shown = visit(entry.name.c_str(), entry.kind, {}); !shown) return shown;
        // Kept only after every child was visited without a refusal. The names are moved out of
        // the entries, so this must stay behind the loop that still reads them.
        if (walker.listings != nullptr) {
          std::vector<std::string> names;
          names.reserve(entries->size());
          for (ListedName& entry : *entries) names.push_back(std::move(entry.name));
          walker.listings->keep(*path, stamp, std::move(names));
        }
        return {};
      }
    }
  auto children = list_children(node.file(),
                                G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                walker.operation, !local);
  if (!children) return passed_over(children.error());
  for (ListedChild& listed : *children) {
    const GFileType type = g_file_info_get_file_type(listed.info.get());
    // A type the listing could not tell is passed on as unknown, and the child is then queried on
    // its own.
    const std::optional<ItemKind> child_kind =
        type == G_FILE_TYPE_UNKNOWN ? std::nullopt : std::optional{kind_of_type(type)};
    if (auto shown = visit(g_file_info_get_name(listed.info.get()), child_kind, std::move(listed.file)); !shown)
      return shown;
  }
  return {};
}

}  // namespace

// Entry to the walk that shows each place of a tree to the guard before anything is written.
// Without `kind` the item is queried first, and without `target` no target places are shown.
// `depth` is the level to start from, so a tree that sits deeper is measured against the same
// limit.
NodeResult<void> walk_folder_tree(const TreeWalker& walker, const GioNode& node,
                                  std::optional<ItemKind> kind, const std::optional<GioNode>& target,
                                  int depth) {
  std::optional<WalkPlace> place;
  if (target) {
    place = WalkPlace{target, target->uri()};
    // A local place's children are named by text, without a node each.
    if (place->uri.starts_with("file:///") && target->is_local_path()) place->node.reset();
  }
  return walk_tree(walker, node, kind, place, depth);
}

namespace {

// One mutex protects both the merge check and the administrator roads. As a local static it is
// created on first use, so it does not depend on the order in which globals are set up.
std::mutex& admin_merge_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference, so it may be used only while the mutex is held.
LocationGuard& admin_merge_slot() {
  static LocationGuard check;
  return check;
}

// Returns a copy made under the lock, so the check can later be called without holding the mutex.
LocationGuard admin_merge_check() {
  std::lock_guard lock(admin_merge_mutex());
  return admin_merge_slot();
}

}  // namespace

// Affects runs built from now on; a run that already exists keeps the copy it took.
void set_admin_merge_check(LocationGuard check) {
  std::lock_guard lock(admin_merge_mutex());
  admin_merge_slot() = std::move(check);
}

namespace {

// The two parts are set together under the lock and read together, so a run never mixes an old
// service with a new destination function.
struct AdminRoads {
  std::shared_ptr<const AdminService> service;
  std::function<NodeResult<std::string>(const std::string& uri)> destination;
};

// Guarded by the same mutex as the merge check, despite that mutex's name.
AdminRoads& admin_roads_slot() {
  static AdminRoads roads;
  return roads;
}

}  // namespace

void set_admin_roads(std::shared_ptr<const AdminService> service,
                     std::function<NodeResult<std::string>(const std::string& uri)> destination) {
  std::lock_guard lock(admin_merge_mutex());
  admin_roads_slot() = AdminRoads{std::move(service), std::move(destination)};
}

// Turns a context into a run. Each callback captures its own copy of the context's handle and not
// a reference to the context. A part the context lacks leaves the matching function empty, and the
// rest of the code tests for that before calling it.
TransferRun transfer_run_from_context(const OperationContext& context) {
  TransferRun run;
  // A bare pointer, so somebody else, such as the context, must keep the cancellable alive for as
  // long as the run is used.
  run.cancellable = context.cancellable.get();
  run.paused = context.paused;
  run.options = CopyOptions::create(context.speed_limit_mib, context.verify);
  if (context.name_question) {
    auto question = context.name_question;
    run.name_question = [question](const std::string& name, std::uint8_t kind) {
      return (*question)(name, kind);
    };
  }
  if (context.confirm) {
    auto confirm = context.confirm;
    run.move_question = [confirm](const std::string& source, const std::string& target) {
      // Gives exactly the 1 or 0 that the stored move answer is read as, and never the 2 that
      // means not answered.
      return static_cast<std::uint8_t>((*confirm)(source, target) ? 1 : 0);
    };
  }
  if (context.on_failure) {
    auto on_failure = context.on_failure;
    run.failure_prompt.on_failure = [on_failure](const ItemFailure& failure) {
      return (*on_failure)(failure);
    };
  }
  // Must stay outside the block below: it takes the same mutex, and a `std::mutex` must not be
  // locked twice by one thread.
  run.merge_guard = admin_merge_check();
  {
    std::lock_guard lock(admin_merge_mutex());
    run.admin_service = admin_roads_slot().service;
    run.admin_address = admin_roads_slot().destination;
  }
  if (context.write_guard) {
    auto guard = context.write_guard;
    run.path_guard = [guard](const std::string& uri) -> NodeResult<void> {
      // The guard knows administrator locations by their plain file address.
      auto refusal = uri.starts_with("admin://") ? (*guard)("file://" + uri.substr(8)) : (*guard)(uri);
      // The guard answers with a refusal or with nothing, and nothing means allowed.
      if (refusal) return std::unexpected(std::move(*refusal));
      return {};
    };
  }
  if (context.progress) {
    auto progress = context.progress;
    run.progress = [progress](const FileProgress& report) {
      (*progress)(worker_progress_from(report));
    };
  }
  run.journal = context.journal;
  if (context.resume) {
    run.resume = context.resume->target;
    run.resume_item = context.resume->item;
  }
  return run;
}

// Translates a progress report into the update sent to the worker's listener. Optional parts stay
// unset when the report has nothing for them, which differs from sending an empty caption or name.
WorkerProgress worker_progress_from(const FileProgress& report) {
  WorkerProgress update;
  if (report.items) {
    update.position = report.items->first;
    update.item_total = report.items->second;
  }
  if (report.kind == 0) {
    ItemByteCounts counts;
    counts.item_bytes = report.count;
    counts.operation_total = report.run_total;
    // An item with a total of zero is never marked finished here, because zero of zero would
    // otherwise be true from its very first report.
    counts.item_finished =
        report.phase == CopyPhase::Copying && report.total > 0 && report.count == report.total;
    update.counts = counts;
    update.frequent = true;
  }
  if (report.byte_text || !report.text.empty()) update.caption = progress_text(report);
  if (!report.name.empty()) update.name = report.name;
  update.fraction = report.fraction;
  return update;
}

std::string progress_caption(TransferMode mode) {
  switch (mode) {
    case TransferMode::Copy: return translate("Preparing copy…");
    case TransferMode::Move: return translate("Moving items…");
    case TransferMode::Recycle: return translate("Recycling…");
    case TransferMode::Delete: return translate("Deleting items…");
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
  // when a new mode is added.
  return {};
}

// Limits the list and drops repeats. The limit applies before repeats are removed, so 100,001
// entries are refused even if many are equal. Addresses are compared as exact text and the first
// one keeps its place: a, b, a becomes a, b.
NodeResult<std::vector<std::string>> check_item_count(const std::vector<std::string>& items) {
  if (items.empty() || items.size() > 100000)
    return std::unexpected(NodeError::failed(translate("Select between 1 and 100,000 items.")));
  std::unordered_set<std::string> seen;
  std::vector<std::string> unique;
  for (const std::string& item : items)
    if (seen.insert(item).second) unique.push_back(item);
  return unique;
}

// Turns the text into a node only after it proved to be an existing folder, so callers need no
// further test.
NodeResult<GioNode> check_destination_folder(std::string_view destination,
                                             GCancellable* cancellable) {
  if (destination.empty())
    return std::unexpected(NodeError::failed(translate("Choose a destination folder.")));
  const GioNode node = GioNode::from_uri(destination);
  // A destination that is missing, unreadable or unmounted fails with what the query found.
  auto folder = static_cast<const ItemNode&>(node).is_folder(cancellable);
  // Tested before the query's own result, so a cancelled query is reported as a cancel and not as
  // a broken destination.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (!folder) return std::unexpected(folder.error());
  if (!*folder)
    return std::unexpected(NodeError::failed(translate("The destination is not a folder.")));
  return node;
}

namespace {

// The character after the shared start must be "/", or "/a/bc" would pass for something inside
// "/a/b". The root needs its own case because it ends in the slash itself: in "/etc" the next
// character is already "e".
bool is_at_or_below(std::string_view inner, std::string_view outer) {
  return inner == outer ||
         (inner.starts_with(outer) && (outer == "/" || (inner.size() > outer.size() && inner[outer.size()] == '/')));
}

// A path of a server address as compared for nesting: decoded, no trailing "/", and case
// folded where the server's names take no case.
std::string nesting_key(std::string_view path, bool fold) {
  // Decoded before it is trimmed and folded, so spellings such as "/Share/My%20Docs/" and
  // "/share/my docs" give the same key when `fold` is set. The path "/" becomes an empty key.
  std::string key = percent_decode_owned(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  if (!fold) return key;
  GLibPtr<char> folded(g_utf8_casefold(key.c_str(), static_cast<gssize>(key.size())));
  return folded.get();
}

// The text is copied into a string first because a length of -1 makes GLib read up to a
// terminating zero, which a view need not have.
std::string unicode_lower(std::string_view text) {
  GLibPtr<char> lower(g_utf8_strdown(std::string(text).c_str(), -1));
  return lower.get();
}

}  // namespace

NodeResult<void> refuse_folder_into_itself(const GioNode& folder, const GioNode& destination) {
  // On local disks the folders are compared where they lead, so the refusal names links too,
  // whether a link took part or not. Lenient: a destination folder not made yet is still judged
  // by where its made part lies.
  if (folder.is_local_path() && destination.is_local_path() &&
      is_at_or_below(canonical_path_lenient(*destination.local_path()), canonical_path_lenient(*folder.local_path())))
    return std::unexpected(NodeError{NodeError::Kind::InsideSource,
                                     translate("Cannot place a folder inside itself (including through a symlink).")});
  // Catches what GIO itself recognises as the same folder or one below it, and it serves addresses
  // that are not local too.
  if (destination.equals(folder) || g_file_has_prefix(destination.file(), folder.file()))
    return std::unexpected(NodeError{NodeError::Kind::InsideSource,
                                          translate("Cannot place a folder inside itself.")});
  // For two local folders the comparisons above are final; the address comparison below is for
  // other kinds.
  if (folder.is_local_path() && destination.is_local_path()) return {};
  auto from = parse_address(folder.uri());
  auto to = parse_address(destination.uri());
  if (!from) return std::unexpected(NodeError::failed(std::move(from.error())));
  if (!to) return std::unexpected(NodeError::failed(std::move(to.error())));
  // Folders on different servers or under different schemes cannot be nested. The server part is
  // compared without regard to case for every scheme, the path only where the names take no case.
  if (from->scheme != to->scheme || unicode_lower(from->authority) != unicode_lower(to->authority)) return {};
  // SMB names take no case: smb://NAS/Share/Docs and smb://nas/share/docs are one folder.
  const bool fold = from->scheme == "smb";
  const std::string outer = nesting_key(from->path, fold);
  const std::string inner = nesting_key(to->path, fold);
  if (inner == outer || (inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/'))
    return std::unexpected(NodeError{NodeError::Kind::InsideSource, translate("Cannot place a folder inside itself.")});
  return {};
}

namespace {

// A grouped job's report counts the job's entries: those of earlier groups, then the group's own.
void count_job_items(JobItems& job, FileProgress& report) {
  std::lock_guard lock(job.mutex);
  if (!job.grouped || !report.items) return;
  // Capped at the group's size and then at the job's total, so a group cannot push the count into
  // the next one. With 4 entries done earlier, a group of 3 and 2 finished in it, the report says
  // 6 of the job's total.
  const std::uint64_t in_group = std::min(report.items->first, job.group);
  const std::uint64_t done = std::min(job.total, job.done + in_group);
  report.items = std::pair{done, job.total};
  // A group's last report is no end of the job.
  if (report.kind != 0 && report.fraction_known)
    report.fraction = static_cast<double>(done) / static_cast<double>(job.total);
}

}  // namespace

// The order matters: the totals first rewrite the item counts of the report, and the job then
// counts on from those. The report is taken by value, so the caller's own copy keeps its numbers.
void emit_progress(TransferRun& run, FileProgress report) {
  if (run.totals) account_progress(*run.totals, report);
  if (run.job_items) count_job_items(*run.job_items, report);
  if (run.progress) run.progress(report);
}

// Adds a report to the shared totals and writes the totals back into it. `count` is the running
// count of the current file, not a step, so only its growth is added: 0, 40, 100 adds 0, 40 and
// 60.
void account_progress(SharedTotals& shared, FileProgress& report) {
  std::lock_guard lock(shared.mutex);
  ProgressTotals& totals = shared.totals;
  if (report.kind == 0) {
    const std::uint64_t c = report.count;
    // A count of zero marks a fresh start, so the next growth is measured from nothing and not
    // from where the previous file ended.
    if (c == 0) totals.in_flight_bytes = 0;
    if (report.first) ++totals.files_started;
    // A count that went down adds nothing and takes nothing back; growth is then measured from the
    // lower value.
    if (c >= totals.in_flight_bytes) {
      const std::uint64_t grow = c - totals.in_flight_bytes;
      totals.done_bytes = totals.done_bytes > ~std::uint64_t{0} - grow ? ~std::uint64_t{0}
                                                                         : totals.done_bytes + grow;
    }
    totals.in_flight_bytes = c;
    report.overall = totals.done_bytes;
    report.run_total = totals.total_bytes;
  }
  // Without a known number of items the report keeps the counts it came with.
  if (!totals.total_items) return;
  const std::uint64_t all = *totals.total_items;
  if (report.items) {
    auto& [done, total] = *report.items;
    // The report's own numbers only tell whether the run has ended. With 50 items planned and 12
    // files started, 1 of 3 becomes 12 of 50, and 3 of 3 becomes 50 of 50.
    done = done < total ? std::min(all, totals.files_started) : all;
    total = all;
  } else if (report.kind == 0) {
    // The file started last is still under way, so it is not counted: with 5 started, 4 are done.
    const std::uint64_t started = totals.files_started == 0 ? 0 : totals.files_started - 1;
    report.items = std::pair{std::min(all, started), all};
  }
}

// Entry for a whole selection. Copies and moves go through the destination checks, while recycles
// and deletes need none and go straight to the item loop.
TransferResult transfer_items(TransferRun& run, const TransferRequest& request,
                              const std::vector<std::string>& items) {
  auto unique = check_item_count(items);
  if (!unique) return std::unexpected(unique.error());
  if (request.mode == TransferMode::Copy || request.mode == TransferMode::Move)
    return run_destination_transfer(run, request.mode, request.destination, request.existing,
                                    std::nullopt, *unique);
  // Clears what an earlier copy or move with the same run object learned about its destination.
  run.limits = {};
  run.destination_fs_id.reset();
  run.left_out_count = 0;
  run.same_file_system = false;
  {
    std::lock_guard lock(run.totals->mutex);
    run.totals->totals = {};
  }
  // The last value chooses between deleting for good and moving to the trash.
  ItemJob job{0, std::nullopt, GioNode(nullptr), GioNode(nullptr), request.mode,
              ExistingItemPolicy::Skip, false, request.mode == TransferMode::Delete};
  return run_transfer_items(run, job, *unique);
}

// Takes a single source because the new name applies to each item of the job, and two items could
// not share it.
TransferResult transfer_item_under_name(TransferRun& run, TransferMode mode,
                                        std::string_view destination, std::string_view source,
                                        std::string_view new_name) {
  if (mode == TransferMode::Recycle || mode == TransferMode::Delete)
    return std::unexpected(
        NodeError::failed(translate("Only copies and moves can rename an item.")));
  auto unique = check_item_count({std::string(source)});
  if (!unique) return std::unexpected(unique.error());
  return run_destination_transfer(run, mode, destination, ExistingItemPolicy::Skip,
                                  std::string(new_name), *unique);
}

// Prepares a run for one destination and then starts the item loop. The folder is pinned before
// its facts are read and space is checked, and the totals are filled last, just before the loop.
// An error returned from here means that no item was begun.
TransferResult run_destination_transfer(TransferRun& run, TransferMode mode,
                                        std::string_view destination, ExistingItemPolicy policy,
                                        std::optional<std::string> new_name,
                                        const std::vector<std::string>& items) {
  auto folder = check_destination_folder(destination, run.cancellable);
  if (!folder) return std::unexpected(folder.error());
  // Dropped first, so a destination that is not local, or cannot be held, never works with the
  // folder of an earlier transfer.
  run.held_destination.reset();
  if (folder->is_local_path()) {
    auto held = hold_checked_destination(*folder->local_path());
    if (!held) return std::unexpected(held.error());
    if (*held) run.held_destination = std::make_shared<const HeldFolder>(std::move(**held));
  }
  auto facts = folder->filesystem_facts(run.cancellable);
  // Facts that cannot be read are no reason to fail; the defaults stand in for them.
  const FilesystemFacts known = facts ? *facts : FilesystemFacts{};
  run.limits = fs_limits(destination_fs_type(*folder, known));
  run.options.fat_dates = run.limits.fat_dates;
  run.destination_fs_id = known.fs_id;
  run.left_out_count = 0;
  run.same_file_system = false;
  FilesystemFacts current = known;
  FreeSpaceCheck check;
  // Lives outside the loop, so the hint appears once however often the check calls back or is
  // repeated. It goes directly to the sink because the totals are not reset yet.
  bool hinted = false;
  for (;;) {
    auto checked = check_free_space(current, mode, policy, *folder, items, run.cancellable, [&] {
      if (hinted || !run.progress) return;
      hinted = true;
      FileProgress hint;
      hint.kind = 2;
      hint.text = translate("Checking free space…");
      hint.fraction_known = false;
      run.progress(hint);
    });
    if (!checked) return std::unexpected(checked.error());
    check = *checked;
    // The check has more results than short and enough: anything that is not short lets the
    // transfer go on, with totals filled in only when the need is known.
    const auto* short_of = std::get_if<FreeSpaceShort>(&check);
    if (short_of == nullptr) break;
    NodeError failure = no_space_failure(short_of->needed, short_of->free, folder->item_name());
    // Without somebody to ask, or after a cancel or an earlier "skip all", the shortage ends the
    // run at once.
    if (g_cancellable_is_cancelled(run.cancellable) || run.failure_prompt.stop_asking ||
        !run.failure_prompt.on_failure)
      return std::unexpected(failure);
    ItemFailure entry =
        failure_entry(static_cast<std::uint8_t>(mode), folder->item_name(), "", failure);
    entry.needed_bytes = short_of->needed;
    entry.destination = folder->uri();
    const FailureAnswer answer = run.failure_prompt.on_failure(entry);
    if (answer == kAnswerSkipAll) run.failure_prompt.stop_asking = true;
    run.failure_prompt.device_gone_skip =
        (answer == kAnswerSkip || answer == kAnswerSkipAll) && is_device_gone_text(failure.message());
    if (answer == 0) {
      // Read afresh, since space may have been freed while the question was open. Only the free
      // space check uses the new facts; the limits set above stay as they are.
      auto again = folder->filesystem_facts(run.cancellable);
      current = again ? *again : FilesystemFacts{};
      continue;
    }
    if (answer == kAnswerCancel) return std::unexpected(NodeError::cancelled());
    // Any kind of skip ends the whole transfer here, because the shortage concerns the destination
    // and not one item.
    return std::unexpected(failure);
  }
  const auto* enough = std::get_if<FreeSpaceEnough>(&check);
  {
    std::lock_guard lock(run.totals->mutex);
    run.totals->totals = {};
    if (enough) {
      run.totals->totals.total_bytes = enough->needed;
      // A count of zero leaves the total unset, so reports keep their own item counts instead of
      // being rewritten to zero of zero.
      if (enough->items > 0) run.totals->totals.total_items = enough->items;
    }
  }
  // Told before the first item begins. The first argument tells a known need of zero bytes from a
  // need that is not known.
  if (run.journal) run.journal->add_planned(enough != nullptr, enough ? enough->needed : 0);
  // Both destinations start out as the same folder; only an administrator attempt makes them
  // differ.
  ItemJob job{0, std::move(new_name), *folder, *folder, mode, policy, true, false};
  return run_transfer_items(run, job, items);
}

}  // namespace tw
