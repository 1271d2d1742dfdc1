// Requests of other programs to show folders, items or an item's properties: which window
// takes them, whether a new one is built, and what a new window shows first.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/app_context/show_request.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

// Carries the request out. False when it was carried out, true when the application or the
// context no longer existed (the request is then dropped).
bool open_show_request(const WeakObject<GtkApplication>& application,
                       const WeakObject<TwAppContext>& context, ShowRequest request,
                       std::string startup_id);

// The handler the context installs on the hub; it holds both objects weakly.
ShowRequestHandler make_show_request_handler(GtkApplication* application, TwAppContext* context);

// The reveal handler of the command line's Select: each item shown chosen in its folder, as a
// ShowItems call of another program is; refused with the update's text where it would need a
// new window while an installed update waits.
using RevealHandler = std::function<void(const std::vector<std::string>&)>;
RevealHandler make_reveal_handler(GtkApplication* application, TwAppContext* context);

// Opens the second pane of a window that was just built; a message for the user, or none.
std::optional<std::string> begin_split_view(TwBrowserWindow* window);

// Window pieces the request needs: navigation carries the request out in the window; the
// properties request opens the properties window on the next idle turn.
void apply_show_request(TwBrowserWindow* window, const ShowRequest& request);
void schedule_item_properties(TwBrowserWindow* window, const ShowRequest& request);
// The item whose properties were scheduled last in this window, if any.
std::optional<std::string> scheduled_item_properties(TwBrowserWindow* window);
// The start-up id kept for the properties window that a request will open.
void keep_startup_id(TwBrowserWindow* window, std::string startup_id);
std::optional<std::string> kept_startup_id(TwBrowserWindow* window);
// The kept start-up id, which only the first Properties window shown afterwards takes.
std::optional<std::string> take_startup_id(TwBrowserWindow* window);
// The start-up id last given to the window itself.
std::optional<std::string> given_startup_id(TwBrowserWindow* window);

}  // namespace tw
