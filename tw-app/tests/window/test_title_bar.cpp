// The title bar: decoration modes and the switch between them, the system menu and the
// windows menu.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/tests/support/window_manager.hpp"
#include "tw-app/icons/themed_icons.hpp"

namespace tw {
namespace {

// The check mark of an entry: none, or a fixed mark that is on or off.
enum class C { None, Off, On };
// Folds the two check fields into one value, so a single comparison covers both. `checked` is read
// only when the entry has a check mark at all: an entry with MenuCheck::None gives C::None
// whatever its flag says, which keeps "no mark" apart from "mark that is off".
C mark(const MenuItem& item) {
  if (item.check == MenuCheck::None) return C::None;
  return item.checked ? C::On : C::Off;
}

// Runs the main loop for a while with no condition to wait for: each round drains what is ready,
// then sleeps 2 ms so that timers, frames and display events can arrive for the next round. The
// default 30 rounds take at least 60 ms. Where a condition can be named, the tests use wait_until
// instead.
void settle(int rounds = 30) {
  for (int i = 0; i < rounds; ++i) {
    // FALSE makes the iteration return at once when nothing is ready, so this loop ends as soon as
    // the context is idle instead of blocking.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

// Flattens a menu to its visible order, with "-" for a separator, so that one comparison checks
// the texts, their order and the number of entries.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& i : items) out.push_back(i.separator ? "-" : i.label);
  return out;
}

// Holds the whole menu against one table for the four combinations of m and system. Only the
// usable state depends on m and only the last entry's mark depends on system; the other columns
// must be the same each time.
TEST(SystemMenu, EntriesFollowTheWindowState) {
  struct Row {
    const char* label;
    const char* action;
    // Whether the entry is usable when the first argument of system_menu_items is true, and when
    // it is false. Restore is the only row that is usable just in the first case.
    bool enabled_when_m, enabled_otherwise;
    const char* glyph;
    const char* accel;
  };
  // The index in this table is the index in the menu, separators included. A null label stands for
  // a separator, at 5 and 7, and the loop skips the remaining columns there.
  const Row rows[] = {
      {"Restore", "win.restore-window", true, false, "ChromeRestore", nullptr},
      {"Move", "win.move-window", false, true, "", nullptr},
      {"Size", "win.size-window", false, true, "", nullptr},
      {"Minimize", "win.minimize-window", true, true, "ChromeMinimize", nullptr},
      {"Maximize", "win.maximize-window", false, true, "ChromeMaximize", nullptr},
      {nullptr, nullptr, false, false, nullptr, nullptr},
      {"Close", "win.close-window", true, true, "Cancel", "Alt+F4"},
      {nullptr, nullptr, false, false, nullptr, nullptr},
      {"Use system title bar and borders", "win.system-title-bar", true, true, "", nullptr},
  };
  for (bool m : {false, true}) {
    for (bool system : {false, true}) {
      const auto items = system_menu_items(m, system);
      // Must be an ASSERT: the loop below reads items[0] to items[8], so a shorter list has to end
      // the test here.
      ASSERT_EQ(items.size(), 9u);
      for (std::size_t i = 0; i < 9; ++i) {
        const Row& r = rows[i];
        const MenuItem& item = items[i];
        if (r.label == nullptr) {
          EXPECT_TRUE(item.separator) << i;
          continue;
        }
        EXPECT_FALSE(item.separator);
        EXPECT_EQ(item.label, r.label);
        EXPECT_EQ(item.action, r.action);
        // Anything but Refused counts as usable, so this checks only the refusals that the menu
        // makes itself. With m false, for example, Restore must be Refused and Move must not.
        EXPECT_EQ(item.availability != MenuAvailability::Refused, m ? r.enabled_when_m : r.enabled_otherwise) << r.label;
        EXPECT_EQ(item.glyph, r.glyph);
        // An entry is marked as having a system glyph exactly when it has a glyph: true for Close
        // with "Cancel", false for Move with an empty name.
        EXPECT_EQ(item.system_glyph, std::string(r.glyph).size() > 0) << r.label;
        EXPECT_EQ(item.accel_label.has_value(), r.accel != nullptr) << r.label;
        if (r.accel) {
          EXPECT_EQ(*item.accel_label, r.accel);
        }
        EXPECT_FALSE(item.target);
      }
      EXPECT_EQ(mark(items[8]), system ? C::On : C::Off);
      EXPECT_EQ(mark(items[0]), C::None);
    }
  }
}

TEST(WindowsMenu, WindowsClosedTabsAndShortcutLabels) {
  // The second window has an empty title and must appear as "Tidewell"; its third field is true
  // and must give it the check mark. The ids 3 and 1 are out of order on purpose of the check
  // below: entries keep the order given.
  const std::vector<WindowMenuWindow> windows = {{"Documents", 3, false}, {"", 1, true}};
  auto items = window_menu_items(windows, {"Pictures", "Music"}, true);
  EXPECT_EQ(labels(items),
            (std::vector<std::string>{"Documents", "Tidewell", "-", "Reopen Pictures",
                                      "Reopen Music", "-", "New window", "Quit Tidewell"}));
  EXPECT_EQ(items[0].action, "app.focus-window");
  // The target carries the window's id from the input, 3 and then 1, not its position in the menu.
  EXPECT_EQ(g_variant_get_uint32(items[0].target.get()), 3u);
  EXPECT_EQ(g_variant_get_uint32(items[1].target.get()), 1u);
  EXPECT_TRUE(g_variant_is_of_type(items[0].target.get(), G_VARIANT_TYPE_UINT32));
  EXPECT_EQ(mark(items[0]), C::Off);
  EXPECT_EQ(mark(items[1]), C::On);
  EXPECT_EQ(items[0].glyph, "TVMonitor");
  EXPECT_EQ(items[3].action, "win.restore-closed-tab");
  // For closed tabs the target is the position in the list passed in: Pictures is 0 and Music is
  // 1. Only position 0 shows Ctrl+Shift+T.
  EXPECT_EQ(g_variant_get_uint32(items[3].target.get()), 0u);
  EXPECT_EQ(g_variant_get_uint32(items[4].target.get()), 1u);
  EXPECT_EQ(items[3].accel_label, std::optional<std::string>("Ctrl+Shift+T"));
  EXPECT_EQ(items[4].accel_label, std::nullopt);
  EXPECT_EQ(items[3].glyph, "History");
  EXPECT_EQ(mark(items[3]), C::None);
  EXPECT_EQ(items[6].action, "app.new-window");
  EXPECT_EQ(items[6].accel_label, std::optional<std::string>("Ctrl+N"));
  EXPECT_EQ(items[6].glyph, "NewWindow");
  EXPECT_EQ(items[7].action, "app.quit");
  EXPECT_EQ(items[7].accel_label, std::optional<std::string>("Ctrl+Q"));
  EXPECT_EQ(items[7].glyph, "Cancel");
  for (const MenuItem& i : items) {
    // This holds for separators too. Unlike the system menu, no entry here is refused by the menu
    // itself; each leaves its state to its action.
    EXPECT_EQ(i.availability, MenuAvailability::FollowsAction);
    if (!i.separator) {
      EXPECT_TRUE(i.show_icon) << i.label;
    }
    EXPECT_FALSE(i.system_glyph);
  }

  // Without the extra shortcuts only "New window" keeps its label.
  items = window_menu_items(windows, {"Pictures"}, false);
  EXPECT_EQ(items[3].accel_label, std::nullopt);
  EXPECT_EQ(items.back().accel_label, std::nullopt);
  // With one closed tab the list has seven entries, so "New window" is at 5 and "Quit Tidewell" at
  // 6. Counting from the end keeps the check independent of the number of closed tabs.
  EXPECT_EQ(items[items.size() - 2].accel_label, std::optional<std::string>("Ctrl+N"));

  // No closed tabs: no second separator.
  items = window_menu_items({{"Home", 1, true}}, {}, true);
  EXPECT_EQ(labels(items), (std::vector<std::string>{"Home", "-", "New window", "Quit Tidewell"}));
}

struct BarWindow {
  TwBrowserWindow* browser = BrowserWindow::create(nullptr);
  GtkWindow* window = GTK_WINDOW(browser);
  const TitleBarParts* parts = nullptr;
  GtkWidget* tab = gtk_button_new_with_label("tab");
  GtkWidget* tab_label = gtk_label_new("Documents");
  explicit BarWindow(bool system) {
    // Only the address of the returned parts is kept, so they must stay in place while the window
    // lives. The tests read through this pointer after the bar has moved between modes.
    parts = &install_title_bar(window, BrowserWindow::of(browser).parts().content, system);
    GtkWidget* tab_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // The box carries the "tab" class, with a plain label and a button inside, so that a press can
    // be tested on either kind of child.
    gtk_widget_add_css_class(tab_box, "tab");
    gtk_box_append(GTK_BOX(tab_box), tab_label);
    gtk_box_append(GTK_BOX(tab_box), tab);
    gtk_box_append(parts->tab_strip_slot, tab_box);
  }
  ~BarWindow() { gtk_window_destroy(window); }
  // Mapping comes first and the settling after it, because size and focus are read right
  // afterwards and need the first layout to have run.
  void show() {
    gtk_window_present(window);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    settle();
  }
  // Reads the mode from the style class on the window, which is set and removed with the switch,
  // so it works for windows that were never shown.
  bool system_mode() const {
    return gtk_widget_has_css_class(GTK_WIDGET(window), "system-window-decorations");
  }
};

TEST(TitleBar, BarHoldsItsPartsInOrder) {
  BarWindow w(false);
  const TitleBarParts& p = *w.parts;
  EXPECT_EQ(gtk_window_get_titlebar(w.window), GTK_WIDGET(p.tab_bar));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(p.bar_box), "tw-titlebar"));
  std::vector<GtkWidget*> children;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(p.bar_box)); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    children.push_back(c);
  // Comparing the full child list also catches an extra widget in the bar, not just a wrong order.
  EXPECT_EQ(children,
            (std::vector<GtkWidget*>{GTK_WIDGET(p.start_caption_buttons),
                                     GTK_WIDGET(p.tab_strip_slot), GTK_WIDGET(p.new_tab_button),
                                     GTK_WIDGET(p.title_drag), GTK_WIDGET(p.end_caption_buttons)}));
  EXPECT_EQ(CaptionButtons::side(p.start_caption_buttons), TW_CAPTION_SIDE_START);
  EXPECT_EQ(CaptionButtons::side(p.end_caption_buttons), TW_CAPTION_SIDE_END);
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(p.new_tab_button)), "New tab (Ctrl+T)");
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(p.new_tab_button), "newtab"));
  EXPECT_EQ(gtk_widget_get_valign(GTK_WIDGET(p.new_tab_button)), GTK_ALIGN_END);
  // The add glyph at 14 px, as the other glyph buttons show theirs.
  GtkWidget* glyph = gtk_button_get_child(GTK_BUTTON(p.new_tab_button));
  ASSERT_TRUE(GTK_IS_IMAGE(glyph));
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(glyph)), "tw-add-20-symbolic");
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(glyph)), 14);
  EXPECT_TRUE(gtk_widget_has_css_class(glyph, "glyph"));
  // The drag area takes the spare width, which pushes the end caption buttons to the far edge.
  EXPECT_TRUE(gtk_widget_get_hexpand(GTK_WIDGET(p.title_drag)));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(p.title_drag), "title-drag"));
  EXPECT_FALSE(w.system_mode());
}

// Covers both ways into a mode on a window that is not shown: installing directly in system mode,
// then switching back with apply_system_decorations.
TEST(TitleBar, SystemModeMovesTheBarIntoTheContent) {
  BarWindow w(true);
  const TitleBarParts& p = *w.parts;
  EXPECT_TRUE(w.system_mode());
  EXPECT_EQ(gtk_window_get_titlebar(w.window), nullptr);
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(p.content_box)), GTK_WIDGET(p.tab_bar));
  // GTK puts the "titlebar" class on a widget used as the window's title bar; inside the content
  // the bar must not be styled as one.
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(p.tab_bar), "titlebar"));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.start_caption_buttons)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(p.end_caption_buttons)));

  apply_system_decorations(w.window, false);
  EXPECT_FALSE(w.system_mode());
  EXPECT_EQ(gtk_window_get_titlebar(w.window), GTK_WIDGET(p.tab_bar));
  // A widget has one parent, so the bar must have left the content box before it could become the
  // title bar again.
  EXPECT_NE(gtk_widget_get_first_child(GTK_WIDGET(p.content_box)), GTK_WIDGET(p.tab_bar));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(p.start_caption_buttons)));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(p.end_caption_buttons)));
}

TEST(TitleBar, SyncOnScreenKeepsSizeAndFocus) {
  BarWindow w(false);
  gtk_window_set_default_size(w.window, 800, 600);
  GtkWidget* entry = gtk_entry_new();
  // The entry sits in the content, which stays in the window while the bar moves, so its focus can
  // be expected to survive the switch.
  gtk_box_append(w.parts->content_box, entry);
  w.show();
  gtk_widget_grab_focus(entry);
  GtkWidget* focus_before = gtk_window_get_focus(w.window);
  const int width = gtk_widget_get_width(GTK_WIDGET(w.window));
  const int height = gtk_widget_get_height(GTK_WIDGET(w.window));

  // Already in the wanted mode: nothing happens, the window stays shown.
  int hides = 0;
  g_signal_connect(w.window, "hide",
                   G_CALLBACK(+[](GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }), &hides);
  sync_system_decorations(w.window, false);
  EXPECT_EQ(hides, 0);

  sync_system_decorations(w.window, true);
  // A switch on a shown window goes through exactly one hide, done by the time the call returns.
  // The window coming back is waited for separately below.
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(w.system_mode());
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.window)); }));
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(w.parts->content_box)),
            GTK_WIDGET(w.parts->tab_bar));
  // The size measured before the switch must have become the default size, since that is what the
  // window is shown with again.
  int dw = 0, dh = 0;
  gtk_window_get_default_size(w.window, &dw, &dh);
  EXPECT_EQ(dw, width);
  EXPECT_EQ(dh, height);
  EXPECT_EQ(gtk_window_get_focus(w.window), focus_before);

  sync_system_decorations(w.window, false);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.window)); }));
  EXPECT_FALSE(w.system_mode());
  EXPECT_EQ(gtk_window_get_titlebar(w.window), GTK_WIDGET(w.parts->tab_bar));
}

// Each case has its own scope, so the first window is destroyed before the second is made.
TEST(TitleBar, SyncKeepsMaximizedAndFullScreen) {
  {
    BarWindow w(false);
    gtk_window_set_default_size(w.window, 800, 600);
    gtk_window_maximize(w.window);  // without a window manager this holds at once
    w.show();
    ASSERT_TRUE(gtk_window_is_maximized(w.window));
    sync_system_decorations(w.window, true);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.window)); }));
    // Being mapped is not enough: a late state change could still undo the maximized state, so
    // events are run before it is checked.
    settle();
    EXPECT_TRUE(w.system_mode());
    EXPECT_TRUE(gtk_window_is_maximized(w.window));
  }
  {
    // Full screen is the window manager's to give.
    TW_NEED_WINDOW_MANAGER(wm);
    BarWindow w(false);
    gtk_window_set_default_size(w.window, 800, 600);
    gtk_window_fullscreen(w.window);
    w.show();
    // Full screen arrives asynchronously. Switching before it is granted would start from an
    // ordinary window and prove nothing.
    ASSERT_TRUE(wait_until([&] { return gtk_window_is_fullscreen(w.window); })) << "the manager gave no full screen";
    sync_system_decorations(w.window, true);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.window)); }));
    settle();
    EXPECT_TRUE(gtk_window_is_fullscreen(w.window));
    // The full-screen size does not become the default size.
    int dw = 0, dh = 0;
    gtk_window_get_default_size(w.window, &dw, &dh);
    EXPECT_EQ(dw, 800);
    EXPECT_EQ(dh, 600);
  }
}

// A switch asked for during a tab drag is put off and retried, not dropped.
// sync_system_decorations is called once only, so the later change must come from a retry.
TEST(TitleBar, SwitchWaitsForATabDrag) {
  BarWindow w(false);
  bool dragging = true;
  // The probe captures `dragging` by reference, so clearing the variable below ends the drag for
  // the next retry.
  set_tab_drag_probe(w.window, [&] { return dragging; });
  sync_system_decorations(w.window, true);
  EXPECT_FALSE(w.system_mode());
  settle(20);
  // This sleep does not run the main loop; timers that fall due in it are dispatched by the settle
  // after it.
  g_usleep(300'000);
  settle(5);
  EXPECT_FALSE(w.system_mode());  // still dragging: every retry waits again
  dragging = false;
  const gint64 start = g_get_monotonic_time();
  ASSERT_TRUE(wait_until([&] { return w.system_mode(); }, 2000));
  // The clock counts microseconds, so the switch must follow within 0.4 s of the drag's end.
  EXPECT_LE(g_get_monotonic_time() - start, 400'000);
}

// Picker mode must be entered before the sync, which then leaves the window as it is although
// system decorations were asked for.
TEST(TitleBar, PickerWindowsKeepTheirDecorations) {
  BarWindow w(false);
  BrowserWindow::of(w.browser).enter_picker_mode("Open", "/tmp", "");
  sync_system_decorations(w.window, true);
  EXPECT_FALSE(w.system_mode());
}

TEST(TitleBar, SecondaryPressOnlyOnEmptyParts) {
  BarWindow w(false);
  GtkWidget* bar = GTK_WIDGET(w.parts->tab_bar);
  EXPECT_TRUE(press_opens_system_menu(bar, GTK_WIDGET(w.parts->title_drag)));
  // The strip itself counts as empty space, while a tab inside it does not.
  EXPECT_TRUE(press_opens_system_menu(bar, GTK_WIDGET(w.parts->tab_strip_slot)));
  EXPECT_TRUE(press_opens_system_menu(bar, bar));
  EXPECT_FALSE(press_opens_system_menu(bar, w.tab_label));  // on a tab
  EXPECT_FALSE(press_opens_system_menu(bar, w.tab));
  EXPECT_FALSE(press_opens_system_menu(bar, GTK_WIDGET(w.parts->new_tab_button)));
  // The image is not a button itself, so the answer has to come from the button around it.
  GtkWidget* image = gtk_button_get_child(GTK_BUTTON(w.parts->new_tab_button));
  EXPECT_FALSE(press_opens_system_menu(bar, image));
  // No widget under the press, and a widget outside the bar, both open nothing.
  EXPECT_FALSE(press_opens_system_menu(bar, nullptr));
  EXPECT_FALSE(press_opens_system_menu(bar, GTK_WIDGET(w.parts->content_box)));
}

TEST(TitleBar, SystemMenuOpensWithItsModes) {
  BarWindow w(false);
  for (const char* name : {"restore-window", "move-window"}) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_action_map_add_action(G_ACTION_MAP(w.window), G_ACTION(action));
    // The action map holds its own reference, so the one from g_simple_action_new is released
    // here.
    g_object_unref(action);
  }
  w.show();
  show_system_menu(w.window, false, 30.9, -2.5);
  GtkPopover* menu = system_menu_popover(w.window);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(menu)), "title-bar-menu");
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(menu)), GTK_WIDGET(w.parts->tab_bar));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(menu), "legacy"));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(menu), "system-menu"));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(menu), "keyboard"));
  // Starting at -1 keeps an offset that was never written from passing as 0.
  int dx = -1, dy = -1;
  gtk_popover_get_offset(menu, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 4);
  GdkRectangle at{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(menu, &at));
  // Fractions are cut towards zero: 30.9 gives 30 and -2.5 gives -2, where rounding down would
  // give -3.
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, -2);
  EXPECT_EQ(at.width, 1);
  EXPECT_EQ(at.height, 1);
  // Rows: the seven entries (separators become dividers), the unusable ones insensitive (the
  // window is not maximized).
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }));
  MenuPopover& popover = MenuPopover::of(TW_MENU_POPOVER(menu));
  // Nine entries less two separators.
  ASSERT_EQ(popover.row_count(), 7);
  auto row = [&](int i) { return GTK_WIDGET(popover.row_at(i)); };
  // Restore is refused although its action exists; Move follows its enabled action.
  EXPECT_FALSE(gtk_widget_is_sensitive(row(0)));
  EXPECT_TRUE(gtk_widget_is_sensitive(row(1)));
  // Close is entry 6 but row 5, as the separator before it has no row and becomes this row's
  // header. items() below still counts separators.
  EXPECT_TRUE(gtk_widget_has_css_class(row(5), "after-divider"));
  EXPECT_TRUE(GTK_IS_SEPARATOR(gtk_list_box_row_get_header(GTK_LIST_BOX_ROW(row(5)))));
  EXPECT_FALSE(gtk_widget_has_css_class(row(4), "after-divider"));
  EXPECT_EQ(popover.items()[6].action, "win.close-window");
  // With TW_KEEP_PNG set, the open menu is drawn to that path. The result is ignored, so it cannot
  // fail the test.
  if (const char* keep = g_getenv("TW_KEEP_PNG")) {
    settle();
    (void)render_widget_to_png(GTK_WIDGET(menu), keep);
  }
  gtk_popover_popdown(menu);

  // From the keyboard: the same popover, in keyboard mode, at (8, 30) of the window.
  ASSERT_TRUE(system_menu_key(w.window));
  // The popover is reused, so its style class, offset and anchor must all be set anew on each
  // opening.
  EXPECT_EQ(system_menu_popover(w.window), menu);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(menu), "keyboard"));
  gtk_popover_get_offset(menu, &dx, &dy);
  EXPECT_EQ(dy, 0);
  graphene_point_t expected{};
  const graphene_point_t p = GRAPHENE_POINT_INIT(8, 30);
  // The popover points in the coordinates of its parent, the tab bar, so the window's (8, 30) is
  // converted before comparing.
  ASSERT_TRUE(
      gtk_widget_compute_point(GTK_WIDGET(w.window), GTK_WIDGET(w.parts->tab_bar), &p, &expected));
  ASSERT_TRUE(gtk_popover_get_pointing_to(menu, &at));
  EXPECT_EQ(at.x, static_cast<int>(expected.x));
  EXPECT_EQ(at.y, static_cast<int>(expected.y));
  gtk_popover_popdown(menu);
  settle();
}

TEST(TitleBar, AltSpaceIsPassedOnWhileADialogFrameIsShown) {
  BarWindow w(false);
  DialogLayer::install(w.window);
  w.show();
  TwDialogFrame* frame = DialogFrame::create("Question", FrameWidth::Normal);
  DialogLayer::show_frame(w.window, frame);
  settle();
  // False means that the key was not handled, and the null popover shows that no menu was even
  // created.
  EXPECT_FALSE(system_menu_key(w.window));
  EXPECT_EQ(system_menu_popover(w.window), nullptr);
}

}  // namespace
}  // namespace tw
