// The question asked before a place that another program named is contacted: one per window and
// place. Panes that need the same place while it is asked join that question, and the one mount
// that follows the user's agreement serves them all, so the user is asked once.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tw-app/network/window_network.hpp"

namespace tw {

enum class ConnectStep : std::uint8_t { Refused, Mounting, Mounted };

// Told `Refused` once, or `Mounting` and then `Mounted` with the mount's outcome (a pane that
// joins while the mount runs is told only `Mounted`). `asked` is true for the one that asked.
using ConnectWaiter = std::function<void(ConnectStep step, const MountResult& mounted, bool asked)>;

// Asks over `window` whether to connect to `address`, or joins the question (or the mount after
// it) already under way there for the same address. Without a window nothing is contacted.
void ask_before_connecting(GtkWindow* window, std::shared_ptr<WindowNetwork> network, const std::string& address,
                           ConnectWaiter waiter);

}  // namespace tw
