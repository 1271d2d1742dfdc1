/*
 * Builds and fills the text lines of tile and content cells. `build_item_lines` lays the labels
 * out, and `fill_item_lines` sets them from an entry. A picture's dimensions come from a
 * per-thread cache; on a miss the cell joins a pending read, which a worker carries out once a
 * slot is granted, and the result goes to the waiting cells that still show the same item. In
 * tiles, `settle_wrapped_name` lets the size line give way to a name that wraps.
 */
#include "tw-app/folder_view/cells/item_lines.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "tw-core/base/handoff.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/cells/content_columns.hpp"
#include "tw-app/folder_view/cells/tile_lines.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

GtkWidget* line_label(bool dim) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  if (dim) gtk_widget_add_css_class(label, "cell-dim");
  return label;
}

// An empty line is hidden, so it takes no room in its box.
void set_line(GtkWidget* label, const std::string& text) {
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_widget_set_visible(label, !text.empty());
}

// A "Key: value" row of a content cell's property column.
GtkWidget* property_row(GtkWidget* column, const char* key, GtkWidget* value) {
  // The value must stay the row's last direct child: `fill_item_lines` reads its visibility
  // through the last child, and `show_dimensions` hides the row as the value's parent.
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_append(GTK_BOX(row), line_label(true));
  gtk_label_set_text(GTK_LABEL(gtk_widget_get_first_child(row)), translate(key).c_str());
  gtk_box_append(GTK_BOX(row), value);
  gtk_box_append(GTK_BOX(column), row);
  return row;
}

GtkWidget* property_column() {
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(column, "item-properties");
  gtk_widget_set_valign(column, GTK_ALIGN_START);
  return column;
}

// Weak references, so waiting keeps neither object alive. The item is kept beside the cell because
// a cell can be bound to another item before the read ends.
struct Waiter {
  WeakObject<TwFileCell> cell;
  WeakObject<TwFileItem> item;
};
struct PendingRead {
  std::vector<Waiter> waiters;
  // Tells this read from a later one for the same key.
  std::uint64_t sequence = 0;
};
struct DimensionsState {
  std::map<DimensionsKey, Dimensions> cache;
  std::map<DimensionsKey, PendingRead> pending;
  std::uint64_t sequence = 0;
};

// Each thread has its own state, so nothing here may be called from the worker: it would see a
// different, separate set of records.
DimensionsState& dims() {
  thread_local DimensionsState s;
  return s;
}

bool still_shows(const Waiter& w) {
  Ref<TwFileCell> cell = w.cell.lock();
  Ref<TwFileItem> item = w.item.lock();
  return cell && item && file_cell::bound_item(cell.get()).get() == item.get();
}

// Reads the key's picture once a work slot is free, unless nobody waits for it any more.
void read_dimensions(const DimensionsKey& key, std::uint64_t sequence) {
  // The record may have been evicted and made anew. If the read with sequence 3 finds its key now
  // at 70, it is out of date and must leave the new record alone.
  auto current = [key, sequence] {
    auto it = dims().pending.find(key);
    return it != dims().pending.end() && it->second.sequence == sequence;
  };
  auto drop = [key, current] {
    if (current()) dims().pending.erase(key);
  };
  ThumbnailSlots::acquire_scan([key, current] { return current() && dimensions_wanted(key); }, nullptr,
                          [key, current, drop](ThumbnailSlot slot) {
    // Checked again because the cells may have moved on before the slot came. Dropping the record
    // lets a later bind start a fresh read; left in place, it would collect waiters that nobody
    // serves.
    if (!current() || !dimensions_wanted(key)) return drop();
    struct Work {
      DimensionsKey key;
      ThumbnailSlot slot;
      std::function<bool()> current;
      Dimensions result;
    };
    auto* work = new Work{key, std::move(slot), current, std::nullopt};
    GTask* task = tw::task_new(nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer data) {
      std::unique_ptr<Work> w(static_cast<Work*>(data));
      // Gives the slot back first, so the early return below frees it too.
      w->slot.reset();
      if (!g_task_propagate_boolean(G_TASK(result), nullptr) || !w->current()) return;
      // `current()` has just confirmed the record, so the `[]` finds it and does not create one.
      // The waiters are taken out before the record is erased.
      std::vector<Waiter> waiters = std::move(dims().pending[w->key].waiters);
      dims().pending.erase(w->key);
      // An empty result is kept too, so a picture without readable dimensions is not read at every
      // bind.
      cache_dimensions(w->key, w->result);
      for (const Waiter& waiter : waiters)
        if (still_shows(waiter))
          if (Ref<TwFileCell> cell = waiter.cell.lock()) show_dimensions(file_cell::item_lines(cell.get()), w->result);
    }, work);
    // The completion owns the record; the worker only fills in its result before it runs.
    g_task_set_task_data(task, work, nullptr);
    tw::task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* w = static_cast<Work*>(data);
      w->result = read_image_dimensions(w->key.uri);
      tw::task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  });
}

}  // namespace

ItemLines build_item_lines(GtkBox* cell, GtkWidget* name_label, bool content) {
  ItemLines lines;
  lines.content = content;
  lines.lines_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(lines.lines_box, "item-lines");
  gtk_widget_set_valign(lines.lines_box, content ? GTK_ALIGN_START : GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(lines.lines_box, TRUE);
  // Removing the label from the box drops the box's reference, which could be the last; this one
  // carries it over to the new parent.
  g_object_ref(name_label);
  gtk_box_remove(cell, name_label);
  gtk_label_set_xalign(GTK_LABEL(name_label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(name_label), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(name_label), TRUE);
  gtk_box_append(GTK_BOX(lines.lines_box), name_label);
  g_object_unref(name_label);
  lines.type_value = line_label(true);
  gtk_box_append(GTK_BOX(lines.lines_box), lines.type_value);
  // Made for both layouts but placed differently: under the name in a tile, in the times column of
  // a content cell.
  lines.size_value = line_label(!content);
  if (!content) {
    // The name wraps onto a second line, which the size line then gives way to.
    gtk_label_set_single_line_mode(GTK_LABEL(name_label), FALSE);
    gtk_label_set_wrap(GTK_LABEL(name_label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(name_label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_lines(GTK_LABEL(name_label), 2);
    gtk_box_append(GTK_BOX(lines.lines_box), lines.size_value);
    // The tile sits inside the cell, so a strong reference in its callback would form a cycle that
    // keeps the cell alive.
    auto weak = std::make_shared<WeakObject<TwFileCell>>(TW_FILE_CELL(cell));
    TwTileLines* tile = TileLines::create(lines.lines_box, [weak] {
      if (Ref<TwFileCell> c = weak->lock()) settle_wrapped_name(c.get());
    });
    gtk_widget_set_hexpand(GTK_WIDGET(tile), TRUE);
    gtk_widget_set_valign(GTK_WIDGET(tile), GTK_ALIGN_CENTER);
    gtk_box_append(cell, GTK_WIDGET(tile));
    return lines;
  }
  lines.facts_box = property_column();
  gtk_widget_set_visible(lines.facts_box, FALSE);
  lines.facts_type = line_label(false);
  lines.dimensions_value = line_label(false);
  property_row(lines.facts_box, "Type:", lines.facts_type);
  property_row(lines.facts_box, "Dimensions:", lines.dimensions_value);
  lines.times_box = property_column();
  gtk_widget_set_hexpand(lines.times_box, FALSE);
  lines.modified_value = line_label(false);
  // Minimum and maximum are both 20 characters, so the column's width does not follow the length
  // of the date.
  gtk_label_set_width_chars(GTK_LABEL(lines.modified_value), 20);
  gtk_label_set_max_width_chars(GTK_LABEL(lines.modified_value), 20);
  lines.times_rows = {property_row(lines.times_box, "Date modified:", lines.modified_value),
                      property_row(lines.times_box, "Size:", lines.size_value)};
  TwContentColumns* columns = ContentColumns::create(lines.lines_box, lines.facts_box, lines.times_box);
  gtk_widget_set_hexpand(GTK_WIDGET(columns), TRUE);
  gtk_box_append(cell, GTK_WIDGET(columns));
  return lines;
}

void settle_wrapped_name(TwFileCell* cell) {
  const ItemLines& lines = file_cell::item_lines(cell);
  GtkLabel* name = file_cell::name_label(cell);
  if (lines.size_value == nullptr || lines.content || name == nullptr) return;
  // Counts the lines of the name as laid out, so the answer depends on the width the label was
  // given.
  const int n = pango_layout_get_line_count(gtk_label_get_layout(name));
  // With one line and a size text, the size is shown and the class is off; with two lines, the
  // size is hidden and the class is on. An empty size stays hidden either way.
  const bool size_shown = n < 2 && *gtk_label_get_text(GTK_LABEL(lines.size_value)) != '\0';
  const bool wrapped = n >= 2;
  // Changing either one can cause another layout and bring control back here; stopping when both
  // already match ends that round.
  if (gtk_widget_get_visible(lines.size_value) == size_shown &&
      gtk_widget_has_css_class(GTK_WIDGET(name), "wrapped-name") == wrapped)
    return;
  // Never during the allocation itself: one idle job makes both changes.
  struct Job {
    WeakObject<GtkWidget> size;
    WeakObject<GtkWidget> name;
    bool size_shown, wrapped;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        // The cell may be gone by the time the job runs, so each widget is looked up first. The
        // values are those worked out when the job was queued.
        if (Ref<GtkWidget> size = job->size.lock()) gtk_widget_set_visible(size.get(), job->size_shown);
        if (Ref<GtkWidget> label = job->name.lock()) widget_set_css_class(label.get(), "wrapped-name", job->wrapped);
        return G_SOURCE_REMOVE;
      },
      new Job{WeakObject<GtkWidget>(lines.size_value), WeakObject<GtkWidget>(GTK_WIDGET(name)), size_shown, wrapped},
      +[](gpointer data) { delete static_cast<Job*>(data); });
}

void fill_item_lines(TwFileCell* cell, const ItemLines& lines, TwFileItem* item) {
  const Entry& entry = file_item::entry(item).entry;
  std::string type = entry.type_label;
  // A link to a folder reads as a link (its own size), unless it is named like a file.
  const bool link = entry.is_shortcut_link();
  std::string size = (!entry.is_dir || link) && entry.size ? format_size_compact(*entry.size) : std::string();
  std::string date = entry.modified ? format_timestamp(entry.modified) : std::string();
  // Zip archives are treated like folders: neither type nor size is shown for them.
  const bool folder_like = (entry.is_dir && !link) || entry.content_type == "application/zip";
  if (lines.content) {
    const bool picture = !entry.is_dir && entry.content_type && entry.content_type->size() >= 6 &&
                         entry.content_type->starts_with("image/");
    gtk_widget_set_visible(lines.facts_box, picture);
    if (picture) {
      gtk_label_set_text(GTK_LABEL(lines.facts_type), type.c_str());
      // The modification time is part of the key, so a changed picture is read again and does not
      // get its old dimensions.
      const DimensionsKey key{entry.uri, entry.modified};
      if (auto cached = cached_dimensions(key)) {
        show_dimensions(lines, *cached);
      } else {
        // Clears what the cell showed for its previous item while the read is under way.
        show_dimensions(lines, std::nullopt);
        // The first waiter starts the read; later ones join it. `watch_dimensions` must run first,
        // since it creates the record whose sequence is taken here.
        if (watch_dimensions(key, cell, item)) read_dimensions(key, dims().pending[key].sequence);
      }
    }
    // A content cell shows the type in the facts column, and only for pictures, so the line under
    // the name stays empty.
    type.clear();
    if (folder_like) size.clear();
  } else if (folder_like) {
    type.clear();
    size.clear();
  }
  set_line(lines.type_value, type);
  set_line(lines.size_value, size);
  if (lines.modified_value != nullptr) set_line(lines.modified_value, date);
  // Hides the key along with an empty value. The visible flag read here is the value's own, so a
  // row hidden at an earlier bind comes back when its value has text.
  for (GtkWidget* row : lines.times_rows) gtk_widget_set_visible(row, gtk_widget_get_visible(gtk_widget_get_last_child(row)));
}

void show_dimensions(const ItemLines& lines, Dimensions size) {
  // Tiles have no dimensions label. With one, a pair of 1920 and 1080 gives "1920 x 1080", and no
  // pair hides the whole row.
  if (lines.dimensions_value == nullptr) return;
  const std::string text = size ? std::to_string(size->first) + " x " + std::to_string(size->second) : std::string();
  gtk_label_set_text(GTK_LABEL(lines.dimensions_value), text.c_str());
  gtk_widget_set_visible(gtk_widget_get_parent(lines.dimensions_value), !text.empty());
}

// There are two levels of none: an outer none means the key is not cached, an inner none means it
// was read without finding dimensions.
std::optional<Dimensions> cached_dimensions(const DimensionsKey& key) {
  auto it = dims().cache.find(key);
  if (it == dims().cache.end()) return std::nullopt;
  return it->second;
}

void cache_dimensions(const DimensionsKey& key, Dimensions size) {
  auto& cache = dims().cache;
  // The whole cache is emptied at the limit, so the next binds of those pictures read them again.
  if (cache.size() >= kDimensionsCacheLimit) cache.clear();
  cache[key] = size;
}

// Returns true when the caller must start the read, false when one is already pending for the key.
bool watch_dimensions(const DimensionsKey& key, TwFileCell* cell, TwFileItem* item) {
  DimensionsState& s = dims();
  if (auto it = s.pending.find(key); it != s.pending.end()) {
    it->second.waiters.push_back({WeakObject<TwFileCell>(cell), WeakObject<TwFileItem>(item)});
    return false;
  }
  if (s.pending.size() >= kPendingDimensionsLimit) {
    // Evicts the record with the lowest sequence, the one made first. Its waiters are forgotten,
    // and its read notices through `current()` that it no longer counts.
    auto oldest = std::ranges::min_element(s.pending, {}, [](const auto& entry) { return entry.second.sequence; });
    s.pending.erase(oldest);
  }
  PendingRead read;
  read.sequence = ++s.sequence;
  read.waiters.push_back({WeakObject<TwFileCell>(cell), WeakObject<TwFileItem>(item)});
  s.pending.emplace(key, std::move(read));
  return true;
}

// True while at least one waiting cell still shows its item, so a read whose cells have all moved
// on can be skipped.
bool dimensions_wanted(const DimensionsKey& key) {
  auto it = dims().pending.find(key);
  return it != dims().pending.end() && std::ranges::any_of(it->second.waiters, still_shows);
}

std::size_t pending_dimensions() { return dims().pending.size(); }

}  // namespace tw
