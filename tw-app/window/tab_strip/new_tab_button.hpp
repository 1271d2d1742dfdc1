// The title bar's New tab button: its action, and a middle click that duplicates the active
// tab when the preference asks for it.
#pragma once

#include <gtk/gtk.h>

namespace tw {

class BrowserWindow;

void wire_new_tab_button(GtkButton* button);
// The released middle click: the active tab is duplicated when middleClickDuplicatesTab is on.
void duplicate_on_middle_click(BrowserWindow& window);

}  // namespace tw
