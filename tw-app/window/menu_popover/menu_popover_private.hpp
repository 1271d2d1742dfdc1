// What the menu popover's source files share: the instance struct, weak references that log
// when their popover is gone, and the root window's preferences.
#pragma once

#include <optional>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/settings/model/preferences.hpp"

struct _TwMenuPopover {
  GtkPopover parent_instance;
  tw::MenuPopover* state;
  GtkBox* strip;
  GtkListBox* list;
  GtkScrolledWindow* scroller;
  alignas(tw::MenuPopover) unsigned char storage[sizeof(tw::MenuPopover)];
};

namespace tw {

using WeakMenu = WeakObject<TwMenuPopover>;

// The popover behind a weak reference, or empty after logging which capture was lost.
inline Ref<TwMenuPopover> upgrade(const WeakMenu& weak, const char* name = "menu") {
  Ref<TwMenuPopover> menu = weak.lock();
  if (!menu) g_debug("Failed to upgrade `%s`", name);
  return menu;
}

// The preferences of the browser window the widget lives in, if it lives in one.
std::optional<Preferences> browser_preferences(GtkWidget* widget);
// The application window the widget lives in, if any.
GtkApplicationWindow* application_window_of(GtkWidget* widget);
// The index of a row among the list's rows, or -1.
int row_index(GtkListBoxRow* row);
// A glyph image with the popover's classes.
GtkWidget* menu_glyph(std::string_view glyph, int pixel_size);

// Row-drawing entry points of menu_rows.cpp.
GtkWidget* strip_button(TwMenuPopover* popover, const MenuItem& item, bool usable,
                        const std::optional<std::string>& refusal);

}  // namespace tw
