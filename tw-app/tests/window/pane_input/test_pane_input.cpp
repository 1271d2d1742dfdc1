// The items views of a real window under real input: double clicks with modifiers, presses on
// empty space, the rubber band, type-to-select, single-click mode and slow-click rename, and
// the pane commands on the selection. Pointer and keys go through the X server (xdotool).
#include <fstream>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/folder_view/grid/grouped.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/settings_store/shortcut_settings.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/file_drop/drag_icon.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/file_drop/program_probe.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/quiet_tooltips.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-core/archive/copy_out/copy_out.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/tests/support/build_root.hpp"

// GTK's X11 backend names a surface's window; its header drags all of Xlib's macros in.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw {
namespace {

namespace fs = std::filesystem;

void settle(int ms) {
  testing::wait_for([] { return false; }, ms);
}

class PaneInput : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    root_ = folder_ / "items";
    fs::create_directories(root_);
  }
  // A presented, focused window listing `root_` in the details view.
  TwBrowserWindow* open(const std::function<void(Preferences&)>& prefs = {}) {
    AppContext& context = build(prefs);
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
    BrowserWindow& w = BrowserWindow::of(window);
    EXPECT_EQ(w.navigate_to(uri_of(root_)), std::nullopt);
    const guint count = guint(
        std::ranges::count_if(fs::directory_iterator(root_), [](const fs::directory_entry& e) {
          return !e.path().filename().string().starts_with(".");  // hidden items are not listed
        }));
    EXPECT_TRUE(wait_until([&] {
      return pane(window).listed_address() == uri_of(root_) && pane(window).item_count() == count;
    }));
    EXPECT_TRUE(xdotool(window, "windowfocus --sync"));
    settle(300);
    return window;
  }
  FolderPane& pane(TwBrowserWindow* window) {
    return FolderPane::of(BrowserWindow::of(window).parts().folder_pane);
  }
  guint position_of(TwBrowserWindow* window, const std::string& name) {
    for (guint i = 0; i < pane(window).item_count(); ++i)
      if (pane(window).entry_at(i)->name == name) return i;
    ADD_FAILURE() << name;
    return 0;
  }
  std::vector<std::string> selected_names(TwBrowserWindow* window) {
    std::vector<std::string> out;
    for (guint p : pane(window).selected_positions()) out.push_back(pane(window).entry_at(p)->name);
    return out;
  }
  static std::string xid(TwBrowserWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return std::to_string(gdk_x11_surface_get_xid(surface));
  }
  static bool xdotool(TwBrowserWindow* window, const std::string& command) {
    std::string text = command;
    for (std::size_t at = text.find("%w"); at != std::string::npos; at = text.find("%w"))
      text.replace(at, 2, xid(window));
    if (text.starts_with("windowfocus")) text += " " + xid(window);
    return testing::xdotool(text);
  }
  // A drag needs the main loop while it runs: xdotool goes on in a process of its own.
  static bool xdotool_async(TwBrowserWindow* window, const std::string& command) {
    std::string text = command;
    for (std::size_t at = text.find("%w"); at != std::string::npos; at = text.find("%w")) text.replace(at, 2, xid(window));
    return testing::xdotool_while_looping(text);
  }
  // Where the pointer lies on a name's text (its label expands past the text).
  std::string on_name(TwBrowserWindow* window, const std::string& name) {
    GtkWidget* label = name_of(window, name);
    int ox = 0, oy = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &ox, &oy);
    const auto [x, y] = surface_point(window, label, ox + 6, gtk_widget_get_height(label) / 2.0, false);
    return std::to_string(x) + " " + std::to_string(y);
  }
  // The drag that the items view's drag source runs now, if any.
  GdkDrag* items_drag(TwBrowserWindow* window) {
    GtkWidget* view = pane(window).items_view();
    GListModel* controllers = view != nullptr ? gtk_widget_observe_controllers(view) : nullptr;
    GdkDrag* drag = nullptr;
    for (guint i = 0; controllers != nullptr && i < g_list_model_get_n_items(controllers); ++i) {
      Ref<GtkEventController> c = adopt(GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i)));
      if (GTK_IS_DRAG_SOURCE(c.get()) && gtk_drag_source_get_drag(GTK_DRAG_SOURCE(c.get())) != nullptr)
        drag = gtk_drag_source_get_drag(GTK_DRAG_SOURCE(c.get()));
    }
    if (controllers != nullptr) g_object_unref(controllers);
    return drag;
  }
  // Drags the item to the screen point and lets go only once the target under it has taken
  // the drag: each step waits for what the one before did, however slow the machine is.
  // Presses on the name and moves until the items view's drag has begun.
  bool begin_drag(TwBrowserWindow* window, const std::string& name) {
    // A loaded machine may lay the row out again under the pointer, or take the press for
    // something else: then the button goes up and the drag starts again from where the name is now.
    // That press and release is a click, which leaves only the pressed item selected: the
    // selection is put back before the next press.
    const std::vector<std::string> selected = pane(window).selected_uris();
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (attempt > 0) {
        gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(window)));
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        pane(window).select_uris(selected);
      }
      if (!xdotool_async(window, "mousemove --window %w " + on_name(window, name) +
                                     " sleep 0.2 mousedown 1 sleep 0.2 mousemove_relative 15 15 sleep 0.1"
                                     " mousemove_relative 5 5"))
        return false;
      if (wait_until([&] { return items_drag(window) != nullptr; }, 4000)) return true;
      (void)xdotool_async(window, "mouseup 1");
    }
    ADD_FAILURE() << "the drag did not begin";
    return false;
  }
  // Moves the live drag to the target and on by a pixel now and then (every motion asks the
  // target again) until `done` holds.
  bool hover_until(TwBrowserWindow* window, const std::string& move_to_target, const std::function<bool()>& done) {
    gint64 nudged = 0;
    const bool reached = wait_until(
        [&] {
          if (items_drag(window) == nullptr) return false;
          if (nudged != 0 && done()) return true;
          if (g_get_monotonic_time() - nudged > 300'000) {
            (void)xdotool_async(window, move_to_target + " mousemove_relative 1 0");
            nudged = g_get_monotonic_time();
          }
          return false;
        },
        20000);
    if (!reached) ADD_FAILURE() << "the drag never got there: " << move_to_target;
    return reached;
  }
  bool drag_item_to(TwBrowserWindow* window, const std::string& name, const std::string& move_to_target,
                    const std::function<bool()>& ready = {}) {
    if (!begin_drag(window, name)) return false;
    const bool taken = hover_until(window, move_to_target, [&] {
      GdkDrag* drag = items_drag(window);
      return drag != nullptr && gdk_drag_get_selected_action(drag) != 0 && (!ready || ready());
    });
    return xdotool_async(window, "mouseup 1") && taken;
  }
  // The point of a widget (its centre, moved by dx/dy) in the window's surface.
  static std::pair<int, int> surface_point(TwBrowserWindow* window, GtkWidget* widget, double dx,
                                           double dy, bool centre = true) {
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(window), &bounds));
    double tx = 0, ty = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
    const double x = bounds.origin.x + (centre ? bounds.size.width / 2 : 0) + dx + tx;
    const double y = bounds.origin.y + (centre ? bounds.size.height / 2 : 0) + dy + ty;
    return {int(x), int(y)};
  }
  bool move_to(TwBrowserWindow* window, GtkWidget* widget, double dx = 0, double dy = 0,
               bool centre = true) {
    const auto [x, y] = surface_point(window, widget, dx, dy, centre);
    return xdotool(window, "mousemove --window %w " + std::to_string(x) + " " + std::to_string(y));
  }
  // Onto the name's text (right of it, a row is background for the band).
  bool move_to_name(TwBrowserWindow* window, const std::string& name) {
    GtkWidget* label = name_of(window, name);
    if (label == nullptr) return false;
    int ox = 0, oy = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &ox, &oy);
    return move_to(window, label, ox + 6, gtk_widget_get_height(label) / 2.0, false);
  }
  GtkWidget* name_of(TwBrowserWindow* window, const std::string& name) {
    std::shared_ptr<CellOwners> owners =
        FolderPaneWidget::cell_owners(BrowserWindow::of(window).parts().folder_pane);
    GtkWidget* cell = owners->cell_of_item(position_of(window, name), pane(window).items_view());
    EXPECT_NE(cell, nullptr) << name;
    return cell != nullptr ? GTK_WIDGET(file_cell::name_label(TW_FILE_CELL(cell))) : nullptr;
  }
  // Records the window actions that open places, with their addresses.
  std::vector<std::pair<std::string, std::string>>& record_opens(TwBrowserWindow* window) {
    BrowserWindow& w = BrowserWindow::of(window);
    for (WindowAction action :
         {WindowAction::OpenTab, WindowAction::OpenTabBackground, WindowAction::OpenWindow})
      connect(w.simple_action(action), "activate", [this](GSimpleAction* a, GVariant* parameter) {
        opens_.emplace_back(g_action_get_name(G_ACTION(a)),
                            parameter ? g_variant_get_string(parameter, nullptr) : "");
      }).release();
    return opens_;
  }
  fs::path install_recorder(const std::string& desktop_id, const std::string& mime) {
    const fs::path data = g_get_user_data_dir(), config = g_get_user_config_dir();
    const fs::path log = folder_ / (desktop_id + ".log");
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    const fs::path script = folder_ / (desktop_id + ".sh");
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(data / "applications" / desktop_id)
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
        << " %F\nMimeType=" << mime << ";\n";
    if (!mime.empty())
      std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                              << mime << "=" << desktop_id << "\n";
    return log;
  }
  static std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
  std::vector<std::pair<std::string, std::string>> opens_;
};

TEST(PaneInputRules, ModifiersAndSelectionDecideWhatOpens) {
  struct ModifierCase {
    GdkModifierType mods;
    ModifiedOpen open;
  } modifier_cases[] = {
      {GdkModifierType(0), ModifiedOpen::None},
      {GDK_CONTROL_MASK, ModifiedOpen::BackgroundTab},
      {GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), ModifiedOpen::Tab},
      {GDK_SHIFT_MASK, ModifiedOpen::Window},
      {GDK_ALT_MASK, ModifiedOpen::None},
  };
  for (const auto& c : modifier_cases) EXPECT_EQ(modified_open(c.mods), c.open) << int(c.mods);
  struct SelectionCase {
    std::vector<guint> selected;
    guint position;
    PositionOpen open;
  } selection_cases[] = {
      {{}, 4, PositionOpen::Item},
      {{4}, 4, PositionOpen::Item},
      {{2}, 4, PositionOpen::Nothing},  // a selection that does not hold it
      {{1, 4, 6}, 4, PositionOpen::Selection},
      {{1, 6}, 4, PositionOpen::Nothing},
  };
  for (const auto& c : selection_cases)
    EXPECT_EQ(position_open(c.selected, c.position), c.open) << c.position;
}

TEST(PaneInputRules, PositionAfterRemovalAndTerminalPlaces) {
  struct Case {
    std::vector<guint> selected;
    guint count;
    std::optional<guint> want;
  } cases[] = {
      {{1, 2}, 6, 3u},  // the item just after the last
      {{2, 5}, 6, 4u},  // the gap inside the selection
      {{4, 5}, 6, 3u},  // the nearest unselected above
      {{0, 1, 2}, 3, std::nullopt},
      {{}, 3, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(position_after_removal(c.selected, c.count), c.want);
  Entry folder = Entry::from_parts("file:///srv/docs", "docs", true, std::nullopt, false, 0);
  Entry one = Entry::from_parts("file:///srv/a.txt", "a.txt", false, 1, false, 0);
  Entry two = Entry::from_parts("file:///srv/b.txt", "b.txt", false, 1, false, 0);
  Entry recent = Entry::from_parts("recent:///x", "x.txt", false, 1, false, 0);
  recent.meta.recent_target = "file:///home/u/x.txt";
  EXPECT_EQ(terminal_addresses({folder, one, two, recent}),
            (std::vector<std::string>{"file:///srv/docs", "file:///srv", "file:///home/u"}));
}

TEST_F(PaneInput, DoubleClicksOpenFoldersByModifierAndFilesAsUsual) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(root_ / "alpha");
  std::ofstream(root_ / "note.txt") << "text\n";
  const fs::path log = install_recorder("tw-text-recorder.desktop", "text/plain");
  TwBrowserWindow* window = open();
  record_opens(window);
  // A file has no place to go: Ctrl is ignored and its application opens it.
  ASSERT_TRUE(move_to_name(window, "note.txt"));
  ASSERT_TRUE(xdotool(window, "keydown ctrl click --repeat 2 --delay 60 1 keyup ctrl"));
  EXPECT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }, 10000));
  EXPECT_TRUE(opens_.empty());
  const std::string alpha = uri_of(root_ / "alpha");
  struct Case {
    const char* key;
    const char* action;
  } cases[] = {
      {"ctrl", "open-tab-background"}, {"ctrl+shift", "open-tab"}, {"shift", "open-window"}};
  for (const Case& c : cases) {
    opens_.clear();
    ASSERT_TRUE(move_to_name(window, "alpha"));
    ASSERT_TRUE(xdotool(
        window, std::string("keydown ") + c.key + " click --repeat 2 --delay 60 1 keyup " + c.key));
    ASSERT_TRUE(wait_until([&] { return !opens_.empty(); }, 3000)) << c.key;
    EXPECT_EQ(opens_.front(), (std::pair<std::string, std::string>{c.action, alpha})) << c.key;
    // A new window is the last case; a tab may have moved this one: back to the folder.
    if (BrowserWindow::of(window).current_location() != uri_of(root_))
      BrowserWindow::of(window).navigate_to(uri_of(root_));
    ASSERT_TRUE(wait_until([&] {
      return pane(window).item_count() == 2 && pane(window).listed_address() == uri_of(root_);
    }));
    pane(window).select_uris({});
    settle(600);  // past the double-click time: the next clicks start afresh
  }
}

// Enter opens with the keys held with it: the Ctrl of an earlier click does not make it a tab.
TEST_F(PaneInput, EnterAfterACtrlClickOpensTheFolderInPlace) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(root_ / "alpha");
  std::ofstream(root_ / "note.txt") << "text\n";
  TwBrowserWindow* window = open();
  record_opens(window);
  ASSERT_TRUE(move_to_name(window, "note.txt"));
  ASSERT_TRUE(xdotool(window, "keydown ctrl click 1 keyup ctrl"));
  ASSERT_TRUE(wait_until([&] { return selected_names(window) == std::vector<std::string>{"note.txt"}; }, 2000));
  ASSERT_TRUE(xdotool(window, "key Home"));
  ASSERT_TRUE(wait_until([&] { return selected_names(window) == std::vector<std::string>{"alpha"}; }, 2000));
  ASSERT_TRUE(xdotool(window, "key Return"));
  EXPECT_TRUE(wait_until([&] { return BrowserWindow::of(window).current_location() == uri_of(root_ / "alpha"); }, 3000));
  settle(300);
  EXPECT_TRUE(opens_.empty()) << opens_.front().first;
}

// Backspace goes back while the user's keys for going back still hold it, also from an empty
// folder and with Shift or Caps Lock on; with it bound elsewhere it stays a key typed into the view.
TEST_F(PaneInput, BackspaceGoesBackWhileItIsTheKeyForBack) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(root_ / "alpha");
  fs::create_directories(root_ / "empty");
  std::ofstream(root_ / "alpha" / "inner.txt") << "text\n";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  struct Case {
    const char* folder;
    const char* keys;
    std::optional<std::vector<std::string>> back_keys;
    bool goes_back;
  } cases[] = {
      {"alpha", "BackSpace", std::nullopt, true},
      {"empty", "BackSpace", std::nullopt, true},
      {"alpha", "shift+BackSpace", std::nullopt, true},
      {"alpha", "Caps_Lock BackSpace Caps_Lock", std::nullopt, true},
      {"alpha", "BackSpace", std::vector<std::string>{"<Alt>Left"}, false},
  };
  for (const Case& c : cases) {
    if (c.back_keys) apply_custom_shortcuts(app_, true, {{"win.back", *c.back_keys}});
    const std::string inside = uri_of(root_ / c.folder);
    ASSERT_EQ(w.navigate_to(inside), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == inside; }));
    pane(window).focus_items();
    settle(300);
    ASSERT_TRUE(xdotool(window, std::string("key ") + c.keys));
    if (c.goes_back) {
      EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(root_); }, 3000)) << c.folder << " " << c.keys;
    } else {
      settle(500);
      EXPECT_EQ(w.current_location(), inside) << c.folder;
    }
    apply_custom_shortcuts(app_, false, {});
    ASSERT_EQ(w.navigate_to(uri_of(root_)), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == uri_of(root_); }));
  }
}

TEST_F(PaneInput, NothingOpensAroundAnItemDragAndOnlyTheSelectionOpensTogether) {
  std::ofstream(root_ / "note.txt") << "text\n";
  std::ofstream(root_ / "other.txt") << "text\n";
  std::ofstream(root_ / "third.txt") << "text\n";
  const fs::path log = install_recorder("tw-text-recorder.desktop", "text/plain");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TwFolderPane* p = w.parts().folder_pane;
  const guint note = position_of(window, "note.txt"), other = position_of(window, "other.txt");
  pending_item_drag(w) = PendingItemDrag{DragPayload{{pane(window).entry_at(note)->uri}, {}, {}, 0}, true, 7};
  begin_item_drag(w, nullptr);
  activate_pane_position(w, p, note);
  EXPECT_TRUE(click_suppressed(w));
  end_item_drag(w);
  activate_pane_position(w, p, note);
  settle(300);
  EXPECT_FALSE(fs::exists(log)) << "within 400 ms after the drag ended";
  ASSERT_TRUE(wait_until([&] { return !click_suppressed(w); }, 2000));

  // A selection without the position opens nothing; with it, all of it opens.
  pane(window).select_uris({pane(window).entry_at(other)->uri});
  activate_pane_position(w, p, note);
  settle(300);
  EXPECT_FALSE(fs::exists(log));
  pane(window).select_uris({pane(window).entry_at(other)->uri, pane(window).entry_at(note)->uri,
                            pane(window).entry_at(position_of(window, "third.txt"))->uri});
  activate_pane_position(w, p, note);
  EXPECT_TRUE(wait_until([&] { return std::ranges::count(read_all(log), '\n') == 3; }, 10000))
      << read_all(log);
}

TEST_F(PaneInput, ADraggedItemIsMarkedAndTooltipsStayQuietWhileTheDragLasts) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  GtkWidget* cell = gtk_widget_get_ancestor(name_of(window, "a.txt"), TW_TYPE_FILE_CELL);
  ASSERT_NE(cell, nullptr);
  const std::uint8_t item_drag = quiet_reason_bit(QuietReason::ItemDrag);
  auto quiet = [&] { return (QuietTooltips::reasons(GTK_WINDOW(window)) & item_drag) != 0; };
  ASSERT_TRUE(begin_drag(window, "a.txt"));
  EXPECT_TRUE(wait_until([&] { return gtk_widget_has_css_class(cell, "drag-source"); }, 10000))
      << "the dragged item is marked";
  EXPECT_TRUE(wait_until(quiet, 10000)) << "tooltips are quiet during the drag";
  ASSERT_TRUE(xdotool_async(window, "key Escape sleep 0.2 mouseup 1"));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_has_css_class(cell, "drag-source") && !quiet(); }, 10000))
      << "both end with the drag";
}

// Escape is the window's own: it cancels a live item drag (which then ends as any drag does)
// and is passed on when no drag runs; a cancelled drag moves nothing.
TEST_F(PaneInput, EscapeCancelsALiveItemDragAndIsPassedOnWithoutOne) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(root_ / "a.txt") << "a";
  fs::create_directories(root_ / "box");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  GtkWidget* cell = gtk_widget_get_ancestor(name_of(window, "a.txt"), TW_TYPE_FILE_CELL);
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(item_drag_escape(GDK_KEY_Escape)) << "no drag: the key goes on";
  ASSERT_TRUE(begin_drag(window, "a.txt"));
  ASSERT_TRUE(hover_until(window, "mousemove --window %w " + on_name(window, "box"),
                          [&] { return item_drag_under_way() && pending_item_drag(w).has_value(); }));
  EXPECT_FALSE(item_drag_escape(GDK_KEY_a)) << "only Escape cancels";
  EXPECT_TRUE(item_drag_under_way());
  EXPECT_TRUE(item_drag_escape(GDK_KEY_Escape));
  EXPECT_FALSE(item_drag_under_way()) << "the drag is let go at once";
  EXPECT_TRUE(wait_until([&] { return !pending_item_drag(w) && !gtk_widget_has_css_class(cell, "drag-source"); }, 10000))
      << "the cancelled drag ends";
  EXPECT_TRUE(dragged_uris().empty());
  EXPECT_TRUE(fs::exists(root_ / "a.txt"));
  EXPECT_FALSE(fs::exists(root_ / "box" / "a.txt"));
  ASSERT_TRUE(xdotool_async(window, "mouseup 1"));
}

// The icon of a real drag of two selected items: their count, and a hint that names the folder
// under the pointer, hidden over the folder they come from; the drop then moves them.
TEST_F(PaneInput, TheDragIconCountsTheItemsAndSaysWhereTheDropMovesThem) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(root_ / "a.txt") << "a";
  std::ofstream(root_ / "b.txt") << "b";
  fs::create_directories(root_ / "box");
  TwBrowserWindow* window = open();
  pane(window).select_uris({uri_of(root_ / "a.txt"), uri_of(root_ / "b.txt")});
  std::string count_text, hint_text;
  bool hint_shown = false;
  // Reads the live icon: its count badge and its hint row.
  auto read_icon = [&] {
    GtkWidget* row = drag_hint_row();
    if (row == nullptr) return false;
    GtkWidget* top = gtk_widget_get_first_child(gtk_widget_get_parent(row));
    GtkWidget* badge = top != nullptr ? gtk_widget_get_last_child(top) : nullptr;
    count_text = badge != nullptr && GTK_IS_LABEL(badge) ? gtk_label_get_text(GTK_LABEL(badge)) : "";
    hint_shown = gtk_widget_get_visible(row);
    hint_text = hint_shown ? gtk_label_get_text(drag_hint_label()) : "";
    return true;
  };
  const std::string to_box = "mousemove --window %w " + on_name(window, "box");
  ASSERT_TRUE(begin_drag(window, "a.txt"));
  ASSERT_TRUE(hover_until(window, to_box, [&] { return read_icon() && hint_shown; })) << "the default action is known by now";
  EXPECT_EQ(count_text, "2");
  EXPECT_EQ(hint_text, "Move to box");
  EXPECT_EQ(dragged_uris().size(), 2u);
  // Over a file, a drop goes into the shown folder: the items are there already.
  EXPECT_TRUE(hover_until(window, "mousemove --window %w " + on_name(window, "b.txt"),
                          [&] { return read_icon() && !hint_shown; }))
      << hint_text;
  ASSERT_TRUE(hover_until(window, to_box, [&] { return read_icon() && hint_text == "Move to box"; }));
  ASSERT_TRUE(xdotool_async(window, "mouseup 1"));
  EXPECT_TRUE(wait_until([&] { return fs::exists(root_ / "box" / "a.txt") && fs::exists(root_ / "box" / "b.txt"); },
                         8000));
  EXPECT_FALSE(fs::exists(root_ / "a.txt"));
  EXPECT_TRUE(wait_until([&] { return drag_hint_row() == nullptr; }, 20000)) << "the icon goes with its drag";
}

// A file dragged onto an installed launcher starts it with the file's path, and the folder
// keeps the file.
TEST_F(PaneInput, ItemsDroppedOnALauncherStartItWithTheirPaths) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  GLibPtr<char> gio{g_find_program_in_path("gio")};
  if (!gio) TW_SKIP_UNLESS_IN_ROOT("gio is not installed");
  root_ = fs::path(g_get_user_data_dir()) / "applications";
  fs::create_directories(root_);
  const fs::path log = folder_ / "launched.log", recorder = folder_ / "record.sh";
  // The program is told nothing of a terminal we may have been started from.
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" \"screen=${GNOME_TERMINAL_SCREEN-none}\" "
                             "\"service=${GNOME_TERMINAL_SERVICE-none}\" >> '"
                          << log.string() << "'\n";
  fs::permissions(recorder, fs::perms::owner_all);
  g_setenv("GNOME_TERMINAL_SCREEN", "/org/gnome/Terminal/screen/1", TRUE);
  g_setenv("GNOME_TERMINAL_SERVICE", ":1.42", TRUE);
  std::ofstream(root_ / "recorder.desktop") << "[Desktop Entry]\nType=Application\nName=Recorder\nExec="
                                            << recorder.string() << " %F\n";
  std::ofstream(root_ / "a.txt") << "a";
  TwBrowserWindow* window = open();
  // The launcher takes the drop once its probe has answered.
  const std::string launcher = uri_of(root_ / "recorder.desktop");
  ASSERT_TRUE(drag_item_to(window, "a.txt", "mousemove --window %w " + on_name(window, "recorder.desktop"), [&] {
    const ProgramAnswer* answer = program_cache_answer(BrowserWindow::of(window), launcher);
    return answer != nullptr && std::holds_alternative<DropProgram>(*answer);
  }));
  EXPECT_TRUE(wait_until([&] { return read_all(log).find((root_ / "a.txt").string()) != std::string::npos; }, 10000))
      << read_all(log);
  EXPECT_NE(read_all(log).find("screen=none\nservice=none\n"), std::string::npos) << read_all(log);
  g_unsetenv("GNOME_TERMINAL_SCREEN");
  g_unsetenv("GNOME_TERMINAL_SERVICE");
  EXPECT_TRUE(fs::exists(root_ / "a.txt"));
  fs::remove_all(root_);
}

// Members dragged out of an archive folder onto the crumb of the folder that holds the archive
// arrive there as real files; the archive keeps them.
TEST_F(PaneInput, ArchiveMembersDraggedOutArriveAsRealFilesAndTheArchiveKeepsThem) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(root_ / "docs");
  std::ofstream(root_ / "m.txt") << "member";
  std::ofstream(root_ / "docs" / "x.txt") << "inside";
  const std::string make = "cd '" + root_.string() + "' && zip -qr a.zip m.txt docs && rm -r m.txt docs";
  ASSERT_EQ(std::system(make.c_str()), 0);
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string inside = collapse_slashes(ZipLocation{uri_of(root_ / "a.zip"), ""});
  ASSERT_EQ(w.navigate_to(inside), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).listed_address() == inside && pane(window).item_count() == 2; }));
  ASSERT_TRUE(wait_until([&] { return name_of(window, "m.txt") != nullptr; }));
  // The crumb that names the folder holding the archive.
  TwAddressBar* bar = w.parts().address_bar;
  GtkWidget* crumb = nullptr;
  ASSERT_TRUE(wait_until([&] {
    for (GtkWidget* button : AddressBar::crumb_buttons(bar)) {
      graphene_point_t centre = GRAPHENE_POINT_INIT(float(gtk_widget_get_width(button)) / 2,
                                                    float(gtk_widget_get_height(button)) / 2);
      graphene_point_t in_bar;
      if (gtk_widget_get_mapped(button) && gtk_widget_compute_point(button, GTK_WIDGET(bar), &centre, &in_bar) &&
          AddressBar::crumb_address_at(bar, in_bar.x, in_bar.y) == uri_of(root_))
        crumb = button;
    }
    return crumb != nullptr;
  }));
  const auto [cx, cy] = surface_point(window, crumb, 0, 0);
  const std::string on_crumb = std::to_string(cx) + " " + std::to_string(cy);
  ASSERT_TRUE(drag_item_to(window, "m.txt", "mousemove --window %w " + on_crumb));
  EXPECT_TRUE(wait_until([&] { return read_all(root_ / "m.txt") == "member"; }, 20000)) << w.last_toast();
  EXPECT_FALSE(fs::is_symlink(root_ / "m.txt"));
  gchar* listing = nullptr;
  ASSERT_TRUE(g_spawn_command_line_sync(("unzip -Z1 '" + (root_ / "a.zip").string() + "'").c_str(), &listing,
                                        nullptr, nullptr, nullptr));
  EXPECT_NE(std::string(listing != nullptr ? listing : "").find("m.txt"), std::string::npos)
      << "the archive keeps its member";
  g_free(listing);
}

// Another program that takes a drag of archive members gets the file list of real copies,
// made in the private copies folder when it asks for them.
TEST_F(PaneInput, AnotherProgramTakesDraggedArchiveMembersAsRealFiles) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(root_ / "m.txt") << "member";
  const std::string make = "cd '" + root_.string() + "' && zip -q a.zip m.txt && rm m.txt";
  ASSERT_EQ(std::system(make.c_str()), 0);
  int status = -1;
  if (!g_spawn_command_line_sync("python3 -c \"import gi; gi.require_version('Gtk', '4.0')\"", nullptr, nullptr,
                                 &status, nullptr) ||
      status != 0)
    TW_SKIP_UNLESS_IN_ROOT("GTK 4 for Python is not installed");
  // A program of its own: a window that takes file lists and writes what it got.
  const fs::path probe = folder_ / "probe.py", log = folder_ / "probe.log";
  std::ofstream(probe) << R"(import sys, gi
gi.require_version('Gtk', '4.0')
from gi.repository import Gtk, Gdk, GLib
log = open(sys.argv[1], 'a', buffering=1)
app = Gtk.Application(application_id='io.orvalend.DropProbe')
def dropped(target, value, x, y):
    log.write('drop\n')
    for f in value.get_files():
        with open(f.get_path()) as got:
            log.write(f.get_path() + '\t' + got.read() + '\n')
    return True
def entered(*args):
    log.write('enter\n')
    return Gdk.DragAction.COPY
def activate(app):
    w = Gtk.ApplicationWindow(application=app, title='Tidewell drop probe')
    w.set_default_size(300, 300)
    target = Gtk.DropTarget.new(Gdk.FileList, Gdk.DragAction.COPY)
    target.connect('drop', dropped)
    target.connect('enter', entered)
    w.add_controller(target)
    w.connect('map', lambda *a: log.write('ready\n'))
    w.present()
app.connect('activate', activate)
app.run([])
)";
  const std::string errors = (folder_ / "probe.err").string();
  const char* argv[] = {"sh", "-c", "exec python3 \"$0\" \"$1\" 2>\"$2\"", probe.c_str(), log.c_str(), errors.c_str(), nullptr};
  Ref<GSubprocess> program = adopt(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr));
  ASSERT_TRUE(program);
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  const std::string inside = collapse_slashes(ZipLocation{uri_of(root_ / "a.zip"), ""});
  ASSERT_EQ(w.navigate_to(inside), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 1 && name_of(window, "m.txt") != nullptr; }));
  ASSERT_TRUE(wait_until([&] { return read_all(log).starts_with("ready"); }, 20000));
  // Without a window manager the probe opens at the screen's corner, over this window: set it aside.
  ASSERT_TRUE(testing::xdotool("search --sync --name 'Tidewell drop probe' windowmove %@ 1200 100"));
  ASSERT_TRUE(drag_item_to(window, "m.txt", "mousemove 1350 250"));
  EXPECT_TRUE(wait_until([&] { return read_all(log).find("\tmember") != std::string::npos; }, 20000))
      << read_all(log) << w.last_toast() << read_all(errors);
  const std::string got = read_all(log);
  EXPECT_NE(got.find("\n" + zip_copies_dir() + "/copy-"), std::string::npos) << got;
  EXPECT_NE(got.find("/m.txt\tmember\n"), std::string::npos) << got;
  g_subprocess_force_exit(program.get());
  EXPECT_TRUE(g_subprocess_wait(program.get(), nullptr, nullptr));
}

TEST_F(PaneInput, AFolderThatTakesTheDropShowsItWhileItemsHoverOverIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(root_ / "a.txt") << "a";
  std::ofstream(root_ / "b.txt") << "b";
  fs::create_directories(root_ / "box");
  TwBrowserWindow* window = open();
  // The rows are looked up afresh each time: a loaded machine may bind them again.
  auto marked = [&](const char* name) {
    GtkWidget* row = enclosing_list_row(name_of(window, name));
    return row != nullptr && gtk_widget_has_css_class(row, "file-drop-active");
  };
  ASSERT_NE(enclosing_list_row(name_of(window, "box")), nullptr);
  const std::string to_box = "mousemove --window %w " + on_name(window, "box");
  ASSERT_TRUE(begin_drag(window, "a.txt"));
  EXPECT_TRUE(hover_until(window, to_box, [&] { return marked("box"); }));
  EXPECT_TRUE(hover_until(window, "mousemove --window %w " + on_name(window, "b.txt"), [&] { return !marked("box"); }))
      << "a file takes no drop into itself";
  EXPECT_FALSE(marked("b.txt"));
  EXPECT_TRUE(hover_until(window, to_box, [&] { return marked("box"); }));
  ASSERT_TRUE(xdotool_async(window, "key Escape sleep 0.2 mouseup 1"));
  EXPECT_TRUE(wait_until([&] { return !marked("box"); }, 20000)) << "the end of the drag lets the row go";
  EXPECT_TRUE(fs::exists(root_ / "a.txt")) << "nothing was dropped";
}

TEST_F(PaneInput, PressesOnEmptySpaceClearUnlessCtrlOrShiftAndTheBandSelects) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  GtkWidget* view = pane(window).items_view();
  ASSERT_TRUE(GTK_IS_COLUMN_VIEW(view));
  pane(window).select_uris({uri_of(root_ / "a.txt")});
  // Well below the last row: the view's background.
  const int below = gtk_widget_get_height(view) - 60;
  ASSERT_TRUE(move_to(window, view, 0, below, false));
  ASSERT_TRUE(xdotool(window, "mousemove_relative 200 0 keydown ctrl click 1 keyup ctrl"));
  settle(300);
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"a.txt"});
  // Away from the last press, so that this one is a press of its own, not the second of a double click.
  ASSERT_TRUE(xdotool(window, "mousemove_relative 40 0 click 1"));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_positions().empty(); }, 2000));

  // A band from the background up over the rows of b and c selects exactly them; a Ctrl band
  // over c and d then toggles c off and d on.
  GtkWidget* b = name_of(window, "b.txt");
  GtkWidget* d = name_of(window, "d.txt");
  const auto [bx, by] = surface_point(window, b, 0, 0);
  const auto [dx, dy] = surface_point(window, d, 0, 0);
  const int right = bx + 250;  // right of the names, where a row is background for a band
  ASSERT_TRUE(xdotool(window, "mousemove --window %w " + std::to_string(right) + " " +
                                  std::to_string(dy + 60) +
                                  " mousedown 1 mousemove_relative 0 -3"));
  settle(150);
  EXPECT_TRUE(pane(window).selected_positions().empty()) << "3 pixels are no band yet";
  ASSERT_TRUE(xdotool(window, "mousemove --window %w " + std::to_string(bx) + " " +
                                  std::to_string(by) + " mouseup 1"));
  EXPECT_TRUE(wait_until(
      [&] {
        return selected_names(window) == std::vector<std::string>{"b.txt", "c.txt", "d.txt"};
      },
      2000))
      << selected_names(window).size();
  pane(window).select_uris({uri_of(root_ / "c.txt")});
  ASSERT_TRUE(xdotool(window, "mousemove --window %w " + std::to_string(right) + " " +
                                  std::to_string(dy + 60) +
                                  " keydown ctrl mousedown 1 mousemove_relative 0 -20"));
  const auto [cx, cy] = surface_point(window, name_of(window, "c.txt"), 0, 0);
  ASSERT_TRUE(xdotool(window, "mousemove --window %w " + std::to_string(cx) + " " +
                                  std::to_string(cy) + " mouseup 1 keyup ctrl"));
  EXPECT_TRUE(wait_until(
      [&] { return selected_names(window) == std::vector<std::string>{"d.txt"}; }, 2000));
  EXPECT_TRUE(wait_until([&] { return !rubber_band_showing(BrowserWindow::of(window)); }, 2000));
}

// Beside the name of an unselected row (in the other columns and right of a short name) a
// press belongs to the band: a click there, plain, with Ctrl or with Shift, leaves the selection
// as it is; on a selected row the row's own click acts; a band from there selects.
TEST_F(PaneInput, AClickBesideTheNameOfAnUnselectedRowIsTheBackgroundsAndItsBandSelects) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  TwDetailsView* details = FolderPaneWidget::details_view(BrowserWindow::of(window).parts().folder_pane);
  ASSERT_NE(details, nullptr);
  // The middle of a column's title across, the middle of the row's name down.
  const auto point_in = [&](std::optional<DetailsColumn> column, const std::string& name) {
    GtkWidget* label = name_of(window, name);
    auto [x, y] = surface_point(window, label, 60, 0);  // right of the short name
    for (auto [id, title] : DetailsView::header_titles(details))
      if (column && id == *column) x = surface_point(window, title, 0, 0).first;
    return std::to_string(x) + " " + std::to_string(y);
  };
  pane(window).select_uris({uri_of(root_ / "a.txt"), uri_of(root_ / "c.txt")});
  struct Case {
    const char* click;
    std::optional<DetailsColumn> column;
    const char* name;
    std::vector<std::string> selected;
  } cases[] = {
      {"click 1", DetailsColumn::Size, "b.txt", {"a.txt", "c.txt"}},
      {"keydown ctrl click 1 keyup ctrl", DetailsColumn::Modified, "d.txt", {"a.txt", "c.txt"}},
      {"keydown shift click 1 keyup shift", DetailsColumn::Type, "d.txt", {"a.txt", "c.txt"}},
      {"click 1", std::nullopt, "b.txt", {"a.txt", "c.txt"}},
      // A selected row takes the click itself.
      {"click 1", DetailsColumn::Size, "c.txt", {"c.txt"}},
      {"keydown ctrl click 1 keyup ctrl", DetailsColumn::Type, "c.txt", {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(xdotool(window, "mousemove --window %w " + point_in(c.column, c.name) + " " + c.click));
    settle(300);
    EXPECT_TRUE(wait_until([&] { return selected_names(window) == c.selected; }, 2000))
        << c.click << " on " << c.name << ": " << selected_names(window).size() << " selected";
    settle(600);  // past the double-click time
  }
  // A band that starts in the Size column of a row selects the rows it covers.
  ASSERT_TRUE(xdotool(window, "mousemove --window %w " + point_in(DetailsColumn::Size, "b.txt") +
                                  " mousedown 1 mousemove_relative 0 10 sleep 0.1"));
  const auto [dx, dy] = surface_point(window, name_of(window, "d.txt"), 0, 0);
  ASSERT_TRUE(xdotool(window, "mousemove --window %w " + std::to_string(dx) + " " + std::to_string(dy) + " mouseup 1"));
  EXPECT_TRUE(wait_until(
      [&] { return selected_names(window) == std::vector<std::string>{"b.txt", "c.txt", "d.txt"}; }, 2000))
      << selected_names(window).size();
}

TEST(RubberBandRules, TheDrawnBandIsClippedToTheViewAndHiddenOutsideIt) {
  struct Case {
    BandRect drawn;
    std::optional<BandRect> shown;
  } cases[] = {
      {{10, 10, 20, 30}, BandRect{10, 10, 20, 30}},
      {{-5, 90, 20, 40}, BandRect{0, 90, 15, 10}},  // cut at the view's edges
      {{120, 10, 30, 30}, std::nullopt},            // wholly right of the view
      {{10, -50, 30, 20}, std::nullopt},            // wholly above it (scrolled away)
      {{10, 10, 1.4, 0}, BandRect{10, 10, 1.4, 0}},  // thin bands still show
  };
  for (const Case& c : cases) {
    const auto shown = band_within_view(c.drawn, 100, 100);
    ASSERT_EQ(shown.has_value(), c.shown.has_value()) << c.drawn.x << "," << c.drawn.y;
    if (!shown) continue;
    EXPECT_EQ(shown->x, c.shown->x);
    EXPECT_EQ(shown->y, c.shown->y);
    EXPECT_DOUBLE_EQ(shown->width, c.shown->width);
    EXPECT_DOUBLE_EQ(shown->height, c.shown->height);
  }
  EXPECT_EQ(band_within_view({0, 0, 5, 5}, 0, 100), std::nullopt) << "a view without a size shows no band";
}

TEST(RubberBandRules, HitsAndCombinations) {
  struct HitCase {
    BandRect band, cell;
    bool hits;
  } hit_cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, true},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, false},  // touching edges do not overlap
      {{7, 0, 0, 50}, {0, 10, 8, 8}, true},    // a vertical drag: the cell holds the band's x
      {{8, 0, 0, 50}, {0, 10, 8, 8}, false},
      {{0, 9, 30, 0}, {0, 9, 8, 8}, true},  // a horizontal drag on the cell's top edge
  };
  for (const auto& c : hit_cases)
    EXPECT_EQ(rect_hits(c.band, c.cell), c.hits) << c.band.x << "," << c.band.width;
  const std::set<std::uint32_t> initial{1, 2};
  const std::vector<std::uint32_t> covered{2, 3};
  EXPECT_EQ(combine_rubber_band_selection(initial, covered, RubberBandMode::Replace),
            (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(combine_rubber_band_selection(initial, covered, RubberBandMode::Add),
            (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(combine_rubber_band_selection(initial, covered, RubberBandMode::Toggle),
            (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(rubber_band_mode(GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)),
            RubberBandMode::Toggle);
  EXPECT_EQ(rubber_band_mode(GDK_SHIFT_MASK), RubberBandMode::Add);
  const BandRect r = band_rect(10, 20, 4, 5);
  EXPECT_EQ(r.x, 4);
  EXPECT_EQ(r.y, 5);
  EXPECT_EQ(r.width, 6);
  EXPECT_EQ(r.height, 15);
}

TEST_F(PaneInput, TypingAPrefixJumpsToTheFirstMatchingName) {
  for (const char* name : {"Readme", "report", "Notes", "r\u00e9sum\u00e9.txt"})
    std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TypeToSelect typing;
  // Pushes one character at a time in milliseconds and applies the result as the window does.
  const auto push = [&](const char* c, gint64 ms) {
    auto result = typing.push(c, type_to_select_start(w), ms * 1000);
    if (result) show_type_to_select_result(w, *result);
    return result;
  };
  ASSERT_TRUE(push("r", 0));
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"Readme"});  // case is ignored
  push("e", 100);
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"Readme"});
  push("p", 200);
  EXPECT_EQ(selected_names(window),
            std::vector<std::string>{"report"});  // from the current item on
  EXPECT_EQ(gtk_label_get_text(StatusBar::typeahead_hint(w.parts().status_bar)),
            std::string("Jump to: rep — report"));
  // A pause of a second starts again, after the current item.
  push("r", 1300);
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"r\u00e9sum\u00e9.txt"});
  push("r", 1500);  // the same letter again moves on, wrapping around
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"Readme"});
  // A decomposed accent matches the composed name.
  EXPECT_FALSE(push("e\u0301", 3100)) << "two characters are not one key";
  typing.forget();
  push("r", 5000);
  push("e", 5010);
  EXPECT_TRUE(push("\u0301", 5020));
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"r\u00e9sum\u00e9.txt"});
  auto missed = push("z", 5030);
  ASSERT_TRUE(missed);
  EXPECT_FALSE(missed->found);
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"r\u00e9sum\u00e9.txt"});
  EXPECT_EQ(gtk_label_get_text(StatusBar::typeahead_hint(w.parts().status_bar)),
            std::string("No name starts with \u201cre\u0301z\u201d"));
  EXPECT_FALSE(push("\x07", 5040)) << "control characters are refused";
  // The prefix stops growing at 256 characters; the search still runs.
  typing.forget();
  for (int i = 0; i < 300; ++i) push(i % 2 ? "a" : "b", 6000 + i);
  EXPECT_EQ(g_utf8_strlen(typing.prefix.c_str(), -1), 256);
  cancel_type_to_select(w);
  EXPECT_STREQ(gtk_label_get_text(StatusBar::typeahead_hint(w.parts().status_bar)), "");
  // The names' keys follow the list: an item that arrives later is found.
  std::ofstream(root_ / "zebra") << "z";
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 5; }, 5000));
  typing.forget();
  auto zebra = push("z", 9000);
  ASSERT_TRUE(zebra);
  EXPECT_TRUE(zebra->found);
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"zebra"});
}

TEST_F(PaneInput, KeysTypedIntoTheViewSelectAndEscapeClears) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"apple", "banana", "cherry"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  pane(window).focus_items();
  settle(200);
  ASSERT_TRUE(xdotool(window, "type --delay 50 ch"));
  EXPECT_TRUE(wait_until(
      [&] { return selected_names(window) == std::vector<std::string>{"cherry"}; }, 2000));
  ASSERT_TRUE(xdotool(window, "key BackSpace"));
  settle(200);
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"cherry"})
      << "c still matches from cherry on";
  settle(1100);
  ASSERT_TRUE(xdotool(window, "type b"));
  EXPECT_TRUE(wait_until(
      [&] { return selected_names(window) == std::vector<std::string>{"banana"}; }, 2000));
  settle(1100);
  ASSERT_TRUE(xdotool(window, "key Escape"));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_positions().empty(); }, 2000));
}

// A load of the pane (F5 here) starts the typed prefix again: the next letter begins a new one.
TEST_F(PaneInput, ALoadStartsTheTypedPrefixAgain) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"apple", "sa", "sun"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  pane(window).focus_items();
  settle(200);
  ASSERT_TRUE(xdotool(window, "type s"));
  ASSERT_TRUE(wait_until([&] { return selected_names(window) == std::vector<std::string>{"sa"}; }, 2000));
  ASSERT_TRUE(xdotool(window, "key F5"));
  ASSERT_TRUE(wait_until([&] { return !w.tabs().active_tab()->load.under_way(); }, 2000));
  ASSERT_TRUE(xdotool(window, "type u"));
  settle(200);
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"sa"}) << "\"su\" went on from before the load";
  EXPECT_EQ(gtk_label_get_text(StatusBar::typeahead_hint(w.parts().status_bar)),
            std::string("No name starts with \u201cu\u201d"));
}

// A dialog that comes up over the window (here a question of the program's own, as a file
// operation asks one while the user types) ends the typed prefix at once: its note goes, and
// the next letter after the dialog begins a new prefix.
TEST_F(PaneInput, ADialogOverTheWindowEndsTheTypedPrefix) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"apple", "sa", "sun"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  GtkLabel* note = StatusBar::typeahead_hint(w.parts().status_bar);
  pane(window).focus_items();
  settle(200);
  ASSERT_TRUE(xdotool(window, "type s"));
  ASSERT_TRUE(wait_until([&] { return selected_names(window) == std::vector<std::string>{"sa"}; }, 2000));
  ASSERT_STRNE(gtk_label_get_text(note), "");
  TwDialog* dialog = Dialog::new_message_box(GTK_WINDOW(window), "Question", "Go on?", "");
  Dialog::of(dialog).add_cancel_button();
  Dialog::of(dialog).run([](Answer) {});
  Dialog::of(dialog).present();
  EXPECT_STREQ(gtk_label_get_text(note), "") << "the note stayed behind the dialog";
  answer(dialog, "Cancel");
  ASSERT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }));
  ASSERT_TRUE(xdotool(window, "windowfocus --sync"));
  ASSERT_TRUE(xdotool(window, "type u"));
  settle(200);
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"sa"}) << "\"su\" went on from before the dialog";
  EXPECT_EQ(gtk_label_get_text(note), std::string("No name starts with \u201cu\u201d"));
}

TEST_F(PaneInput, SingleClickModeSelectsByRestingAndOpensByOneClick) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(root_ / "one.txt") << "1";
  std::ofstream(root_ / "two.txt") << "2";
  const fs::path log = install_recorder("tw-text-recorder.desktop", "text/plain");
  TwBrowserWindow* window = open([](Preferences& p) { p.single_click_open = true; });
  ASSERT_TRUE(move_to_name(window, "two.txt"));
  settle(200);
  EXPECT_TRUE(pane(window).selected_positions().empty()) << "not before 400 ms";
  EXPECT_TRUE(wait_until(
      [&] { return selected_names(window) == std::vector<std::string>{"two.txt"}; }, 2000));
  // A press, a move past the drag threshold and a release opens nothing (nor changes a file).
  ASSERT_TRUE(xdotool(window, "mousedown 1 mousemove_relative 9 0 mouseup 1"));
  settle(600);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(pane(window).item_count(), 2u);
  // Ctrl never opens; a plain click does, and a double click opens once.
  ASSERT_TRUE(move_to_name(window, "one.txt"));
  ASSERT_TRUE(xdotool(window, "keydown ctrl click 1 keyup ctrl"));
  settle(1000);  // well past the double-click time: the next press starts afresh
  EXPECT_FALSE(fs::exists(log));
  ASSERT_TRUE(xdotool(window, "click --repeat 2 --delay 150 1"));
  EXPECT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }, 10000));
  settle(800);
  EXPECT_EQ(std::ranges::count(read_all(log), '\n'), 1) << read_all(log);
}

// In single-click mode an item's check box is no way into the item: resting on it points at
// nothing, and a click on it ticks the folder without opening it.
TEST_F(PaneInput, InSingleClickModeAnItemsCheckBoxTicksWithoutOpening) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(root_ / "sub");
  std::ofstream(root_ / "one.txt") << "1";
  TwBrowserWindow* window = open([](Preferences& p) {
    p.single_click_open = true;
    p.item_checks_on_ctrl = false;
    p.selection_marker = true;
  });
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(BrowserWindow::of(window).parts().folder_pane);
  GtkWidget* box = nullptr;
  ASSERT_TRUE(wait_until([&] {
    GtkWidget* cell = owners->cell_of_item(position_of(window, "sub"), pane(window).items_view());
    box = cell != nullptr ? GTK_WIDGET(file_cell::check_box(TW_FILE_CELL(cell))) : nullptr;
    return box != nullptr && gtk_widget_get_mapped(box) && gtk_widget_get_width(box) > 0;
  }));
  settle(300);
  ASSERT_TRUE(move_to(window, box));
  settle(800);
  EXPECT_TRUE(selected_names(window).empty()) << "resting on the box selects nothing";
  ASSERT_TRUE(xdotool(window, "click 1"));
  settle(800);
  EXPECT_EQ(pane(window).listed_address(), uri_of(root_)) << "the folder was opened";
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"sub"});
}

// Resting with Shift selects the range from the focused item, not from the first selected one.
TEST_F(PaneInput, ShiftRestingInSingleClickModeRunsFromTheFocusedItem) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open([](Preferences& p) { p.single_click_open = true; });
  ASSERT_TRUE(wait_until([&] { return pane(window).item_count() == 5; }, 5000));
  pane(window).focus_items();
  pane(window).focus_item_quietly(position_of(window, "b.txt"));
  ASSERT_TRUE(wait_until([&] { return pane(window).focused_position() == position_of(window, "b.txt"); }, 2000));
  pane(window).select_uris({uri_of(root_ / "d.txt")});
  ASSERT_TRUE(xdotool(window, "keydown shift"));
  ASSERT_TRUE(move_to_name(window, "e.txt"));
  const bool ranged = wait_until(
      [&] {
        return selected_names(window) == std::vector<std::string>{"b.txt", "c.txt", "d.txt", "e.txt"};
      },
      3000);
  ASSERT_TRUE(xdotool(window, "keyup shift"));
  EXPECT_TRUE(ranged) << selected_names(window).size();
}

TEST_F(PaneInput, ASlowClickOnTheSelectedNameWaitsForTheDoubleClickTime) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(root_ / "one.txt") << "1";
  std::ofstream(root_ / "two.txt") << "2";
  // A long double-click time leaves room to look at the pending rename.
  GtkSettings* settings = gtk_settings_get_default();
  int before = 0;
  g_object_get(settings, "gtk-double-click-time", &before, nullptr);
  g_object_set(settings, "gtk-double-click-time", 1500, nullptr);
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_TRUE(move_to_name(window, "one.txt"));
  ASSERT_TRUE(xdotool(window, "click 1"));
  ASSERT_TRUE(wait_until(
      [&] { return selected_names(window) == std::vector<std::string>{"one.txt"}; }, 2000));
  EXPECT_FALSE(slow_click_pending(w)) << "the click that selected it starts no rename";
  settle(1600);
  ASSERT_TRUE(xdotool(window, "click 1"));
  EXPECT_TRUE(wait_until([&] { return slow_click_pending(w); }, 2000));
  ASSERT_TRUE(xdotool(window, "key Down"));
  EXPECT_TRUE(wait_until([&] { return !slow_click_pending(w); }, 2000)) << "a key cancels it";
  // So does a change of the selection.
  ASSERT_TRUE(move_to_name(window, "two.txt"));
  settle(1600);
  ASSERT_TRUE(xdotool(window, "click 1"));
  ASSERT_TRUE(wait_until([&] { return slow_click_pending(w); }, 2000));
  pane(window).select_uris({uri_of(root_ / "one.txt")});
  EXPECT_FALSE(slow_click_pending(w));
  // A click on another item's name only selects it.
  ASSERT_TRUE(move_to_name(window, "one.txt"));
  settle(1600);
  ASSERT_TRUE(xdotool(window, "click 1"));
  settle(200);
  EXPECT_FALSE(slow_click_pending(w));
  g_object_set(settings, "gtk-double-click-time", before, nullptr);
}

TEST_F(PaneInput, CompareTakesExactlyTwoItemsAndOpenInTabsSkipsFiles) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(root_ / name) << name;
  fs::create_directories(root_ / "sub");
  const fs::path log = install_recorder("org.gnome.Meld.desktop", "");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  record_opens(window);
  const auto select = [&](std::vector<std::string> names) {
    std::vector<std::string> uris;
    for (const auto& n : names) uris.push_back(uri_of(root_ / n));
    pane(window).select_uris(uris);
  };
  select({"a.txt"});
  activate_window_action(WindowAction::CompareFiles, GTK_WIDGET(window));
  select({"a.txt", "b.txt", "c.txt"});
  activate_window_action(WindowAction::CompareFiles, GTK_WIDGET(window));
  settle(300);
  EXPECT_FALSE(fs::exists(log));
  select({"a.txt", "b.txt"});
  activate_window_action(WindowAction::CompareFiles, GTK_WIDGET(window));
  ASSERT_TRUE(wait_until([&] { return fs::exists(log) && fs::file_size(log) > 0; }, 10000))
      << w.last_toast();
  EXPECT_EQ(read_all(log), (root_ / "a.txt").string() + " " + (root_ / "b.txt").string() + "\n");

  activate_window_action(WindowAction::SearchTool, GTK_WIDGET(window));
  EXPECT_EQ(w.last_toast(), "No search tool is installed.");

  select({"a.txt", "sub"});
  const std::size_t tabs = w.tabs().size();
  const auto shown = w.tabs().active();
  activate_window_action(WindowAction::OpenSelectionInTabs, GTK_WIDGET(window));
  ASSERT_EQ(w.tabs().size(), tabs + 1) << "the file gets no tab";
  EXPECT_EQ(w.tabs().tabs().back()->history.current().address, uri_of(root_ / "sub"));
  EXPECT_EQ(w.tabs().active(), shown) << "the folder opens behind";
}

TEST_F(PaneInput, TheTabKeepsTheSelectionUnlessARestoreWaits) {
  for (const char* name : {"x.txt", "y.txt"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TabState* tab = w.tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  pane(window).select_uris({uri_of(root_ / "y.txt")});
  tab->selection = {uri_of(root_ / "x.txt")};  // asked for, not applied yet
  tab->selection_pending = true;
  store_selection_in_tab(w);
  EXPECT_EQ(tab->selection, std::vector<std::string>{uri_of(root_ / "x.txt")});
  // A list that nothing waits to apply any more is the user's old selection: it is replaced.
  tab->selection_pending = false;
  store_selection_in_tab(w);
  EXPECT_EQ(tab->selection, std::vector<std::string>{uri_of(root_ / "y.txt")});
  tab->selection.clear();
  store_selection_in_tab(w);
  EXPECT_EQ(tab->selection, std::vector<std::string>{uri_of(root_ / "y.txt")});
  // A refresh lists the folder again with the same item selected.
  pane(window).select_uris({});
  tab->selection.clear();
  pane(window).select_uris({uri_of(root_ / "x.txt")});
  activate_window_action(WindowAction::Refresh, GTK_WIDGET(window));
  EXPECT_TRUE(wait_until([&] {
    return tab->selection.empty() && selected_names(window) == std::vector<std::string>{"x.txt"};
  }));
}

// A stopped refresh never applies the selection it stored: the next refresh selects what the
// user has selected since, not what was selected before the Stop.
TEST_F(PaneInput, ARefreshAfterAStoppedOneSelectsWhatIsSelectedNow) {
  for (const char* name : {"x.txt", "y.txt"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  TabState* tab = w.tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  pane(window).select_uris({uri_of(root_ / "x.txt")});
  activate_window_action(WindowAction::Refresh, GTK_WIDGET(window));
  activate_window_action(WindowAction::Stop, GTK_WIDGET(window));
  ASSERT_FALSE(tab->load.under_way());
  ASSERT_EQ(tab->selection, std::vector<std::string>{uri_of(root_ / "x.txt")}) << "left by the stopped refresh";
  pane(window).select_uris({uri_of(root_ / "y.txt")});
  activate_window_action(WindowAction::Refresh, GTK_WIDGET(window));
  EXPECT_TRUE(wait_until([&] { return tab->selection.empty() && !tab->load.under_way(); }));
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"y.txt"});
}

TEST_F(PaneInput, ArrowKeysInTheSearchBoxGoToTheItems) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"first.txt", "second.txt"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  GtkWidget* entry = GTK_WIDGET(SearchBox::entry(BrowserWindow::of(window).parts().search_box));
  gtk_widget_grab_focus(entry);
  settle(200);
  ASSERT_TRUE(xdotool(window, "key Down"));
  EXPECT_TRUE(wait_until(
      [&] { return selected_names(window) == std::vector<std::string>{"first.txt"}; }, 2000));
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  EXPECT_TRUE(focus != nullptr && gtk_widget_is_ancestor(focus, pane(window).items_view()));
  // Enter keeps the selection and only moves the focus.
  pane(window).select_uris({uri_of(root_ / "second.txt")});
  gtk_widget_grab_focus(entry);
  settle(200);
  ASSERT_TRUE(xdotool(window, "key Return"));
  EXPECT_TRUE(wait_until(
      [&] {
        GtkWidget* f = gtk_root_get_focus(GTK_ROOT(window));
        return f != nullptr && gtk_widget_is_ancestor(f, pane(window).items_view());
      },
      2000));
  EXPECT_EQ(selected_names(window), std::vector<std::string>{"second.txt"});
}

// In a grouped view the item rows sit among the headings: Enter in the search box and a typed
// prefix still land on the item itself, not on the row of its position.
TEST_F(PaneInput, InAGroupedViewTheSearchBoxAndTypingLandOnTheItemsOwnRow) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"a.png", "b.png", "c.txt", "d.txt"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  activate(window, "group-by", g_variant_new_string("type"));
  FolderPane& p = pane(window);
  TwDetailsView* details = FolderPaneWidget::details_view(BrowserWindow::of(window).parts().folder_pane);
  ASSERT_TRUE(wait_until(
      [&] {
        TwGroupedSelection* grouped = DetailsView::grouped_selection(details);
        auto slots = grouped != nullptr ? GroupedSelection::groups(grouped) : std::nullopt;
        return slots && slots->groups().size() == 2;
      },
      3000));
  settle(200);
  const auto d = p.model().position_of_address(uri_of(root_ / "d.txt"));
  ASSERT_TRUE(d);
  p.select_uris({uri_of(root_ / "d.txt")});
  GtkWidget* entry = GTK_WIDGET(SearchBox::entry(BrowserWindow::of(window).parts().search_box));
  gtk_widget_grab_focus(entry);
  settle(200);
  ASSERT_TRUE(xdotool(window, "key Return"));
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == d; }, 2000))
      << "focused " << (p.focused_position() ? int(*p.focused_position()) : -1) << ", d.txt at " << int(*d);

  const auto c = p.model().position_of_address(uri_of(root_ / "c.txt"));
  ASSERT_TRUE(c);
  ASSERT_TRUE(xdotool(window, "type c"));
  EXPECT_TRUE(wait_until([&] { return p.focused_position() == c && selected_names(window) == std::vector<std::string>{"c.txt"}; }, 2000))
      << "focused " << (p.focused_position() ? int(*p.focused_position()) : -1) << ", c.txt at " << int(*c);
}

// A real press on a group heading goes to the heading first: it selects the group (Ctrl adds
// it) and the items' own press handling does not clear the selection after it.
TEST_F(PaneInput, APressOnAGroupHeadingSelectsItsGroupBeforeTheItemsSeeIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"a.png", "b.png", "c.txt", "d.txt"}) std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  activate(window, "group-by", g_variant_new_string("type"));
  GtkWidget* view = pane(window).items_view();
  auto heading_title = [&](guint group) -> GtkWidget* {
    for (GtkWidget* w : collect_descendants(view, TW_TYPE_FILE_CELL)) {
      GtkListItem* li = file_cell::list_item(TW_FILE_CELL(w));
      gpointer item = li != nullptr ? gtk_list_item_get_item(li) : nullptr;
      if (item != nullptr && TW_IS_GROUP_SLOT(item) && group_slot::kind(TW_GROUP_SLOT(item)) == group_slot::Kind::Heading &&
          group_slot::group_index(TW_GROUP_SLOT(item)) == group && gtk_widget_get_mapped(w) &&
          gtk_widget_get_width(w) > 0)
        return GTK_WIDGET(file_cell::heading_title(TW_FILE_CELL(w)));
    }
    return nullptr;
  };
  ASSERT_TRUE(wait_until([&] { return heading_title(0) != nullptr && heading_title(1) != nullptr; }, 3000));
  settle(200);
  ASSERT_TRUE(move_to(window, heading_title(1)));
  ASSERT_TRUE(xdotool(window, "click 1"));
  EXPECT_TRUE(wait_until([&] { return selected_names(window) == std::vector<std::string>{"c.txt", "d.txt"}; }, 2000));
  settle(600);  // past the double-click time: the next press is a press of its own
  ASSERT_TRUE(move_to(window, heading_title(0)));
  ASSERT_TRUE(xdotool(window, "keydown ctrl click 1 keyup ctrl"));
  EXPECT_TRUE(wait_until([&] { return selected_names(window).size() == 4; }, 2000))
      << "Ctrl adds the group; selected " << selected_names(window).size();
}

TEST_F(PaneInput, TypingElsewhereReachesThePaneAndTheMiddleButtonOpensOnlyPlaces) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(root_ / "docs");
  std::ofstream(root_ / "sheet.txt") << "x";
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  record_opens(window);
  ASSERT_TRUE(gtk_widget_child_focus(GTK_WIDGET(w.parts().sidebar), GTK_DIR_TAB_FORWARD));
  settle(200);
  ASSERT_TRUE(xdotool(window, "key ctrl+s alt+s super+s"));
  settle(300);
  EXPECT_TRUE(pane(window).selected_positions().empty())
      << "command keys never reach type-to-select";
  ASSERT_TRUE(xdotool(window, "key shift+s"));
  EXPECT_TRUE(wait_until(
      [&] { return selected_names(window) == std::vector<std::string>{"sheet.txt"}; }, 2000));
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  EXPECT_TRUE(focus != nullptr && gtk_widget_is_ancestor(focus, pane(window).items_view()));

  ASSERT_TRUE(move_to_name(window, "sheet.txt"));
  ASSERT_TRUE(xdotool(window, "click 2"));
  settle(300);
  EXPECT_TRUE(opens_.empty()) << "a file is no place to open in a tab";
  ASSERT_TRUE(move_to_name(window, "docs"));
  ASSERT_TRUE(xdotool(window, "click 2"));
  ASSERT_TRUE(wait_until([&] { return !opens_.empty(); }, 2000));
  EXPECT_EQ(opens_.front(),
            (std::pair<std::string, std::string>{"open-tab-background", uri_of(root_ / "docs")}));
}

TEST_F(PaneInput, PatternsAndTheSelectionCommandsWorkOnThePanesOwnItems) {
  for (const char* name :
       {"report.PDF", "notes.pdf", "notes.pdf.bak", "abc", "aXc", "ac", "abbc", ".hidden.pdf"})
    std::ofstream(root_ / name) << name;
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*.pdf", {"notes.pdf", "report.PDF"}},  // hidden items are not listed, so never selected
      {" a?c ", {"aXc", "abc"}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    select_items_matching(w, c.pattern);
    std::vector<std::string> got = selected_names(window);
    std::ranges::sort(got);
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  select_items_matching(w, "*");
  EXPECT_EQ(pane(window).selected_positions().size(), pane(window).item_count());
  // The commands on the selection take the pane's items by address.
  select_items_matching(w, "a*c");
  std::vector<std::string> addresses = selected_item_addresses(w);
  std::ranges::sort(addresses);
  EXPECT_EQ(addresses, (std::vector<std::string>{uri_of(root_ / "aXc"), uri_of(root_ / "abbc"),
                                                 uri_of(root_ / "abc"), uri_of(root_ / "ac")}));
  activate_window_action(WindowAction::InvertSelection, GTK_WIDGET(window));
  EXPECT_EQ(pane(window).selected_positions().size(), pane(window).item_count() - 4);
}

TEST_F(PaneInput, TheBandScrollsAtTheEdgeAndKeepsWhatScrolledAway) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (int i = 0; i < 80; ++i) std::ofstream(root_ / ("f" + std::to_string(100 + i) + ".txt")) << i;
  TwBrowserWindow* window = open();
  GtkWidget* view = pane(window).items_view();
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
  ASSERT_GT(gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v), 100)
      << "the list scrolls";
  // From right of the first name (background for a band) to the bottom edge of the view.
  const auto [x, y] = surface_point(window, name_of(window, "f100.txt"), 60, 0);
  const int vy = surface_point(window, view, 0, gtk_widget_get_height(view) - 6, false).second;
  ASSERT_TRUE(xdotool(window, "mousemove --window %w " + std::to_string(x) + " " +
                                  std::to_string(y) + " mousedown 1 mousemove_relative 0 10"));
  ASSERT_TRUE(
      xdotool(window, "mousemove --window %w " + std::to_string(x) + " " + std::to_string(vy)));
  EXPECT_TRUE(wait_until([&] { return gtk_adjustment_get_value(v) > 100; }, 5000))
      << "the view scrolls by itself";
  const std::size_t during = pane(window).selected_positions().size();
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_positions().size() > during; }, 3000))
      << "items that come into view join";
  ASSERT_TRUE(xdotool(window, "mouseup 1"));
  EXPECT_TRUE(wait_until([&] { return !rubber_band_showing(BrowserWindow::of(window)); }, 2000));
  const std::vector<guint> selected = pane(window).selected_positions();
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected.front(), 0u) << "the first row scrolled away and stays selected";
  for (std::size_t i = 0; i < selected.size(); ++i)
    EXPECT_EQ(selected[i], i) << "one run from the top";
}

}  // namespace
}  // namespace tw
