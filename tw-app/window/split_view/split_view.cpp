#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/split_view/split_view.hpp"

#include <utility>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/git_status/git_status.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/selection_hold.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/width_classes/width_classes.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

PaneSide other(PaneSide side) { return side == PaneSide::Start ? PaneSide::End : PaneSide::Start; }

bool tab_moving(BrowserWindow& window) {
  for (const auto& tab : window.tabs().tabs())
    if (tab->moving) {
      window.show_toast(translate("Wait for this tab to finish moving."));
      return true;
    }
  return false;
}

// What leaving the active pane keeps: the view state of the step shown. A shown search is the
// window's, not the side's: the side left shows its whole folder again (its step keeps the search).
void leave_active_pane(BrowserWindow& window) {
  if (SearchBox::has_search_text(window.parts().search_box)) {
    hold_selection_reactions(window);
    clear_search(window);
    release_selection_reactions(window);
  }
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return;
  if (auto state = current_view_state(window)) tab->view_states[tab->history.index()] = *state;
}

// The pane a side goes on in takes the whole view of the pane it continues: its mode, sort,
// grouping, columns and widths, and the place that view was chosen for.
void copy_view_between_sides(BrowserWindow& window, TwFolderPane* from, TwFolderPane* to) {
  if (from == nullptr || to == nullptr || from == to) return;
  FolderPane& source = FolderPane::of(from);
  FolderPane& target = FolderPane::of(to);
  if (target.gallery_location() != source.gallery_location()) {
    target.set_gallery_location(source.gallery_location());
    FolderPaneWidget::apply_view_mode(to, target.grid_mode());
  }
  set_pane_view_mode(window, to, pane_view_properties(from));
  target.copy_view_choice(source);
}

// Shows the record that stays of an ended split on the start side, with the view of the pane
// the user was in.
void show_on_start_side(BrowserWindow& window, TabId kept, TwFolderPane* was) {
  PanePool& pool = PanePool::of(window);
  pool.show_slot(kept, PaneSide::Start);
  copy_view_between_sides(window, was, pool.current_pane(PaneSide::Start));
  enter_history_entry(window, kept, false);
}

void set_classes(GtkWidget* column, const char* on, const char* off) {
  gtk_widget_remove_css_class(column, off);
  if (on != nullptr) gtk_widget_add_css_class(column, on);
}

}  // namespace

std::optional<std::string> other_side_address(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || !tab->other_side) return std::nullopt;
  return tab->other_side->history.current().address;
}

void sync_split_view_action(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  window.set_action_state(WindowAction::SplitView, g_variant_new_boolean(tab != nullptr && tab->other_side != nullptr));
}

void update_split_captions(BrowserWindow& window) {
  const TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || !tab->other_side) return;
  Environment env;
  env.home = g_get_home_dir();
  for (const TabState* record : {tab, static_cast<const TabState*>(tab->other_side.get())}) {
    GtkLabel* caption = record->side == PaneSide::Start ? window.parts().start_pane_caption : window.parts().end_pane_caption;
    const std::string& address = record->history.current().address;
    const std::string label = location_home_title(env, address), title = location_title(env, address);
    gtk_label_set_text(caption, label.c_str());
    tw::set_tooltip_text(GTK_WIDGET(caption), title.empty() ? nullptr : title.c_str());
  }
}

void refresh_split_view(BrowserWindow& window) {
  const BrowserWindowParts& parts = window.parts();
  TabState* tab = window.tabs().active_tab();
  TabState* other_record = tab != nullptr ? tab->other_side.get() : nullptr;
  const bool split = other_record != nullptr;
  GtkWidget* start = GTK_WIDGET(parts.start_pane_column);
  GtkWidget* end = GTK_WIDGET(parts.end_pane_column);
  const bool showing_now = split && !gtk_widget_get_visible(end);
  gtk_widget_set_visible(end, split);
  if (showing_now) centre_split(parts.pane_split);
  if (!split) {
    for (GtkWidget* column : {start, end}) {
      gtk_widget_remove_css_class(column, "active-pane");
      gtk_widget_remove_css_class(column, "inactive-pane");
    }
    gtk_widget_set_visible(GTK_WIDGET(parts.start_pane_caption), FALSE);
  } else {
    const bool start_active = tab->side == PaneSide::Start;
    set_classes(start, start_active ? "active-pane" : "inactive-pane", start_active ? "inactive-pane" : "active-pane");
    set_classes(end, start_active ? "inactive-pane" : "active-pane", start_active ? "active-pane" : "inactive-pane");
    gtk_widget_set_visible(GTK_WIDGET(parts.start_pane_caption), TRUE);
  }
  gtk_widget_set_visible(GTK_WIDGET(parts.end_pane_caption), split);
  sync_split_view_action(window);
  if (!split) return;
  update_split_captions(window);
  // The inactive side shows its own record's slot and keeps it listed.
  PanePool& pool = PanePool::of(window);
  const std::optional<TwFolderPane*> replaced = pool.show_slot(other_record->id, other_record->side);
  TwFolderPane* inactive_pane = pool.current_pane(other_record->side);
  FolderPane& inactive = FolderPane::of(inactive_pane);
  const std::string address = other_record->history.current().address;
  // The side shows its own place's view, also when it was never the active one (a restored or
  // moved split tab): as the active side does, it takes it from the pane it replaces or anew.
  if (replaced && *replaced != inactive_pane && !address.empty())
    carry_view_to_pane(window, inactive_pane, *replaced, other_record->id, address);
  if (!address.empty() && !inactive.view_chosen_for(other_record->id, address))
    choose_pane_view_for(window, inactive_pane, address, other_record->id);
  // Rows the side kept while another tab had its pane come back at once; a folder that changed
  // meanwhile is read again behind them.
  if (std::optional<TabStore> kept = std::exchange(other_record->store, std::nullopt);
      kept && kept->address == address && inactive.listed_address() != address) {
    if (*kept->changed) other_record->needs_reload = true;
    inactive.take_listing(std::move(*kept));
    if (!other_record->selection.empty()) inactive.select_uris(other_record->selection);
    inactive.restore_scroll(other_record->scroll);
  }
  const bool listed = inactive.listed_address() == address;
  // A side marked for it reads its place again; the mark goes once read.
  const bool reload = std::exchange(other_record->needs_reload, false) && listed;
  if (!listed || reload) {
    if (!inactive.attached()) attach_panes(window);
    // Every place with a listing is listed, the gallery among them; its selection and scroll
    // go back once the rows are in.
    if (place_class_of(address) == PlaceClass::Other) {
      if (!listed) other_record->side_restore = true;
      inactive.load_location(address, reload, other_record->no_auto_mount, load_origin_of(*other_record));
    }
  }
  refresh_other_side(window);
}

TwFolderPane* other_side_pane(BrowserWindow& window) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || !tab->other_side) return nullptr;
  return PanePool::of(window).current_pane(tab->other_side->side);
}

void other_side_scroll(BrowserWindow& window) {
  TabState* tab = window.tabs().active_tab();
  TwFolderPane* widget = other_side_pane(window);
  if (tab == nullptr || widget == nullptr) return;
  const FolderPane& pane = FolderPane::of(widget);
  TabState& side = *tab->other_side;
  // A pane still listing another place has no position of this side's to keep, and a restore
  // that waits for a listing keeps what it will put back.
  if (side.side_restore || pane.listed_address() != side.history.current().address) return;
  side.scroll = pane.scroll_position();
  // The selection goes back when the side is listed again in another pane.
  if (side.load.state != TabLoadState::NeverListed) side.selection = pane.selected_uris();
}

namespace {

bool landing_shows(const FolderPane& pane, PageKind kind) {
  GtkWidget* landing = GTK_WIDGET(pane.landing());
  if (landing == nullptr) return false;
  if (kind == PageKind::Home) return gtk_widget_has_css_class(landing, "home");
  if (kind == PageKind::ThisPc) return gtk_widget_has_css_class(landing, "this-pc");
  return true;  // Settings is shown by the window itself
}

}  // namespace

void refresh_other_side(BrowserWindow& window) {
  TabState* tab = window.tabs().active_tab();
  TwFolderPane* widget = other_side_pane(window);
  if (tab == nullptr || widget == nullptr) return;
  arm_slow_check(window, tab->other_side->id);
  const std::string address = tab->other_side->history.current().address;
  FolderPane& pane = FolderPane::of(widget);
  if (TwDetailsView* details = FolderPaneWidget::details_view(widget)) {
    std::string_view bare = address;
    if (bare.ends_with('/')) bare.remove_suffix(1);
    DetailsView::set_column_context(details, bare == "trash://" ? ColumnContext::RecycleBin : ColumnContext::Folder);
  }
  switch (classify_location_text(address)) {
    case PageKind::Home:
    case PageKind::ThisPc:
    case PageKind::Settings:
      // The program's own pages have no listing: the side shows its page, built once.
      pane.cancel_loading();
      pane.set_empty_note(false, "");
      if (!landing_shows(pane, classify_location_text(address))) pane.show_landing(address);
      pane.set_state(PaneState::Landing);
      break;
    default:
      // The side shows its own record's load; one never listed waits for its listing.
      if (pane.attached() && tab->other_side->load.state != TabLoadState::NeverListed)
        (void)pane.show_tab_status(tab_status_of(*tab->other_side, g_get_monotonic_time()));
      break;
  }
  update_split_captions(window);
  sync_git_status(window);
}

std::optional<std::string> split_active_tab(BrowserWindow& window, std::optional<std::string> text,
                                            SecondView second) {
  if (!window.preferences_snapshot().offer_split_view) return std::nullopt;
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr) return std::nullopt;
  std::string address;
  if (text) {
    auto resolved = canonical_address(window, *text);
    if (!resolved) return resolved.error();
    address = *resolved;
  } else {
    address = tab->history.current().address;
  }
  if (address.empty() || classify_location_text(address) == PageKind::Settings) return std::nullopt;
  if (tab_moving(window)) return std::nullopt;
  leave_active_pane(window);
  const PaneSide from = tab->side;
  PanePool& pool = PanePool::of(window);
  TwFolderPane* was = pool.current_pane(from);
  const auto id = window.tabs().split_active(address);
  if (!id) return std::nullopt;
  // A second view of the place another program named is held as the first one, before it lists.
  if (TabState* side = window.tabs().find(*id); side != nullptr && side->other_side &&
                                                side->other_side->history.current().address == address) {
    side->no_auto_mount = side->other_side->no_auto_mount;
    side->named_outside = side->other_side->named_outside;
  }
  if (second == SecondView::OnlyShows)
    if (TabState* side = window.tabs().find(*id)) side->named_outside = true;
  // The new side starts with the view of the pane the user was in.
  pool.show_slot(*id, other(from));
  copy_view_between_sides(window, was, pool.current_pane(other(from)));
  enter_history_entry(window, *id, false);
  return std::nullopt;
}

void toggle_split_view(BrowserWindow& window) {
  if (tab_moving(window)) return sync_split_view_action(window);
  TabState* tab = window.tabs().active_tab();
  if (tab != nullptr && tab->other_side) {
    leave_active_pane(window);
    PanePool& pool = PanePool::of(window);
    // The side that was not active is the one kept.
    const PaneSide kept_side = other(tab->side);
    const bool kept_was_end = kept_side == PaneSide::End;
    TwFolderPane* was = pool.current_pane(kept_side);
    const auto gone = window.tabs().unsplit_active();
    if (TabState* kept = window.tabs().active_tab()) {
      show_on_start_side(window, kept->id, was);
      // The kept side left the end column: its slot there is free for the next split.
      if (kept_was_end) pool.release_owner(kept->id, PaneSide::End);
    }
    if (gone) pool.release_owner(*gone);
    return;
  }
  if (!window.preferences_snapshot().offer_split_view) return sync_split_view_action(window);
  if (auto failure = split_active_tab(window, std::nullopt)) window.show_toast(*failure);
  sync_split_view_action(window);
}

bool leave_split_view(BrowserWindow& window) {
  TabState* tab = window.tabs().active_tab();
  const bool active_split = tab != nullptr && tab->other_side && !tab->moving;
  TwFolderPane* was = nullptr;
  if (active_split) {
    leave_active_pane(window);
    was = PanePool::of(window).current_pane(tab->side);
  }
  // The end sides become tabs of their own, shown in the one column there is without a split:
  // they move to the start column and leave their slot in the end one.
  std::vector<TabId> ends;
  for (const auto& record : window.tabs().tabs())
    if (record->other_side && !record->moving)
      ends.push_back(record->side == PaneSide::End ? record->id : record->other_side->id);
  if (!window.tabs().unsplit_all()) return false;
  PanePool& pool = PanePool::of(window);
  for (const TabId id : ends) {
    if (TabState* record = window.tabs().find(id)) record->side = PaneSide::Start;
    pool.release_owner(id, PaneSide::End);
  }
  if (active_split)
    if (const std::optional<TabId> active = window.tabs().active()) show_on_start_side(window, *active, was);
  window.tabs_changed();
  return true;
}

bool activate_split_side(BrowserWindow& window, PaneSide side) {
  TabState* tab = window.tabs().active_tab();
  if (tab == nullptr || !tab->other_side || tab->side == side) return true;
  if (tab_moving(window)) return false;
  leave_active_pane(window);
  if (!window.tabs().switch_pane()) return true;
  if (TabState* now = window.tabs().active_tab()) enter_history_entry(window, now->id, true);
  return true;
}

}  // namespace tw
