// Real drags of items out of a real window, with buttons and keys held through the X server:
// the actions another program is offered, and what a drop does on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/file_drop/action.hpp"
#include "tw-app/window/file_drop/drag_icon.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-core/archive/zip_location.hpp"

namespace tw {
namespace {

// Another program with a drop target (tw-drop-peer), placed at a corner of the screen.
class DropPeer {
 public:
  DropPeer(const fs::path& log, const std::string& title, const fs::path& into = {}) : log_(log), title_(title) {
    std::vector<std::string> args = {TW_DROP_PEER, "--title", title, "--log", log.string()};
    if (!into.empty()) args.insert(args.end(), {"--into", into.string()});
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    process_ = adopt(g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, nullptr));
  }
  ~DropPeer() {
    if (process_) g_subprocess_force_exit(process_.get());
  }
  // Waits until the peer's window is up, then moves it to the screen's lower right.
  bool ready() {
    if (!process_ || !wait_until([&] { return lines().size() > 0; }, 10000)) return false;
    if (!testing::xdotool(std::format("search --sync --name '^{}$' windowmove %1 1600 860", title_))) return false;
    wait_until([] { return false; }, 500);
    return true;
  }
  std::vector<std::string> lines() const {
    std::ifstream in(log_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The peer's window centre on the screen.
  static std::string point() { return "1720 940"; }

 private:
  fs::path log_;
  std::string title_;
  Ref<GSubprocess> process_;
};

class ItemDrags : public FileActions {
 protected:
  // Runs one xdotool script while the main loop turns (the drag needs it); true when it ran.
  static bool drive(const std::string& script, const std::function<void()>& meanwhile = {}) {
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(("xdotool " + script).c_str(), nullptr, &argv, nullptr)) return false;
    Ref<GSubprocess> process = adopt(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr));
    g_strfreev(argv);
    if (!process) return false;
    bool done = false;
    g_subprocess_wait_async(process.get(), nullptr,
                            [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; }, &done);
    return wait_until([&] {
      if (meanwhile) meanwhile();
      return done;
    }, 30000) && g_subprocess_get_successful(process.get());
  }
  // The screen point at (x, y) of the widget; negative values count from its far edges.
  static std::string screen_point(GtkWidget* widget, double x, double y) {
    GtkNative* native = gtk_widget_get_native(widget);
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    const graphene_point_t in = GRAPHENE_POINT_INIT(float(x < 0 ? gtk_widget_get_width(widget) + x : x),
                                                    float(y < 0 ? gtk_widget_get_height(widget) + y : y));
    graphene_point_t out;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out)) return "0 0";
    return std::format("{} {}", int(out.x + dx), int(out.y + dy));
  }
  // The pane that lists the folder.
  static TwFolderPane* pane_listing(BrowserWindow& window, const fs::path& folder) {
    for (TwFolderPane* pane : window.panes())
      if (FolderPane::of(pane).listed_address() == uri_of(folder)) return pane;
    return nullptr;
  }
  // Clicks the drop menu's row of that label as a person does, once the menu shows.
  static bool choose_in_drop_menu(BrowserWindow& window, const std::string& label) {
    GtkWidget* row = nullptr;
    const std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr && row == nullptr; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_LABEL(c) && label == gtk_label_get_text(GTK_LABEL(c)) && gtk_widget_get_mapped(c)) row = c;
        walk(c);
      }
    };
    const bool shown = wait_until([&] {
      TwMenuPopover* menu = drop_menu_popover(window);
      if (menu == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(menu))) return false;
      walk(GTK_WIDGET(menu));
      return row != nullptr && gtk_widget_get_width(row) > 0;
    }, 10000);
    if (!shown) return false;
    // The menu is a surface of its own: its row is placed through the window it points into.
    GtkWidget* toplevel = GTK_WIDGET(window.widget());
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(toplevel), &dx, &dy);
    const graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(row) / 2.0F, gtk_widget_get_height(row) / 2.0F);
    graphene_point_t at;
    if (!gtk_widget_compute_point(row, toplevel, &middle, &at)) return false;
    return drive(std::format("mousemove {} {} sleep 0.3 click 1 sleep 0.3", int(at.x + dx), int(at.y + dy)));
  }
  // The rows below a moved item move up: the next press waits until the view shows it gone.
  static void settle_after(TwBrowserWindow* window, const fs::path& item) {
    if (fs::exists(item)) return;
    EXPECT_TRUE(wait_until([&] { return cell_showing(GTK_WIDGET(window), uri_of(item), item_uri) == nullptr; }));
    wait_until([] { return false; }, 300);
  }
  static bool run(const std::string& shell) { return tool_output({"sh", "-c", shell}).has_value(); }
  // The screen point on the item's cell in the window.
  static std::string cell_point(TwBrowserWindow* window, const std::string& item) {
    GtkWidget* cell = nullptr;
    EXPECT_TRUE(wait_until([&] {
      cell = GTK_WIDGET(cell_showing(GTK_WIDGET(window), item, item_uri));
      return cell != nullptr && gtk_widget_get_width(cell) > 0;
    })) << item;
    if (cell == nullptr) return "0 0";
    // Near the start, on the icon and name: right of an unselected name is blank space.
    GtkNative* native = gtk_widget_get_native(cell);
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    const graphene_point_t in = GRAPHENE_POINT_INIT(std::min(20.0F, gtk_widget_get_width(cell) / 2.0F),
                                                    gtk_widget_get_height(cell) / 2.0F);
    graphene_point_t out;
    if (!gtk_widget_compute_point(cell, GTK_WIDGET(native), &in, &out)) return "0 0";
    return std::format("{} {}", int(out.x + dx), int(out.y + dy));
  }
  // A drag from `from` to the screen point `to`: `button` pressed, then `keys` held (xdotool key
  // names joined by "+") as the drag starts, so that the press itself selects the item alone;
  // the keys are let go once the drag runs when `release_keys_early`.
  static std::string drag_script(const std::string& from, const std::string& to, int button, const std::string& keys,
                                 bool release_keys_early) {
    const std::string down = keys.empty() ? "" : "keydown " + keys + " sleep 0.2 ";
    const std::string up = keys.empty() ? "" : "keyup " + keys + " sleep 0.2 ";
    return std::format(
        "mousemove {} sleep 0.3 mousedown {} sleep 0.2 {}mousemove_relative 12 12 sleep 0.2 mousemove_relative 12 12 "
        "sleep 0.4 {}mousemove {} sleep 0.4 mousemove_relative 4 4 sleep 0.6 mouseup {} sleep 0.3 {}",
        from, button, down, release_keys_early ? up : "", to, button, release_keys_early ? "" : up);
  }
};

// The keys are let go once the drag runs, so that the list is the one the drag started with.
TEST_F(ItemDrags, AnotherProgramIsOfferedTheActionsOfTheButtonAndKeys) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "here";
  fs::create_directories(here / "src");
  std::ofstream(here / "a.txt") << "a";
  std::ofstream(here / "src" / "m.txt") << "m";
  ASSERT_TRUE(run("cd '" + (here / "src").string() + "' && zip -q ../pack.zip m.txt"));
  TwBrowserWindow* window = open_at(here);
  gtk_window_present(GTK_WINDOW(window));
  DropPeer peer(folder_ / "peer.log", "tw-peer-actions");
  ASSERT_TRUE(peer.ready());
  struct Case {
    int button;
    const char* keys;
    const char* offered;
  };
  const Case files[] = {{1, "", "copy"},        {1, "shift", "copy,move"}, {1, "ctrl+shift", "copy,link"},
                        {1, "ctrl", "copy"},    {1, "alt", "copy"},        {3, "", "copy,ask"},
                        {3, "shift", "copy,ask"}};
  const Case members[] = {{1, "", "copy"}, {1, "shift", "copy,move"}, {1, "ctrl+shift", "copy"}, {3, "", "copy"}};
  const auto offered = [&](const std::string& item, const Case& c) {
    const std::size_t before = peer.lines().size();
    EXPECT_TRUE(drive(drag_script(cell_point(window, item), DropPeer::point(), c.button, c.keys, true)));
    EXPECT_TRUE(wait_until([&] { return peer.lines().size() > before + 2; }, 5000));
    const auto lines = peer.lines();
    for (std::size_t i = before; i < lines.size(); ++i)
      if (lines[i].starts_with("listed ")) return lines[i];
    return std::string("no drag reached the peer");
  };
  for (const Case& c : files)
    EXPECT_EQ(offered(uri_of(here / "a.txt"), c), std::string("listed ") + c.offered)
        << "button " << c.button << " with " << c.keys;
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string inside = collapse_slashes(ZipLocation{uri_of(here / "pack.zip"), ""});
  ASSERT_EQ(w.navigate_to(inside), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return w.current_location() == inside; }));
  const std::string member = inside + "m.txt";
  for (const Case& c : members)
    EXPECT_EQ(offered(member, c), std::string("listed ") + c.offered)
        << "a member, button " << c.button << " with " << c.keys;
}


}  // namespace
}  // namespace tw
