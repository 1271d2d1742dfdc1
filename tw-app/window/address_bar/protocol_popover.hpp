// Under an empty address entry: the network protocols the program opens and the servers used
// recently. A row only fills the entry (scheme and "://", or the server) for the user to finish.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace tw {

// Built once by the address bar; the popover hangs on the bar, under the entry.
GtkPopover* build_protocol_popover(GtkWidget* bar, GtkEntry* entry);
// Shows it while the entry is empty and mapped (loading the recent servers afresh when it was
// hidden), hides it otherwise.
void sync_protocol_popover(GtkPopover* popover, GtkEntry* entry);
// The rows' inserted texts, in order (the servers once they have loaded).
std::vector<std::string> protocol_popover_texts(GtkPopover* popover);

}  // namespace tw
