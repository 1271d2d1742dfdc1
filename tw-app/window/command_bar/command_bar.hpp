// The command bar under the navigation row: one row of file commands (New | Cut Copy Paste
// Rename Share Delete | Extract all Sort View Filter Collection, the picture, recycle-bin and
// search commands, See more) whose commands fall into "See more" when they do not fit, then the
// Update button, the (hidden) appearance button, Settings and the Details toggle.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/window/command_bar/command_menus.hpp"
#include "tw-app/window/command_bar/overflow.hpp"
#include "tw-app/folder_view/icon_size.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/tooltip_guard/toggle_accessibility.hpp"

G_BEGIN_DECLS
#define TW_TYPE_COMMAND_BAR (tw_command_bar_get_type())
G_DECLARE_FINAL_TYPE(TwCommandBar, tw_command_bar, TW, COMMAND_BAR, GtkWidget)
G_END_DECLS

namespace tw {

class CommandBar {
 public:
  static GtkMenuButton* new_menu_button(TwCommandBar* bar);
  static GtkMenuButton* appearance_button(TwCommandBar* bar);
  static GtkButton* update_button(TwCommandBar* bar);
  static GtkLabel* update_label(TwCommandBar* bar);
  static GtkButton* settings_button(TwCommandBar* bar);
  static GtkToggleButton* details_toggle(TwCommandBar* bar);
  static GtkBox* file_commands(TwCommandBar* bar);
  static TwCommandOverflowLayout* overflow_layout(TwCommandBar* bar);
  // The New command's menu popover.
  static GtkPopover* menu_popover(TwCommandBar* bar);
  // Gives the New menu these entries when they differ from the ones it shows.
  static void set_new_menu_entries(TwCommandBar* bar, std::vector<MenuItem> entries);
  static TwMenuPopover* more_popover(TwCommandBar* bar);
  // The command whose window action (or, for menus, own css class) is the given one.
  static GtkWidget* command(TwCommandBar* bar, const char* id);

  // The appearance button shows the effective scheme: "Dark" or "Light", with its icon.
  static void set_appearance_look(TwCommandBar* bar, bool dark);
  static const char* appearance_text(TwCommandBar* bar);

  // Width class 0 (widest) to 4 (narrowest).
  static void set_compact_labels(TwCommandBar* bar, int width_class);
  static void set_share_offered(TwCommandBar* bar, bool offered);
  static void set_extract_shown(TwCommandBar* bar, bool shown);
  // 0 all items, 1 the selected items, 2 not in the recycle bin.
  static void set_restore_scope(TwCommandBar* bar, int scope);
  static void set_delete_tooltip(TwCommandBar* bar, const std::string& label);
  // The View button and its See more entry show the glyph (the button at the pixel size).
  static void set_view_glyph(TwCommandBar* bar, std::optional<std::string> glyph, int pixel_size = 18);
  // The glyph of the view mode, at the size the mode's glyph is drawn on the button.
  static void set_view_mode(TwCommandBar* bar, ViewMode mode);
  static void set_reduced_sort_menu(TwCommandBar* bar, bool reduced);
  static void set_sort_locked(TwCommandBar* bar, bool locked);
  static void set_filter_shown(TwCommandBar* bar, bool shown);
  static void refresh_sort_menus(TwCommandBar* bar, ViewMenuOptions options);
  // The Search options menu again, with its Tag list while colour tags are on.
  // `skip` 1 leaves out the options that mean any value (choices written into the search box).
  static void refresh_search_options_menu(TwCommandBar* bar, int skip);
  static void set_more_context(TwCommandBar* bar, SeeMoreContext context);
  static void refresh_more_menu(TwCommandBar* bar);
  static std::vector<MenuItem> overflow_menu_items(TwCommandBar* bar);
  static void set_lazy_menu(TwCommandBar* bar, GtkMenuButton* button, const std::string& label,
                            const std::string& glyph);
  // The shown context; a change closes the open menu (the first one closes nothing).
  static void set_context_key(TwCommandBar* bar, std::optional<std::uint64_t> number,
                              std::string location);
  // The menu button of the group whose menu is open.
  static GtkMenuButton* open_button(TwCommandBar* bar);
  // Shows or hides the picture separator, Set as background, Rotate left and Rotate right.
  static void set_picture_commands_shown(TwCommandBar* bar, bool shown);
  // The gallery's Collection menu (none hides the command); the same key keeps an open menu.
  static void set_collection_menu(TwCommandBar* bar,
                                  std::optional<std::pair<std::string, std::vector<MenuItem>>> menu);
  // The menu buttons of the row, in order, then the appearance button.
  static std::vector<GtkMenuButton*> menu_buttons(TwCommandBar* bar);
};

class BrowserWindow;
// Opens the submenu of the entry with the label in the window's Search options menu while that
// menu is shown; false when it is not, or has no such submenu.
bool open_search_options_submenu(BrowserWindow& window, std::string_view label);

}  // namespace tw
