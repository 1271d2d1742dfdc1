/*
 * Builds the rows that decide what instant search covers and keeps their controls in step with
 * what they stand for. The watch and interval controls follow the page's preferences, while the
 * pinned and frequent switches read and write the index itself through tasks on the page's cache.
 * A change runs from a control's notify signal to a handler, then to a folder command, an index
 * task or a preferences patch. The loaders and refreshers here hold a SyncingControls while they
 * set a control, and the handlers return early during that time, so a value just read isn't
 * written back.
 */
#include "tw-app/settings_page/instant_search_group.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "tw-app/search/cache.hpp"
#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

struct IntervalChoice {
  const char* label;
  std::uint32_t seconds;
};
// The position here is also the position in the choice list: the build adds the labels in this
// order, and the handler and the refresher convert by index. Choosing index 2 stores 300, and a
// stored 60 selects index 1. A new entry placed before "1 minute" would also change what the
// refresher's fallback index 1 shows.
constexpr std::array<IntervalChoice, 3> kIntervals{{{"30 seconds", 30}, {"1 minute", 60}, {"5 minutes", 300}}};

// A trailing slash doesn't count, so a root saved with one still matches a candidate written
// without it.
bool same_folder(std::string_view a, std::string_view b) { return without_trailing_slash(a) == without_trailing_slash(b); }

InstantSearchGroup* group_of(TwSettingsPage* page) { return SettingsPage::instant_search(page); }

// Called when a task ends, by which time the page may be gone; the error is then dropped.
void show_failure(const WeakObject<TwSettingsPage>& weak, const SearchCacheError& error) {
  if (Ref<TwSettingsPage> page = weak.lock()) SettingsPage::emit_message(page.get(), error.message());
}

// Runs an index task on the page's cache; without a cache the task fails as "not running".
template <typename T>
void run_on_cache(TwSettingsPage* page, std::move_only_function<IndexResult<T>(IndexWorker&)> work,
                  std::move_only_function<void(SearchCacheResult<T>)> done) {
  // The lock keeps the cache alive until this call returns, even if its owner lets go of it
  // meanwhile.
  std::shared_ptr<SearchCache> cache = SettingsPage::context(page).search_cache.lock();
  if (!cache) {
    // Here done runs before run_on_cache returns, so callers must have their state ready before
    // the call. A write of the frequent switch, for one, has to set its writing flag first, or the
    // flag would stay set after this failure.
    done(std::unexpected(SearchCacheError{SearchCacheError::NotRunning{}}));
    return;
  }
  cache->run_index_task<T>(std::move(work), std::move(done));
}

void refresh_cache(const std::weak_ptr<SearchCache>& weak) {
  if (auto cache = weak.lock()) cache->request_refresh(true);
}

using SwitchHandler = void (*)(TwSettingsPage*, GtkSwitch*);

// "notify::active" of a switch of the group, with the page and the switch held weakly.
void on_switch_changed(GtkSwitch* control, TwSettingsPage* page, SwitchHandler handler) {
  // Belongs to the signal connection, which deletes it when the handler goes away. A strong
  // reference to the switch in here would be a cycle, since the switch owns the connection and
  // would never be freed.
  struct Held {
    WeakObject<TwSettingsPage> page;
    WeakObject<GtkSwitch> control;
    SwitchHandler handler;
  };
  g_signal_connect_data(control, "notify::active", G_CALLBACK(+[](GtkSwitch*, GParamSpec*, gpointer data) {
    auto* held = static_cast<Held*>(data);
    // Both locks last until the handler returns, so neither object can be destroyed halfway
    // through it.
    Ref<TwSettingsPage> page = held->page.lock();
    if (!page) {
      g_debug("Failed to upgrade `page`");
      return;
    }
    Ref<GtkSwitch> control = held->control.lock();
    if (!control) {
      g_debug("Failed to upgrade `switch`");
      return;
    }
    held->handler(page.get(), control.get());
  }), new Held{WeakObject<TwSettingsPage>(page), WeakObject<GtkSwitch>(control), handler},
                        +[](gpointer data, GClosure*) { delete static_cast<Held*>(data); }, GConnectFlags(0));
}

// Turns the switch's new position into a command for the folder the row currently shows. Without a
// candidate there is no folder to act on, and the change is ignored.
void on_cache_folder_toggled(TwSettingsPage* page, GtkSwitch* control) {
  InstantSearchGroup* group = group_of(page);
  if (SettingsPage::syncing_controls(page) || group == nullptr || !group->cache_folder.candidate) return;
  const IndexCandidate& candidate = *group->cache_folder.candidate;
  if (gtk_switch_get_active(control))
    IndexedFoldersPage::cache_folder(page, candidate.uri, candidate.label);
  else
    IndexedFoldersPage::stop_caching_folder(page, candidate.uri);
}

void load_pin_indexing_switch(TwSettingsPage* page, GtkSwitch* control) {
  run_on_cache<bool>(
      page, [](IndexWorker& worker) { return worker.state()->index.pin_indexing_off(); },
      [weak = WeakObject<TwSettingsPage>(page), control = WeakObject<GtkSwitch>(control)](SearchCacheResult<bool> off) {
        // A failed read leaves the switch where it is and shows no message, as the user asked for
        // nothing here.
        if (!off) return;
        Ref<TwSettingsPage> page = weak.lock();
        Ref<GtkSwitch> shown = control.lock();
        if (!page || !shown) return;
        // Setting the switch emits notify::active at once; without this guard
        // apply_pin_indexing_switch would write the loaded value back. The index stores "off",
        // hence the negation: a stored true shows the switch off.
        SyncingControls syncing(page.get());
        gtk_switch_set_active(shown.get(), !*off);
      });
}

void apply_pin_indexing_switch(TwSettingsPage* page, GtkSwitch* control) {
  if (SettingsPage::syncing_controls(page)) return;
  const bool on = gtk_switch_get_active(control);
  const SettingsContext& context = SettingsPage::context(page);
  // The pins are gathered before the task starts and moved into it, so the index works from the
  // list as it was when the switch moved. Where the context offers no such list, the task gets an
  // empty one.
  std::vector<PinRecord> pins = context.quick_access_folders ? context.quick_access_folders() : std::vector<PinRecord>{};
  run_on_cache<void>(
      page, [pins = std::move(pins), off = !on](IndexWorker& worker) { return worker.set_pin_indexing(pins, off); },
      [weak = WeakObject<TwSettingsPage>(page), cache = context.search_cache](SearchCacheResult<void> done) {
        // Only a write that went through is followed by a refresh, which makes the cache act on
        // the new setting.
        if (done)
          refresh_cache(cache);
        else
          show_failure(weak, done.error());
      });
}

void load_frequent_indexing_switch(TwSettingsPage* page, GtkSwitch* control) {
  // The page must already hold its group, so this can't run before the result of
  // build_instant_search_group has been stored there. The shared pointer keeps the state alive for
  // the callback even if the group is gone by then.
  std::shared_ptr<FrequentSwitchState> state = group_of(page)->frequent;
  // Tells an outdated answer from a current one. If the count is 4 here and the user moves the
  // switch, it is 5 when the answer arrives, and the answer is dropped. A write already under way
  // doesn't raise the count, so the callback checks the writing flag too.
  const unsigned taken = state->change_count;
  run_on_cache<bool>(
      page, [](IndexWorker& worker) { return worker.state()->index.frequent_indexing_enabled(); },
      [weak = WeakObject<TwSettingsPage>(page), control = WeakObject<GtkSwitch>(control), state,
       taken](SearchCacheResult<bool> on) {
        if (!on) return;
        Ref<TwSettingsPage> page = weak.lock();
        Ref<GtkSwitch> shown = control.lock();
        // The user changed the switch since the read began: theirs is the newer choice.
        if (!page || !shown || state->change_count != taken || state->writing) return;
        SyncingControls syncing(page.get());
        gtk_switch_set_active(shown.get(), *on);
      });
}

// One write of the switch's position, and one more while the position moved meanwhile.
void write_frequent_indexing(WeakObject<TwSettingsPage> weak, WeakObject<GtkSwitch> control,
                             std::shared_ptr<FrequentSwitchState> state) {
  Ref<GtkSwitch> shown = control.lock();
  Ref<TwSettingsPage> page = weak.lock();
  if (!shown || !page) {
    // Each path that ends the chain of writes must clear the flag. Left set, it would make
    // apply_frequent_indexing_switch skip later changes and the loader throw its answers away.
    state->writing = false;
    return;
  }
  // The position is read now, not passed in by the handler, so several quick changes end up as one
  // write of the latest position.
  const bool value = gtk_switch_get_active(shown.get());
  std::weak_ptr<SearchCache> cache = SettingsPage::context(page.get()).search_cache;
  run_on_cache<void>(
      page.get(), [value](IndexWorker& worker) { return worker.set_frequent_indexing(value); },
      [weak, control, state, cache, value](SearchCacheResult<void> done) mutable {
        if (!done) {
          show_failure(weak, done.error());
          state->writing = false;
          return;
        }
        refresh_cache(cache);
        Ref<GtkSwitch> shown = control.lock();
        // Suppose true is being written and the user turns the switch off: the handler just counts
        // the change, and here false differs from true, so a second write sends false. Had the
        // user turned it off and on again, the positions would agree and no further write would
        // follow. The flag stays set from one write to the next.
        if (shown && bool(gtk_switch_get_active(shown.get())) != value && weak.lock()) {
          write_frequent_indexing(std::move(weak), std::move(control), std::move(state));
          return;
        }
        state->writing = false;
      });
}

void apply_frequent_indexing_switch(TwSettingsPage* page, GtkSwitch* control) {
  if (SettingsPage::syncing_controls(page)) return;
  std::shared_ptr<FrequentSwitchState> state = group_of(page)->frequent;
  // Counted before the early return, so a change made during a write also outdates any read in
  // progress.
  ++state->change_count;
  if (state->writing) return;
  state->writing = true;
  write_frequent_indexing(WeakObject<TwSettingsPage>(page), WeakObject<GtkSwitch>(control), std::move(state));
}

// The index's own switches ask the index at every reload of the page's values (it is shown, or
// a setting or place changed), while the control exists.
void add_switch_refresher(TwSettingsPage* page, GtkSwitch* control, SwitchHandler load) {
  // The lambda holds a plain pointer to the switch, which is sound only because the refresher is
  // tied to that control through the list passed with it.
  SettingsPage::add_control_refresher(page, {control}, [control, load](TwSettingsPage* page) { load(page, control); });
}

// Makes a row with a switch and appends it to the group. A caller can pass a switch of its own in
// made, which must be a GtkSwitch, and can ask for the row when its description has to change
// later.
GtkSwitch* switch_row(TwSettingsGroup* group, const char* title, const char* description, const char* keywords,
                      TwSettingRow** row_out = nullptr, GtkWidget* made = nullptr) {
  TwSettingRow* row = SettingRow::create({title, description, keywords});
  GtkSwitch* control = GTK_SWITCH(made != nullptr ? made : new_setting_switch());
  SettingRow::set_control(row, GTK_WIDGET(control));
  SettingsGroup::append(group, row);
  if (row_out != nullptr) *row_out = row;
  return control;
}

}  // namespace

void InstantSearchGroup::clear_cache_folder_row(InstantSearchGroup& group) {
  // The candidate goes first: if turning the switch off emits a change, on_cache_folder_toggled
  // finds no folder and doesn't stop caching the one shown before.
  group.cache_folder.candidate.reset();
  gtk_switch_set_active(group.cache_folder.switch_, FALSE);
  gtk_widget_set_sensitive(GTK_WIDGET(group.cache_folder.switch_), FALSE);
  SettingRow::set_optional_label(group.cache_folder.row, translate("Only a folder on a drive or share can be cached for search."));
}

void InstantSearchGroup::update_cache_folder_row(InstantSearchGroup& group, TwSettingsPage* page,
                                                 const std::vector<IndexCandidate>& candidates,
                                                 const std::vector<IndexRoot>& roots,
                                                 const std::optional<std::string>& origin) {
  // Needed because the previous candidate stays in place until the last line. Without the guard,
  // showing a cached folder after an uncached one would send a caching command for the earlier
  // folder.
  SyncingControls syncing(page);
  // No origin and an origin that matches no candidate both give end(), so both clear the row.
  const auto found = origin ? std::ranges::find_if(candidates, [&](const IndexCandidate& c) { return same_folder(c.uri, *origin); })
                            : candidates.end();
  if (found == candidates.end()) {
    clear_cache_folder_row(group);
    return;
  }
  // Being listed among the roots isn't enough: a root whose caching isn't Enabled leaves the
  // switch off.
  const bool cached = std::ranges::any_of(roots, [&](const IndexRoot& root) {
    return root.caching == RootCaching::Enabled && same_folder(root.uri, found->uri);
  });
  gtk_switch_set_active(group.cache_folder.switch_, cached);
  SettingRow::set_optional_label(group.cache_folder.row, found->label);
  gtk_widget_set_sensitive(GTK_WIDGET(group.cache_folder.switch_), TRUE);
  group.cache_folder.candidate = *found;
}

std::unique_ptr<InstantSearchGroup> build_instant_search_group(TwSettingsPage* page) {
  auto built = std::make_unique<InstantSearchGroup>();
  InstantSearchGroup& g = *built;
  g.group = SettingsGroup::create(translate("Instant search"));
  g.cache_folder.switch_ = switch_row(
      g.group, "Cache this folder for search",
      "Index the names and paths of the folder you came to Settings from, so searches in it are instant. Its right-click menu and the search bar offer this too.",
      "cache this folder for search current folder here index instant search stop caching", &g.cache_folder.row);
  {
    TwSettingRow* row = SettingRow::create(
        {"Indexed folders",
         "Check a folder to index the names and paths of its files and subfolders. SMB folders work too.",
         "folders to index search cache add custom folder directory path local disk smb nas entire drive 2tb indexing refresh clear"});
    GtkWidget* manage = page_link_button(translate("Manage…"));
    g_signal_connect_swapped(manage, "clicked", G_CALLBACK(+[](TwSettingsPage* page) {
      SettingsNavigation::show(page, SettingsTarget{SettingsSubpage::IndexedFolders});
    }), page);
    SettingRow::set_control(row, manage, true);
    SettingRow::set_info(row, translate("Cached paths are stored locally and can be searched while a share is offline. Uncheck a root to stop caching and remove that root's names. Other overlapping roots may still contain them. Hidden folders and symbolic links are skipped."));
    SettingsGroup::append(g.group, row);
  }
  g.pin_switch = switch_row(g.group, "Index pinned folders automatically",
                            "Pinning a folder adds it to instant search. Unpinning removes it unless you added it yourself.",
                            "quick access pin search cache");
  g.frequent_switch = switch_row(
      g.group, "Index frequently opened folders (experimental)",
      "Folders you open often are added to instant search, and removed again once you stop opening them. While this is on, Tidewell remembers which local folders you open; hidden and network folders never count, and a folder too large to index is skipped for 30 days. Turning this off forgets them.",
      "smart cache frequent recent often used folders automatic instant indexing experimental");
  // bind_switch ties this switch to the auto_index preference, so it gets no handler or refresher
  // of its own below.
  g.watch_switch = switch_row(g.group, "Watch folders for changes",
                              "Watch enabled local folders for changes while Tidewell is open.",
                              "watch folders for live changes inotify automatic file updates index", nullptr,
                              bind_switch(page, TW_BOOL_FIELD(auto_index)));
  {
    TwSettingRow* row = SettingRow::create(
        {"Check network and unwatched folders every", "SMB and unwatched folders are checked for changes this often.",
         "network / fallback checks network refresh interval smb polling nas seconds minute. SMB and unwatched folders use incremental directory checks, not push notifications. Large trees take longer than one interval."});
    std::vector<std::string> labels;
    for (const IntervalChoice& choice : kIntervals) labels.push_back(translate(choice.label));
    const ChoiceButton choice = ChoiceList::create(labels);
    g.interval = choice.choices;
    SettingRow::set_control(row, GTK_WIDGET(choice.button));
    SettingsGroup::append(g.group, row);
  }

  // The starting positions are set before the handlers are connected. The other way round, turning
  // the pinned switch on here would count as the user's choice and start a write to the index.
  InstantSearchGroup::clear_cache_folder_row(g);
  gtk_switch_set_active(g.pin_switch, TRUE);
  on_switch_changed(g.cache_folder.switch_, page, on_cache_folder_toggled);
  on_switch_changed(g.pin_switch, page, apply_pin_indexing_switch);
  on_switch_changed(g.frequent_switch, page, apply_frequent_indexing_switch);
  g_signal_connect(g.interval, "notify::selected", G_CALLBACK(+[](TwChoiceList* choices, GParamSpec*, TwSettingsPage* page) {
    if (SettingsPage::syncing_controls(page)) return;
    const guint chosen = ChoiceList::selected(choices);
    // An index of 3 or more has no entry in the table and changes nothing.
    if (chosen >= kIntervals.size()) return;
    PreferencesPatch patch;
    patch.network_interval = kIntervals[chosen].seconds;
    SettingsPage::change_setting(page, std::move(patch));
  }), page);
  add_switch_refresher(page, g.pin_switch, load_pin_indexing_switch);
  add_switch_refresher(page, g.frequent_switch, load_frequent_indexing_switch);
  // The group is looked up through the page at each run, as the builder hands its ownership to the
  // caller.
  SettingsPage::add_value_refresher(page, [weak = WeakObject<TwSettingsPage>(page)] {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return;
    const SettingsContext& context = SettingsPage::context(page.get());
    if (!context.preferences) return;
    const Preferences& prefs = SettingsPage::preferences(page.get());
    InstantSearchGroup& g = *group_of(page.get());
    SyncingControls syncing(page.get());
    // A stored 300 is found at index 2. A value not in the table, such as 45, shows as index 1, "1
    // minute"; the stored 45 stays, because the guard keeps the handler from saving what is shown.
    const auto at = std::ranges::find(kIntervals, prefs.network_interval, &IntervalChoice::seconds);
    ChoiceList::set_selected(g.interval, at != kIntervals.end() ? guint(at - kIntervals.begin()) : 1u);
  });
  return built;
}

}  // namespace tw
