// Hook: the Properties windows will grow here (frame, General and the other tabs); this is the
// least form the window's actions need: a window for one item whose notebook has a page per tab,
// opened at the page asked for; and the frame the option windows share (pages, OK, Cancel and
// Apply, and the probes that tell Apply whether a page has changes).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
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

// A page's part in Apply: whether it has unapplied changes, and its apply step, which reports
// through `done` (true when it succeeded); a step may finish later on the main context.
struct ChangeProbe {
  std::function<bool()> has_changes;
  std::function<void(std::function<void(bool ok)> done)> apply;
};

class PropertiesWindow {
 public:
  // A window transient for the parent with a notebook of pages and OK (the default widget),
  // Cancel and Apply (insensitive at first); it destroys itself when closed.
  static GtkWindow* create(GtkWindow* parent, std::string_view title);
  static void append_tab(GtkWindow* window, const char* name, std::string_view title, GtkWidget* page);
  // The window's default width and the width of its pages.
  static void set_width(GtkWindow* window, int width);
  static void add_change_probe(GtkWindow* window, ChangeProbe probe);
  // Apply is sensitive while a probe reports changes and no apply runs.
  static void update_apply_button(GtkWindow* window);
  // Runs the apply steps of the pages with changes in order, stopping at the first that fails;
  // `close` closes the window afterwards unless a step failed (OK).
  static void apply(GtkWindow* window, bool close);
  [[nodiscard]] static bool applying(GtkWindow* window);
  struct Buttons {
    GtkButton* ok = nullptr;
    GtkButton* cancel = nullptr;
    GtkButton* apply = nullptr;
  };
  [[nodiscard]] static Buttons buttons(GtkWindow* window);

  // A new window transient for the parent; it destroys itself when closed.
  static GtkWindow* open(GtkWindow* parent, const PropertiesItem& item);
  // Turns to the page of the tab; false when the window has no such page.
  static bool select_tab(GtkWindow* window, PropertiesTab tab);
  // The page with that widget name, and turning to it; null and false without one.
  [[nodiscard]] static GtkWidget* page_named(GtkWindow* window, std::string_view name);
  static bool select_page_named(GtkWindow* window, std::string_view name);
  // The name of the page shown, or none for a window that is not a Properties window.
  static std::optional<std::string> shown_tab(GtkWindow* window);
};

// A start-aligned button with the css class "properties-button" (mnemonic label).
GtkButton* properties_button(std::string_view label);

// A titled group box ("properties-group") and its content box ("properties-group-content").
struct PropertiesGroup {
  GtkBox* group = nullptr;
  GtkBox* content = nullptr;
};
PropertiesGroup new_properties_group(std::string_view title);

}  // namespace tw
