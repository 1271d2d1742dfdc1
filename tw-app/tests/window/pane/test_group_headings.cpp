// Group headings in a real window: presses on a heading select, toggle and put the selection
// back, the commands act on the menu's heading, the focus mark follows the focus, and the
// This PC page's groups and heading menu.
#include <filesystem>
#include <format>
#include <fstream>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/type_to_select.hpp"
#include "tw-app/window/group_headings/group_headings.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/home_page/home_sections.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

// GTK's X11 backend names a surface's window; its header drags all of Xlib's macros in.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw {
namespace {

class GroupHeadings : public PaneWindowTest {
 protected:
  // A window showing apple, avocado and kiwi in icons grouped by name: groups "A" and "K".
  TwBrowserWindow* grouped_window(const std::vector<std::string>& names = {"apple", "avocado", "kiwi"}) {
    const fs::path dir = folder_ / "grouped";
    fs::create_directories(dir);
    for (const std::string& name : names) std::ofstream(dir / name) << "x";
    TwBrowserWindow* window = open_at(dir, guint(names.size()));
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    gtk_window_present(GTK_WINDOW(window));
    activate(window, "view", g_variant_new_string("medium"));
    activate(window, "group-by", g_variant_new_string("name"));
    icons_ = FolderPaneWidget::icon_view(BrowserWindow::of(window).parts().folder_pane);
    EXPECT_TRUE(wait_until([&] { return laid_out(0) && laid_out(1); }))
        << "grouped " << (grouped() != nullptr) << " cells " << collect_descendants(grid(), TW_TYPE_FILE_CELL).size()
        << " mapped " << gtk_widget_get_mapped(grid());
    // The grid fits its columns to the window once it has its size; a later fit lays the slots
    // out again under a test's feet (on a loaded machine that comes late).
    auto columns_now = [&] { return grouped() != nullptr ? GroupedSelection::groups(grouped())->columns() : 0u; };
    for (std::uint32_t seen = 0; seen != columns_now();) {
      seen = columns_now();
      testing::wait_for([] { return false; }, 300);
    }
    EXPECT_TRUE(wait_until([&] { return laid_out(0) && laid_out(1); }));
    return window;
  }
  GtkWidget* grid() const { return GTK_WIDGET(IconView::grid(icons_)); }
  TwGroupedSelection* grouped() const { return IconView::grouped(icons_); }
  TwFileCell* heading_cell(std::uint32_t group) const {
    TwGroupedSelection* model = grouped();
    if (model == nullptr) return nullptr;
    for (GtkWidget* w : collect_descendants(grid(), TW_TYPE_FILE_CELL)) {
      GtkListItem* li = file_cell::list_item(TW_FILE_CELL(w));
      gpointer item = li != nullptr ? gtk_list_item_get_item(li) : nullptr;
      if (item != nullptr && TW_IS_GROUP_SLOT(item) && group_slot::kind(TW_GROUP_SLOT(item)) == group_slot::Kind::Heading &&
          group_slot::group_index(TW_GROUP_SLOT(item)) == group && gtk_widget_get_mapped(w))
        return TW_FILE_CELL(w);
    }
    return nullptr;
  }
  // A new model makes its cells at once but places them at the next frame; presses pick by place.
  bool laid_out(std::uint32_t group) const {
    TwFileCell* cell = heading_cell(group);
    return cell != nullptr && gtk_widget_get_width(GTK_WIDGET(cell)) > 0;
  }
  static GtkWidget* with_class(GtkWidget* root, const char* css_class) {
    if (gtk_widget_has_css_class(root, css_class)) return root;
    for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GtkWidget* found = with_class(c, css_class)) return found;
    return nullptr;
  }
  GtkWidget* cell_of_name(TwBrowserWindow*, const char* name) const {
    for (GtkWidget* w : collect_descendants(grid(), TW_TYPE_FILE_CELL))
      if (gtk_widget_get_mapped(w) && std::string(gtk_label_get_text(file_cell::name_label(TW_FILE_CELL(w)))) == name)
        return w;
    return nullptr;
  }
  TwGroupSlot* heading(std::uint32_t group) const {
    return TW_GROUP_SLOT(gtk_list_item_get_item(file_cell::list_item(heading_cell(group))));
  }
  // A point of the heading's title (or its chevron) in the grid's coordinates.
  graphene_point_t point_on(std::uint32_t group, bool chevron) const {
    GtkWidget* part = chevron ? with_class(GTK_WIDGET(heading_cell(group)), "group-chevron")
                              : GTK_WIDGET(file_cell::heading_title(heading_cell(group)));
    graphene_point_t at = GRAPHENE_POINT_INIT(2, 2), out;
    EXPECT_TRUE(gtk_widget_compute_point(part, grid(), &at, &out));
    return out;
  }
  bool press(TwBrowserWindow* window, std::uint32_t group, int presses, GdkModifierType mods = GdkModifierType(0),
             bool chevron = false) {
    const graphene_point_t at = point_on(group, chevron);
    return on_heading_press(BrowserWindow::of(window), grid(), presses, mods, at.x, at.y);
  }
  static bool collapsed(TwGroupSlot* slot) {
    gboolean c = FALSE;
    g_object_get(slot, "collapsed", &c, nullptr);
    return c != FALSE;
  }
  static bool focused(TwGroupSlot* slot) {
    gboolean f = FALSE;
    g_object_get(slot, "focused", &f, nullptr);
    return f != FALSE;
  }
  TwIconView* icons_ = nullptr;
};

TEST_F(GroupHeadings, PressesSelectTheGroupAndADoublePressTogglesItAndPutsTheSelectionBack) {
  TwBrowserWindow* window = grouped_window();
  ASSERT_NE(heading_cell(1), nullptr);
  FolderPane& p = pane(window);
  ASSERT_TRUE(p.model().item(2) != nullptr);
  struct Step {
    std::uint32_t group;
    GdkModifierType mods;
    std::vector<guint> selected;
  } steps[] = {
      {0, GdkModifierType(0), {0, 1}},
      {1, GDK_CONTROL_MASK, {0, 1, 2}},
      {1, GdkModifierType(0), {2}},
      {0, GDK_SHIFT_MASK, {0, 1, 2}},  // from the anchor at kiwi's group
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(press(window, s.group, 1, s.mods));
    EXPECT_EQ(p.selected_positions(), s.selected) << s.group << " " << s.mods;
  }

  // Kiwi alone is selected; a double press on A's heading toggles A and keeps kiwi alone.
  gtk_selection_model_select_item(p.model().selection(), 2, TRUE);
  const auto anchor = GroupedSelection::anchor(grouped());
  TwGroupSlot* a = heading(0);
  ASSERT_TRUE(press(window, 0, 1));
  EXPECT_EQ(p.selected_positions(), (std::vector<guint>{0, 1}));
  ASSERT_TRUE(press(window, 0, 2));
  EXPECT_TRUE(collapsed(a));
  EXPECT_EQ(p.selected_positions(), (std::vector<guint>{2}));
  EXPECT_EQ(GroupedSelection::anchor(grouped()), anchor);
  EXPECT_FALSE(heading_press_state(BrowserWindow::of(window)).has_value());

  // The chevron toggles at once, and a double press on it toggles once.
  ASSERT_TRUE(wait_until([&] { return laid_out(1); }));
  TwGroupSlot* k = heading(1);
  ASSERT_TRUE(press(window, 1, 1, GdkModifierType(0), true));
  EXPECT_TRUE(collapsed(k));
  ASSERT_TRUE(press(window, 1, 2, GdkModifierType(0), true));
  EXPECT_TRUE(collapsed(k));

  // A press beside the headings is not theirs.
  EXPECT_FALSE(on_heading_press(BrowserWindow::of(window), grid(), 1, GdkModifierType(0), 2,
                                gtk_widget_get_height(grid()) - 2));
}

TEST_F(GroupHeadings, CommandsActOnTheMenusHeadingAndTheFocusMarkFollowsTheFocus) {
  TwBrowserWindow* window = grouped_window();
  ASSERT_NE(heading_cell(1), nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  TwGroupSlot* a = heading(0);
  TwGroupSlot* k = heading(1);
  focus_group_heading(w, k);
  ASSERT_TRUE(wait_until([&] { return focused(k); }));
  EXPECT_EQ(focused_group_heading(w), k);
  EXPECT_FALSE(focused(a));
  // The item menu opened on A: collapse-group acts on A, not on the focused K.
  set_menu_group_heading(w, a);
  activate(window, "collapse-group");
  EXPECT_TRUE(collapsed(a));
  EXPECT_FALSE(collapsed(k));
  activate(window, "expand-group");
  EXPECT_FALSE(collapsed(a));
  // Without a menu heading the focused one.
  set_menu_group_heading(w, nullptr);
  activate(window, "collapse-group");
  EXPECT_TRUE(collapsed(k));
  activate(window, "expand-all-groups");
  EXPECT_FALSE(collapsed(k));

  // The Menu key on the focused heading opens the heading's menu, which then acts on it.
  set_menu_group_heading(w, a);
  popup_item_menu(w, true, true);
  EXPECT_EQ(menu_group_heading(w), k);
  TwMenuPopover* menu = find_menu_popover_child(FolderPane::of(BrowserWindow::of(window).parts().folder_pane).items_view());
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(MenuPopover::of(menu).items().empty());
  EXPECT_EQ(MenuPopover::of(menu).items()[0].action, "win.collapse-group");
  gtk_popover_popdown(GTK_POPOVER(menu));

  // The focus moves into an item: the mark goes one idle turn later.
  ASSERT_TRUE(wait_until([&] { return cell_of_name(window, "kiwi") != nullptr; }));
  gtk_widget_grab_focus(gtk_widget_get_parent(cell_of_name(window, "kiwi")));
  ASSERT_TRUE(wait_until([&] { return !focused(k); }));
  EXPECT_EQ(focused_group_heading(w), nullptr);
}

TEST_F(GroupHeadings, KeysOnAFocusedHeadingFoldAndSelectItsGroup) {
  TwBrowserWindow* window = grouped_window();
  ASSERT_NE(heading_cell(1), nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  TwGroupSlot* k = heading(1);
  focus_group_heading(w, k);
  ASSERT_TRUE(wait_until([&] { return focused_group_heading(w) == k; }));
  struct Step {
    guint key;
    GdkModifierType mods;
    bool taken, collapsed;
  } steps[] = {
      {GDK_KEY_Left, GdkModifierType(0), true, true},    {GDK_KEY_KP_Right, GdkModifierType(0), true, false},
      {GDK_KEY_Left, GDK_CONTROL_MASK, false, false},    {GDK_KEY_Left, GDK_SHIFT_MASK, true, true},
      {GDK_KEY_Right, GdkModifierType(0), true, false},  {GDK_KEY_a, GdkModifierType(0), false, false},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(heading_key_pressed(w, s.key, s.mods), s.taken) << s.key << " " << s.mods;
    EXPECT_EQ(collapsed(k), s.collapsed) << s.key << " " << s.mods;
    ASSERT_TRUE(wait_until([&] { return focused_group_heading(w) == k; })) << "the focus stays on the heading";
  }
  gtk_selection_model_unselect_all(pane(window).model().selection());
  EXPECT_TRUE(heading_key_pressed(w, GDK_KEY_Return, GdkModifierType(0)));
  EXPECT_EQ(pane(window).selected_positions(), (std::vector<guint>{2}));
}

// A real Space on a focused heading while a name is being typed selects the heading's group and
// ends the typing, rather than joining the typed name.
TEST_F(GroupHeadings, SpaceOnAHeadingSelectsItsGroupWhileANameIsTyped) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = grouped_window();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + xid));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)) != FALSE; }));
  pane(window).focus_items();
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers a"));
  ASSERT_TRUE(wait_until([&] { return type_to_select_typing(w); })) << "typing did not start";
  TwGroupSlot* k = heading(1);
  focus_group_heading(w, k);
  ASSERT_TRUE(wait_until([&] { return focused_group_heading(w) == k; }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers space"));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_positions() == std::vector<guint>{2}; }))
      << pane(window).selected_positions().size() << " selected";
  EXPECT_FALSE(type_to_select_typing(w));
  EXPECT_EQ(focused_group_heading(w), k);
}

// What holds the keyboard focus, for failure messages.
std::string focus_text(TwBrowserWindow* window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  if (focus == nullptr) return "nothing";
  std::string out = std::string(G_OBJECT_TYPE_NAME(focus)) + " " + gtk_widget_get_css_name(focus);
  if (GtkWidget* first = gtk_widget_get_first_child(focus)) out += std::string(" > ") + G_OBJECT_TYPE_NAME(first);
  return out + (gtk_window_is_active(GTK_WINDOW(window)) ? " (active)" : " (inactive)");
}

// Real arrow and Page keys through the X server in a grouped grid: the focus goes over the
// heading rows' fillers onto headings and items, selects as the grid does, and a group's first
// row brings its heading into view.
TEST_F(GroupHeadings, ArrowAndPageKeysMoveOverHeadingsAndRevealThem) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) names.push_back(std::format("a{:02}", i));
  for (int i = 0; i < 60; ++i) names.push_back(std::format("k{:02}", i));
  TwBrowserWindow* window = grouped_window(names);
  ASSERT_NE(grouped(), nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  const GroupSlots layout = *GroupedSelection::groups(grouped());
  ASSERT_EQ(layout.groups().size(), 2u);
  const std::uint32_t columns = layout.columns(), k = layout.groups()[1].start;
  ASSERT_GT(columns, 1u);
  ASSERT_NE(k % columns, 0u) << "A's last row ends in fillers";
  const std::uint32_t last_row = (k - 1) / columns * columns;  // A's last row, first column
  ASSERT_GE(k - last_row, 3u) << columns << " columns";
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + xid));
  // Keys sent before the window knows it has the keyboard would go nowhere.
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)) != FALSE; }));
  p.scroll_to_position(last_row, kScrollFocus | kScrollSelect);
  ASSERT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(last_row); }));

  auto range = [](guint a, guint b) {
    std::vector<guint> out;
    for (guint i = a; i <= b; ++i) out.push_back(i);
    return out;
  };
  TwGroupSlot* heading_k = GroupedSelection::heading_slot(grouped(), 1);
  struct Step {
    const char* keys;
    std::optional<guint> item;  // none: K's heading has the focus
    std::vector<guint> selected;
  } steps[] = {
      {"Down", std::nullopt, range(k, k + 59)},     // over the fillers below onto the heading: its group
      {"Down", k, {k}},                              // the heading's row down to K's first item
      {"Up", std::nullopt, range(k, k + 59)},
      {"Up", last_row, {last_row}},
      {"ctrl+Down", std::nullopt, {last_row}},       // Control onto a heading moves the focus alone
      {"Up", last_row, {last_row}},
      {"ctrl+Right", last_row + 1, {last_row}},      // Control moves the focus alone
      {"Right", last_row + 2, {last_row + 2}},
      {"shift+Down", std::nullopt, range(last_row + 2, k + 59)},  // Shift onto a heading extends over its group
      {"Up", last_row, {last_row}},
      {"ctrl+shift+Down", std::nullopt, {last_row}},  // Control held: Shift selects nothing either
      {"Down", k, {k}},
      {"Left", k - 1, {k - 1}},                      // over the heading to the last item before it
      {"Right", k, {k}},
      {"Up", std::nullopt, range(k, k + 59)},
      {"shift+Down", k, {k}},                        // from the anchor to the item
      {"shift+Down", k + columns, range(k, k + columns)},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + step.keys));
    if (step.item) {
      EXPECT_TRUE(wait_until([&] { return p.focused_position() == step.item; }))
          << step.keys << ": at " << p.focused_position().value_or(9999) << ", wanted " << *step.item;
    } else {
      EXPECT_TRUE(wait_until([&] { return focused_group_heading(w) == heading_k; }))
          << step.keys << ", focus on " << focus_text(window);
    }
    EXPECT_EQ(p.selected_positions(), step.selected) << step.keys;
  }

  // Page Down goes as far as a page of rows reaches.
  const RowMetrics metrics = grid_row_metrics(icons_);
  const SlotTarget paged = layout.page_move(SlotItem{k + columns}, 0, true, metrics);
  ASSERT_TRUE(std::holds_alternative<SlotItem>(paged));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Page_Down"));
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::get<SlotItem>(paged).position; }));

  // Up into K's first row while its heading is scrolled away scrolls back to the heading's top.
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(IconView::scroller(icons_));
  const double heading_top = metrics.heading_row_height + double(layout.heading_slot(1) / columns - 1) * metrics.item_row_height;
  p.focus_item_quietly(k + columns);
  ASSERT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(k + columns); }));
  gtk_adjustment_set_value(v, heading_top + metrics.heading_row_height + 10);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Up"));
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(k); }));
  EXPECT_TRUE(wait_until([&] { return gtk_adjustment_get_value(v) == heading_top; }))
      << gtk_adjustment_get_value(v) << " for a heading at " << heading_top;

  // End and Home go to the last and first shown items, past a folded group.
  group_slot::set_collapsed(GroupedSelection::heading_slot(grouped(), 0), true);
  ASSERT_TRUE(wait_until([&] { return GroupedSelection::groups(grouped())->groups()[0].collapsed; }));
  for (const auto& [keys, at] : {std::pair{"End", k + 59}, std::pair{"Home", k}}) {
    ASSERT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + keys));
    EXPECT_TRUE(wait_until([&] { return p.focused_position() == std::optional<guint>(at); })) << keys;
    EXPECT_EQ(p.selected_positions(), std::vector<guint>{at}) << keys;
  }
}

// A new group key lays the details list's grouped model out again: the model, and with it the
// anchor a real click set, stays, so Shift+End still extends from the clicked item.
TEST_F(GroupHeadings, ANewGroupKeyKeepsTheDetailsModelAndItsAnchor) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path dir = folder_ / "regrouped";
  fs::create_directories(dir);
  for (const char* name : {"apple", "avocado", "kiwi", "kumquat"}) std::ofstream(dir / name) << "x";
  TwBrowserWindow* window = open_at(dir, 4);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  gtk_window_present(GTK_WINDOW(window));
  activate(window, "view", g_variant_new_string("details"));
  activate(window, "group-by", g_variant_new_string("name"));
  TwDetailsView* details = FolderPaneWidget::details_view(BrowserWindow::of(window).parts().folder_pane);
  GtkWidget* columns = GTK_WIDGET(DetailsView::column_view(details));
  auto label_of = [&](const char* name) -> GtkWidget* {
    for (GtkWidget* w : collect_descendants(columns, TW_TYPE_FILE_CELL)) {
      GtkWidget* label = GTK_WIDGET(file_cell::name_label(TW_FILE_CELL(w)));
      if (label != nullptr && gtk_widget_get_mapped(label) && gtk_widget_get_width(label) > 0 &&
          std::string(gtk_label_get_text(GTK_LABEL(label))) == name)
        return label;
    }
    return nullptr;
  };
  ASSERT_TRUE(wait_until([&] { return DetailsView::grouped_selection(details) != nullptr && label_of("avocado"); }))
      << "grouped " << (DetailsView::grouped_selection(details) != nullptr) << ", cells "
      << collect_descendants(columns, TW_TYPE_FILE_CELL).size() << ", mapped " << gtk_widget_get_mapped(columns);
  TwGroupedSelection* grouped = DetailsView::grouped_selection(details);
  ASSERT_EQ(GroupedSelection::groups(grouped)->groups().size(), 2u);

  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + xid));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window)) != FALSE; }));
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(label_of("avocado"), GTK_WIDGET(window), &bounds));
  double tx = 0, ty = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
  ASSERT_TRUE(testing::xdotool(std::format("mousemove --window {} {} {} click 1", xid, int(bounds.origin.x + 4 + tx),
                                           int(bounds.origin.y + bounds.size.height / 2 + ty))));
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return p.selected_positions() == std::vector<guint>{1}; }));
  ASSERT_EQ(GroupedSelection::anchor(grouped), std::optional<std::uint32_t>(1));

  activate(window, "group-by", g_variant_new_string("type"));
  ASSERT_TRUE(wait_until([&] {
    TwGroupedSelection* now = DetailsView::grouped_selection(details);
    return now != nullptr && GroupedSelection::groups(now)->groups().size() == 1;
  }));
  EXPECT_EQ(DetailsView::grouped_selection(details), grouped) << "the same model, laid out again";
  EXPECT_EQ(GroupedSelection::anchor(DetailsView::grouped_selection(details)), std::optional<std::uint32_t>(1));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers shift+End"));
  EXPECT_TRUE(wait_until([&] { return p.selected_positions() == std::vector<guint>({1, 2, 3}); }))
      << "selected " << p.selected_positions().size();
}

TEST_F(GroupHeadings, HeadingMenuItems) {
  struct Case {
    bool collapsed;
    std::vector<std::string> actions;
  } cases[] = {{true, {"win.expand-group", "win.expand-all-groups", "win.collapse-all-groups", ""}},
               {false, {"win.collapse-group", "win.expand-all-groups", "win.collapse-all-groups", ""}}};
  for (const Case& c : cases) {
    std::vector<std::string> actions;
    for (const MenuItem& item : group_expand_menu_label(c.collapsed)) actions.push_back(item.action);
    EXPECT_EQ(actions, c.actions);
    EXPECT_EQ(group_expand_menu_label(c.collapsed)[0].accel_label, std::optional<std::string>(c.collapsed ? "Right" : "Left"));
    std::vector<std::string> glyphs;
    for (const MenuItem& item : group_expand_menu_label(c.collapsed)) glyphs.push_back(item.glyph);
    EXPECT_EQ(glyphs, (std::vector<std::string>{c.collapsed ? "ChevronDown" : "ChevronRight", "ChevronDown", "ChevronRight", ""}));
  }
}

// The real This PC page: its drives header marks the page while folded, and the heading menu's
// commands fold the group it was opened on.
TEST_F(GroupHeadings, ThisPcDrivesHeaderFoldsFromItsHeadingMenu) {
  TwBrowserWindow* window = open_at(folder_, 0);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Landing; }));
  GtkWidget* page = GTK_WIDGET(p.landing());
  // The page may rebuild its groups (a drive appearing), so the header is looked up each time.
  const auto header = [&] { return with_class(page, "drives-header"); };
  ASSERT_NE(header(), nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(header(), "group-header"));
  EXPECT_FALSE(gtk_widget_has_css_class(page, "drives-collapsed"));

  popup_heading_menu(page, "drives", false, 24, 10);
  TwMenuPopover* menu = MenuPopover::attached_to(gtk_widget_get_ancestor(page, TW_TYPE_FOLDER_PANE), "heading-menu");
  ASSERT_FALSE(MenuPopover::of(menu).items().empty());
  EXPECT_EQ(MenuPopover::of(menu).items()[0].action, "win.collapse-group");
  gtk_popover_popdown(GTK_POPOVER(menu));
  activate(window, "collapse-group");
  ASSERT_NE(header(), nullptr);
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(header())));
  EXPECT_TRUE(gtk_widget_has_css_class(page, "drives-collapsed"));
  popup_heading_menu(page, "drives", false, 24, 10);
  EXPECT_EQ(MenuPopover::of(menu).items()[0].action, "win.expand-group") << "the menu knows the group is folded";
  gtk_popover_popdown(GTK_POPOVER(menu));
  activate(window, "expand-group");
  EXPECT_FALSE(gtk_widget_has_css_class(page, "drives-collapsed"));
}

// The all-groups commands (the command palette's) fold and unfold both sections of the home page.
TEST_F(GroupHeadings, AllGroupsCommandsFoldTheHomeSections) {
  preferences_ = [](Preferences& prefs) { prefs.home_quick_access = true; };
  TwBrowserWindow* window = open_at(folder_, 0);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:home"), std::nullopt);
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Landing && gtk_widget_has_css_class(GTK_WIDGET(p.landing()), "home"); }));
  GtkWidget* page = GTK_WIDGET(p.landing());
  const auto folded = [&] {
    return std::pair(gtk_widget_has_css_class(page, "home-quick-folded"), gtk_widget_has_css_class(page, "home-files-folded"));
  };
  ASSERT_EQ(folded(), std::pair(false, false));
  activate(window, "collapse-all-groups");
  EXPECT_EQ(folded(), std::pair(true, true));
  GtkWidget* quick = home_page_section(page, HomeSection::QuickAccess);
  ASSERT_NE(quick, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(quick));
  activate(window, "expand-all-groups");
  EXPECT_EQ(folded(), std::pair(false, false));
  EXPECT_TRUE(gtk_widget_get_visible(quick));
}

// The home page lays out one Quick access tile per entry, named by its location, and going on
// to This PC leaves nothing of it behind.
TEST_F(GroupHeadings, HomeLaysOutQuickAccessTilesAndThisPcReplacesThem) {
  for (const char* name : {"Documents", "Music"}) fs::create_directories(fs::path(g_get_home_dir()) / name);
  TwBrowserWindow* window = open_at(folder_, 0);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  // tw:home resolves to the home folder unless Quick access is the start page: show it directly.
  p.show_landing("tw:home");
  ASSERT_EQ(p.state(), PaneState::Landing);
  GtkBox* page = p.landing();
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(page), "home"));
  GtkFlowBox* flow = home_section_flow_box(GTK_WIDGET(page), HomeSection::QuickAccess);
  ASSERT_NE(flow, nullptr);
  const std::vector<HomePinTile>& tiles = home_page_tiles(page);
  ASSERT_FALSE(tiles.empty()) << "the standard folders at least";
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    GtkFlowBoxChild* child = gtk_flow_box_get_child_at_index(flow, int(i));
    ASSERT_EQ(child, tiles[i].child);
    EXPECT_EQ(gtk_widget_get_name(GTK_WIDGET(child)), tiles[i].location);
  }
  EXPECT_EQ(gtk_flow_box_get_child_at_index(flow, int(tiles.size())), nullptr);

  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_has_css_class(GTK_WIDGET(page), "this-pc"); }));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(page), "home"));
  EXPECT_EQ(home_page_section(GTK_WIDGET(page), HomeSection::QuickAccess), nullptr);
  EXPECT_NE(with_class(GTK_WIDGET(page), "drives-header"), nullptr) << "the This PC page stays whole";
  EXPECT_TRUE(home_page_tiles(page).empty());
}

// The This PC page's groups: header buttons followed by flow boxes; a click toggles its group.
GtkWidget* page_with_groups(std::vector<std::pair<std::string, bool>> groups) {
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  for (const auto& [prefix, expanded] : groups) {
    GtkWidget* header = gtk_button_new_with_label(prefix.c_str());
    gtk_widget_add_css_class(header, "group-header");
    gtk_widget_add_css_class(header, (prefix + "-header").c_str());
    GtkWidget* flow = gtk_flow_box_new();
    gtk_widget_set_visible(flow, expanded);
    g_signal_connect(header, "clicked", G_CALLBACK(+[](GtkButton*, gpointer f) {
                       gtk_widget_set_visible(GTK_WIDGET(f), !gtk_widget_get_visible(GTK_WIDGET(f)));
                     }),
                     flow);
    gtk_box_append(GTK_BOX(page), header);
    gtk_box_append(GTK_BOX(page), flow);
  }
  return page;
}

std::vector<bool> expanded(GtkWidget* page) {
  std::vector<bool> out;
  for (GtkWidget* c = gtk_widget_get_first_child(page); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_FLOW_BOX(c)) out.push_back(gtk_widget_get_visible(c));
  return out;
}

TEST(ThisPcGroups, CollapseOneGroupOrAllAndTheHeadingMenu) {
  GtkWidget* page = g_object_ref_sink(page_with_groups({{"drives", true}, {"devices", false}, {"network", true}}));
  struct Step {
    std::optional<std::string> header;
    int action;
    std::vector<bool> after;
  } steps[] = {
      {"drives-header", 1, {false, false, true}}, {std::nullopt, 0, {true, true, true}},
      {std::nullopt, 1, {false, false, false}},   {"network-header", 2, {false, false, true}},
      {"network-header", 0, {false, false, true}},
  };
  for (const Step& s : steps) {
    set_page_groups_collapsed(page, s.header, s.action);
    EXPECT_EQ(expanded(page), s.after) << s.header.value_or("all") << " " << s.action;
  }

  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_child(window, page);
  gtk_window_present(window);
  gtk_widget_add_css_class(page, "drives-collapsed");
  popup_heading_menu(page, "drives", true, 24.5, 10);
  TwMenuPopover* menu = MenuPopover::attached_to(page, "heading-menu");
  MenuPopover& m = MenuPopover::of(menu);
  ASSERT_EQ(m.items().size(), 3u) << "no trailing separator";
  EXPECT_EQ(m.items()[0].action, "win.expand-group");
  EXPECT_TRUE(m.legacy()) << "the classic look";
  GdkRectangle rect{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(menu), &rect));
  EXPECT_EQ(rect.x, 24);
  EXPECT_EQ(rect.y, 10);
  gtk_window_destroy(window);
  g_object_unref(page);
}

}  // namespace
}  // namespace tw
