/*
 * Creates one archive from a list of chosen items. The request is checked first (destination,
 * name, write guard, a target that is already taken), then the items are gathered and written in
 * the format the name asks for. A "file:" destination is handed to the writer as a local path;
 * other places get a private file beside the target, which is moved to its name once complete.
 * Progress is reported through one optional hook, and failures come back as an ArchiveError. The
 * asynchronous entry runs the same blocking function as a worker task.
 */
#include "tw-core/archive/create/create_job.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "tw-core/archive/create/new_archive.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

using Kind = ArchiveError::Kind;
using Failure = std::unexpected<ArchiveError>;

// The length is compared first, so the subtraction cannot wrap. Only ASCII letters are folded,
// whatever the locale.
bool ends_with_folded(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && g_ascii_strncasecmp(name.data() + name.size() - ending.size(), ending.data(),
                                                             ending.size()) == 0;
}

// Empty when GIO knows no local path for the address. A path alone does not prove a local file,
// since GIO can also give one for a mounted remote place.
std::optional<std::string> local_path_of(const std::string& uri) {
  GFile* file = g_file_new_for_uri(uri.c_str());
  char* path = g_file_get_path(file);
  g_object_unref(file);
  if (path == nullptr) return std::nullopt;
  std::string out = path;
  g_free(path);
  return out;
}


// Cancellation gets its own kind, so callers need not look inside an operation error to recognise
// it.
ArchiveError operation_failure(NodeError error) {
  if (error.kind == NodeError::Kind::Cancelled) return ArchiveError::of(Kind::Cancelled);
  return ArchiveError::from_operation(std::move(error));
}

using LeftOutResult = std::expected<std::vector<LeftOutItem>, ArchiveError>;

// The road of places without a local path: the archive is written straight into the
// destination under a private name, created new so that it never replaces anything, and moved
// to its name without replacing. What the road made there is deleted after a failure.
LeftOutResult write_through_staging(const GioNode& destination, const GioNode& target, const std::string& name,
                                    const std::function<LeftOutResult(GOutputStream*)>& write_into,
                                    GCancellable* cancellable) {
  // A failure here returns directly, because nothing has been made at the destination yet.
  auto token = archive_staging_token();
  if (!token) return Failure(std::move(token.error()));
  const std::string staging_name = ".tidewell-compress-" + *token + ".part";
  const MessageScrubber rewriter(staging_name, name);
  const GioNode staging = destination.child(staging_name);
  const auto rewritten = [&](NodeError error) { return operation_failure(scrub_operation_error(rewriter, std::move(error))); };
  // Takes over the cause and deletes the private file. The deletion is not given the cancellable,
  // so it also runs after a cancelled job. A failed deletion still counts as done when the item is
  // confirmed gone; otherwise the result carries the cause, the leftover's address and the reason
  // it stayed.
  const auto discard = [&](ArchiveError cause) -> Failure {
    auto removed = staging.delete_item();
    if (!removed && !is_confirmed_gone(staging, removed.error()))
      return Failure(ArchiveError::left_behind(Kind::CreationLeftovers, std::move(cause), staging.uri(),
                                               std::move(removed.error())));
    return Failure(std::move(cause));
  };
  GError* error = nullptr;
  // G_FILE_CREATE_NONE fails with "exists" instead of opening an item that is already there.
  Ref<GFileOutputStream> stream = adopt(g_file_create(staging.file(), G_FILE_CREATE_NONE, cancellable, &error));
  if (!stream) {
    NodeError failure = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                            ? (g_error_free(error), NodeError::cancelled())
                            : io_error_from_glib(error);
    // A private name somebody else holds is not ours to delete.
    if (failure.kind == NodeError::Kind::Exists) return Failure(rewritten(std::move(failure)));
    // Other failures are cleaned up as well, since a create that reports an error may still have
    // left an item behind.
    return discard(rewritten(std::move(failure)));
  }
  auto left_out = write_into(G_OUTPUT_STREAM(stream.get()));
  // Closed (or dropped unfinished) before the item is moved or deleted.
  stream.reset();
  if (!left_out) {
    ArchiveError cause = std::move(left_out.error());
    // Only an operation error is rewritten, as it can carry the private name; other kinds pass
    // unchanged.
    if (cause.kind == Kind::Operation && cause.operation)
      cause = rewritten(std::move(*cause.operation));
    return discard(std::move(cause));
  }
  if (auto moved = staging.move_to(target, cancellable); !moved) {
    // The name was free when the job began and was taken while the archive was being written, so
    // the answer is the same as for the early check.
    if (moved.error().kind == NodeError::Kind::Exists) return discard(ArchiveError::of(Kind::OutputExists));
    return discard(rewritten(std::move(moved.error())));
  }
  return left_out;
}

}  // namespace

ArchiveKind archive_kind_for_name(std::string_view name) {
  struct Ending {
    std::string_view text;
    ArchiveKind kind;
  };
  // No ending here is the tail of another ("a.tar.gz" does not end in ".tar"), so the order does
  // not matter. The compressed TAR endings match those of compression_for_name and should change
  // together with them.
  static constexpr Ending kEndings[] = {
      {".tar.xz", {ArchiveFormat::Tar, StreamCompression::Xz}},
      {".tar.gz", {ArchiveFormat::Tar, StreamCompression::Gzip}},
      {".tgz", {ArchiveFormat::Tar, StreamCompression::Gzip}},
      {".tar.bz2", {ArchiveFormat::Tar, StreamCompression::Bzip2}},
      {".tbz2", {ArchiveFormat::Tar, StreamCompression::Bzip2}},
      {".tar", {ArchiveFormat::Tar, StreamCompression::Plain}},
      {".7z", {ArchiveFormat::SevenZip, StreamCompression::Plain}},
  };
  for (const Ending& ending : kEndings)
    if (ends_with_folded(name, ending.text)) return ending.kind;
  // Other names, such as "a.zip" or "notes", get ArchiveKind's default values.
  return {};
}

// Gives 100 names and tests none of them: "photo.jpg" with ".zip" gives "photo.zip", "photo
// (2).zip" and so on to "photo (100).zip". Only the last ending is dropped, so "a.tar.gz" keeps
// "a.tar". A dot in first place is part of the name: ".profile" becomes ".profile.zip".
std::vector<std::string> archive_name_candidates(std::string_view base_name, std::string_view extension) {
  std::string_view stem = base_name;
  if (const std::size_t dot = base_name.rfind('.'); dot != std::string_view::npos && dot > 0)
    stem = base_name.substr(0, dot);
  std::vector<std::string> names{std::string(stem) + std::string(extension)};
  for (int n = 2; n <= 100; ++n)
    names.push_back(std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension));
  return names;
}

// Blocks until the archive is written or refused. The refusals come before the items are gathered,
// so a bad request costs no walk through them.
ArchiveCreateResult run_create_archive(const ArchiveCreateRequest& request, const ArchiveJobHooks& hooks,
                                       GCancellable* cancellable) {
  const auto progress = [&hooks](FileProgress update) {
    if (hooks.progress) hooks.progress(update);
  };
  auto destination = normalise_location(request.destination);
  if (!destination) return Failure(ArchiveError::text(destination.error()));
  auto name = validate_file_name(request.name);
  if (!name) return Failure(ArchiveError::text(name.error()));
  // The guard is asked twice: here for the folder, before the disk is touched, and below for the
  // archive's own address.
  if (auto refused = write_guard_refusal(hooks.write_guard, *destination)) return Failure(std::move(*refused));
  if (g_cancellable_is_cancelled(cancellable)) return Failure(ArchiveError::of(Kind::Cancelled));
  const auto folder = local_path_of(*destination);
  // Both parts are needed: a remote place can have a local path too, and it still takes the
  // staging road.
  const bool local = folder && destination->starts_with("file:");
  const GioNode destination_node = GioNode::from_uri(*destination);
  const GioNode target_node = destination_node.child(*name);
  std::string target;  // the local road's path
  if (local) {
    struct stat st{};
    // lstat does not follow the last component, so a link to a folder is refused as a destination.
    if (::lstat(folder->c_str(), &st) != 0) return Failure(archive_error_from_io_failure(IoError::last_os_error()));
    if (!S_ISDIR(st.st_mode)) return Failure(ArchiveError::of(Kind::DestinationNotReal));
    target = (std::filesystem::path(*folder) / *name).string();
  } else {
    // Refused by its address alone, before the place is queried.
    if (is_smb_server_address(*destination)) return Failure(ArchiveError::of(Kind::DestinationNotReal));
    auto state = destination_node.query_state(cancellable);
    if (!state) return Failure(operation_failure(std::move(state.error())));
    if (state->kind != ItemKind::Folder) return Failure(ArchiveError::of(Kind::DestinationNotReal));
  }
  const std::string target_uri = target_node.uri();
  if (auto refused = write_guard_refusal(hooks.write_guard, target_uri)) return Failure(std::move(*refused));
  struct stat taken{};
  // lstat also finds a link whose target is missing, so a dangling link counts as taken.
  if (local ? ::lstat(target.c_str(), &taken) == 0 : target_node.exists(cancellable))
    return Failure(ArchiveError::of(Kind::OutputExists));
  progress(archive_status_update(fill_placeholders(translate("Preparing {name}…"), {{"name", *name}}), 0.0));

  // Each chosen item under its own name; two of one name would make members no extraction takes.
  const ArchiveKind kind = archive_kind_for_name(*name);
  auto gathered = gather_archive_items(request.items, cancellable);
  if (!gathered) return Failure(std::move(gathered.error()));
  // The counts and the followed links are taken now, because *gathered is moved into the writer
  // below.
  const std::uint64_t entries = gathered->entries.size();
  std::vector<FollowedLink> followed = gathered->followed_outside;
  std::uint64_t files = 0;
  for (const GatheredEntry& entry : gathered->entries) files += entry.folder ? 0 : 1;

  const int default_level = kind.format == ArchiveFormat::SevenZip ? 5 : 6;
  // The cap is applied before the cast, so a huge value cannot turn negative: 12 becomes 9. With
  // no level given, 7z gets 5 and the others 6.
  const int level = request.level ? static_cast<int>(std::min<std::uint32_t>(*request.level, 9)) : default_level;
  // Before each entry and after every chunk of a file's data.
  const EntryHook announce = [&](const CreationStep& step) {
    // A folder has no bytes or file count of its own: the job's text and fraction only.
    if (step.folder) {
      // The test keeps a job of empty files from dividing by zero. With 50 of 200 bytes done the
      // fraction is 0.25.
      progress(archive_status_update(compressing_text(step), step.total_bytes == 0
                                                                 ? 0.0
                                                                 : static_cast<double>(step.bytes_done) /
                                                                       static_cast<double>(step.total_bytes)));
      return;
    }
    // The current item's bytes are added to those done before it: 300 from earlier entries and 20
    // of this one report 320.
    progress(archive_progress_update(step.bytes_done + step.item_bytes_done, step.total_bytes, step.files_done,
                                     step.files_total, compressing_text(step), step.name, step.item_bytes_done,
                                     step.size));
  };
  // Just one of the two roads runs, so *gathered is moved from once. The staging lambda captures
  // by reference, which holds because it is called before write_through_staging returns.
  auto left_out = local ? write_gathered_archive(std::move(*gathered), target, kind.format, kind.compression, level,
                                                cancellable, announce, announce)
                        : write_through_staging(destination_node, target_node, *name,
                                                [&](GOutputStream* stream) {
                                                  return write_gathered_archive(std::move(*gathered), stream,
                                                                                kind.format, kind.compression, level,
                                                                                cancellable, announce, announce);
                                                },
                                                cancellable);
  if (!left_out) return Failure(std::move(left_out.error()));
  // The full fraction is reported only after success, which on the staging road includes the move
  // to the final name.
  progress(archive_status_update(fill_placeholders(translate("Compressed {name}"), {{"name", *name}}), 1.0, files));
  return ArchiveCreateOutcome{target_uri, *name, std::move(*left_out), entries, std::move(followed)};
}

void create_archive_async(ArchiveCreateRequest request, ArchiveJobHooks hooks, Ref<GCancellable> cancellable,
                          std::move_only_function<void(ArchiveCreateResult)> done) {
  // Read before the reference is moved away, because arguments are evaluated in no fixed order.
  // The work holds only this plain pointer and relies on the task to keep the cancellable alive.
  GCancellable* shared = cancellable.get();
  run_archive_task<ArchiveCreateResult>(
      std::move(cancellable),
      [request = std::move(request), hooks = std::move(hooks), shared]() {
        return run_create_archive(request, hooks, shared);
      },
      std::move(done), [] { return ArchiveCreateResult(std::unexpected(archive_worker_fault())); });
}

}  // namespace tw
