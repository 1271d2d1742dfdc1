/*
 * Plans a restore without moving anything and, once the restore has run, turns what it did into a
 * result and an undo step. Planning walks the bin items in the given order: each is checked, its
 * former path read, its target worked out and compared with what exists and with the targets
 * planned before it. An item that fails one of these steps still gets an entry, so the restore
 * meets it later. Finishing has the back end list the bin anew, then builds the undo step from the
 * lists the outcome collected.
 */
#include "tw-core/recycle_bin/restore_plan.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"
#include "tw-core/transfer/restore.hpp"

namespace tw {
namespace {

std::string uri_of(GFile* file) {
  char* uri = g_file_get_uri(file);
  std::string out = uri;
  g_free(uri);
  return out;
}

// Two targets are one place when their paths read the same once normalised.
std::string place_key(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace

std::expected<RestoreRequest, FileOpError> prepare_restore_request(std::span<const std::string> addresses,
                                                                   const std::optional<std::string>& destination,
                                                                   const OperationContext& context) {
  GCancellable* cancellable = context.cancellable.get();
  RestoreRequest request;
  request.sources.assign(addresses.begin(), addresses.end());
  // Each planned target's place, with the first item planned there: thousands of bin items are
  // checked against each other in one pass.
  std::unordered_map<std::string, std::string> planned;
  // Adds the item as kind 0 with no conflict, its folder being the given destination, or empty
  // when there is none.
  const auto unexamined = [&](const std::string& item) {
    request.entries.push_back({0, 0, item, destination.value_or("")});
  };
  for (const std::string& item : addresses) {
    if (context.cancelled()) return std::unexpected(FileOpError::cancelled());
    auto required = require_top_level_trash_item(item);
    if (!required) {
      unexamined(item);
      continue;
    }
    auto file = adopt(*required);
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(file.get(), G_FILE_ATTRIBUTE_TRASH_ORIG_PATH,
                                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
    if (info == nullptr) {
      const FileOpError failure = FileOpError::from_gio(error);
      if (failure.kind == FileOpError::Kind::Cancelled) return std::unexpected(failure);
      unexamined(item);
      continue;
    }
    const char* orig = g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_TRASH_ORIG_PATH);
    // The attribute's text belongs to info, so it is copied before the unref; a missing attribute
    // and an empty one are treated alike.
    const std::string former = orig != nullptr ? orig : "";
    g_object_unref(info);
    if (former.empty()) {
      unexamined(item);
      continue;
    }
    Ref<GFile> target;
    if (destination) {
      auto folder = adopt(g_file_new_for_uri(destination->c_str()));
      target = adopt(g_file_get_child(folder.get(), path_file_name(former).c_str()));
    } else {
      target = adopt(g_file_new_for_path(former.c_str()));
    }
    auto parent = adopt(g_file_get_parent(target.get()));
    const std::string target_folder = parent ? uri_of(parent.get()) : std::string();
    char* local = g_file_get_path(target.get());
    const std::string target_path = local != nullptr ? local : former;
    g_free(local);
    const std::string target_uri = uri_of(target.get());

    std::optional<std::string> existing_uri;
    if (query_item_state(GioNode::from_uri(target_uri), cancellable)) {
      existing_uri = target_uri;
    } else {
      // When two items were trashed from /home/ann/a.txt, the second finds the first here: its
      // conflict then shows facts read from the first item, still in the bin, while the conflict's
      // address stays that of the target.
      if (const auto earlier = planned.find(place_key(target_path)); earlier != planned.end())
        existing_uri = earlier->second;
      // An empty state may come from a cancelled query as well as from a free target, so
      // cancellation is ruled out before the target is planned as free.
      if (!existing_uri && context.cancelled()) return std::unexpected(FileOpError::cancelled());
    }
    TransferEntry entry{0, 0, item, target_folder};
    if (existing_uri) {
      auto existing = side_facts(GioNode::from_uri(*existing_uri), cancellable);
      auto incoming = side_facts(GioNode::from_uri(item), cancellable);
      if (!existing || !incoming) {
        const NodeError& failure = !existing ? existing.error() : incoming.error();
        if (failure.kind == NodeError::Kind::Cancelled) return std::unexpected(FileOpError::cancelled());
        unexamined(item);
        continue;
      }
      entry.kind = 2;
      entry.conflict = request.conflicts.size();
      request.conflicts.push_back({*incoming, *existing, item, target_uri});
    }
    // try_emplace keeps the first item of a place, so a third item with the same target is
    // compared with the first, not the second.
    planned.try_emplace(place_key(target_path), item);
    request.entries.push_back(std::move(entry));
  }
  const auto first_conflict = std::ranges::find(request.entries, std::uint8_t{2}, &TransferEntry::kind);
  if (first_conflict != request.entries.end()) request.destination = first_conflict->destination;
  else if (!request.entries.empty()) request.destination = request.entries.front().destination;
  return request;
}

RestoreOutcome::Finished RestoreOutcome::finish() && {
  if (result_items.empty()) return {std::move(report), {}, std::move(undo_step)};
  forget_removed_bin_items();
  // Copied, not moved: restored_here below holds views into the strings of result_items, and the
  // list itself is still to be returned.
  UndoStep restored{undo::Restored{result_items}, report.made};
  // Of the replaced locations, only those where a restored item now stands count as lost.
  std::vector<std::string> lost;
  const std::unordered_set<std::string_view> restored_here(result_items.begin(), result_items.end());
  for (std::string& location : replaced)
    if (restored_here.contains(location)) lost.push_back(std::move(location));
  if (recycled_for_replace.empty() && lost.empty())
    return {std::move(report), std::move(result_items), std::move(restored)};
  undo::Replace replace{{std::move(restored)}, std::move(recycled_for_replace), std::move(lost),
                        started_at, UndoKind::Restore};
  return {std::move(report), std::move(result_items), UndoStep{std::move(replace)}};
}

}  // namespace tw
