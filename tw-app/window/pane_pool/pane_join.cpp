/*
 * Keeps a list of wirings on the window's own GObject, so that it lives as long as the window and
 * is freed with it. Registering runs a wiring on the present panes and then stores it; joining
 * replays the stored ones in that order.
 */
#include "tw-app/window/pane_pool/pane_join.hpp"

#include <gtk/gtk.h>

#include <vector>

#include "tw-app/window/browser_window.hpp"

namespace tw {

namespace {

constexpr const char* kWiringKey = "tw-pane-wiring";

std::vector<PaneWiring>& wirings_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  auto* wirings = static_cast<std::vector<PaneWiring>*>(g_object_get_data(object, kWiringKey));
  if (wirings == nullptr) {
    wirings = new std::vector<PaneWiring>;
    g_object_set_data_full(object, kWiringKey, wirings,
                           +[](gpointer data) { delete static_cast<std::vector<PaneWiring>*>(data); });
  }
  return *wirings;
}

}  // namespace

void wire_every_pane(BrowserWindow& window, PaneWiring wiring) {
  for (TwFolderPane* pane : window.panes()) wiring(window, pane);
  wirings_of(window).push_back(std::move(wiring));
}

void join_pane(BrowserWindow& window, TwFolderPane* pane) {
  // A wiring may register another; go by index.
  std::vector<PaneWiring>& wirings = wirings_of(window);
  for (std::size_t i = 0; i < wirings.size(); ++i) {
    // Run from a copy, because a registration during the call can reallocate the vector and
    // destroy the stored function.
    PaneWiring wiring = wirings[i];
    wiring(window, pane);
  }
}

}  // namespace tw
