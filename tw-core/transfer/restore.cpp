/*
 * Puts Recycle Bin items back: at their original place, in another folder, beside an item that
 * took their name, or over it. Single restores end in move_back for a local path and in move_out
 * otherwise; gio_move and copy_out take over where a plain rename cannot do the job. A taken name
 * comes back as an Exists error, which restore_all_body collects in the outcome instead of
 * reporting as a failure, and restore_answers_body later acts on the answers given for such
 * conflicts. One RestoreOutcome travels through these steps and gathers the results. A second
 * route, find_bin_entries followed by restore_bin_entries, starts from original paths and looks up
 * the matching bin items first.
 */
#include "tw-core/transfer/restore.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/recycle_bin_watch/recycle_bin_watch.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/original_folder.hpp"
#include "tw-core/transfer/replace.hpp"

namespace tw {
namespace {

// The attributes that original_path, shown_name and the deletion date check in find_bin_entries
// read from a GFileInfo. GIO fills in just what was asked for, so a helper that reads a further
// attribute needs it added here.
constexpr const char* kItemFacts =
    "standard::name,standard::display-name,standard::type,trash::orig-path,trash::deletion-date";

FileOpError other(std::string text) {
  return FileOpError::other(std::move(text));
}

std::string uri_of(GFile* file) {
  gchar* uri = g_file_get_uri(file);
  std::string s = uri ? uri : "";
  g_free(uri);
  return s;
}

std::optional<std::string> local_path_of(GFile* file) {
  gchar* path = g_file_get_path(file);
  if (path == nullptr) return std::nullopt;
  std::string s = path;
  g_free(path);
  return s;
}

bool cancelled(const OperationContext& context) {
  return context.cancelled();
}

// Asks about a single target. Without a write guard nothing is refused, so an empty result means
// either that no guard is set or that the guard let the target pass.
std::optional<FileOpError> guard_refusal(const OperationContext& context, GFile* target) {
  if (!context.write_guard) return std::nullopt;
  if (auto refusal = (*context.write_guard)(uri_of(target))) return FileOpError::from_node_error(*refusal);
  return std::nullopt;
}

// The item's whole tree goes back in one step: each of its places under the target is shown to
// the guard first, and a part that cannot be read, so cannot be checked, keeps it in the bin.
std::optional<FileOpError> tree_guard_refusal(const OperationContext& context, GFile* item,
                                              GFile* target) {
  // Without a guard the walk would have nothing to ask, so the tree is not read at all.
  if (!context.write_guard) return std::nullopt;
  const auto guard = context.write_guard;
  const TreeWalker walker{[guard](const std::string& uri) -> NodeResult<void> {
                            if (auto refusal = (*guard)(uri)) return std::unexpected(*refusal);
                            return {};
                          },
                          context.cancellable.get(), false, true};
  // The walk pairs the item's tree with the target's, so the guard sees the future URIs and not
  // those in the bin. Any error of the walk, not just the guard's own refusal, comes back as a
  // refusal and stops the restore before anything has moved.
  if (auto walked = walk_folder_tree(walker, GioNode(share(item)), std::nullopt,
                                     GioNode(share(target)));
      !walked)
    return FileOpError::from_node_error(walked.error());
  return std::nullopt;
}

// True when the item itself can be queried; a symbolic link counts even if it points nowhere,
// because it is not followed. False does not prove that the name is free: a cancelled query or a
// denied one gives false as well, so callers check for cancellation separately.
bool state_readable(GFile* file, GCancellable* cancellable) {
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, nullptr);
  if (info == nullptr) return false;
  g_object_unref(info);
  return true;
}

std::string exists_text(std::string_view name, bool original_folder) {
  return translate_format(
      original_folder
          ? "An item named “{name}” already exists in its original folder. It was left in the "
            "Recycle Bin."
          : "An item named “{name}” already exists here. It was left in the Recycle Bin.",
      {{"name", name}});
}

// A bin item whose target is on another drive: copied there through the transfer engine, and
// removed from the bin (with its record) only once the copy is complete.
RestoreResult copy_out(GFile* item, GFile* target, const OperationContext& context,
                       const std::string& taken_text) {
  // The transfer engine takes a folder and a name instead of a full target, so the target is split
  // here. A root has no parent and cannot be a target.
  const Ref<GFile> parent = adopt(g_file_get_parent(target));
  GLibPtr<char> name{g_file_get_basename(target)};
  if (!parent || !name) return std::unexpected(other(translate("This name cannot be used here.")));
  TransferRun run = transfer_run_from_context(context);
  auto copied = transfer_item_under_name(run, TransferMode::Copy, uri_of(parent.get()), uri_of(item), name.get());
  if (!copied) return std::unexpected(FileOpError::from_node_error(copied.error()));
  // Read in this order: a cancel wins over failures, a failure over an empty result. A run without
  // cancel, failure or pair copied nothing, and the query of the target then tells a taken name
  // from an unexplained stop.
  if (copied->report.cancelled) return std::unexpected(FileOpError::cancelled());
  if (!copied->report.failures.empty()) return std::unexpected(other(copied->report.failures.front()));
  if (copied->report.pairs.empty()) {
    if (state_readable(target, context.cancellable.get()))
      return std::unexpected(FileOpError{FileOpError::Kind::Exists, taken_text});
    return std::unexpected(
        other(translate("The file operation stopped unexpectedly. Check the folder before trying again.")));
  }
  // The place the engine reports, and not the target passed in, is what the caller gets back and
  // what the error text below names.
  const std::string restored = copied->report.pairs.front().second;
  GError* error = nullptr;
  // The bin item goes last, so a failure up to here leaves it in the bin. If the removal itself
  // fails, both copies exist, and the message names the new one so that the user can compare
  // before deleting.
  if (!g_file_delete(item, context.cancellable.get(), &error)) {
    const std::string text = system_error_from_glib(error).text();
    g_clear_error(&error);
    return std::unexpected(other(translate_format(
        "The item was copied to {uri}, but the original could not be removed. Check the copy, "
        "then delete the original. {error}",
        {{"uri", restored}, {"error", text}})));
  }
  return restored;
}

// Moves a bin item through GIO onto a target that was free; another drive's target is copied.
RestoreResult gio_move(GFile* item, GFile* target, const OperationContext& context,
                       const std::string& taken_text) {
  GError* error = nullptr;
  // There is no overwrite flag, so GIO answers EXISTS for a taken target. With the fallback
  // switched off, GIO does not copy and delete on its own when a rename is impossible; it fails,
  // and the branch for NOT_SUPPORTED and WOULD_RECURSE hands the work to copy_out, which reports
  // through the transfer engine.
  if (!g_file_move(item, target,
                   GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_NO_FALLBACK_FOR_MOVE),
                   context.cancellable.get(), nullptr, nullptr, &error)) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) {
      g_clear_error(&error);
      return std::unexpected(FileOpError{FileOpError::Kind::Exists, taken_text});
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_RECURSE)) {
      g_clear_error(&error);
      return copy_out(item, target, context, taken_text);
    }
    return std::unexpected(FileOpError::from_gio(error));
  }
  return uri_of(target);
}

// Moves a bin item onto a free target, making the target's folder first.
RestoreResult move_out(GFile* item, GFile* target, const OperationContext& context,
                       const std::string& taken_text) {
  GCancellable* c = context.cancellable.get();
  // Asked before the parent folder is made, so a refused restore leaves no new empty folders
  // behind.
  if (auto refusal = tree_guard_refusal(context, item, target)) return std::unexpected(*refusal);
  if (state_readable(target, c)) {
    if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
    return std::unexpected(FileOpError{FileOpError::Kind::Exists, taken_text});
  }
  // A cancelled query in state_readable looks like a free name. Without this check a cancelled
  // restore would go on to create folders.
  if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
  if (const Ref<GFile> parent = adopt(g_file_get_parent(target))) {
    GError* error = nullptr;
    if (!g_file_make_directory_with_parents(parent.get(), c, &error)) {
      // GIO reports EXISTS when the folder is already there, which is the usual case and no error
      // here.
      if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) {
        g_clear_error(&error);
      } else {
        return std::unexpected(FileOpError::from_gio(error));
      }
    }
  }
  return gio_move(item, target, context, taken_text);
}

// Where a bin item of a local trash directory is kept: its file in "files" and its record.
struct StoredItem {
  Ref<GFile> file;
  std::string path;
  Ref<GFile> info_file;
};

std::optional<StoredItem> stored_item(GFileInfo* info) {
  const char* stored_uri =
      g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI);
  if (stored_uri == nullptr) return std::nullopt;
  Ref<GFile> stored = adopt(g_file_new_for_uri(stored_uri));
  auto stored_path = local_path_of(stored.get());
  if (!stored_path) return std::nullopt;
  const Ref<GFile> files = adopt(g_file_get_parent(stored.get()));
  gchar* base = g_file_get_basename(stored.get());
  const std::string base_name = base ? base : "";
  g_free(base);
  gchar* files_name = files ? g_file_get_basename(files.get()) : nullptr;
  const bool in_files = files_name != nullptr && std::string_view(files_name) == "files";
  g_free(files_name);
  const Ref<GFile> bin = files ? adopt(g_file_get_parent(files.get())) : Ref<GFile>();
  if (base_name.empty() || !g_utf8_validate(base_name.c_str(), -1, nullptr) || !in_files || !bin)
    return std::nullopt;
  return StoredItem{std::move(stored), std::move(*stored_path), trash_info_file(bin.get(), base_name)};
}

// Keeps two outcomes apart: an error means that the item could not be queried, while a value
// holding nothing means that it was queried but is not a file of a local trash directory. Callers
// have to test both levels.
std::expected<std::optional<StoredItem>, FileOpError> query_stored_item(GFile* item,
                                                                        GCancellable* c) {
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info(item, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI,
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, c, &error);
  if (info == nullptr) return std::unexpected(FileOpError::from_gio(error));
  const Ref<GFileInfo> held = adopt(info);
  return stored_item(info);
}

// The root already ends in a slash, so it is dropped first: "/" and "a" give "/a", while "/home/u"
// and "a" give "/home/u/a".
std::string joined(const std::string& folder, const std::string& name) {
  return (folder == "/" ? "" : folder) + "/" + name;
}

// A bin item put back at a local path of its original place. The folder is opened from the
// root without following anyone else's link, and the item's stored file is renamed into that
// descriptor: GIO would resolve every link on the path again, wherever it now leads.
RestoreResult move_back(GFile* item, const std::string& target_path,
                        const OperationContext& context, const std::string& taken_text) {
  GCancellable* c = context.cancellable.get();
  const Ref<GFile> target = adopt(g_file_new_for_path(target_path.c_str()));
  const auto slash = target_path.rfind('/');
  const std::string name = slash == std::string::npos ? "" : target_path.substr(slash + 1);
  // The rename below needs an absolute path and a plain last component. A path such as
  // "/home/u/docs/" leaves an empty name, and "." or ".." would name a folder instead of an entry
  // in it, so these go through GIO.
  if (target_path.empty() || target_path.front() != '/' || name.empty() || name == "." ||
      name == "..")
    return move_out(item, target.get(), context, taken_text);
  if (auto refusal = tree_guard_refusal(context, item, target.get()))
    return std::unexpected(*refusal);
  if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
  // The folder part ends before the last slash, but keeps at least one character: "/home/u/a.txt"
  // has its slash at 7 and gives "/home/u", while "/a.txt" has it at 0 and gives "/" instead of an
  // empty path.
  auto folder = open_original_folder(target_path.substr(0, std::max<std::size_t>(slash, 1)),
                                     path_file_name(target_path), true, c);
  if (!folder) return std::unexpected(folder.error());
  struct stat taken {};
  // Looks through the open descriptor, so it tests the very folder that the rename will write to.
  // A symbolic link with this name counts as taken, wherever it points.
  const auto name_taken = [&] {
    return ::fstatat(folder->fd.get(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0;
  };
  if (name_taken()) {
    if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
    return std::unexpected(FileOpError{FileOpError::Kind::Exists, taken_text});
  }
  // Built from the path of the folder that was opened, for the two routes below that need a GFile
  // and cannot use the descriptor.
  const Ref<GFile> placed = adopt(g_file_new_for_path(joined(folder->path, name).c_str()));
  auto stored = query_stored_item(item, c);
  if (!stored) return std::unexpected(stored.error());
  // Not kept as a file of a local trash directory: GIO moves it to the folder as found.
  if (!*stored) return gio_move(item, placed.get(), context, taken_text);
  const StoredItem& from = **stored;
  // The name was free a moment ago, but something may have appeared since. RENAME_NOREPLACE lets
  // the kernel decide in the same step, so a newcomer gives EEXIST and is not overwritten.
  int moved = ::renameat2(AT_FDCWD, from.path.c_str(), folder->fd.get(), name.c_str(),
                          RENAME_NOREPLACE);
  if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the exclusive rename: checked just before, as GIO does.
    if (name_taken()) return std::unexpected(FileOpError{FileOpError::Kind::Exists, taken_text});
    moved = ::renameat(AT_FDCWD, from.path.c_str(), folder->fd.get(), name.c_str());
  }
  if (moved != 0) {
    const int error = errno;
    if (error == EEXIST) return std::unexpected(FileOpError{FileOpError::Kind::Exists, taken_text});
    // A rename cannot cross file systems, for example from a bin in the home folder to a place on
    // another mount, so the item is copied and then removed from the bin.
    if (error == EXDEV) return copy_out(item, placed.get(), context, taken_text);
    return std::unexpected(FileOpError::from_io(IoError::from_errno(error)));
  }
  // The record goes after the rename, so a failed move leaves the item listed with its original
  // path. The result is ignored: the item is back in place even if its record cannot be removed.
  g_file_delete(from.info_file.get(), nullptr, nullptr);
  return uri_of(target.get());
}

std::expected<Ref<GFileInfo>, FileOpError> item_facts(GFile* item, GCancellable* c) {
  GError* error = nullptr;
  GFileInfo* info =
      g_file_query_info(item, kItemFacts, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, c, &error);
  if (info == nullptr) return std::unexpected(FileOpError::from_gio(error));
  return adopt(info);
}

// The path is read as a byte string because file names need not be valid UTF-8. A missing and an
// empty attribute both count as no recorded place.
std::optional<std::string> original_path(GFileInfo* info) {
  const char* orig = g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_TRASH_ORIG_PATH);
  if (orig == nullptr || *orig == '\0') return std::nullopt;
  return std::string(orig);
}

std::string shown_name(GFileInfo* info) {
  const char* d = g_file_info_get_display_name(info);
  return d ? d : path_display_text(g_file_info_get_name(info));
}

// The label of a bin item: the last component of where it came from, or its name.
std::string query_entry_for_uri(std::string_view uri) {
  const Ref<GFile> file = adopt(g_file_new_for_uri(std::string(uri).c_str()));
  // Queried without a cancellable, so a label can still be found after the operation was
  // cancelled. If the query fails, the name is taken from the URI, and at worst the URI itself
  // serves as the label.
  if (auto facts = item_facts(file.get(), nullptr)) {
    if (auto orig = original_path(facts->get())) return path_file_name(*orig);
    return shown_name(facts->get());
  }
  gchar* base = g_file_get_basename(file.get());
  std::string name = base ? path_display_text(base) : std::string(uri);
  g_free(base);
  return name;
}

void add_once(std::vector<std::string>& list, const std::string& value) {
  if (std::ranges::find(list, value) == list.end()) list.push_back(value);
}

// The restored item as it came back: its undo tells the user's later work from it.
void note_made(OperationReport& report, const std::string& uri) {
  if (auto made = read_made_item(uri)) report.made.push_back(std::move(*made));
}

// The record of a restore that put an item in place of another.
void record_replacement(RestoreOutcome& outcome, const TransferEntry& entry,
                        const std::string& target, bool restored_here_before) {
  // When the item replaced was itself restored earlier in this outcome, its pair is dropped and
  // the target is not added to replaced again. This must happen before the new pair is added,
  // since both pairs have the same target and the new one would be erased too.
  if (restored_here_before) {
    std::erase_if(outcome.pairs, [&](const auto& pair) { return pair.second == target; });
  } else {
    add_once(outcome.replaced, target);
  }
  outcome.report.settled.push_back(entry.source);
  outcome.pairs.emplace_back(entry.source, target);
  add_once(outcome.result_items, target);
  note_made(outcome.report, target);
}

}  // namespace

std::expected<Ref<GFile>, FileOpError> recycle_bin_item_file(std::string_view uri) {
  Ref<GFile> file = adopt(g_file_new_for_uri(std::string(uri).c_str()));
  const Ref<GFile> parent = adopt(g_file_get_parent(file.get()));
  const Ref<GFile> root = adopt(g_file_new_for_uri("trash:///"));
  if (!parent || !g_file_equal(parent.get(), root.get()) ||
      !g_file_has_uri_scheme(file.get(), "trash"))
    return std::unexpected(
        other(translate("Only whole items in the Recycle Bin can be restored or deleted there.")));
  return file;
}

// Cuts the last component and makes it fit for display: "/home/u/docs/" gives "docs", and "/" has
// no component after its slash, so the whole path is returned. Because the text has gone through
// path_display_text it may differ from the bytes on disk; move_back cuts its file name from the
// path itself for that reason.
std::string path_file_name(std::string_view path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const auto slash = p.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return path_display_text(std::string(last.empty() ? path : last));
}

// Follows the trash layout of the desktop standard: the record lies in "info" beside "files" and
// has the stored name, not the original one, plus ".trashinfo".
Ref<GFile> trash_info_file(GFile* bin_folder, std::string_view name) {
  const Ref<GFile> info = adopt(g_file_get_child(bin_folder, "info"));
  return adopt(g_file_get_child(info.get(), (std::string(name) + ".trashinfo").c_str()));
}

RestoreResult restore_move(GFile* item, std::string_view original,
                           const OperationContext& context) {
  return move_back(item, std::string(original), context, exists_text(path_file_name(original), true));
}

// For a target chosen by the caller. A local target takes the same rename through an opened folder
// as an original place does; one without a local path can be reached through GIO alone.
RestoreResult restore_move_as(GFile* item, GFile* target, const OperationContext& context,
                              std::string_view name) {
  if (const auto path = local_path_of(target))
    return move_back(item, *path, context, exists_text(name, true));
  return move_out(item, target, context, exists_text(name, true));
}

RestoreResult restore_to_original_location(std::string_view item_uri,
                                           const OperationContext& context) {
  if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
  auto item = recycle_bin_item_file(item_uri);
  if (!item) return std::unexpected(item.error());
  auto facts = item_facts(item->get(), context.cancellable.get());
  if (!facts) return std::unexpected(facts.error());
  if (auto orig = original_path(facts->get())) return restore_move(item->get(), *orig, context);
  return std::unexpected(
      other(translate_format("The Recycle Bin does not record where “{name}” came from.",
                             {{"name", shown_name(facts->get())}})));
}

// An empty destination means the original place. Otherwise the item goes into the destination
// folder under the last component of its original path, because the name in the bin may have been
// changed to keep it unique there.
RestoreResult restore_item(std::string_view item_uri, std::string_view destination,
                           const OperationContext& context) {
  if (destination.empty()) return restore_to_original_location(item_uri, context);
  if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
  auto item = recycle_bin_item_file(item_uri);
  if (!item) return std::unexpected(item.error());
  auto facts = item_facts(item->get(), context.cancellable.get());
  if (!facts) return std::unexpected(facts.error());
  const auto orig = original_path(facts->get());
  const std::string name = orig ? path_file_name(*orig) : shown_name(facts->get());
  const Ref<GFile> folder = adopt(g_file_new_for_uri(std::string(destination).c_str()));
  // The item's own folder, named as a destination (as the window's restore and a drop on that
  // folder name it), is the original place: reached without anyone else's link as well.
  if (orig) {
    const Ref<GFile> back = adopt(g_file_new_for_path(orig->c_str()));
    const Ref<GFile> own = adopt(g_file_get_parent(back.get()));
    const auto back_path = local_path_of(back.get());
    if (own && back_path && g_file_equal(own.get(), folder.get()))
      return move_back(item->get(), *back_path, context, exists_text(name, false));
  }
  // GIO returns null when the display name cannot be turned into a file name for this folder,
  // hence the check that follows.
  const Ref<GFile> target =
      adopt(g_file_get_child_for_display_name(folder.get(), name.c_str(), nullptr));
  if (!target) return std::unexpected(other(translate("This name cannot be used here.")));
  return move_out(item->get(), target.get(), context, exists_text(name, false));
}

// Restores the item beside the existing one under the first free number. The name is built from
// the existing item, while the incoming item decides whether the number goes before an extension
// or at the end. If report.txt and "report (2).txt" are there, the file comes back as "report
// (3).txt".
RestoreResult restore_keeping_both(const TransferEntry& entry, const NameConflict& conflict,
                                   const OperationContext& context) {
  auto item = recycle_bin_item_file(entry.source);
  if (!item) return std::unexpected(item.error());
  const Ref<GFile> existing = adopt(g_file_new_for_uri(conflict.existing_uri.c_str()));
  const Ref<GFile> parent = adopt(g_file_get_parent(existing.get()));
  if (!parent)
    return std::unexpected(other(
        translate("The item’s original place is a root, so there is no folder to keep both in.")));
  const auto path = local_path_of(existing.get());
  const std::string base = path ? path_file_name(*path) : conflict_name(conflict);
  for (int n = 2; n <= 9999; ++n) {
    // Checked in each round, because a cancelled query would make the next candidate look free.
    if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
    auto candidate =
        numbered_copy_name(base, " (" + std::to_string(n) + ")", conflict.incoming.is_folder);
    if (!candidate) return std::unexpected(other(candidate.error().sentence));
    const Ref<GFile> target = adopt(g_file_get_child(parent.get(), candidate->c_str()));
    // If the move itself then finds the name taken, its Exists error is returned to the caller;
    // the loop does not go on to the next number.
    if (!state_readable(target.get(), context.cancellable.get()))
      return restore_move_as(item->get(), target.get(), context, *candidate);
  }
  return std::unexpected(
      other(translate("Too many numbered names. Rename the item before keeping both.")));
}

// Puts the stored file directly in place of the target, without sending the target to the bin. The
// item must have a stored file, since the replacing move works on that file and not on the trash
// URI. The guard and cancellation are both checked before the target is touched.
RestoreResult restore_over_original(const TransferEntry& entry, GFile* target,
                                    const OperationContext& context) {
  if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
  auto item = recycle_bin_item_file(entry.source);
  if (!item) return std::unexpected(item.error());
  auto stored = query_stored_item(item->get(), context.cancellable.get());
  if (!stored) return std::unexpected(stored.error());
  if (!*stored)
    return std::unexpected(
        other(translate("The Recycle Bin does not keep this item as a file on this computer, so it "
                        "cannot replace another file. It was left in the Recycle Bin.")));
  if (auto refusal = tree_guard_refusal(context, (*stored)->file.get(), target))
    return std::unexpected(*refusal);
  if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
  // The item replaced is reached as the restore itself is, never through another user's link.
  Ref<GFile> replaced = share(target);
  if (const auto path = local_path_of(target)) {
    const auto slash = path->rfind('/');
    const std::string name = path->substr(slash + 1);
    if (slash != std::string::npos && !name.empty()) {
      auto folder = open_original_folder(path->substr(0, std::max<std::size_t>(slash, 1)),
                                         path_file_name(*path), false, context.cancellable.get());
      if (!folder) return std::unexpected(folder.error());
      // From here on the target is addressed through the path of the opened folder. A target
      // without a local path, or without a name after its last slash, stays as it was given.
      replaced = adopt(g_file_new_for_path(joined(folder->path, name).c_str()));
    }
  }
  const GioNode stored_node((*stored)->file);
  const GioNode target_node(replaced);
  auto same = is_same_item(stored_node, target_node, context.cancellable.get());
  // If both names already lead to the same item, the target holds the content and just the stored
  // name has to go. If the comparison itself fails, the replacing move is tried and reports its
  // own error.
  NodeResult<void> placed =
      (same && *same) ? stored_node.delete_item() : stored_node.move_replacing(target_node);
  if (!placed) return std::unexpected(FileOpError::from_node_error(placed.error()));
  // Last, so that a failed replacement leaves the record in place and the item can still be
  // restored.
  g_file_delete((*stored)->info_file.get(), nullptr, nullptr);
  return uri_of(target);
}

// Lists the bin and maps each original path to the newest item recycled from it at or after since,
// in Unix seconds. The result holds every such path, not just the wanted ones, and wanted paths
// that were not found are simply absent; the caller has to notice them.
std::expected<BinEntries, FileOpError> find_bin_entries(std::span<const std::string> original_paths,
                                                       std::int64_t since,
                                                       const OperationContext& context) {
  if (cancelled(context)) return std::unexpected(FileOpError::cancelled());
  ensure_recycle_bin_watch();
  BinEntries found;
  for (int waits = 0;; ++waits) {
    const Ref<GFile> root = adopt(g_file_new_for_uri("trash:///"));
    GError* error = nullptr;
    GFileEnumerator* children =
        g_file_enumerate_children(root.get(), kItemFacts, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                  context.cancellable.get(), &error);
    if (children == nullptr) return std::unexpected(FileOpError::from_gio(error));
    std::map<std::string, std::pair<std::int64_t, std::string>> index;
    for (;;) {
      GFileInfo* info = nullptr;
      GFile* child = nullptr;
      // The info and the child belong to the enumerator and are not released here. The end of the
      // listing is a successful call that leaves info null.
      if (!g_file_enumerator_iterate(children, &info, &child, context.cancellable.get(), &error)) {
        g_object_unref(children);
        return std::unexpected(FileOpError::from_gio(error));
      }
      if (info == nullptr) break;
      const auto orig = original_path(info);
      GDateTime* deleted = g_file_info_get_deletion_date(info);
      if (!orig || deleted == nullptr) continue;
      const std::int64_t when = g_date_time_to_unix(deleted);
      g_date_time_unref(deleted);
      if (when < since) continue;
      auto& slot = index[*orig];
      // Several items can share an original path. With deletions at 100 and 160 the one from 160
      // stays, in whatever order they are listed; at equal times the one listed later wins, as the
      // dates are compared in whole seconds.
      if (slot.second.empty() || when >= slot.first) slot = {when, uri_of(child)};
    }
    g_object_unref(children);
    // Each pass starts afresh, so an item that left the bin between two listings is not kept from
    // an earlier one.
    found.clear();
    for (auto& [path, entry] : index) found[path] = entry.second;
    const bool all = std::ranges::all_of(original_paths,
                                         [&](const std::string& p) { return found.contains(p); });
    // At most five listings with four pauses of 250 ms between them, so a path that never shows up
    // costs about one second. With no wanted paths the first listing is enough.
    if (all || waits == 4) break;
    // A bin item may show up in the listing a moment after it was recycled.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return found;
}

OperationReport restore_bin_entries(const BinEntries& found,
                                    std::span<const std::string> original_paths,
                                    const OperationContext& context) {
  OperationReport report;
  FailurePrompt prompt(context.on_failure, 1);
  for (std::size_t i = 0; i < original_paths.size(); ++i) {
    const std::string& wanted = original_paths[i];
    const FailureItem item{path_file_name(wanted), wanted, i + 1 < original_paths.size()};
    // The lookup is inside the retried step, but it reads the same found map each time. A retry
    // can therefore overcome a failed move, while a path absent from the map stays absent.
    const auto restored = retry_step<std::string>(prompt, report, item, [&]() -> RestoreResult {
      const auto it = found.find(wanted);
      if (it == found.end())
        return std::unexpected(FileOpError{FileOpError::Kind::NotFound,
                                           translate("It is no longer in the Recycle Bin.")});
      auto file = recycle_bin_item_file(it->second);
      if (!file) return std::unexpected(file.error());
      return restore_move(file->get(), wanted, context);
    });
    if (restored) {
      // Here settled takes the URI of the restored item; record_restored puts the bin item's URI
      // there. Code that reads the list must know which route filled it.
      report.settled.push_back(*restored);
      note_made(report, *restored);
    }
    if (report.cancelled) break;
  }
  // The stored files were moved past the bin's back end, which is made to forget them.
  if (!report.settled.empty()) forget_removed_bin_items();
  return report;
}

std::expected<OperationReport, FileOpError> restore_trashed_items(
    std::span<const std::string> original_paths, std::int64_t since,
    const OperationContext& context) {
  auto found = find_bin_entries(original_paths, since, context);
  if (!found) return std::unexpected(found.error());
  return restore_bin_entries(*found, original_paths, context);
}

// An empty result stands for an item that was skipped or failed, and leaves the outcome as it is.
// Otherwise all the lists grow together, so pairs always links the bin URI to the place it went
// to.
void record_restored(RestoreOutcome& outcome, std::string_view item_uri,
                     const std::optional<std::string>& result) {
  if (!result) return;
  outcome.report.settled.emplace_back(item_uri);
  outcome.pairs.emplace_back(std::string(item_uri), *result);
  outcome.result_items.push_back(*result);
  note_made(outcome.report, *result);
}

// Splits the conflicting entries, those of kind 2, into one plan per destination, in order of
// first appearance. If conflicts 0 and 2 go to folder A and conflict 1 to folder B, A's plan has
// its own conflicts 0 and 1 with indices {0, 2}, and B's has conflict 0 with indices {1}. The
// indices lead from a group's conflict back to the one in the full plan.
std::vector<RestoreGroup> plan_recycle_bin_restore(const TransferPlan& plan) {
  std::vector<RestoreGroup> groups;
  for (const TransferEntry& entry : plan.entries) {
    if (entry.kind != 2) continue;
    auto group = std::ranges::find_if(
        groups, [&](const RestoreGroup& g) { return g.plan.destination == entry.destination; });
    if (group == groups.end()) {
      groups.push_back({});
      // push_back may move the groups to new storage, so the iterator is taken again after it.
      group = groups.end() - 1;
      group->plan.destination = entry.destination;
      group->plan.mode = plan.mode;
    }
    TransferEntry renumbered = entry;
    // The number is the size before the conflict is appended, which is the position it takes a few
    // lines below. The two steps must stay in this order for one entry.
    renumbered.conflict = group->plan.conflicts.size();
    group->plan.sources.push_back(entry.source);
    group->plan.entries.push_back(std::move(renumbered));
    group->plan.conflicts.push_back(plan.conflicts.at(entry.conflict));
    group->indices.push_back(entry.conflict);
  }
  return groups;
}

// Restores the entries of kind 0 and leaves those of kind 2 for the answers. The outcome is passed
// in and returned, so results from before are kept and extended.
RestoreOutcome restore_all_body(const OperationContext& context, const TransferPlan& plan,
                                RestoreOutcome outcome, bool skip_all) {
  FailurePrompt prompt(context.on_failure, 1, skip_all);
  const bool has_conflicts =
      std::ranges::any_of(plan.entries, [](const TransferEntry& e) { return e.kind == 2; });
  std::vector<const TransferEntry*> plain;
  for (const TransferEntry& e : plan.entries)
    if (e.kind == 0) plain.push_back(&e);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const TransferEntry& entry = *plain[i];
    // The last field says whether more work follows: either another plain entry or a conflict that
    // still waits for its answer.
    const FailureItem item{query_entry_for_uri(entry.source), entry.source,
                           i + 1 < plain.size() || has_conflicts};
    bool taken = false;
    const auto restored =
        retry_step<std::string>(prompt, outcome.report, item, [&]() -> RestoreResult {
          auto r = restore_item(entry.source, entry.destination, context);
          if (!r && r.error().kind == FileOpError::Kind::Exists) {
            // Not a failure: the window asks about it as a conflict.
            taken = true;
            // An empty string counts as success for retry_step, so it neither asks nor records a
            // failure. The taken flag then keeps this placeholder from being recorded as a
            // restored place.
            return std::string();
          }
          return r;
        });
    if (taken) {
      outcome.taken.push_back(entry.source);
    } else {
      record_restored(outcome, entry.source, restored);
    }
    if (outcome.report.cancelled) break;
  }
  return outcome;
}

void restore_all_worker(
    const OperationContext& context, TransferPlan plan, RestoreOutcome outcome, bool skip_all,
    std::move_only_function<void(std::expected<RestoreOutcome, FileOpError>)> done) {
  run_worker<RestoreOutcome>(
      context,
      [plan = std::move(plan), outcome = std::move(outcome),
       skip_all](OperationContext& clone) mutable -> std::expected<RestoreOutcome, FileOpError> {
        // The outcome is moved out of the lambda's capture, which needs mutable and allows the
        // body to run once. It works on the context passed in by run_worker, not on the caller's.
        return restore_all_body(clone, plan, std::move(outcome), skip_all);
      },
      std::move(done));
}

// Carries out the answers in two passes: all KeepBoth entries first, then the Replace entries.
// Skipped entries are not touched and stay in the bin. A cancel sets the flag in the report and
// returns what was done so far, so finished restores remain recorded.
RestoreOutcome restore_answers_body(const OperationContext& context, const TransferPlan& plan,
                                    std::span<const ConflictAnswer> answers, RestoreOutcome outcome,
                                    bool skip_all) {
  if (outcome.report.cancelled) return outcome;
  FailurePrompt prompt(context.on_failure, 1, skip_all);
  const auto answer_of = [&](const TransferEntry& e) {
    // An entry without an answer, as when the list is shorter than the conflicts, is treated as
    // Skip, so nothing is replaced without a Replace answer.
    return e.conflict < answers.size() ? answers[e.conflict] : ConflictAnswer::Skip;
  };
  for (const TransferEntry& entry : plan.entries) {
    if (entry.kind != 2 || answer_of(entry) != ConflictAnswer::KeepBoth) continue;
    if (cancelled(context)) {
      outcome.report.cancelled = true;
      return outcome;
    }
    const NameConflict& conflict = plan.conflicts.at(entry.conflict);
    const FailureItem item{conflict_name(conflict), entry.source, true};
    const auto restored = retry_step<std::string>(prompt, outcome.report, item, [&] {
      return restore_keeping_both(entry, conflict, context);
    });
    record_restored(outcome, entry.source, restored);
    if (outcome.report.cancelled) return outcome;
  }
  for (const TransferEntry& entry : plan.entries) {
    if (entry.kind != 2 || answer_of(entry) != ConflictAnswer::Replace) continue;
    const NameConflict& conflict = plan.conflicts.at(entry.conflict);
    // Of several items answered Replace for one existing item only the last is carried out.
    const bool superseded = std::ranges::any_of(plan.entries, [&](const TransferEntry& other) {
      return other.kind == 2 && other.conflict > entry.conflict &&
             answer_of(other) == ConflictAnswer::Replace &&
             plan.conflicts.at(other.conflict).existing_uri == conflict.existing_uri;
    });
    if (superseded) continue;
    if (cancelled(context)) {
      outcome.report.cancelled = true;
      return outcome;
    }
    restore_to_original_folder(entry, conflict, context, outcome, prompt);
    if (outcome.report.cancelled) return outcome;
  }
  return outcome;
}

// Decides anew what the Replace answer means now, as the existing item may have changed since the
// question. If it is gone, the item is simply restored; a file may be replaced directly when the
// context asks for deletion; anything else is first sent to the bin, and put back if the restore
// then fails.
void restore_to_original_folder(const TransferEntry& entry, const NameConflict& conflict,
                                const OperationContext& context, RestoreOutcome& outcome,
                                FailurePrompt& prompt) {
  const std::string label = conflict_name(conflict);
  const FailureItem item{label, entry.source, true};
  const Ref<GFile> existing = adopt(g_file_new_for_uri(conflict.existing_uri.c_str()));
  GCancellable* c = context.cancellable.get();
  if (!state_readable(existing.get(), c)) {
    const auto restored = retry_step<std::string>(prompt, outcome.report, item, [&] {
      return restore_item(entry.source, entry.destination, context);
    });
    record_restored(outcome, entry.source, restored);
    return;
  }
  const auto path = local_path_of(existing.get());
  // True when the item in the way came from an earlier restore in this same outcome. Local paths
  // are compared instead of URIs, so two spellings of one path still match.
  const bool restored_before = path && std::ranges::any_of(outcome.pairs, [&](const auto& pair) {
                                 const Ref<GFile> dest =
                                     adopt(g_file_new_for_uri(pair.second.c_str()));
                                 return local_path_of(dest.get()) == path;
                               });
  const GFileType type =
      g_file_query_file_type(existing.get(), G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, c);
  const bool facts_read = type != G_FILE_TYPE_UNKNOWN;
  const bool existing_is_folder = type == G_FILE_TYPE_DIRECTORY;
  // The item there now must be of the same kind as the one the user was asked about and as the
  // incoming one. A file that has since become a folder fails the first comparison, so the old
  // answer is not applied to it.
  const bool same_kind = facts_read && existing_is_folder == conflict.existing.is_folder &&
                         existing_is_folder == conflict.incoming.is_folder;
  const std::string target_uri = uri_of(existing.get());
  if (facts_read && context.delete_replaced && same_kind && !conflict.incoming.is_folder && path) {
    const auto restored = retry_step<std::string>(prompt, outcome.report, item, [&] {
      return restore_over_original(entry, existing.get(), context);
    });
    if (restored) record_replacement(outcome, entry, target_uri, restored_before);
    return;
  }
  const auto trashable = GioNode(existing).query_can_trash(c);
  // Past this point the existing item is sent to the bin, so it needs a local path, by which it
  // can be found there again, and a location that supports the bin. Otherwise nothing is moved and
  // the refusal is recorded.
  if (!path || !facts_read || !same_kind || !trashable || !*trashable) {
    prompt.record_result(
        outcome.report, item,
        other(translate_format("The item named “{name}” in its original folder cannot be "
                               "replaced. It was left in the Recycle Bin.",
                               {{"name", label}})));
    return;
  }
  if (auto refusal = guard_refusal(context, existing.get())) {
    prompt.record_result(outcome.report, item, *refusal);
    return;
  }
  // Reached through another user's link, their item would go to this user's bin, and then
  // neither item could go back there.
  if (const auto slash = path->rfind('/'); slash != std::string::npos) {
    auto reached = open_original_folder(path->substr(0, std::max<std::size_t>(slash, 1)),
                                        path_file_name(*path), false, c);
    if (!reached) {
      prompt.record_result(outcome.report, item, reached.error());
      return;
    }
  }
  // Taken before the item is recycled, in whole seconds like the deletion dates. It lets the
  // put-back below ignore older bin items that came from the same path.
  const std::int64_t since = std::max<std::int64_t>(0, g_get_real_time() / G_USEC_PER_SEC);
  TransferRun run = transfer_run_from_context(context);
  auto recycled = transfer_items(run, {TransferMode::Recycle, ExistingItemPolicy::Skip, ""},
                                 {conflict.existing_uri});
  if (!recycled) {
    prompt.record_result(outcome.report, item, FileOpError::from_node_error(recycled.error()));
    return;
  }
  // A report without failures is not enough: the name must really be free. The query runs without
  // the cancellable, because a cancelled query would look just like a missing item.
  const bool went = recycled->report.failures.empty() && !state_readable(existing.get(), nullptr);
  if (went) {
    auto restored = restore_item(entry.source, entry.destination, context);
    if (restored) {
      outcome.report.settled.push_back(entry.source);
      outcome.pairs.emplace_back(entry.source, *restored);
      add_once(outcome.result_items, *restored);
      note_made(outcome.report, *restored);
    } else {
      item_error_message(outcome.report, label, restored.error(), kAnswerNotAsked);
      // A fresh context with just the guard carried over. The caller's cancellable is left out, so
      // cancelling the restore does not also stop the existing item from being put back.
      OperationContext put_back;
      put_back.write_guard = context.write_guard;
      const std::string wanted = *path;
      auto back = restore_trashed_items(std::span(&wanted, 1), since, put_back);
      // The existing item could not be returned either, so both items are now in the bin. The line
      // is added to the failures and also to the leftovers, naming the file the user has to
      // restore by hand.
      if (!back || !back->failures.empty()) {
        const std::string line =
            GioNode::from_uri(conflict.existing_uri).item_name() + ": " +
            translate("The file it was to replace is in the Recycle Bin. Restore it from there.");
        outcome.report.failures.push_back(line);
        outcome.report.leftovers.push_back(line);
      }
    }
    if (restored_before) {
      std::erase_if(outcome.pairs, [&](const auto& pair) { return pair.second == target_uri; });
    } else {
      outcome.recycled_for_replace.push_back(*path);
    }
  }
  merge_reports(outcome.report, recycled->report);
  if (context.on_failure)
    report_new_failures(*context.on_failure, 1, outcome.report, outcome.reported_failures);
}

}  // namespace tw
