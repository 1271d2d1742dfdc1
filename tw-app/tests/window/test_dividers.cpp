// The window's dividers and edges as a person moves them: a real pointer drag (xdotool under
// Xvfb) on the visible handle, and real keys on the focused keyboard face.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/text_size/text_size.hpp"
#include "tw-app/window/actions/side_parts.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/imp/window_parts.hpp"

namespace tw {
namespace {

class Dividers : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  }
  // A window of the size, shown, laid out and holding the keyboard.
  TwBrowserWindow* open_shown(const std::function<void(Preferences&)>& prefs = {}, int width = 1320, int height = 810) {
    return shown(open_window(prefs), width, height);
  }
  // Another window of the same program (its context), shown as above.
  TwBrowserWindow* open_another() { return shown(AppContext::of(state_->context()).new_window(app_, std::nullopt)); }
  TwBrowserWindow* shown(TwBrowserWindow* window, int width = 1320, int height = 810) {
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    EXPECT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(BrowserWindow::of(window).parts().address_search)) > 0; }));
    EXPECT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
    settle();
    return window;
  }
  // Lets the window take what the X server sent and lay itself out.
  static void settle(int ms = 120) { testing::wait_for([] { return false; }, ms); }
  // A point of the widget on the screen (a window without a manager maps at 0,0).
  static std::pair<int, int> on_screen(GtkWidget* widget, double x, double y) {
    GtkNative* native = gtk_widget_get_native(widget);
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y)), out;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) return {-1, -1};
    return {int(out.x + sx), int(out.y + sy)};
  }
  static bool move_to(std::pair<int, int> at) {
    return testing::xdotool("mousemove " + std::to_string(at.first) + " " + std::to_string(at.second));
  }
  // Presses the first button at the widget's point, moves by (dx, dy) in steps and lets go.
  static bool drag(GtkWidget* widget, double x, double y, int dx, int dy) {
    const auto from = on_screen(widget, x, y);
    if (from.first < 0 || !move_to(from)) return false;
    settle(60);
    if (!testing::xdotool("mousedown 1")) return false;
    settle(60);
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) {
      if (!move_to({from.first + dx * i / kSteps, from.second + dy * i / kSteps})) return false;
      settle(40);
    }
    const bool up = testing::xdotool("mouseup 1");
    settle();
    return up;
  }
  // Drags the widget's middle sideways.
  static bool drag_across(GtkWidget* widget, int dx) {
    return drag(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0, dx, 0);
  }
  // Real keys to the focused widget, one xdotool key list.
  static bool keys(const std::string& list) {
    const bool sent = testing::xdotool("key --clearmodifiers " + list);
    settle();
    return sent;
  }
  // Real Tab presses until the widget holds the keyboard focus, as a person tabs to it; false
  // when a whole round of the window never reaches it.
  static bool focus(GtkWidget* widget) {
    if (!gtk_widget_get_mapped(widget) || !gtk_widget_is_sensitive(widget)) return false;
    for (int i = 0; i < 120 && !gtk_widget_has_focus(widget); ++i) {
      if (!testing::xdotool("key --clearmodifiers Tab")) return false;
      settle(25);
    }
    return gtk_widget_has_focus(widget);
  }
  nlohmann::json preferences() {
    std::ifstream in(folder_ / "settings.json");
    if (!in) return nlohmann::json::object();
    const auto json = nlohmann::json::parse(in, nullptr, false);
    return json.is_object() && json.contains("preferences") ? json["preferences"] : nlohmann::json::object();
  }
  // Waits until settings.json holds the preference with the value.
  ::testing::AssertionResult stored(const char* key, const nlohmann::json& value) {
    if (wait_until([&] {
          const auto prefs = preferences();
          return prefs.contains(key) && prefs[key] == value;
        }))
      return ::testing::AssertionSuccess();
    const auto prefs = preferences();
    return ::testing::AssertionFailure() << key << " is " << (prefs.contains(key) ? prefs[key].dump() : "absent");
  }
  bool unstored(const char* key) {
    return wait_until([&] { return !preferences().contains(key); });
  }
  // Closes every window and the context, and starts again over the same settings folder.
  TwBrowserWindow* restart(const std::function<void(Preferences&)>& prefs = {}) {
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = gtk_application_get_windows(app_))
      gtk_window_destroy(GTK_WINDOW(l->data));
    state_.reset();
    settle();
    return open_shown(prefs);
  }
  // The width the pane asks for, once its allocation has followed (the window's line takes
  // one pixel of it).
  static bool pane_is(TwDetailsPane* pane, int width) {
    return wait_until([&] {
      return DetailsPane::current_width(pane) == width && std::abs(gtk_widget_get_width(GTK_WIDGET(pane)) - width) <= 1;
    });
  }
  static int width_of(TwDetailsPane* pane) { return DetailsPane::current_width(pane); }
};

void details_pane_on(Preferences& prefs) { prefs.show_details_pane = true; }

// The width edge shows in the window, a drag to the left widens the pane and one to the right
// narrows it, within 180 and the room the window leaves; the width is stored at the end of each
// drag and the pane has it again at the next start.
TEST_F(Dividers, TheDetailsPaneEdgeDragsWithinItsLimitsAndTheWidthComesBack) {
  TwBrowserWindow* window = open_shown(details_pane_on);
  TwDetailsPane* pane = BrowserWindow::of(window).parts().details_pane;
  ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(pane)));
  GtkWidget* edge = GTK_WIDGET(DetailsPane::resizer(pane));
  ASSERT_TRUE(gtk_widget_get_mapped(edge)) << "the pane's width edge is not shown";
  ASSERT_GT(gtk_widget_get_width(edge), 0);
  const int max = DetailsPane::max_width(pane);
  const int start = width_of(pane);
  ASSERT_GT(max, start + 80);

  ASSERT_TRUE(drag_across(edge, -60));
  EXPECT_TRUE(pane_is(pane, start + 60)) << width_of(pane) << " from " << start;
  EXPECT_EQ(DetailsPane::user_width(pane), start + 60);
  EXPECT_TRUE(stored("detailsPaneWidth", start + 60));
  // Past either limit the pane stops at it.
  ASSERT_TRUE(drag_across(edge, start + 400));
  EXPECT_TRUE(pane_is(pane, kDetailsPaneMinimumWidth)) << width_of(pane);
  EXPECT_TRUE(stored("detailsPaneWidth", kDetailsPaneMinimumWidth));
  ASSERT_TRUE(drag_across(edge, -(max + 200)));
  EXPECT_TRUE(pane_is(pane, max)) << width_of(pane) << " max " << max;
  EXPECT_TRUE(stored("detailsPaneWidth", max));
  ASSERT_TRUE(drag_across(edge, max - 400));
  EXPECT_TRUE(pane_is(pane, 400)) << width_of(pane);
  ASSERT_TRUE(stored("detailsPaneWidth", 400));

  TwBrowserWindow* again = restart(details_pane_on);
  TwDetailsPane* next = BrowserWindow::of(again).parts().details_pane;
  EXPECT_TRUE(pane_is(next, 400)) << width_of(next);
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(DetailsPane::resizer(next))));
}

// The focused edge takes real keys: Left widens and Right narrows by 10 (40 with Shift), End
// goes to the widest; only the last of quick keys is stored, and Home gives the width back to
// the window and clears the stored one.
TEST_F(Dividers, TheFocusedDetailsPaneEdgeTakesKeys) {
  TwBrowserWindow* window = open_shown(details_pane_on);
  TwDetailsPane* pane = BrowserWindow::of(window).parts().details_pane;
  GtkWidget* edge = GTK_WIDGET(DetailsPane::resizer(pane));
  ASSERT_TRUE(focus(edge)) << "the pane's width edge cannot take the focus";
  const int max = DetailsPane::max_width(pane);
  const int start = width_of(pane);
  ASSERT_TRUE(keys("Left"));
  EXPECT_TRUE(pane_is(pane, start + 10)) << width_of(pane) << " from " << start;
  ASSERT_TRUE(keys("shift+Left Right"));
  EXPECT_TRUE(pane_is(pane, start + 40)) << width_of(pane);
  EXPECT_TRUE(stored("detailsPaneWidth", start + 40));
  ASSERT_TRUE(keys("End"));
  EXPECT_TRUE(pane_is(pane, max)) << width_of(pane) << " max " << max;
  EXPECT_TRUE(stored("detailsPaneWidth", max));
  ASSERT_TRUE(keys("shift+Right"));
  EXPECT_TRUE(pane_is(pane, max - 40)) << width_of(pane);
  ASSERT_TRUE(keys("Home"));
  EXPECT_EQ(DetailsPane::user_width(pane), std::nullopt);
  EXPECT_TRUE(pane_is(pane, start)) << width_of(pane) << " from " << start;
  EXPECT_TRUE(unstored("detailsPaneWidth"));
  EXPECT_TRUE(gtk_widget_has_focus(edge));
}

// A width dragged in one window is every window's: a window opened later takes it.
TEST_F(Dividers, ADraggedDetailsPaneWidthIsEveryWindows) {
  TwBrowserWindow* first = open_shown(details_pane_on);
  TwDetailsPane* chosen = BrowserWindow::of(first).parts().details_pane;
  const int start = width_of(chosen);
  ASSERT_TRUE(drag_across(GTK_WIDGET(DetailsPane::resizer(chosen)), -50));
  ASSERT_TRUE(stored("detailsPaneWidth", start + 50));
  TwBrowserWindow* second = open_shown(details_pane_on);
  TwDetailsPane* pane = BrowserWindow::of(second).parts().details_pane;
  EXPECT_TRUE(pane_is(pane, start + 50)) << "the second window's pane " << width_of(pane);
}

// A width dragged in one window reaches the windows already open once it is saved.
TEST_F(Dividers, ADraggedDetailsPaneWidthReachesTheOpenWindows) {
  TwBrowserWindow* first = open_shown(details_pane_on);
  TwDetailsPane* other = BrowserWindow::of(first).parts().details_pane;
  TwBrowserWindow* second = open_another();
  TwDetailsPane* chosen = BrowserWindow::of(second).parts().details_pane;
  const int start = width_of(chosen);
  ASSERT_EQ(width_of(other), start);
  ASSERT_TRUE(drag_across(GTK_WIDGET(DetailsPane::resizer(chosen)), -50));
  ASSERT_TRUE(stored("detailsPaneWidth", start + 50));
  EXPECT_TRUE(pane_is(other, start + 50)) << "the first window's pane " << width_of(other);
}

// A width that could not be saved stays in its window, which says so; a width saved later in
// another window still reaches it.
TEST_F(Dividers, AfterAFailedWidthSaveTheNextStoredWidthIsTaken) {
  TwBrowserWindow* first = open_shown(details_pane_on);
  TwDetailsPane* kept = BrowserWindow::of(first).parts().details_pane;
  const int start = width_of(kept);
  TwBrowserWindow* second = open_another();
  BrowserWindow& failing = BrowserWindow::of(second);
  TwDetailsPane* pane = failing.parts().details_pane;
  // The settings file is swapped in by a rename, which a non-empty folder in its place refuses.
  const std::filesystem::path file = folder_ / "settings.json";
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "in-the-way");
  const std::size_t toasts = failing.toasts().size();
  ASSERT_TRUE(drag_across(GTK_WIDGET(DetailsPane::resizer(pane)), -50));
  ASSERT_TRUE(wait_until([&] { return failing.toasts().size() > toasts; })) << "no toast";
  EXPECT_TRUE(failing.last_toast().starts_with("Changed for this window, but could not be saved: ")) << failing.last_toast();
  EXPECT_TRUE(pane_is(pane, start + 50)) << width_of(pane);
  EXPECT_EQ(width_of(kept), start) << "an unsaved width went to another window";
  std::filesystem::remove_all(file);

  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(first))));
  settle();
  ASSERT_TRUE(focus(GTK_WIDGET(DetailsPane::resizer(kept)))) << "the first window's edge cannot take the focus";
  ASSERT_TRUE(keys("shift+Left shift+Left"));
  ASSERT_TRUE(stored("detailsPaneWidth", start + 80));
  EXPECT_TRUE(pane_is(pane, start + 80)) << "the window whose save failed " << width_of(pane);
}

// The divider under the pane's preview: a drag down makes the preview taller and is stored at
// its end, a double click gives the height back to the pane, and the focused divider takes keys.
TEST_F(Dividers, ThePreviewDividerDragsAndTakesKeys) {
  TwBrowserWindow* window = open_shown(details_pane_on);
  TwDetailsPane* pane = BrowserWindow::of(window).parts().details_pane;
  GtkWidget* divider = GTK_WIDGET(DetailsPane::parts(pane).preview_handle);
  ASSERT_TRUE(gtk_widget_get_mapped(divider));
  const int start = DetailsPane::current_preview_height(pane);
  const int bound = preview_height_limit(gtk_widget_get_height(GTK_WIDGET(pane)));
  ASSERT_GT(bound, start + 60);
  const auto area_is = [&](int height) {
    return wait_until([&] {
      return gtk_widget_get_height(GTK_WIDGET(DetailsPane::parts(pane).preview_room)) >= height &&
             DetailsPane::current_preview_height(pane) == height;
    });
  };

  ASSERT_TRUE(drag(divider, gtk_widget_get_width(divider) / 2.0, gtk_widget_get_height(divider) / 2.0, 0, 60));
  EXPECT_EQ(DetailsPane::chosen_height(pane), start + 60);
  EXPECT_TRUE(area_is(start + 60)) << DetailsPane::current_preview_height(pane);
  EXPECT_TRUE(stored("detailsPreviewHeight", start + 60));
  const auto middle = on_screen(divider, gtk_widget_get_width(divider) / 2.0, gtk_widget_get_height(divider) / 2.0);
  ASSERT_TRUE(move_to(middle));
  ASSERT_TRUE(testing::xdotool("click --repeat 2 --delay 80 1"));
  settle();
  EXPECT_EQ(DetailsPane::chosen_height(pane), std::nullopt);
  EXPECT_TRUE(unstored("detailsPreviewHeight"));

  ASSERT_TRUE(focus(divider)) << "the preview divider cannot take the focus";
  struct Key {
    const char* keys;
    std::optional<int> chosen;
  } steps[] = {{"End", bound}, {"Up", bound - 10}, {"shift+Up", bound - 50}, {"Down", bound - 40}, {"Home", std::nullopt}};
  for (const Key& k : steps) {
    ASSERT_TRUE(keys(k.keys));
    EXPECT_EQ(DetailsPane::chosen_height(pane), k.chosen) << k.keys;
  }
  ASSERT_TRUE(keys("End shift+Up"));
  EXPECT_TRUE(stored("detailsPreviewHeight", bound - 40));
  EXPECT_TRUE(area_is(bound - 40));
}

// A press anywhere on the divider's drawn line, or on the rest of its handle, starts the drag.
TEST_F(Dividers, TheSidebarDividerTakesAPressOnItsDrawnLine) {
  TwBrowserWindow* window = open_shown();
  GtkPaned* workspace = BrowserWindow::of(window).parts().workspace;
  GtkWidget* handle = paned_handle_widget(workspace);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(gtk_widget_get_mapped(handle));
  // Where the line is drawn: the sidebar's edge, the handle's first pixel column.
  const graphene_point_t first_column = GRAPHENE_POINT_INIT(0.5f, 0.f);
  graphene_point_t line{};
  ASSERT_TRUE(gtk_widget_compute_point(handle, GTK_WIDGET(workspace), &first_column, &line));
  ASSERT_NEAR(line.x, gtk_paned_get_position(workspace) + 0.5, 1.0);
  for (const double x : {0.5, gtk_widget_get_width(handle) - 0.5}) {
    SCOPED_TRACE(x);
    const int first = gtk_paned_get_position(workspace);
    // The pointer comes from the sidebar, as a person's does.
    ASSERT_TRUE(move_to(on_screen(handle, -30, gtk_widget_get_height(handle) / 2.0)));
    settle(60);
    ASSERT_TRUE(drag(handle, x, gtk_widget_get_height(handle) / 2.0, 40, 0));
    EXPECT_TRUE(wait_until([&] { return gtk_paned_get_position(workspace) == first + 40; }))
        << gtk_paned_get_position(workspace) << " from " << first;
  }
}

// Both handles of the pane show the stylesheet's focus mark while a person has tabbed to them,
// and drop it when the focus moves on.
TEST_F(Dividers, TheDetailsPaneHandlesMarkTheirKeyboardFocus) {
  TwBrowserWindow* window = open_shown(details_pane_on);
  TwDetailsPane* pane = BrowserWindow::of(window).parts().details_pane;
  const std::pair<const char*, GtkWidget*> handles[] = {
      {"width edge", GTK_WIDGET(DetailsPane::resizer(pane))},
      {"preview divider", GTK_WIDGET(DetailsPane::parts(pane).preview_handle)},
  };
  for (const auto& [what, handle] : handles) EXPECT_FALSE(gtk_widget_has_css_class(handle, "keyboard-focus")) << what;
  for (const auto& [what, handle] : handles) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(focus(handle));
    EXPECT_TRUE(gtk_widget_has_css_class(handle, "keyboard-focus"));
    ASSERT_TRUE(keys("Tab"));
    ASSERT_FALSE(gtk_widget_has_focus(handle));
    EXPECT_FALSE(gtk_widget_has_css_class(handle, "keyboard-focus"));
  }
}

// A stored preview height is held to the pane's limits as any chosen one: a short pane (under
// 276 px) shows a preview of 96 px, a tall one no more than 640 px.
TEST_F(Dividers, AStoredPreviewHeightKeepsToThePanesLimits) {
  const struct {
    int window_height, stored;
    bool short_pane;
  } cases[] = {{440, 300, true}, {1060, 900, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window_height);
    TwBrowserWindow* window = open_shown(
        [&](Preferences& prefs) {
          prefs.show_details_pane = true;
          prefs.details_preview_height = c.stored;
        },
        1320, c.window_height);
    TwDetailsPane* pane = BrowserWindow::of(window).parts().details_pane;
    GtkWidget* area = GTK_WIDGET(DetailsPane::parts(pane).preview_area);
    const int pane_height = gtk_widget_get_height(GTK_WIDGET(pane));
    if (c.short_pane) {
      ASSERT_LT(pane_height, 276);
      ASSERT_GT(pane_height, 96);
    } else {
      ASSERT_GT(pane_height - 180, 640);
    }
    const int expected = c.short_pane ? 96 : 640;
    EXPECT_TRUE(wait_until([&] { return gtk_widget_get_height(area) == expected; }))
        << gtk_widget_get_height(area) << " in a pane " << pane_height << " high";
    EXPECT_EQ(DetailsPane::chosen_height(pane), c.stored) << "the stored height itself is kept";
    gtk_window_destroy(GTK_WINDOW(window));
    settle();
  }
}

// The sidebar divider: a drag moves it and stores the width once the button goes up, a double
// click on it puts back the default width, and its focused keyboard face moves it with the
// arrows and Home.
TEST_F(Dividers, TheSidebarDividerDragsDoubleClicksAndTakesKeys) {
  TwBrowserWindow* window = open_shown();
  BrowserWindow& w = BrowserWindow::of(window);
  GtkPaned* workspace = w.parts().workspace;
  GtkWidget* handle = paned_handle_widget(workspace);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(gtk_widget_get_mapped(handle));
  const int first = gtk_paned_get_position(workspace);
  const auto at = [&](int position) { return wait_until([&] { return gtk_paned_get_position(workspace) == position; }); };

  ASSERT_TRUE(drag_across(handle, 60));
  EXPECT_TRUE(at(first + 60)) << gtk_paned_get_position(workspace) << " from " << first;
  EXPECT_TRUE(stored("sidebarWidth", first + 60));
  // Not below the least width, whatever the drag.
  ASSERT_TRUE(drag_across(handle, -(first + 60)));
  EXPECT_TRUE(stored("sidebarWidth", gtk_paned_get_position(workspace)));
  EXPECT_GE(gtk_paned_get_position(workspace), kSidebarMinimumWidth - 1);
  ASSERT_TRUE(move_to(on_screen(handle, gtk_widget_get_width(handle) / 2.0, gtk_widget_get_height(handle) / 2.0)));
  ASSERT_TRUE(testing::xdotool("click --repeat 2 --delay 80 1"));
  EXPECT_TRUE(at(first)) << gtk_paned_get_position(workspace);
  EXPECT_TRUE(stored("sidebarWidth", first));

  GtkWidget* face = GTK_WIDGET(w.parts().sidebar_resizer);
  ASSERT_TRUE(focus(face)) << "the sidebar divider's keyboard face cannot take the focus";
  EXPECT_TRUE(gtk_widget_has_css_class(handle, "keyboard-focus"));
  ASSERT_TRUE(keys("shift+Right Right"));
  EXPECT_TRUE(at(first + 50)) << gtk_paned_get_position(workspace);
  EXPECT_TRUE(stored("sidebarWidth", first + 50));
  ASSERT_TRUE(keys("Left"));
  EXPECT_TRUE(at(first + 40)) << gtk_paned_get_position(workspace);
  EXPECT_TRUE(stored("sidebarWidth", first + 40));
  // Home asks for the default width (the sidebar's own least width may show more of it).
  ASSERT_TRUE(keys("Home"));
  EXPECT_TRUE(at(first)) << gtk_paned_get_position(workspace);
  EXPECT_TRUE(stored("sidebarWidth", default_sidebar_width(1.0)));
  ASSERT_TRUE(keys("a"));
  EXPECT_TRUE(at(first));
}

// The search box asks for no width of its own beyond the stylesheet's least one, 173 px: a narrow
// window gives it the divider's 180 px, a drag narrows it to 200 px, and a longer one down to
// 173 px and no further.
TEST_F(Dividers, TheSearchBoxTakesTheDividersWidthDownToTheStylesheetsLeast) {
  // The divider's width for the box: the row less the 8 px gap and the address bar.
  const auto box_width = [](BrowserWindow& w) {
    GtkPaned* search = w.parts().address_search;
    GtkWidget* handle = paned_handle_widget(search);
    return gtk_widget_get_width(GTK_WIDGET(search)) - std::max(gtk_widget_get_width(handle), 8) -
           gtk_paned_get_position(search);
  };
  TwBrowserWindow* narrow = open_shown({}, 852);
  BrowserWindow& n = BrowserWindow::of(narrow);
  EXPECT_TRUE(wait_until([&] { return box_width(n) == 180; })) << box_width(n);
  gtk_window_destroy(GTK_WINDOW(narrow));

  TwBrowserWindow* window = open_shown();
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* handle = paned_handle_widget(w.parts().address_search);
  ASSERT_NE(handle, nullptr);
  GtkWidget* box = GTK_WIDGET(w.parts().search_box);
  const int before = box_width(w);
  ASSERT_GT(before, 250);
  ASSERT_TRUE(drag_across(handle, before - 200));
  // The pointer lands within a pixel of where it was sent.
  EXPECT_TRUE(wait_until([&] { return std::abs(box_width(w) - 200) <= 1; })) << box_width(w);
  ASSERT_TRUE(drag_across(handle, 100));
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_width(box) == 173; })) << gtk_widget_get_width(box);
}

// The divider between the address bar and the search box: a drag to the left widens the search
// box, and the width is stored once, a little after the last move.
TEST_F(Dividers, TheSearchDividerDragsAndStoresTheSearchBoxWidth) {
  TwBrowserWindow* window = open_shown();
  GtkPaned* search = BrowserWindow::of(window).parts().address_search;
  GtkWidget* handle = paned_handle_widget(search);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(gtk_widget_get_mapped(handle));
  const int total = gtk_widget_get_width(GTK_WIDGET(search));
  const auto box_width = [&] { return total - std::max(gtk_widget_get_width(handle), 8) - gtk_paned_get_position(search); };
  const int before = box_width();
  ASSERT_TRUE(drag_across(handle, -40));
  EXPECT_EQ(box_width(), before + 40);
  EXPECT_TRUE(stored("searchBoxWidth", before + 40));
  ASSERT_TRUE(drag_across(handle, 25));
  EXPECT_TRUE(stored("searchBoxWidth", before + 15));
}

// The search divider taken with the keys: F8 from the search box gives the keyboard to the
// divider, the arrows move it, and the width is stored once it rests, as after a drag.
TEST_F(Dividers, TheSearchDividerMovedWithKeysStoresTheSearchBoxWidth) {
  TwBrowserWindow* window = open_shown();
  BrowserWindow& w = BrowserWindow::of(window);
  GtkPaned* search = w.parts().address_search;
  GtkWidget* handle = paned_handle_widget(search);
  ASSERT_NE(handle, nullptr);
  const int total = gtk_widget_get_width(GTK_WIDGET(search));
  const auto box_width = [&] { return total - std::max(gtk_widget_get_width(handle), 8) - gtk_paned_get_position(search); };
  const int before = box_width();
  // Real Tab presses into the search box's text.
  GtkWidget* box = GTK_WIDGET(w.parts().search_box);
  const auto in_box = [&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    return focus != nullptr && (focus == box || gtk_widget_is_ancestor(focus, box));
  };
  for (int i = 0; i < 120 && !in_box(); ++i) {
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Tab"));
    settle(25);
  }
  ASSERT_TRUE(in_box()) << "Tab never reaches the search box";
  ASSERT_TRUE(keys("F8"));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(search)); })) << "F8 does not take the divider";
  ASSERT_TRUE(keys("ctrl+Left"));
  ASSERT_TRUE(wait_until([&] { return box_width() > before; })) << box_width() << " from " << before;
  const int moved = box_width();
  EXPECT_TRUE(stored("searchBoxWidth", moved));
  ASSERT_TRUE(keys("Right"));
  ASSERT_TRUE(wait_until([&] { return box_width() < moved; })) << box_width() << " from " << moved;
  EXPECT_TRUE(stored("searchBoxWidth", box_width()));
}

// A divider moved away and back before it rests stores nothing: the width counts only once the
// save's wait has passed with the divider still.
TEST_F(Dividers, TheSearchDividerMovedAwayAndBackStoresNothing) {
  TwBrowserWindow* window = open_shown();
  GtkPaned* search = BrowserWindow::of(window).parts().address_search;
  GtkWidget* handle = paned_handle_widget(search);
  ASSERT_NE(handle, nullptr);
  const int position = gtk_paned_get_position(search);
  const auto from = on_screen(handle, gtk_widget_get_width(handle) / 2.0, gtk_widget_get_height(handle) / 2.0);
  ASSERT_TRUE(move_to(from));
  settle(60);
  ASSERT_TRUE(testing::xdotool("mousedown 1"));
  settle(40);
  ASSERT_TRUE(move_to({from.first - 40, from.second}));
  settle(60);
  EXPECT_NE(gtk_paned_get_position(search), position) << "the divider moved";
  ASSERT_TRUE(move_to(from));
  settle(60);
  ASSERT_TRUE(testing::xdotool("mouseup 1"));
  EXPECT_EQ(gtk_paned_get_position(search), position);
  settle(900);
  EXPECT_FALSE(preferences().contains("searchBoxWidth")) << preferences().dump();
}

}  // namespace
}  // namespace tw
