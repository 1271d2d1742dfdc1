// A window's one-time discovery of network services, started when its Network section opens.
// Hook: the network places code will own the discovery (services, computers, the problem
// notice); this least form asks GVfs's network folder once, which starts GVfs's own browsing,
// and remembers per window that it did.
#pragma once

typedef struct _GObject GObject;

namespace tw {

// Starts the discovery when the window has not done so yet; otherwise does nothing. A listing
// still under way ends with the window.
void start_network_discovery(GObject* window);
[[nodiscard]] bool network_discovery_started(GObject* window);

}  // namespace tw
