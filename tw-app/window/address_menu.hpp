// The address bar's context menu: copying the address (the folder itself or its text), editing
// it and deleting the typed history, for the crumb under the pointer or the shown location.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"

namespace tw {

class BrowserWindow;

std::vector<MenuItem> address_menu_items(const std::string& address);
// Pops the menu up at a point of the bar (bar coordinates).
void show_location_menu_at(BrowserWindow& window, double x, double y);
// The secondary press on the bar that opens the menu while the crumbs are shown.
void connect_address_menu(BrowserWindow& window);

}  // namespace tw
