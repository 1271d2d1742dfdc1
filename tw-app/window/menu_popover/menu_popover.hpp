// The program's own menu: a popover that shows MenuItem entries as rows of a list box in a
// scrolled window, under an optional strip of file-action buttons. Every menu of the window is
// one: context menus, command bar menus, crumb and history menus, the title bar menu.
// Two looks (compact and classic), legacy rows with access keys, submenus beside their rows with
// a 400 ms hover intent, keyboard navigation and a short opening motion.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/menu_popover/access_keys.hpp"
#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
#define TW_TYPE_MENU_POPOVER (tw_menu_popover_get_type())
G_DECLARE_FINAL_TYPE(TwMenuPopover, tw_menu_popover, TW, MENU_POPOVER, GtkPopover)
G_END_DECLS

namespace tw {

inline constexpr guint kMenuHoverMs = 400;
inline constexpr guint kMenuMotionMs = 167;
inline constexpr std::size_t kMenuRowBatch = 100;

enum class SlideDirection { Down, Up, Right, Left };

class MenuPopover {
 public:
  using ClosingCallback = std::function<void(TwMenuPopover*)>;

  static TwMenuPopover* create(std::vector<MenuItem> items = {});
  static MenuPopover& of(TwMenuPopover* popover);
  // The named menu among the parent's children, made and parented on first use.
  static TwMenuPopover* attached_to(GtkWidget* parent, const char* name);

  explicit MenuPopover(TwMenuPopover* owner) : owner_(owner) {}
  MenuPopover(const MenuPopover&) = delete;
  MenuPopover& operator=(const MenuPopover&) = delete;

  TwMenuPopover* widget() const { return owner_; }

  // Filling and styling.
  void set_items(std::vector<MenuItem> items);
  void set_styled_items(bool compact, std::vector<MenuItem> strip_items);
  void set_style(bool compact);
  void set_legacy(bool legacy, bool underline);
  void set_window_menu(bool on) { window_menu_ = on; }
  void rebuild_rows();
  void build_layout();
  // Lets go of the rows of a closed menu; the next opening or look at them builds them again.
  void drop_rows();

  // Showing and sizing.
  void popup_at_rect(GdkRectangle rect, bool by_keyboard);
  void focus_first_row();
  GtkScrolledWindow* scroller() const;
  void fit_to_monitor();
  void flip_when_clipped(int laid_out_height);
  TwMenuPopover* parent_menu() const;
  void add_list_controller(GtkEventController* controller);

  // Running entries and closing.
  void activate_row(int index);
  void run_item(const MenuItem& item);
  void set_closing_callback(ClosingCallback callback) { closing_callback_ = std::move(callback); }
  void restore_widget_on_close(GtkWidget* widget);
  void refocus_on_close(GtkWindow* window, GtkWidget* widget);
  void run_closing_callback();
  std::optional<MenuItem> entry_at_y(double y) const;
  void mark_rows_with_target(GVariant* target, const char* css_class);

  // Submenus.
  bool row_opens_submenu(int row) const;
  void open_submenu(int row, bool from_keyboard);
  void close_submenu();
  void follow_submenu_row();
  bool open_submenu_by_label(std::string_view label);
  void restore_focus_after_grab();

  // Hover intent.
  void pointer_motion(double x, double y);
  void hover_row(bool hovered, int row, std::optional<graphene_point_t> position);
  void cancel_timers();
  void start_close_timers();
  void cancel_close_timers();
  void hold_parent_hover();
  bool pointer_over_list() const;
  bool pointer_on_own_surface() const;
  bool hover_item_by_label(std::string_view label);

  // Keys.
  void after_cursor_move();
  void clear_first_row_highlight();
  bool access_key_pressed(guint keyval, GdkModifierType state);
  bool submenu_key_pressed(guint keyval);
  bool wrap_focus(GtkDirectionType direction);

  // Opening motion.
  void start_opening_motion();
  void set_slide_direction(SlideDirection direction);
  void slide_from_placement();
  void place_strip(bool opens_upward);

  // Whether an entry can be used now (its action enabled in the root window's groups).
  bool item_usable(const MenuItem& item) const;
  bool action_enabled(const MenuItem& item) const;
  std::optional<std::string> refusal_text(const MenuItem& item) const;

  const std::vector<MenuItem>& items() const { return items_; }
  const std::vector<MenuItem>& strip_items() const { return strip_items_; }
  const std::vector<std::optional<AccessKey>>& access_keys() const {
    build_stale_rows();
    return access_keys_;
  }
  GtkListBox* list() const;
  GtkBox* strip() const;
  GtkListBoxRow* row_at(int index) const;
  int row_count() const;
  bool compact() const { return compact_; }
  bool legacy() const { return legacy_; }
  bool underline_access_keys() const { return underline_access_keys_; }
  bool is_submenu() const { return is_submenu_; }
  bool keyboard_mode() const { return keyboard_mode_; }
  bool opened_by_keyboard() const { return opened_by_keyboard_; }
  bool closed_by_activation() const { return closed_by_activation_; }
  bool first_row_highlight() const {
    build_stale_rows();
    return first_row_highlight_;
  }
  bool row_build_pending() const {
    build_stale_rows();
    return !pending_rows_.empty();
  }
  TwMenuPopover* submenu() const { return submenu_; }
  int submenu_row() const { return submenu_row_; }
  std::optional<int> hovered_row() const { return hovered_row_; }
  bool hover_timer_pending() const { return hover_timer_ != 0; }
  bool close_timer_pending() const { return close_timer_ != 0; }
  std::optional<SlideDirection> slide_direction() const { return slide_direction_; }
  int natural_width() const { return natural_width_; }
  int natural_height() const { return natural_height_; }

 private:
  friend struct MenuPopoverAccess;
  struct RowRecord {
    MenuItem entry;
    bool after_divider = false;
    bool underline = false;
    std::size_t underline_position = 0;
  };

  void build_strip();
  // A menu that is not shown builds its rows when it shows or when its rows are first looked at.
  void build_stale_rows() const;
  void build_some_rows();
  void start_row_batches();
  void build_row(const RowRecord& record);
  void construct();
  void build_content();
  void dispose();
  void on_show();
  void on_unmap();
  void on_size_allocate();
  std::optional<MenuItem> row_entry(int row) const;
  void start_hover_timer(int row, bool open);
  void close_timer_fired(TwMenuPopover* submenu);
  void submenu_closed(TwMenuPopover* submenu);

  TwMenuPopover* owner_;
  std::vector<MenuItem> items_;
  std::vector<MenuItem> strip_items_;
  std::vector<std::optional<AccessKey>> access_keys_;
  std::vector<RowRecord> pending_rows_;
  bool rows_stale_ = false;
  bool has_checks_ = false;
  bool has_icons_ = false;
  guint row_build_source_ = 0;
  // The menu is opening: the rows past the first batch wait for its first painted frame.
  bool rows_wait_for_paint_ = false;
  Connection paint_watch_;  // the frame clock's "after-paint", while the menu is realized
  int natural_width_ = 0;
  int natural_height_ = 0;
  bool compact_ = false;
  bool legacy_ = false;
  bool underline_access_keys_ = false;
  bool window_menu_ = false;
  bool first_row_highlight_ = false;
  bool is_submenu_ = false;

  std::optional<int> hovered_row_;
  guint hover_timer_ = 0;
  int hover_timer_row_ = -1;
  bool hover_timer_opens_ = false;
  guint close_timer_ = 0;
  TwMenuPopover* submenu_ = nullptr;  // a child widget of this popover
  int submenu_row_ = 0;
  std::optional<bool> pending_submenu_popup_;
  std::optional<graphene_point_t> last_pointer_;
  ClosingCallback closing_callback_;
  bool opened_by_keyboard_ = false;
  bool keyboard_mode_ = false;
  bool closed_by_activation_ = false;
  bool armed_ = false;
  bool point_anchor_ = false;
  bool reset_position_ = false;
  bool opening_phase_ = false;
  bool placement_checked_ = false;
  std::optional<SlideDirection> slide_direction_;
  std::optional<gint64> shown_at_;
  guint motion_timer_ = 0;
};

// The first child of the widget that is a menu popover.
TwMenuPopover* find_menu_popover_child(GtkWidget* widget);
// Every menu popover below the widget, depth first, each before its descendants.
void collect_menu_popovers(GtkWidget* widget, std::vector<TwMenuPopover*>& out);
// The next sibling from `from` on (itself included) that is the title bar menu.
TwMenuPopover* find_title_bar_menu(GtkWidget* from);

// Closes the window's open menus on a press anywhere outside them (a press on the menu button
// that owns a menu is left to the button).
void install_menu_dismissal(GtkWindow* window);

// Gives every visible item menu among the widgets the new New submenu, when it differs.
void refresh_new_menus(std::span<GtkWidget* const> menu_holders, std::span<const MenuItem> new_entries);

// The window's tooltips stay quiet while a menu or a rename field holds the keyboard focus:
// run on every focus change (and when a tracked menu closes).
void track_menu_focus(GtkWindow* window);
// Connects track_menu_focus to the window's focus changes.
void install_menu_focus_tracking(GtkWindow* window);

// The accelerator label a row shows for an entry, after the user's shortcuts.
std::optional<std::string> shown_accel_label(const MenuItem& item);

}  // namespace tw
