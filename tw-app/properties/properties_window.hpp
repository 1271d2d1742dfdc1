// Hook: the Properties windows will grow here (frame, General and the other tabs); this is the
// least form the window's actions need: a window for one item whose notebook has a page per tab,
// opened at the page asked for.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class PropertiesTab : std::uint8_t {
  General = 0,
  Shortcut = 1,
  Hardware = 2,
  Sharing = 3,
  Security = 4,
  Location = 5,
  Details = 6,
  Versions = 7,
  Customize = 8,
};

// "general", "shortcut", ... "customize".
const char* properties_tab_page_name(PropertiesTab tab);

struct PropertiesItem {
  std::string address;
  std::string display_name;
  std::string content_type;
};

class PropertiesWindow {
 public:
  // A new window transient for the parent; it destroys itself when closed.
  static GtkWindow* open(GtkWindow* parent, const PropertiesItem& item);
  // Turns to the page of the tab; false when the window has no such page.
  static bool select_tab(GtkWindow* window, PropertiesTab tab);
  // The name of the page shown, or none for a window that is not a Properties window.
  static std::optional<std::string> shown_tab(GtkWindow* window);
};

}  // namespace tw
