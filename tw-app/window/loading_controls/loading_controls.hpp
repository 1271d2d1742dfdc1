// The controls that follow the active tab's loading: the details view's column set, the
// pane's page, the address bar's loading look and the Stop / Refresh button; the pages that
// follow the kind of each side's location; and the network place rows of the item menu.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "tw-core/places/network_places.hpp"

G_BEGIN_DECLS
typedef struct _TwFolderPane TwFolderPane;
G_END_DECLS

namespace tw {

class BrowserWindow;

void update_loading_controls(BrowserWindow& window);
// "Local Disk (C:)" shows as "Local Disk"; any other label stays as it is.
[[nodiscard]] std::string strip_drive_letter_suffix(std::string_view label);

// Each side of the active tab: its current pane gets the environment of that side's address
// again (the home page, the This PC page); `drawn`, a pane whose page was just made, is left alone.
void update_pane_environments(BrowserWindow& window, TwFolderPane* drawn = nullptr);

struct NetworkPlaceRow {
  std::string name;
  std::string address;
  std::uint8_t kind = 0;  // 0 a network place, 1 a mapped network drive
  friend bool operator==(const NetworkPlaceRow&, const NetworkPlaceRow&) = default;
};
// First the places that are saved or connected (mapped drives excepted), by their titles; then
// the mapped network drives, their letters left out unless drive letters are shown. Places
// without an address give no row.
[[nodiscard]] std::vector<NetworkPlaceRow> network_place_rows(const std::vector<NetworkPlaceRecord>& places,
                                                              bool show_drive_letters);

}  // namespace tw
