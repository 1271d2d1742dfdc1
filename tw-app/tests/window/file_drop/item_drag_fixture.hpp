// Real drags through the X server (xdotool), for the tests of item drags and drops: another
// program with a drop target and a drag source (tw-drop-peer), and a fixture that drives the
// pointer and the keys while the main loop turns.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {

// Another program with a drop target (tw-drop-peer), and a drag source when asked, placed at a
// corner of the screen.
class DropPeer {
 public:
  // With `drag_list` its window is a drag source of the files listed there when a drag starts.
  DropPeer(const fs::path& log, const std::string& title, const fs::path& into = {}, const fs::path& drag_list = {})
      : log_(log), title_(title) {
    std::vector<std::string> args = {TW_DROP_PEER, "--title", title, "--log", log.string()};
    if (!into.empty()) args.insert(args.end(), {"--into", into.string()});
    if (!drag_list.empty()) args.insert(args.end(), {"--drag-list", drag_list.string()});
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

class ItemDragFixture : public FileActions {
 protected:
  // The pointer's roads are shared with the other drag tests.
  static bool drive(const std::string& script, const std::function<void()>& meanwhile = {}) {
    return testing::drive(script, meanwhile);
  }
  static std::string screen_point(GtkWidget* widget, double x, double y) { return testing::screen_point(widget, x, y); }
  static std::string cell_point(TwBrowserWindow* window, const std::string& item) {
    return testing::cell_point(window, item);
  }
  static std::string drag_script(const std::string& from, const std::string& to, int button, const std::string& keys,
                                 bool release_keys_early, int nudge = 4) {
    return testing::drag_script(from, to, button, keys, release_keys_early, nudge);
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
    return drive(std::format("mousemove {} sleep 0.3 click 1 sleep 0.3", popup_point(window, row)));
  }
  // The screen point of the middle of a widget in a menu of the window. The menu is a surface of
  // its own: its row is placed through the window it points into.
  static std::string popup_point(BrowserWindow& window, GtkWidget* row) {
    GtkWidget* toplevel = GTK_WIDGET(window.widget());
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(toplevel), &dx, &dy);
    const graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(row) / 2.0F, gtk_widget_get_height(row) / 2.0F);
    graphene_point_t at;
    if (!gtk_widget_compute_point(row, toplevel, &middle, &at)) return "0 0";
    return std::format("{} {}", int(at.x + dx), int(at.y + dy));
  }
  // The rows below a moved item move up: the next press waits until the view shows it gone.
  static void settle_after(TwBrowserWindow* window, const fs::path& item) {
    if (fs::exists(item)) return;
    EXPECT_TRUE(wait_until([&] { return cell_showing(GTK_WIDGET(window), uri_of(item), item_uri) == nullptr; }));
    wait_until([] { return false; }, 300);
  }
  // A new folder in the test's folder.
  fs::path made(const char* name) {
    fs::create_directories(folder_ / name);
    return folder_ / name;
  }
  static bool run(const std::string& shell) { return tool_output({"sh", "-c", shell}).has_value(); }
};

}  // namespace tw
