/*
 * Translates between a pane's live state and a ViewProperties record, and decides where that
 * record is kept. set_pane_view_mode puts a record on a pane and column_choice_of_pane reads one
 * back. The user's changes end in remember_folder_view, which either stores a record for the
 * address or changes the default preferences; choose_pane_view_for, carry_view_to_pane and
 * reapply_folder_views go the other way, from settings to panes. Changes made by the window itself
 * run under a StoringSuppressed guard, a flag on the window widget that makes remember_folder_view
 * return early. The last functions bring the action states and the view buttons in line with the
 * active pane.
 */
#include "tw-app/window/pane_view/pane_view.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/details/column_choice.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/details/stored_widths.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/settings_store/settings_store.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/gallery_locations.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-app/window/folder_pane/click_mode.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/session/tab/window_tabs.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/timers/window_timers.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/places/known_folders.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace tw {

namespace {

// Kept on the window's widget, so it holds back storing for both sides of a split window at once.
constexpr const char* kSuppressKey = "tw-storing-views-suppressed";
// On a pane while the views it stored are announced to every window.
constexpr const char* kViewJustStoredKey = "tw-view-just-stored";
// On a pane, the addresses whose views it asked to store and the store has not yet answered.
constexpr const char* kViewStoresPendingKey = "tw-view-stores-pending";

using PendingViewStores = std::vector<std::string>;

// The pane owns the list: the destroy function given here deletes it when the pane is finalized or
// the key is replaced. With `make` false a pane without a list gives null, so a mere question
// creates nothing.
PendingViewStores* pending_view_stores(TwFolderPane* pane, bool make) {
  auto* stores = static_cast<PendingViewStores*>(g_object_get_data(G_OBJECT(pane), kViewStoresPendingKey));
  if (stores == nullptr && make) {
    stores = new PendingViewStores;
    g_object_set_data_full(G_OBJECT(pane), kViewStoresPendingKey, stores,
                           [](gpointer data) { delete static_cast<PendingViewStores*>(data); });
  }
  return stores;
}

// Another window's stored view can be announced while this pane's own newer view for the same
// folder waits in the store: following the snapshot then would undo what the pane shows.
bool view_store_pending(TwFolderPane* pane, const std::string& address) {
  const PendingViewStores* stores = pending_view_stores(pane, false);
  return stores != nullptr && std::ranges::find(*stores, address) != stores->end();
}

// Set while the window itself changes a pane's view, so the change is not stored again.
class StoringSuppressed {
 public:
  // Guards may nest: each one remembers whether the flag was already set and puts that state back,
  // so the end of an inner guard does not let storing start under an outer one. No reference is
  // taken on the widget, so the window must outlive the guard.
  explicit StoringSuppressed(BrowserWindow& window) : object_(G_OBJECT(window.widget())) {
    was_ = g_object_get_data(object_, kSuppressKey) != nullptr;
    g_object_set_data(object_, kSuppressKey, GINT_TO_POINTER(1));
  }
  ~StoringSuppressed() { g_object_set_data(object_, kSuppressKey, was_ ? GINT_TO_POINTER(1) : nullptr); }
  StoringSuppressed(const StoringSuppressed&) = delete;
  StoringSuppressed& operator=(const StoringSuppressed&) = delete;
  static bool active(BrowserWindow& window) { return g_object_get_data(G_OBJECT(window.widget()), kSuppressKey) != nullptr; }

 private:
  GObject* object_;
  bool was_ = false;
};

// Gives the index of the nearest size, not the size itself. The strict comparison keeps the
// earlier entry on a tie: with neighbouring entries of 40 and 48 pixels, 44 picks the 40 one.
std::uint8_t icon_index_for_pixels(std::uint32_t pixels) {
  std::uint8_t best = 0;
  for (std::uint8_t i = 1; i < kViewIconSizes.size(); ++i)
    if (std::abs(kViewIconSizes[i].pixels - static_cast<int>(pixels)) <
        std::abs(kViewIconSizes[best].pixels - static_cast<int>(pixels)))
      best = i;
  return best;
}

// No grid mode means the details view, so "details" and any unknown word both end there. The
// stored pixel size matters for "icons" alone.
std::optional<GridMode> grid_mode_of(const ViewProperties& view) {
  if (view.mode == "compact") return GridMode{GridMode::Kind::Compact, 9};
  if (view.mode == "tiles") return GridMode{GridMode::Kind::Tiles, 9};
  if (view.mode == "content") return GridMode{GridMode::Kind::Content, 9};
  if (view.mode == "icons") return GridMode{GridMode::Kind::Icons, icon_index_for_pixels(view.icon_size)};
  return std::nullopt;
}

// Three stored forms are told apart: groups off is None, groups on without a key is SortKey, and
// groups on with the key None is None again. For the other keys the number is carried over by
// casts, so SortColumn and GroupBy must keep the same values for the same keys; set_group_choice
// relies on this in the other direction.
std::optional<GroupBy> group_choice_of(const ViewProperties& view) {
  if (!view.groups) return GroupBy::None;
  if (!view.group_by || *view.group_by == SortColumn::None) return view.group_by ? GroupBy::None : GroupBy::SortKey;
  return static_cast<GroupBy>(static_cast<std::uint8_t>(*view.group_by));
}

// A group choice in the record's normal form ("sort" is grouping without a key).
void set_group_choice(ViewProperties& view, GroupBy choice) {
  // SortKey leaves `groups` on with an empty key, which group_choice_of reads back as SortKey, so
  // a choice survives the way there and back.
  view.groups = choice != GroupBy::None;
  if (choice == GroupBy::None || choice == GroupBy::SortKey)
    view.group_by.reset();
  else
    view.group_by = static_cast<SortColumn>(static_cast<std::uint8_t>(choice));
}

// `state.by` holds either a role or a column, and refresh_relative_dates later looks at which of
// the two it is.
SortState sort_state_of(const SortRequest& request) {
  SortState state;
  if (request.model_sort)
    state.by = request.role;
  else
    state.by = request.column;
  state.direction = request.descending ? Direction::Descending : Direction::Ascending;
  return state;
}

// The grouping takes a copy of the pane's sort as it is now. A new sort must therefore be set
// before this call, as set_pane_view_mode does, or the groups would be built with the old one.
void apply_grouping(TwFolderPane* pane, GroupBy choice) {
  FolderModel& model = FolderPane::of(pane).model();
  if (choice == GroupBy::None) {
    model.set_grouping(std::nullopt);
    FolderPaneWidget::apply_grouping(pane, false);
    return;
  }
  model.set_grouping(Grouping{sort_state_of(current_pane_sort(pane)), choice});
  FolderPaneWidget::apply_grouping(pane, true);
}

// The user's column choices and widths are stored with the pane's view.
void watch_view_choices(BrowserWindow& window, TwFolderPane* pane, TwDetailsView* details) {
  constexpr const char* kWatchedKey = "tw-view-choices-watched";
  // The mark sits on the details view, not on the pane, so calling this again for the same view
  // adds no second set of handlers, while a newly made details view gets its own.
  if (g_object_get_data(G_OBJECT(details), kWatchedKey) != nullptr) return;
  g_object_set_data(G_OBJECT(details), kWatchedKey, GINT_TO_POINTER(1));
  // The handlers hold weak references, so they keep neither the window nor the pane alive and do
  // nothing once either is gone.
  auto store = [weak = WeakObject<TwBrowserWindow>(window.widget()), weak_pane = WeakObject<TwFolderPane>(pane)] {
    Ref<TwBrowserWindow> w = weak.lock();
    Ref<TwFolderPane> p = weak_pane.lock();
    if (!w || !p) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    remember_folder_view(BrowserWindow::of(w.get()), p.get());
  };
  connect(details, "columns-chosen", [store](TwDetailsView*) { store(); }).release();
  connect(details, "columns-resized", [store](TwDetailsView*) { store(); }).release();
  // The user sorted by a column header (the window's own sorts hold back the storing): the
  // groups end, and the sort is shown and kept. A sort through the menus keeps the groups.
  GtkSorter* sorter = gtk_column_view_get_sorter(DetailsView::column_view(details));
  if (sorter == nullptr) return;
  connect(sorter, "changed", [weak = WeakObject<TwBrowserWindow>(window.widget()),
                              weak_pane = WeakObject<TwFolderPane>(pane)](GtkSorter*, GtkSorterChange) {
    Ref<TwBrowserWindow> w = weak.lock();
    Ref<TwFolderPane> p = weak_pane.lock();
    if (!w || !p) return g_debug("Failed to upgrade `pane`");
    BrowserWindow& browser = BrowserWindow::of(w.get());
    // set_pane_sort sets off this same signal. Without this test a sort applied from a stored
    // record would end the groups and be stored again as if the user had clicked.
    if (StoringSuppressed::active(browser)) return;
    TwDetailsView* view = FolderPaneWidget::details_view(p.get());
    // No primary sort means the header sort was cleared, as happens when a role sort takes over;
    // that is not a click to keep.
    if (view == nullptr || DetailsView::primary_sort(view).first == SortOrder::None) return;
    if (group_choice_of(pane_view_properties(p.get())).value_or(GroupBy::None) != GroupBy::None) {
      apply_grouping(p.get(), GroupBy::None);
      // Grouping keeps folders from expanding in place, so with the groups gone this has to be
      // worked out again.
      apply_folder_expanding(browser);
    }
    // The window's action states describe the active pane, so a click in the other side's header
    // must not change them.
    if (p.get() == active_pane(browser)) sync_view_actions(browser);
    remember_folder_view(browser, p.get());
  }).release();
}

// The reverse of the grid mode: none stands for details, and the icon size is carried along for
// icons alone.
ViewMode view_mode_of(const std::optional<GridMode>& grid) {
  if (!grid) return ViewMode{ViewMode::Kind::Details};
  switch (grid->kind) {
    case GridMode::Kind::Compact: return ViewMode{ViewMode::Kind::Compact};
    case GridMode::Kind::Tiles: return ViewMode{ViewMode::Kind::Tiles};
    case GridMode::Kind::Content: return ViewMode{ViewMode::Kind::Content};
    case GridMode::Kind::Icons: break;
  }
  return ViewMode{ViewMode::Kind::Icons, grid->icon_size};
}

// These pages keep a stored view of their own even when per-folder views are off, so several
// functions below ask this before looking at that preference.
bool is_virtual_page(std::string_view address) {
  switch (classify_location_text(address)) {
    case PageKind::ThisPc:
    case PageKind::Network:
    case PageKind::Recent:
    case PageKind::RecentLocations: return true;
    default: return false;
  }
}

}  // namespace

// Column ids are tried before role words, so a text known to both becomes a column sort. The half
// of the request that does not apply holds a filler value, and the direction is ascending until
// the caller sets it.
std::optional<SortRequest> column_sort_key(std::string_view text) {
  if (auto column = column_from_id(text)) return SortRequest{false, *column, Role::Created, false};
  if (auto role = role_from_word(text)) return SortRequest{true, Column::Name, *role, false};
  return std::nullopt;
}

std::string sort_key_text(const SortRequest& request) {
  return std::string(request.model_sort ? role_word(request.role) : column_id(request.column));
}

// A role sort lives in the model and a column sort in the details view, and setting one clears the
// other. Changing the column view's sort emits the signal that watch_view_choices listens to, so
// callers hold a StoringSuppressed guard around this.
void set_pane_sort(TwFolderPane* pane, const SortRequest& request) {
  FolderModel& model = FolderPane::of(pane).model();
  TwDetailsView* details = FolderPaneWidget::details_view(pane);
  const Direction direction = request.descending ? Direction::Descending : Direction::Ascending;
  if (request.model_sort) {
    model.set_sort_role(std::pair{request.role, direction});
    // A null column takes away the header sort, so the direction given here has no effect.
    if (details != nullptr) gtk_column_view_sort_by_column(DetailsView::column_view(details), nullptr, GTK_SORT_ASCENDING);
    return;
  }
  model.set_sort_role(std::nullopt);
  if (details != nullptr)
    DetailsView::sort_by(details, request.column, request.descending ? SortOrder::Descending : SortOrder::Ascending);
}

// The role sort is asked first, as it is the one that holds when present. With neither a role nor
// a header sort, the result is a default request.
SortRequest current_pane_sort(TwFolderPane* pane) {
  const SortOptions& options = FolderPane::of(pane).model().sort_options();
  if (options.role_sort)
    return SortRequest{true, Column::Name, options.role_sort->first, options.role_sort->second == Direction::Descending};
  if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) {
    const auto [order, column] = DetailsView::primary_sort(details);
    if (order != SortOrder::None) return SortRequest{false, column, Role::Created, order == SortOrder::Descending};
  }
  return SortRequest{};
}

// The two levels mean different things: an empty outer value is an unknown word, while a full
// outer value with an empty inner one is the details view. Callers must test the outer one before
// using the inner.
std::optional<std::optional<GridMode>> grid_mode_of_view_word(std::string_view word) {
  const auto mode = view_mode_from_word(word);
  if (!mode) return std::nullopt;
  switch (mode->kind) {
    case ViewMode::Kind::Details: return std::optional<GridMode>();
    case ViewMode::Kind::Compact: return std::optional<GridMode>(GridMode{GridMode::Kind::Compact, 9});
    case ViewMode::Kind::Icons: return std::optional<GridMode>(GridMode{GridMode::Kind::Icons, mode->icon_size});
    case ViewMode::Kind::Tiles: return std::optional<GridMode>(GridMode{GridMode::Kind::Tiles, 9});
    case ViewMode::Kind::Content: return std::optional<GridMode>(GridMode{GridMode::Kind::Content, 9});
  }
  return std::nullopt;
}

void apply_folders_first(BrowserWindow& window, TwFolderPane* pane, bool on) {
  FolderPane& p = FolderPane::of(pane);
  // The pane keeps the wish itself, even where the model is told otherwise below. With `on` false
  // and the extra menu items off, the pane says mixed while the list still shows folders first,
  // and column_choice_of_pane records the wish.
  p.set_folders_mixed(!on);
  // Without the Sort menu's more items there is no "Folders first" to turn back on, so the list
  // keeps folders first.
  p.model().set_folders_first(on || !window.preferences_snapshot().more_sort_and_column_items);
}

// The order matters. The mode comes first because the details view is looked up after it; the sort
// comes before the grouping because apply_grouping copies the current sort; and expanding comes
// after both, since it depends on the mode and the grouping.
void set_pane_view_mode(BrowserWindow& window, TwFolderPane* pane, const ViewProperties& view) {
  StoringSuppressed suppressed(window);
  FolderPaneWidget::apply_view_mode(pane, grid_mode_of(view));
  apply_folders_first(window, pane, view.folders_first);
  // A sort text that is neither a column nor a role falls back to the default request; the
  // direction still comes from the record.
  SortRequest sort = column_sort_key(view.sort).value_or(SortRequest{});
  sort.descending = view.descending;
  set_pane_sort(pane, sort);
  if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) {
    // A record without a column list leaves the view's columns as they are, while one without
    // widths still passes on an empty value.
    if (view.details_columns) DetailsView::set_chosen_columns(details, column_kinds_from_ids(*view.details_columns));
    DetailsView::apply_column_widths(details, view.column_widths ? std::optional(stored_column_widths(*view.column_widths))
                                                                 : std::nullopt);
    watch_view_choices(window, pane, details);
  }
  if (auto choice = group_choice_of(view)) apply_grouping(pane, *choice);
  apply_folder_expanding(window);
  apply_click_mode_to_pane(window, pane);
}

// The reverse of set_pane_view_mode. The result is compared with other records to see whether a
// pane must change, so a field read differently here from how it is applied there would make equal
// views look different.
ViewProperties column_choice_of_pane(TwFolderPane* pane) {
  ViewProperties view;
  FolderPane& p = FolderPane::of(pane);
  TwIconView* icons = FolderPaneWidget::icon_view(pane);
  // The step is looked up in the other modes too, so that the record of a details or tiles view
  // still carries the last icon size instead of losing it.
  std::uint8_t step = icons != nullptr ? IconView::last_icon_size(icons) : 9;  // a new icon view's step
  const std::optional<GridMode> mode = p.grid_mode();
  if (!mode) {
    view.mode = "details";
  } else {
    switch (mode->kind) {
      case GridMode::Kind::Compact: view.mode = "compact"; break;
      case GridMode::Kind::Tiles: view.mode = "tiles"; break;
      case GridMode::Kind::Content: view.mode = "content"; break;
      case GridMode::Kind::Icons:
        view.mode = "icons";
        step = mode->icon_size;
        break;
    }
  }
  // `at` throws when the index is out of range, so the step is brought into range first.
  view.icon_size = static_cast<std::uint32_t>(kViewIconSizes.at(clamp_icon_size_index(step)).pixels);
  const SortRequest sort = current_pane_sort(pane);
  view.sort = sort_key_text(sort);
  view.descending = sort.descending;
  const SortOptions& options = p.model().sort_options();
  // Taken from the pane and not from the model, whose folders-first may be forced on by
  // apply_folders_first.
  view.folders_first = !p.folders_mixed();
  // A grouping by SortKey sets `groups` and leaves the key empty, the same normal form that
  // set_group_choice writes.
  if (options.grouping && options.grouping->by != GroupBy::None) {
    view.groups = true;
    if (options.grouping->by != GroupBy::SortKey)
      view.group_by = static_cast<SortColumn>(static_cast<std::uint8_t>(options.grouping->by));
  }
  view.details_columns.emplace();
  view.column_widths.emplace();
  if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) {
    for (DetailsColumn column : DetailsView::chosen_columns(details))
      view.details_columns->emplace_back(column_id(column));
    view.column_widths = column_widths_of(DetailsView::column_widths_to_save(details));
  } else {
    *view.details_columns = TextList{"modified", "type", "size"};  // a new details view's choice
  }
  return view;
}

ViewProperties pane_view_properties(TwFolderPane* pane) { return column_choice_of_pane(pane); }

void show_view_controls(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  const FolderPane& p = FolderPane::of(pane);
  const ViewMode mode = view_mode_of(p.grid_mode());
  if (TwCommandBar* bar = window.parts().command_bar) CommandBar::set_view_mode(bar, mode);
  // While the gallery is shown the status bar gets no mode at all, though the command bar still
  // gets the pane's own.
  if (TwStatusBar* bar = window.parts().status_bar)
    StatusBar::set_view_buttons(bar, p.is_gallery_shown() ? std::nullopt : std::optional(mode));
}

void set_view_keeping_selection(BrowserWindow& window, std::optional<GridMode> mode) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& p = FolderPane::of(pane);
  // Focus and selection are read before the mode changes, since the widget that has them may be
  // replaced by apply_view_mode.
  const bool had_focus = p.view_has_focus();
  const std::vector<guint> selected = p.selected_positions();
  FolderPaneWidget::apply_view_mode(pane, mode);
  if (had_focus) {
    // Focus goes to the first selected item that the new view shows, and to the first item of the
    // list when none is shown. Without earlier focus in the view, the keyboard is left where it
    // was.
    const auto shown = std::ranges::find_if(selected, [&](guint position) { return p.position_shown(position); });
    if (shown != selected.end())
      p.focus_item_quietly(*shown);
    else if (auto first = p.first_item_position())
      p.focus_item_quietly(*first);
  }
  p.restore_scroll(0);
  if (!selected.empty()) {
    // Once the new view is laid out, the first selected item comes into view.
    when_window_idle(window, [selected](BrowserWindow& w) { rescroll_selection_after_view_change(w, selected); });
  }
  apply_folder_expanding(window);
  show_view_controls(window);
  // Under an outer guard, such as the one in apply_view_mode, this returns without storing
  // anything.
  remember_folder_view(window, pane);
}

void rescroll_selection_after_view_change(BrowserWindow& window, const std::vector<guint>& selected) {
  // A rename or a typed address keeps its place; a selection changed meanwhile is the user's.
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget()));
  if (focus != nullptr && (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT(focus) || GTK_IS_TEXT_VIEW(focus))) return;
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  FolderPane& p = FolderPane::of(pane);
  if (p.selected_positions() != selected) return;
  // Selected positions can be hidden in the current view, so the first one that is shown is used;
  // when none is, the scroll stays put.
  for (guint position : selected)
    if (p.position_shown(position)) {
      p.scroll_to_position(position, 0);
      return;
    }
}

// Changes the key and keeps the direction: a pane sorted by name descending stays descending when
// sorted by size. The result is false for an unknown key or when no pane is active, and nothing
// has changed then.
bool sort_by(BrowserWindow& window, std::string_view key) {
  auto request = column_sort_key(key);
  TwFolderPane* pane = active_pane(window);
  if (!request || pane == nullptr) return false;
  request->descending = current_pane_sort(pane).descending;
  {
    // The inner block ends the guard before remember_folder_view is called. With the guard still
    // alive that call would return early and the new sort would not be stored.
    StoringSuppressed suppressed(window);
    set_pane_sort(pane, *request);
  }
  remember_folder_view(window, pane);
  resort_this_pc_page(pane);
  return true;
}

void set_sort_direction(BrowserWindow& window, bool descending) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  SortRequest request = current_pane_sort(pane);
  // The current key, role or column, is set again with the new direction. As in sort_by, the guard
  // must end before the view is remembered.
  request.descending = descending;
  {
    StoringSuppressed suppressed(window);
    set_pane_sort(pane, request);
  }
  remember_folder_view(window, pane);
  resort_this_pc_page(pane);
}

void set_folders_first(BrowserWindow& window, bool on) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  apply_folders_first(window, pane, on);
  window.set_action_state(WindowAction::FoldersFirst, g_variant_new_boolean(on));
  // The record reads the pane's own flag, so this has to follow apply_folders_first.
  remember_folder_view(window, pane);
}

void group_by(BrowserWindow& window, GroupBy choice) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  apply_grouping(pane, choice);
  // Turning grouping on stops folders from expanding in place, and turning it off may allow it
  // again.
  apply_folder_expanding(window);
  // On This PC the stored view draws the page again, its sections following the grouping.
  remember_folder_view(window, pane);
}

void refresh_relative_dates(BrowserWindow& window) {
  // A grouping by the sort key depends on dates only if that key is a date, so the sort stored
  // inside the grouping decides: SortKey with the column Modified counts, SortKey with Name does
  // not. The role is read once the column is ruled out.
  auto by_date = [](const Grouping& grouping) {
    if (grouping.by == GroupBy::Modified || grouping.by == GroupBy::Created) return true;
    if (grouping.by != GroupBy::SortKey) return false;
    if (const Column* column = std::get_if<Column>(&grouping.sort.by))
      return *column == Column::Modified || *column == Column::Created || *column == Column::Deleted;
    const Role role = std::get<Role>(grouping.sort.by);
    return role == Role::Created || role == Role::Accessed || role == Role::Taken;
  };
  for (TwFolderPane* pane : window.panes()) {
    if (pane == nullptr) continue;
    if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) DetailsView::refresh_today(details);
    FolderModel& model = FolderPane::of(pane).model();
    // Held as a copy, because sort_options gives a reference into the model and set_grouping below
    // changes what it refers to.
    const auto grouping = model.sort_options().grouping;
    // The model takes the clock anew when it groups.
    if (grouping && by_date(*grouping) && model.grouping_outdated()) model.set_grouping(grouping);
  }
}

void apply_folder_expanding(BrowserWindow& window) {
  const bool wanted = window.preferences_snapshot().expandable_folders;
  const bool searching = SearchBox::has_search_text(window.parts().search_box);
  TwFolderPane* active = active_pane(window);
  for (TwFolderPane* pane : window.panes()) {
    if (pane == nullptr) continue;
    TwDetailsView* details = FolderPaneWidget::details_view(pane);
    if (details == nullptr) continue;
    FolderPane& p = FolderPane::of(pane);
    // Folders expand in place only in an ungrouped details view. A search text turns this off for
    // the active pane alone, so the other side of a split window keeps its tree.
    const bool on = wanted && !p.grid_mode() && !p.model().sort_options().grouping && !(pane == active && searching);
    DetailsView::set_tree_enabled(details, on);
  }
}

void store_view_record(BrowserWindow& window, const std::string& address, const ViewProperties& view,
                       TwFolderPane* source) {
  if (window.context() == nullptr) return;
  // Each request adds an entry of its own, even for an address already listed. Two quick changes
  // to one folder leave two entries, and the first answer removes one, so view_store_pending stays
  // true until the second is in. The entry must be there before the update starts, or an answer
  // could find nothing to remove.
  if (source != nullptr) pending_view_stores(source, true)->push_back(address);
  // The settings store's own transaction: the record replaces the address's older one under
  // its lock (keeping its subfolders part), and the oldest go past 500.
  SettingsStore::update(
      AppContext::of(window.context()).settings(),
      [address, view](Settings& settings) -> SettingsResult {
        auto stored = FolderViews::store_view(settings, address, view, false);
        if (!stored) return std::unexpected(stored.error());
        return {};
      },
      [weak = WeakObject<TwBrowserWindow>(window.widget()), weak_context = WeakObject<TwAppContext>(window.context()),
       weak_source = WeakObject<TwFolderPane>(source), address](SettingsResult result) {
        // The entry is taken out before the result is looked at, so a failed store does not leave
        // the address pending and the pane deaf to later changes.
        Ref<TwFolderPane> kept = weak_source.lock();
        if (PendingViewStores* stores = kept ? pending_view_stores(kept.get(), false) : nullptr)
          if (auto at = std::ranges::find(*stores, address); at != stores->end()) stores->erase(at);
        if (!result) {
          if (Ref<TwBrowserWindow> alive = weak.lock())
            BrowserWindow::of(alive.get()).show_toast(settings_save_failure_message(std::nullopt, result.error()));
          return;
        }
        // The context is held apart from the window: other windows still hear of the change when
        // the one that asked for it has been closed.
        Ref<TwAppContext> context = weak_context.lock();
        if (!context) return g_debug("Failed to upgrade `context`");
        // The pane that stored the view shows it already, or a newer one still to be stored:
        // it keeps what it shows while the other panes on the folder follow.
        if (kept) g_object_set_data(G_OBJECT(kept.get()), kViewJustStoredKey, GINT_TO_POINTER(1));
        AppContext::of(context.get()).announce_folder_views_changed();
        // The mark covers just the announcement. Left in place, it would make reapply_folder_views
        // skip this pane for later changes as well.
        if (kept) g_object_set_data(G_OBJECT(kept.get()), kViewJustStoredKey, nullptr);
      });
}

// The folders known to the application come before the desktop's own setting. The address is a
// URI, so that it can be compared with listed addresses; a path that cannot be turned into one is
// passed over.
std::optional<std::string> downloads_folder_address(BrowserWindow& window) {
  if (window.context() != nullptr)
    for (const KnownFolder& folder : AppContext::of(window.context()).known_folders)
      if (folder.kind == static_cast<int>(StandardFolderKind::Download) && !folder.path.empty()) {
        GLibPtr<char> uri{g_filename_to_uri(folder.path.c_str(), nullptr, nullptr)};
        if (uri) return std::string(uri.get());
      }
  // GLib gives null when no such directory is configured.
  if (const char* path = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    GLibPtr<char> uri{g_filename_to_uri(path, nullptr, nullptr)};
    if (uri) return std::string(uri.get());
  }
  return std::nullopt;
}

// Decides what a pane shows when it takes over from `previous`. With per-folder views on, or for a
// page, the place's stored view is used; otherwise the look of the previous pane carries on and
// only the grouping comes from the place. The gallery is left out, since choose_pane_view_for sets
// it up.
void carry_view_to_pane(BrowserWindow& window, TwFolderPane* pane, TwFolderPane* previous, TabId tab,
                        const std::string& address) {
  if (pane == nullptr || previous == nullptr || classify_location_text(address) == PageKind::Gallery) return;
  const Preferences prefs = window.preferences_snapshot();
  const auto downloads = downloads_folder_address(window);
  const ViewProperties view = folder_view_for_location(
      prefs, address, downloads ? std::optional<std::string_view>(*downloads) : std::nullopt);
  FolderPane& p = FolderPane::of(pane);
  const FolderPane& before = FolderPane::of(previous);
  ViewProperties target;
  if (prefs.per_folder_views || is_virtual_page(address)) {
    // The caller chooses the view when this pane's was not chosen for the place.
    if (!p.view_chosen_for(tab, address)) return;
    target = view;
  } else if (before.gallery_location() || (before.view_choice() && is_virtual_page(before.view_choice()->second))) {
    target = view;
  } else {
    // A page's or the gallery's fixed view is not carried into a folder.
    target = pane_view_properties(previous);
    // The grouping is replaced even when the rest is carried over, so that Downloads keeps its own
    // groups and does not pass them to the next folder.
    set_group_choice(target, group_choice_of(view).value_or(GroupBy::None));
  }
  if (p.gallery_location()) p.set_gallery_location(false);
  // Applying a view sets the mode, sort, columns and grouping again, so a pane that already
  // matches is left alone.
  if (pane_view_properties(pane) != target) set_pane_view_mode(window, pane, target);
  // The choice is noted even when nothing had to change; view_chosen_for and later calls ask for
  // it.
  p.remember_view_choice(tab, address);
}

void choose_pane_view_for(BrowserWindow& window, TwFolderPane* pane, const std::string& address,
                          std::optional<TabId> owner) {
  // Without a given owner the choice belongs to the active tab; with no tab either, the view is
  // applied but no choice is noted.
  if (!owner)
    if (const TabState* tab = window.tabs().active_tab()) owner = tab->id;
  if (TwDetailsView* details = FolderPaneWidget::details_view(pane)) watch_view_choices(window, pane, details);
  FolderPane& p = FolderPane::of(pane);
  if (classify_location_text(address) == PageKind::Gallery) {
    show_gallery_in_pane(window, pane);
    if (owner) p.remember_view_choice(*owner, address);
    return;
  }
  const Preferences prefs = window.preferences_snapshot();
  const auto downloads = downloads_folder_address(window);
  // A page's or the gallery's own view is never kept for the folder that follows it.
  const bool from_page = p.gallery_location() || is_virtual_page(address) ||
                         (p.view_choice() && (is_virtual_page(p.view_choice()->second) ||
                                              classify_location_text(p.view_choice()->second) == PageKind::Gallery));
  // `from_page` had to be worked out before this line, as clearing the flag loses the sign that
  // the pane came from the gallery.
  if (p.gallery_location()) p.set_gallery_location(false);
  const ViewProperties view = folder_view_for_location(
      prefs, address, downloads ? std::optional<std::string_view>(*downloads) : std::nullopt);
  // This replaces the earlier choice, which `from_page` was read from, so it cannot move further
  // up.
  if (owner) p.remember_view_choice(*owner, address);
  if (from_page || prefs.per_folder_views) {
    set_pane_view_mode(window, pane, view);
    return;
  }
  // With per-folder views off only the grouping follows (the Downloads rule).
  const auto choice = group_choice_of(view);
  const auto now = group_choice_of(pane_view_properties(pane));
  if (choice && choice != now) {
    // The grouping here comes from the settings and not from the user, so it must not be written
    // back.
    StoringSuppressed suppressed(window);
    apply_grouping(pane, *choice);
  }
}

// Works out which address the pane's view belongs to and then takes one of two ways. A page, or
// any folder with per-folder views on, gets a record of its own through store_view_record;
// otherwise the view becomes the default for folders through one preferences patch.
void remember_folder_view(BrowserWindow& window, TwFolderPane* pane) {
  // The gallery's view is its own: it is never stored, nor made the folders' default.
  if (StoringSuppressed::active(window) || window.context() == nullptr || FolderPane::of(pane).gallery_location())
    return;
  const Preferences prefs = window.preferences_snapshot();
  // A page such as This PC lists nothing: the pane's last listing is not what it shows.
  std::string address = FolderPane::of(pane).listed_address();
  // The address shown has to come from the window instead: the current location for the active
  // pane, the other side's address for the other one.
  if (FolderPane::of(pane).state() == PaneState::Landing) {
    if (pane == active_pane(window)) address = window.current_location();
    else if (auto side = other_side_address(window); side && pane == other_side_pane(window)) address = *side;
  }
  ViewProperties view = pane_view_properties(pane);
  if (is_virtual_page(address) || prefs.per_folder_views) {
    // An empty address, or one that is no valid key for a folder's view, is not stored. The
    // function still returns below, so such a view does not become the default either.
    if (!address.empty() && (is_virtual_page(address) || is_valid_folder_view_uri(address)))
      store_view_record(window, address, view, pane);
    // This PC is drawn with its stored view.
    if (classify_location_text(address) == PageKind::ThisPc) update_pane_environments(window);
    return;
  }
  PreferencesPatch patch;
  const auto downloads = downloads_folder_address(window);
  if (downloads && address == *downloads) {
    // The Downloads grouping stays its own and does not leak into the defaults.
    const ViewProperties shown = folder_view_for_location(prefs, address, *downloads);
    // The patch touches the Downloads grouping only when it differs from what is in force. Groups
    // on without a key are written as Sort, and groups off as None.
    if (group_choice_of(shown) != group_choice_of(view))
      patch.downloads_group_by = view.groups ? view.group_by.value_or(SortColumn::Sort) : SortColumn::None;
    // The default grouping is put back into the record before it becomes the new default. If
    // Downloads is grouped by date and the default is no groups, the patch keeps the date for
    // Downloads and carries no groups for the rest.
    const ViewProperties base = default_folder_view_for(prefs, address);
    view.groups = base.groups;
    view.group_by = base.group_by;
  }
  // This must follow the Downloads step, because the record is copied into the patch here.
  const PreferencesPatch defaults = view_defaults_patch(view, view.mode);
  patch.view = defaults.view;
  patch.view_defaults = defaults.view_defaults;
  // The details columns of new folders follow too (an empty list when the pane has none).
  ViewOptions options = prefs.view_options;
  options.details_columns = view.details_columns.value_or(TextList{});
  // The options are sent only when the column list has really changed.
  if (options != prefs.view_options) patch.view_options = std::move(options);
  // So do the widths the person set (none set clears the stored ones).
  patch.column_widths.emplace();
  if (view.column_widths)
    for (const ColumnInfo& info : column_table())
      if (const auto& width = view.column_widths->at(info.column)) patch.column_widths->emplace_back(double(*width), info.column);
  AppContext::of(window.context()).change_settings_notify(std::move(patch), window.widget());
}

// Sorts the modes into two coarse kinds: icons and tiles count as Grid, while compact, content and
// details count as Details. The exact mode is kept in `view_defaults`.
PreferencesPatch view_defaults_patch(const ViewProperties& view, std::string_view mode) {
  PreferencesPatch patch;
  patch.view = mode == "icons" || mode == "tiles" ? DefaultView::Grid : DefaultView::Details;
  patch.view_defaults = view;
  return patch;
}

// Puts the stored views on the visible sides after the settings changed. set_pane_view_mode holds
// back storing, so this does not write the views back and start another round.
void reapply_folder_views(BrowserWindow& window) {
  const Preferences prefs = window.preferences_snapshot();
  const auto downloads = downloads_folder_address(window);
  const std::optional<std::string_view> downloads_view =
      downloads ? std::optional<std::string_view>(*downloads) : std::nullopt;
  // The addresses are gathered before any view is applied, and a second side without an address is
  // left out.
  std::vector<std::pair<TwFolderPane*, std::string>> sides;
  if (TwFolderPane* pane = active_pane(window)) {
    // A page such as This PC lists nothing: the pane's last listing is not what it shows.
    const FolderPane& p = FolderPane::of(pane);
    sides.emplace_back(pane, p.state() == PaneState::Landing ? window.current_location() : p.listed_address());
  }
  if (TwFolderPane* other = other_side_pane(window))
    if (auto address = other_side_address(window)) sides.emplace_back(other, *address);
  TwFolderPane* kept = nullptr;
  for (const auto& [pane, address] : sides) {
    // This pane caused the announcement. It is skipped here and also handed to
    // update_pane_environments below.
    if (g_object_get_data(G_OBJECT(pane), kViewJustStoredKey) != nullptr) {
      kept = pane;
      continue;
    }
    // The pane's own newer view is still on its way to the store, so the preferences read above
    // are older than what it shows.
    if (view_store_pending(pane, address)) continue;
    if (!address.empty()) set_pane_view_mode(window, pane, folder_view_for_location(prefs, address, downloads_view));
  }
  sync_view_actions(window);
  // This PC is drawn with its stored view.
  update_pane_environments(window, kept);
}

void apply_view_mode(BrowserWindow& window, ViewMode mode) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  // The mode goes through its word to become a grid mode, which takes the same path as a word from
  // the menu. The outer value tells whether the word was known.
  auto grid = grid_mode_of_view_word(view_word(mode));
  if (!grid) return;
  // A launch view is shown, not made the user's stored view.
  StoringSuppressed quiet(window);
  set_view_keeping_selection(window, *grid);
  sync_view_actions(window);
}

// Moves the view by a number of zoom steps, with a separate scale for the gallery. At the end of a
// scale the step gives the same mode, and nothing is activated.
void set_view_mode_action(BrowserWindow& window, int steps) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  const FolderPane& folder = FolderPane::of(pane);
  const ViewMode current = view_mode_of(folder.grid_mode());
  const ViewMode next = folder.gallery_location() ? gallery_zoom_step(current, steps) : zoom_step(current, steps);
  if (next == current) return;
  // Read before the action runs, since the change of view may disturb the selection.
  const std::vector<guint> selected = folder.selected_positions();
  const std::string word(view_word(next));
  // The change goes through the window's "view" action, so zooming takes the same way as a choice
  // from the menu. The new variant is floating and the action group takes it over, so it is not
  // freed here.
  g_action_group_activate_action(G_ACTION_GROUP(window.widget()), "view", g_variant_new_string(word.c_str()));
  // The first selected item stays in sight, with the keys on it, once the new view is built.
  if (!selected.empty()) scroll_to_position_later(pane, *std::ranges::min_element(selected));
}

// Both the state of the View action and the buttons come from the pane's grid mode, so this has to
// run after the mode has changed.
void sync_view_mode_action(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  set_string_state(window, WindowAction::View, view_word(view_mode_of(FolderPane::of(pane).grid_mode())));
  show_view_controls(window);
}

// Copies the active pane's mode, sort, direction, grouping and folder order into the action
// states. It reads the live pane, so callers run it after their changes; with no active pane the
// states stay as they were.
void sync_view_actions(BrowserWindow& window) {
  TwFolderPane* pane = active_pane(window);
  if (pane == nullptr) return;
  sync_view_mode_action(window);
  const SortRequest sort = current_pane_sort(pane);
  set_string_state(window, WindowAction::Sort, sort_key_text(sort));
  set_string_state(window, WindowAction::Direction, sort.descending ? "descending" : "ascending");
  if (auto choice = group_choice_of(pane_view_properties(pane)))
    set_string_state(window, WindowAction::GroupBy, group_by_word(*choice));
  window.set_action_state(WindowAction::FoldersFirst, g_variant_new_boolean(!FolderPane::of(pane).folders_mixed()));
}

}  // namespace tw
