/*
 * Shows the folders of the search index as rows, offers suggested folders in a table with tick
 * boxes, and carries out the commands of both. A button holds an IndexCommand; run_index_command
 * resolves typed text, finds the search cache and runs the callable that cache_work made for the
 * command, and the outcome returns as a message on the page. The table keeps the candidates shown
 * and the chosen addresses, and the address links the two. Work that finishes later holds the page
 * and the cache weakly, so either may go away in the meantime.
 */
#include "tw-app/settings_page/indexed_folder_row.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"

// GObject allocates this as zeroed memory and runs no C++ constructors, so the members with
// constructors are held by pointer, created in init and deleted in finalize. The grid, label and
// button pointers are borrowed from the widget tree. `selection` holds addresses of candidates in
// `shown`, without duplicates.
struct _TwIndexSuggestions {
  GtkBox parent_instance;
  GtkGrid* grid;
  GtkLabel* count;
  GtkButton* index_selected;
  std::vector<tw::IndexCandidate>* shown;
  std::vector<std::string>* selection;
  tw::WeakObject<TwSettingsPage>* page;
  bool has_page;
};

G_DEFINE_FINAL_TYPE(TwIndexSuggestions, tw_index_suggestions, GTK_TYPE_BOX)

namespace tw {
namespace {

// With the page gone the message is dropped, as there is nowhere left to show it.
void show_message(const WeakObject<TwSettingsPage>& weak, const std::string& text) {
  if (Ref<TwSettingsPage> page = weak.lock()) SettingsPage::emit_message(page.get(), text);
}

using CacheWork = std::move_only_function<void(SearchCache&, SearchCache::Done)>;

// Maps a command to the cache call that performs it. The callable owns copies of what it needs and
// takes the cache as an argument, so it keeps no hold on the cache. Both kinds of adding share one
// case, because run_index_command has turned typed text into an address by then.
CacheWork cache_work(IndexCommand command) {
  using Kind = IndexCommand::Kind;
  switch (command.kind) {
    case Kind::AddFolder:
    case Kind::AddTypedFolder:
      return [command](SearchCache& cache, SearchCache::Done done) {
        cache.add_root(command.uri, command.label, false, std::move(done));
      };
    case Kind::RefreshFolder:
      return [uri = command.uri](SearchCache& cache, SearchCache::Done done) { cache.refresh_roots(uri, std::move(done)); };
    case Kind::RefreshAll:
      // No address is given, in contrast to RefreshFolder, which names its one root.
      return [](SearchCache& cache, SearchCache::Done done) { cache.refresh_roots(std::nullopt, std::move(done)); };
    case Kind::StopIndexing:
    case Kind::ClearCachedNames:
      // One lambda serves both kinds: `clear` is settled when it is made and later picks the
      // worker call.
      return [uri = command.uri, clear = command.kind == Kind::ClearCachedNames](SearchCache& cache,
                                                                                 SearchCache::Done done) {
        // The task's completion holds the cache weakly, so a pending task does not prolong its
        // life.
        std::weak_ptr<SearchCache> weak = cache.weak_from_this();
        cache.run_index_task<void>(
            [uri, clear](IndexWorker& worker) { return clear ? worker.clear_root_names(uri) : worker.cancel_root(uri); },
            [weak, done = std::move(done)](SearchCacheResult<void> result) mutable {
              // A refresh is requested only after success and only while the cache exists. `done`
              // is called in either case, so the caller hears of failures too; moving into it is
              // why the lambda is mutable.
              if (auto alive = weak.lock(); alive && result) alive->request_refresh(true);
              done(std::move(result));
            });
      };
    case Kind::RemoveFolder:
      // Removal goes through add_root as well, with an empty label and the flag set to true where
      // adding passes false.
      return [uri = command.uri](SearchCache& cache, SearchCache::Done done) {
        cache.add_root(uri, "", true, std::move(done));
      };
  }
  // Reached only by a kind without a case above. run_index_command calls the result without
  // testing it, so each new kind needs its own case.
  return {};
}

// Translates its text itself, so callers pass the source wording; folder_action_button below
// expects text already translated.
GtkWidget* tag(const char* text, std::string_view glyph) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(box, "pinned-tag");
  gtk_box_append(GTK_BOX(box), new_glyph_image(glyph, 12));
  gtk_box_append(GTK_BOX(box), gtk_label_new(translate(text).c_str()));
  return box;
}

GtkWidget* folder_action_button(const std::string& text, std::string_view glyph, const std::string& folder,
                                TwSettingsPage* page, IndexCommand command) {
  GtkWidget* button = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(button), new_glyph_image(glyph, 16));
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(button, "folder-action");
  gtk_widget_set_tooltip_text(button, text.c_str());
  // The same buttons recur in each row, so the accessible name adds the folder: "Refresh cache"
  // for Music becomes "Refresh cache Music". The tooltip keeps the short text.
  const std::string accessible = text + " " + folder;
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
  // The command is captured by value and copied on each click, so the button can be used
  // repeatedly and does not depend on the row data it was built from.
  on_click_with_page(button, page, [command](TwSettingsPage* page) { run_index_command(page, command); });
  return button;
}

GtkWidget* art(bool network, int pixels) {
  TwArtImage* image = ArtImage::create();
  ArtImage::set_art(image, art_code(network ? ArtKind::PlainDrive : ArtKind::PlainFolder), pixels);
  return GTK_WIDGET(image);
}

}  // namespace

// Relative text is resolved against the folder the user came from, or against the home folder if
// there is none. The home path is percent-encoded only for the base address;
// normalise_location_text also gets it as a plain path.
LocationResult resolve_typed_folder(const std::string& text, const std::optional<std::string>& origin) {
  const std::string home = g_get_home_dir();
  const std::string base = origin ? *origin : "file://" + percent_encode_path(home);
  return normalise_location_text(text, base, home);
}

// The work runs as a job that is given the page and its context. The command is moved into the
// job, which is mutable because typed text is replaced there before use.
void run_index_command(TwSettingsPage* page, IndexCommand command) {
  SettingsPage::spawn_context_job(page, [command = std::move(command)](TwSettingsPage* page,
                                                                       const SettingsContext& context) mutable {
    WeakObject<TwSettingsPage> weak(page);
    // Noted now because the command is moved away further down, while the completion still needs
    // to know whether it was adding.
    const bool adds = command.kind == IndexCommand::Kind::AddFolder || command.kind == IndexCommand::Kind::AddTypedFolder;
    // Until this step `uri` holds what the user typed, not an address. If it cannot be resolved,
    // the reason is shown and the cache is not touched.
    if (command.kind == IndexCommand::Kind::AddTypedFolder) {
      LocationResult resolved = resolve_typed_folder(command.uri, command.base);
      if (!resolved) return show_message(weak, resolved.error());
      command.uri = std::move(*resolved);
      // A typed folder has no name of its own, so add_root receives an empty label.
      command.label.clear();
    }
    // Failures are reported for each kind of command, success only for adding, where the caching
    // goes on in the background.
    SearchCache::Done told = [weak, adds](SearchCacheResult<void> done) {
      if (!done) return show_message(weak, done.error().message());
      if (adds) show_message(weak, translate("Caching filenames and paths in the background. No file contents are downloaded."));
    };
    // The strong reference lasts until this job returns, which keeps the cache alive during the
    // call.
    std::shared_ptr<SearchCache> cache = context.search_cache.lock();
    // A missing cache is reported through the same completion as other failures, so the user sees
    // a message instead of a click without effect.
    if (!cache) return told(std::unexpected(SearchCacheError{SearchCacheError::NotRunning{}}));
    cache_work(std::move(command))(*cache, std::move(told));
  });
}

std::string format_unix_date(std::optional<std::int64_t> seconds) {
  // Absent and negative times go straight to the fallback, while 0 is accepted. GLib returns null
  // for a time it cannot represent, and formatting may yield nothing; both end at the fallback
  // too. The date object is released before either way out.
  if (seconds && *seconds >= 0)
    if (GDateTime* when = g_date_time_new_from_unix_local(*seconds)) {
      std::optional<std::string> text = format_date_and_time(when);
      g_date_time_unref(when);
      if (text) return *text;
    }
  return translate("Not provided");
}

// Shows one fact, the most pressing first: a watch error, then another error, then the last
// refresh. A root with an error therefore does not show its refresh time here.
std::string indexed_folder_tooltip(const IndexRoot& root) {
  if (root.watch_error) return *root.watch_error;
  if (root.error) return *root.error;
  if (root.updated) {
    const std::uint64_t updated = *root.updated;
    // The stored time is unsigned and the formatter takes a signed one. A value above INT64_MAX
    // becomes "no time" instead of turning negative, and the tooltip then reads "Last full
    // refresh: Not provided".
    const std::optional<std::int64_t> seconds =
        updated > static_cast<std::uint64_t>(INT64_MAX) ? std::nullopt : std::optional<std::int64_t>(updated);
    return translate_format("Last full refresh: {value1}", {{"value1", format_unix_date(seconds)}});
  }
  return translate("Not yet scanned");
}

std::string indexed_folder_chip_text(const IndexRoot& root) {
  static constexpr std::string_view kPartly = "Some folders could not be read. ";
  // The milder wording needs three things: status Incomplete, a file: address and an error with
  // the known opening. The error is compared with both the source and the translated sentence,
  // since it may be stored in either form. Rewording kPartly without rewording the error would
  // bring back the general status label.
  if (root.status == RootStatus::Incomplete && root.uri.starts_with("file:") && root.error &&
      (root.error->starts_with(kPartly) || root.error->starts_with(translate(kPartly))))
    return translate("Indexed, some folders could not be read");
  return root_status_label(root.status);
}

// The switch has no default, so a compiler can warn when a status is added without a class; a
// value outside the enum ends as "idle". The results are string literals, so callers need not free
// or copy them.
const char* indexed_folder_chip_class(RootStatus status) {
  switch (status) {
    case RootStatus::NotIndexed:
    case RootStatus::Disabled: return "idle";
    case RootStatus::Queued:
    case RootStatus::Indexing: return "running";
    case RootStatus::Ready: return "ready";
    case RootStatus::Incomplete:
    case RootStatus::Interrupted: return "warning";
  }
  return "idle";
}

// The name, counts and status come from the root, while the picture and the path come from the
// candidate facts. `row` is read only during the build: the buttons copy the address, so the row
// data may go afterwards.
GtkWidget* build_indexed_folder_row(const DescribedRoot& row, TwSettingsPage* page) {
  const IndexRoot& root = row.root;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
  for (const char* name : {"setting-row", "folder-row", "indexed-folder"}) gtk_widget_add_css_class(box, name);
  gtk_box_append(GTK_BOX(box), art(row.facts.is_network, 28));

  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_hexpand(texts, TRUE);
  gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
  GtkWidget* title_line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* title = gtk_label_new(root.label.c_str());
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(title, "setting-title");
  gtk_box_append(GTK_BOX(title_line), title);
  // A root has one origin, so at most one of these two tags appears; other origins get none.
  if (root.origin == RootOrigin::Pin) gtk_box_append(GTK_BOX(title_line), tag("Pinned", "Pin"));
  if (root.origin == RootOrigin::Frequent) gtk_box_append(GTK_BOX(title_line), tag("Frequent", "History"));
  gtk_box_append(GTK_BOX(texts), title_line);
  gtk_box_append(GTK_BOX(texts), setting_description_label(row.facts.path, "setting-description"));
  gtk_box_append(GTK_BOX(box), texts);

  GtkWidget* counts = setting_value_label(translate_format(
      "{names} names · {updates}",
      {{"names", format_count(root.entry_count)}, {"updates", translate(update_mode_text(root.update_mode))}}));
  // Error details and the time of the last refresh are reached by hovering over the counts, not
  // over the chip.
  gtk_widget_set_tooltip_text(counts, indexed_folder_tooltip(root).c_str());
  gtk_box_append(GTK_BOX(box), counts);

  GtkWidget* chip = gtk_label_new(indexed_folder_chip_text(root).c_str());
  gtk_widget_set_valign(chip, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(chip, "status-chip");
  gtk_widget_add_css_class(chip, indexed_folder_chip_class(root.status));
  gtk_box_append(GTK_BOX(box), chip);

  using Kind = IndexCommand::Kind;
  // Only a root being indexed right now gets the stop button. A queued one has the same "running"
  // chip but still offers a refresh.
  if (root.status == RootStatus::Indexing)
    gtk_box_append(GTK_BOX(box), folder_action_button(translate("Stop indexing"), "Dismiss", root.label, page,
                                                      {Kind::StopIndexing, root.uri, {}, {}}));
  else
    gtk_box_append(GTK_BOX(box), folder_action_button(translate("Refresh cache"), "Refresh", root.label, page,
                                                      {Kind::RefreshFolder, root.uri, {}, {}}));
  // Offered whatever the status, as is removal below. These commands need just the address, so the
  // last two fields stay empty.
  gtk_box_append(GTK_BOX(box), folder_action_button(translate("Clear cached names only"), "Reset", root.label, page,
                                                    {Kind::ClearCachedNames, root.uri, {}, {}}));
  gtk_box_append(GTK_BOX(box), folder_action_button(translate("Remove from index"), "Delete", root.label, page,
                                                    {Kind::RemoveFolder, root.uri, {}, {}}));
  return box;
}

// Compares length, order, roots and facts. The same folders in another order count as different,
// which matters because the rows are shown in list order.
bool rows_shown_equal(const std::vector<DescribedRoot>& a, const std::vector<DescribedRoot>& b) {
  return std::ranges::equal(a, b, [](const DescribedRoot& x, const DescribedRoot& y) {
    return x.root == y.root && x.facts == y.facts;
  });
}

}  // namespace tw

using tw::IndexSuggestions;

// Runs inside g_object_new, before create stores the page, so the page reference is still empty
// here and the footer has no text yet.
static void tw_index_suggestions_init(TwIndexSuggestions* self) {
  self->shown = new std::vector<tw::IndexCandidate>;
  self->selection = new std::vector<std::string>;
  self->page = new tw::WeakObject<TwSettingsPage>;
  gtk_orientable_set_orientation(GTK_ORIENTABLE(self), GTK_ORIENTATION_VERTICAL);
  gtk_widget_add_css_class(GTK_WIDGET(self), "index-suggestions");
  self->grid = GTK_GRID(gtk_grid_new());
  gtk_grid_set_column_spacing(self->grid, 16);
  gtk_grid_set_row_spacing(self->grid, 8);
  gtk_widget_add_css_class(GTK_WIDGET(self->grid), "suggestion-grid");
  gtk_box_append(GTK_BOX(self), GTK_WIDGET(self->grid));
  GtkWidget* footer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_add_css_class(footer, "suggestion-footer");
  self->count = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_xalign(self->count, 0);
  gtk_widget_set_hexpand(GTK_WIDGET(self->count), TRUE);
  gtk_box_append(GTK_BOX(footer), GTK_WIDGET(self->count));
  GtkWidget* clear = gtk_button_new_with_label(tw::translate("Clear").c_str());
  gtk_widget_set_valign(clear, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(clear, "link-button");
  gtk_box_append(GTK_BOX(footer), clear);
  self->index_selected = GTK_BUTTON(gtk_button_new_with_label(tw::translate("Index selected").c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(self->index_selected), "accent");
  gtk_box_append(GTK_BOX(footer), GTK_WIDGET(self->index_selected));
  gtk_box_append(GTK_BOX(self), footer);
  // The footer's buttons live inside the table, so they may hold it plainly.
  g_signal_connect_swapped(clear, "clicked", G_CALLBACK(IndexSuggestions::clear), self);
  // Connected swapped, so the handler receives the table as its first argument instead of the
  // button.
  g_signal_connect_swapped(self->index_selected, "clicked", G_CALLBACK(IndexSuggestions::index_selected), self);
}

static void tw_index_suggestions_finalize(GObject* object) {
  auto* self = TW_INDEX_SUGGESTIONS(object);
  delete self->shown;
  delete self->selection;
  delete self->page;
  // Chained up last, because the parent's finalize ends the instance and the three members could
  // not be reached after it.
  G_OBJECT_CLASS(tw_index_suggestions_parent_class)->finalize(object);
}

static void tw_index_suggestions_class_init(TwIndexSuggestionsClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_index_suggestions_finalize;
}

namespace tw {

namespace {

GtkWidget* description(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(label, "setting-description");
  return label;
}

// Empties the whole grid, headings included, and fills it from `shown`, taking the ticks from
// `selection`. Callers must have updated both beforehand.
void rebuild_rows(TwIndexSuggestions* table) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(table->grid))) gtk_grid_remove(table->grid, child);
  // Column 0 holds the tick boxes and has no heading, so the headings fill columns 1 to 3. They
  // take row 0, and the candidates start at row 1.
  int column = 1;
  for (const char* heading : {"Folder", "Suggested because", "Location"}) {
    GtkWidget* label = gtk_label_new(translate(heading).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "suggestion-heading");
    gtk_grid_attach(table->grid, label, column++, 0, 1, 1);
  }
  int at = 1;
  for (const IndexCandidate& candidate : *table->shown) {
    GtkWidget* check = gtk_check_button_new();
    // Set before the "toggled" handler is connected, so restoring a tick does not report itself as
    // a click by the user.
    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), std::ranges::find(*table->selection, candidate.uri) !=
                                                             table->selection->end());
    gtk_widget_set_valign(check, GTK_ALIGN_CENTER);
    const std::string cache_label = translate_format("Cache {label}", {{"label", candidate.label}});
    set_accessible_name(check, cache_label);
    // The tick box owns a copy of the address, freed along with it. The handler can thus name the
    // candidate even though the vector it came from may be replaced.
    g_object_set_data_full(G_OBJECT(check), "tw-uri", g_strdup(candidate.uri.c_str()), g_free);
    // The weak reference sits on the heap as the handler's data and is deleted when the closure is
    // destroyed. The strong one taken inside keeps the table alive while the tick is handled.
    g_signal_connect_data(check, "toggled", G_CALLBACK(+[](GtkCheckButton* check, gpointer data) {
      Ref<TwIndexSuggestions> table = static_cast<WeakObject<TwIndexSuggestions>*>(data)->lock();
      if (!table) return g_debug("Failed to upgrade `table`");
      IndexSuggestions::toggle(table.get(), static_cast<const char*>(g_object_get_data(G_OBJECT(check), "tw-uri")),
                               gtk_check_button_get_active(check));
    }), new WeakObject<TwIndexSuggestions>(table),
                          +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwIndexSuggestions>*>(data); },
                          GConnectFlags(0));
    gtk_grid_attach(table->grid, check, 0, at, 1, 1);

    GtkWidget* folder = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_widget_set_hexpand(folder, TRUE);
    gtk_box_append(GTK_BOX(folder), art(candidate.is_network, 20));
    GtkWidget* names = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(names), setting_description_label(candidate.label, "setting-title"));
    gtk_box_append(GTK_BOX(names), setting_description_label(candidate.path, "setting-description"));
    gtk_box_append(GTK_BOX(folder), names);
    gtk_grid_attach(table->grid, folder, 1, at, 1, 1);
    gtk_grid_attach(table->grid, description(candidate_reason_text(candidate.reason)), 2, at, 1, 1);
    gtk_grid_attach(table->grid, description(candidate.location), 3, at, 1, 1);

    GtkWidget* index = setting_button(translate("Index"), ButtonStyle::Bordered);
    const std::string index_label = translate_format("Index {label}", {{"label", candidate.label}});
    set_accessible_name(index, index_label);
    // Without a page the button is still added, so the row keeps its layout, but it has no click
    // action.
    if (Ref<TwSettingsPage> page = table->page->lock())
      on_click_with_page(index, page.get(), [command = IndexCommand{IndexCommand::Kind::AddFolder, candidate.uri,
                                                                    candidate.label, {}}](TwSettingsPage* page) {
        run_index_command(page, command);
      });
    gtk_grid_attach(table->grid, index, 4, at, 1, 1);
    ++at;
  }
}

}  // namespace

// The only place that gives a table its page. The grid stays empty, without headings, until
// set_candidates brings a list that differs from the empty one.
TwIndexSuggestions* IndexSuggestions::create(TwSettingsPage* page) {
  auto* table = TW_INDEX_SUGGESTIONS(g_object_new(TW_TYPE_INDEX_SUGGESTIONS, nullptr));
  // Marks the table as bound and checks that it was not bound before; g_error ends the program if
  // it was.
  if (std::exchange(table->has_page, true)) g_error("a new table has no page yet");
  *table->page = WeakObject<TwSettingsPage>(page);
  // Needed at once, so that the footer begins with a count of zero and a disabled button.
  update_footer(table);
  return table;
}

void IndexSuggestions::set_candidates(TwIndexSuggestions* table, const std::vector<IndexCandidate>& candidates) {
  // An unchanged list leaves the widgets alone, which spares the rebuild and keeps the keyboard
  // focus where it is.
  if (*table->shown == candidates) return;
  *table->shown = candidates;
  // Drops chosen addresses that are no longer offered: with A and B chosen and a new list of B and
  // C, only B stays. This must precede the rebuild, which reads the selection to set the ticks.
  std::erase_if(*table->selection, [&](const std::string& uri) {
    return std::ranges::none_of(candidates, [&](const IndexCandidate& c) { return c.uri == uri; });
  });
  rebuild_rows(table);
  update_footer(table);
}

void IndexSuggestions::clear(TwIndexSuggestions* table) {
  table->selection->clear();
  // The selection is emptied first, so the rebuilt rows come out unticked.
  rebuild_rows(table);
  update_footer(table);
}

// Adds only what is missing and removes only what is present, so repeated calls with the same
// state change nothing and the count stays right. The rows are left alone, since the tick box that
// called this already shows its new state.
void IndexSuggestions::toggle(TwIndexSuggestions* table, const std::string& uri, bool on) {
  auto found = std::ranges::find(*table->selection, uri);
  if (on && found == table->selection->end()) table->selection->push_back(uri);
  if (!on && found != table->selection->end()) table->selection->erase(found);
  update_footer(table);
}

void IndexSuggestions::index_selected(TwIndexSuggestions* table) {
  // Takes the choice out and empties the stored one in a single step, before any command is
  // started.
  const std::vector<std::string> chosen = std::exchange(*table->selection, {});
  Ref<TwSettingsPage> page = table->page->lock();
  // Walks the shown list, so folders are submitted in display order and not in the order they were
  // ticked. Each is a command of its own, with its own outcome.
  for (const IndexCandidate& candidate : *table->shown)
    if (page && std::ranges::find(chosen, candidate.uri) != chosen.end())
      run_index_command(page.get(), {IndexCommand::Kind::AddFolder, candidate.uri, candidate.label, {}});
  update_footer(table);
}

void IndexSuggestions::update_footer(TwIndexSuggestions* table) {
  const std::size_t count = table->selection->size();
  gtk_label_set_text(table->count, translate_format("{count} selected", {{"count", format_count(count)}}).c_str());
  // With nothing chosen the button is insensitive, so index_selected is not clicked with an empty
  // selection.
  gtk_widget_set_sensitive(GTK_WIDGET(table->index_selected), count > 0);
}

// Returns a copy, so changes by the caller do not reach the table.
std::vector<std::string> IndexSuggestions::selection(TwIndexSuggestions* table) { return *table->selection; }

// Borrowed: the grid belongs to the table's widget tree, and its children are replaced at each
// rebuild.
GtkGrid* IndexSuggestions::grid(TwIndexSuggestions* table) { return table->grid; }

}  // namespace tw
