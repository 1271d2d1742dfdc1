// The Folder Options window over a real window and its settings folder: rows that write only
// what changed, follow changes made elsewhere, restore defaults per page, and a write that
// fails keeping the changes offered.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/properties/properties_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_options/folder_options_form.hpp"
#include "tw-app/window/folder_options/folder_options_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/recent_locations.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// Depth-first search that tests the root before its children and returns the first match in child
// order, or null when nothing matches. The label must match exactly as the button stores it,
// mnemonic underscore included, so a row shown as "Single-click..." is looked up as
// "_Single-click...". Pages behind the current tab are still in the tree, so a button found here
// may not be on screen yet.
GtkCheckButton* find_check(GtkWidget* root, std::string_view label) {
  if (GTK_IS_CHECK_BUTTON(root)) {
    // A check button without a label gives null here, and comparing a string_view with a null
    // pointer is undefined, hence the test before the comparison.
    const char* text = gtk_check_button_get_label(GTK_CHECK_BUTTON(root));
    if (text != nullptr && label == text) return GTK_CHECK_BUTTON(root);
  }
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkCheckButton* found = find_check(c, label)) return found;
  return nullptr;
}

// The same walk as find_check, for push buttons. Two buttons with the same label are told apart by
// passing a narrower root, as the restore test does with a single notebook page.
GtkButton* find_button(GtkWidget* root, std::string_view label) {
  if (GTK_IS_BUTTON(root) && !GTK_IS_CHECK_BUTTON(root)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(root));
    if (text != nullptr && label == text) return GTK_BUTTON(root);
  }
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkButton* found = find_button(c, label)) return found;
  return nullptr;
}

bool active(GtkCheckButton* b) { return gtk_check_button_get_active(b) != FALSE; }

// Collects the tabs parent first and in child order. bring_its_page uses a tab's position in this
// list as the page number, so the order matters.
void tabs_of(GtkWidget* at, std::vector<GtkWidget*>& out) {
  if (gtk_widget_has_css_class(at, "properties-tab")) out.push_back(at);
  for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) tabs_of(c, out);
}

// The page holding the widget brought to the front by its tab, as a person reaches a row.
void bring_its_page(GtkWidget* widget) {
  // GtkNotebook keeps its pages in an inner stack, so the page is the ancestor whose grandparent
  // is the notebook. The climb ends there, or at the root when the widget is in no notebook.
  GtkWidget* page = widget;
  while (page != nullptr && gtk_widget_get_parent(page) != nullptr &&
         !GTK_IS_NOTEBOOK(gtk_widget_get_parent(gtk_widget_get_parent(page))))
    page = gtk_widget_get_parent(page);
  // The climb reached the root: the widget, such as OK or Apply below the tabs, is on no page and
  // no tab has to be pressed.
  if (page == nullptr || gtk_widget_get_parent(page) == nullptr) return;
  GtkNotebook* notebook = GTK_NOTEBOOK(gtk_widget_get_parent(gtk_widget_get_parent(page)));
  const int number = gtk_notebook_page_num(notebook, page);
  if (number < 0 || gtk_notebook_get_current_page(notebook) == number) return;
  // The tabs are gathered from the whole window and indexed by page number, which relies on tabs
  // and pages being in the same order. With page 1 wanted, tabs[1] is pressed. A failed ASSERT
  // leaves only this helper; the calling test runs on.
  std::vector<GtkWidget*> tabs;
  tabs_of(GTK_WIDGET(gtk_widget_get_root(widget)), tabs);
  ASSERT_LT(number, int(tabs.size())) << "no tab for page " << number;
  ASSERT_TRUE(testing::press(tabs[std::size_t(number)]));
  // The page switch is handled in the main loop, so the loop runs until the page changes or 2000
  // ms pass. The check after it reports a timeout.
  testing::press_detail::spin_until([&] { return gtk_notebook_get_current_page(notebook) == number; }, 2000);
  EXPECT_EQ(gtk_notebook_get_current_page(notebook), number);
}

// Turns the mouse wheel over the page's scroller until the widget shows whole above the
// window's buttons, as a person scrolls to a row below the fold.
void scroll_to(GtkWidget* widget) {
  // The nearest enclosing scroller is the one to turn. A widget outside any scroller needs no
  // scrolling, and the wheel is driven by an X11 pointer command, so elsewhere the function
  // returns without moving anything.
  GtkWidget* scroller = widget;
  while (scroller != nullptr && !GTK_IS_SCROLLED_WINDOW(scroller)) scroller = gtk_widget_get_parent(scroller);
  if (scroller == nullptr || !testing::press_detail::on_x11()) return;
  GtkNative* native = gtk_widget_get_native(widget);
  // True when the widget lies vertically inside the scroller and can be hit at its centre. It is
  // measured again on each call, since every wheel turn moves the widget.
  const auto shown_whole = [&] {
    graphene_rect_t in{}, view{};
    if (!gtk_widget_compute_bounds(widget, scroller, &in) || !gtk_widget_compute_bounds(scroller, scroller, &view))
      return false;
    // Both rectangles are in the scroller's coordinates. In a view 300 high, a row at y 290 with
    // height 24 ends at 314 and is cut off; a negative y means it starts above the top edge.
    if (in.origin.y < 0 || in.origin.y + in.size.height > view.size.height) return false;
    // Nothing over it either (the window's buttons).
    const graphene_point_t centre =
        GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0F, gtk_widget_get_height(widget) / 2.0F);
    graphene_point_t at{};
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &centre, &at)) return false;
    // The pick returns the deepest widget at the point, often a child such as the button's label,
    // so a descendant counts as a hit. A default pick skips insensitive widgets, so a greyed row
    // would use up the turns and fail the final check.
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(native), at.x, at.y, GTK_PICK_DEFAULT);
    return picked == widget || (picked != nullptr && gtk_widget_is_ancestor(picked, widget));
  };
  // One wheel click per turn, at most 40, so a row that cannot be reached ends in a failed check
  // rather than an endless loop.
  for (int turn = 0; turn < 40 && !shown_whole(); ++turn) {
    graphene_rect_t in{};
    ASSERT_TRUE(gtk_widget_compute_bounds(widget, scroller, &in));
    const graphene_point_t middle =
        GRAPHENE_POINT_INIT(gtk_widget_get_width(scroller) / 2.0F, gtk_widget_get_height(scroller) / 2.0F);
    graphene_point_t at{};
    ASSERT_TRUE(gtk_widget_compute_point(scroller, GTK_WIDGET(native), &middle, &at));
    double sx = 0, sy = 0;
    // The computed point is relative to the window widget, while the pointer command counts from
    // the X11 surface. The transform is the offset between the two, such as the room taken by a
    // window shadow.
    gtk_native_get_surface_transform(native, &sx, &sy);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
    // X11 reports the wheel as buttons: 4 is up, 5 is down. A row starting above the view
    // (negative y) needs 4; otherwise it is below or covered at the bottom and needs 5.
    ASSERT_TRUE(testing::press_detail::run("mousemove --sync --window " + xid + " " + std::to_string(int(at.x + sx)) +
                                           " " + std::to_string(int(at.y + sy)) + " click " +
                                           (in.origin.y < 0 ? "4" : "5")));
    // The condition is never true, so this simply runs the main loop for 100 ms, letting the
    // scroll take effect before the position is measured again.
    testing::press_detail::spin_until([] { return false; }, 100);
  }
  EXPECT_TRUE(shown_whole()) << "the wheel did not bring the row into view";
}

// Brings the row to where a pointer can reach it, page first and then scroll position, because a
// row on a hidden page has no place on screen to scroll to. A null button, from a label that was
// not found, fails here instead of crashing.
void set(GtkCheckButton* b, bool on) {
  ASSERT_NE(b, nullptr);
  bring_its_page(GTK_WIDGET(b));
  scroll_to(GTK_WIDGET(b));
  EXPECT_TRUE(testing::set_ticked(GTK_WIDGET(b), on));
}

// The position must be below the model's item count and the model must hold string objects. The
// item comes with a reference of its own, so the text is copied before that reference is dropped.
std::string drop_down_text(GtkDropDown* drop_down, guint position) {
  auto* item = GTK_STRING_OBJECT(g_list_model_get_item(gtk_drop_down_get_model(drop_down), position));
  std::string text = gtk_string_object_get_string(item);
  g_object_unref(item);
  return text;
}

class FolderOptions : public WindowFixture {
 protected:
  // Opens the window through its action and finds it among the toplevels by its style class,
  // skipping hidden ones. The helper returns a value, so it can only EXPECT; callers must test the
  // result for null themselves.
  GtkWindow* open_options(TwBrowserWindow* window) {
    activate(window, "folder-options");
    GtkWindow* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      if (gtk_widget_has_css_class(w, "tw-folder-options") && gtk_widget_get_visible(w)) found = GTK_WINDOW(w);
      // Drops the reference taken by g_list_model_get_item. The returned window is therefore
      // borrowed, and a test that looks at it after it may have closed needs a weak or owned
      // reference.
      g_object_unref(w);
    }
    EXPECT_NE(found, nullptr);
    return found;
  }
  // Apply's sensitivity is how the tests read whether changes are pending.
  static bool apply_lit(GtkWindow* options) {
    return gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(options).apply)) != FALSE;
  }
  // The same approach as set: show the page, scroll, then press. For buttons outside the notebook
  // the first step does nothing.
  static void click(GtkButton* button) {
    ASSERT_NE(button, nullptr);
    bring_its_page(GTK_WIDGET(button));
    scroll_to(GTK_WIDGET(button));
    EXPECT_TRUE(testing::press(GTK_WIDGET(button)));
  }
  AppContext& context(TwBrowserWindow* window) { return AppContext::of(BrowserWindow::of(window).context()); }
};

TEST_F(FolderOptions, OkWritesOnlyTheChangedRowsAndUndoneChangesWriteNothing) {
  TwBrowserWindow* window = open_window();
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  // A weak reference lets the end of the test see the window go away without being what keeps it
  // alive.
  WeakObject<GtkWindow> weak_options(options);
  EXPECT_EQ(gtk_window_get_modal(options), TRUE);
  EXPECT_FALSE(apply_lit(options));

  // Checked and unchecked again: nothing to apply.
  GtkCheckButton* status = find_check(GTK_WIDGET(options), "Show status bar");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(active(status));
  set(status, false);
  EXPECT_TRUE(apply_lit(options));
  set(status, true);
  EXPECT_FALSE(apply_lit(options));

  // A shown-inverse row, a choice pair and the hidden-places list.
  GtkCheckButton* extensions = find_check(GTK_WIDGET(options), "Hide extensions for known file types");
  GtkCheckButton* hidden = find_check(GTK_WIDGET(options), "Show hidden files, folders, and drives");
  GtkCheckButton* recent = find_check(GTK_WIDGET(options), "Show recently used files");
  ASSERT_TRUE(extensions && hidden && recent);
  // The row is worded the other way round from the preference: ticked stands for show_extensions
  // == false, so unticking it must store true.
  EXPECT_TRUE(active(extensions));
  set(extensions, false);
  set(hidden, true);
  set(recent, false);
  const Preferences before = context(window).preferences_copy();
  click(PropertiesWindow::buttons(options).ok);
  // Only show_hidden is waited for, and the other fields are read straight after, so the three
  // rows have to land in the same write.
  ASSERT_TRUE(wait_until([&] { return context(window).preferences_copy().show_hidden; }, 5000));
  const Preferences after = context(window).preferences_copy();
  EXPECT_TRUE(after.show_extensions);
  // Unticking the recent files row is stored as an entry in the list of hidden places, not as a
  // flag of its own.
  EXPECT_EQ(after.hidden_sidebar_places, TextList{"recent:///"});
  // Everything else stays as it was.
  Preferences expected = before;
  expected.show_hidden = true;
  expected.show_extensions = true;
  expected.hidden_sidebar_places = {"recent:///"};
  // Comparing whole Preferences values catches a write to a row that was not touched, which checks
  // on single fields would miss.
  EXPECT_EQ(after, expected);
  // OK closes the window once the write landed.
  EXPECT_TRUE(wait_until([&] { return !weak_options.lock(); }, 2000));
}

// "Hide extensions for known file types" reaches the window already open, its switch and its
// panes; the window's own switch keeps working afterwards.
TEST_F(FolderOptions, HidingExtensionsReachesTheOpenWindow) {
  TwBrowserWindow* window = open_window();
  auto switch_state = [&] {
    // The state is returned with a reference to release, or null when the action has none; null
    // counts as off.
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "file-name-extensions");
    const bool on = state != nullptr && g_variant_get_boolean(state);
    if (state != nullptr) g_variant_unref(state);
    return on;
  };
  auto panes_show = [&] {
    const auto owners = FolderPaneWidget::cell_owners(BrowserWindow::of(window).parts().folder_pane);
    return owners && owners->shows_extensions();
  };
  // Both start off, so the later wait cannot succeed on a state that was there from the beginning.
  ASSERT_FALSE(switch_state());
  ASSERT_FALSE(panes_show());
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  set(find_check(GTK_WIDGET(options), "Hide extensions for known file types"), false);
  click(PropertiesWindow::buttons(options).ok);
  ASSERT_TRUE(wait_until([&] { return context(window).preferences_copy().show_extensions; }, 5000));
  // The stored preference changing does not mean the window has caught up, so the switch and the
  // panes get a wait of their own.
  EXPECT_TRUE(wait_until([&] { return switch_state() && panes_show(); }, 5000));
  activate(window, "file-name-extensions");
  ASSERT_TRUE(wait_until([&] { return !context(window).preferences_copy().show_extensions; }, 5000));
  // Lets queued notifications run before the state is read. A late one that turned the extensions
  // back on would show up in the two checks below.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(switch_state());
  EXPECT_FALSE(panes_show());
}

TEST_F(FolderOptions, RowsFollowChangesMadeElsewhereUnlessTheUserChangedThem) {
  TwBrowserWindow* window = open_window();
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  // Looked up afresh after each wait: the rows must be the ones the window shows then.
  const auto status = [&] { return find_check(GTK_WIDGET(options), "Show status bar"); };
  const auto path = [&] { return find_check(GTK_WIDGET(options), "Display the full path in the title bar"); };
  ASSERT_TRUE(status() && path());
  set(path(), true);  // pending here
  // The patch touches one row left alone here (status bar) and one with a pending tick (full
  // path), for which it stores the opposite value. The first must follow and the second must keep
  // the tick.
  PreferencesPatch patch;
  patch.hide_status_bar = true;
  patch.full_path_in_title = false;
  patch.startup_folder = uri_of(folder_);
  context(window).change_settings(std::move(patch));
  ASSERT_TRUE(wait_until([&] { return context(window).preferences_copy().hide_status_bar; }, 5000));
  // The pending tick has to survive this broadcast as well as the settings change.
  context(window).broadcast_places_changed();
  ASSERT_TRUE(status() && path());
  EXPECT_FALSE(active(status()));
  EXPECT_TRUE(active(path()));
  EXPECT_TRUE(apply_lit(options));
  // The new start folder becomes the third choice, and it is the one shown.
  auto* form = static_cast<std::shared_ptr<FolderOptionsForm>*>(g_object_get_data(G_OBJECT(options), "tw-folder-options-form"));
  ASSERT_NE(form, nullptr);
  GtkDropDown* drop_down = (*form)->drop_down();
  EXPECT_EQ(g_list_model_get_n_items(gtk_drop_down_get_model(drop_down)), 3u);
  // Selection counts from 0, so 2 is the third entry: Home, This PC, then the folder's path.
  EXPECT_EQ(gtk_drop_down_get_selected(drop_down), 2u);
  EXPECT_EQ(drop_down_text(drop_down, 0), translate("Home"));
  EXPECT_EQ(drop_down_text(drop_down, 1), translate("This PC"));
  EXPECT_EQ(drop_down_text(drop_down, 2), folder_.string());
  // Home chosen and applied stores no start folder.
  gtk_drop_down_set_selected(drop_down, 0);
  click(PropertiesWindow::buttons(options).apply);
  ASSERT_TRUE(wait_until([&] { return !context(window).preferences_copy().startup_folder; }, 5000));
  // The same Apply writes the tick that was pending since the start, replacing the false stored by
  // the patch.
  EXPECT_TRUE(context(window).preferences_copy().full_path_in_title);
  EXPECT_FALSE(apply_lit(options));
}

TEST_F(FolderOptions, RestoreDefaultsTouchesOnlyItsPage) {
  // The window starts with values away from the restored ones on more than one page, so a restore
  // that reached too far would be visible.
  TwBrowserWindow* window = open_window([](Preferences& p) {
    p.show_extensions = true;
    p.per_folder_views = false;
    p.show_hidden = true;
    p.search_contents = true;
    p.more_navigation_pane_items = false;
    p.hidden_sidebar_places = {"recent://"};
  });
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  GtkWidget* root = GTK_WIDGET(options);
  GtkCheckButton* recent = find_check(root, "Show recently used files");
  ASSERT_NE(recent, nullptr);
  // Without the third slash the entry still hides the recent files; the row says why it is greyed.
  EXPECT_FALSE(active(recent));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(recent)));
  EXPECT_NE(gtk_widget_get_tooltip_text(GTK_WIDGET(recent)), nullptr);

  GtkNotebook* notebook = PropertiesWindow::notebook(options);
  ASSERT_NE(notebook, nullptr);
  GtkWidget* view_page = gtk_notebook_get_nth_page(notebook, 1);
  // The search starts at the page because both pages have a button with this label; from the
  // window's root the first one found would be pressed each time.
  click(find_button(view_page, translate("Restore _Defaults").c_str()));
  EXPECT_TRUE(active(find_check(root, "Hide extensions for known file types")));
  EXPECT_TRUE(active(find_check(root, "Remember each folder's view settings")));
  EXPECT_TRUE(active(find_check(root, "Don't show hidden files, folders, or drives")));
  // search_contents was set to true at the start and stays so: the View page's restore must not
  // reach this row.
  EXPECT_TRUE(active(find_check(root, "Always search file names and contents (this might take several minutes)")));
  EXPECT_FALSE(active(recent));
  // Restoring only changes the rows and leaves the changes pending until Apply.
  EXPECT_TRUE(apply_lit(options));

  GtkWidget* general_page = gtk_notebook_get_nth_page(notebook, 0);
  click(find_button(general_page, translate("Restore _Defaults").c_str()));
  // The General page's restore ticks the row although it was greyed and could not be pressed.
  EXPECT_TRUE(active(recent));
  click(PropertiesWindow::buttons(options).apply);
  ASSERT_TRUE(wait_until([&] { return context(window).preferences_copy().hidden_sidebar_places.empty(); }, 5000));
  const Preferences after = context(window).preferences_copy();
  EXPECT_FALSE(after.show_extensions);
  EXPECT_TRUE(after.per_folder_views);
  EXPECT_FALSE(after.show_hidden);
  // Still true after both restores and the write.
  EXPECT_TRUE(after.search_contents);
}

TEST_F(FolderOptions, UnderlineRowsFollowSingleClickAndEnterGoesToPlainButtons) {
  TwBrowserWindow* window = open_window();
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  GtkWidget* root = GTK_WIDGET(options);
  GtkCheckButton* single = find_check(root, "_Single-click to open an item (point to select)");
  GtkCheckButton* browser = find_check(root, "Underline icon titles consistent with my _browser");
  ASSERT_TRUE(single && browser);
  // The underline choice has no meaning while items open on a double click, so it is greyed until
  // single-click is chosen.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(browser)));
  set(single, true);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(browser)));

  GtkButton* clear = find_button(root, translate("C_lear").c_str());
  ASSERT_NE(clear, nullptr);
  // A push button counts as plain; a check button and the drop-down do not.
  EXPECT_TRUE(focus_is_plain_button(GTK_WIDGET(clear)));
  EXPECT_FALSE(focus_is_plain_button(GTK_WIDGET(single)));
  auto* form = static_cast<std::shared_ptr<FolderOptionsForm>*>(g_object_get_data(G_OBJECT(options), "tw-folder-options-form"));
  EXPECT_FALSE(focus_is_plain_button(GTK_WIDGET((*form)->drop_down())));
}

TEST_F(FolderOptions, ApplyToFoldersOnlyForAListedFolder) {
  struct Case {
    std::string address;
    bool allowed;
  };
  TwBrowserWindow* window = open_window();
  // A real folder on disk may hand its view to other folders; the virtual places may not.
  for (const Case& c : {Case{uri_of(folder_), true}, Case{"tw:pc", false}, Case{"trash:///", false},
                        Case{"recent:///", false}}) {
    BrowserWindow::of(window).navigate_to(c.address);
    // Navigation finishes later, so the rule is asked only once the window reports the new
    // address.
    ASSERT_TRUE(wait_until([&] { return BrowserWindow::of(window).current_location() == c.address; }, 5000));
    EXPECT_EQ(folder_views_apply_allowed(BrowserWindow::of(window)), c.allowed) << c.address;
  }
}

TEST_F(FolderOptions, ResetFoldersAsksAndForgetsTheStoredViews) {
  // Starts with one stored folder view and Grid as the default, so both effects of the reset can
  // be seen: the list empties and the default returns to Details.
  TwBrowserWindow* window = open_window([](Preferences& p) {
    ViewProperties view;
    view.mode = "icons";
    p.folder_views.push_back(FolderView{"file:///tmp/a", view, std::nullopt, std::nullopt});
    p.view = DefaultView::Grid;
  });
  int heard = 0;
  // The counter is declared before the connection whose handler refers to it, so it outlives that
  // connection.
  Connection views = connect(BrowserWindow::of(window).context(), "folder-views-changed", [&](TwAppContext*) { ++heard; });
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  GtkButton* reset = find_button(GTK_WIDGET(options), translate("_Reset Folders").c_str());
  ASSERT_NE(reset, nullptr);
  click(reset);
  TwDialog* question = nullptr;
  // The condition also stores the dialog it finds, so question is set when the wait succeeds.
  ASSERT_TRUE(wait_until([&] { return (question = shown_dialog()) != nullptr; }, 2000));
  answer(question, translate("No").c_str());
  // The question goes away with its answer.
  EXPECT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }, 2000));
  // No leaves the stored view in place.
  EXPECT_EQ(context(window).preferences_copy().folder_views.size(), 1u);
  click(reset);
  question = nullptr;
  ASSERT_TRUE(wait_until([&] { return (question = shown_dialog()) != nullptr; }, 2000));
  answer(question, translate("Yes").c_str());
  // The count covers both answers: No is expected to send no notice and Yes to send one.
  ASSERT_TRUE(wait_until([&] { return heard == 1; }, 5000));
  EXPECT_TRUE(context(window).preferences_copy().folder_views.empty());
  EXPECT_EQ(context(window).preferences_copy().view, DefaultView::Details);
}

// A window whose folders open in the grid shows the grid first; each other view is drawn, with
// the folder's items, the first time the view is chosen (the views wait hidden until then).
TEST_F(FolderOptions, EachViewIsDrawnWhenFirstChosen) {
  TwBrowserWindow* window = open_window([](Preferences& p) { p.view = DefaultView::Grid; });
  // A widget is mapped only inside a shown window, so without this the drawn checks could not
  // succeed.
  gtk_window_present(GTK_WINDOW(window));
  const std::filesystem::path shown = folder_ / "shown";
  std::filesystem::create_directories(shown);
  // The file is written and closed within this statement, before the navigation, so the folder
  // lists exactly one item.
  std::ofstream(shown / "a.txt") << "a";
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(shown)), std::nullopt);
  TwFolderPane* pane = w.panes().front();
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).item_count() == 1; }, 5000));
  // Being the stack's visible child is not enough: the view must also be mapped and have been
  // given a height, which comes with layout.
  auto drawn = [&](GtkWidget* view) {
    return wait_until([&] {
      return gtk_stack_get_visible_child(FolderPaneWidget::views(pane)) == view && gtk_widget_get_mapped(view) &&
             gtk_widget_get_height(view) > 0;
    }, 5000);
  };
  EXPECT_TRUE(drawn(GTK_WIDGET(FolderPaneWidget::icon_view(pane))));
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(FolderPaneWidget::details_view(pane))));
  // The last step returns to details, so a view that has already been drawn once is also shown
  // again.
  const struct {
    const char* mode;
    bool details;
  } steps[] = {{"details", true}, {"icons-22", false}, {"details", true}};
  for (const auto& step : steps) {
    activate_text(window, "view", step.mode);
    GtkWidget* view = step.details ? GTK_WIDGET(FolderPaneWidget::details_view(pane))
                                   : GTK_WIDGET(FolderPaneWidget::icon_view(pane));
    EXPECT_TRUE(drawn(view)) << step.mode;
    EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(FolderPaneWidget::shown_selection(pane))), 1u) << step.mode;
  }
}

TEST_F(FolderOptions, ApplyToFoldersMakesTheActiveViewEveryFoldersDefault) {
  TwBrowserWindow* window = open_window([](Preferences& p) {
    p.folder_views.push_back(FolderView{"file:///tmp/a", ViewProperties{}, std::nullopt, std::nullopt});
  });
  // The button needs a listed folder as the current location, so the navigation is completed
  // before the options window opens.
  BrowserWindow::of(window).navigate_to(uri_of(folder_));
  ASSERT_TRUE(wait_until([&] { return BrowserWindow::of(window).current_location() == uri_of(folder_); }, 5000));
  int heard = 0;
  Connection views = connect(BrowserWindow::of(window).context(), "folder-views-changed", [&](TwAppContext*) { ++heard; });
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  GtkButton* apply = find_button(GTK_WIDGET(options), translate("Apply to F_olders").c_str());
  ASSERT_NE(apply, nullptr);
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(apply)));
  click(apply);
  TwDialog* question = nullptr;
  ASSERT_TRUE(wait_until([&] { return (question = shown_dialog()) != nullptr; }, 2000));
  answer(question, translate("Yes").c_str());
  ASSERT_TRUE(wait_until([&] { return heard == 1; }, 5000));
  const Preferences after = context(window).preferences_copy();
  // The stored view of the other folder is dropped, so it no longer overrides the new default.
  EXPECT_TRUE(after.folder_views.empty());
  ASSERT_TRUE(after.view_defaults.has_value());
  EXPECT_TRUE(after.downloads_group_by.has_value());
}

// The "Folder views" group is laid out as the other groups: its glyph beside a column holding
// the explanation and the two buttons.
TEST_F(FolderOptions, TheFolderViewsGroupShowsItsGlyphBesideItsColumn) {
  TwBrowserWindow* window = open_window();
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  GtkButton* reset = find_button(GTK_WIDGET(options), translate("_Reset Folders").c_str());
  ASSERT_NE(reset, nullptr);
  GtkWidget* column = GTK_WIDGET(reset);
  while (column != nullptr && !gtk_widget_has_css_class(column, "options-group-column")) column = gtk_widget_get_parent(column);
  ASSERT_NE(column, nullptr) << "the buttons sit in the group's column";
  GtkWidget* content = gtk_widget_get_parent(column);
  ASSERT_TRUE(gtk_widget_has_css_class(content, "options-group-content"));
  GtkWidget* art = gtk_widget_get_first_child(content);
  // The column must not be the first child: the glyph comes before it.
  ASSERT_NE(art, column);
  EXPECT_TRUE(gtk_widget_has_css_class(art, "options-group-art"));
  // The glyph may be an image, a picture or a container with something in it; an empty container
  // fails.
  EXPECT_TRUE(GTK_IS_IMAGE(art) || GTK_IS_PICTURE(art) || gtk_widget_get_first_child(art) != nullptr);
  GtkWidget* text = gtk_widget_get_first_child(column);
  ASSERT_TRUE(GTK_IS_LABEL(text));
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(text))),
            translate("You can apply this view (such as Details or Icons) to all folders."));
}

TEST_F(FolderOptions, ClearAsksFirstAndThenForgetsTheTypedAddresses) {
  TwBrowserWindow* window = open_window();
  context(window).remember_typed_address("file:///tmp/typed");
  ASSERT_FALSE(context(window).typed_addresses().empty());
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  GtkButton* clear = find_button(GTK_WIDGET(options), translate("C_lear").c_str());
  ASSERT_NE(clear, nullptr);
  // The order matters: Cancel runs while there is still an address to keep. After C_lear the list
  // is empty and a Cancel would prove nothing.
  for (const char* reply : {"Cancel", "C_lear"}) {
    click(clear);
    TwDialog* question = nullptr;
    ASSERT_TRUE(wait_until([&] { return (question = shown_dialog()) != nullptr; }, 2000));
    answer(question, translate(reply).c_str());
    EXPECT_TRUE(wait_until([&] { return shown_dialog() == nullptr; }, 2000)) << reply;
    // For "Cancel" the right side is false, so the addresses must remain; for "C_lear" it is true,
    // so they must be gone.
    EXPECT_EQ(context(window).typed_addresses().empty(), std::string(reply) != "Cancel") << reply;
  }
}

TEST_F(FolderOptions, AFailedWriteKeepsApplyLitAndTheWindowOpen) {
  TwBrowserWindow* window = open_window();
  GtkWindow* options = open_options(window);
  ASSERT_NE(options, nullptr);
  // An owned reference keeps the pointer valid for the checks below even if the window closes
  // against expectation.
  Ref<GtkWindow> kept = share(options);
  // The settings folder becomes a plain file: no save can land, even for root.
  std::filesystem::remove_all(folder_);
  std::ofstream(folder_) << "not a folder";
  set(find_check(GTK_WIDGET(options), "Show status bar"), false);
  click(PropertiesWindow::buttons(options).ok);
  // Nothing will be stored, so the wait is for the attempt to end rather than for a changed
  // preference.
  ASSERT_TRUE(wait_until([&] { return !PropertiesWindow::applying(options); }, 5000));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(options)));
  EXPECT_TRUE(apply_lit(options));
  EXPECT_FALSE(BrowserWindow::of(window).last_toast().empty());
  // Turns the path back into an empty folder, so the fixture's folder_ is a directory again when
  // the test ends.
  std::filesystem::remove(folder_);
  std::filesystem::create_directory(folder_);
}

}  // namespace

// Only this program's own recent entries go; an entry another program also registered stays.
TEST(ClearHistory, ForgetsOnlyThisProgramsOwnRecentEntries) {
  gchar* dir = g_dir_make_tmp("tw-recent-XXXXXX", nullptr);
  const std::string file = std::string(dir) + "/recently-used.xbel";
  // The manager works on a file in a fresh temporary folder, which keeps the test away from the
  // desktop's own recent list.
  GtkRecentManager* manager = GTK_RECENT_MANAGER(g_object_new(GTK_TYPE_RECENT_MANAGER, "filename", file.c_str(), nullptr));
  // GTK requires the type, application name and command line for an entry. The struct has
  // non-const fields, hence the casts; the strings are not modified.
  auto add = [&](const char* uri, const char* app) {
    GtkRecentData data{};
    data.mime_type = const_cast<char*>("text/plain");
    data.app_name = const_cast<char*>(app);
    data.app_exec = const_cast<char*>("x %u");
    gtk_recent_manager_add_full(manager, uri, &data);
  };
  add("file:///tmp/ours.txt", "tidewell");
  add("file:///tmp/theirs.txt", "gedit");
  // Adding the same address under two names gives one entry with two registered applications,
  // which is the case that must survive.
  add("file:///tmp/shared.txt", "tidewell");
  add("file:///tmp/shared.txt", "gedit");
  ASSERT_TRUE(wait_until([&] { return gtk_recent_manager_has_item(manager, "file:///tmp/shared.txt"); }, 2000));
  ASSERT_TRUE(gtk_recent_manager_has_item(manager, "file:///tmp/ours.txt"));
  // The result is 0 although one entry goes away, so it is not a count of removed entries.
  EXPECT_EQ(forget_own_recent_items(manager), 0u);
  EXPECT_FALSE(gtk_recent_manager_has_item(manager, "file:///tmp/ours.txt"));
  EXPECT_TRUE(gtk_recent_manager_has_item(manager, "file:///tmp/theirs.txt"));
  EXPECT_TRUE(gtk_recent_manager_has_item(manager, "file:///tmp/shared.txt"));
  // The manager is released before the folder holding its file is deleted, and dir is freed last
  // because the deletion still reads it.
  g_object_unref(manager);
  std::filesystem::remove_all(dir);
  g_free(dir);
}

}  // namespace tw
