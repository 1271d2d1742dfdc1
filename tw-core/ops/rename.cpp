/*
 * Renames one item within its folder and words the failures for the user. rename_item checks the
 * name, the location and the write guard before anything is touched, then leaves the work to
 * rename_in_place. That picks between a direct move and a detour through a staging name, and both
 * end in move_once, which refuses a taken name. Errors travel back up with their kind intact; only
 * the sentence changes, so callers can still branch on the kind.
 */
#include "tw-core/ops/rename.hpp"

#include <gio/gio.h>

#include <array>
#include <cstring>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/transfer/leftovers.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {

namespace {

// The size check must come first: without it the start of the tail would lie before the name.
bool ends_with_ascii_nocase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return g_ascii_strncasecmp(name.data() + (name.size() - suffix.size()), suffix.data(),
                             suffix.size()) == 0;
}

// Full Unicode lower-casing; none for bytes that are not UTF-8.
std::optional<std::string> lower_case(std::string_view name) {
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return std::nullopt;
  gchar* lowered = g_utf8_strdown(name.data(), static_cast<gssize>(name.size()));
  std::string text(lowered);
  g_free(lowered);
  return text;
}

// Whether another entry of the folder than `old_name` has the lower-cased `lowered` as its
// lower-cased name. A folder that cannot be listed counts as holding one: the direct rename,
// which never replaces, is the safe road then.
bool other_item_with_lower_name(const GioNode& folder, std::string_view old_name,
                                const std::string& lowered, GCancellable* cancellable) {
  auto children = list_children(folder.file(), G_FILE_ATTRIBUTE_STANDARD_NAME, cancellable);
  if (!children) return true;
  for (const ListedChild& child : *children) {
    const char* name = g_file_info_get_name(child.info.get());
    // The item itself is skipped by its exact name. Otherwise it would match its own lower-cased
    // form and the staging route would never be taken.
    if (name == nullptr || old_name == name) continue;
    // A name that is not UTF-8 has no lower-cased form and so matches nothing.
    if (lower_case(name) == lowered) return true;
  }
  return false;
}

// Tries a plain move first. Only a "not supported" answer for an item without a local path leads
// to the display-name call; any other failure is returned as it is.
std::expected<void, FileOpError> move_once(const GioNode& from, const GioNode& to,
                                           GCancellable* cancellable) {
  auto moved = from.move_to(to, cancellable);
  if (moved) return {};
  if (moved.error().kind != NodeError::Kind::NotSupported || from.is_local_path())
    return std::unexpected(FileOpError::from_node_error(moved.error()));
  // Some remote folders rename only through their display-name call. It has no no-replace
  // flag, so a taken name is refused here first.
  if (to.exists(cancellable))
    return std::unexpected(FileOpError{FileOpError::Kind::Exists, moved.error().sentence});
  GError* error = nullptr;
  GFile* renamed =
      g_file_set_display_name(from.file(), to.file_name().c_str(), cancellable, &error);
  if (renamed == nullptr) return std::unexpected(FileOpError::from_gio(error));
  // The call returns a new reference to the renamed file, which is not needed here but has to be
  // released.
  g_object_unref(renamed);
  return {};
}

// Works in two moves, item to staging name and staging name to target. Going from "Photo.JPG" to
// "photo.jpg" directly can fail in a folder that ignores case, because the target appears to exist
// already: it is the item itself.
std::expected<void, FileOpError> rename_through_staging(const GioNode& item, const GioNode& folder,
                                                        const GioNode& target,
                                                        GCancellable* cancellable) {
  auto staging = reserve_private_staging_name();
  if (!staging) return std::unexpected(FileOpError::from_node_error(staging.error()));
  const GioNode parked = folder.child(*staging);
  const MessageScrubber scrubber(*staging, item.file_name());
  // While the item is parked, a record names its folder: after a crash the next start reports
  // the staging name instead of leaving the item hidden.
  const auto record = unfinished_operation_record(folder.uri());
  // The only move here that can be cancelled, since the item is still under its own name.
  if (auto first = move_once(item, parked, cancellable); !first)
    return std::unexpected(scrub_item_error(scrubber, first.error()));
  // No cancellable from here on: a cancellation between the two moves would leave the item under
  // its staging name.
  auto second = move_once(parked, target, nullptr);
  if (second) return {};
  FileOpError failure = scrub_item_error(scrubber, second.error());
  // Once the item is back under its old name, the caller gets the reason the second move failed,
  // as for any rename that changed nothing.
  if (auto back = move_once(parked, item, nullptr); back) return std::unexpected(failure);
  // The item could not be put back: say where it is, never hide it.
  return std::unexpected(FileOpError::other(translate_format(
      "{cause} It was left as {kept}. Rename it by hand.",
      {{"cause", failure.message()}, {"kept", location_display_text(parked.uri())}})));
}

}  // namespace

// The result is a view into `name` and lives no longer than it. "backup.tar.gz" gives ".tar.gz"
// and "photo.jpg" gives ".jpg".
std::string_view split_extension(std::string_view name, bool whole_name) {
  if (whole_name) return {};
  // Lower-casing maps no other character onto these ASCII suffixes, so comparing the written
  // tail without regard to ASCII case is the same test.
  static constexpr std::array<std::string_view, 5> kDoubleSuffixes = {
      ".tar.gz", ".tar.xz", ".tar.lz", ".tar.bz2", ".tar.zst"};
  // The name must be longer than the suffix so that a stem remains. A file called just ".tar.gz"
  // therefore falls through to the last dot and gives ".gz".
  for (std::string_view suffix : kDoubleSuffixes)
    if (name.size() > suffix.size() && ends_with_ascii_nocase(name, suffix))
      return name.substr(name.size() - suffix.size());
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".bashrc" is all stem.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

std::optional<UndoStep> RenameOutcome::undo_step() const {
  if (old_uri == new_uri) return std::nullopt;
  return UndoStep{undo::Renames{{{old_uri, new_uri}}}};
}

// Decides on the route. Staging is used only for a pure case change whose folder holds no other
// entry with that lower-cased name; everything else goes directly.
std::expected<void, FileOpError> rename_in_place(const GioNode& item, const GioNode& target,
                                                 const OperationContext& context) {
  GCancellable* cancellable = context.cancellable.get();
  if (context.cancelled()) return std::unexpected(FileOpError::cancelled());
  const std::string old_name = item.file_name();
  const std::string new_name = target.file_name();
  const auto old_lower = lower_case(old_name);
  const auto new_lower = lower_case(new_name);
  // `old_lower` is tested for a value because two empty optionals compare equal, and two different
  // names that are not UTF-8 would then pass as a case change.
  const bool case_only = old_name != new_name && old_lower && old_lower == new_lower;
  if (case_only) {
    if (auto folder = item.parent();
        folder && !other_item_with_lower_name(*folder, old_name, *new_lower, cancellable))
      return rename_through_staging(item, *folder, target, cancellable);
  }
  return move_once(item, target, cancellable);
}

std::expected<RenameOutcome, FileOpError> rename_item(std::string_view uri,
                                                      std::string_view new_name,
                                                      const OperationContext& context) {
  auto valid = validate_file_name(new_name);
  if (!valid) return std::unexpected(FileOpError::other(std::move(valid.error())));
  // On success this holds the location to work with, which the guard and the node below use in
  // place of the raw `uri`.
  auto location = operable_location_error(uri);
  if (!location) return std::unexpected(FileOpError::other(std::move(location.error())));
  // The guard is asked before the folder is looked at, so a refused location is never touched.
  if (context.write_guard)
    if (auto refusal = (*context.write_guard)(*location))
      return std::unexpected(FileOpError::from_node_error(*refusal));
  const GioNode item = GioNode::from_uri(*location);
  const auto folder = item.parent();
  if (!folder) return std::unexpected(FileOpError::other(translate("Cannot rename a filesystem root.")));
  const GioNode target = folder->child(*valid);
  // Moves the name out of `valid`, so the target node has to be built before this line and later
  // code reads `outcome.new_name`.
  RenameOutcome outcome{item.uri(), target.uri(), std::move(*valid)};
  if (outcome.old_uri == outcome.new_uri) return outcome;
  auto renamed = rename_in_place(item, target, context);
  if (renamed) return outcome;
  FileOpError error = std::move(renamed.error());
  // A taken name is reported with the new name, a missing permission with the item's present one,
  // since that is the name the user still sees in the folder.
  if (error.kind == FileOpError::Kind::Exists)
    error.sentence = translate_format("An item named “{name}” already exists. Nothing was overwritten.",
                                      {{"name", outcome.new_name}});
  else if (error.kind == FileOpError::Kind::PermissionDenied)
    error.sentence = translate_format("You don't have permission to rename “{name}” here.",
                                      {{"name", item.item_name()}});
  return std::unexpected(std::move(error));
}

// Each attempt runs rename_item from the start, so a retry repeats the name check, the guard and
// the choice of route against the folder as it is then.
std::optional<RenameOutcome> rename_with_failure_question(
    std::string_view uri, std::string_view new_name, std::string_view label, bool more_items,
    FailurePrompt& prompt, OperationReport& report, const OperationContext& context) {
  const FailureItem item{std::string(label), std::string(uri), more_items};
  return retry_step<RenameOutcome>(prompt, report, item, [&] { return rename_item(uri, new_name, context); });
}

}  // namespace tw
