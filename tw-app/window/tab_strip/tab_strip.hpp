// The row of folder tabs in a window's title bar. The window owns its tab list and hands the
// strip one TabView per tab; the strip keeps the widgets whose view did not change.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/window/tab_layout/tab_layout.hpp"

G_BEGIN_DECLS
#define TW_TYPE_TAB_STRIP (tw_tab_strip_get_type())
G_DECLARE_FINAL_TYPE(TwTabStrip, tw_tab_strip, TW, TAB_STRIP, GtkWidget)
G_END_DECLS

namespace tw {

// One tab as the window presents it.
struct TabView {
  std::string address;
  std::string title;
  std::string tooltip;
  std::optional<std::string> snapshot_label;  // names the previous version the tab shows
  std::uint64_t id = 0;
  bool active = false;
  bool busy = false;
  // The art code of the tab's picture (an ArtImage art); the strip only compares and shows it.
  std::uint32_t art = art_code(ArtKind::PlainFolder);
};

struct TabMenuFlags {
  bool only_tab = false;
  bool is_last = false;
  bool more_items = false;
  bool sessions = false;
};

// Where a tab of another window would land in the strip.
struct DropPosition {
  enum class Kind : std::uint8_t { AtEnd, Before, NoPlaceholder };
  Kind kind = Kind::NoPlaceholder;
  std::uint64_t before = 0;  // with Before
  friend bool operator==(const DropPosition&, const DropPosition&) = default;
};

struct TabSlot {
  std::uint64_t id = 0;
  double x = 0;
  double width = 0;
};

// What a finished in-strip drag hands to the window: the tab, and the tabs that followed it
// in the settled order (none: nothing moves).
struct TabMoveCommit {
  std::uint64_t tab = 0;
  std::optional<std::vector<std::uint64_t>> following;
};

// The wheel turns the row of tabs sideways while they overflow (by at least 40 units a step);
// false leaves the event to others when they fit.
bool scroll_tabs_with_wheel(GtkScrolledWindow* scroller, double dy);

// The edge autoscroll speed for a pointer px into a scroller sw wide, in px per tick.
[[nodiscard]] double edge_scroll_speed(double px, double scroller_width, bool overflows);
// The index before which a tab dropped at row x lands: the first slot whose middle lies beyond x.
[[nodiscard]] std::size_t slot_index_at(const std::vector<TabSlot>& slots, double x_row);

// A tab's horizontal extent in the row.
struct TabSpan {
  double start = 0;
  double end = 0;
};
// Where one press of a scroll arrow takes the row: forward, the first tab cut off on the right
// comes fully into view at the right edge; backward, the last one cut off on the left at the
// left edge; with none, the end of the range.
[[nodiscard]] double scroll_by_tab_target(const std::vector<TabSpan>& spans, double value, double page, double lower,
                                          double upper, int direction);

class TabStrip {
 public:
  // Reuse test: active and busy are not compared.
  static bool tab_view_equal(const TabView& a, const TabView& b);

  static void set_tabs(TwTabStrip* strip, const std::vector<TabView>& views);
  // The views shown, in strip order.
  static std::vector<TabView> tab_views(TwTabStrip* strip);
  // The tab under a point in strip coordinates.
  static std::optional<TabView> tab_at(TwTabStrip* strip, double x, double y);
  // As tab_at, but none on a close button.
  static std::optional<TabView> draggable_tab_at(TwTabStrip* strip, double x, double y);
  static void set_drag_source_mark(TwTabStrip* strip, bool on, std::uint64_t id);
  static void set_file_drop_mark(TwTabStrip* strip, bool on, std::uint64_t id);
  // more_items and sessions need the window's preferences; the menu code fills them.
  static TabMenuFlags tab_menu_flags(TwTabStrip* strip, std::uint64_t id);
  // The widget of the tab with the id, or null.
  static GtkWidget* tab_widget(TwTabStrip* strip, std::uint64_t id);
  // The box the tab widgets go in, in tab order.
  static GtkBox* tabs(TwTabStrip* strip);
  // Ordinary tabs prefer 215, 180 or 150 pixels by the window's width class.
  static void follow_width_class(TwTabStrip* strip, int width_class);
  static GtkWidget* scroll_button(TwTabStrip* strip, bool forward);
  // After the next paint, scrolls the row so that the tab shows.
  static void scroll_tab_into_view(TwTabStrip* strip, GtkWidget* tab);
  static void schedule_scroll_buttons(TwTabStrip* strip);

  // Tab widget pieces. A tab starts as a shell (its box, marks, texts for assistive tools and
  // input) and is filled with its icon, title and close button once it may be seen.
  static GtkWidget* new_tab(const TabView& view);
  static GtkWidget* new_tab_shell(const TabView& view);
  static void fill_tab(GtkWidget* tab, const TabView& view);
  static bool tab_is_filled(GtkWidget* tab);
  // Fills the shells that may show now, and the rest a few per idle turn.
  static void fill_tabs(TwTabStrip* strip);
  static GtkWidget* new_tab_icon(bool busy, std::uint32_t art);
  static GtkWidget* new_title_label(const std::string& text);
  static GtkLabel* title_of_tab(GtkWidget* tab);
  static void show_close_button_when_wanted(GtkWidget* tab);
  // The active marks: style class, focusability, the selected state and the close button.
  static void mark_active(GtkWidget* tab, bool active);
  // Brings a kept tab in line with the view's active and busy flags.
  static void update_tab(GtkWidget* tab, const TabView& view);
  // A copy of a tab that takes no input: the drag icon (margin 12) and the placeholder of a
  // tab from another window (natural width, margin 0).
  static GtkWidget* build_ghost_tab(const TabView& view, std::optional<int> width, const PangoFontDescription* font,
                                    int margin);
  // A copy of the font of the tab's title, or null; the caller frees it.
  static PangoFontDescription* title_font_of_tab(GtkWidget* tab);
  // The drag icon of a tab, or null when the strip has no such tab.
  static GtkWidget* drag_icon(TwTabStrip* strip, std::uint64_t id);

  static TwTabLayout* layout(TwTabStrip* strip);

  // Live reorder by dragging a tab along the strip (x, y in strip coordinates).
  static double to_layout_x(TwTabStrip* strip, double x);
  static void press_tab(TwTabStrip* strip, std::uint64_t id, double x, double y);
  // The last press on a tab: its id and where in the tab it was grabbed.
  static std::optional<std::pair<std::uint64_t, std::pair<double, double>>> pressed_tab(TwTabStrip* strip);
  static void drag_tab_to(TwTabStrip* strip, std::uint64_t id, double x);
  static void stop_edge_scroll(TwTabStrip* strip);
  static void lift_tab_out(TwTabStrip* strip, std::uint64_t id);
  // Settles the tabs, then hands the commit (or, when cancelled, the way back) to `apply`.
  static void end_tab_drag(TwTabStrip* strip, bool commit, std::function<void(const TabMoveCommit&)> apply);
  static void finish_live_drag(TwTabStrip* strip);
  static void cancel_live_drag(TwTabStrip* strip);
  static void stop_settling(TwTabStrip* strip);
  static bool live_drag_active(TwTabStrip* strip);
  static bool is_dragging_tab(TwTabStrip* strip, std::uint64_t id);
  static std::optional<std::uint64_t> dragged_tab_id(TwTabStrip* strip);
  static std::vector<std::uint64_t> following_tab_ids(TwTabStrip* strip, const std::vector<GtkWidget*>& order,
                                                      std::size_t position);
  static void watch_drag_scroll(TwTabStrip* strip);
  static bool autoscroll_tick(TwTabStrip* strip);

  // The placeholder of a tab dragged in from another window.
  static void show_drop_placeholder(TwTabStrip* strip, const TabView& view, double x, double fraction);
  static void placeholder_follow_scroll(TwTabStrip* strip);
  static DropPosition take_drop_placeholder(TwTabStrip* strip);
  static void remove_drop_placeholder(TwTabStrip* strip);
  static bool has_drop_placeholder(TwTabStrip* strip);
  static std::vector<TabSlot> tab_slots(TwTabStrip* strip);
  static std::optional<double> tab_width_of(TwTabStrip* strip, std::uint64_t id);
};

}  // namespace tw
