/*
 * Finds which items may have been written since an operation made them and returns their labels.
 * check_changed_items does the work on a worker: an item with a record is compared with that
 * record, any other is judged by its dates, and folders are walked entry by entry until something
 * newer turns up. One budget of entries is passed by reference through the whole run, which bounds
 * the time spent. Failed queries, listings that break off and an exhausted budget all count as
 * changed.
 */
#include "tw-core/transfer/changed_copies.hpp"

#include <unordered_map>

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {
namespace {

// The checks below read only these attributes: the name to reach a child, the type to decide on
// descending, and the times with their nanoseconds to compare.
constexpr const char* kFacts =
    "standard::name,standard::display-name,standard::type,time::modified,time::modified-nsec,"
    "time::changed,time::changed-nsec";
constexpr int kMaxDepth = 128;
constexpr std::int64_t kSecond = 1'000'000'000;

// Written after `after_ns`; the status change time counts only where the caller knows that
// nothing of its own touched the item later.
struct WrittenAfter {
  std::int64_t after_ns = 0;
  bool status_too = false;
};

// Strictly later: a time equal to `after_ns` is not newer.
bool newer_than(GFileInfo* info, WrittenAfter since) {
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_MODIFIED) &&
      file_time_ns(info, G_FILE_ATTRIBUTE_TIME_MODIFIED, G_FILE_ATTRIBUTE_TIME_MODIFIED_NSEC) >
          since.after_ns)
    return true;
  return since.status_too && g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_CHANGED) &&
         file_time_ns(info, G_FILE_ATTRIBUTE_TIME_CHANGED, G_FILE_ATTRIBUTE_TIME_CHANGED_NSEC) >
             since.after_ns;
}

// Whole seconds: anything within the second of `since` counts as written by then.
WrittenAfter after_second(std::int64_t since) { return {since * kSecond + (kSecond - 1), false}; }

// Judges only what the folder holds; its own times are left to the caller, as the recursion does
// by testing each child before descending. `budget` drops by one for each entry examined, at any
// depth.
bool folder_written_after(GFile* folder, WrittenAfter since, int depth, std::uint32_t& budget) {
  if (depth > kMaxDepth || budget == 0) return true;
  // Links are not followed, so one is judged by its own times and never descended into. That keeps
  // the walk inside the folder and out of link loops.
  GFileEnumerator* children = g_file_enumerate_children(
      folder, kFacts, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (children == nullptr) return true;
  bool changed = false;
  for (;;) {
    GError* error = nullptr;
    GFileInfo* info = g_file_enumerator_next_file(children, nullptr, &error);
    if (info == nullptr) {
      // No entry means either the end of the listing or an error; only the error counts as
      // changed.
      changed = error != nullptr;
      g_clear_error(&error);
      break;
    }
    const Ref<GFileInfo> held = adopt(info);
    // Tested only once another entry has turned up, so with a budget of 3 a folder of exactly
    // three old files still passes. Any folder entered after that counts as changed, even an empty
    // one.
    if (budget == 0) {
      changed = true;
      break;
    }
    --budget;
    if (newer_than(info, since)) {
      changed = true;
      break;
    }
    if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) {
      const Ref<GFile> child = adopt(g_file_get_child(folder, g_file_info_get_name(info)));
      if (folder_written_after(child.get(), since, depth + 1, budget)) {
        changed = true;
        break;
      }
    }
  }
  // Every way out of the loop is a break, so the enumerator is closed and released here in all
  // cases.
  g_file_enumerator_close(children, nullptr, nullptr);
  g_object_unref(children);
  return changed;
}

}  // namespace

std::string item_label(GFile* file) {
  gchar* base = g_file_get_basename(file);
  std::string label;
  if (base != nullptr) {
    label = path_display_text(base);
  } else {
    // A location without a base name is labelled with its full URI.
    gchar* uri = g_file_get_uri(file);
    label = uri;
    g_free(uri);
  }
  g_free(base);
  return label;
}

std::vector<std::string> item_labels(std::span<const std::string> copies) {
  std::vector<std::string> labels;
  for (const std::string& uri : copies) {
    const Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
    labels.push_back(item_label(file.get()));
  }
  return labels;
}

// With `since` 100 the limit is 100,999,999,999 ns: an entry written at 100.5 s is not newer, one
// written at 101 s is.
bool folder_changed_since(GFile* folder, std::int64_t since, int depth, std::uint32_t& budget) {
  return folder_written_after(folder, after_second(since), depth, budget);
}

std::optional<std::string> changed_copy_label(const std::string& copy_uri, std::int64_t since,
                                              std::uint32_t& budget) {
  const Ref<GFile> file = adopt(g_file_new_for_uri(copy_uri.c_str()));
  GFileInfo* info =
      g_file_query_info(file.get(), kFacts, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  // A copy that is gone or cannot be queried is reported as changed.
  if (info == nullptr) return item_label(file.get());
  const Ref<GFileInfo> held = adopt(info);
  const char* display = g_file_info_get_display_name(info);
  const std::string name = display ? display : item_label(file.get());
  if (newer_than(info, after_second(since))) return name;
  // The folder's own time was tested just above; the walk adds its contents, starting at depth 1.
  if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY &&
      folder_changed_since(file.get(), since, 1, budget))
    return name;
  return std::nullopt;
}

std::optional<std::string> changed_made_label(const MadeItem& made, std::uint32_t& budget) {
  const Ref<GFile> file = adopt(g_file_new_for_uri(made.uri.c_str()));
  const std::string label = item_label(file.get());
  const std::optional<MadeItem> now = read_made_item(made.uri);
  // Another item in its place is not the one the operation made, whatever its dates.
  if (!now || now->folder != made.folder || now->device != made.device || now->inode != made.inode)
    return label;
  // Its modification time, not its status time: renaming an item and back changes nothing in it.
  const bool written = now->modified_ns != made.modified_ns;
  if (!made.folder) {
    if (!written && now->size == made.size) return std::nullopt;
    return label;
  }
  // An empty folder holds nothing of the user's; one whose own entries changed holds theirs.
  if (written) {
    const auto children = enumerate_transfer_folder(GioNode::from_uri(made.uri), nullptr);
    // A folder that cannot be listed falls through to the label and counts as changed.
    if (children && children->empty()) return std::nullopt;
    return label;
  }
  // Status times count here, so a file inside whose modification time was set back still shows.
  // The limit is exact to the nanosecond, not rounded up to a second.
  if (folder_written_after(file.get(), {made.taken_ns, true}, 1, budget)) return label;
  return std::nullopt;
}

void check_changed_items(const OperationContext& context, std::vector<std::string> items,
                         std::vector<MadeItem> made, std::int64_t since,
                         std::move_only_function<void(std::vector<std::string>)> done) {
  // Copied before `items` is moved into the worker, because a failed run still needs every URI for
  // its labels.
  auto all = std::make_shared<std::vector<std::string>>(items);
  run_worker<std::vector<std::string>>(
      context,
      [items = std::move(items), made = std::move(made),
       since](OperationContext&) -> std::expected<std::vector<std::string>, FileOpError> {
        // The keys and pointers refer into `made`, which the closure owns and leaves unchanged
        // while the map exists.
        std::unordered_map<std::string_view, const MadeItem*> records;
        for (const MadeItem& item : made) records.insert_or_assign(item.uri, &item);  // the latest record wins
        // Shared by all items: one huge folder early in the list can use it up, and later folders
        // are then reported as changed.
        std::uint32_t budget = kChangedCopiesBudget;
        std::vector<std::string> labels;
        for (const std::string& uri : items) {
          const auto record = records.find(uri);
          auto label = record != records.end() ? changed_made_label(*record->second, budget)
                                               : changed_copy_label(uri, since, budget);
          if (label) labels.push_back(std::move(*label));
        }
        return labels;
      },
      [all, done = std::move(done)](
          std::expected<std::vector<std::string>, FileOpError> result) mutable {
        done(result ? std::move(*result) : item_labels(*all));
      });
}

void check_changed_copies(const OperationContext& context, std::vector<std::string> copies,
                          std::int64_t since,
                          std::move_only_function<void(std::vector<std::string>)> done) {
  // Without records, each copy is judged by its dates.
  check_changed_items(context, std::move(copies), {}, since, std::move(done));
}
}  // namespace tw
