// What one window knows about places at once: Quick access, its local volumes, the saved shares
// with whether each is mounted, the network places with their drive letters and the volume
// roots. Built afresh on each request; nothing keeps it.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/app_context/app_context.hpp"
#include "tw-core/network/network_places.hpp"
#include "tw-core/places/network_places.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace tw {

class BrowserWindow;

// One volume of the window's environment: its name, its root address when it has one, the
// environment's flags and kind byte (kind 2 is exempt from the network-scheme tests).
struct FactsVolume {
  std::string name;
  std::optional<std::string> root;
  std::uint32_t flags = 0;
  std::uint8_t kind = 0;
  friend bool operator==(const FactsVolume&, const FactsVolume&) = default;
};

struct QuickAccessEntry {
  std::string label;
  std::string uri;
  bool is_network = false;
  std::uint8_t kind = 8;  // a known folder's kind, 8 for a pin
  friend bool operator==(const QuickAccessEntry&, const QuickAccessEntry&) = default;
};
struct ShareEntry {
  std::string uri;
  std::string label;
  bool mounted = false;
  friend bool operator==(const ShareEntry&, const ShareEntry&) = default;
};
struct VolumeRoot {
  std::string uri;
  std::uint32_t flags = 0;
  friend bool operator==(const VolumeRoot&, const VolumeRoot&) = default;
};

struct NetworkFacts {
  std::vector<QuickAccessEntry> quick_access;
  std::vector<FactsVolume> local_volumes;
  std::vector<ShareEntry> shares;
  std::vector<NetworkPlaceRecord> places;
  std::vector<VolumeRoot> volume_roots;
  std::vector<FactsVolume> mounts;  // every volume with a root, by name, in the volumes' order
  bool show_drive_letters = true;

  // From the settings, the known folders, the environment's volumes and the context's network
  // mounts and places (locations, then visited servers without names).
  [[nodiscard]] static NetworkFacts compose(const SettingsData& settings, const std::vector<KnownFolder>& known,
                                            const std::vector<FactsVolume>& volumes,
                                            const std::vector<NetworkMount>& mounts,
                                            const std::vector<NetworkLocation>& locations);
  // The window's facts over the volumes its environment holds.
  [[nodiscard]] static NetworkFacts gather(BrowserWindow& window, const std::vector<KnownFolder>& known,
                                           const std::vector<FactsVolume>& volumes);
};

// Each mount GIO's volume monitor lists now, with its root address and name.
void each_monitor_mount(const std::function<void(GMount* mount, std::string root, std::string name)>& visit);
// The window's volumes as GIO's volume monitor lists its mounts now (root, name); the window's
// environment hands its own list where it keeps one.
[[nodiscard]] std::vector<FactsVolume> monitor_volumes();

}  // namespace tw
