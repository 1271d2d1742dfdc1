// What every browser window does when its object is constructed, before it is built.
#include <string>

#include "tw-app/network/window_network.hpp"
#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/resize_edges/resize_edges.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-app/window/input_hooks/input_hooks.hpp"
#include "tw-app/window/mount_operation.hpp"
#include "tw-app/window/session/session_file.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-app/window/window_size/window_size.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// The shortcut registry fills their tooltips with the place each would go to.
void build_navigation_buttons(GtkWindow* window, GtkBox* box) {
  for (const NavButtonSpec& spec : kNavButtons) {
    GtkWidget* button = build_nav_button(spec);
    const std::string_view action = spec.action;
    if (action != "refresh")
      gtk_widget_add_controller(button, GTK_EVENT_CONTROLLER(nav_button_middle_click(window, spec.action)));
    gtk_box_append(box, button);
  }
}

// One window at a time, the first of the application, does the periodic check for all.
gboolean on_session_timer(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  auto* window = static_cast<TwBrowserWindow*>(g_weak_ref_get(ref));
  if (window == nullptr) return G_SOURCE_REMOVE;
  BrowserWindow& browser = BrowserWindow::of(window);
  if (browser.context() != nullptr && should_save_session(browser) && is_first_browser_window(browser))
    save_session_if_changed(browser);
  g_object_unref(window);
  return G_SOURCE_CONTINUE;
}

void free_weak_ref(gpointer data) {
  auto* ref = static_cast<GWeakRef*>(data);
  g_weak_ref_clear(ref);
  delete ref;
}

}  // namespace

void construct_window(BrowserWindow& window) {
  TwBrowserWindow* widget = window.widget();
  BrowserWindowParts& parts = BrowserWindowAccess::parts(window);
  BuiltParts& built = BrowserWindowAccess::built(window);
  // The template is in English; its texts come from the catalogue.
  translate_widget_tree(GTK_WIDGET(widget), "window.ui", translate_template_text);
  // A modal window of this window blocks only this window.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(widget));
  g_object_unref(group);
  ResizeEdges::install(GTK_WINDOW(widget));
  build_navigation_buttons(GTK_WINDOW(widget), parts.navigation_buttons);
  built.transfer_panel.attach(GTK_WINDOW(widget));
  build_mount_prompts(window);
  built.network = std::make_shared<WindowNetwork>(GTK_WINDOW(widget), built.mount_prompts);
  watch_window_size(window);
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, widget);
  BrowserWindowAccess::session_timer(window) =
      g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, 3, on_session_timer, ref, free_weak_ref);
}

}  // namespace tw
