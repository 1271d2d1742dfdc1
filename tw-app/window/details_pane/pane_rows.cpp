// The fact grid of the details pane and the two sections that fill rows in the background:
// the drive facts of a location and the media metadata of a file.
#include <gio/gio.h>

#include <algorithm>
#include <unordered_set>

#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/this_pc/capacity_queries.hpp"
#include "tw-app/window/details_pane/metadata_rows.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/details_pane/pane_state.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/drives/drive_info.hpp"
#include "tw-core/drives/mount_table.hpp"
#include "tw-core/gio_node/item_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/properties/item_facts.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"

namespace tw {

namespace {

// A key that is replaced within 250 ms never reaches the reader: update_pane_sections removes the
// waiting timer before it arms the next one.
constexpr guint kMetadataDelayMs = 250;
constexpr int kKeyWidth = 88;

// The reader is built at the first call and then kept for the life of the process. Returning a
// reference lets set_metadata_reader replace it in place; an empty reader makes
// start_metadata_load do nothing.
DetailsPane::MetadataReader& metadata_reader() {
  static DetailsPane::MetadataReader reader = media_details_metadata_reader();
  return reader;
}

GtkWidget* row_label(std::string_view text, const char* css_class) {
  GtkWidget* label = gtk_label_new(std::string(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 10);
  gtk_widget_add_css_class(label, css_class);
  gtk_label_set_wrap(GTK_LABEL(label), FALSE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), -1);
  return label;
}

// Covers a load at whatever stage it has reached: a waiting timer is removed, a running read is
// told to stop, and the raised generation makes accept_metadata_rows refuse an answer that still
// arrives.
void cancel_metadata_load(DetailsPaneState& state) {
  if (state.metadata_timer != 0) {
    g_source_remove(state.metadata_timer);
    state.metadata_timer = 0;
  }
  // The field is emptied before the call, so a stop function runs at most once, even if it leads
  // back here.
  if (state.stop_metadata_read) std::exchange(state.stop_metadata_read, {})();
  ++state.metadata_generation;
}

// The reader returns a function that stops the read, which is kept in the state for
// cancel_metadata_load. The answer holds the pane weakly, because a read can outlast it.
void start_metadata_load(TwDetailsPane* pane, MetadataKey key, std::uint64_t generation) {
  if (!metadata_reader()) return;
  auto weak = std::make_shared<WeakObject<TwDetailsPane>>(pane);
  pane_state(pane).stop_metadata_read = metadata_reader()(key, [weak, generation](std::vector<DetailsRow> rows) {
    Ref<TwDetailsPane> pane = weak->lock();
    if (!pane) {
      g_debug("Failed to upgrade `pane`");
      return;
    }
    // An answer from an older load must leave the field alone, since by then it may hold the stop
    // function of the load that followed.
    if (pane_state(pane.get()).metadata_generation == generation) pane_state(pane.get()).stop_metadata_read = {};
    run_guarded("a file's details",
                [&] { DetailsPane::accept_metadata_rows(pane.get(), generation, std::move(rows)); });
  });
}

struct DriveLoad {
  WeakObject<TwDetailsPane> pane;
  std::uint64_t generation;
};

// When no mount holds the location: the rows from the file system's space alone.
void load_space_rows(TwDetailsPane* pane, const std::string& key, std::uint64_t generation) {
  // The query's callback carries a weak pane and the generation it was asked for, so a late answer
  // neither keeps the pane alive nor lands under another location.
  query_capacity(key, [load = DriveLoad{WeakObject<TwDetailsPane>(pane), generation}](std::optional<FilesystemSpace> space) {
    Ref<TwDetailsPane> pane = load.pane.lock();
    if (!pane) {
      g_debug("Failed to upgrade `pane`");
      return;
    }
    // Without an answer there is nothing to show, and the drive rows stay as update_pane_sections
    // left them, empty.
    if (!space) return;
    DetailsPane::accept_drive_rows(pane.get(), load.generation,
                                   drive_fact_rows(std::nullopt, space->free, space->total, std::nullopt));
  });
}

// What the mount table and the block device tell of the drive mounted exactly at a location (a
// folder inside a drive has none), never its file system: a drive that hangs must not hold a
// worker here, so its kind comes from the mount's own type and device.
std::optional<DriveInfo> drive_info_of_mount(const std::string& key) {
  Ref<GFile> file = adopt(g_file_new_for_uri(key.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  // A location without a local path, or with a path that is not valid UTF-8, counts as having no
  // drive. The caller then falls back to load_space_rows.
  if (!path || !g_utf8_validate(path.get(), -1, nullptr)) return std::nullopt;
  auto table = read_mountinfo();
  if (!table) return std::nullopt;
  const std::optional<DriveFacts> drive = mounted_drive_in(*table, path.get());
  if (!drive) return std::nullopt;
  return DriveInfo{translate(drive_kind_text(drive->kind)), drive->file_system};
}

// The drive's kind and file system from the mount that holds the location (a worker), then its
// space through the query every asker of the address shares, with its deadline.
void load_drive_rows(TwDetailsPane* pane, const std::string& key, std::uint64_t generation) {
  auto weak = std::make_shared<WeakObject<TwDetailsPane>>(pane);
  // The first callable is the worker's part and gets a copy of the key, not the pane. The second
  // takes the result and is where the pane is locked and its state read.
  run_archive_task<std::optional<DriveInfo>>(
      adopt(g_cancellable_new()), [key] { return drive_info_of_mount(key); },
      [weak, key, generation](std::optional<DriveInfo> info) {
        Ref<TwDetailsPane> pane = weak->lock();
        if (!pane) {
          g_debug("Failed to upgrade `pane`");
          return;
        }
        // Saves a space query for a location the pane has already left: if the load started as
        // generation 4 and the pane is now at 5, the result ends here.
        if (pane_state(pane.get()).drive_generation != generation) return;
        // No info is an ordinary outcome, for example for a folder inside a drive, so the space is
        // still asked for.
        if (!info) return load_space_rows(pane.get(), key, generation);
        query_capacity(key, [load = DriveLoad{WeakObject<TwDetailsPane>(pane.get()), generation},
                             info = std::move(*info)](std::optional<FilesystemSpace> space) {
          Ref<TwDetailsPane> pane = load.pane.lock();
          if (!pane) {
            g_debug("Failed to upgrade `pane`");
            return;
          }
          if (!space) return;
          // An empty kind text becomes no kind at all, so drive_fact_rows is not handed an empty
          // string as a value.
          const std::optional<std::string> kind =
              info.kind_text.empty() ? std::nullopt : std::optional<std::string>(info.kind_text);
          // The space query is a second wait, during which the location can change again;
          // accept_drive_rows repeats the generation check for that reason.
          DetailsPane::accept_drive_rows(pane.get(), load.generation,
                                         drive_fact_rows(kind, space->free, space->total, info.file_system));
        });
      });
}

}  // namespace

// Each section restarts only when its own key changes, so calling this again with the same details
// keeps loaded rows and running loads. A key that goes away clears its section's stored rows and
// starts nothing. The grid itself is not redrawn here.
void update_pane_sections(TwDetailsPane* pane, const DetailsSummary& details) {
  DetailsPaneState& state = pane_state(pane);
  if (details.drive_key != state.drive_key) {
    state.drive_key = details.drive_key;
    // Raised before the load starts, so the new load carries the new number and answers to earlier
    // ones no longer match.
    ++state.drive_generation;
    state.drive_rows.clear();
    if (state.drive_key) load_drive_rows(pane, *state.drive_key, state.drive_generation);
  }
  // A hidden pane reads no metadata; showing it refreshes the pane.
  const std::optional<MetadataKey> key =
      gtk_widget_get_visible(GTK_WIDGET(pane)) ? details.metadata_key : std::nullopt;
  // Hiding the pane turns the key into none, which differs from a loaded key and so cancels the
  // load; when the pane is shown again the key differs once more and the read starts afresh.
  if (key == state.metadata_key) return;
  // Must come before the timer is armed: it removes the old timer and raises the generation that
  // Armed copies below.
  cancel_metadata_load(state);
  state.metadata_key = key;
  state.media_detail_rows.clear();
  if (!key) return;
  // The timeout source owns this record. Its destroy notify deletes it both after the timer has
  // fired and when cancel_metadata_load removes the source early.
  struct Armed {
    WeakObject<TwDetailsPane> pane;
    MetadataKey key;
    std::uint64_t generation;
  };
  state.metadata_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kMetadataDelayMs,
      +[](gpointer data) -> gboolean {
        auto* armed = static_cast<Armed*>(data);
        Ref<TwDetailsPane> pane = armed->pane.lock();
        if (!pane) {
          g_debug("Failed to upgrade `pane`");
          return G_SOURCE_REMOVE;
        }
        // This source ends with the return below, so its id is forgotten first; a later cancel
        // would otherwise try to remove a source that no longer exists.
        pane_state(pane.get()).metadata_timer = 0;
        start_metadata_load(pane.get(), armed->key, armed->generation);
        return G_SOURCE_REMOVE;
      },
      new Armed{WeakObject<TwDetailsPane>(pane), *key, state.metadata_generation},
      +[](gpointer data) { delete static_cast<Armed*>(data); });
}

void stop_pane_sections(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  cancel_metadata_load(state);
  // A drive load has no stop function. It runs to its end, and the raised generation gets its rows
  // refused.
  ++state.drive_generation;
  if (state.refresh_idle != 0) {
    g_source_remove(state.refresh_idle);
    state.refresh_idle = 0;
  }
}

void DetailsPane::set_metadata_reader(MetadataReader reader) { metadata_reader() = std::move(reader); }

// Appends one line to the grid, unless the options are in force and list the key as hidden. Hiding
// goes by the key, not by the translated name.
void DetailsPane::add_row(TwDetailsPane* pane, std::string_view key, std::string_view name, std::string_view value) {
  if (!pane_options_off(pane)) {
    const std::vector<std::string> hidden = pane_options(pane).hidden_fields;
    if (std::ranges::find(hidden, key) != hidden.end()) return;
  }
  GtkGrid* grid = parts(pane).rows;
  int line = 0;
  while (gtk_grid_get_child_at(grid, 0, line) != nullptr) ++line;
  GtkWidget* name_label = row_label(name, "detail-key");
  gtk_widget_set_size_request(name_label, kKeyWidth, -1);
  gtk_label_set_yalign(GTK_LABEL(name_label), 0);
  GtkWidget* value_label = row_label(value, "detail-value");
  gtk_label_set_xalign(GTK_LABEL(value_label), 1);
  gtk_label_set_single_line_mode(GTK_LABEL(value_label), TRUE);
  // A long value is cut at its end to stay on one line, and the tooltip carries the full text.
  gtk_label_set_ellipsize(GTK_LABEL(value_label), PANGO_ELLIPSIZE_END);
  tw::set_tooltip_text(value_label, std::string(value).c_str());
  gtk_label_set_selectable(GTK_LABEL(value_label), TRUE);
  // Has to follow the selectable call, which makes a GTK label focusable. The value can be
  // selected with the pointer but is no stop for the Tab key.
  gtk_widget_set_focusable(value_label, FALSE);
  gtk_widget_set_hexpand(value_label, TRUE);
  // The key names the value for tests and tools that read the tree.
  gtk_widget_set_name(value_label, std::string(key).c_str());
  // Screen readers get name and value as one phrase, "Size" and "3 MB" becoming "Size: 3 MB", and
  // a translation can reorder the two placeholders.
  const std::string spoken = translate_format("{name}: {value}", {{"name", std::string(name)}, {"value", std::string(value)}});
  gtk_accessible_update_property(GTK_ACCESSIBLE(value_label), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);
  gtk_grid_attach(grid, name_label, 0, line, 1, 1);
  gtk_grid_attach(grid, value_label, 1, line, 1, 1);
}

// Redraws the grid from the four lists in the state, in order of precedence: item and drive rows,
// then media rows whose key is new, then extra rows whose key is still missing.
void DetailsPane::rebuild_rows(TwDetailsPane* pane) {
  GtkGrid* grid = parts(pane).rows;
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(grid))) gtk_grid_remove(grid, child);
  const DetailsPaneState& state = pane_state(pane);
  std::unordered_set<std::string> seen;
  // The item's rows and the drive's, every one of them even where keys repeat.
  for (const std::vector<DetailsRow>* list : {&state.item_rows, &state.drive_rows})
    for (const DetailsRow& row : *list) {
      add_row(pane, row.key, row.label, row.value);
      seen.insert(row.key);
    }
  for (const DetailsRow& row : state.media_detail_rows) {
    // The insert both tests and records the key. If the item already gave "Size", a media "Size"
    // is dropped while a media "Duration" is added, and a key repeated within the media rows shows
    // once.
    if (!seen.insert(row.key).second) continue;
    // The pane's decoded picture knows its size as shown; the file's fields give it as stored.
    const auto decoded = row.key == "Dimensions" ? std::ranges::find(state.extra_rows, row.key,
                                                                     &std::pair<std::string, std::string>::first)
                                                 : state.extra_rows.end();
    // With a media row of 300 × 400 and an extra "Dimensions" of 400 × 300, the line keeps the
    // media row's place and label but shows 400 × 300. The extra row is then skipped below, its
    // key having been seen.
    add_row(pane, row.key, row.label, decoded != state.extra_rows.end() ? decoded->second : row.value);
  }
  // Extra rows have no label of their own, so the key doubles as the text to translate.
  for (const auto& [key, value] : state.extra_rows)
    if (!seen.contains(key)) add_row(pane, key, translate(key), value);
  update_layout(pane);
}

void DetailsPane::set_extra_row(TwDetailsPane* pane, std::string_view key, std::string_view value) {
  auto& rows = pane_state(pane).extra_rows;
  // The same key with the same value changes nothing, which spares a rebuild of the grid.
  if (std::ranges::find(rows, std::pair<std::string, std::string>(key, value)) != rows.end()) return;
  // Keeps at most one entry for a key. A changed value moves to the end of the list, and so
  // possibly to a later line.
  std::erase_if(rows, [&](const auto& row) { return row.first == key; });
  rows.emplace_back(key, value);
  rebuild_rows(pane);
}

std::uint64_t DetailsPane::drive_generation(TwDetailsPane* pane) { return pane_state(pane).drive_generation; }
std::uint64_t DetailsPane::metadata_generation(TwDetailsPane* pane) { return pane_state(pane).metadata_generation; }
const std::optional<MetadataKey>& DetailsPane::metadata_key(TwDetailsPane* pane) { return pane_state(pane).metadata_key; }

// Returns whether the rows were taken. An empty list is refused and leaves the grid alone, unlike
// in accept_metadata_rows, where an empty answer replaces the earlier rows.
bool DetailsPane::accept_drive_rows(TwDetailsPane* pane, std::uint64_t generation, std::vector<DetailsRow> rows) {
  DetailsPaneState& state = pane_state(pane);
  if (state.drive_generation != generation || rows.empty()) return false;
  state.drive_rows = std::move(rows);
  rebuild_rows(pane);
  return true;
}

bool DetailsPane::accept_metadata_rows(TwDetailsPane* pane, std::uint64_t generation, std::vector<DetailsRow> rows) {
  DetailsPaneState& state = pane_state(pane);
  if (state.metadata_generation != generation) return false;
  state.media_detail_rows = std::move(rows);
  rebuild_rows(pane);
  return true;
}

}  // namespace tw
