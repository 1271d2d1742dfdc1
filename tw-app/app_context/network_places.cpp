// The network places of the running process, kept on the context: visits, added locations, the
// SMB mounts of the mount table and the computers that discovery found. Nothing is saved.
#include <glib.h>

#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/drives/mount_table.hpp"

namespace tw {

// The broadcast depends on what remember returns, so an address that it answers with false reaches
// no listener.
void AppContext::remember_network_location(std::string_view address) {
  if (network_places_.remember(address)) broadcast_places_changed();
}

// Broadcasts without a condition, unlike remember_network_location and forget_network_location,
// since put_location's result is not consulted here.
void AppContext::add_network_location(std::string_view address, std::string_view name) {
  network_places_.put_location({std::string(address), std::string(name)});
  broadcast_places_changed();
}

void AppContext::forget_network_location(std::string_view address) {
  if (network_places_.forget_location(address)) broadcast_places_changed();
}

// The host leaves the place list before the broadcast, so listeners that read the places again
// already see the list without it.
void AppContext::begin_server_sign_out(std::string_view host) {
  network_places_.remove_host(host);
  // The posted call holds a weak pointer, so waiting in the queue does not keep the search cache
  // alive. The host is copied because the caller's view may be gone by the time the call runs.
  if (search_cache) {
    // Scheduled, not run here: the sign-out goes on before the index hears of it.
    post_to_context(nullptr, [cache = std::weak_ptr(search_cache), host = std::string(host)] {
      if (auto alive = cache.lock()) alive->pause_server_indexing(host);
    });
  }
  broadcast_places_changed();
}

// The clear request goes to the cache before the signal is emitted, and the signal goes out even
// when there is no cache. Its flag repeats what the caller asked for.
void AppContext::server_signed_out(std::string_view host, bool clear_cached_names) {
  if (clear_cached_names && search_cache) search_cache->clear_server_names(std::string(host));
  g_signal_emit_by_name(owner_, "server-signed-out", std::string(host).c_str(), gboolean(clear_cached_names));
}

std::vector<NetworkLocation> AppContext::network_locations() const { return network_places_.known_locations(); }

void AppContext::set_network_mounts(std::vector<NetworkMount> mounts) {
  // The comparison is by position, so the same mounts in another order count as a change and are
  // broadcast.
  if (mounts == network_mounts_) return;
  network_mounts_ = std::move(mounts);
  broadcast_places_changed();
}

// Reads the mount table on a worker thread and hands the result to set_network_mounts in the
// task's callback. The Refresh record belongs to the task as its data: the worker fills it, the
// callback empties it, and the task's destroy function frees it.
void AppContext::refresh_network_mounts() {
  struct Refresh {
    GWeakRef context;
    std::vector<NetworkMount> mounts;
  };
  auto* refresh = new Refresh{};
  g_weak_ref_init(&refresh->context, owner_);
  GTask* task = task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* r = static_cast<Refresh*>(g_task_get_task_data(G_TASK(result)));
    if (!g_task_propagate_boolean(G_TASK(result), nullptr)) return;
    // The context may go away while the table is read. The weak reference then gives null;
    // otherwise it gives a strong reference, which has to be released below.
    auto* owner = static_cast<TwAppContext*>(g_weak_ref_get(&r->context));
    if (owner == nullptr) return;
    AppContext::of(owner).set_network_mounts(std::move(r->mounts));
    g_object_unref(owner);
  }, nullptr);
  g_task_set_task_data(task, refresh, +[](gpointer data) {
    auto* r = static_cast<Refresh*>(data);
    g_weak_ref_clear(&r->context);
    delete r;
  });
  task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto table = read_mountinfo();
    if (table)
      static_cast<Refresh*>(data)->mounts = network_mounts_of(*table);
    else
      g_warning("Could not read the mount table: %s", table.error().c_str());
    task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

// The tw:: prefix is needed, because the member of the same name hides the free function. The
// result is passed on and nothing is broadcast here.
bool AppContext::merge_computers(const std::vector<NetworkComputer>& computers) {
  return tw::merge_computers(computers_, computers);
}

std::optional<NetworkComputer> AppContext::computer_for_address(std::string_view address) const {
  return tw::computer_for_address(computers_, address);
}

}  // namespace tw
