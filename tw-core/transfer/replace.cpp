/*
 * Chooses the name an incoming item gets in a folder and puts it there, merging folders and
 * replacing files. resolve_destination_name applies the policy for taken names; install_replacing
 * then does the work, calling merge_folder for two folders, which calls it back for the children,
 * and replace_file for two files. The map of pending folder modes is passed down this recursion,
 * keyed by the URIs of the incoming folders, and loses a record when its folder is installed or
 * merged. Moves that report success are checked by verify_moved where a prior file is at stake.
 * From the moment that file is set aside, the steps ignore cancellation.
 */
#include "tw-core/transfer/replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {

namespace {

// Counted in bytes, so a name of multi-byte characters reaches the limit with fewer characters.
constexpr std::size_t kMaxNameBytes = 255;

// RecoveryRequired sets these errors apart from plain failures: something was left on disk that
// the user has to look at, and the text says where.
NodeError incomplete(std::string text) {
  return {NodeError::Kind::RecoveryRequired, std::move(text)};
}

// Moves the backup to its old place and verifies it. No cancellable is passed, so a cancelled run
// still gets its original back. When this fails, the error names the backup's URI, because the
// original may now exist only there.
NodeResult<void> restore_backup(const GioNode& backup, const GioNode& existing) {
  auto moved = backup.move_to(existing, nullptr);
  if (moved) moved = verify_moved(backup, existing);
  if (moved) return {};
  const std::string uri = backup.uri();
  const std::string error = moved.error().message();
  return std::unexpected(incomplete(translate_format(
      "Replacement failed and restoration could not be verified. Check the original at {uri} and "
      "restore it manually before retrying. {error}",
      {{"uri", uri}, {"error", error}})));
}

// Applies the pending modes of folders inside `uri`, deepest first. Only folders reached
// through folders that hold records are entered, as the copy made them; a cancel changes
// nothing more.
NodeResult<void> apply_pending_inside(PendingFolderPermissions& pending, const std::string& uri,
                                      GCancellable* cancellable) {
  // Walks up from the key's parent to just below `uri`. For `uri`/a/b/c it looks up `uri`/a/b and
  // then `uri`/a, and one missing record rejects the key; a direct child has nothing to look up
  // and passes.
  const auto reached = [&](const std::string& key) {
    for (std::size_t cut = key.rfind('/'); cut != std::string::npos && cut > uri.size(); cut = key.rfind('/', cut - 1))
      if (!pending.contains(key.substr(0, cut))) return false;
    return true;
  };
  // Collected into a list first, because the loop below erases from the map it would otherwise be
  // iterating.
  std::vector<std::pair<std::string, PendingMode>> inside;
  for (const auto& [key, mode] : pending)
    if (key.starts_with(uri + "/") && reached(key)) inside.emplace_back(key, mode);
  // A folder's key is longer than its parent's, so sorting by length puts children first. The
  // other way round, a parent's final mode could already deny the access needed to reach its
  // children.
  std::ranges::sort(inside, [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [key, mode] : inside) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
    // The record goes before the mode is set, so a folder whose mode fails is not tried a second
    // time from this map.
    pending.erase(key);
    if (mode.local) {
      auto folder = open_placed_folder(mode.where);
      if (!folder) return std::unexpected(folder.error());
      if (auto set = set_mode_where_kept(folder->get(), mode.mode); !set) return set;
    } else {
      GError* error = nullptr;
      Ref<GFile> file = adopt(g_file_new_for_uri(key.c_str()));
      // Away from local paths the special bits and the write bits of group and others are dropped:
      // 02775 becomes 0755.
      if (!g_file_set_attribute_uint32(file.get(), G_FILE_ATTRIBUTE_UNIX_MODE, mode.mode & 0755,
                                       G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error))
        return std::unexpected(io_error_from_glib(error));
    }
  }
  return {};
}

NodeError replaces_itself() {
  return NodeError::failed(translate("An item cannot replace itself."));
}

// The number of names of an item; 1 where the location does not tell.
NodeResult<std::uint64_t> link_count(const GioNode& node, GCancellable* cancellable) {
  if (node.is_local_path()) {
    struct stat status{};
    auto place = place_entry(*node.local_path());
    if (!place) return std::unexpected(place.error());
    // Looks the name up from its opened parent folder without following a link, so a symbolic link
    // reports its own count and not its target's.
    if (::fstatat(place->dir(), place->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      return std::unexpected(node_error_from_errno(errno));
    return static_cast<std::uint64_t>(status.st_nlink);
  }
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info(node.file(), G_FILE_ATTRIBUTE_UNIX_NLINK,
                                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable,
                                                &error));
  if (!info) return std::unexpected(io_error_from_glib(error));
  // With 1, one_entry treats two locations of the same identity as one entry, and the replacement
  // is refused instead of a name being deleted.
  if (!g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_UNIX_NLINK)) return 1;
  return g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_UNIX_NLINK);
}

// Empty when the item has no parent or the parent's location gives no identity; a failed query is
// an error, not an empty result.
NodeResult<std::optional<ItemIdentity>> parent_identity(const GioNode& node,
                                                        GCancellable* cancellable) {
  auto parent = node.parent();
  if (!parent) return std::optional<ItemIdentity>();
  auto state = parent->query_state(cancellable);
  if (!state) return std::unexpected(state.error());
  return state->identity;
}

// Two locations of one identity are either two names of one file (hard links: deleting one
// name loses nothing) or one entry reached by two paths (a bind mount, a linked parent folder,
// another case on a case-insensitive drive). Only two different entries of a file with more
// than one name are the first.
NodeResult<bool> one_entry(const GioNode& a, const GioNode& b, const ItemState& state,
                           GCancellable* cancellable) {
  // The number of links of a folder says nothing about other names, since folders are not
  // hard-linked like files.
  if (state.kind == ItemKind::Folder) return true;
  auto links = link_count(a, cancellable);
  if (!links) return std::unexpected(links.error());
  if (*links <= 1) return true;
  // With two or more links, different names are taken as different entries. Equal names are
  // settled by their parents: a/x and b/x are two entries if a and b have different identities.
  if (a.file_name() != b.file_name()) return false;
  auto first = parent_identity(a, cancellable);
  if (!first) return std::unexpected(first.error());
  auto second = parent_identity(b, cancellable);
  if (!second) return std::unexpected(second.error());
  // An unknown parent counts as the same one, so a doubtful case ends in a refusal and not in a
  // deletion.
  return !*first || !*second || **first == **second;
}

// Whether `existing` is `incoming` itself, seen through another path.
NodeResult<bool> is_itself_elsewhere(const GioNode& incoming, const GioNode& existing,
                                     GCancellable* cancellable) {
  auto in_state = incoming.query_state(cancellable);
  if (!in_state) return std::unexpected(in_state.error());
  // Without an identity nothing can be compared, so the answer is no, and the caller has just its
  // URI comparison to go by.
  if (!in_state->identity) return false;
  auto out_state = existing.query_state(cancellable);
  if (!out_state) return std::unexpected(out_state.error());
  if (out_state->identity != in_state->identity) return false;
  return one_entry(incoming, existing, *in_state, cancellable);
}

}  // namespace

namespace {

// Stem and extension (with its dot) of a name beside which a copy is named. Folders have no
// extension, and leading dots belong to the stem (".bashrc", "..notes.txt").
std::pair<std::string_view, std::string_view> stem_and_extension(std::string_view name, bool is_folder) {
  // Only the last dot splits: "archive.tar.gz" gives "archive.tar" and ".gz". A folder named
  // "v1.2" stays whole, so its copy is "v1.2 - Copy".
  if (is_folder) return {name, {}};
  const std::size_t first = name.find_first_not_of('.');
  const std::size_t dot = name.rfind('.');
  if (first == std::string_view::npos || dot == std::string_view::npos || dot < first) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

NodeResult<std::string> numbered_copy_name(std::string_view name, std::string_view suffix,
                                           bool is_folder) {
  // A name the rules refuse gets no numbered form either: the item fails with the reason.
  if (auto valid = validate_file_name(name); !valid) return std::unexpected(NodeError::failed(valid.error()));
  auto [stem, extension] = stem_and_extension(name, is_folder);
  // A name at the length limit still gets its copy: the stem gives up whole characters.
  while (!stem.empty() && stem.size() + suffix.size() + extension.size() > kMaxNameBytes) {
    // Steps back by one UTF-8 character, so the cut never falls inside one. A stem of 250 ASCII
    // bytes with " - Copy" (7) and ".txt" (4) makes 261, so it is cut to 244 to reach 255. When no
    // earlier character start is found, the stem becomes empty and the loop ends.
    const char* end = stem.data() + stem.size();
    const char* previous = g_utf8_find_prev_char(stem.data(), end);
    stem = stem.substr(0, previous != nullptr ? static_cast<std::size_t>(previous - stem.data()) : 0);
  }
  // The suffix and the extension are never shortened, so an extension that fills the limit by
  // itself ends here.
  if (stem.empty())
    return std::unexpected(NodeError::failed(
        translate("This file name is too long to generate a duplicate name.")));
  return std::string(stem) + std::string(suffix) + std::string(extension);
}

// The first copy of "a.txt" is "a - Copy.txt" and the second "a - Copy (2).txt"; 0 is treated like
// 1.
NodeResult<std::string> copy_name(std::string_view name, unsigned number, bool is_folder) {
  const std::string suffix = number <= 1 ? " - Copy" : " - Copy (" + std::to_string(number) + ")";
  return numbered_copy_name(name, suffix, is_folder);
}

// Returns the place to write to, or an empty optional when the item is to be left out without an
// error. The order matters: a move onto itself is settled before the existence check, which would
// otherwise find the item itself and apply the policy to it.
NodeResult<std::optional<GioNode>> resolve_destination_name(const DestinationRequest& request,
                                                            const GioNode& item,
                                                            std::string_view item_name,
                                                            bool is_folder,
                                                            GCancellable* cancellable) {
  const std::string name = request.new_name ? *request.new_name : std::string(item_name);
  auto target = validate_child_name(request.destination, name);
  if (!target) return std::unexpected(target.error());
  bool is_itself = target->uri() == item.uri();
  // The request's folder can have another URI than the run's destination, so the item is also
  // compared with the same name under the latter.
  if (!is_itself && request.run_destination.uri() != request.destination.uri())
    is_itself = request.run_destination.child(name).uri() == item.uri();
  // Just a move ends here. A copy onto itself goes on: Replace refuses it, Skip leaves it out and
  // KeepBoth gives it a numbered name.
  if (request.mode == TransferMode::Move && is_itself) return std::optional<GioNode>();
  if (!target->exists(cancellable)) return std::optional<GioNode>(*target);
  // A name given in the request is neither numbered nor allowed to replace something, whatever the
  // policy says.
  if (request.new_name)
    return std::unexpected(
        NodeError::failed(translate("The new name is taken too. Choose another name.")));
  switch (request.policy) {
    case ExistingItemPolicy::Replace: {
      if (is_itself) return std::unexpected(replaces_itself());
      // The URIs differ here, but they may still lead to one entry, for example through a linked
      // parent folder. Replacing would then destroy the item being transferred.
      auto elsewhere = is_itself_elsewhere(item, *target, cancellable);
      if (!elsewhere) return std::unexpected(elsewhere.error());
      if (*elsewhere) return std::unexpected(replaces_itself());
      return std::optional<GioNode>(*target);
    }
    case ExistingItemPolicy::Skip: return std::optional<GioNode>();
    case ExistingItemPolicy::KeepBoth: break;
  }
  auto numbered = numbered_free_name(request.destination, name, is_folder, cancellable);
  if (!numbered) return std::unexpected(numbered.error());
  return std::optional<GioNode>(*numbered);
}

NodeResult<GioNode> numbered_free_name(const GioNode& folder, std::string_view item_name,
                                       bool is_folder, GCancellable* cancellable) {
  // Shortening a long name steps through UTF-8 characters, so other bytes are refused before the
  // first candidate is built.
  if (!g_utf8_validate(item_name.data(), static_cast<gssize>(item_name.size()), nullptr))
    return std::unexpected(NodeError::failed(
        translate("This item's name is not valid UTF-8, so no duplicate name can be made. Rename "
                  "it before choosing Keep both.")));
  for (int n = 1; n <= 9999; ++n) {
    // Each candidate costs an existence check, which can be slow on a remote folder, so a cancel
    // is noticed between them.
    if (g_cancellable_is_cancelled(cancellable))
      return std::unexpected(NodeError::cancelled());
    auto candidate = copy_name(item_name, static_cast<unsigned>(n), is_folder);
    if (!candidate) return std::unexpected(candidate.error());
    auto child = validate_child_name(folder, *candidate);
    if (!child) return std::unexpected(child.error());
    if (!child->exists(cancellable)) return *child;
  }
  return std::unexpected(NodeError::failed(
      translate("Too many duplicate names. Rename the item before copying.")));
}

// Returns true when something at the destination was merged or replaced, false when the place was
// free. Success in either case means that the incoming item is gone from its old place, which
// merge_folder relies on when it deletes the emptied folder.
NodeResult<bool> install_replacing(const InstallCallbacks& callbacks, const GioNode& incoming,
                                   const GioNode& destination, PendingFolderPermissions* pending,
                                   int depth) {
  if (g_cancellable_is_cancelled(callbacks.cancellable))
    return std::unexpected(NodeError::cancelled());
  if (depth > kMaxFolderDepth) return std::unexpected(folder_depth_limit_error());
  // Asked before anything is touched, at every level of the recursion, so the callback can stop
  // the installation by returning an error.
  if (callbacks.item) {
    if (auto allowed = callbacks.item(destination.uri()); !allowed)
      return std::unexpected(allowed.error());
  }
  if (!destination.exists(callbacks.cancellable)) {
    // With a map, files also go through install_folder; having no record there, they are simply
    // moved.
    NodeResult<void> moved = pending ? install_folder(incoming, destination, pending, callbacks.cancellable)
                                     : incoming.move_to(destination, callbacks.cancellable);
    if (!moved) return std::unexpected(moved.error());
    return false;
  }
  auto in_state = incoming.query_state(callbacks.cancellable);
  if (!in_state) return std::unexpected(in_state.error());
  auto out_state = destination.query_state(callbacks.cancellable);
  if (!out_state) return std::unexpected(out_state.error());
  const bool in_folder = in_state->kind == ItemKind::Folder;
  const bool out_folder = out_state->kind == ItemKind::Folder;
  // A folder merged into itself, seen through another path, would empty it.
  if (in_folder && out_folder && in_state->identity && in_state->identity == out_state->identity)
    return std::unexpected(replaces_itself());
  NodeResult<void> done;
  if (in_folder && out_folder) {
    // The same depth is passed on; merge_folder adds one for the children, so the limit counts
    // folder levels.
    done = merge_folder(callbacks, incoming, destination, pending, depth);
  } else if (in_folder || out_folder) {
    return std::unexpected(NodeError::failed(translate(
        "A file and folder have the same name. Rename or remove one of them, then try again.")));
  } else if (in_state->kind != ItemKind::Other && out_state->kind != ItemKind::Other) {
    done = replace_file(callbacks.cancellable, incoming, destination);
  } else {
    return std::unexpected(
        NodeError::failed(translate("This item type cannot be replaced automatically.")));
  }
  if (!done) return std::unexpected(done.error());
  return true;
}

// Moves the children one by one into the existing folder. The first error ends the merge, and
// children already installed stay at the destination while the rest remain in the incoming folder.
NodeResult<void> merge_folder(const InstallCallbacks& callbacks, const GioNode& incoming,
                              const GioNode& existing, PendingFolderPermissions* pending,
                              int depth) {
  if (callbacks.folder) {
    if (auto allowed = callbacks.folder(existing.uri()); !allowed)
      return std::unexpected(allowed.error());
  }
  auto children = incoming.enumerate(callbacks.cancellable);
  if (!children) return std::unexpected(children.error());
  for (const GioNode& child : *children) {
    auto target = validate_child_name(existing, child.file_name());
    if (!target) return std::unexpected(target.error());
    if (auto installed = install_replacing(callbacks, child, *target, pending, depth + 1);
        !installed)
      return std::unexpected(installed.error());
  }
  if (auto removed = incoming.delete_item(); !removed) return removed;
  // The existing folder keeps its own mode: the incoming folder's record is dropped, not applied
  // to it.
  if (pending) pending->erase(incoming.uri());
  return {};
}

// Tries three ways in turn: dropping a second name of the same file, a direct replacing move, and,
// where that is unsupported, setting the old file aside, moving the new one in and deleting the
// old. The last way keeps the old content until the new file has been verified.
NodeResult<void> replace_file(GCancellable* cancellable, const GioNode& incoming,
                              const GioNode& existing) {
  auto in_state = incoming.query_state(cancellable);
  if (!in_state) return std::unexpected(in_state.error());
  if (in_state->identity) {
    auto out_state = existing.query_state(cancellable);
    if (!out_state) return std::unexpected(out_state.error());
    if (out_state->identity == in_state->identity) {
      // Another name of the same file: the incoming name goes, the data stays under the other.
      auto itself = one_entry(incoming, existing, *in_state, cancellable);
      if (!itself) return std::unexpected(itself.error());
      // Deleting the incoming name is right only if another name remains. If both locations are
      // one entry, it would remove the file itself.
      if (*itself) return std::unexpected(replaces_itself());
      return incoming.delete_item();
    }
  }
  // Only ReplaceUnsupported leads on to the backup way; success and other errors are returned as
  // they are.
  if (auto replaced = incoming.move_replacing(existing);
      replaced || replaced.error().kind != NodeError::Kind::ReplaceUnsupported)
    return replaced;
  auto parent = existing.parent();
  if (!parent)
    return std::unexpected(NodeError::failed(translate("Filesystem roots cannot be replaced.")));
  std::optional<GioNode> backup;
  for (int attempt = 0; attempt < 100 && !backup; ++attempt) {
    auto name = reserve_replacement_name();
    if (!name) return std::unexpected(name.error());
    auto child = validate_child_name(*parent, *name);
    if (!child) return std::unexpected(child.error());
    if (!child->exists(nullptr)) backup = *child;
  }
  if (!backup)
    return std::unexpected(
        NodeError::failed(translate("Could not reserve a temporary replacement name.")));
  // The last point at which a cancel is obeyed. The steps below pass no cancellable, since
  // stopping between them would leave the destination without its file.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  auto aside = existing.move_to(*backup, nullptr);
  if (aside) aside = verify_moved(existing, *backup);
  if (!aside) {
    // After a failed or unverified move the error alone does not tell where the original is, so
    // both places are queried.
    const NodeError e = aside.error();
    auto backup_state = backup->query_state(nullptr);
    auto existing_state = existing.query_state(nullptr);
    // Nothing at the backup name and the original still there: nothing changed, and a plain error
    // is enough.
    if (!backup_state && backup_state.error().kind == NodeError::Kind::NotFound &&
        existing_state)
      return std::unexpected(e);
    // The original did move despite the error, so it is put back before that error is returned.
    if (backup_state && !existing_state &&
        existing_state.error().kind == NodeError::Kind::NotFound) {
      if (auto restored = restore_backup(*backup, existing); !restored) return restored;
      return std::unexpected(e);
    }
    if (e.kind == NodeError::Kind::Exists) return std::unexpected(e);
    // Neither case is certain, for example because both items exist or a query failed, so nothing
    // more is moved and the user gets both locations.
    const std::string uri = existing.uri();
    const std::string backup_uri = backup->uri();
    const std::string text = e.message();
    return std::unexpected(incomplete(translate_format(
        "Replacement stopped before installation. Check {uri} and the possible recovery file at "
        "{backup} before retrying. {aside_error}",
        {{"uri", uri}, {"backup", backup_uri}, {"aside_error", text}})));
  }
  auto installed = incoming.move_to(existing, nullptr);
  if (installed) installed = verify_moved(incoming, existing);
  if (!installed) {
    // After a successful restoration the caller gets the installation's error; a failed
    // restoration takes precedence, as it tells where the original is.
    if (auto restored = restore_backup(*backup, existing); !restored) return restored;
    return installed;
  }
  // The new file is already in place here. An error from this step therefore does not mean that
  // the replacement failed, just that the old file is still beside it.
  if (auto discarded = backup->delete_item(); !discarded) {
    const std::string uri = backup->uri();
    const std::string text = discarded.error().message();
    return std::unexpected(incomplete(translate_format(
        "Replacement completed, but the prior file remains at {uri}. Remove that backup after "
        "checking the new file. {cleanup_error}",
        {{"uri", uri}, {"cleanup_error", text}})));
  }
  return {};
}

NodeResult<void> install_folder(const GioNode& incoming, const GioNode& destination,
                                PendingFolderPermissions* pending, GCancellable* cancellable) {
  const std::string uri = incoming.uri();
  std::optional<PendingMode> entry;
  if (pending) {
    if (auto found = pending->find(uri); found != pending->end()) {
      entry = found->second;
      // Taken out now, because the key is the incoming URI, which stops being valid with the move.
      // It also keeps apply_pending_inside for the folders below this one.
      pending->erase(found);
    }
  }
  if (!entry) return incoming.native_move(destination, cancellable);
  auto permissions_text = [&](const NodeError& error) {
    const std::string where = destination.uri();
    const std::string text = error.message();
    return incomplete(translate_format(
        "The copied folder exists at {uri}, but its final permissions could not be restored. "
        "{error}",
        {{"uri", where}, {"error", text}}));
  };
  if (entry->local) {
    // Opened before the move: the descriptor stays with the folder when its path changes, so the
    // final mode can be set without looking it up again.
    auto folder = open_placed_folder(entry->where);
    if (!folder) return std::unexpected(folder.error());
    const int fd = folder->get();
    NodeResult<void> steps;
    // The inner folders come before the move, as their records hold the old location.
    if (!pending->empty()) steps = apply_pending_inside(*pending, uri, cancellable);
    // Moving a folder to another parent can need write access to the folder itself. A mode of 0500
    // is raised to 0700 for the move and set back to 0500 afterwards.
    if (steps) steps = set_mode_where_kept(fd, entry->mode | 0700);
    if (steps) steps = incoming.native_move(destination, cancellable);
    // Runs after failed steps too, so a folder that was not moved does not keep the widened mode.
    auto final_mode = set_mode_where_kept(fd, entry->mode);
    if (!final_mode) {
      if (steps) return std::unexpected(permissions_text(final_mode.error()));
      return final_mode;
    }
    return steps;
  }
  if (!pending->empty()) {
    if (auto inside = apply_pending_inside(*pending, uri, cancellable); !inside) return inside;
  }
  if (auto moved = incoming.native_move(destination, cancellable); !moved) return moved;
  GError* error = nullptr;
  // Without a descriptor the mode is set at the new location after the move, with the same 0755
  // mask as for inner folders. A failure is reported as recovery work because the folder has
  // already arrived.
  if (!g_file_set_attribute_uint32(destination.file(), G_FILE_ATTRIBUTE_UNIX_MODE,
                                   entry->mode & 0755, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                   nullptr, &error))
    return std::unexpected(permissions_text(io_error_from_glib(error)));
  return {};
}

// A move counts as done when the target can be queried and the source is reported as NotFound. A
// source that still exists, or whose query fails otherwise, is an error.
NodeResult<void> verify_moved(const GioNode& from, const GioNode& to) {
  // A device shows a move in a folder only once that folder is listed again.
  const auto from_parent = from.parent();
  if (from_parent)
    if (auto listed = from_parent->prepare_listing(nullptr); !listed) return listed;
  // A rename within one folder lists that folder once.
  if (const auto to_parent = to.parent(); to_parent && (!from_parent || to_parent->uri() != from_parent->uri()))
    if (auto listed = to_parent->prepare_listing(nullptr); !listed) return listed;
  if (auto target = to.query_state(nullptr); !target) return std::unexpected(target.error());
  auto source = from.query_state(nullptr);
  if (!source && source.error().kind == NodeError::Kind::NotFound) return {};
  if (!source) return std::unexpected(source.error());
  return std::unexpected(NodeError::failed(
      translate("The backend reported success, but the incoming item was not moved. The prior "
                "file was retained.")));
}

// Unknown identities count as different. Unlike one_entry, this does not look at link counts, so
// two hard links of one file are the same item here.
NodeResult<bool> is_same_item(const GioNode& first, const GioNode& second,
                              GCancellable* cancellable) {
  auto a = first.query_state(cancellable);
  if (!a) return std::unexpected(a.error());
  auto b = second.query_state(cancellable);
  if (!b) return std::unexpected(b.error());
  return a->identity && b->identity && *a->identity == *b->identity;
}

}  // namespace tw
