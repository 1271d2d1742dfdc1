/*
 * Copies an item under a private staging name in the destination folder and installs it at its
 * target only once the copy is complete. publish_staged_copy runs run_staged_copy, which takes
 * over an interrupted run's staging folder or prepares a new place, copies into it and ends in
 * publish. StagingGuard is the shared record of what is on disk: it is filled in as things are
 * made, so that after a failure the caller can still tell what was staged. Where the run holds the
 * destination folder open, identities are compared again before publishing, so a folder swapped
 * meanwhile is noticed. Error texts pass through a scrubber that knows the private names.
 */
#include "tw-core/transfer/staged_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/transfer/journal.hpp"
#include "tw-core/transfer/limits.hpp"

namespace tw {

namespace {

std::string last_uri_segment(const std::string& uri) {
  const auto slash = uri.rfind('/');
  return slash == std::string::npos ? uri : uri.substr(slash + 1);
}

// A staging folder left by an interrupted run of this transfer, when it is still there.
std::optional<GioNode> taken_over_staging(const StagedCopyRequest& request,
                                          NodeResult<void>& failure) {
  // An empty result means a new staging folder is to be used. `failure` is set only on
  // cancellation, so the caller has to check it as well as the result.
  TransferRun& run = *request.run;
  // Only one item can take over the folder; once it is claimed, the others stage afresh.
  if (!run.resume || run.resume->claimed.load()) return std::nullopt;
  // Nothing is resumed on MTP devices, in-device copies included.
  if (request.destination_folder.is_mtp()) return std::nullopt;
  if (journal_item_key(request.source.uri()) != run.resume_item) return std::nullopt;
  const GioNode folder = GioNode::from_uri(run.resume->staging_uri);
  // The URI comes from the resume record, so the folder must be a direct child of this destination
  // and carry a staging name before it is reused.
  auto parent = folder.parent();
  if (!parent || !parent->equals(request.destination_folder) ||
      !is_transfer_staging_name(folder.file_name()))
    return std::nullopt;
  auto state = folder.query_state(run.cancellable);
  if (!state) {
    if (state.error().kind == NodeError::Kind::Cancelled)
      failure = std::unexpected(state.error());
    return std::nullopt;
  }
  if (state->kind != ItemKind::Folder) return std::nullopt;
  return folder;
}

// Whether `name` in the held folder is `identity`, and the folder's path still leads there.
bool held_entry_is(const HeldFolder& held, const std::string& name, const ItemIdentity& identity) {
  // The lookup goes through the open descriptor and does not follow links, so a link put in the
  // entry's place shows its own identity and does not match. still_held then covers the path to
  // the folder itself.
  struct stat status{};
  return ::fstatat(held.fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         identity_of(status) == identity && still_held(held);
}

// Makes the private staging folder inside the held destination and gives its identity.
NodeResult<ItemIdentity> make_held_staging(const HeldFolder& held, const std::string& name) {
  // mkdirat fails when the name exists, even as a dangling link, so success means the folder was
  // made here.
  if (::mkdirat(held.fd.get(), name.c_str(), 0700) != 0)
    return std::unexpected(node_error_from_errno(errno));
  // This error remains when none of the branches below sets another, that is, when the entry just
  // made no longer matches under its name.
  NodeResult<ItemIdentity> made = std::unexpected(destination_replaced_error());
  if (auto folder = open_folder_at(held.fd.get(), name, std::nullopt); !folder) {
    made = std::unexpected(folder.error());
  } else if (struct stat status{}; ::fstat(folder->get(), &status) != 0) {
    // The umask can take bits from 0700 and a parent's set-group-ID bit can be inherited, so the
    // mode is set again only when it differs.
    made = std::unexpected(node_error_from_errno(errno));
  } else if (auto kept = (status.st_mode & 07777) == 0700 ? NodeResult<void>{} : set_mode_where_kept(folder->get(), 0700);
             !kept) {
    made = std::unexpected(kept.error());
  } else if (held_entry_is(held, name, identity_of(status))) {
    made = identity_of(status);
  }
  // Still empty: only the folder just made can go.
  if (!made) (void)::unlinkat(held.fd.get(), name.c_str(), AT_REMOVEDIR);
  return made;
}

// A device that cannot move between its folders cannot finish a copy within itself.
NodeError device_move_refusal(NodeError error, bool in_device) {
  // Only a NotSupported error from a copy within the device is reworded; all others keep their
  // kind and text.
  if (!in_device || error.kind != NodeError::Kind::NotSupported) return error;
  return NodeError::failed(translate(
      "This device cannot move items between folders, so a copy within the device cannot be "
      "finished. Nothing was published. Copy the item to this computer first, then copy it back "
      "to the device."));
}

// Moves the finished copy to its target. The result is true when an existing item was replaced,
// and false on the plain install path.
NodeResult<bool> publish(const StagedCopyRequest& request, StagingGuard& guard,
                         PendingFolderPermissions& pending, bool in_device) {
  TransferRun& run = *request.run;
  if (g_cancellable_is_cancelled(run.cancellable))
    return std::unexpected(NodeError::cancelled());
  if (!guard.staged || !guard.staged_node)
    return std::unexpected(
        NodeError::failed(translate("The copy was not staged. Nothing was published.")));
  // The copy may have taken long, so the staging folder is checked again just before its content
  // is moved out.
  if (const HeldFolder* held = held_destination_for(run, request.destination_folder);
      held && guard.staging_folder && guard.staging_identity &&
      !held_entry_is(*held, guard.staging_folder->file_name(), *guard.staging_identity))
    return std::unexpected(destination_replaced_error());
  // Identities are gathered before the install, because afterwards the staged item no longer lies
  // at its staging place. When replacing, a folder already at the target counts too.
  std::vector<ItemIdentity> publication;
  if (auto staged = guard.staged_node->query_state(run.cancellable); staged && staged->identity)
    publication.push_back(*staged->identity);
  if (request.replace_existing) {
    if (auto existing = request.target.query_state(run.cancellable);
        existing && existing->kind == ItemKind::Folder && existing->identity)
      publication.push_back(*existing->identity);
  }
  bool replaced = false;
  if (request.replace_existing) {
    auto installed = install_replacing({run.cancellable, request.path_guard, request.merge_guard},
                                       *guard.staged_node, request.target, &pending, 0);
    if (!installed) return std::unexpected(device_move_refusal(installed.error(), in_device));
    replaced = *installed;
  } else {
    if (auto installed = install_folder(*guard.staged_node, request.target, &pending,
                                        run.cancellable);
        !installed)
      return std::unexpected(device_move_refusal(installed.error(), in_device));
  }
  // Recorded only after the install succeeded, so a failed one leaves no publication in the guard.
  guard.publication = std::move(publication);
  if (guard.on_mtp) {
    if (auto checked = verify_moved(*guard.staged_node, request.target); !checked) {
      const std::string uri = request.target.uri();
      const std::string error = checked.error().message();
      return std::unexpected(NodeError::failed(translate_format(
          "The device reported success, but the copy could not be verified at {uri}. {error}",
          {{"uri", uri}, {"error", error}})));
    }
    // Without a staging folder the moved item was all that was staged, so the whole guard is
    // reset, publication included. A copy within the device still has its staging folder, and the
    // guard keeps it.
    if (!guard.staging_folder) guard.clear();
  }
  return replaced;
}

// Chooses one of three routes: straight under the staging name on MTP, into a new staging folder,
// or into one taken over. The scrubber is handed out through a parameter so that the caller can
// use it when this fails.
NodeResult<bool> run_staged_copy(const StagedCopyRequest& request, StagingGuard& guard,
                                 std::optional<MessageScrubber>& scrubber) {
  TransferRun& run = *request.run;
  NodeResult<void> takeover_failure;
  std::optional<GioNode> taken = taken_over_staging(request, takeover_failure);
  if (!takeover_failure) return std::unexpected(takeover_failure.error());
  std::string staging_name;
  if (taken) {
    staging_name = taken->file_name();
  } else {
    auto reserved = reserve_private_staging_name();
    if (!reserved) return std::unexpected(reserved.error());
    staging_name = *reserved;
  }
  const GioNode staging = request.destination_folder.child(staging_name);
  guard.on_mtp = request.destination_folder.is_mtp();
  const bool folder_source = request.source_kind == ItemKind::Folder;
  // The device copies a file onto itself and keeps the source's name for the copy.
  const bool in_device =
      !folder_source && request.source.same_mtp_device(request.destination_folder);
  // These are the names below the staging name that could show up in an error. A copy within the
  // device can carry the source's name first and the target's after confirm_device_placement, so
  // both are listed.
  std::vector<std::string> private_names;
  if (in_device) {
    private_names.push_back(last_uri_segment(staging.child(request.source.file_name()).uri()));
    private_names.push_back(last_uri_segment(staging.child(request.target.file_name()).uri()));
  } else if (!guard.on_mtp) {
    private_names.push_back(last_uri_segment(staging.child(kPayloadName).uri()));
  }
  scrubber.emplace(staging_name, request.target.item_name(), std::move(private_names));
  PendingFolderPermissions pending;

  // The context points to the scrubber, the pending permissions and the run, so it must not
  // outlive this call.
  CopyContext context;
  context.path_guard = request.path_guard;
  context.cancellable = run.cancellable;
  context.scrubber = &*scrubber;
  context.pending_permissions = &pending;
  context.run = &run;
  context.copied_items = request.copied_items;

  auto staging_folder = validate_child_name(request.destination_folder, staging_name);
  if (!staging_folder) return std::unexpected(staging_folder.error());
  // The staged item is the payload inside the staging folder, except within a device, where it has
  // the source's own name.
  auto staged = validate_child_name(
      *staging_folder, in_device ? std::string_view(request.source.file_name()) : kPayloadName);
  if (!staged) return std::unexpected(staged.error());
  // Both ends are given to the path guard's context; on MTP without in-device copying, the staging
  // name itself is the top of the copy.
  if (context.path_guard) {
    context.staged_uri = (guard.on_mtp && !in_device ? *staging_folder : *staged).uri();
    context.target_uri = request.target.uri();
  }

  if (guard.on_mtp && !in_device) {
    // No staging folder on these devices: the copy itself carries the staging name.
    if (staging_folder->exists(run.cancellable))
      return std::unexpected(NodeError::failed(
          translate("Could not reserve a private staging name. Nothing was changed.")));
    if (folder_source) {
      if (auto made = staging_folder->make_directory(run.cancellable); !made)
        return std::unexpected(made.error());
      // Set once the folder exists and before the tree is filled, so a copy that stops halfway is
      // still on record.
      guard.staged = true;
      guard.staged_node = *staging_folder;
      if (auto copied = copy_tree(context, request.source, *staging_folder, 0); !copied)
        return std::unexpected(copied.error());
    } else {
      // Set before the copy starts, since a file copy that fails can leave part of the file under
      // the staging name.
      guard.staged = true;
      guard.staged_node = *staging_folder;
      if (auto copied = copy_item(context, request.source, *staging_folder, 0); !copied) {
        // Exists means that something else holds the name. The guard is cleared so that this item
        // is not taken for the transfer's own.
        if (copied.error().kind == NodeError::Kind::Exists) guard.clear();
        return std::unexpected(copied.error());
      }
    }
  } else if (!taken) {
    // In a held destination the folder is made through the descriptor and its identity comes back
    // at once; otherwise it is made by path and its identity comes from make_private_folder below.
    const HeldFolder* held = held_destination_for(run, request.destination_folder);
    NodeResult<std::optional<ItemIdentity>> identity;
    if (held) {
      auto made = make_held_staging(*held, staging_name);
      if (!made) return std::unexpected(made.error());
      identity = std::optional<ItemIdentity>(*made);
    } else if (auto made = staging_folder->make_directory(run.cancellable); !made) {
      return std::unexpected(made.error());
    }
    // The guard is filled before make_private_folder can fail, so the new folder is not forgotten
    // on that return.
    guard.staged = true;
    guard.staging_folder = *staging_folder;
    guard.staged_node = *staged;
    if (!held) identity = staging_folder->make_private_folder();
    if (!identity) return std::unexpected(identity.error());
    guard.staging_identity = *identity;
    // Several workers help only with a tree; a single file gets one.
    context.workers =
        folder_source ? worker_count(run.options, request.source, request.destination_folder) : 1;
    // The journal learns of the staging folder before copying starts, so an interruption during
    // the copy leaves a record of where it lies.
    if (run.journal) run.journal->set_staging(*staging_folder, guard.staging_identity);
    if (auto copied = copy_item(context, request.source, *staged, 0); !copied)
      return std::unexpected(copied.error());
    if (in_device) {
      if (auto placed = confirm_device_placement(request, guard); !placed)
        return std::unexpected(placed.error());
    }
  } else {
    // The name alone does not prove that this is the interrupted run's folder. Its identity is
    // compared with the entry in the held destination and with the recorded one, if there is one,
    // before anything in it is touched.
    auto identity = staging_folder->make_private_folder();
    if (!identity) return std::unexpected(identity.error());
    if (const HeldFolder* held = held_destination_for(run, request.destination_folder);
        held && (!*identity || !held_entry_is(*held, staging_name, **identity)))
      return std::unexpected(destination_replaced_error());
    if (run.resume->staging_identity && *identity != run.resume->staging_identity)
      return std::unexpected(NodeError::failed(
          translate("The staging folder of the interrupted copy was replaced, so it was not "
                    "used. Nothing was published.")));
    // Claimed only after the checks have passed and before the copy, so no later item takes the
    // same folder.
    run.resume->claimed.store(true);
    guard.staged = true;
    guard.staging_folder = *staging_folder;
    guard.staged_node = *staged;
    guard.staging_identity = *identity;
    if (run.journal) run.journal->set_staging(*staging_folder, guard.staging_identity);
    // A checkpoint is an offset within one file, so a folder starts without one.
    if (request.source_kind == ItemKind::File) context.checkpoint = run.resume->checkpoint;
    context.workers =
        folder_source ? worker_count(run.options, request.source, request.destination_folder) : 1;
    // With no checkpoint to continue from, what the earlier run left in the payload's place is
    // removed first. NotFound is fine here: that run stopped before creating it.
    if (!context.checkpoint) {
      auto state = staged->query_state(nullptr);
      if (state) {
        if (auto removed = remove_staged_tree(*staged, 0); !removed)
          return std::unexpected(removed.error());
      } else if (state.error().kind != NodeError::Kind::NotFound) {
        return std::unexpected(state.error());
      }
    }
    if (auto copied = copy_item(context, request.source, *staged, 0); !copied)
      return std::unexpected(copied.error());
  }
  // Lost attributes do not fail the copy; they become one notice per name, added before
  // publishing.
  if (!context.lost_attributes.empty()) {
    for (const std::string& name : context.lost_attributes)
      run.notices.push_back(translate_format(
          "{name}: its permissions or other attributes, such as colour tags, could not be kept.",
          {{"name", name}}));
  }
  return publish(request, guard, pending, in_device);
}

}  // namespace

// Checks that the device put the copy where it was asked to, then gives it the target's name while
// it is still private. For a source "a.jpg" copied as "b.jpg", the staged "a.jpg" is renamed to
// "b.jpg"; with equal names nothing is moved.
NodeResult<void> confirm_device_placement(const StagedCopyRequest& request, StagingGuard& guard) {
  if (!guard.staging_folder) return {};
  GCancellable* cancellable = request.run->cancellable;
  if (!guard.staged_node || !guard.staged_node->exists(cancellable))
    return std::unexpected(NodeError::failed(translate(
        "The device did not place the copy in its private staging folder. Nothing was published.")));
  const std::string name = request.target.file_name();
  if (name == request.source.file_name()) return {};
  auto renamed = validate_child_name(*guard.staging_folder, name);
  if (!renamed) return std::unexpected(renamed.error());
  if (auto moved = guard.staged_node->move_to(*renamed, cancellable); !moved)
    return std::unexpected(moved.error());
  // publish installs from this node, so it has to follow the rename.
  guard.staged_node = *renamed;
  return {};
}

NodeResult<bool> publish_staged_copy(const StagedCopyRequest& request, StagingGuard& guard) {
  std::optional<MessageScrubber> scrubber;
  // Declared out here so that it lasts through both the copy and the publishing, and only when
  // this folder is the run's held destination.
  std::optional<HeldWrites> writes;
  if (held_destination_for(*request.run, request.destination_folder))
    writes.emplace(request.run->held_destination);
  auto result = run_staged_copy(request, guard, scrubber);
  if (result) return result;
  // When the held folder was swapped, that is reported in place of whatever error it led to. A
  // cancellation stays a cancellation.
  if (const HeldFolder* held = held_destination_for(*request.run, request.destination_folder);
      held && result.error().kind != NodeError::Kind::Cancelled && !still_held(*held))
    return std::unexpected(destination_replaced_error());
  // The scrubber is empty when the failure came before a staging name was settled; the error is
  // then returned as it is.
  if (scrubber) return std::unexpected(scrub_operation_error(*scrubber, result.error()));
  return result;
}

}  // namespace tw
