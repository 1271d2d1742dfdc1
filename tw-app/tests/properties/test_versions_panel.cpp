// The Previous Versions page: it looks nothing up until shown, lists what the lookup found in
// snapshot folders on disk under their age headings, and opens or restores the chosen version
// through its browser window's actions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/properties/item_window.hpp"
#include "tw-app/properties/versions_panel.hpp"
#include "tw-core/versions/version_rows.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/press.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

using testing::button_labelled;

template <typename T>
T* first_of_type(GtkWidget* root, GType type) {
  // The cast is unchecked beyond this test of `type`, so T must be the struct that belongs to the
  // GType passed in, or a parent of it.
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return reinterpret_cast<T*>(root);
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (T* found = first_of_type<T>(child, type)) return found;
  return nullptr;
}

// A person picks a version by clicking its row.
void pick_row(GtkListBox* list, int index) {
  // The index counts heading rows as well as versions. A failed assertion here leaves only this
  // helper, and the calling test runs on.
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, index);
  ASSERT_TRUE(testing::press(GTK_WIDGET(row)));
  ASSERT_TRUE(wait_until([&] { return gtk_list_box_get_selected_row(list) == row; }));
}

// Each list row: its widget name, or "# " and its heading.
std::vector<std::string> rows_of(GtkListBox* list) {
  std::vector<std::string> out;
  // The list has no count to ask for: the loop ends at the null returned for the first index past
  // the last row.
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i); ++i) {
    if (gtk_list_box_row_get_selectable(row)) {
      out.emplace_back(gtk_widget_get_name(GTK_WIDGET(row)));
    } else {
      // texts_of ends each label with a line break, so "Date unavailable\n" is cut back to the
      // bare heading before comparison.
      std::string heading = texts_of(GTK_WIDGET(row));
      while (heading.ends_with('\n')) heading.pop_back();
      out.push_back("# " + heading);
    }
  }
  return out;
}

class VersionsPage : public ::testing::Test {
 protected:
  // A static function, because GObject calls it with a plain C signature; `data` brings the
  // fixture back. The "&s" formats borrow the strings from the variant, so they are copied into
  // one space-separated entry before the handler returns.
  static void record_activation(GSimpleAction* action, GVariant* parameter, gpointer data) {
    const char* first = nullptr;
    const char* second = nullptr;
    const char* third = nullptr;
    g_variant_get(parameter, "(&s&s&s)", &first, &second, &third);
    static_cast<VersionsPage*>(data)->activated.push_back(std::string(g_action_get_name(G_ACTION(action))) + " " +
                                                          first + " " + second + " " + third);
  }
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/tw-versions-page-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "state");
    service_ = std::make_shared<VersionsService>(dir_ / "state");
    browser_ = GTK_WINDOW(gtk_window_new());
    GSimpleActionGroup* actions = g_simple_action_group_new();
    // Both actions take three strings, the type that record_activation unpacks. GLib refuses an
    // activation whose parameter has another type, so a change of signature would show as a
    // missing entry in `activated`.
    for (const char* name : {"browse-snapshot", "restore-version"}) {
      GSimpleAction* action = g_simple_action_new(name, G_VARIANT_TYPE("(sss)"));
      g_signal_connect(action, "activate", G_CALLBACK(record_activation), this);
      g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(action));
      // The group holds its own reference to the action, so the local one is given up here, as the
      // group's is below once the window has it.
      g_object_unref(action);
    }
    gtk_widget_insert_action_group(GTK_WIDGET(browser_), "win", G_ACTION_GROUP(actions));
    g_object_unref(actions);
  }
  void TearDown() override {
    // The properties windows go first, while the browser window they were opened for still exists.
    // The directory goes last, once the pages that read from it are closed.
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    gtk_window_destroy(browser_);
    fs::remove_all(dir_);
  }
  // The window is noted in windows_ for TearDown, so tests must not destroy it themselves. Leaving
  // out restores_over_original gives the page an empty function, the case of a browser window that
  // offers no preference.
  GtkWindow* show(const fs::path& item, bool is_folder, PropertiesTab tab = PropertiesTab::Versions,
                  std::function<bool()> restores_over_original = {}) {
    PropertiesContext context;
    context.versions = service_;
    context.restores_over_original = std::move(restores_over_original);
    auto* window = GTK_WINDOW(show_location_properties(
        browser_, {"file://" + item.string(), item.filename().string(), is_folder, false, std::nullopt}, std::move(context),
        tab));
    windows_.push_back(window);
    gtk_window_present(window);
    return window;
  }
  void make_file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }

  fs::path dir_;
  std::shared_ptr<VersionsService> service_;
  GtkWindow* browser_ = nullptr;
  std::vector<GtkWindow*> windows_;
  std::vector<std::string> activated;
};

TEST_F(VersionsPage, ListsVersionsUnderHeadingsAndRestoresTheChosenOne) {
  make_file(dir_ / "data" / "a.txt");
  // In descending name order these are "undated", "hourly-2021-05-06", "hourly-2020-01-02",
  // numbered 0, 1 and 2. The two dated ones are neighbours of the same age and so share one
  // heading.
  for (const char* name : {"hourly-2020-01-02", "hourly-2021-05-06", "undated"})
    make_file(dir_ / "data" / ".snapshot" / name / "a.txt");
  GtkWindow* window = show(dir_ / "data" / "a.txt", false);
  GtkWidget* page = PropertiesWindow::page_named(window, "versions");
  GtkListBox* list = nullptr;
  // The predicate also stores the list it finds, so `list` is set once the wait succeeds. On a
  // timeout the page's own texts are printed, which may say why no list came.
  ASSERT_TRUE(wait_until([&] { return (list = first_of_type<GtkListBox>(page, GTK_TYPE_LIST_BOX)) != nullptr; }))
      << texts_of(page);
  // Highest name first; a heading each time the age changes.
  EXPECT_EQ(rows_of(list), (std::vector<std::string>{"# Date unavailable", "0", "# A long time ago", "1", "2"}));
  const std::string texts = texts_of(page);
  EXPECT_NE(texts.find("File versions:"), std::string::npos);
  EXPECT_NE(texts.find("a.txt"), std::string::npos);
  EXPECT_NE(texts.find("Availability details"), std::string::npos) << "the missing built-in folders";

  GtkWidget* open = button_labelled(page, "_Open");
  GtkWidget* restore = button_labelled(page, "_Restore");
  ASSERT_TRUE(open && restore);
  // With no version chosen yet there is nothing to restore.
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(restore)));
  // List row 3 is version 1, "hourly-2021-05-06": two headings and version 0 come before it.
  pick_row(list, 3);
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(open))) << "a file version does not open from the button";
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(restore)));
  ASSERT_TRUE(testing::press(restore));
  const std::string version = "file://" + (dir_ / "data" / ".snapshot" / "hourly-2021-05-06" / "a.txt").string();
  // Comparing the whole vector also proves that one press sent one request. Its strings are the
  // version's URI, the snapshot's name and the live item's URI, in that order.
  EXPECT_EQ(activated, std::vector<std::string>{"restore-version " + version + " hourly-2021-05-06 file://" +
                                                (dir_ / "data" / "a.txt").string()});
  // Activating a row takes the Open road, for files too.
  ASSERT_TRUE(testing::press(GTK_WIDGET(gtk_list_box_get_row_at_index(list, 3)), std::nullopt, 2));
  ASSERT_TRUE(wait_until([&] { return activated.size() == 2u; }));
  ASSERT_EQ(activated.size(), 2u);
  // The order differs from restore-version: here the version's URI is followed by the snapshot
  // folder's URI, and the snapshot's name comes last.
  EXPECT_EQ(activated[1], "browse-snapshot " + version + " file://" +
                              (dir_ / "data" / ".snapshot" / "hourly-2021-05-06").string() + " hourly-2021-05-06");
}

// Restore's tooltip says where the version goes, as the browser window's preference stands
// each time the choice changes; without that window's answer it is the copy elsewhere.
TEST_F(VersionsPage, TheRestoreTooltipFollowsThePreference) {
  const std::string elsewhere = "Restore a copy of this version somewhere else; the live item is never overwritten.";
  const std::string over = "Copy this version back over the item; you are asked before anything is replaced.";
  make_file(dir_ / "data" / "a.txt");
  for (const char* name : {"hourly-2020-01-02", "hourly-2021-05-06"}) make_file(dir_ / "data" / ".snapshot" / name / "a.txt");
  bool preference = false;
  // Hands the list back through its reference parameter and the button as the result. A timeout
  // gives null, since a fatal assertion cannot be used in a lambda that returns a value; callers
  // assert on the result instead.
  auto restore_of = [&](GtkWindow* window, GtkListBox*& list) -> GtkWidget* {
    GtkWidget* page = PropertiesWindow::page_named(window, "versions");
    if (!wait_until([&] { return (list = first_of_type<GtkListBox>(page, GTK_TYPE_LIST_BOX)) != nullptr; })) return nullptr;
    return GTK_WIDGET(button_labelled(page, "_Restore"));
  };
  auto tooltip = [](GtkWidget* w) { return std::string(gtk_widget_get_tooltip_text(w) ? gtk_widget_get_tooltip_text(w) : ""); };

  GtkListBox* list = nullptr;
  // The callback reads `preference` by reference, so changing the variable between picks changes
  // the answer for a window that is already open.
  GtkWidget* restore = restore_of(show(dir_ / "data" / "a.txt", false, PropertiesTab::Versions, [&] { return preference; }), list);
  ASSERT_NE(restore, nullptr);
  // Row 0 is the heading, so the versions are rows 1 and 2. The steps alternate between them
  // because the tooltip follows a change of choice, and picking the selected row again would
  // change nothing. Going back and forth twice shows that the answer is asked for anew and not
  // kept from the first time.
  const struct {
    bool preference;
    int row;
    const std::string& shown;
  } steps[] = {{false, 1, elsewhere}, {true, 2, over}, {false, 1, elsewhere}, {true, 2, over}};
  for (const auto& step : steps) {
    preference = step.preference;
    pick_row(list, step.row);
    EXPECT_EQ(tooltip(restore), step.shown) << "preference " << step.preference << ", row " << step.row;
  }

  restore = restore_of(show(dir_ / "data" / "a.txt", false), list);
  ASSERT_NE(restore, nullptr);
  pick_row(list, 1);
  EXPECT_EQ(tooltip(restore), elsewhere) << "no window's preference to read";
}

// The list's explanation is the tooltip of the list's frame. Resting on the column headings shows
// it, over the list and never over Snapshot source..., Open or Restore; low on the list, where the
// pointer passes on its way to those buttons, it does not open below the pointer over them.
TEST_F(VersionsPage, TheListsExplanationLeavesTheButtonsInView) {
  make_file(dir_ / "data" / "a.txt");
  make_file(dir_ / "data" / ".snapshot" / "hourly-2021-05-06" / "a.txt");
  GtkWindow* window = show(dir_ / "data" / "a.txt", false);
  GtkWidget* page = PropertiesWindow::page_named(window, "versions");
  ASSERT_TRUE(wait_until([&] { return first_of_type<GtkListBox>(page, GTK_TYPE_LIST_BOX) != nullptr; }));
  GtkWidget* frame = first_of_type<GtkWidget>(page, GTK_TYPE_FRAME);
  ASSERT_NE(frame, nullptr);
  // Before layout the frame has no height to aim at. More than 40 px keeps the low point, 6 px
  // above the bottom edge, well inside it.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(frame) && gtk_widget_get_height(frame) > 40; }));
  // GTK has no public type for its tooltip window, so it is recognised by type name among the
  // window's direct children. One that is hidden counts as none.
  const auto tooltip = [&]() -> GtkWidget* {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window)); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (g_strcmp0(G_OBJECT_TYPE_NAME(c), "GtkTooltipWindow") == 0 && gtk_widget_get_visible(c)) return c;
    return nullptr;
  };
  const auto explaining = [&] {
    GtkWidget* tip = tooltip();
    return tip != nullptr && texts_of(tip).find("Snapshots must already exist") != std::string::npos;
  };
  // Where the widget lies on the window's surface.
  const auto on_surface = [&](GtkWidget* widget) {
    // Bounds are relative to the window widget, but its surface can also include a shadow margin,
    // which the surface transform adds. With a margin of 20 px, a widget at x = 100 lies at 120 on
    // the surface. Pointer moves and popup positions both use surface coordinates, so this makes
    // them comparable.
    graphene_rect_t bounds{};
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(window), &bounds));
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
    return GdkRectangle{int(bounds.origin.x + dx), int(bounds.origin.y + dy), int(bounds.size.width), int(bounds.size.height)};
  };
  // The real pointer comes to rest at the point, in the frame's coordinates, in a few steps.
  const auto rest_at = [&](double x, double y) {
    const GdkRectangle at = on_surface(frame);
    // The pointer is moved through the X window's id, so this test needs an X11 display and the
    // xdotool program.
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    // Three moves end exactly on the point, coming from 12 and then 4 px up and to the left, so
    // GTK sees motion and not a single jump.
    for (int step : {12, 4, 0}) {
      const std::string command = "xdotool mousemove --window " + xid + " " + std::to_string(at.x + int(x) - step) +
                                  " " + std::to_string(at.y + int(y) - step);
      int status = -1;
      // A program that cannot start or that reports failure gives false, so the caller's assertion
      // stops the test before a tooltip is judged with the pointer in the wrong place.
      if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) || status != 0) return false;
      // A condition that never holds turns wait_until into a fixed pause that still runs the main
      // loop; a plain sleep would leave the motion events unhandled.
      wait_until([] { return false; }, 100);
    }
    return true;
  };
  const auto buttons_in_view = [&] {
    GtkWidget* tip = tooltip();
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(tip));
    // The surface may not have its real size as soon as the tooltip is visible. A rectangle of 1
    // by 1 px would miss the buttons and let the check pass for nothing.
    EXPECT_TRUE(wait_until([&] { return gdk_surface_get_width(surface) > 1 && gdk_surface_get_height(surface) > 1; }));
    const GdkRectangle shown{gdk_popup_get_position_x(GDK_POPUP(surface)), gdk_popup_get_position_y(GDK_POPUP(surface)),
                             gdk_surface_get_width(surface), gdk_surface_get_height(surface)};
    for (const char* label : {"Snapshot source...", "_Open", "_Restore"}) {
      GtkWidget* button = button_labelled(page, label);
      EXPECT_NE(button, nullptr) << label;
      if (button == nullptr) continue;
      const GdkRectangle at = on_surface(button);
      GdkRectangle over{};
      // Rectangles that merely touch do not intersect, so a tooltip ending right at a button's
      // edge is accepted.
      EXPECT_FALSE(gdk_rectangle_intersect(&shown, &at, &over))
          << label << ": the tooltip at " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height
          << " lies over the button at " << at.x << "," << at.y << " " << at.width << "x" << at.height;
    }
  };
  GtkWidget* headings = nullptr;
  for (GtkWidget* box = gtk_widget_get_first_child(gtk_frame_get_child(GTK_FRAME(frame))); box != nullptr;
       box = gtk_widget_get_next_sibling(box))
    if (gtk_widget_has_css_class(box, "version-columns")) headings = box;
  ASSERT_NE(headings, nullptr);
  // Measured against the frame and not the window, because rest_at takes its point in the frame's
  // coordinates.
  graphene_rect_t on_frame{};
  ASSERT_TRUE(gtk_widget_compute_bounds(headings, frame, &on_frame));

  // The low point comes first, while no explanation is open: one left over from the headings would
  // spoil the check that none appears here.
  ASSERT_TRUE(rest_at(24, gtk_widget_get_height(frame) - 6));
  // That nothing opens can only be shown by waiting a fixed time, here 1.5 s, in which the tooltip
  // has its chance to appear.
  wait_until([] { return false; }, 1500);
  EXPECT_FALSE(explaining()) << "the explanation opens low on the list, over the buttons";
  // Another tooltip may open at this point, and it has to leave the buttons free just the same.
  if (tooltip() != nullptr) buttons_in_view();

  ASSERT_TRUE(rest_at(40, on_frame.origin.y + on_frame.size.height / 2));
  ASSERT_TRUE(wait_until(explaining, 5000)) << "resting on the column headings shows no explanation";
  buttons_in_view();
}

TEST_F(VersionsPage, NothingIsLookedUpUntilThePageIsShown) {
  make_file(dir_ / "data" / "a.txt");
  GtkWindow* window = show(dir_ / "data" / "a.txt", false, PropertiesTab::General);
  GtkWidget* page = PropertiesWindow::page_named(window, "versions");
  ASSERT_NE(page, nullptr);
  // Gives a lookup started too early 200 ms to show itself before the page is found empty.
  wait_until([] { return false; }, 200);
  // Not even a placeholder has been built: the page has no child until its tab is selected.
  EXPECT_EQ(gtk_widget_get_first_child(page), nullptr);
  EXPECT_TRUE(service_->remembered_roots().empty());
  PropertiesWindow::select_tab(window, "versions");
  // A local item without versions says only that there are none.
  ASSERT_TRUE(wait_until([&] { return texts_of(page).find("There are no previous versions available.") != std::string::npos; }));
  EXPECT_EQ(texts_of(page).find("readable snapshot folders"), std::string::npos);
}

// Each row's date is the one its snapshot's name gives, or "Date unavailable" for a name that
// gives none: never the version file's own modified date, which says nothing of the snapshot.
TEST_F(VersionsPage, EachRowShowsTheDateItsSnapshotsNameGives) {
  make_file(dir_ / "data" / "notes.txt");
  // Neither time falls on the day named in "hourly-2021-05-06", so a file's own date in the rows
  // cannot be mistaken for the snapshot's.
  const std::int64_t times[] = {1600000000, 1650000000};
  const char* names[] = {"daily.1", "hourly-2021-05-06"};
  for (int i = 0; i < 2; ++i) {
    const fs::path version = dir_ / "data" / ".snapshot" / names[i] / "notes.txt";
    make_file(version);
    // utimensat takes the access time first and the modified time second. The stamps are set after
    // make_file, whose writing would replace them with the current time.
    const struct timespec stamps[2] = {{times[i], 0}, {times[i], 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, version.c_str(), stamps, 0), 0);
  }
  GtkWindow* window = show(dir_ / "data" / "notes.txt", false);
  GtkWidget* page = PropertiesWindow::page_named(window, "versions");
  GtkListBox* list = nullptr;
  ASSERT_TRUE(wait_until([&] { return (list = first_of_type<GtkListBox>(page, GTK_TYPE_LIST_BOX)) != nullptr; }));
  std::string rows;
  int count = 0;
  // Headings are left out on purpose: one of them reads "Date unavailable" too and would satisfy
  // the check below even if the row itself showed something else.
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i); ++i)
    if (gtk_list_box_row_get_selectable(row)) {
      rows += texts_of(GTK_WIDGET(row)) + "|";
      ++count;
    }
  ASSERT_EQ(count, 2);
  EXPECT_NE(rows.find(version_date_text(parse_snapshot_date("hourly-2021-05-06"))), std::string::npos) << rows;
  EXPECT_NE(rows.find("Date unavailable"), std::string::npos) << rows;
  for (const std::int64_t time : times) {
    GDateTime* modified = g_date_time_new_from_unix_local(time);
    const std::string own = format_date_and_time(modified).value_or("?");
    g_date_time_unref(modified);
    EXPECT_EQ(rows.find(own), std::string::npos) << "the version's own date is shown: " << rows;
  }
}

TEST_F(VersionsPage, OnlyTheLatestBuildsAnswerIsShown) {
  fs::create_directories(dir_ / "data" / "sub" / ".snapshot" / "daily");
  GtkWindow* window = show(dir_ / "data" / "sub", true);
  auto* panel = TW_VERSIONS_PANEL(PropertiesWindow::page_named(window, "versions"));
  // Two more builds follow at once on the one that showing the page calls for, so answers to
  // earlier lookups can still arrive after the last build began.
  VersionsPanel::build(panel);
  VersionsPanel::build(panel);
  GtkListBox* list = nullptr;
  ASSERT_TRUE(wait_until([&] { return (list = first_of_type<GtkListBox>(GTK_WIDGET(panel), GTK_TYPE_LIST_BOX)) != nullptr; }));
  // The list appears with the first accepted answer; this pause lets a late one arrive and add its
  // rows, which the count of two would then reveal.
  wait_until([] { return false; }, 300);
  EXPECT_EQ(rows_of(list).size(), 2u) << "one heading and one version, from one lookup";
  pick_row(list, 1);
  GtkWidget* open = button_labelled(GTK_WIDGET(panel), "_Open");
  ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(open))) << "a folder version opens";
  ASSERT_TRUE(testing::press(open));
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_TRUE(activated[0].starts_with("browse-snapshot ")) << activated[0];
}

// Finds the entry that follows a label among the same parent's children. `next` is renewed at each
// label, so another label in between cancels the match, while other widgets leave it standing.
// Each level of the recursion starts with its own flag, so a label never matches an entry in a
// different container. The raw label is compared, including any mnemonic underscore.
GtkEntry* entry_after(GtkWidget* root, std::string_view label) {
  bool next = false;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (next && GTK_IS_ENTRY(child)) return GTK_ENTRY(child);
    if (GTK_IS_LABEL(child)) next = std::string_view(gtk_label_get_label(GTK_LABEL(child))) == label;
    if (GtkEntry* found = entry_after(child, label)) return found;
  }
  return nullptr;
}

TEST_F(VersionsPage, ASnapshotSourceMapsTheLiveFolderAndTheListFollows) {
  make_file(dir_ / "data" / "a.txt");
  // The copy lies outside any .snapshot folder, so it stays unfound until a mapping names "kept"
  // as the collection; the first wait confirms that.
  make_file(dir_ / "kept" / "monday" / "a.txt");
  GtkWindow* window = show(dir_ / "data" / "a.txt", false);
  GtkWidget* page = PropertiesWindow::page_named(window, "versions");
  ASSERT_TRUE(wait_until([&] { return texts_of(page).find("There are no previous versions available.") != std::string::npos; }));
  ASSERT_TRUE(testing::press_button(page, "_Snapshot source..."));
  GtkEntry* live = entry_after(page, "Live folder");
  GtkEntry* collection = entry_after(page, "Snapshot collection folder");
  ASSERT_TRUE(live && collection) << texts_of(page);
  // Proposed: the file's folder, and a .snapshot folder in it.
  const std::string shown = gtk_editable_get_text(GTK_EDITABLE(live));
  EXPECT_TRUE(shown.ends_with("data")) << shown;
  EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(collection))), shown + "/.snapshot");

  // A collection that holds the live folder is refused; the editor stays.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(collection), dir_.string()));
  ASSERT_TRUE(testing::press_button(page, "Save source"));
  ASSERT_TRUE(wait_until([&] {
    return texts_of(page).find("The snapshot folder must not contain the current live folder.") != std::string::npos;
  }));

  // The entries found earlier are used again, which works only because the refusal left the same
  // editor widgets in place.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(live), (dir_ / "data").string()));
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(collection), (dir_ / "kept").string()));
  ASSERT_TRUE(testing::press_button(page, "Save source"));
  GtkListBox* list = nullptr;
  ASSERT_TRUE(wait_until([&] { return (list = first_of_type<GtkListBox>(page, GTK_TYPE_LIST_BOX)) != nullptr; }))
      << texts_of(page);
  EXPECT_EQ(rows_of(list).size(), 2u) << "a heading and the version in the mapped collection";
  ASSERT_EQ(read_snapshot_sources(*service_).size(), 1u);

  ASSERT_TRUE(testing::press_button(page, "_Snapshot source..."));
  // The editor was opened anew, so its entry is looked up again instead of using the old pointer.
  // The live folder typed here tells which mapping to remove.
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(entry_after(page, "Live folder")), (dir_ / "data").string()));
  ASSERT_TRUE(testing::press_button(page, "Remove mapping"));
  // Waits for both effects: the stored mapping is gone, and the page has left the editor and shows
  // its buttons again.
  ASSERT_TRUE(wait_until([&] { return read_snapshot_sources(*service_).empty() && button_labelled(page, "_Open"); }));
}

TEST(VersionRowIndexes, FromWidgetNames) {
  // With three rows the valid indexes are 0 to 2, so "3" is just out of range. One leading plus
  // sign is accepted before the digits; a sign alone, trailing letters, a minus sign and a number
  // too large to hold all give no index.
  const struct {
    const char* name;
    std::optional<std::size_t> index;
  } cases[] = {{"0", 0}, {"+2", 2}, {"3", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
               {"1a", std::nullopt}, {"-1", std::nullopt}, {"99999999999999999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(version_row_index(c.name, 3), c.index) << c.name;
}

}  // namespace
}  // namespace tw
