// The command bar's state, shared by its source files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"

namespace tw {

// The widget pointers are plain pointers that start null and hold no reference, so each is usable
// only while the widget it names is alive.
struct BarState {
  GtkBox* file_commands = nullptr;
  TwCommandOverflowLayout* layout = nullptr;  // owned by file_commands
  GtkMenuButton* new_menu = nullptr;
  GtkMenuButton* appearance = nullptr;
  GtkImage* appearance_glyph = nullptr;
  GtkLabel* appearance_label = nullptr;
  GtkButton* update_button = nullptr;
  GtkLabel* update_label = nullptr;
  GtkButton* settings_button = nullptr;
  GtkToggleButton* details_toggle = nullptr;
  std::vector<GtkWidget*> narrow_hidden;
  GtkWidget* share = nullptr;
  GtkWidget* del = nullptr;
  GtkWidget* extract = nullptr;
  GtkMenuButton* sort = nullptr;
  TwMenuPopover* view_menu = nullptr;
  GtkImage* view_icon = nullptr;  // the glyph inside the View button
  GtkMenuButton* filter = nullptr;
  GtkMenuButton* collection = nullptr;
  std::vector<GtkWidget*> picture_commands;
  GtkWidget* bin_separator = nullptr;
  GtkWidget* empty_bin = nullptr;
  GtkButton* restore = nullptr;
  GtkLabel* restore_label = nullptr;
  // Set a new scope through the pointer: whoever holds a copy of this shared_ptr sees the change
  // only if the object itself stays the same.
  std::shared_ptr<RestoreScope> restore_scope = std::make_shared<RestoreScope>(RestoreScope::AllItems);
  GtkMenuButton* search_options = nullptr;
  GtkWidget* close_search = nullptr;
  TwMenuPopover* more_menu = nullptr;
  std::vector<std::pair<Ref<GtkWidget>, OverflowEntry>> overflow_entries;
  SeeMoreContext more_context;
  ViewMenuOptions view_options;
  // The outer pointer is set from the start; the inner optional stays empty until a glyph is
  // stored.
  std::shared_ptr<std::optional<std::string>> view_glyph =
      std::make_shared<std::optional<std::string>>();
  std::optional<std::string> collection_key;
  bool share_offered = false;
  bool narrowest = false;
  bool sort_locked = false;
  bool filter_shown = false;  // the home page's Filter is shown: Sort waits
  bool reduced_sort = false;
  guint more_refresh = 0;

  // The menu group: at most one of the bar's menus is open.
  WeakObject<GtkWindow> window;
  WeakObject<GdkSurface> pointer_surface;
  WeakObject<GtkWidget> focus_widget;
  GtkMenuButton* open_button = nullptr;
  struct TrackedPress {
    WeakObject<TwMenuPopover> popover;
    WeakObject<GtkWidget> row;
    guint button = 0;
  };
  // Empty means no press is being tracked. The popover and row are weak, so either may be gone
  // later and has to be locked before use.
  std::optional<TrackedPress> tracked_press;
  GtkMenuButton* pressed_open = nullptr;
  struct ContextKey {
    std::optional<std::uint64_t> number;
    std::string location;
    // Both fields count: the same number with another location is a change, and an empty number
    // differs from 0.
    friend bool operator==(const ContextKey&, const ContextKey&) = default;
  };
  // Empty until the first context arrives, which sets that first one apart from a change.
  std::optional<ContextKey> context_key;
  bool pointer_down = false;
};

}  // namespace tw

// GObject allocates the instance without running C++ constructors, so BarState has to be
// constructed in the storage bytes and destroyed explicitly. The parent instance must stay the
// first field for GObject casts to work.
struct _TwCommandBar {
  GtkWidget parent_instance;
  tw::BarState* state;
  alignas(tw::BarState) unsigned char storage[sizeof(tw::BarState)];
};



namespace tw {

using WeakBar = WeakObject<TwCommandBar>;

// Makes no null check: valid only while the bar's BarState is constructed.
inline BarState& state(TwCommandBar* bar) { return *bar->state; }

// Gives an empty Ref once the bar is gone, so callers must test the result; a non-empty one keeps
// the bar alive while it is held.
inline Ref<TwCommandBar> upgrade_bar(const WeakBar& weak) {
  Ref<TwCommandBar> bar = weak.lock();
  if (!bar) g_debug("Failed to upgrade `bar`");
  return bar;
}

// Wires the group's members and, on realize, the window (menu_group.cpp).
void wire_menu_group(TwCommandBar* bar);

}  // namespace tw
