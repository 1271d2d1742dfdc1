/*
 * Builds one window's picture of places out of the settings, the known folders, the volumes and
 * the context's network mounts. The work is in compose, which takes plain data; gather fetches
 * that data from the window's context, and the BrowserWindow methods call gather with the volumes
 * the monitor lists at that moment. The helpers above compose decide what counts as network: by
 * the scheme of an address, or by a local path lying under a network mount point. The result is
 * returned by value, so a caller that wants later changes has to ask again.
 */
#include "tw-app/window/network_facts.hpp"

#include "tw-app/window/sidebar/sidebar_sections.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

namespace {

// Text without a scheme counts as not network, so a plain path is false here even when it lies on
// a network mount.
bool network_scheme(std::string_view address) {
  const auto scheme = address_scheme(address);
  if (!scheme) return false;
  const SchemeKind kind = location_scheme_kind(scheme->scheme);
  return kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud;
}

// A volume of kind 2, or one without a root, is not network whatever else it carries; compose then
// still weighs it against the mount points and places.
bool network_volume(const FactsVolume& volume) {
  return volume.kind != 2 && volume.root && network_scheme(*volume.root);
}

std::string_view without_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// The character after the mount point must be a slash, so with /mnt/nas the path /mnt/nas/films
// matches and /mnt/nas2 does not. Reading path[point.size()] stays in range because an equal path
// was already accepted, which leaves only longer ones.
bool below_mount(std::string_view path, const std::vector<std::string>& mount_points) {
  return std::ranges::any_of(mount_points, [&](const std::string& point) {
    return path == point || (path.starts_with(point) && (point.ends_with('/') || path[point.size()] == '/'));
  });
}

bool quick_entry_is_network(std::string_view address, const std::vector<std::string>& mount_points) {
  const auto scheme = address_scheme(address);
  if (!scheme) return false;
  const SchemeKind kind = location_scheme_kind(scheme->scheme);
  if (kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud) return true;
  if (scheme->scheme != "file") return false;
  // The view need not end in a null byte, so it is copied into a string for GIO. A file address
  // that yields no local path counts as not network.
  GFile* file = g_file_new_for_uri(std::string(address).c_str());
  GLibPtr<char> path{g_file_get_path(file)};
  g_object_unref(file);
  return path && below_mount(path.get(), mount_points);
}

bool mounted_share(const std::string& share, const std::vector<FactsVolume>& volumes) {
  GFile* file = g_file_new_for_uri(share.c_str());
  bool mounted = false;
  for (const FactsVolume& volume : volumes) {
    if (!volume.root || mounted) continue;
    GFile* root = g_file_new_for_uri(volume.root->c_str());
    mounted = g_file_equal(root, file) || g_file_has_prefix(file, root);
    g_object_unref(root);
  }
  g_object_unref(file);
  return mounted;
}

}  // namespace

NetworkFacts NetworkFacts::compose(const SettingsData& settings, const std::vector<KnownFolder>& known,
                                   const std::vector<FactsVolume>& volumes, const std::vector<NetworkMount>& mounts,
                                   const std::vector<NetworkLocation>& locations) {
  NetworkFacts facts;
  std::vector<std::string> mount_points;
  for (const NetworkMount& mount : mounts) mount_points.push_back(mount.mount_point);
  for (KnownFolder& entry : quick_access_entries(settings, known)) {
    // Worked out before the path is moved into the entry on the next line. A negative kind marks
    // an entry that is no known folder and becomes 8.
    const bool network = quick_entry_is_network(entry.path, mount_points);
    facts.quick_access.push_back({std::move(entry.name), std::move(entry.path), network,
                                  entry.kind >= 0 ? std::uint8_t(entry.kind) : std::uint8_t(8)});
  }
  std::vector<SavedShareInput> saved;
  for (const Bookmark& share : settings.shares) {
    const bool mounted = mounted_share(share.uri, volumes);
    facts.shares.push_back({share.uri, share.label, mounted});
    // The same mounted flag goes to the share list and to the places model, so the two cannot
    // disagree about a share.
    saved.push_back({share.uri, share.label, mounted});
  }
  std::vector<PresentMountInput> present;
  for (const FactsVolume& volume : volumes)
    if (network_volume(volume)) present.push_back({*volume.root, volume.name, true});
  std::vector<SystemMountInput> system;
  for (const NetworkMount& mount : mounts) system.push_back({mount.mount_point, "", mount.fs_type});
  std::vector<KnownPlaceInput> places;
  for (const NetworkLocation& location : locations) places.push_back({location.address, location.name});
  facts.places = network_places_model(saved, places, present, system);
  std::vector<std::string> mount_files;
  for (const std::string& point : mount_points) mount_files.push_back(file_address_of_mount_point(point));
  // A volume is left out of the local ones when its scheme is network, when its root is a network
  // mount point, or when the places model already shows that address. One without a root stays
  // local. This loop must follow the filling of facts.places, which it reads.
  for (const FactsVolume& volume : volumes) {
    if (network_volume(volume)) continue;
    if (volume.root) {
      const std::string_view root = without_slash(*volume.root);
      const bool network_file = std::ranges::any_of(mount_files, [&](const std::string& f) { return without_slash(f) == root; });
      const bool place = std::ranges::any_of(facts.places, [&](const NetworkPlaceRecord& p) { return without_slash(p.address) == root; });
      if (network_file || place) continue;
    }
    facts.local_volumes.push_back(volume);
  }
  // Unlike the local list, these two keep network volumes as well; only volumes without a root are
  // left out.
  for (const FactsVolume& volume : volumes)
    if (volume.root) {
      facts.volume_roots.push_back({*volume.root, volume.flags});
      facts.mounts.push_back(volume);
    }
  facts.show_drive_letters = settings.preferences.show_drive_letters;
  return facts;
}

NetworkFacts NetworkFacts::gather(BrowserWindow& window, const std::vector<KnownFolder>& known,
                                  const std::vector<FactsVolume>& volumes) {
  TwAppContext* context = window.context();
  // Without a context the volumes and known folders still count, with default settings and no
  // mounts or locations.
  if (context == nullptr) return compose({}, known, volumes, {}, {});
  AppContext& app = AppContext::of(context);
  return compose(app.settings()->copy_data(), known, volumes, app.network_mount_list(), app.network_locations());
}

NetworkFacts BrowserWindow::network_facts() {
  TwAppContext* owner = context();
  return NetworkFacts::gather(*this, owner != nullptr ? AppContext::of(owner).known_folders : std::vector<KnownFolder>{},
                              monitor_volumes());
}

std::vector<NetworkPlaceRecord> BrowserWindow::network_places() {
  // Only the places are wanted, and known folders have no part in them, so none are passed.
  return NetworkFacts::gather(*this, {}, monitor_volumes()).places;
}

void each_monitor_mount(const std::function<void(GMount* mount, std::string root, std::string name)>& visit) {
  Ref<GVolumeMonitor> monitor = volume_monitor_to_read();
  if (!monitor) return;
  each_mount_of(monitor.get(), [&](GMount* mount, const std::string& root) { visit(mount, root, mount_name(mount)); });
}

std::vector<FactsVolume> monitor_volumes() {
  std::vector<FactsVolume> out;
  each_monitor_mount([&](GMount*, std::string root, std::string name) {
    FactsVolume volume;
    volume.name = std::move(name);
    // A cloud drive is no network place: it stays on This PC.
    volume.kind = drive_kind_of(root);
    // The kind is read from the root before this move empties it. An empty root is stored as no
    // root, which the tests above rely on.
    if (!root.empty()) volume.root = std::move(root);
    out.push_back(std::move(volume));
  });
  return out;
}

}  // namespace tw
