/*
 * Sorts items into Recycle Bin and permanent deletion while saving queries, then words the
 * matching question. check_items_can_trash walks the items in input order and carries what it
 * learns about a folder forward: it tries a known answer, then an earlier yes in the folder, then
 * one listing, and last a single query. plan_delete runs the same walk on a worker,
 * plan_removable_as_permanent rewrites a finished plan, and delete_question chooses its text by
 * which of the plan's two lists are filled.
 */
#include "tw-core/ops/delete_plan.hpp"

#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "tw-core/base/gobject.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

namespace {

// Fewer open items than this in a folder are asked one by one: a listing costs more.
constexpr std::size_t kListingThreshold = 32;
// A listing reads at most this many entries per wanted item, so a huge folder is not read to
// its end for a few items.
constexpr std::size_t kEntriesPerWanted = 64;

std::string take_string(char* text) {
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

NodeResult<bool> query_through_gio(const std::string& uri, GCancellable* cancellable) {
  return GioNode::from_uri(uri).query_can_trash(cancellable);
}

// Reads the answers of the wanted items from one listing of the folder. A listing that cannot
// start or breaks off is dropped: the items it did not answer are asked one by one.
std::expected<void, FileOpError> read_folder_answers(
    const std::string& folder_uri, const std::unordered_set<std::string>& wanted,
    GCancellable* cancellable, std::unordered_map<std::string, bool>& results) {
  const Ref<GFile> folder = adopt(g_file_new_for_uri(folder_uri.c_str()));
  Ref<GFileEnumerator> listing = adopt(g_file_enumerate_children(
      folder.get(), G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, nullptr));
  if (!listing) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    return {};
  }
  // Saturates instead of wrapping, as a wrapped product could cut the listing short. 39 wanted
  // items allow 2,496 entries.
  const std::size_t budget = wanted.size() > std::numeric_limits<std::size_t>::max() / kEntriesPerWanted
                                 ? std::numeric_limits<std::size_t>::max()
                                 : wanted.size() * kEntriesPerWanted;
  std::size_t found = 0;
  std::expected<void, FileOpError> outcome;
  for (std::size_t read = 0; read < budget && found < wanted.size(); ++read) {
    if (g_cancellable_is_cancelled(cancellable)) {
      outcome = std::unexpected(FileOpError::cancelled());
      break;
    }
    GFileInfo* info = g_file_enumerator_next_file(listing.get(), cancellable, nullptr);
    if (info == nullptr) break;  // the end, or a failure: both leave the rest to single queries
    const Ref<GFileInfo> owned = adopt(info);
    // A missing attribute would read as FALSE and plan a permanent deletion, so such an entry is
    // left to its own query.
    if (!g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH)) continue;
    const Ref<GFile> child = adopt(g_file_enumerator_get_child(listing.get(), info));
    // Matching is by exact address text; a wanted item spelled differently from this address stays
    // unanswered here and is asked singly.
    std::string uri = take_string(g_file_get_uri(child.get()));
    if (!wanted.contains(uri)) continue;
    const bool answer =
        g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH) != FALSE;
    // Counts an address only when it is first stored, so found reaches wanted.size() only once
    // each wanted item has its answer.
    if (results.insert_or_assign(std::move(uri), answer).second) ++found;
  }
  // Closed without the cancellable, so that a cancelled run still closes the listing.
  g_file_enumerator_close(listing.get(), nullptr, nullptr);
  // A cancellation inside g_file_enumerator_next_file also yields null and looks like the end of
  // the folder, so it is told apart here.
  if (outcome && g_cancellable_is_cancelled(cancellable))
    return std::unexpected(FileOpError::cancelled());
  return outcome;
}

}  // namespace

DeletePlanResult check_items_can_trash(const std::vector<DeleteItem>& items,
                                       const OperationContext& context,
                                       const CanTrashQuery& query) {
  GCancellable* cancellable = context.cancellable.get();
  const CanTrashQuery& ask = query ? query : CanTrashQuery(query_through_gio);

  std::vector<std::string> folder_of;
  folder_of.reserve(items.size());
  std::unordered_map<std::string, std::vector<std::size_t>> open_by_folder;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An address without a parent stands in as its own folder.
    folder_of.push_back(parent_location(items[i].uri).value_or(items[i].uri));
    if (!items[i].can_trash) open_by_folder[folder_of.back()].push_back(i);
  }

  std::unordered_set<std::string> trash_capable;
  std::unordered_set<std::string> queried;
  std::unordered_set<std::string> enumerated;
  std::unordered_map<std::string, bool> results;
  DeletePlan plan;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    const DeleteItem& item = items[i];
    const std::string& folder = folder_of[i];
    bool answer = false;
    if (item.can_trash) {
      answer = *item.can_trash;
    } else if (trash_capable.contains(folder)) {
      answer = true;
    } else {
      // Getting here means that no item of this folder has been a yes so far, and queried means
      // that one was asked and got a no. enumerated is set even when too few items are left, since
      // their number only shrinks. With 40 different open items, the second finds 39 left and
      // starts a listing; with 32 it finds 31, and they are asked singly.
      if (queried.contains(folder) && !enumerated.contains(folder)) {
        enumerated.insert(folder);
        std::unordered_set<std::string> wanted;
        // Earlier items are already planned. The set holds a repeated address once, which keeps
        // the target of found in read_folder_answers reachable.
        for (std::size_t index : open_by_folder[folder])
          if (index >= i) wanted.insert(items[index].uri);
        if (wanted.size() >= kListingThreshold) {
          if (auto read = read_folder_answers(folder, wanted, cancellable, results); !read)
            return std::unexpected(read.error());
        }
      }
      if (auto known = results.find(item.uri); known != results.end()) {
        answer = known->second;
      } else {
        // Only an answered no plans a permanent deletion. A failed query leaves the item to
        // the Recycle Bin, whose own failure is then asked about.
        const NodeResult<bool> asked = ask(item.uri, cancellable);
        answer = asked ? *asked : true;
        // Must come before the answer is used: a cancelled query is a failed one, which the line
        // above has turned into a yes.
        if (g_cancellable_is_cancelled(cancellable))
          return std::unexpected(FileOpError::cancelled());
      }
      queried.insert(folder);
    }
    if (answer) {
      // A yes from any source counts, including a can_trash supplied by the caller and a failed
      // query, and settles the folder's later open items. Items with their own can_trash keep it.
      trash_capable.insert(folder);
      plan.trash.push_back(item.uri);
    } else {
      plan.permanent.push_back(item.uri);
    }
  }
  return plan;
}

void plan_delete(std::vector<DeleteItem> items, const OperationContext& context,
                 std::move_only_function<void(DeletePlanResult)> done) {
  run_worker<DeletePlan>(
      context,
      [items = std::move(items)](OperationContext& clone) {
        return check_items_can_trash(items, clone);
      },
      std::move(done));
}

// Compares GFile objects, not address text. g_file_has_prefix is false for equal files, so a root
// itself stays in trash. With the root /media/usb, /media/usb/a moves to permanent and
// /media/usb2/a does not. Both lists keep their order.
DeletePlan plan_removable_as_permanent(const DeletePlan& plan,
                                       const std::vector<std::string>& removable_roots) {
  std::vector<Ref<GFile>> roots;
  roots.reserve(removable_roots.size());
  for (const std::string& root : removable_roots)
    roots.push_back(adopt(g_file_new_for_uri(root.c_str())));
  DeletePlan result;
  result.permanent = plan.permanent;
  std::vector<std::string> moved;
  for (const std::string& uri : plan.trash) {
    const Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
    bool below = false;
    for (const Ref<GFile>& root : roots)
      if (g_file_has_prefix(file.get(), root.get())) below = true;
    (below ? moved : result.trash).push_back(uri);
  }
  result.permanent.insert(result.permanent.end(), moved.begin(), moved.end());
  return result;
}

namespace {

std::string delete_title(std::uint8_t kind) {
  switch (kind) {
    case 0:
      return translate("Delete File");
    case 1:
      return translate("Delete Folder");
    default:
      return translate("Delete Multiple Items");
  }
}

}  // namespace

// count is read only when kind is neither 0 nor 1.
DeleteQuestion permanent_delete_question(std::uint8_t kind, std::uint64_t count) {
  switch (kind) {
    case 0:
      return {translate("Are you sure you want to permanently delete this file?"),
              delete_title(kind)};
    case 1:
      return {translate("Are you sure you want to permanently delete this folder?"),
              delete_title(kind)};
    default:
      return {translate_format("Are you sure you want to permanently delete these {count} items?",
                               {{"count", group_digits(number_style(), count)}}),
              delete_title(kind)};
  }
}

// A mixed plan is tested first and takes its total from the two lists, not from count: 3 for the
// bin and 2 permanent give 5. There kind affects only the title. An empty plan falls through to
// the Recycle Bin wording.
DeleteQuestion delete_question(const DeletePlan& plan, std::uint8_t kind, std::uint64_t count) {
  if (!plan.trash.empty() && !plan.permanent.empty()) {
    const std::uint64_t all = plan.trash.size() + plan.permanent.size();
    return {translate_format(
                "Are you sure you want to delete these {count} items?\n\n{trash_count} item(s) go "
                "to the Recycle Bin and can be restored from there.\n{delete_count} item(s) are "
                "on a location without a Recycle Bin and are deleted permanently, without any "
                "way to recover them.",
                {{"count", group_digits(number_style(), all)},
                 {"trash_count", std::to_string(plan.trash.size())},
                 {"delete_count", std::to_string(plan.permanent.size())}}),
            delete_title(kind)};
  }
  if (!plan.permanent.empty()) return permanent_delete_question(kind, count);
  switch (kind) {
    case 0:
      return {translate("Are you sure you want to move this file to the Recycle Bin?"),
              delete_title(kind)};
    case 1:
      return {translate("Are you sure you want to move this folder to the Recycle Bin?"),
              delete_title(kind)};
    default:
      return {translate_format("Are you sure you want to move these {count} items to the "
                               "Recycle Bin?",
                               {{"count", group_digits(number_style(), count)}}),
              delete_title(kind)};
  }
}

}  // namespace tw
