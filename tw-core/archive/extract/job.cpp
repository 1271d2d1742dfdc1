/*
 * Runs an extraction from the first checks to the final report. The addresses, the destination,
 * the free folder name, the archive's plan, the passwords and the write guard are checked in turn,
 * and only then is a staging folder reserved and the plan unpacked into it. A failed unpack goes
 * through discard_staging. Errors pass through settled where a cancelled job could otherwise
 * report a side effect of its own cancelling. extract_archive_async runs the same function on a
 * worker, and summarize_archive stops after the plan.
 */
#include "tw-core/archive/extract/job.hpp"

#include <set>

#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/archive/extract/unpack.hpp"
#include "tw-core/archive/opened_archive.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

using Failure = std::unexpected<ArchiveError>;

bool is_cancelled(GCancellable* cancellable) {
  return cancellable != nullptr && g_cancellable_is_cancelled(cancellable);
}

// A failure handed on while the job is being cancelled is the cancellation.
ArchiveError settled(ArchiveError error, GCancellable* cancellable) {
  return is_cancelled(cancellable) ? ArchiveError::of(ArchiveError::Kind::Cancelled) : std::move(error);
}

std::expected<void, ArchiveError> ask_guard(const ExtractRequest& request, const std::string& uri) {
  if (auto refused = write_guard_refusal(request.write_guard, uri)) return Failure(std::move(*refused));
  return {};
}

// The node layer has its own Cancelled kind; it is mapped here so that callers need to test only
// the archive's.
ArchiveError operation_failure(NodeError error) {
  if (error.kind == NodeError::Kind::Cancelled) return ArchiveError::of(ArchiveError::Kind::Cancelled);
  return ArchiveError::from_operation(std::move(error));
}

ItemRef item_ref_of(const ExtractRequest& request, const std::string& uri) {
  return request.locations ? request.locations(uri) : ItemRef::from_uri(uri);
}

// Where the reader finds the archive: its path on this computer, else its address.
std::string archive_location(const std::string& uri) {
  return GioNode::from_uri(uri).local_path().value_or(uri);
}

// The reader takes a counted reference, so a null cancellable is replaced by a new one that
// nothing here cancels.
Ref<GCancellable> cancellable_ref(GCancellable* cancellable) {
  return cancellable != nullptr ? share(cancellable) : adopt(g_cancellable_new());
}

std::expected<OpenedArchive, ArchiveError> open_checked(const std::string& uri, GCancellable* cancellable) {
  auto opened = sniff_archive_kind(location_archive_source(), archive_location(uri), cancellable_ref(cancellable));
  if (!opened) return Failure(settled(std::move(opened.error()), cancellable));
  if (auto apart = check_members_apart(*opened); !apart) return Failure(apart.error());
  return opened;
}

void send(const ExtractRequest& request, FileProgress update) {
  if (request.progress) request.progress(update);
}

// The encrypted files open with the password before anything is written.
std::expected<void, ArchiveError> check_passwords(OpenedArchive& archive, const ExtractPlan& plan,
                                                  const std::optional<std::string>& password) {
  for (const PlanItem& item : plan.items) {
    if (item.kind != PlanItemKind::File) continue;
    const ArchiveMember& m = archive.members()[item.member_index];
    // Bit 0 marks an encrypted member; the others need no password and are not opened here.
    if ((m.flags & 0x01) == 0) continue;
    if (!password) return Failure(ArchiveError::of(ArchiveError::Kind::PasswordRequired));
    // The reader is opened only to see whether it fails, and is dropped at the end of the pass.
    auto reader = open_archive_reader(archive, item.member_index, password);
    if (!reader) return Failure(reader.error());
  }
  return {};
}

// Every location the plan writes under the new folder is asked once.
std::expected<void, ArchiveError> guard_items(const ExtractRequest& request, const ExtractPlan& plan,
                                              const ItemRef& folder, GCancellable* cancellable) {
  if (!request.write_guard) return {};
  std::set<std::string> asked;
  for (const PlanItem& item : plan.items) {
    if (is_cancelled(cancellable)) return Failure(ArchiveError::of(ArchiveError::Kind::Cancelled));
    ItemRef node = folder;
    for (const std::string_view segment : item.segments()) {
      node = node.child(segment);
      std::string uri = node.uri();
      // Items "a/b" and "a/c" ask for a, a/b and a/c: the second visit to a finds its address in
      // the set and goes on to the next segment.
      if (!asked.insert(uri).second) continue;
      if (auto allowed = ask_guard(request, uri); !allowed) return allowed;
    }
  }
  return {};
}

std::expected<ExtractPlan, ArchiveError> make_plan(const OpenedArchive& archive, const ExtractRequest& request,
                                                   GCancellable* cancellable) {
  // A selection that is present but empty plans nothing, while an absent one plans everything.
  // Only the whole plan gets the link targets; in a selection a member whose mode marks a link is
  // left out and counted.
  if (request.selection)
    return plan_selected_members(archive.members(), *request.selection, request.limits, cancellable);
  return plan_whole_archive(archive.members(), archive.link_targets(), request.limits, cancellable);
}

}  // namespace

ExtractResult extract_archive(const ExtractTarget& target, const ExtractRequest& request, GCancellable* cancellable) {
  // Both addresses are normalised first, so the guard, the queries and the outcome all work with
  // the same spelling.
  auto archive_uri = normalise_location(target.archive_uri);
  if (!archive_uri) return Failure(ArchiveError::text(archive_uri.error()));
  auto destination_uri = normalise_location(target.destination_uri);
  if (!destination_uri) return Failure(ArchiveError::text(destination_uri.error()));
  // The guard is asked before the destination is even looked at.
  if (auto allowed = ask_guard(request, *destination_uri); !allowed) return Failure(allowed.error());
  if (is_smb_server_address(*destination_uri)) return Failure(ArchiveError::of(ArchiveError::Kind::ShareNotOpen));
  // The name must pass as a file name before child() builds an address from it.
  if (auto valid = validate_file_name(target.folder_name); !valid) return Failure(ArchiveError::text(valid.error()));

  const ItemRef destination = item_ref_of(request, *destination_uri);
  auto state = query_item_state(destination, cancellable);
  if (!state) return Failure(settled(operation_failure(std::move(state.error())), cancellable));
  if (state->kind != ItemKind::Folder) return Failure(ArchiveError::of(ArchiveError::Kind::DestinationNotReal));

  const ItemRef folder = destination.child(target.folder_name);
  if (auto allowed = ask_guard(request, folder.uri()); !allowed) return Failure(allowed.error());
  // Only a name that is there is taken. One that cannot be looked at goes on to the steps that
  // make the folder, which fail with the real reason, and the folder is published by a rename
  // that never replaces anything.
  if (auto there = query_item_state(folder, cancellable); there)
    return Failure(ArchiveError::of(ArchiveError::Kind::DestinationExists));
  else if (there.error().kind == NodeError::Kind::Cancelled)
    return Failure(ArchiveError::of(ArchiveError::Kind::Cancelled));

  FileProgress checking;
  checking.kind = 0;
  checking.text = translate("Checking the archive…");
  send(request, checking);

  auto opened = open_checked(*archive_uri, cancellable);
  if (!opened) return Failure(opened.error());
  auto plan = make_plan(*opened, request, cancellable);
  if (!plan) return Failure(plan.error());
  // The plan is the first place where links are known; the first one found stops the job and is
  // named in the error.
  if (request.refuse_links)
    for (const PlanItem& item : plan->items)
      if (item.kind == PlanItemKind::Link)
        return Failure(ArchiveError::with_name(ArchiveError::Kind::LinkNeedsNewFolder, item.path));
  if (auto passwords = check_passwords(*opened, *plan, request.password); !passwords)
    return Failure(settled(std::move(passwords.error()), cancellable));
  if (auto guarded = guard_items(request, *plan, folder, cancellable); !guarded)
    return Failure(settled(std::move(guarded.error()), cancellable));
  // The last stop before the staging folder is made: the steps above only read, ask and report.
  if (is_cancelled(cancellable)) return Failure(ArchiveError::of(ArchiveError::Kind::Cancelled));

  auto staging = reserve_staging_folder(destination, target.folder_name, request.refuse_links, cancellable);
  if (!staging) return Failure(settled(std::move(staging.error()), cancellable));
  UnpackOptions options;
  options.password = request.password;
  options.limits = request.limits;
  options.progress = request.progress;
  options.file_maker = request.file_maker;
  UnpackProgress progress;
  // From here a staging folder exists, so a failure must pass through discard_staging, which takes
  // the error and gives back the one to report. On success nothing more is moved below; the
  // outcome already names the final folder.
  if (auto unpacked = unpack_plan(progress, *opened, *plan, *staging, folder, options, cancellable); !unpacked)
    return Failure(discard_staging(*staging, settled(std::move(unpacked.error()), cancellable)));

  ExtractOutcome outcome;
  outcome.folder_uri = folder.uri();
  outcome.folder_name = target.folder_name;
  outcome.archive_uri = std::move(*archive_uri);
  outcome.destination_uri = std::move(*destination_uri);
  // Only the ArchiveSummary part of the plan is copied; its items stay behind.
  static_cast<ArchiveSummary&>(outcome) = *plan;
  outcome.message = fill_placeholders(
      translate_plural("Extracted {count} file into {name}", "Extracted {count} files into {name}", plan->files),
      {{"count", std::to_string(plan->files)}, {"name", target.folder_name}});
  FileProgress last;
  last.kind = 0;
  last.text = outcome.message;
  last.fraction = 1.0;
  // A plan of folders alone has no files, so no pair of 0 of 0 is sent; the fraction of 1.0 still
  // marks the end.
  if (plan->files != 0) last.items = std::pair{plan->files, plan->files};
  last.run_total = plan->total_bytes;
  last.overall = plan->total_bytes;
  send(request, last);
  return outcome;
}

void extract_archive_async(ExtractTarget target, ExtractRequest request, Ref<GCancellable> cancellable,
                           std::move_only_function<void(ExtractResult)> done) {
  // Read before cancellable is moved into the call: the order in which arguments are evaluated is
  // not fixed, so reading it there could find it empty.
  GCancellable* raw = cancellable.get();
  run_archive_task<ExtractResult>(
      std::move(cancellable),
      [target = std::move(target), request = std::move(request), keep = share(raw)] {
        return extract_archive(target, request, keep.get());
      },
      std::move(done), [] { return ExtractResult(Failure(archive_worker_fault())); });
}

// Of the request only the limits count here: selection, password, guard and refuse_links are not
// consulted, so an encrypted member is counted without a password being asked for.
std::expected<ArchiveSummary, ArchiveError> summarize_archive(const ExtractRequest& request,
                                                              const std::string& archive_uri,
                                                              GCancellable* cancellable) {
  auto normal = normalise_location(archive_uri);
  if (!normal) return Failure(ArchiveError::text(normal.error()));
  auto opened = open_checked(*normal, cancellable);
  if (!opened) return Failure(opened.error());
  auto plan = plan_whole_archive(opened->members(), opened->link_targets(), request.limits, cancellable);
  if (!plan) return Failure(plan.error());
  return static_cast<const ArchiveSummary&>(*plan);
}

}  // namespace tw
