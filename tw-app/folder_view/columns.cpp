/*
 * Turns an item's entry and its later findings (folder size, item count, Git status) into cell
 * texts and group headings. item_column_text() picks the text for a column, and item_group() picks
 * the heading from the grouping or, failing that, from the sort key. Dates go through
 * format_item_date(), which converts to local time and chooses between relative and full wording.
 * Folder counts come from count_folder_items_task(), which reads the directory on a worker but
 * touches the item only on the main context; the size column shows the count once it is stored.
 */
#include "tw-app/folder_view/columns.hpp"

#include <dirent.h>

#include <functional>
#include <utility>

#include "tw-app/thumbnails/slots.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/local_time_zone.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Returns a new reference that the caller must release, or null when GLib cannot represent the
// time. The cached zone is handed out with a reference as well, hence its unref here.
GDateTime* local_of(std::int64_t seconds) {
  GDateTime* utc = g_date_time_new_from_unix_utc(seconds);
  if (utc == nullptr) return nullptr;
  GTimeZone* zone = cached_local_time_zone();
  GDateTime* local = g_date_time_to_timezone(utc, zone);
  g_time_zone_unref(zone);
  g_date_time_unref(utc);
  return local;
}

// The order of the tests decides which text wins: a shortcut shows its own size, a folder size
// beats an item count, and a folder with neither stays blank.
std::string size_cell(TwFileItem* item, bool counts_items) {
  const Entry& e = file_item::entry(item).entry;
  auto folder_size = file_item::folder_size(item);
  auto count = file_item::item_count(item);
  // With item counts turned off, an item that has only a count shows nothing.
  if (!counts_items && !folder_size && count) return {};
  if (e.is_shortcut_link()) return format_value_with_unit(e.size.has_value(), e.size.value_or(0));
  if (folder_size) return folder_size_text(*folder_size);
  if (count) {
    const std::string n = group_digits(number_style(), *count);
    return fill_placeholders(translate_plural("{count} item", "{count} items", *count),
                             {{"count", n}});
  }
  if (e.is_dir) return {};
  return format_value_with_unit(e.size.has_value(), e.size.value_or(0));
}

// The caller must have checked that permissions are present. A regular file with 0644 gives
// "-rw-r--r--" and a folder with 0755 gives "drwxr-xr-x".
std::string type_mode_text(const Entry& e) {
  std::uint32_t mode = *e.meta.permissions;
  mode |= e.is_dir ? 040000u : e.is_symlink ? 0120000u : 0100000u;
  std::string out;
  const std::uint32_t type = mode & 0170000u;
  out.push_back(type == 040000u ? 'd' : type == 0120000u ? 'l' : '-');
  const char letters[] = {'r', 'w', 'x'};
  // Shifts 6, 3 and 0 select owner, group and others; within each, the bits are read from high to
  // low as r, w, x.
  for (int shift = 6; shift >= 0; shift -= 3)
    for (int bit = 0; bit < 3; ++bit)
      out.push_back((mode >> (shift + 2 - bit)) & 1u ? letters[bit] : '-');
  return out;
}

std::string extension_cell(const Entry& e) {
  if (e.is_dir) return {};
  std::size_t dot = e.name.rfind('.');
  // A leading dot marks a hidden name and not an extension: ".profile" and "name." give nothing,
  // "a.tar.gz" gives "gz". item_group() applies the same test, so column and groups agree.
  if (dot == std::string::npos || dot == 0 || dot + 1 == e.name.size()) return {};
  return e.name.substr(dot + 1);
}

}  // namespace

GDateTime* now_local() {
  GTimeZone* zone = cached_local_time_zone();
  GDateTime* now = g_date_time_new_now(zone);
  g_time_zone_unref(zone);
  return now;
}

// Relative wording needs both inexact dates and a `now`; when relative_day_time() has none for
// this day, the full date is used. A time that cannot be converted or formatted ends as the dash.
std::string format_item_date(std::optional<std::int64_t> time, bool exact_dates, GDateTime* now) {
  if (!time) return "\u2014";
  GDateTime* local = local_of(*time);
  if (local == nullptr) return "\u2014";
  const LocaleFormats& formats = locale_formats();
  const std::uint8_t style = clock_preference();
  std::optional<std::string> text;
  if (!exact_dates && now != nullptr) text = relative_day_time(local, now, formats, style);
  if (!text) text = format_date_and_short_time(local, formats, style);
  g_date_time_unref(local);
  return text.value_or("\u2014");
}

std::string format_timestamp(std::optional<std::int64_t> time) {
  // A time before 1970 is shown as well; only one that cannot be represented gives the dash.
  if (!time) return "\u2014";
  // Exact dates never read `now`, so null is fine here.
  return format_item_date(time, true, nullptr);
}

std::string format_local_timestamp(std::optional<std::int64_t> time) {
  if (!time || *time < 0) return "\u2014";
  return format_timestamp(time);
}

std::string selected_count_text(std::uint64_t count) {
  return translate_format("{selected} items selected",
                          {{"selected", group_digits(number_style(), count)}});
}

std::string item_column_text(Column column, TwFileItem* item, bool exact_dates, bool counts_items) {
  const Entry& e = file_item::entry(item).entry;
  // The clock is read for every cell, so a text made after midnight already counts from the new
  // day.
  auto dated = [&](std::optional<std::int64_t> t) {
    GDateTime* now = now_local();
    std::string text = format_item_date(t, exact_dates, now);
    if (now != nullptr) g_date_time_unref(now);
    return text;
  };
  switch (column) {
    case Column::Name: return e.name;
    case Column::Modified: return dated(e.modified);
    case Column::FolderPath: return file_item::folder_path(item).text;
    case Column::OriginalLocation: return file_item::original_location(item).text;
    case Column::Deleted: return dated(e.trash_deletion_date);
    case Column::Type: return e.type_label;
    case Column::Size: return size_cell(item, counts_items);
    // A missing creation time leaves the cell blank, while a missing modification or deletion time
    // shows the dash.
    case Column::Created: return e.meta.created ? dated(e.meta.created) : std::string();
    case Column::Extension: return extension_cell(e);
    case Column::Owner: return e.meta.owner.value_or("");
    case Column::Permissions: return e.meta.permissions ? type_mode_text(e) : std::string();
    case Column::GitStatus: {
      auto status = file_item::git_status(item);
      return status ? git_status_label(*status) : std::string();
    }
    case Column::Tags:
      if (!e.meta.colour_tags || !colour_tags_enabled()) return {};
      return colour_tags_text(*e.meta.colour_tags);
  }
  return {};
}

// `done` runs only when a count is there to show: not when this returns early, when the folder
// cannot be opened or when the item is gone. Items already counted or measured start no work.
void count_folder_items_task(TwFileItem* item, std::function<void()> done) {
  const Entry& e = file_item::entry(item).entry;
  if (!e.is_dir || e.is_shortcut_link() || !e.uri.starts_with("file:") ||
      file_item::folder_size(item) || file_item::item_count(item))
    return;
  auto path = file_item::local_path(item);
  if (!path) return;
  // The path is copied so that the worker never needs the item, and the item is held weakly so
  // that a queued count does not keep it alive after its view has dropped it.
  struct Work {
    std::string path;
    GWeakRef weak;
    std::function<void()> done;
    ThumbnailSlot slot;
  };
  auto* work = new Work{*path, {}, std::move(done), {}};
  g_weak_ref_init(&work->weak, item);
  // A folder's count waits for a slot of the views' background scans, so that a slow disk
  // holds a bounded number of worker threads.
  ThumbnailSlots::acquire_scan(nullptr, nullptr, [work](ThumbnailSlot slot) {
    // The weak reference yields a strong one, which every path below has to release.
    auto* counted = static_cast<TwFileItem*>(g_weak_ref_get(&work->weak));
    if (counted == nullptr || file_item::item_count(counted)) {
      // Counted meanwhile (or gone): only the cell is brought up to date.
      auto done = std::exchange(work->done, nullptr);
      g_weak_ref_clear(&work->weak);
      delete work;
      if (counted == nullptr) return;
      g_object_unref(counted);
      if (done) done();
      return;
    }
    // Not held during the scan: the item may go away meanwhile, and the completion callback looks
    // it up again.
    g_object_unref(counted);
    // The slot travels with the work, so it stays taken until the scan has finished.
    work->slot = std::move(slot);
    // The callback runs on the main context; the item is only touched there.
    GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
      auto* w = static_cast<Work*>(g_task_get_task_data(G_TASK(result)));
      // Released here, on the main context: the task may end on the worker.
      w->slot.reset();
      // Moved out so that the callback and whatever it captured are destroyed here, on the main
      // context, and not with the Work, which may be deleted on the worker.
      auto done = std::exchange(w->done, nullptr);
      gssize count = g_task_propagate_int(G_TASK(result), nullptr);
      // -1 stands for a folder that could not be opened. Nothing is stored, so a later call may
      // try again.
      if (count < 0) return;
      if (gpointer obj = g_weak_ref_get(&w->weak)) {
        file_item::set_item_count(TW_FILE_ITEM(obj), static_cast<std::uint32_t>(count));
        g_object_unref(obj);
        if (done) done();
      }
    }, nullptr);
    // The task owns the Work from here on. A GWeakRef is registered with its object by address, so
    // it must be cleared before the memory is freed.
    g_task_set_task_data(task, work, +[](gpointer p) {
      auto* w = static_cast<Work*>(p);
      g_weak_ref_clear(&w->weak);
      delete w;
    });
    tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* w = static_cast<Work*>(data);
      DIR* dir = opendir(w->path.c_str());
      if (dir == nullptr) {
        tw::task_return_int(t, -1);
        return;
      }
      // Skipping names that begin with a dot leaves out hidden entries and also "." and "..". The
      // cap keeps the later cast to 32 bits exact.
      std::uint64_t count = 0;
      while (dirent* d = readdir(dir))
        if (d->d_name[0] != '.' && count < 4294967295ull) ++count;
      closedir(dir);
      tw::task_return_int(t, static_cast<gssize>(count));
    });
    g_object_unref(task);
  });
}

// Fixed groupings return from the first switch. The others go on to the sort key, which is either
// a Role or a Column; both Extension cases break out to the shared code at the end.
ItemGroup item_group(const Grouping& grouping, TwFileItem* item, const GroupClocks& clocks) {
  const PreparedEntry& p = file_item::entry(item);
  const Entry& e = p.entry;
  // A folder's own entry size is ignored. A result that holds no measurement still counts as
  // present but gives no bytes, so size_group() can tell it from a folder not measured yet.
  auto sized = [&] {
    auto result = file_item::folder_size(item);
    std::optional<std::uint64_t> bytes = e.is_dir ? std::nullopt : e.size;
    if (e.is_dir && result)
      if (auto* m = std::get_if<SizeMeasurement>(&*result)) bytes = m->logical_bytes;
    return size_group(e.is_dir, result.has_value(), bytes);
  };
  auto or_plain = [](const std::optional<std::string>& text, const char* fallback) {
    return text ? sorted_group(*text) : plain_group(translate(fallback));
  };
  switch (grouping.by) {
    // The drive groupings use the same name ranges as Name, since no drive values are read here.
    case GroupBy::Name:
    case GroupBy::FreeSpace:
    case GroupBy::FileSystem:
    case GroupBy::PercentFull:
      return name_range_group(e.name);
    case GroupBy::Modified: return day_range_group(e.modified, clocks);
    case GroupBy::Created: return day_range_group(e.meta.created, clocks);
    case GroupBy::Type: return sorted_group(e.type_label);
    case GroupBy::Size: return sized();
    case GroupBy::SortKey:
    case GroupBy::None:
      break;
  }
  const GroupClock& c = clocks.clock;
  if (const Role* role = std::get_if<Role>(&grouping.sort.by)) {
    switch (*role) {
      case Role::Created: return clock_date_group(c, e.meta.created);
      // The recent-use time is preferred to the access time when both are known.
      case Role::Accessed: return clock_date_group(c, e.meta.recent_used ? e.meta.recent_used : e.meta.accessed);
      case Role::Taken: {
        // Without a usable capture time the item is grouped by its modification time, so it still
        // lands in a date group.
        std::optional<std::int64_t> t = e.modified;
        if (e.meta.taken && static_cast<std::int64_t>(*e.meta.taken) >= 0)
          t = static_cast<std::int64_t>(*e.meta.taken);
        return clock_date_group(c, t);
      }
      case Role::Extension: break;
      case Role::Permissions:
        return e.meta.permissions ? sorted_group(e.meta.permissions_text()) : plain_group(translate("Unknown"));
      case Role::Owner: return or_plain(e.meta.owner, "Unknown");
      case Role::Group: return or_plain(e.meta.group, "Unknown");
      case Role::LinkTarget: return or_plain(e.meta.link_target, "Not a link");
      // Roles without a group of their own are grouped by initial letter, as for a sort by name.
      default: return initial_letter_group(p.lowercase_name);
    }
  } else {
    switch (std::get<Column>(grouping.sort.by)) {
      case Column::Name: return initial_letter_group(p.lowercase_name);
      case Column::Modified: return clock_date_group(c, e.modified);
      case Column::Deleted: return clock_date_group(c, e.trash_deletion_date);
      case Column::Created: return clock_date_group(c, e.meta.created);
      case Column::FolderPath: return sorted_group(file_item::folder_path(item).text);
      case Column::OriginalLocation: return sorted_group(file_item::original_location(item).text);
      case Column::Type: return sorted_group(e.type_label);
      case Column::Size: return sized();
      case Column::Extension: break;
      case Column::Owner: return or_plain(e.meta.owner, "Unknown");
      case Column::Permissions:
        return e.meta.permissions ? sorted_group(e.meta.permissions_text()) : plain_group(translate("Unknown"));
      case Column::GitStatus: {
        auto s = file_item::git_status(item);
        return s ? sorted_group(git_status_label(*s)) : plain_group(translate("Unchanged"));
      }
      case Column::Tags:
        // A stored tag set of 0 means that all tags were removed and is treated like no tag data.
        return e.meta.colour_tags && *e.meta.colour_tags != 0 ? sorted_group(colour_tags_text(*e.meta.colour_tags))
                                                                : plain_group(translate("No tags"));
    }
  }
  // Extension groups.
  std::size_t dot = e.name.rfind('.');
  if (e.is_dir || dot == std::string::npos || dot == 0 || dot + 1 == e.name.size())
    return plain_group(translate("No extension"));
  // Upper case brings "a.jpg" and "b.JPG" together under "JPG".
  char* up = g_utf8_strup(e.name.c_str() + dot + 1, -1);
  ItemGroup g = sorted_group(up);
  g_free(up);
  return g;
}

}  // namespace tw
