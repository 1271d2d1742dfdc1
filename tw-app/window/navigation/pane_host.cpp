#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/window/navigation/pane_host.hpp"

#include <gio/gio.h>

#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/tree/tree_state.hpp"
#include "tw-app/gallery/gallery_view.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/closing/close_questions.hpp"
#include "tw-app/window/disk_tools/removed_mounts.hpp"
#include "tw-app/window/folder_pane/deferred_focus.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/folder_size_scan/folder_size_scan.hpp"
#include "tw-app/window/gallery_locations.hpp"
#include "tw-app/window/git_status/git_status.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/active_tab.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/startup_marks.hpp"
#include "tw-app/window/search_box/folder_search.hpp"
#include "tw-app/window/search_box/leave_search.hpp"
#include "tw-app/window/slow_location/slow_location.hpp"
#include "tw-app/window/tab_strip/tab_views.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-app/window/network_pane.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

class PaneHost final : public LoadHost {
 public:
  PaneHost(BrowserWindow& window, TwFolderPane* pane) : window_(window), pane_(pane) {}

  GtkWindow* window() override { return GTK_WINDOW(window_.widget()); }
  std::shared_ptr<WindowNetwork> network() override { return window_network(window_); }
  bool is_active_pane() override { return active_pane(window_) == pane_; }

  bool step_back_after_failure(const std::string& address, bool refresh) override {
    // Only a fresh step of the active pane, to a plain place, is undone; a step reached by Back
    // or under a blocking window shows its failure instead.
    if (refresh || has_blocking_transient_window(window_) || !is_active_pane()) return false;
    TabState* tab = window_.tabs().active_tab();
    if (tab == nullptr || tab->history.current().address != address || !tab->history.can_go_back()) return false;
    if (tab->history.current().search_step || tab->history.index() + 1 != tab->history.entries().size()) return false;
    History& history = tab->history;
    if (!history.withdraw_visit(history.generation(), history.entries().size(), history.index()))
      history.go_to(history.index() - 1);
    // The place stepped back to comes back as it was left: scroll, selection, open folders.
    tab->clear_pending_state();
    take_saved_view_state(*tab);
    after_location_change(window_);
    load_location(window_, false);
    restore_search_step(window_);
    return true;
  }

  void navigate(const std::string& address, std::optional<std::string> select) override {
    if (auto failure = record_navigation(window_, address)) return window_.show_toast(*failure);
    if (select) {
      if (TabState* tab = window_.tabs().active_tab()) set_arrival_focus(window_, tab->id, *select);
    }
  }

  void launch(const std::string& address) override { open_with_default_application(window_, address); }

  void record_step(const std::string& address) override {
    TabState* tab = slot_owner();
    if (tab == nullptr) return;
    tab->history.visit(address);
    tab->selection.clear();
    tab->pending_scroll.reset();
    refresh_tab_strip(window_);
  }

  void before_reload_after_load() override {
    // The selection the load just put back is the one the next listing keeps.
    if (is_active_pane()) store_selection_in_tab(window_);
  }

  void show_folder_of_file(const std::string& folder, std::optional<std::string> select) override {
    TabState* tab = slot_owner();
    if (tab == nullptr) return;
    tab->history.replace_current(HistoryEntry{folder, std::nullopt});
    if (select) set_arrival_focus(window_, tab->id, *select);
    if (is_active_pane()) {
      after_location_change(window_);
      load_location(window_, false);
    } else {
      FolderPane::of(pane_).load_location(folder, false, tab->no_auto_mount, load_origin_of(*tab));
    }
  }
  void folder_listed(const std::string& address) override {
    if (window_.context() != nullptr) AppContext::of(window_.context()).remember_network_location(address);
  }
  void folder_opened(const std::string& address) override { note_search_folder_opened(window_, address); }
  void show_toast(const std::string& text) override { window_.show_toast(text); }

  void load_settled_early() override {
    if (is_active_pane()) update_loading_controls(window_);
  }

  void load_finished(std::uint64_t generation) override {
    FolderPane& pane = FolderPane::of(pane_);
    bool arrived = false;
    if (TabState* owner = slot_owner(); owner != nullptr && owner->arrival.reached_by(generation)) {
      owner->arrival = {};
      arrived = true;
    }
    const auto status = pane.own_tab_status();
    // Only the active side tells the error of a load that kept its items.
    if (is_active_pane())
      update_loading_controls(window_);
    else if (other_side_pane(window_) == pane_) {
      // The side in view gets its Git status from every completed listing, as the active one does.
      const TabState* front = window_.tabs().active_tab();
      if (front != nullptr && front->other_side && status && !status->load_error && status->listing_phase == 0 &&
          status->place_class == PlaceClass::Other) {
        const TabId side = front->other_side->id;
        refresh_git_badges(window_, side);
        refresh_git_status(window_, side);
      }
      refresh_other_side(window_);
      if (status && !status->load_error) restore_inactive_side(front);
    }
    else if (status)
      (void)pane.show_tab_status(*status);
    // Sizes measured before survive a refresh that replaced the items, on either side.
    if (PaneLoading* loading = pane.loading()) give_stored_folder_sizes(window_, loading->store());
    TabState* tab = window_.tabs().active_tab();
    if (tab == nullptr || !is_active_pane()) return;
    trace_first_listing(window_.widget());
    update_size_scan_actions(window_);
    if (status && !status->load_error && status->listing_phase == 0 && status->place_class == PlaceClass::Other) {
      refresh_git_badges(window_, tab->id);
      refresh_git_status(window_, tab->id);
    } else {
      sync_git_status(window_);
    }
    // A history step reopens its expanded folders as their rows arrive.
    apply_folder_expanding(window_);
    if (!tab->expanded.empty()) pane.model().tree_state()->set_pending(std::exchange(tab->expanded, {}));
    // A listing that began before the reload a reveal asked for cannot hold its items yet: the
    // selection waits for that reload.
    const bool reveal_waits = tab->selection_pending && generation < tab->selection_generation;
    // A refresh puts the selection back; a history step restores its scroll position instead.
    const bool restores_selection = !reveal_waits && !tab->selection.empty() && !tab->pending_scroll;
    if (!reveal_waits && !tab->selection.empty()) {
      window_.restoring_view_state = tab->pending_scroll.has_value();
      pane.select_uris(tab->selection);
      window_.restoring_view_state = false;
    }
    if (tab->arrival_focus) focus_arrival_item(pane, *tab->arrival_focus);
    settle_focus_after_load(window_);
    if (pane.loading() != nullptr && !pane.loading()->reloading())
      focus_first_item_after_load(window_, pane_, generation);
    // Rows are laid out frames later: the focus and a restored selection follow them.
    if (status && !status->load_error) schedule_settle_focus(pane_);
    // A new item's name opens for editing once its row is in view.
    if (restores_selection && !tab->arrival_focus)
      schedule_keep_selection_in_view(window_, tab->rename_after_listing && tab->selection.size() == 1);
    if (tab->pending_scroll) {
      // The list needs its size before a position far down can be set.
      const double scroll = *tab->pending_scroll;
      Ref<TwFolderPane> keep = share(pane_);
      g_idle_add_once(
          +[](gpointer data) {
            auto* held = static_cast<std::pair<Ref<TwFolderPane>, double>*>(data);
            FolderPane::of(held->first.get()).set_scroll_position(held->second);
            delete held;
          },
          new std::pair<Ref<TwFolderPane>, double>(std::move(keep), scroll));
    }
    if (!reveal_waits) {
      tab->selection.clear();
      tab->selection_pending = false;
      tab->rename_after_listing = false;
      tab->selection_generation = 0;
    }
    tab->side_restore = false;
    tab->arrival_focus.reset();
    tab->pending_scroll.reset();
    window_.note_location_shown(tab->history.current().address);
    if (status && !status->load_error) search_listing_applied(window_);
    // A folder another program asked for: its items take the keyboard once they are in.
    if (arrived) refocus_after_navigation(window_);
  }

  // The inactive side listed again in this pane gets back the selection and scroll its record kept.
  void restore_inactive_side(const TabState* front) {
    TabState* side = front != nullptr ? front->other_side.get() : nullptr;
    if (side == nullptr || !side->side_restore) return;
    side->side_restore = false;
    FolderPane& pane = FolderPane::of(pane_);
    if (!side->selection.empty()) pane.select_uris(side->selection);
    pane.restore_scroll(side->scroll);
  }

  bool reload_when_shown(const std::string& address) override {
    const bool shown = is_active_pane() || other_side_pane(window_) == pane_;
    if (!waits_to_reload_until_shown(shown, address)) return false;
    if (TabState* tab = slot_owner()) tab->needs_reload = true;
    return true;
  }

  bool relist_through_window(const std::string& address) override {
    // The active pane's load also dismisses the toast and ends a typed prefix.
    const TabState* tab = window_.tabs().active_tab();
    if (!is_active_pane() || tab == nullptr || tab->history.current().address != address) return false;
    store_selection_in_tab(window_);
    load_location(window_, true);
    return true;
  }

  void record_load(const TabLoad& load) override {
    if (gtk_widget_in_destruction(GTK_WIDGET(window_.widget()))) return;
    TabState* tab = slot_owner();
    if (tab == nullptr) return;
    const bool was_busy = tab->load.under_way();
    const bool started = load.under_way() && (!was_busy || load.generation != tab->load.generation);
    tab->load = load;
    if (started) {
      note_listing_start(*tab, g_get_monotonic_time());
      // The tab's place is read in this pane: rows it kept from before are out of date.
      tab->store.reset();
    }
    // A tab's ring follows its own load, also while the tab is in the background.
    if (was_busy != load.under_way()) refresh_tab_strip(window_);
  }

  std::optional<bool> pane_slow() override {
    const TabState* tab = slot_owner();
    if (tab == nullptr) return std::nullopt;
    return tw::pane_slow(*tab, g_get_monotonic_time());
  }
  void arm_slow_check() override {
    if (const TabState* tab = slot_owner()) tw::arm_slow_check(window_, tab->id);
  }

  // The fallback of a folder that cannot be watched live: the status bar says so.
  void update_watch_state() override { window_.update_status_counts(); }
  std::uint32_t network_interval() override { return window_.preferences_snapshot().network_interval; }

  std::vector<std::string> gallery_sources() override { return tw::gallery_sources(window_); }
  void load_network_page(std::function<void(std::vector<Entry>)> deliver,
                         std::function<void(std::optional<std::string>)> finish) override {
    tw::load_network_page(window_, std::move(deliver), std::move(finish));
  }
  void network_page_loaded(std::optional<std::string> problem) override {
    tw::network_page_loaded(window_, std::move(problem));
  }
  std::optional<std::vector<DiscoveredService>> discovered_services(const std::string& address) override {
    return known_computer_services(window_, address);
  }
  GalleryCanvas* gallery_canvas() override {
    GalleryView* gallery = FolderPane::of(pane_).gallery();
    return gallery != nullptr ? gallery_canvas::listing(gallery->gallery_canvas()) : nullptr;
  }
  std::unique_ptr<LoadTask> start_gallery_task(std::uint64_t generation) override {
    return tw::start_gallery_task(window_, pane_, generation);
  }

  void record_location(const std::string& address) override {
    TabState* tab = slot_owner();
    if (tab == nullptr || !tab->history.visit(address)) return;
    tab->clear_pending_state();
    refresh_tab_strip(window_);
  }
  void mounted_at(const std::string& address) override {
    TabState* tab = slot_owner();
    if (tab == nullptr || tab->history.current().address == address) return;
    HistoryEntry entry = tab->history.current();
    entry.address = address;
    tab->history.replace_current(std::move(entry));
    if (is_active_pane()) after_location_change(window_);
    else refresh_tab_strip(window_);
  }
  std::string disconnect_fallback_folder() override { return window_disconnect_fallback(window_); }
  bool is_network_path(const std::string& address) override {
    return is_network_location(location_environment(window_), address);
  }

  std::string location_title(const std::string& address) override {
    Environment env;
    env.home = g_get_home_dir();
    return tw::location_title(env, address);
  }
  // A cloud drive told the names of its folders: crumbs, tab and window titles read them now.
  void location_titles_changed() override {
    if (gtk_widget_in_destruction(GTK_WIDGET(window_.widget()))) return;
    update_location_chrome(window_);
    refresh_tab_strip(window_);
  }

 private:
  // The record of the tab whose slot this pane is; a pane of a freed slot lists for no tab.
  TabState* slot_owner() {
    for (const auto& tab : window_.tabs().tabs())
      for (TabState* side : {tab.get(), tab->other_side.get()})
        if (side != nullptr && tab_slot_pane(window_, *side) == pane_) return side;
    return nullptr;
  }

  BrowserWindow& window_;
  TwFolderPane* pane_;
};

}  // namespace

bool waits_to_reload_until_shown(bool shown, std::string_view address) {
  if (shown) return false;
  const auto scheme = address_scheme(address);
  return scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb;
}

std::unique_ptr<LoadHost> make_pane_host(BrowserWindow& window, TwFolderPane* pane) {
  return std::make_unique<PaneHost>(window, pane);
}

}  // namespace tw
