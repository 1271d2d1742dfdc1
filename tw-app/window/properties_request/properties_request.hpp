// Another program asked for an item's Properties (the file-manager service's
// ShowItemProperties): the window opens the Properties window of the first item it names.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace tw {

class BrowserWindow;

// Opens the Properties window of the first address as the window opens an address's (read as
// it stands, named as the views name it, a server's place mounted first); nothing for no
// address, for one that is not a location (told in the toast), or for an unmounted share while
// `connectExternalShares` is off. `opened` hears the window (for tests), if one opens.
void open_properties_of_request(BrowserWindow& window, const std::vector<std::string>& addresses,
                                std::function<void(GtkWindow*)> opened = {});

// A Properties window goes on under another window (its own closed) and comes forward there.
void present_properties_window(GtkWindow* parent, GtkWindow* properties);

}  // namespace tw
