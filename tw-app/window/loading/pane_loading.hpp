// Loading a location into one pane: a fresh load generation per load, the folder watch kept in
// step with the address, batches into the tab's store (or gathered for a refresh and then
// reconciled), and the reaction to each failure: one mount and retry, a walk up from a
// vanished folder, a step back from a denied folder or an unreachable server, and the folder
// of an address that names a file.
//
// The pane-side loading road is driven through a small host interface that the window
// implements. Each change of the load is written into the record of the tab the pane lists
// (`TabState::load`), which the window reads.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/folder_view/loader.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/gallery/gallery_loading.hpp"
#include "tw-app/window/loading/load_host.hpp"
#include "tw-app/window/loading/network_error.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/folder_watch.hpp"
#include "tw-core/entry/listing.hpp"
#include "tw-core/session/tab/tab_store.hpp"

namespace tw {

enum class LoadState : std::uint8_t { Loading, LoadingKept, Unlisted, Settled };

// The listing that fills a pane: the remembered locations, the Network page, the shares of a
// computer that network discovery knows (`known_computer`: found for an SMB server address),
// the photo gallery, a folder inside a ZIP archive, or a plain folder.
enum class ListingRoad : std::uint8_t { RecentLocations, NetworkPage, KnownComputer, Gallery, Archive, Folder };
[[nodiscard]] ListingRoad listing_road(std::string_view address, bool known_computer);


struct LoadRequest {
  std::string address;
  std::uint64_t generation = 0;
  std::vector<Entry> relisting;
  bool refresh = false;
  bool previous_succeeded = false;
  bool after_mount = false;
  LoadOrigin origin = LoadOrigin::Navigation;
};

class PaneLoading {
 public:
  PaneLoading(LoadHost& host, FolderModel& model);
  ~PaneLoading();
  PaneLoading(const PaneLoading&) = delete;
  PaneLoading& operator=(const PaneLoading&) = delete;

  void load_location(const std::string& address, bool refresh,
                     LoadOrigin origin = LoadOrigin::Navigation);
  void reload() { load_location(address_, true); }
  [[nodiscard]] bool reload_after_load() const { return reload_after_load_; }
  // Stops the running load and the folder's watch: what comes back from either is dropped.
  void cancel_loading();
  // A page drawn without a listing (Home, This PC, Settings) keeps no folder watch.
  void drop_watch() { watch_.reset(); }
  // Stop: a listing under way ends as if complete, keeping the items listed so far. False
  // when none was under way.
  bool stop_listing();
  void handle_pane_unmounted();
  // The drive went away: the active pane navigates to the fallback, any other forgets its
  // listing and records the fallback, to list it when shown again.
  void leave_removed_mount(const std::string& fallback);
  // The tab went elsewhere behind the one in front: its rows and its listing's outcome go, and
  // the pane is unlisted until the new place is read.
  void forget_listing();
  // The pane goes to another tab: a settled listing of a watched folder leaves with its rows
  // and its watch, which from then on only notes a change, and the pane is unlisted. None, and
  // the pane as it was, when there is nothing such to keep (a load under way, a failure, a
  // search or a page shown).
  [[nodiscard]] std::optional<TabStore> give_up_listing();
  // Shows rows kept from an earlier listing as this pane's settled listing, their watch
  // reacting here again.
  void take_listing(TabStore kept);
  // A share or busy drive went away: the pane keeps its place and shows that it was cut off.
  // False when the pane had nothing listed there.
  bool mark_disconnected();

  // The gallery task's side: a batch of photos for the load of `generation`, and the end of
  // its listing phase. Stale calls do nothing.
  void deliver_gallery_batch(std::uint64_t generation, std::vector<Entry> batch, std::vector<Entry>& held);
  void end_gallery_listing_phase(std::uint64_t generation, GalleryListingPhase& phase);
  // Applies the gallery task's result.
  void finish_gallery_listing(std::uint64_t generation, ListingResult result);
  // The photos the task held back, handed over whole at its end (before its result).
  void append_held_gallery_photos(std::uint64_t generation, std::vector<Entry> held);
  [[nodiscard]] const GalleryWatch* gallery_watch() const { return gallery_watch_ ? &*gallery_watch_ : nullptr; }

  [[nodiscard]] GListStore* store() const { return store_.get(); }
  [[nodiscard]] std::uint64_t generation() const { return generation_; }
  [[nodiscard]] LoadState state() const { return state_; }
  [[nodiscard]] const ListingResult& stored_outcome() const { return stored_outcome_; }
  [[nodiscard]] const std::string& address() const { return address_; }
  [[nodiscard]] const FolderWatch* watch() const { return watch_ ? &*watch_ : nullptr; }
  // The load is waiting (for its mount) before it lists.
  [[nodiscard]] bool listing_pending() const { return mount_cancellable_ != nullptr; }
  [[nodiscard]] std::int64_t load_started_us() const { return load_started_us_; }
  // The current or last load was started as a reload.
  [[nodiscard]] bool reloading() const { return reloading_; }
  // What the tab's record keeps of this load.
  [[nodiscard]] TabLoad tab_load() const;
  [[nodiscard]] bool not_updated_live() const { return watch_ && watch_->not_live(); }
  void set_no_auto_mount(bool on) { no_auto_mount_ = on; }

 private:
  // Stops the running load; the folder's watch goes on (a new load of it or Stop keeps it).
  void stop_running_load(bool tell = true);
  // The watch's reactions, for the listing of this pane.
  void bind_watch();
  void publish() {
    if (*alive_) host_.record_load(tab_load());
  }
  void start_listing(std::shared_ptr<LoadRequest> request);
  void append_listing_batch(const std::shared_ptr<LoadRequest>& request, std::vector<Entry> batch);
  void apply_listing_result(const std::shared_ptr<LoadRequest>& request, ListingResult result);
  void fail_load(const std::shared_ptr<LoadRequest>& request, const ActionError& error);
  void reload_if_asked();
  void show_folder_of_file(const std::shared_ptr<LoadRequest>& request);
  void open_addressed_file(const std::string& address);
  void start_mount(std::shared_ptr<LoadRequest> request);
  void ask_before_connecting(const std::shared_ptr<LoadRequest>& request, const ActionError& error);
  // The mount's end: the place is listed, or the failure shown (told in a dialog only with
  // `tell_failure`).
  void mount_ended(std::shared_ptr<LoadRequest> request, const MountResult& mounted, bool tell_failure);
  void finish_mount(std::shared_ptr<LoadRequest> request, std::optional<ActionError> failure,
                    bool tell_failure = true);
  void move_to_existing_ancestor(std::string failed, ActionError error, std::uint64_t generation);
  void keep_watch_in_step(const std::string& address);
  void start_gallery_listing(const std::shared_ptr<LoadRequest>& request);
  void show_listing_notice(const std::shared_ptr<LoadRequest>& request, const std::string& text);
  // Items are made and stored a slice at a time, so no dispatch of the main loop runs long.
  void drain_pending(bool all);
  void remember_recent_folder(const std::string& address);
  void look_up_cloud_names(const std::string& address);

  LoadHost& host_;
  FolderModel& model_;
  Ref<GListStore> store_;
  std::string address_;
  std::uint64_t generation_ = 0;
  std::unique_ptr<LoadTask> running_;
  std::shared_ptr<LoadRequest> gallery_request_;
  std::optional<GalleryWatch> gallery_watch_;
  std::shared_ptr<GalleryListingPhase> gallery_phase_;
  Ref<GCancellable> mount_cancellable_;
  LoadState state_ = LoadState::Unlisted;
  ListingResult stored_outcome_;
  std::optional<FolderWatch> watch_;
  bool no_auto_mount_ = false;
  std::int64_t load_started_us_ = 0;
  bool reloading_ = false;
  // A reload asked for while this location still loads: it lists once more after this load.
  bool reload_after_load_ = false;
  // The wish to open a file that was addressed as a folder here (0: none), and their count.
  std::uint64_t open_wish_ = 0;
  std::uint64_t open_wishes_ = 0;
  std::shared_ptr<bool> alive_;
  std::vector<Entry> pending_;
  std::size_t pending_at_ = 0;
  std::uint64_t pending_generation_ = 0;
  bool drain_scheduled_ = false;
};

inline constexpr std::size_t kItemsPerDispatch = 1024;

}  // namespace tw
