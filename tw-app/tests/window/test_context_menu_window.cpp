// The context menus of a real browser window: a real right click on the items view opens the
// menu for the selection and the place, and "Show more options" reopens it in the classic look.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/item_cells.hpp"
#include "tw-app/tests/window/picture_folder.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/context_menu/dispatch.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/archive/zip_location.hpp"

namespace tw {
namespace {

std::vector<std::string> row_labels(TwMenuPopover* menu) {
  std::vector<std::string> out;
  for (const MenuItem& i : MenuPopover::of(menu).items())
    if (!i.separator) out.push_back(i.label);
  return out;
}

bool has(const std::vector<std::string>& labels, const char* label) {
  return std::ranges::find(labels, label) != labels.end();
}

class ContextMenuWindow : public WindowFixture {
 protected:
  void open(const std::function<void(Preferences&)>& prefs = {}, std::vector<std::string> more_files = {}) {
    std::ofstream(std::filesystem::path(folder_) / "a.txt") << "x";
    for (const std::string& name : more_files) std::ofstream(std::filesystem::path(folder_) / name) << "y";
    std::filesystem::create_directory(std::filesystem::path(folder_) / "sub");
    AppContext& context = build(prefs);
    TwBrowserWindow* widget = context.new_window(app_, "file://" + folder_.string());
    gtk_window_set_title(GTK_WINDOW(widget), "tw-context-window");
    gtk_window_set_default_size(GTK_WINDOW(widget), 900, 600);
    gtk_window_present(GTK_WINDOW(widget));
    window = &BrowserWindow::of(widget);
    pane = active_pane(*window);
    ASSERT_NE(pane, nullptr);
    const guint expected = guint(2 + more_files.size());
    ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(pane).item_count() == expected; }, 5000));
    view = FolderPane::of(pane).items_view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(view); }, 5000));
    // The X window, found by its title before a location renames it.
    gchar* out = nullptr;
    if (g_spawn_command_line_sync("xdotool search --sync --name tw-context-window", &out, nullptr, nullptr, nullptr) &&
        out != nullptr)
      x_window = std::string(out, std::strcspn(out, "\n"));
    g_free(out);
    // The window wires the right-click itself: a view without it is the fault.
    ASSERT_TRUE(has_context_menu_triggers(view)) << "the items view's right-click is not wired";
    menu = context_menu_of(view);
    ASSERT_NE(menu, nullptr);
  }
  // A real right click low on the items view's free space; false when the menu did not show.
  bool right_click_background() {
    view = FolderPane::of(pane).items_view();
    menu = view != nullptr ? context_menu_of(view) : nullptr;
    if (menu == nullptr || x_window.empty() || !testing::xdotool("windowfocus --sync " + x_window)) return false;
    testing::wait_for([] { return false; }, 300);  // let the layout settle
    graphene_point_t at;
    const graphene_point_t low = GRAPHENE_POINT_INIT(40.0f, float(gtk_widget_get_height(view)) - 30.0f);
    if (!gtk_widget_compute_point(view, GTK_WIDGET(window->widget()), &low, &at)) return false;
    return testing::xdotool("mousemove --window " + x_window + " " + std::to_string(int(at.x)) + " " +
                            std::to_string(int(at.y)) + " click 3") &&
           shown();
  }
  bool shown() {
    return menu != nullptr && testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000);
  }
  // A real click of `button` near the start of the shown item's name, the view and its menu
  // looked up again first; false when the item is not on screen.
  bool click_item(const std::string& name, int button) {
    view = FolderPane::of(pane).items_view();
    menu = view != nullptr ? context_menu_of(view) : nullptr;
    FolderPane& p = FolderPane::of(pane);
    std::optional<guint> index;
    for (guint i = 0; i < p.item_count(); ++i)
      if (const std::optional<Entry> e = p.entry_at(i); e && e->name == name) index = i;
    GtkWidget* label = nullptr;
    if (!index || x_window.empty() ||
        !testing::wait_for([&] { return (label = testing::mapped_name_label(pane, *index)) != nullptr; }, 3000))
      return false;
    return click_at(label, 8.0f, gtk_widget_get_height(label) / 2.0f, button);
  }
  // A real click of `button` at a point of the widget.
  bool click_at(GtkWidget* widget, float x, float y, int button) {
    graphene_point_t at;
    const graphene_point_t point = GRAPHENE_POINT_INIT(x, y);
    return gtk_widget_compute_point(widget, GTK_WIDGET(window->widget()), &point, &at) &&
           testing::xdotool("windowfocus --sync " + x_window) &&
           testing::xdotool("mousemove --window " + x_window + " " + std::to_string(int(at.x)) + " " +
                            std::to_string(int(at.y)) + " click " + std::to_string(button));
  }
  bool closed() {
    return testing::wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000);
  }
  // The user's templates folder, made "Stencils" in the home folder; empty when the test has no
  // configuration folder.
  std::filesystem::path use_templates_folder() {
    const char* config = g_getenv("XDG_CONFIG_HOME");
    if (config == nullptr) return {};
    std::filesystem::create_directories(config);
    std::ofstream(std::filesystem::path(config) / "user-dirs.dirs") << "XDG_TEMPLATES_DIR=\"$HOME/Stencils\"\n";
    g_reload_user_special_dirs_cache();
    const std::filesystem::path templates = std::filesystem::path(g_get_home_dir()) / "Stencils";
    std::filesystem::create_directories(templates);
    return templates;
  }
  void drop_templates_folder() {
    if (const char* config = g_getenv("XDG_CONFIG_HOME")) std::filesystem::remove(std::filesystem::path(config) / "user-dirs.dirs");
    g_reload_user_special_dirs_cache();
  }
  BrowserWindow* window = nullptr;
  TwFolderPane* pane = nullptr;
  GtkWidget* view = nullptr;
  TwMenuPopover* menu = nullptr;
  std::string x_window;
};

TEST_F(ContextMenuWindow, RightClickOnEmptySpaceOpensTheBackgroundMenuThenTheClassicOne) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open();
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-context-window windowfocus --sync"));
  testing::wait_for([] { return false; }, 300);  // let the layout settle
  graphene_point_t at;
  const graphene_point_t low = GRAPHENE_POINT_INIT(40.0f, float(gtk_widget_get_height(view)) - 30.0f);
  ASSERT_TRUE(gtk_widget_compute_point(view, GTK_WIDGET(window->widget()), &low, &at));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-context-window windowfocus --sync"));
  ASSERT_TRUE(testing::xdotool("search --name tw-context-window mousemove --window %1 " + std::to_string(int(at.x)) +
                               " " + std::to_string(int(at.y)) + " click 3"));
  ASSERT_TRUE(shown());
  GdkRectangle clicked;
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(menu), &clicked));
  EXPECT_TRUE(FolderPane::of(pane).selected_uris().empty());
  std::vector<std::string> labels = row_labels(menu);
  EXPECT_TRUE(has(labels, "Show more options"));
  EXPECT_TRUE(has(labels, "Open in Terminal"));
  EXPECT_TRUE(MenuPopover::of(menu).compact());

  gtk_popover_popdown(GTK_POPOVER(menu));
  ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window->widget()), "win.show-more-options", nullptr));
  ASSERT_TRUE(shown());
  labels = row_labels(menu);
  EXPECT_TRUE(MenuPopover::of(menu).legacy());
  EXPECT_TRUE(has(labels, "Refresh"));
  EXPECT_FALSE(has(labels, "Show more options"));
  GdkRectangle rect;
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(menu), &rect));
  EXPECT_EQ(rect.x, clicked.x) << "the classic menu opens where the compact one was";
  EXPECT_EQ(rect.y, clicked.y);
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// The background menu's View submenu offers folding all groups exactly while the shown view's
// groups fold: not ungrouped, and not in List, whose headings stand inline among the items.
TEST_F(ContextMenuWindow, TheViewSubmenuOffersGroupFoldingOnlyWhereGroupsFold) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open();
  const struct {
    const char* view;
    const char* group;
    bool folds;
  } cases[] = {{"details", "type", true}, {"tiles", "type", true}, {"compact", "type", false}, {"details", "none", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.view) + " grouped by " + c.group);
    GtkWidget* widget = GTK_WIDGET(window->widget());
    ASSERT_TRUE(gtk_widget_activate_action(widget, "win.view", "s", c.view));
    ASSERT_TRUE(gtk_widget_activate_action(widget, "win.group-by", "s", c.group));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(FolderPane::of(pane).items_view()); }, 3000));
    ASSERT_TRUE(right_click_background());
    EXPECT_TRUE(FolderPane::of(pane).selected_uris().empty());
    std::vector<std::string> view_rows;
    std::vector<std::string> show_rows;  // "-" for a separator
    for (const MenuItem& item : MenuPopover::of(menu).items())
      if (!item.separator && item.label == "View")
        for (const MenuItem& row : item.submenu) {
          if (!row.separator) view_rows.push_back(row.label);
          if (!row.separator && row.label == "Show")
            for (const MenuItem& shown : row.submenu) show_rows.push_back(shown.separator ? "-" : shown.label);
        }
    ASSERT_TRUE(has(view_rows, "Details")) << "the menu has its View submenu";
    EXPECT_EQ(show_rows, (std::vector<std::string>{"Navigation pane", "-", "Compact view", "-", "Item check boxes",
                                                   "File name extensions", "Hidden items"}));
    EXPECT_EQ(has(view_rows, "Expand all groups"), c.folds);
    EXPECT_EQ(has(view_rows, "Collapse all groups"), c.folds);
    gtk_popover_popdown(GTK_POPOVER(menu));
    ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  }
}

// Whatever had the focus when the menu opened, the view has it once the menu closes: the search
// box, or the view's own row, which keeps it.
TEST_F(ContextMenuWindow, ClosingTheMenuGivesTheFocusToTheView) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open();
  GtkWidget* entry = GTK_WIDGET(SearchBox::entry(window->parts().search_box));
  auto focus_in = [&](GtkWidget* ancestor) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->widget()));
    return focus != nullptr && (focus == ancestor || gtk_widget_is_ancestor(focus, ancestor));
  };
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + x_window));
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(testing::wait_for([&] { return focus_in(entry); }, 2000));
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(focus_in(entry));
  ASSERT_TRUE(click_item("a.txt", 3));
  ASSERT_TRUE(shown());
  ASSERT_TRUE(testing::xdotool("key Escape"));
  ASSERT_TRUE(closed());
  EXPECT_TRUE(testing::wait_for([&] { return focus_in(view); }, 3000)) << "the focus stayed out of the view";
  testing::wait_for([] { return false; }, 300);  // nothing takes it away a moment later
  EXPECT_TRUE(focus_in(view));
  EXPECT_FALSE(focus_in(entry));

  // The view's own row, clicked first, keeps it.
  ASSERT_TRUE(click_item("a.txt", 1));
  ASSERT_TRUE(testing::wait_for([&] { return focus_in(view); }, 2000));
  ASSERT_TRUE(click_item("a.txt", 3));
  ASSERT_TRUE(shown());
  ASSERT_TRUE(testing::xdotool("key Escape"));
  ASSERT_TRUE(closed());
  testing::wait_for([] { return false; }, 300);
  EXPECT_TRUE(focus_in(view));
  EXPECT_EQ(FolderPane::of(pane).selected_uris(), std::vector<std::string>{"file://" + (folder_ / "a.txt").string()});
}

// Only an entry that stands for its command shows the command's own picture: a folder's Open
// runs the command and shows it; a file's Open opens the file and keeps the glyph. Real
// right-clicks on each.
TEST_F(ContextMenuWindow, OnlyACommandsEntryShowsTheCommandsOwnPicture) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("tw-menu-command-pictures-" + std::to_string(getpid()));
  open();
  ASSERT_TRUE(testing::use_picture_folder(root, {"windows.openfolder"}));
  const auto open_row_has_picture = [&] {
    const MenuPopover& popover = MenuPopover::of(menu);
    int row = 0;
    for (const MenuItem& item : popover.items()) {
      if (item.separator) continue;
      if (item.label == "Open") break;
      ++row;
    }
    GtkListBoxRow* open_row = row < popover.row_count() ? popover.row_at(row) : nullptr;
    if (open_row == nullptr) return std::optional<bool>();
    for (GtkWidget* w : collect_descendant_widgets(GTK_WIDGET(open_row)))
      if (gtk_widget_has_css_class(w, "explorer-icon")) return std::optional<bool>(true);
    return std::optional<bool>(false);
  };
  testing::wait_for([] { return false; }, 300);  // let the layout settle
  for (const auto& [name, picture] : {std::pair{"sub", true}, std::pair{"a.txt", false}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(click_item(name, 3));
    ASSERT_TRUE(shown());
    EXPECT_EQ(open_row_has_picture(), std::optional<bool>(picture));
    ASSERT_TRUE(testing::xdotool("key Escape"));
    ASSERT_TRUE(closed());
  }
  set_explorer_folder(std::nullopt);
  std::filesystem::remove_all(root);
}

// A ZIP file's menus offer changes only where the file can be rewritten: read-only, the item
// menu has no Rename and the background menus neither Paste nor New folder, the classic one
// exactly Extract all and Refresh. Real right-clicks on a member and on the free space.
TEST_F(ContextMenuWindow, AReadOnlyArchiveOffersNoChangesInItsMenus) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open({}, {"box.zip"});
  const std::filesystem::path zip = folder_ / "box.zip";
  ASSERT_EQ(std::system(("python3 -c \"import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                         "z.writestr('inner.txt','i')\nz.writestr('deep/x.txt','x')\nz.close()\" '" +
                         zip.string() + "'").c_str()),
            0);
  struct Case {
    const char* name;
    std::filesystem::perms mode;
    bool editable;
  };
  const std::filesystem::perms writable = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  for (const Case& c : {Case{"read-only", std::filesystem::perms::owner_read, false}, Case{"writable", writable, true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::permissions(zip, c.mode);
    const std::string inside = collapse_slashes({testing::uri_of(zip), ""});
    ASSERT_EQ(window->navigate_to(inside), std::nullopt);
    ASSERT_TRUE(testing::wait_for([&] {
      pane = active_pane(*window);
      return window->current_location() == inside && FolderPane::of(pane).item_count() == 2;
    }, 5000));
    testing::wait_for([] { return false; }, 300);

    ASSERT_TRUE(click_item("inner.txt", 3));
    ASSERT_TRUE(shown());
    std::vector<std::string> labels = row_labels(menu);
    EXPECT_TRUE(MenuPopover::of(menu).legacy()) << "items in an archive get the classic menu";
    EXPECT_TRUE(has(labels, "Delete"));
    EXPECT_TRUE(has(labels, "Extract all\u2026"));
    EXPECT_EQ(has(labels, "Rename"), c.editable);
    ASSERT_TRUE(testing::xdotool("key Escape"));
    ASSERT_TRUE(closed());

    ASSERT_TRUE(right_click_background());
    labels = row_labels(menu);
    EXPECT_TRUE(MenuPopover::of(menu).compact());
    EXPECT_TRUE(has(labels, "Show more options"));
    EXPECT_EQ(has(labels, "Paste"), c.editable);
    EXPECT_EQ(has(labels, "New folder"), c.editable);
    gtk_popover_popdown(GTK_POPOVER(menu));
    ASSERT_TRUE(closed());
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window->widget()), "win.show-more-options", nullptr));
    ASSERT_TRUE(shown());
    const std::vector<std::string> classic =
        c.editable ? std::vector<std::string>{"Extract all\u2026", "Refresh", "Paste", "New folder"}
                   : std::vector<std::string>{"Extract all\u2026", "Refresh"};
    EXPECT_EQ(row_labels(menu), classic);
    gtk_popover_popdown(GTK_POPOVER(menu));
    ASSERT_TRUE(closed());
    window->navigate_to("file://" + folder_.string());
    ASSERT_TRUE(testing::wait_for([&] {
      pane = active_pane(*window);
      return window->current_location() == "file://" + folder_.string() && FolderPane::of(pane).item_count() > 2;
    }, 5000));
  }
}

TEST_F(ContextMenuWindow, SelectedItemsGetTheItemMenuInTheLookAsked) {
  open([](Preferences& p) { p.own_menu_commands = true; });
  const std::string file = "file://" + (folder_ / "a.txt").string();
  FolderPane::of(pane).select_uris({file});
  ContextMenuRequest request;
  request.compact = true;
  build_item_context_menu(*window, view, request);
  ASSERT_TRUE(shown());
  std::vector<std::string> labels = row_labels(menu);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "Open");
  EXPECT_TRUE(has(labels, "Copy as path"));
  std::vector<std::string> strip;
  for (const MenuItem& e : MenuPopover::of(menu).strip_items()) strip.push_back(e.label);
  EXPECT_TRUE(has(strip, "Cut"));
  EXPECT_TRUE(has(strip, "Rename"));
  gtk_popover_popdown(GTK_POPOVER(menu));

  const std::string sub = "file://" + (folder_ / "sub").string();
  FolderPane::of(pane).select_uris({sub});
  request.compact = false;
  build_item_context_menu(*window, view, request);
  ASSERT_TRUE(shown());
  labels = row_labels(menu);
  EXPECT_TRUE(has(labels, "Open in new tab"));
  EXPECT_TRUE(has(labels, "Open as administrator\u2026")) << "one local folder selected";
  EXPECT_TRUE(MenuPopover::of(menu).strip_items().empty());
  for (const MenuItem& e : MenuPopover::of(menu).items()) {
    if (!e.separator && e.is_window_action("paste-into")) {
      EXPECT_EQ(std::string(g_variant_get_string(e.target.get(), nullptr)), sub);
    }
  }
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// The click that opens the menu also selects the item under it, in the same turn of the main
// loop: the menu's file commands are those of that selection, not of the one before, also in a
// folder just reached from another one (a new model).
TEST_F(ContextMenuWindow, AMenuBuiltRightAfterASelectionOffersItsFileCommands) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open();
  std::ofstream(folder_ / "sub" / "b.txt") << "z";
  window->navigate_to("file://" + (folder_ / "sub").string());
  ASSERT_TRUE(testing::wait_for([&] {
    return FolderPane::of(pane).item_count() == 1 && FolderPane::of(pane).entry_at(0)->name == "b.txt";
  }, 5000));
  testing::wait_for([] { return false; }, 200);  // whatever the listing scheduled has run
  view = FolderPane::of(pane).items_view();
  ASSERT_TRUE(has_context_menu_triggers(view)) << "the new items view's right-click is not wired";
  menu = context_menu_of(view);
  GtkWidget* name = nullptr;
  ASSERT_TRUE(testing::wait_for([&] { return (name = testing::mapped_name_label(pane, 0)) != nullptr; }, 3000));
  EXPECT_TRUE(FolderPane::of(pane).selected_uris().empty());
  graphene_point_t at;
  const graphene_point_t centre = GRAPHENE_POINT_INIT(8.0f, gtk_widget_get_height(name) / 2.0f);
  ASSERT_TRUE(gtk_widget_compute_point(name, GTK_WIDGET(window->widget()), &centre, &at));
  ASSERT_FALSE(x_window.empty());
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + x_window));
  // The selecting click and the right-click, one straight after the other.
  ASSERT_TRUE(testing::xdotool("mousemove --window " + x_window + " " + std::to_string(int(at.x)) + " " +
                               std::to_string(int(at.y)) + " click 1 click 3"));
  ASSERT_TRUE(shown());
  EXPECT_EQ(FolderPane::of(pane).selected_uris(),
            std::vector<std::string>{"file://" + (folder_ / "sub" / "b.txt").string()});
  const MenuPopover& popover = MenuPopover::of(menu);
  std::vector<std::string> usable;
  for (const auto* list : {&popover.strip_items(), &popover.items()})
    for (const MenuItem& item : *list)
      if (!item.separator && popover.item_usable(item)) usable.push_back(item.label);
  for (const char* label : {"Cut", "Copy", "Rename", "Delete", "Compress to\u2026"})
    EXPECT_TRUE(has(usable, label)) << label << " is offered greyed out";
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// A bin item's strip reads whole, "Delete" beside Cut as the bin's menu gives it (Cut greyed,
// since nothing in the bin can be cut); the classic menu says "Delete" too.
TEST_F(ContextMenuWindow, ABinItemsMenuShowsItsLabelsWhole) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open();
  const std::string name = "binned-" + folder_.filename().string() + ".txt";
  std::ofstream(folder_ / name) << "z";
  GFile* file = g_file_new_for_path((folder_ / name).c_str());
  const bool trashed = g_file_trash(file, nullptr, nullptr);
  g_object_unref(file);
  if (!trashed) GTEST_SKIP() << "no recycle bin here";
  window->navigate_to("trash:///");
  std::optional<guint> at_index;
  ASSERT_TRUE(testing::wait_for([&] {
    FolderPane& p = FolderPane::of(pane);
    for (guint i = 0; i < p.item_count(); ++i)
      if (const std::optional<Entry> e = p.entry_at(i); e && e->name == name) at_index = i;
    return at_index.has_value();
  }, 5000));
  testing::wait_for([] { return false; }, 200);
  view = FolderPane::of(pane).items_view();
  menu = context_menu_of(view);
  GtkWidget* label = nullptr;
  ASSERT_TRUE(testing::wait_for([&] {
    std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
    GtkWidget* cell = owners ? owners->cell_of_item(*at_index, view) : nullptr;
    label = cell != nullptr ? GTK_WIDGET(file_cell::name_label(TW_FILE_CELL(cell))) : nullptr;
    return label != nullptr && gtk_widget_get_mapped(label);
  }, 3000));
  graphene_point_t at;
  const graphene_point_t centre = GRAPHENE_POINT_INIT(8.0f, gtk_widget_get_height(label) / 2.0f);
  ASSERT_TRUE(gtk_widget_compute_point(label, GTK_WIDGET(window->widget()), &centre, &at));
  ASSERT_FALSE(x_window.empty());
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + x_window));
  ASSERT_TRUE(testing::xdotool("mousemove --window " + x_window + " " + std::to_string(int(at.x)) + " " +
                               std::to_string(int(at.y)) + " click 1 click 3"));
  ASSERT_TRUE(shown());
  ASSERT_TRUE(MenuPopover::of(menu).compact());
  testing::wait_for([] { return false; }, 200);
  // The strip's buttons as drawn: their labels, and whether any lost its end.
  std::vector<std::string> buttons;
  for (GtkWidget* b = gtk_widget_get_first_child(GTK_WIDGET(MenuPopover::of(menu).strip())); b != nullptr;
       b = gtk_widget_get_next_sibling(b)) {
    if (!GTK_IS_BUTTON(b) || !gtk_widget_get_mapped(b)) continue;
    for (GtkWidget* w : collect_descendant_widgets(b))
      if (GTK_IS_LABEL(w)) {
        buttons.push_back(gtk_label_get_text(GTK_LABEL(w)));
        EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(w)))) << buttons.back() << " is cut";
      }
  }
  EXPECT_TRUE(std::ranges::contains(buttons, std::string("Delete")));
  EXPECT_FALSE(std::ranges::contains(buttons, std::string("Delete permanently")));
  gtk_popover_popdown(GTK_POPOVER(menu));
  ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window->widget()), "win.show-more-options", nullptr));
  ASSERT_TRUE(shown());
  EXPECT_TRUE(has(row_labels(menu), "Restore"));
  EXPECT_TRUE(has(row_labels(menu), "Delete"));
  EXPECT_FALSE(has(row_labels(menu), "Delete permanently"));
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// Compress to names each archive kind by its format, reached by a real right click on an item.
TEST_F(ContextMenuWindow, CompressToNamesEachKindByItsFormat) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open();
  testing::wait_for([] { return false; }, 300);  // let the layout settle
  ASSERT_TRUE(click_item("a.txt", 3));
  ASSERT_TRUE(shown());
  std::vector<std::string> kinds;
  for (const MenuItem& e : MenuPopover::of(menu).items())
    if (e.label == "Compress to\u2026")
      for (const MenuItem& kind : e.submenu) kinds.push_back(kind.label);
  gtk_popover_popdown(GTK_POPOVER(menu));
  const std::vector<std::string> expected = {"ZIP File", "7z File", "TAR File", "Additional options"};
  EXPECT_EQ(kinds, expected);
}

TEST_F(ContextMenuWindow, ShiftF10FollowsItsOwnClassicPreference) {
  struct Row {
    bool shift_f10_classic;
    ContextMenuStyle style;
    bool compact;
  };
  for (const Row& row : {Row{true, ContextMenuStyle::Win11, false}, Row{false, ContextMenuStyle::Win11, true},
                         Row{false, ContextMenuStyle::Win10, false}}) {
    SCOPED_TRACE(row.shift_f10_classic);
    open([&](Preferences& p) {
      p.shift_f10_classic = row.shift_f10_classic;
      p.context_menu = row.style;
    });
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window->widget()), "win.context-menu", nullptr));
    ASSERT_TRUE(shown());
    EXPECT_EQ(MenuPopover::of(menu).compact(), row.compact);
    EXPECT_TRUE(MenuPopover::of(menu).opened_by_keyboard());
    gtk_popover_popdown(GTK_POPOVER(menu));
    TearDown();
    SetUp();
  }
}

TEST_F(ContextMenuWindow, TwoFilesOfferCompareOnlyWithAComparisonTool) {
  const std::filesystem::path apps = std::filesystem::path(g_getenv("XDG_DATA_HOME")) / "applications";
  std::filesystem::create_directories(apps);
  open([](Preferences& p) { p.own_menu_commands = true; }, {"b.txt"});
  const std::string a = "file://" + (folder_ / "a.txt").string();
  const std::string b = "file://" + (folder_ / "b.txt").string();
  FolderPane::of(pane).select_uris({a, b});
  ContextMenuRequest request;
  build_item_context_menu(*window, view, request);
  ASSERT_TRUE(shown());
  EXPECT_FALSE(has(row_labels(menu), "Compare files"));
  gtk_popover_popdown(GTK_POPOVER(menu));

  std::ofstream(apps / "org.gnome.Meld.desktop") << "[Desktop Entry]\nType=Application\nName=Meld\nExec=true %F\n";
  ASSERT_TRUE(testing::wait_for(
      [&] {
        build_item_context_menu(*window, view, request);
        const bool offered = has(row_labels(menu), "Compare files");
        gtk_popover_popdown(GTK_POPOVER(menu));
        return offered;
      },
      5000));
  std::filesystem::remove_all(apps);
}

TEST_F(ContextMenuWindow, ThePaneAreaBehindTheListOpensTheBackgroundMenuByPointerAndKey) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open();
  // A folder that cannot be listed shows the empty page.
  window->navigate_to("file://" + (folder_ / "missing").string());
  ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(pane).state() == PaneState::Empty; }, 5000));
  GtkWidget* area = gtk_widget_get_parent(GTK_WIDGET(FolderPane::of(pane).empty_page().root));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(active_view_and_scroller(*window), area);
  ASSERT_TRUE(has_context_menu_triggers(area));
  TwMenuPopover* area_menu = context_menu_of(area);
  ASSERT_NE(area_menu, nullptr);
  ASSERT_FALSE(x_window.empty());
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + x_window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(area) && gtk_widget_get_height(area) > 20; }, 3000));
  testing::wait_for([] { return false; }, 200);
  graphene_point_t at;
  const graphene_point_t middle = GRAPHENE_POINT_INIT(30.0f, 20.0f);
  ASSERT_TRUE(gtk_widget_compute_point(area, GTK_WIDGET(window->widget()), &middle, &at));
  // The page stack may still be fading the listing out.
  ASSERT_TRUE(testing::wait_for(
      [&] {
        GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(window->widget()), at.x, at.y, GTK_PICK_DEFAULT);
        return picked != nullptr && (picked == area || gtk_widget_is_ancestor(picked, area));
      },
      3000));
  ASSERT_TRUE(testing::xdotool("mousemove --window " + x_window + " " + std::to_string(int(at.x)) + " " +
                               std::to_string(int(at.y)) + " click 3"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(area_menu)); }, 3000));
  EXPECT_TRUE(has(row_labels(area_menu), "Show more options"));
  EXPECT_FALSE(MenuPopover::of(area_menu).opened_by_keyboard());
  gtk_popover_popdown(GTK_POPOVER(area_menu));
  ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(area_menu)); }, 3000));

  gtk_widget_grab_focus(area);
  ASSERT_TRUE(testing::xdotool("key Menu"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(area_menu)); }, 3000));
  EXPECT_TRUE(MenuPopover::of(area_menu).opened_by_keyboard());
  // Shift+F10 opens the same menu there: the hidden views behind the page have none to show.
  gtk_popover_popdown(GTK_POPOVER(area_menu));
  ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(area_menu)); }, 3000));
  gtk_widget_grab_focus(area);
  ASSERT_TRUE(testing::xdotool("key shift+F10"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(area_menu)); }, 3000))
      << "Shift+F10 on the empty page opened no menu";
  EXPECT_TRUE(MenuPopover::of(area_menu).opened_by_keyboard());
  // The list comes back while the menu is open: closing it gives the focus to the items.
  window->navigate_to("file://" + folder_.string());
  ASSERT_TRUE(testing::wait_for([&] { return FolderPane::of(pane).state() == PaneState::Listing; }, 5000));
  ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_is_drawable(area); }, 3000));
  gtk_popover_popdown(GTK_POPOVER(area_menu));
  ASSERT_TRUE(testing::wait_for(
      [&] {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->widget()));
        return focus != nullptr && (focus == view || gtk_widget_is_ancestor(focus, view));
      },
      3000));
}

// The Menu key on a folder offers "Cache this folder for search", checked exactly while the
// folder is a root of the search cache.
TEST_F(ContextMenuWindow, TheCacheEntryOfAFolderShowsWhetherItIsCached) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open([](Preferences& p) {
    p.own_menu_commands = true;
    p.context_menu = ContextMenuStyle::Win10;
  });
  const auto& cache = AppContext::of(window->context()).search_cache;
  ASSERT_TRUE(cache);
  const std::string sub = "file://" + (folder_ / "sub").string();
  ASSERT_FALSE(x_window.empty());
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + x_window));
  const auto cache_entry = [&]() -> std::optional<bool> {
    FolderPane::of(pane).select_uris({sub});
    gtk_widget_grab_focus(view);
    testing::wait_for([] { return false; }, 100);
    if (!testing::xdotool("key Menu") || !shown()) return std::nullopt;
    std::optional<bool> checked;
    for (const MenuItem& item : MenuPopover::of(menu).items())
      if (!item.separator && item.label == "Cache this folder for search") checked = item.checked;
    gtk_popover_popdown(GTK_POPOVER(menu));
    testing::wait_for([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000);
    return checked;
  };
  EXPECT_EQ(cache_entry(), std::optional(false)) << "a folder that can be cached";
  for (const bool removing : {false, true}) {
    std::optional<SearchCacheResult<void>> done;
    cache->add_root(sub, "", removing, [&](SearchCacheResult<void> r) { done = std::move(r); });
    ASSERT_TRUE(testing::wait_for([&] { return done.has_value(); }, 30000));
    ASSERT_TRUE(*done) << done->error().message();
    EXPECT_EQ(cache_entry(), std::optional(!removing)) << (removing ? "no longer cached" : "a cache root");
  }
}

// The New command's menu lists the user's templates once they are read: opening it reads them.
TEST_F(ContextMenuWindow, TheNewMenuGainsTheUsersTemplates) {
  const std::filesystem::path templates = use_templates_folder();
  ASSERT_FALSE(templates.empty());
  std::ofstream(templates / "letter.odt") << "x";
  open();
  GtkMenuButton* button = GTK_MENU_BUTTON(CommandBar::command(window->parts().command_bar, "new-command"));
  ASSERT_NE(button, nullptr);
  auto* popover = TW_MENU_POPOVER(gtk_menu_button_get_popover(button));
  gtk_menu_button_popup(button);
  EXPECT_TRUE(testing::wait_for([&] { return has(row_labels(popover), "letter"); }, 5000));
  EXPECT_TRUE(has(row_labels(popover), "Text Document"));
  gtk_menu_button_popdown(button);
  drop_templates_folder();
}

// A template added while the background menu is open shows in its New submenu without the menu
// closing.
TEST_F(ContextMenuWindow, AnOpenMenusNewSubmenuGainsTheTemplatesFoundMeanwhile) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path templates = use_templates_folder();
  ASSERT_FALSE(templates.empty());
  std::ofstream(templates / "letter.odt") << "x";
  open();
  const auto new_submenu = [&] {
    std::vector<std::string> labels;
    for (const MenuItem& e : MenuPopover::of(menu).items())
      if (!e.separator && e.is_window_action("show-new-menu"))
        for (const MenuItem& s : e.submenu)
          if (!s.separator) labels.push_back(s.label);
    return labels;
  };
  ASSERT_TRUE(right_click_background());
  ASSERT_TRUE(testing::wait_for([&] { return has(new_submenu(), "letter"); }, 5000));
  // A template added while the menu is open.
  std::ofstream(templates / "memo.odt") << "x";
  EXPECT_TRUE(testing::wait_for([&] { return has(new_submenu(), "memo"); }, 5000))
      << "the open menu's New submenu has no memo";
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(menu))) << "the menu closed";
  EXPECT_TRUE(has(new_submenu(), "Folder"));
  gtk_popover_popdown(GTK_POPOVER(menu));
  drop_templates_folder();
}

// Each entry draws the glyph of its own command, as a person sees it in the open menu: a new
// tab's glyph is not a new window's, Copy as path is not Copy's link, Extract all is not
// Compress's zip. Real right-clicks on a folder, a ZIP file and the free space.
TEST_F(ContextMenuWindow, EachEntryDrawsTheGlyphOfItsCommand) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  open({}, {"box.zip"});
  const std::filesystem::path zip = folder_ / "box.zip";
  ASSERT_EQ(std::system(("python3 -c \"import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                         "z.writestr('inner.txt','i')\nz.close()\" '" + zip.string() + "'").c_str()),
            0);
  // The icon code of the glyph that the row of the label shows.
  const auto shown_code = [&](const std::string& label) -> std::optional<int> {
    const MenuPopover& popover = MenuPopover::of(menu);
    int row = 0;
    bool found = false;
    for (const MenuItem& item : popover.items()) {
      if (item.separator) continue;
      if (item.label == label) {
        found = true;
        break;
      }
      ++row;
    }
    GtkListBoxRow* widget = found && row < popover.row_count() ? popover.row_at(row) : nullptr;
    if (widget == nullptr) return std::nullopt;
    for (GtkWidget* w : collect_descendant_widgets(GTK_WIDGET(widget)))
      if (GTK_IS_IMAGE(w) && !glyph_image_id(w).empty()) return glyph_id_code(glyph_image_id(w));
    return std::nullopt;
  };
  struct Case {
    const char* item;  // empty: the free space, in the classic look
    std::vector<std::pair<const char*, int>> codes;
  };
  const Case cases[] = {
      {"sub", {{"Open", 77}, {"Open in new tab", 21}, {"Open in new window", 13}, {"Pin to Quick access", 118},
               {"Copy as path", 11}, {"Compress to\u2026", 80}, {"Properties", 157}, {"Show more options", 15}}},
      {"box.zip", {{"Extract all\u2026", 20}, {"Extract here", 80}, {"Copy as path", 11}}},
      {"", {{"Open in Terminal", 154}, {"Open folder with\u2026", 12}, {"Calculate folder sizes", 82}}},
  };
  testing::wait_for([] { return false; }, 300);  // let the layout settle
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    if (*c.item != '\0') {
      ASSERT_TRUE(click_item(c.item, 3));
      ASSERT_TRUE(shown());
    } else {
      ASSERT_TRUE(right_click_background());
      ASSERT_TRUE(testing::xdotool("key Escape"));
      ASSERT_TRUE(closed());
      ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window->widget()), "win.show-more-options", nullptr));
      ASSERT_TRUE(shown());
    }
    // The classic look draws no glyph on its rows: there the entry names the one it would draw.
    const auto named_code = [&](const std::string& label) -> std::optional<int> {
      for (const MenuItem& item : MenuPopover::of(menu).items())
        if (!item.separator && item.label == label) return glyph_id_code(item.glyph);
      return std::nullopt;
    };
    for (const auto& [label, code] : c.codes)
      EXPECT_EQ(*c.item != '\0' ? shown_code(label) : named_code(label), std::optional<int>(code)) << label;
    ASSERT_TRUE(testing::xdotool("key Escape"));
    ASSERT_TRUE(closed());
  }
}

// A folder's classic menu offers each application that opens folders by name, then the general
// chooser; its compact menu has neither. Real right-clicks, and "Show more options" pressed.
TEST_F(ContextMenuWindow, AFoldersClassicMenuOpensItWithEachOfferedApplication) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const char* data = g_getenv("XDG_DATA_HOME");
  ASSERT_NE(data, nullptr);
  const std::filesystem::path apps = std::filesystem::path(data) / "applications";
  std::filesystem::create_directories(apps);
  for (const char* name : {"Folder Lens", "Tree Walker"})
    std::ofstream(apps / (std::string(name).substr(0, 4) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true %U\nMimeType=inode/directory;\n";
  // As update-desktop-database would list them.
  std::ofstream(apps / "mimeinfo.cache") << "[MIME Cache]\ninode/directory=Fold.desktop;Tree.desktop;\n";
  ASSERT_TRUE(testing::wait_for([] {
    GList* found = g_app_info_get_recommended_for_type("inode/directory");
    const guint n = g_list_length(found);
    g_list_free_full(found, g_object_unref);
    return n >= 2;
  }, 5000));
  open();
  testing::wait_for([] { return false; }, 300);  // let the layout settle
  ASSERT_TRUE(click_item("sub", 3));
  ASSERT_TRUE(shown());
  std::vector<std::string> labels = row_labels(menu);
  EXPECT_FALSE(has(labels, "Open with Folder Lens"));
  EXPECT_FALSE(has(labels, "Open folder with\u2026"));
  GtkWidget* more = nullptr;
  {
    const MenuPopover& popover = MenuPopover::of(menu);
    int row = 0;
    for (const MenuItem& item : popover.items()) {
      if (item.separator) continue;
      if (item.label == "Show more options") more = GTK_WIDGET(popover.row_at(row));
      ++row;
    }
  }
  ASSERT_NE(more, nullptr);
  ASSERT_TRUE(testing::press(more));
  ASSERT_TRUE(testing::wait_for([&] { return MenuPopover::of(menu).legacy() && gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  labels = row_labels(menu);
  const auto at = [&](const char* label) { return std::ranges::find(labels, label) - labels.begin(); };
  ASSERT_TRUE(has(labels, "Open with Folder Lens"));
  ASSERT_TRUE(has(labels, "Open with Tree Walker"));
  ASSERT_TRUE(has(labels, "Open folder with\u2026"));
  EXPECT_LT(at("Open with Folder Lens"), at("Open folder with\u2026"));
  EXPECT_LT(at("Open with Tree Walker"), at("Open folder with\u2026"));
  for (const MenuItem& item : MenuPopover::of(menu).items())
    if (item.label == "Open with Folder Lens") {
      EXPECT_EQ(item.action, "win.open-with-app");
      ASSERT_TRUE(item.target);
      EXPECT_STREQ(g_variant_get_string(item.target.get(), nullptr), "Fold.desktop");
    }
  ASSERT_TRUE(testing::xdotool("key Escape"));
  ASSERT_TRUE(closed());
  std::filesystem::remove_all(apps);
}

}  // namespace
}  // namespace tw
