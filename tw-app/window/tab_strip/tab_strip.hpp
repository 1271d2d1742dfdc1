// The row of folder tabs in a window's title bar. The window owns its tab list and hands the
// strip one TabView per tab; the strip keeps the widgets whose view did not change.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // Themed icon name of the tab's location.
  // Hook: the picture side will own art values; the strip only compares and shows them.
  std::string art;
};

struct TabMenuFlags {
  bool only_tab = false;
  bool is_last = false;
  bool more_items = false;
  bool sessions = false;
};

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

  // Tab widget pieces.
  static GtkWidget* new_tab(const TabView& view);
  static GtkWidget* new_tab_icon(bool busy, const std::string& art);
  static GtkWidget* new_title_label(const std::string& text);
  static GtkLabel* title_of_tab(GtkWidget* tab);
  static void show_close_button_when_wanted(GtkWidget* tab);
  // Brings a kept tab in line with the view's active and busy flags.
  static void update_tab(GtkWidget* tab, const TabView& view);
};

}  // namespace tw
