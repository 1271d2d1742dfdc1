// A window's one-time discovery of network services, started when its Network section opens.
// Hook: the network places code will own the discovery (services, computers, the problem
// notice); this least form asks GVfs's network folder once, which starts GVfs's own browsing,
// and remembers per window that it did.
#pragma once

namespace tw {

class BrowserWindow;

// Starts the discovery when the window has not done so yet; otherwise does nothing.
void start_network_discovery(BrowserWindow& window);
[[nodiscard]] bool network_discovery_started(BrowserWindow& window);

}  // namespace tw
