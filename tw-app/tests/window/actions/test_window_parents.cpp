// The program's own windows open over the window that asked for them: each has it as its
// transient parent, so that the window manager places it there rather than at the screen's corner.
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <format>
#include <functional>
#include <optional>

#include "tw-app/disk_usage/window.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/support/window_manager.hpp"
#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"

namespace tw {
namespace {

// The last shown toplevel window that passes `is`.
GtkWindow* shown_toplevel(const std::function<bool(GtkWindow*)>& is) {
  GtkWindow* found = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    // The list model hands out a new reference for each item, given back at the end of the round.
    // The pointer returned is therefore borrowed, and the caller must not unref it.
    auto* w = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    // The walk goes on after a match, so a later match replaces an earlier one, and the predicate
    // is called for every visible toplevel. The test below relies on that to collect titles.
    if (gtk_widget_get_visible(GTK_WIDGET(w)) && is(w)) found = w;
    g_object_unref(w);
  }
  return found;
}

// The window's place on the screen as X has it, once the window manager has mapped it.
std::optional<GdkRectangle> screen_rect(GtkWindow* window) {
  if (!gtk_widget_get_mapped(GTK_WIDGET(window))) return std::nullopt;
  const std::string command = "xdotool getwindowgeometry --shell " + testing::window_xid(GTK_WIDGET(window));
  gchar* out = nullptr;
  int status = 0;
  // A command that can't be started or exits with an error gives no rectangle, which the polling
  // caller takes as not placed yet. The output is freed on this path too; g_free accepts null.
  if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr) || status != 0) {
    g_free(out);
    return std::nullopt;
  }
  GdkRectangle r{};
  for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
    const char* at = std::strstr(out, key);
    // The output has one KEY=value pair to a line, and atoi stops at the line's end. From "X=350"
    // the text after the key gives 350; a key that is missing gives -1.
    const int value = at != nullptr ? std::atoi(at + std::strlen(key)) : -1;
    if (key[0] == 'X') r.x = value;
    else if (key[0] == 'Y') r.y = value;
    else if (key[0] == 'W') r.width = value;
    else r.height = value;
  }
  g_free(out);
  return r;
}

bool title_starts(GtkWindow* w, std::string_view start) {
  const char* title = gtk_window_get_title(w);
  return title != nullptr && std::string_view(title).starts_with(start);
}

// Each window opened by its own road: Properties, the Permissions editor over Properties, and the
// disk usage window. (The progress window stays transient only for a picker window.)
TEST_F(FileActions, EachOwnWindowOpensOverTheWindowThatAskedForIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TW_NEED_WINDOW_MANAGER(wm);
  const fs::path src = folder_ / "src";
  fs::create_directories(src);
  std::ofstream(src / "b.txt") << "beta";
  TwBrowserWindow* window = open_at(src, [](Preferences& p) { p.disk_usage_analyzer = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  // Shared by the first two cases through capture by reference: the first fills it in, the second
  // opens its editor from it, names it as the parent and destroys it at the end. The order of the
  // cases must stay as it is.
  GtkWindow* properties = nullptr;

  struct Case {
    const char* what;
    std::function<GtkWindow*()> open;
    std::function<GtkWindow*()> parent;
    std::function<void()> close;
  } cases[] = {
      {"Properties",
       [&]() -> GtkWindow* {
         // EXPECT and not ASSERT, since a fatal assertion returns void and can't stand in a lambda
         // that returns a window.
         EXPECT_EQ(w.navigate_to(uri_of(src)), std::nullopt);
         select(show_files(window, {src / "b.txt"}), {0});
         activate(window, "properties");
         // The result of the wait is not checked here: after a timeout the loop below reports a
         // null window, together with the last toast and the open titles.
         wait_until([&] {
           return (properties = shown_toplevel([](GtkWindow* o) { return title_starts(o, "b Properties"); })) != nullptr &&
                  gtk_widget_get_mapped(GTK_WIDGET(properties));
         }, 5000);
         return properties;
       },
       [&] { return GTK_WINDOW(window); },
       [] {}},
      {"the Permissions editor",
       [&]() -> GtkWindow* {
         // Returning null hands the failure to the loop's assertion, which names the case through
         // its trace.
         if (properties == nullptr || !PropertiesWindow::select_tab(properties, PropertiesTab::Security)) return nullptr;
         GtkWidget* edit = nullptr;
         if (!wait_until([&] { return (edit = testing::button_labelled(GTK_WIDGET(properties), "_Edit...")) != nullptr; }, 5000))
           return nullptr;
         tw::testing::press(edit);
         GtkWindow* found = nullptr;
         wait_until([&] {
           return (found = shown_toplevel([](GtkWindow* o) { return title_starts(o, "Permissions for b.txt"); })) != nullptr;
         }, 5000);
         return found;
       },
       [&] { return properties; },
       [&] { gtk_window_destroy(properties); }},
      {"the disk usage window",
       [&]() -> GtkWindow* {
         activate(window, "analyze-disk-usage");
         GtkWindow* found = nullptr;
         wait_until([&] { return (found = shown_toplevel([](GtkWindow* o) { return TW_IS_DISK_USAGE_WINDOW(o); })) != nullptr; },
                    5000);
         return found;
       },
       [&] { return GTK_WINDOW(window); },
       [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GtkWindow* opened = c.open();
    std::string titles;
    // The predicate refuses every window, so nothing is found; the call only gathers the visible
    // titles for the failure message on the next line.
    shown_toplevel([&](GtkWindow* o) { titles += std::string(gtk_window_get_title(o) ? gtk_window_get_title(o) : "-") + "|"; return false; });
    ASSERT_NE(opened, nullptr) << w.last_toast() << titles;
    // The parent is asked for only after opening, as Properties doesn't exist until its own case
    // has run.
    EXPECT_EQ(gtk_window_get_transient_for(opened), c.parent());
    // The window manager centres it on the window that asked.
    std::optional<GdkRectangle> placed, over;
    // Polled, because the window manager places a window some time after it is shown. The centre
    // of the opened window must fall inside the parent; exact centring isn't required. With a
    // parent of 900x600 at 500,300, a 400x300 window at 750,450 has its centre at 950,600 and
    // passes, while one at 0,0 has it at 200,150 and fails. Both rectangles live outside the
    // lambda so that the message can print the last ones read.
    EXPECT_TRUE(wait_until([&] {
      placed = screen_rect(opened);
      over = screen_rect(c.parent());
      if (!placed || !over) return false;
      const int x = placed->x + placed->width / 2, y = placed->y + placed->height / 2;
      return x >= over->x && x < over->x + over->width && y >= over->y && y < over->y + over->height;
    }, 3000)) << (placed ? std::format("{},{} {}x{}", placed->x, placed->y, placed->width, placed->height) : "unplaced")
               << " over " << (over ? std::format("{},{} {}x{}", over->x, over->y, over->width, over->height) : "unplaced");
    c.close();
  }
}

}  // namespace
}  // namespace tw
