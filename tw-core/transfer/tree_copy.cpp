/*
 * Copies one item, a file, a link or a whole folder tree, to a destination and settles what
 * happens to entries that fail on the way. copy_item starts a copy, copy_by_kind chooses the route
 * by kind, and folders descend through copy_tree and copy_entry, which comes back to copy_by_kind
 * one level deeper. Folders at local and admin addresses are made private while they are filled,
 * and their wanted modes are only collected in the context. A failed entry goes through
 * handle_entry_failure, which asks the prompt, clears the partial copy and answers retry, skip or
 * end. The CopyContext carries the shared state: the current path, the stop flag, the checkpoint
 * and the run with its totals, limits and journal.
 */
#include "tw-core/transfer/tree_copy.hpp"

#include <algorithm>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/transfer/limits.hpp"
#include "tw-core/transfer/resume.hpp"

namespace tw {

namespace {

// The parts "a" and "b" give "a/b"; an empty path gives an empty string, which
// note_lost_attributes tests for.
std::string joined_path(const std::vector<std::string>& path) {
  std::string out;
  for (const std::string& part : path) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// Taken before each attempt at an entry, so that a retry can wind the totals back to this point.
// The copy is made under the totals' lock; without a run or totals there is nothing to wind back.
std::optional<ProgressTotals> snapshot_totals(const CopyContext& context) {
  if (context.run == nullptr || !context.run->totals) return std::nullopt;
  std::lock_guard lock(context.run->totals->mutex);
  return context.run->totals->totals;
}

// Entries inside a folder are copied at depth 1 or more, so the journal follows only an item that
// is itself the top of the copy, and only to a local path.
bool journal_follows(const CopyContext& context, int depth, const GioNode& destination) {
  return depth == 0 && context.run->journal && destination.is_local_path();
}

// Hands one byte report of a file copy to the run's sink and, while copying, to the journal; a
// checkpoint the journal could not take is the copy's failure.
NodeResult<void> report_file_progress(CopyContext& context, const GioNode& destination, bool follows,
                                      const std::string& name, const ByteProgress& progress, bool first) {
  TransferRun& run = *context.run;
  // The pause comes before the cancel test, so a cancel that arrives during the pause emits
  // nothing more. That case returns success here, because the copy learns of the cancel through
  // its own cancellable.
  wait_while_paused(run);
  if (g_cancellable_is_cancelled(context.cancellable)) return {};
  emit_progress(run, progress_detail_text(name, progress, first, run.options.speed_limit_mib));
  if (follows && progress.phase == CopyPhase::Copying) {
    std::uint64_t done = 0;
    {
      // The lock covers only the read of the total and is released before the journal is called,
      // so other users of the totals do not wait for the checkpoint.
      std::lock_guard lock(run.totals->mutex);
      done = run.totals->totals.done_bytes;
    }
    return run.journal->record_checkpoint(destination, progress.done, done, context.cancellable);
  }
  return {};
}

// The cancellable of one file's copy: cancelled with the operation's, or alone when a checkpoint
// of the file fails, which stops that copy only.
class FileCancellable {
 public:
  // When the operation is already cancelled, g_cancellable_connect runs the callback at once and
  // returns 0: own_ is then cancelled from the start and there is nothing to disconnect later.
  explicit FileCancellable(GCancellable* operation) : operation_(operation), own_(adopt(g_cancellable_new())) {
    if (operation_ != nullptr)
      forwarded_ = g_cancellable_connect(
          operation_, G_CALLBACK(+[](GCancellable*, gpointer own) { g_cancellable_cancel(G_CANCELLABLE(own)); }),
          own_.get(), nullptr);
  }
  // g_cancellable_disconnect waits for a running callback to end, and own_ is released only after
  // this body, so the callback cannot meet a released object. For the same reason the destructor
  // must not run inside that callback, where it would deadlock.
  ~FileCancellable() {
    if (forwarded_ != 0) g_cancellable_disconnect(operation_, forwarded_);
  }
  // A copied object would disconnect the same handler a second time.
  FileCancellable(const FileCancellable&) = delete;
  FileCancellable& operator=(const FileCancellable&) = delete;
  GCancellable* get() const { return own_.get(); }

 private:
  GCancellable* operation_;
  Ref<GCancellable> own_;
  gulong forwarded_ = 0;
};

// An item started by copy_item has pushed no path, so its bare name is listed; an entry in a
// folder is listed with its path, such as "sub/a.txt".
void note_lost_attributes(CopyContext& context, const std::string& name) {
  const std::string shown = joined_path(context.path);
  context.lost_attributes.push_back(shown.empty() ? name : shown);
}

// A destination that does not exist counts as cleared. Any other error in reading its state is
// returned, and nothing is removed then.
NodeResult<void> clear_destination(const GioNode& destination) {
  auto state = destination.query_state(nullptr);
  if (!state) {
    if (state.error().kind == NodeError::Kind::NotFound) return {};
    return std::unexpected(state.error());
  }
  return remove_staged_tree(destination, 0);
}

}  // namespace

// Kinds without a case of their own fall into class 5. The destination is not set here;
// ask_about_entry fills it in before asking.
ItemFailure failure_entry(std::uint8_t action, std::string_view label, std::string_view location,
                          const NodeError& error) {
  ItemFailure failure;
  failure.label = std::string(label);
  failure.uri = std::string(location);
  failure.message = error.message();
  failure.more_items = true;
  failure.transfer_flag = true;
  failure.action = action;
  failure.refusal = error.refusal;
  using K = NodeError::Kind;
  switch (error.kind) {
    case K::NotFound: failure.failure_class = 3; break;
    case K::RecoveryRequired: failure.failure_class = 7; break;
    case K::PermissionDenied: failure.failure_class = 0; break;
    case K::NoSpace: failure.failure_class = 1; break;
    case K::Busy: failure.failure_class = 2; break;
    case K::InsideSource: failure.failure_class = 4; break;
    default: failure.failure_class = 5; break;
  }
  return failure;
}

// Decides in a fixed order: failures that end the item, a device that is gone, an earlier "skip
// all", a missing prompt, and only then the question itself.
EntryAnswer ask_about_entry(EntryFailurePrompt& prompt, std::string_view entry_path,
                            std::string_view source_uri, const NodeError& failure) {
  using K = NodeError::Kind;
  // For these kinds the item ends without a question and without a line in prompt.lines.
  switch (failure.kind) {
    case K::Cancelled:
    case K::Exists:
    case K::NotMounted:
    case K::NotSupported:
    case K::ReplaceUnsupported:
    case K::RecoveryRequired:
    case K::InsideSource: return EntryAnswer::EndItem;
    default: break;
  }
  if (device_gone(prompt.device)) return EntryAnswer::EndItem;
  std::string label(entry_path);
  // With the item label "Photos" and the entry path "2020/a.jpg" the label becomes
  // "Photos/2020/a.jpg".
  if (prompt.item_label && !prompt.item_label->empty())
    label = *prompt.item_label + "/" + std::string(entry_path);
  // The flag is true when the skip was chosen, now or by an earlier "skip all", and false when the
  // entry was left out without such a choice.
  auto record = [&](bool skipped) {
    prompt.lines.emplace_back(label + ": " + failure.message(), skipped);
    prompt.failed_paths.insert(std::string(source_uri));
  };
  if (prompt.stop_asking) {
    record(true);
    return EntryAnswer::Skip;
  }
  if (!prompt.on_failure) {
    record(false);
    return EntryAnswer::Skip;
  }
  ItemFailure asked = failure_entry(prompt.action, label, source_uri, failure);
  asked.destination = prompt.destination;
  const FailureAnswer answer = prompt.on_failure(asked);
  // Once this is true, later failures return above before they reach the question, so no later
  // answer resets it here.
  prompt.stop_asking = answer == kAnswerSkipAll;
  // Answer 0 tries the entry again and leaves no line behind. Answers 1 and 2 concern more than
  // the entry, so they end the item and are handed on through item_answer.
  if (answer == 0) {
    prompt.device_gone_skip = false;
    return EntryAnswer::Retry;
  }
  if (answer == 1 || answer == 2) {
    prompt.item_answer = answer;
    prompt.device_gone_skip = false;
    return EntryAnswer::EndItem;
  }
  if (answer == kAnswerSkip || answer == kAnswerSkipAll) {
    // Remembers whether the skipped failure read like a lost device. Every other answer sets the
    // flag back to false, so it describes the latest answer only.
    prompt.device_gone_skip = is_device_gone_text(failure.message());
    record(true);
    return EntryAnswer::Skip;
  }
  if (answer == kAnswerCancel) {
    prompt.device_gone_skip = false;
    return EntryAnswer::Cancel;
  }
  // An answer outside the known values leaves the entry out, recorded as not chosen by the user.
  prompt.device_gone_skip = false;
  record(false);
  return EntryAnswer::Skip;
}

NodeResult<void> check_entry(CopyContext& context, const GioNode& source, int depth) {
  if (g_cancellable_is_cancelled(context.cancellable))
    return std::unexpected(NodeError::cancelled());
  // An entry at exactly kMaxFolderDepth is still copied. Setting stop makes handle_entry_failure
  // end the whole item as the error passes up through the parent folders, instead of asking at
  // each level.
  if (depth > kMaxFolderDepth) {
    context.stop = true;
    return std::unexpected(folder_depth_limit_error());
  }
  // Meeting the private name among the sources means the walk has reached the copy's own place
  // through an alias; going on would copy the copy into itself.
  if (context.scrubber != nullptr && source.file_name() == context.scrubber->private_name()) {
    context.stop = true;
    return std::unexpected(NodeError{
        NodeError::Kind::InsideSource,
        translate("The destination resolves inside the source through an alias. Copy stopped.")});
  }
  return {};
}

NodeResult<void> copy_item(CopyContext& context, const GioNode& source, const GioNode& destination,
                           int depth) {
  if (auto checked = check_entry(context, source, depth); !checked) return checked;
  auto state = source.query_state(context.cancellable);
  if (!state) return std::unexpected(state.error());
  // A checkpoint describes a partly copied file. If the source is now a folder or a link it cannot
  // be continued, so the remains are removed before the new kind is written in their place.
  if (context.checkpoint && state->kind != ItemKind::File) {
    context.checkpoint.reset();
    if (auto cleared = clear_destination(destination); !cleared) return cleared;
  }
  return copy_by_kind(context, source, destination, *state, depth);
}

namespace {

// The folder's children: as the pre-scan listed them while the folder is unchanged since,
// else read now.
NodeResult<std::vector<GioNode>> source_children(CopyContext& context, const GioNode& source) {
  // Only folders of local clock-stamped file systems are kept, so a path is key enough.
  if (context.run != nullptr && context.run->scanned_listings)
    if (const auto path = source.local_path())
      if (auto names = context.run->scanned_listings->take(*path)) {
        // The nodes are built from names alone, without reading the folder again. A child that has
        // vanished meanwhile fails at query_state in copy_entry and is asked about like any other
        // failure.
        std::vector<GioNode> nodes;
        nodes.reserve(names->size());
        for (const std::string& name : *names)
          nodes.emplace_back(adopt(g_file_get_child(source.file(), name.c_str())));
        return nodes;
      }
  return source.enumerate(context.cancellable);
}

}  // namespace

NodeResult<void> copy_tree(CopyContext& context, const GioNode& source, const GioNode& destination,
                           int depth) {
  auto children = source_children(context, source);
  if (!children) return std::unexpected(children.error());
  const FsLimits& limits = context.run->limits;
  // A destination with limits takes its children one after another, so the test for an existing
  // name in prepare_destination_child sees each sibling already written.
  if (context.workers >= 2 && !limits.max_file_size && !limits.windows_names &&
      limits.links_storable)
    return copy_children_parallel(context, *children, destination, depth);
  // A skipped or left-out entry returns success, so the loop goes on; an error here means that the
  // whole item ends.
  for (const GioNode& child : *children)
    if (auto copied = copy_entry(context, child, destination, depth + 1); !copied) return copied;
  return {};
}

// Each round of the loop is one full attempt. Once the name is pushed, every way out is a break,
// so that pop_back runs and context.path stays balanced for the parent.
NodeResult<void> copy_entry(CopyContext& context, const GioNode& source,
                            const GioNode& destination_folder, int depth) {
  if (auto checked = check_entry(context, source, depth); !checked) return checked;
  context.path.push_back(source.item_name());
  NodeResult<void> result;
  for (;;) {
    const std::size_t copied_length = context.copied_items ? context.copied_items->size() : 0;
    const auto snapshot = snapshot_totals(context);
    std::optional<std::string> partial_name;
    std::optional<NodeError> failure;
    // Read again on each attempt, so a retry works with the source's present kind and size.
    auto state = source.query_state(context.cancellable);
    if (!state) {
      failure = state.error();
    } else {
      auto child = prepare_destination_child(context, source, state->kind, destination_folder,
                                             partial_name);
      if (!child) {
        failure = child.error();
      } else if (!*child) {
        break;  // left out
      } else if (auto copied = copy_by_kind(context, source, **child, *state, depth); !copied) {
        failure = copied.error();
      } else {
        // A folder is added only after copy_by_kind has returned for its contents.
        if (context.copied_items) context.copied_items->push_back({source, *state});
        break;
      }
    }
    NodeError scrubbed =
        context.scrubber ? scrub_operation_error(*context.scrubber, *failure) : *failure;
    // Drops what the failed attempt recorded: with 5 records before a folder and 3 of its children
    // copied, the list goes from 8 back to 5. The list only shrinks here; the second argument is
    // the fill value that resize asks for.
    if (context.copied_items) context.copied_items->resize(copied_length, {source, {}});
    auto retry = handle_entry_failure(context, source, destination_folder, scrubbed, partial_name,
                                      snapshot);
    if (!retry) {
      result = std::unexpected(retry.error());
      break;
    }
    // False means skipped: result still holds success, so the parent folder carries on.
    if (!*retry) break;
  }
  context.path.pop_back();
  return result;
}

// Returns true to try again, false to skip, and an error to end the item. The partial copy is
// removed for the first two; ending or cancelling returns earlier and leaves it where it is.
NodeResult<bool> handle_entry_failure(CopyContext& context, const GioNode& source,
                                      const GioNode& destination_folder,
                                      const NodeError& failure,
                                      const std::optional<std::string>& partial_name,
                                      const std::optional<ProgressTotals>& snapshot) {
  // After a cancel or a stop no question is asked, and the failure goes up as it is.
  if (g_cancellable_is_cancelled(context.cancellable) || context.stop)
    return std::unexpected(failure);
  // A destination swapped under the copy ends the item with that reason, asking nothing.
  if (context.run->held_destination && !still_held(*context.run->held_destination)) {
    context.stop = true;
    return std::unexpected(destination_replaced_error());
  }
  const EntryAnswer answer = ask_about_entry(context.run->failure_prompt, joined_path(context.path),
                                             source.uri(), failure);
  if (answer == EntryAnswer::EndItem) return std::unexpected(failure);
  if (answer == EntryAnswer::Cancel) return std::unexpected(NodeError::cancelled());
  if (partial_name) {
    auto child = validate_child_name(destination_folder, *partial_name);
    if (!child) return std::unexpected(child.error());
    if (child->exists(nullptr)) {
      // Must go along with the folders: modes left in the list would name folders that no longer
      // exist.
      if (context.pending_permissions)
        forget_pending_permissions_under(*context.pending_permissions, child->uri());
      if (auto removed = remove_staged_tree(*child, 0); !removed)
        return std::unexpected(removed.error());
    }
  }
  // Only a retry winds the totals back, as its bytes will be counted again. With 100 bytes done in
  // the snapshot and 160 now, the total returns to 100; the minimum keeps a total that is already
  // lower from being raised.
  if (answer == EntryAnswer::Retry) {
    if (snapshot) {
      std::lock_guard lock(context.run->totals->mutex);
      ProgressTotals& totals = context.run->totals->totals;
      totals.done_bytes = std::min(totals.done_bytes, snapshot->done_bytes);
      totals.files_started = std::min(totals.files_started, snapshot->files_started);
      totals.in_flight_bytes = 0;
    }
    return true;
  }
  return false;
}

// Settles a failure that happened outside copy_entry's own loop. The snapshot is taken only now,
// so a retry gives back nothing counted before this call; further failures are handled inside
// copy_entry.
NodeResult<void> retry_or_skip(CopyContext& context, const GioNode& source,
                               const GioNode& destination_folder, int depth,
                               const std::optional<std::string>& partial_name,
                               NodeError failure) {
  auto retry = handle_entry_failure(context, source, destination_folder, failure, partial_name,
                                    snapshot_totals(context));
  if (!retry) return std::unexpected(retry.error());
  if (!*retry) return {};
  return copy_entry(context, source, destination_folder, depth);
}

namespace {

// The child's address as GIO writes it: a local folder's child whose name GIO leaves unescaped
// joins the folder's address as text.
std::string guarded_child_uri(CopyContext& context, const GioNode& folder, const GioNode& child,
                              std::string_view name) {
  // The address is kept per folder and compared by the GFile pointer, so a run of siblings asks
  // GIO for the folder's address only once.
  if (!context.shown_folder || context.shown_folder->folder.get() != folder.file()) {
    std::string uri = folder.uri();
    const bool local = g_file_is_native(folder.file()) && uri.starts_with("file:///");
    context.shown_folder = CopyContext::ShownFolder{share(folder.file()), std::move(uri), local};
  }
  const CopyContext::ShownFolder& shown = *context.shown_folder;
  if (!shown.local || !is_plain_child_name(name)) return child.uri();
  std::string uri;
  uri.reserve(shown.uri.size() + 1 + name.size());
  uri.append(shown.uri);
  if (!uri.ends_with('/')) uri.push_back('/');
  uri.append(name);
  return uri;
}

}  // namespace

// An empty optional means that the entry is to be left out, which is not a failure.
NodeResult<std::optional<GioNode>> prepare_destination_child(
    CopyContext& context, const GioNode& source, std::optional<ItemKind> kind,
    const GioNode& destination_folder, std::optional<std::string>& partial_name) {
  TransferRun& run = *context.run;
  auto name = destination_name(run, source, kind, context.cancellable);
  if (!name) return std::unexpected(name.error());
  if (!*name) return std::optional<GioNode>();
  auto child = validate_child_name(destination_folder, **name);
  if (!child) return std::unexpected(child.error());
  if (context.path_guard) {
    std::string shown = guarded_child_uri(context, destination_folder, *child, **name);
    // A place in the staging folder is shown where it will be published.
    if (const std::optional<std::string>& staged = context.staged_uri;
        staged && shown.size() > staged->size() && shown.starts_with(*staged) && shown[staged->size()] == '/') {
      std::string_view target = context.target_uri ? std::string_view(*context.target_uri) : std::string_view();
      while (target.ends_with('/')) target.remove_suffix(1);
      std::string published;
      published.reserve(target.size() + shown.size() - staged->size());
      published.append(target).append(shown, staged->size());
      shown = std::move(published);
    }
    // A refusal by the guard ends the whole item without a question, through stop.
    if (auto allowed = context.path_guard(shown); !allowed) {
      context.stop = true;
      return std::unexpected(allowed.error());
    }
  }
  const FsLimits& limits = run.limits;
  if ((limits.windows_names || !limits.links_storable || limits.max_file_size) &&
      child->exists(context.cancellable))
    return std::unexpected(NodeError{
        NodeError::Kind::Exists,
        translate_format("An item named “{name}” already exists. Nothing was overwritten.",
                         {{"name", child->item_name()}})});
  // Set last, once every check has passed: handle_entry_failure removes whatever bears this name,
  // so a refused entry must not name an item that this copy did not make.
  partial_name = **name;
  return std::optional<GioNode>(*child);
}

NodeResult<void> copy_by_kind(CopyContext& context, const GioNode& source,
                              const GioNode& destination, const ItemState& state, int depth) {
  switch (state.kind) {
    case ItemKind::File:
      // A file of exactly the maximum size passes; only a larger one is refused.
      if (context.run->limits.max_file_size && state.size > *context.run->limits.max_file_size)
        return std::unexpected(NodeError::failed(translate_format(
            "{name} is too large for the destination file system, which only supports files up "
            "to 4 GiB.",
            {{"name", source.item_name()}})));
      return copy_file_or_link(context, source, destination, state, depth);
    // A link goes without a state, so it is neither recorded in the journal nor streamed, and
    // always takes the native copy.
    case ItemKind::Link: return copy_file_or_link(context, source, destination, std::nullopt, depth);
    // A kind never read is no folder: taking it for one would make a folder in its place.
    case ItemKind::Other:
    case ItemKind::Unknown:
      return std::unexpected(
          NodeError::failed(translate("Sockets, devices and other special files are not copied.")));
    case ItemKind::Folder: break;
  }
  if (auto made = destination.make_directory(context.cancellable); !made) return made;
  const std::string uri = destination.uri();
  const bool local = uri.starts_with("file:") && destination.local_path().has_value();
  const bool admin = uri.starts_with("admin:");
  if (local || admin) {
    std::uint32_t mode = 0700;
    if (state.has_mode) {
      mode = state.mode;
    } else {
      // Without a mode from the source, the new folder's own mode is wanted. It has to be read
      // before make_private_folder changes it; 0700 remains when neither side reports one.
      auto own = destination.query_state(context.cancellable);
      if (!own) return std::unexpected(own.error());
      if (own->has_mode) mode = own->mode;
    }
    // Takes away write access for group and others and the special bits: 02775 becomes 0755.
    if (admin) mode &= 0755;
    // The mode is noted instead of applied, because a source folder with mode 0555 would otherwise
    // refuse its own children. The key is the folder's address, which
    // forget_pending_permissions_under relies on.
    if (context.pending_permissions)
      (*context.pending_permissions)[uri] =
          PendingMode{local ? *destination.local_path() : uri, mode, local};
    if (auto made_private = destination.make_private_folder(); !made_private)
      return std::unexpected(made_private.error());
  }
  return copy_tree(context, source, destination, depth);
}

NodeResult<void> copy_file_or_link(CopyContext& context, const GioNode& source,
                                   const GioNode& destination,
                                   const std::optional<ItemState>& state, int depth) {
  TransferRun& run = *context.run;
  const std::string name = source.item_name();
  // Taken out of the context, so it serves one attempt only; a retry or a following file starts
  // from the beginning.
  std::optional<FileCheckpoint> checkpoint = std::exchange(context.checkpoint, std::nullopt);
  const bool follows = journal_follows(context, depth, destination);
  if (follows && state) run.journal->record_file(*state, checkpoint.has_value());
  bool first = true;
  const FileCancellable cancellable(context.cancellable);
  std::optional<NodeError> checkpoint_failure;
  // The first failed checkpoint is kept and stops this file through its own cancellable; reports
  // that still arrive afterwards are ignored.
  auto sink = [&](const ByteProgress& progress) {
    if (checkpoint_failure) return;
    if (auto reported = report_file_progress(context, destination, follows, name, progress, first); !reported) {
      checkpoint_failure = reported.error();
      g_cancellable_cancel(cancellable.get());
    }
    first = false;
  };
  // The copy stopped for a failed checkpoint fails with that checkpoint's error.
  const auto ended = [&](NodeResult<void> copied) -> NodeResult<void> {
    if (checkpoint_failure) return std::unexpected(*checkpoint_failure);
    return copied;
  };
  sink({CopyPhase::Copying, 0, 0});
  // An error ends the copy and true means that the file is complete. False means that the partial
  // file could not be continued: it is cleared, recorded anew and copied in full below.
  if (depth == 0 && state && checkpoint) {
    auto resumed = resume_partial_copy(source, *state, destination, *checkpoint, run.options,
                                       cancellable.get(), sink);
    // Looked at before the result, since the cancel caused by a failed checkpoint would otherwise
    // hide the real reason.
    if (checkpoint_failure) return std::unexpected(*checkpoint_failure);
    if (!resumed) return std::unexpected(resumed.error());
    if (*resumed) return {};
    if (auto cleared = clear_destination(destination); !cleared) return cleared;
    if (follows) run.journal->record_file(*state, false);
  }
  const CopyOptions& options = run.options;
  // Verification and the speed limit need the bytes to pass through our own buffer; native_copy is
  // given neither option.
  if (state && (options.verify != CopyVerify::Off || options.speed_limit_mib != 0)) {
    CopyNotes notes;
    auto copied = ended(stream_copy_file(source, *state, destination, options, cancellable.get(), sink, &notes));
    if (copied && notes.attributes_lost) note_lost_attributes(context, name);
    return copied;
  }
  bool lost = false;
  auto copied = ended(source.native_copy(destination, cancellable.get(),
                                         [&](std::uint64_t done, std::uint64_t total) {
                                           sink({CopyPhase::Copying, done, total});
                                         },
                                         &lost));
  if (copied && lost) note_lost_attributes(context, name);
  return copied;
}

// Runs without a cancellable, so that clearing up still works after the operation was cancelled.
// The depth limit lies 2 above that of the copy.
NodeResult<void> remove_staged_tree(const GioNode& node, int depth) {
  if (depth > kMaxFolderDepth + 2) return std::unexpected(folder_depth_limit_error());
  auto state = node.query_state(nullptr);
  if (!state) return std::unexpected(state.error());
  if (node.is_local_path()) {
    const std::string path = *node.local_path();
    auto place = place_entry(path);
    if (!place) return std::unexpected(place.error());
    if (!place->folder) {
      // Not below a held folder: the walk starts from the parent's descriptor all the same.
      auto parent = open_parent_of(path);
      if (!parent) return std::unexpected(parent.error());
      place = EntryPlace{std::move(parent->first), std::move(parent->second), {}};
    }
    // Removal goes by folder descriptor and name with the identity read above, and the depth
    // already used is taken off the limit.
    return remove_tree_at(place->dir(), place->name, state->identity, kMaxFolderDepth + 2 - depth);
  }
  // Away from local paths the tree is removed by hand. The folder is made private before it is
  // listed, and its children go first, because a folder has to be empty to be deleted.
  if (state->kind == ItemKind::Folder) {
    if (auto made_private = node.make_private_folder(); !made_private)
      return std::unexpected(made_private.error());
    auto children = node.enumerate(nullptr);
    if (!children) return std::unexpected(children.error());
    for (const GioNode& child : *children)
      if (auto removed = remove_staged_tree(child, depth + 1); !removed) return removed;
  }
  return node.delete_item();
}

void forget_pending_permissions_under(PendingFolderPermissions& pending, std::string_view uri) {
  std::string key(uri);
  while (key.ends_with('/')) key.pop_back();
  std::erase_if(pending, [&](const auto& entry) {
    return entry.first == key || entry.first.starts_with(key + "/");
  });
}

}  // namespace tw
