// The wiring every folder pane of a window gets. The window builds its background-tab panes
// only when a tab first needs one, so what its build does to each pane is kept and done again
// to each pane that joins later, in the order the build did it.
#pragma once

#include <glib.h>

#include <functional>

G_BEGIN_DECLS
typedef struct _TwFolderPane TwFolderPane;
G_END_DECLS

namespace tw {

class BrowserWindow;

using PaneWiring = std::function<void(BrowserWindow&, TwFolderPane*)>;

// Wires every pane the window has now and each one that joins it later.
void wire_every_pane(BrowserWindow& window, PaneWiring wiring);
// A pane built after the window: it gets every wiring the window's panes got.
void join_pane(BrowserWindow& window, TwFolderPane* pane);

}  // namespace tw
