// The environment a pane gets from the kind of its address: the home page, the This PC page, or
// nothing of the window's own pages for a folder.
#pragma once

#include <cstdint>
#include <string_view>

#include <glib.h>

G_BEGIN_DECLS
typedef struct _TwFolderPane TwFolderPane;
G_END_DECLS

namespace tw {

class BrowserWindow;

enum class PaneEnvironment : std::uint8_t { Folder = 0, Home = 1, ThisPc = 2 };

[[nodiscard]] PaneEnvironment pane_environment_of(std::string_view address);

// Draws the page of the address's environment again in a pane that shows its landing page (the
// home page with its current tiles, the This PC page with its current places); a pane that lists
// a folder keeps its listing.
void apply_pane_environment(BrowserWindow& window, TwFolderPane* pane, std::string_view address);

}  // namespace tw
