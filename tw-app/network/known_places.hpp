// The network places a run has opened, which the sidebar lists as "Opened this session".
// Hook: the network places code will own the context's known servers; this least form keeps
// the share (or server) of every network folder opened, for the run only, on the context.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tw-core/places/network_places.hpp"

typedef struct _TwAppContext TwAppContext;

namespace tw {

inline constexpr std::size_t kRememberedNetworkPlaceLimit = 64;

// The place that stands for a network address: an SMB share (or bare server), else the
// server's root; credentials dropped. None for addresses that are not on the network.
[[nodiscard]] std::optional<std::string> network_place_root(std::string_view address);
// Records the place of a network address; "places-changed" follows when it is new. Other
// addresses are ignored.
void remember_network_location(TwAppContext* context, std::string_view address);
// Oldest first, without labels.
[[nodiscard]] std::vector<KnownPlaceInput> remembered_network_places(TwAppContext* context);

}  // namespace tw
