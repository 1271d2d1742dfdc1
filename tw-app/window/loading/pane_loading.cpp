#include "tw-app/window/loading/pane_loading.hpp"

#include "tw-app/dialog/window.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-app/folder_view/reconcile.hpp"
#include "tw-app/folder_view/tree/tree_state.hpp"
#include "tw-app/window/loading/connect_question.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/entry/cloud_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

bool is_page_without_listing(std::string_view address) {
  switch (classify_location_text(address)) {
    case PageKind::Home:
    case PageKind::ThisPc:
    case PageKind::Settings:
      return true;
    default:
      return false;
  }
}

bool is_remote(std::string_view address) {
  auto scheme = address_scheme(address);
  if (!scheme) return false;
  SchemeKind kind = location_scheme_kind(scheme->scheme);
  return kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud;
}

constexpr std::string_view kRecentLocations = "tw:recent-locations";
constexpr std::string_view kGallery = "tw:gallery";

}  // namespace

ListingRoad listing_road(std::string_view address, bool known_computer) {
  if (address == kRecentLocations) return ListingRoad::RecentLocations;
  if (classify_location_text(address) == PageKind::Network) return ListingRoad::NetworkPage;
  if (known_computer && is_smb_server_address(address)) return ListingRoad::KnownComputer;
  if (address == kGallery) return ListingRoad::Gallery;
  // A text of the archive form that does not parse is tried as any other folder.
  if (auto zip = parse_zip_location(address); zip && *zip) return ListingRoad::Archive;
  return ListingRoad::Folder;
}

PaneLoading::PaneLoading(LoadHost& host, FolderModel& model)
    : host_(host), model_(model), store_(adopt(g_list_store_new(TW_TYPE_FILE_ITEM))),
      alive_(std::make_shared<bool>(true)) {
  model_.set_store(store_.get());
}

PaneLoading::~PaneLoading() {
  *alive_ = false;
  cancel_loading();
  watch_.reset();
}

void PaneLoading::cancel_loading() {
  stop_running_load();
  watch_.reset();
}

void PaneLoading::stop_running_load(bool tell) {
  ++generation_;
  reload_after_load_ = false;
  running_.reset();
  gallery_request_.reset();
  // Held while its timers go: they own the phase too, and removing the last one frees it.
  if (const auto phase = std::exchange(gallery_phase_, nullptr)) tw::end_gallery_listing_phase(*phase, nullptr);
  if (mount_cancellable_) g_cancellable_cancel(mount_cancellable_.get());
  mount_cancellable_.reset();
  // A load that kept no listing leaves the pane unlisted; one over a kept listing leaves it.
  if (state_ == LoadState::Loading) state_ = LoadState::Unlisted;
  else if (state_ == LoadState::LoadingKept) state_ = LoadState::Settled;
  if (tell) publish();
}

bool PaneLoading::stop_listing() {
  if (state_ != LoadState::Loading && state_ != LoadState::LoadingKept) return false;
  stop_running_load();
  reloading_ = false;
  stored_outcome_ = {};
  state_ = LoadState::Settled;
  publish();
  return true;
}

TabLoad PaneLoading::tab_load() const {
  TabLoad load;
  switch (state_) {
    case LoadState::Loading: load.state = TabLoadState::Loading; break;
    case LoadState::LoadingKept: load.state = TabLoadState::LoadingKept; break;
    case LoadState::Unlisted: load.state = TabLoadState::NeverListed; break;
    case LoadState::Settled: load.state = stored_outcome_ ? TabLoadState::Listed : TabLoadState::Failed; break;
  }
  load.generation = generation_;
  load.started_us = load_started_us_;
  load.reload = reloading_;
  load.pending = listing_pending();
  // A cancelled load is not an error to show.
  if (state_ == LoadState::Settled && !stored_outcome_ && stored_outcome_.error().kind != ActionError::Kind::Cancelled)
    load.error = stored_outcome_.error();
  return load;
}

void PaneLoading::load_location(const std::string& address, bool refresh, LoadOrigin origin) {
  // The running load is applied first (its selection and scroll are restored), then the
  // location is listed once more; restarting at once would lose both under a busy folder.
  if (refresh && address == address_ && (state_ == LoadState::Loading || state_ == LoadState::LoadingKept)) {
    reload_after_load_ = true;
    return;
  }
  // Going elsewhere in the pane withdraws the wish to open a file addressed as a folder.
  if (!refresh) open_wish_ = 0;
  const bool previous_succeeded = stored_outcome_.has_value();
  stop_running_load();
  // The last load's failure goes with it: a new load that is stopped has failed at nothing.
  stored_outcome_ = {};
  address_ = address;
  load_started_us_ = g_get_monotonic_time();
  reloading_ = refresh;
  if (address != kGallery) gallery_watch_.reset();
  // Over a settled listing (a refresh or a new location alike) a stopped load settles again.
  state_ = state_ == LoadState::Settled ? LoadState::LoadingKept : LoadState::Loading;
  if (is_page_without_listing(address)) {
    state_ = LoadState::Settled;
    watch_.reset();
    g_list_store_remove_all(store_.get());
    publish();
    host_.load_finished(generation_);
    return;
  }
  publish();
  if (!refresh) {
    // Another folder: its rows start collapsed (the window reopens a history step's own).
    model_.tree_state()->reset();
    g_list_store_remove_all(store_.get());
    model_.forget_collapsed(store_.get());
  } else {
    // The pane's own items are reconciled; each expanded folder is listed again in place.
    model_.tree_state()->refresh_expanded();
  }
  keep_watch_in_step(address);
  auto request = std::make_shared<LoadRequest>();
  request->address = address;
  request->generation = generation_;
  request->refresh = refresh;
  request->previous_succeeded = previous_succeeded;
  request->origin = origin;
  // A server being signed out is not listed again before the sign-out ends.
  if (is_signing_out(*host_.network()->sign_outs(), address))
    return fail_load(request, MountError(MountError::Kind::ServerSigningOut).action_error());
  start_listing(std::move(request));
}

void PaneLoading::keep_watch_in_step(const std::string& address) {
  if (address.starts_with("tw-zip:") || classify_location_text(address) == PageKind::Network) {
    watch_.reset();
    return;
  }
  if (address == kGallery) {
    std::weak_ptr<bool> alive = alive_;
    if (!gallery_watch_) gallery_watch_.emplace([this, alive] {
      if (auto a = alive.lock(); a && *a) reload();
    });
    gallery_watch_->restart(host_.gallery_sources());
    return;
  }
  if (address == kRecentLocations) return;
  if (watch_ && watch_->address() == address) return;
  // Replacing the watch drops the old folder's watch and stops its thread.
  watch_.reset();
  watch_.emplace(FolderWatch::start(address, nullptr));
  bind_watch();
}

void PaneLoading::bind_watch() {
  std::weak_ptr<bool> alive = alive_;
  watch_->set_change_reaction([this, alive] {
    const auto a = alive.lock();
    if (!a || !*a) return g_debug("Failed to upgrade `window`");
    if (host_.reload_when_shown(address_)) return;
    // A listing under way is only marked to run once more; the window's load is for a new one.
    const bool busy = state_ == LoadState::Loading || state_ == LoadState::LoadingKept;
    if (busy || !host_.relist_through_window(address_)) reload();
  });
  watch_->set_interval(host_.network_interval(), [this, alive] {
    if (auto a = alive.lock(); a && *a) host_.update_watch_state();
  });
  watch_->set_unmount_reaction([this, alive] {
    if (auto a = alive.lock(); a && *a) handle_pane_unmounted();
  });
}

std::optional<TabStore> PaneLoading::give_up_listing() {
  const bool keep = state_ == LoadState::Settled && stored_outcome_ && !reload_after_load_ && !listing_pending() &&
                    pending_.empty() && watch_ && watch_->active() && watch_->address() == address_ &&
                    model_.store() == store_.get() && listing_road(address_, false) == ListingRoad::Folder;
  if (!keep) return std::nullopt;
  // Late batches and results of the old listing find nothing; the pane's next owner tells its own load.
  stop_running_load(false);
  TabStore kept;
  kept.items = std::exchange(store_, adopt(g_list_store_new(TW_TYPE_FILE_ITEM)));
  kept.address = std::exchange(address_, std::string());
  kept.watch = std::move(*watch_);
  watch_.reset();
  auto note = [changed = kept.changed] { *changed = true; };
  kept.watch.set_change_reaction(note);
  kept.watch.set_unmount_reaction(note);
  kept.watch.set_interval(host_.network_interval(), nullptr);
  model_.tree_state()->reset();
  model_.set_store(store_.get());
  state_ = LoadState::Unlisted;
  stored_outcome_ = {};
  reloading_ = false;
  open_wish_ = 0;
  return kept;
}

void PaneLoading::take_listing(TabStore kept) {
  stop_running_load(false);
  open_wish_ = 0;
  gallery_watch_.reset();
  model_.tree_state()->reset();
  store_ = std::move(kept.items);
  model_.set_store(store_.get());
  address_ = std::move(kept.address);
  stored_outcome_ = {};
  reloading_ = false;
  state_ = LoadState::Settled;
  watch_.emplace(std::move(kept.watch));
  bind_watch();
  publish();
}

void PaneLoading::start_listing(std::shared_ptr<LoadRequest> request) {
  std::weak_ptr<bool> alive = alive_;
  // The window that asked may be gone by the time a batch or the result arrives.
  auto deliver = [this, alive, request](std::vector<Entry> batch) {
    if (auto a = alive.lock(); a && *a) append_listing_batch(request, std::move(batch));
    else g_debug("Failed to upgrade `window`");
  };
  auto finish = [this, alive, request](ListingResult result) {
    if (auto a = alive.lock(); a && *a) apply_listing_result(request, std::move(result));
    else g_debug("Failed to upgrade `window`");
  };
  std::optional<std::vector<DiscoveredService>> services;
  if (is_smb_server_address(request->address)) services = host_.discovered_services(request->address);
  switch (listing_road(request->address, services.has_value())) {
    case ListingRoad::RecentLocations:
      list_recent_locations([this, alive, request](std::vector<Entry> entries) {
        if (auto a = alive.lock(); !a || !*a) return;
        append_listing_batch(request, std::move(entries));
        apply_listing_result(request, {});
      });
      return;
    case ListingRoad::Gallery: return start_gallery_listing(request);
    case ListingRoad::NetworkPage:
      host_.load_network_page(std::move(deliver), [this, alive, request](std::optional<std::string> problem) {
        // A pane that moved on drops the load and its reason.
        if (auto a = alive.lock(); !a || !*a || request->generation != generation_) return;
        apply_listing_result(request, {});
        host_.network_page_loaded(std::move(problem));
      });
      return;
    case ListingRoad::KnownComputer:
      // Discovery already found what the server offers: the network is not asked again.
      running_ = load_server_shares(location_display_path(request->address), std::move(*services), std::nullopt,
                                    std::move(deliver), std::move(finish));
      return;
    case ListingRoad::Archive:
      running_ = load_archive_folder(std::move(**parse_zip_location(request->address)), std::move(deliver),
                                     [this, alive, request](ListingResult result, std::string notice) {
                                       if (auto a = alive.lock(); !a || !*a) return;
                                       const bool ok = result.has_value();
                                       apply_listing_result(request, std::move(result));
                                       if (ok) show_listing_notice(request, notice);
                                     });
      return;
    case ListingRoad::Folder: break;
  }
  running_ = load_folder_listing(request->address, std::move(deliver), std::move(finish));
}

void PaneLoading::show_listing_notice(const std::shared_ptr<LoadRequest>& request, const std::string& text) {
  if (text.empty() || request->generation != generation_ || !host_.is_active_pane()) return;
  host_.show_toast(text);
}

void PaneLoading::start_gallery_listing(const std::shared_ptr<LoadRequest>& request) {
  gallery_request_ = request;
  if (!request->refresh) {
    if (GalleryCanvas* canvas = host_.gallery_canvas()) canvas->set_listing(true);
    auto phase = std::make_shared<GalleryListingPhase>();
    std::weak_ptr<bool> alive = alive_;
    arm_gallery_start_timers(phase, [this, alive]() -> GalleryCanvas* {
      if (auto a = alive.lock(); !a || !*a) return nullptr;
      return host_.gallery_canvas();
    });
    gallery_phase_ = phase;
  }
  running_ = host_.start_gallery_task(request->generation);
  if (!running_) finish_gallery_listing(request->generation, {});
}

void PaneLoading::deliver_gallery_batch(std::uint64_t generation, std::vector<Entry> batch,
                                        std::vector<Entry>& held) {
  if (generation != generation_ || !gallery_request_ || gallery_request_->generation != generation) return;
  auto request = gallery_request_;
  tw::deliver_gallery_batch(host_.gallery_canvas(), std::move(batch), held,
                            [this, request](std::vector<Entry> part) { append_listing_batch(request, std::move(part)); });
  // Past the first 100 ms, the delivery that fills the canvas shows the gallery at once.
  if (gallery_phase_ && !gallery_phase_->done && gallery_phase_->hundred_mark)
    if (GalleryCanvas* canvas = host_.gallery_canvas(); canvas != nullptr && canvas->fills_visible_height())
      end_gallery_listing_phase(generation, *gallery_phase_);
}

void PaneLoading::end_gallery_listing_phase(std::uint64_t generation, GalleryListingPhase& phase) {
  if (phase.done || generation != generation_) return;
  tw::end_gallery_listing_phase(phase, host_.gallery_canvas());
}

void PaneLoading::append_held_gallery_photos(std::uint64_t generation, std::vector<Entry> held) {
  if (generation != generation_ || !gallery_request_ || held.empty()) return;
  append_listing_batch(gallery_request_, std::move(held));
}

void PaneLoading::finish_gallery_listing(std::uint64_t generation, ListingResult result) {
  if (generation != generation_ || !gallery_request_) return;
  auto request = std::exchange(gallery_request_, nullptr);
  if (gallery_phase_) tw::end_gallery_listing_phase(*std::exchange(gallery_phase_, nullptr), host_.gallery_canvas());
  if (GalleryCanvas* canvas = host_.gallery_canvas()) {
    canvas->set_fresh(false);
    canvas->set_listing(false);
  }
  apply_listing_result(request, std::move(result));
}

void PaneLoading::append_listing_batch(const std::shared_ptr<LoadRequest>& request,
                                       std::vector<Entry> batch) {
  if (request->generation != generation_) return;
  if (request->refresh) {
    // A re-listing is gathered unseen and reconciled at the end.
    request->relisting.insert(request->relisting.end(), std::make_move_iterator(batch.begin()),
                              std::make_move_iterator(batch.end()));
    return;
  }
  if (pending_generation_ != generation_) {
    pending_.clear();
    pending_at_ = 0;
    pending_generation_ = generation_;
  }
  if (pending_at_ == pending_.size()) {
    pending_ = std::move(batch);
    pending_at_ = 0;
  } else {
    pending_.insert(pending_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  }
  drain_pending(false);
}

void PaneLoading::drain_pending(bool all) {
  if (pending_generation_ != generation_) {
    pending_.clear();
    pending_at_ = 0;
    return;
  }
  do {
    const std::size_t n = std::min(kItemsPerDispatch, pending_.size() - pending_at_);
    if (n == 0) break;
    std::vector<Entry> slice(std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_)),
                             std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_ + n)));
    pending_at_ += n;
    append_entries(store_.get(), std::move(slice));
  } while (all);
  if (pending_at_ >= pending_.size()) {
    pending_.clear();
    pending_at_ = 0;
    return;
  }
  if (drain_scheduled_) return;
  drain_scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  // Above the result's low priority, so every slice is stored before the result is applied.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
    auto* pair = static_cast<std::pair<PaneLoading*, std::weak_ptr<bool>>*>(data);
    if (auto a = pair->second.lock(); a && *a) {
      pair->first->drain_scheduled_ = false;
      pair->first->drain_pending(false);
    }
    return G_SOURCE_REMOVE;
  }, new std::pair<PaneLoading*, std::weak_ptr<bool>>(this, alive), +[](gpointer data) {
    delete static_cast<std::pair<PaneLoading*, std::weak_ptr<bool>>*>(data);
  });
}

void PaneLoading::apply_listing_result(const std::shared_ptr<LoadRequest>& request,
                                       ListingResult result) {
  if (request->generation != generation_) return;
  drain_pending(true);
  if (result) {
    if (request->refresh) {
      const std::vector<std::string> keep = model_.selected_uris();
      // A changed folder's row is replaced, which closes it: it opens again by address.
      std::vector<std::string> expanded = model_.tree_state()->expanded_addresses();
      reconcile_store(store_.get(), std::move(request->relisting));
      model_.tree_state()->set_pending(std::move(expanded));
      model_.select_uris(keep);
    }
    stored_outcome_ = {};
    state_ = LoadState::Settled;
    host_.folder_listed(request->address);
    if (!request->refresh) {
      remember_recent_folder(request->address);
      look_up_cloud_names(request->address);
    }
    publish();
    host_.load_finished(generation_);
    reload_if_asked();
    return;
  }
  const ActionError& error = result.error();
  using Kind = ActionError::Kind;
  if (error.kind == Kind::Cancelled) {
    state_ = LoadState::Settled;
    publish();
    reload_if_asked();
    return;
  }
  if (error.kind == Kind::NotMounted && !request->after_mount) {
    if (no_auto_mount_) return ask_before_connecting(request, error);
    start_mount(request);
    return;
  }
  if (error.kind == Kind::NotFound && request->refresh && request->previous_succeeded) {
    // Nothing loads while the walk looks for a folder that still exists: Stop has nothing to stop.
    state_ = LoadState::Settled;
    publish();
    host_.load_settled_early();
    move_to_existing_ancestor(request->address, error, generation_);
    return;
  }
  if (error.kind == Kind::PermissionDenied && request->address.starts_with("file://") &&
      request->address.find("/gvfs/") == std::string::npos &&
      host_.step_back_after_failure(request->address, request->refresh)) {
    const std::string title = host_.location_title(request->address);
    g_debug("%s is not accessible: %s", title.c_str(), error.sentence.c_str());
    show_denied_location_dialog(host_.window(), title);
    return;
  }
  if (error.kind == Kind::NotDirectory) return show_folder_of_file(request);
  if (auto network = network_error_of(error);
      network && is_remote(request->address) &&
      host_.step_back_after_failure(request->address, request->refresh)) {
    g_debug("%s cannot be reached: %s", request->address.c_str(), error.sentence.c_str());
    show_network_error_dialog(host_.window(), location_display_path(request->address), *network,
                              [this, alive = std::weak_ptr<bool>(alive_)](std::string text) {
                                if (auto a = alive.lock(); a && *a) host_.show_toast(text);
                              });
    return;
  }
  fail_load(request, error);
}

void PaneLoading::fail_load(const std::shared_ptr<LoadRequest>& request, const ActionError& error) {
  if (error.kind != ActionError::Kind::Cancelled) {
    if (request->refresh) g_list_store_remove_all(store_.get());
    stored_outcome_ = std::unexpected(error);
    watch_.reset();
  }
  state_ = LoadState::Settled;
  publish();
  host_.load_finished(generation_);
  reload_if_asked();
}

// The address names a file: its folder takes the file's place in the history and is listed.
// A member of an archive is chosen in its folder; any other file is opened after, except one
// named from outside (the bus, another program), which is only chosen: a caller never gets a
// file launched through the pane.
void PaneLoading::show_folder_of_file(const std::shared_ptr<LoadRequest>& request) {
  const std::string& address = request->address;
  std::string folder = parent_location(address).value_or(home_address(Environment{}));
  std::optional<std::string> select;
  bool open = !request->refresh && request->origin != LoadOrigin::Outside;
  if (auto zip = parse_zip_location(address); zip && *zip) {
    ZipLocation member = **zip;
    while (member.member.ends_with('/')) member.member.pop_back();
    select = collapse_slashes(member);
    open = false;
  } else if (!open) {
    select = address;
  }
  // Settled as a cancel leaves it; the load generation stays.
  if (state_ == LoadState::Loading) state_ = LoadState::Unlisted;
  else if (state_ == LoadState::LoadingKept) state_ = LoadState::Settled;
  watch_.reset();
  publish();
  host_.show_folder_of_file(folder, std::move(select));
  if (open) open_addressed_file(address);
}

// The file is asked about first and opened only while the pane has not gone elsewhere since:
// a slow disk must not open it behind a folder the user went on to.
void PaneLoading::open_addressed_file(const std::string& address) {
  struct Wish {
    PaneLoading* loading;
    std::weak_ptr<bool> alive;
    std::uint64_t token;
    std::string address;
  };
  open_wish_ = ++open_wishes_;
  auto* wish = new Wish{this, alive_, open_wish_, address};
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Wish> wish(static_cast<Wish*>(data));
        // A failed query is no reason to keep still: the opening tells what went wrong.
        if (GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr)) g_object_unref(info);
        if (wish->alive.expired() || wish->loading->open_wish_ != wish->token) return;
        wish->loading->open_wish_ = 0;
        wish->loading->host_.launch(wish->address);
      },
      wish);
}

void PaneLoading::reload_if_asked() {
  if (!std::exchange(reload_after_load_, false)) return;
  host_.before_reload_after_load();
  reload();
}

// Another program named a place that is not mounted: the server is contacted only once the user
// agrees, as for a link that leads to another computer.
// Every pane of the window that shows the place waits for the one question and the one mount.
void PaneLoading::ask_before_connecting(const std::shared_ptr<LoadRequest>& request, const ActionError& error) {
  tw::ask_before_connecting(
      host_.window(), host_.network(), request->address,
      [this, request, error, alive = std::weak_ptr<bool>(alive_)](ConnectStep step, const MountResult& mounted,
                                                                  bool asked) {
        auto a = alive.lock();
        if (!a || !*a || request->generation != generation_) return;
        switch (step) {
          case ConnectStep::Refused:
            return fail_load(request, error);
          case ConnectStep::Mounting:
            mount_cancellable_ = adopt(g_cancellable_new());
            return publish();
          case ConnectStep::Mounted:
            // A failure is told once, by the pane that asked.
            return mount_ended(request, mounted, asked);
        }
      });
}

void PaneLoading::start_mount(std::shared_ptr<LoadRequest> request) {
  mount_cancellable_ = adopt(g_cancellable_new());
  publish();
  const std::string address = request->address;
  mount_location(
      host_.network(), address, false,
      [self = this, weak = std::weak_ptr<bool>(alive_), request = std::move(request)](MountResult mounted) {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        self->mount_ended(request, mounted, true);
      },
      mount_cancellable_.get());
}

void PaneLoading::mount_ended(std::shared_ptr<LoadRequest> request, const MountResult& mounted, bool tell_failure) {
  if (!mounted) return finish_mount(std::move(request), mounted.error().action_error(), tell_failure);
  resolve_sftp_home(request->address, [self = this, weak = std::weak_ptr<bool>(alive_), request](std::optional<std::string> home) {
    auto a = weak.lock();
    if (!a || !*a) return;
    if (home) request->address = *home;
    self->finish_mount(request, std::nullopt);
  });
}

void PaneLoading::finish_mount(std::shared_ptr<LoadRequest> request, std::optional<ActionError> failure,
                               bool tell_failure) {
  if (request->generation != generation_) return;
  mount_cancellable_.reset();
  publish();
  if (!failure) {
    address_ = request->address;
    host_.mounted_at(request->address);
    g_list_store_remove_all(store_.get());
    auto again = std::make_shared<LoadRequest>();
    again->address = request->address;
    again->generation = generation_;
    again->previous_succeeded = request->previous_succeeded;
    again->after_mount = true;
    again->origin = request->origin;
    keep_watch_in_step(again->address);
    start_listing(std::move(again));
    return;
  }
  if (auto network = network_error_of(*failure);
      tell_failure && network && is_remote(request->address) &&
      host_.step_back_after_failure(request->address, request->refresh)) {
    g_debug("%s cannot be reached: %s", request->address.c_str(), failure->sentence.c_str());
    show_network_error_dialog(host_.window(), location_display_path(request->address), *network,
                              [this, alive = std::weak_ptr<bool>(alive_)](std::string text) {
                                if (auto a = alive.lock(); a && *a) host_.show_toast(text);
                              });
    return;
  }
  fail_load(request, *failure);
}

void PaneLoading::move_to_existing_ancestor(std::string failed, ActionError error, std::uint64_t generation) {
  auto parent = parent_location(failed);
  if (!parent) {
    auto request = std::make_shared<LoadRequest>();
    request->address = address_;
    request->generation = generation;
    request->refresh = true;
    if (generation == generation_) fail_load(request, error);
    return;
  }
  struct Walk {
    PaneLoading* self;
    std::weak_ptr<bool> alive;
    std::string vanished;
    std::string candidate;
    ActionError error;
    std::uint64_t generation;
  };
  auto* walk = new Walk{this, alive_, address_, *parent, std::move(error), generation};
  GFile* file = g_file_new_for_uri(parent->c_str());
  g_file_query_info_async(
      file, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Walk> w(static_cast<Walk*>(data));
        GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr);
        const bool folder = info != nullptr && g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY;
        if (info != nullptr) g_object_unref(info);
        auto alive = w->alive.lock();
        if (!alive || !*alive) {
          g_debug("Failed to upgrade `window`");
          return;
        }
        PaneLoading* self = w->self;
        if (!folder) {
          self->move_to_existing_ancestor(w->candidate, w->error, w->generation);
          return;
        }
        // The user may have moved on meanwhile.
        if (self->address_ != w->vanished || self->generation_ != w->generation) return;
        if (self->host_.is_active_pane()) {
          self->host_.navigate(w->candidate, std::nullopt);
          self->host_.show_toast(translate_format("Current location changed, {path} is no longer accessible.",
                                                  {{"path", self->host_.location_title(w->vanished)}}));
        } else {
          // The tab in the background remembers where it went, so Back leads to the vanished folder.
          self->host_.record_step(w->candidate);
          self->load_location(w->candidate, false);
        }
      },
      walk);
  g_object_unref(file);
}

void PaneLoading::handle_pane_unmounted() {
  if (address_.starts_with("file:") && !host_.is_network_path(address_)) {
    leave_removed_mount(host_.disconnect_fallback_folder());
    return;
  }
  mark_disconnected();
}

void PaneLoading::leave_removed_mount(const std::string& fallback) {
  if (host_.is_active_pane()) {
    host_.navigate(fallback, std::nullopt);
    return;
  }
  host_.record_location(fallback);
  address_ = fallback;
  forget_listing();
}

void PaneLoading::forget_listing() {
  cancel_loading();
  watch_.reset();
  state_ = LoadState::Unlisted;
  stored_outcome_ = {};
  g_list_store_remove_all(store_.get());
  publish();
}

bool PaneLoading::mark_disconnected() {
  if (!stored_outcome_ || state_ == LoadState::Unlisted) return false;
  cancel_loading();
  state_ = LoadState::Settled;
  stored_outcome_ = std::unexpected(ActionError{
      ActionError::Kind::Message, translate("The drive or network share that holds this folder was disconnected.")});
  g_list_store_remove_all(store_.get());
  publish();
  host_.load_finished(generation_);
  return true;
}

void PaneLoading::look_up_cloud_names(const std::string& address) {
  std::vector<std::string> unknown = uncached_cloud_ancestors(address);
  if (unknown.empty()) return;
  // One query at a time, at idle priority: a slow drive is asked once, not once per folder.
  struct Lookup {
    std::weak_ptr<bool> alive;
    PaneLoading* self;
    std::vector<std::string> folders;
    std::size_t next = 0;
    static void ask(std::unique_ptr<Lookup> lookup) {
      GFile* file = g_file_new_for_uri(lookup->folders[lookup->next].c_str());
      g_file_query_info_async(
          file, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT_IDLE, nullptr,
          +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
            if (GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr)) {
              if (const char* name = g_file_info_get_display_name(info))
                remember_cloud_display_name(lookup->folders[lookup->next], name);
              g_object_unref(info);
            }
            if (++lookup->next < lookup->folders.size()) return ask(std::move(lookup));
            if (auto a = lookup->alive.lock(); a && *a) lookup->self->host_.location_titles_changed();
          },
          lookup.release());
      g_object_unref(file);
    }
  };
  Lookup::ask(std::unique_ptr<Lookup>(new Lookup{alive_, this, std::move(unknown)}));
}

void PaneLoading::remember_recent_folder(const std::string& address) {
  host_.folder_opened(address);
  // Only local folders and Windows shares go to the desktop's recent files.
  if (address.starts_with("file://") || address.starts_with("smb://")) add_recent_location(address);
}

}  // namespace tw
