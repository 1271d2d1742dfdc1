/*
 * Lists the recycle bin through GIO and deletes its items for good, one after another on the
 * calling thread. delete_bin_items_blocking takes URIs, sorts them by storage name, reports
 * progress and passes each one to delete_bin_item, which tries remove_trash_entry first and falls
 * back to g_file_delete. A failure goes to the questioner, whose answer retries the item, leaves
 * it or ends the run. The index and the open trash folders are made once per run and shared by its
 * items. Emptying the bin is a listing followed by that same run.
 */
#include "tw-core/recycle_bin/recycle_bin.hpp"

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr const char* kListingAttributes = "standard::name,standard::display-name";
// In microseconds, to match g_get_monotonic_time.
constexpr gint64 kProgressSpacingUs = 80'000;

// Falls back to the full URI when GIO has no base name. Invalid bytes in a base name are replaced,
// so it can be shown as UTF-8.
std::string name_of(GFile* file) {
  char* base = g_file_get_basename(file);
  if (base == nullptr) {
    char* uri = g_file_get_uri(file);
    std::string out = uri != nullptr ? uri : "";
    g_free(uri);
    return out;
  }
  char* valid = g_utf8_make_valid(base, -1);
  std::string out = valid;
  g_free(valid);
  g_free(base);
  return out;
}

// Retries, skips or stops as the answer says; true when the item was removed.
// Asked by the one rule of every item loop.
bool delete_bin_item_with_questions(const std::string& uri, const std::string& name, bool more, const RecycleBinIndex& index,
                           TrashFolderHandles& handles, const OperationContext& context, ItemQuestioner& questioner,
                           OperationReport& report) {
  // The number of retries is not limited here: a retried item that fails again is asked about
  // again. Each other failure answer goes into the report with its error, and the caller then
  // reads report.cancelled to see whether to go on.
  for (;;) {
    auto removed = delete_bin_item(uri, index, handles, context.cancellable.get());
    if (removed) return true;
    const FailureAnswer answer = failure_answer(questioner, FailureItem{name, uri, more}, removed.error());
    if (is_retry_answer(answer)) continue;
    item_error_message(report, name, removed.error(), answer);
    return false;
  }
}

}  // namespace

std::expected<std::uint64_t, FileOpError> count_recycle_bin_items(const char* attributes, GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
  GError* error = nullptr;
  const auto count = count_bin_children(attributes, cancellable, &error);
  if (!count) return std::unexpected(FileOpError::from_gio(error));
  return *count;
}

std::expected<std::vector<BinListingEntry>, FileOpError> read_recycle_bin(GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
  ensure_recycle_bin_watch();
  auto bin = adopt(g_file_new_for_uri(kRecycleBinUri));
  GError* error = nullptr;
  GFileEnumerator* children = g_file_enumerate_children(bin.get(), kListingAttributes,
                                                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
  if (children == nullptr) return std::unexpected(FileOpError::from_gio(error));
  // Starts as a success holding an empty list, so an empty bin is not an error. A failure or
  // cancellation overwrites the whole value and drops the entries read so far.
  std::expected<std::vector<BinListingEntry>, FileOpError> entries;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) {
      entries = std::unexpected(FileOpError::cancelled());
      break;
    }
    GFileInfo* info = g_file_enumerator_next_file(children, cancellable, &error);
    // GIO returns null both at the end and on failure; the error pointer tells them apart.
    if (info == nullptr) {
      if (error != nullptr) entries = std::unexpected(FileOpError::from_gio(error));
      break;
    }
    GFile* child = g_file_enumerator_get_child(children, info);
    char* uri = g_file_get_uri(child);
    const char* shown = g_file_info_get_display_name(info);
    entries->push_back({uri, shown != nullptr ? shown : ""});
    g_free(uri);
    g_object_unref(child);
    g_object_unref(info);
  }
  // Closed without the cancellable, so that a cancelled listing still closes its enumerator.
  g_file_enumerator_close(children, nullptr, nullptr);
  g_object_unref(children);
  return entries;
}

bool is_top_level_trash_item(const std::string& uri) {
  auto file = adopt(g_file_new_for_uri(uri.c_str()));
  if (!g_file_has_uri_scheme(file.get(), "trash")) return false;
  auto parent = adopt(g_file_get_parent(file.get()));
  if (!parent) return false;
  auto bin = adopt(g_file_new_for_uri(kRecycleBinUri));
  return g_file_equal(parent.get(), bin.get()) != FALSE;
}

// On success the caller owns the returned reference and must release it, as delete_bin_item does
// with adopt.
std::expected<GFile*, FileOpError> require_top_level_trash_item(const std::string& uri) {
  if (!is_top_level_trash_item(uri))
    return std::unexpected(
        FileOpError::other(translate("Only whole items in the Recycle Bin can be restored or deleted there.")));
  return g_file_new_for_uri(uri.c_str());
}

// A failed query is not reported; it leads to the fallback name. An original path "/home/u/a.txt"
// gives "a.txt".
std::string recycle_bin_item_name(const std::string& uri) {
  auto file = adopt(g_file_new_for_uri(uri.c_str()));
  GFileInfo* info = g_file_query_info(file.get(), G_FILE_ATTRIBUTE_TRASH_ORIG_PATH, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                      nullptr, nullptr);
  std::string name;
  if (info != nullptr) {
    if (const char* orig = g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_TRASH_ORIG_PATH)) {
      std::string_view path = orig;
      const std::size_t slash = path.rfind('/');
      std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
      // A path that ends in a separator has an empty last part, so the whole path is used: "/"
      // stays "/".
      if (last.empty()) last = path;
      char* valid = g_utf8_make_valid(last.data(), static_cast<gssize>(last.size()));
      name = valid;
      g_free(valid);
    }
    g_object_unref(info);
  }
  return name.empty() ? name_of(file.get()) : name;
}

std::string item_progress_caption(std::uint8_t mode, std::string_view name, std::uint64_t position,
                                  std::uint64_t total) {
  static constexpr const char* kCaptions[] = {
      "Copy: {name} ({position}/{total})", "Move: {name} ({position}/{total})",
      "Recycle: {name} ({position}/{total})", "Delete: {name} ({position}/{total})"};
  // A mode of 4 or more uses the delete caption, which keeps the index inside the array.
  return translate_format(kCaptions[mode < 4 ? mode : 3], {{"name", std::string(name)},
                                                           {"position", std::to_string(position)},
                                                           {"total", std::to_string(total)}});
}

std::expected<void, FileOpError> delete_bin_item(const std::string& uri, const RecycleBinIndex& index,
                                                 TrashFolderHandles& handles, GCancellable* cancellable) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
  auto required = require_top_level_trash_item(uri);
  if (!required) return std::unexpected(std::move(required.error()));
  auto file = adopt(*required);
  // An empty result means the direct way does not apply and GIO should delete. A result that holds
  // an error is final and is returned as it is, without a second try through GIO.
  if (auto direct = remove_trash_entry(index, handles, uri, file.get(), cancellable)) return std::move(*direct);
  // A cancelled target query also comes back as an empty result, so cancellation is checked again
  // before GIO starts.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
  GError* error = nullptr;
  if (!g_file_delete(file.get(), cancellable, &error)) return std::unexpected(FileOpError::from_gio(error));
  return {};
}

OperationReport delete_bin_items_blocking(std::span<const std::string> items, const OperationContext& context,
                                          const FileProgressSink& progress) {
  OperationReport report;
  RecycleBinIndex index;
  // Below 64 items the index stays empty and remove_trash_entry asks for each item's target
  // itself.
  if (items.size() >= kBinIndexThreshold) {
    auto read = read_recycle_bin_index(context.cancellable.get());
    if (!read) {
      // read_recycle_bin_index returns nothing only when cancelled; a bin it cannot list gives an
      // empty index instead.
      report.cancelled = true;
      return report;
    }
    index = std::move(*read);
  }
  TrashFolderHandles handles;
  ItemQuestioner questioner;
  if (context.on_failure) questioner.asker = *context.on_failure;
  questioner.action_kind = 3;
  std::optional<gint64> last_update;
  const std::vector<std::size_t> order = order_by_storage_name(items, index);
  for (std::size_t done = 0; done < order.size(); ++done) {
    const std::string& uri = items[order[done]];
    auto file = adopt(g_file_new_for_uri(uri.c_str()));
    const std::string name = name_of(file.get());
    const gint64 now = g_get_monotonic_time();
    // The caption counts the current item and the fraction counts those before it: the third of
    // four shows 3/4 with a fraction of 0.5. The fraction therefore stays below 1 here. Items
    // already handled count whether or not they were removed.
    if (progress && (!last_update || now - *last_update >= kProgressSpacingUs)) {
      FileProgress update;
      update.text = item_progress_caption(3, name, done + 1, items.size());
      update.name = name;
      update.fraction = static_cast<double>(done) / static_cast<double>(items.size());
      update.items = std::pair<std::uint64_t, std::uint64_t>{done, items.size()};
      progress(update);
      last_update = now;
    }
    // settled receives just the items that were removed, in deletion order. Items removed before a
    // cancellation stay in it.
    if (delete_bin_item_with_questions(uri, name, done + 1 < order.size(), index, handles, context, questioner, report))
      report.settled.push_back(uri);
    if (report.cancelled) break;
  }
  if (!report.settled.empty()) forget_removed_bin_items();
  return report;
}

// The listing is complete before the first deletion, so an item trashed later is left alone. A
// listing that fails returns its error with nothing deleted.
std::expected<OperationReport, FileOpError> empty_recycle_bin(const OperationContext& context,
                                                                     const FileProgressSink& progress) {
  auto listed = read_recycle_bin(context.cancellable.get());
  if (!listed) return std::unexpected(std::move(listed.error()));
  std::vector<std::string> items;
  items.reserve(listed->size());
  for (BinListingEntry& entry : *listed) items.push_back(std::move(entry.uri));
  return delete_bin_items_blocking(items, context, progress);
}

}  // namespace tw
