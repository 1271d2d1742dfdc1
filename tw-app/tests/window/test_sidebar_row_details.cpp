// The sidebar row's name tooltip, a drive's capacity bar and the selection mark.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/sidebar/row_details.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/this_pc/capacity_queries.hpp"

namespace tw {
namespace {

// An attribute passed as nullopt is left unset rather than written as zero, so a test can tell a
// file system that reports 0 from one that reports nothing. The caller owns the returned reference
// and must unref it.
GFileInfo* info_with(std::optional<std::uint64_t> size, std::optional<std::uint64_t> free) {
  GFileInfo* info = g_file_info_new();
  if (size) g_file_info_set_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_SIZE, *size);
  if (free) g_file_info_set_attribute_uint64(info, G_FILE_ATTRIBUTE_FILESYSTEM_FREE, *free);
  return info;
}

TEST(CapacityBar, UsedPartFullFromNinetyPercentAndOnlyCompleteAnswers) {
  struct Row {
    std::uint64_t size, free;
    double fraction;
    bool full;
  };
  // The first two rows sit on either side of the threshold: with 100 of 1000 free, 900 are used,
  // which is 0.9 and already full; with 101 free it is 0.899 and not full. In the third, free
  // exceeds size, where a plain unsigned 1000 - 5000 would wrap to a huge number; the bar must
  // show 0 instead.
  for (const Row& row : {Row{1000, 100, 0.9, true}, Row{1000, 101, 0.899, false}, Row{1000, 5000, 0.0, false}}) {
    // A new widget has a floating reference. Sinking it gives the test a reference of its own,
    // which the unref at the end of the loop releases, as no parent ever adopts the bar.
    GtkWidget* bar = g_object_ref_sink(capacity_bar(row.size, row.free));
    EXPECT_NEAR(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)), row.fraction, 1e-9);
    EXPECT_TRUE(gtk_widget_has_css_class(bar, "capacity"));
    EXPECT_EQ(gtk_widget_has_css_class(bar, "full"), row.full) << row.free;
    g_object_unref(bar);
  }
  // Only the first element spells out its type: the list's element type is deduced from it, and
  // the bare braces after it convert to that type. The cases are a size of zero, a missing free
  // space and a missing size, and each must yield no capacity.
  for (auto [size, free] : {std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>{0, 0},
                            {1000, std::nullopt}, {std::nullopt, 10}}) {
    GFileInfo* info = info_with(size, free);
    EXPECT_FALSE(filesystem_capacity_of_info(info).has_value());
    g_object_unref(info);
  }
  GFileInfo* over = info_with(1000, 5000);
  EXPECT_EQ(filesystem_capacity_of_info(over)->free, 1000U) << "free space is capped at the size";
  g_object_unref(over);
}

TEST(CapacityBar, ARealFileSystemFillsTheBoxAndAGoneBoxGetsNothing) {
  GtkWidget* box = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  start_drive_capacity_load(GTK_BOX(box), "file:///tmp");
  GtkWidget* gone = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // This box asks for the same address as the one above, so an answer does arrive after the box is
  // freed. Nothing is asserted about it directly: the test passes if handling that answer leaves
  // the freed widget alone.
  start_drive_capacity_load(GTK_BOX(gone), "file:///tmp");
  g_object_unref(gone);  // freed before the answer
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_first_child(box) != nullptr; }, 5000));
  EXPECT_TRUE(GTK_IS_PROGRESS_BAR(gtk_widget_get_first_child(box)));
  GtkWidget* missing = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  start_drive_capacity_load(GTK_BOX(missing), "file:///no/such/place");
  // The predicate is never true, so this lets the main loop run for the full 300 ms. A missing bar
  // can only be checked after an answer has had time to come.
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(gtk_widget_get_first_child(missing), nullptr);
  g_object_unref(missing);
  g_object_unref(box);
}

// Everyone who asks for a drive's space while its query runs shares that one query and its
// answer (a file system that hangs holds one worker, not one per row and tile); a later ask
// starts afresh.
TEST(CapacityBar, AskersOfOneAddressShareOneQuery) {
  // The counter is compared with a starting value because other tests in the same process start
  // queries too.
  const std::uint64_t before = capacity_queries_started();
  std::vector<std::optional<FilesystemSpace>> answers;
  // The three asks are made without returning to the main loop, so none has been answered when the
  // next one comes. The callbacks write to a local vector by reference, so the test has to wait
  // for all three before it ends.
  for (int i = 0; i < 3; ++i) query_capacity("file:///tmp", [&](std::optional<FilesystemSpace> s) { answers.push_back(s); });
  // A different address must not join the running query. This callback captures nothing, so its
  // answer may come after the test has ended.
  query_capacity("file:///", [](std::optional<FilesystemSpace>) {});
  EXPECT_EQ(capacity_queries_started(), before + 2) << "one query per address";
  ASSERT_TRUE(testing::wait_for([&] { return answers.size() == 3; }, 5000));
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, *answers.front());
  }
  // All three answers are in, so the shared query is over. The next ask for the same address must
  // raise the count to before + 3 instead of reusing the old answer.
  answers.clear();
  query_capacity("file:///tmp", [&](std::optional<FilesystemSpace> s) { answers.push_back(s); });
  EXPECT_EQ(capacity_queries_started(), before + 3);
  ASSERT_TRUE(testing::wait_for([&] { return answers.size() == 1; }, 5000));
}

TEST(RowTooltip, OnlyAnEllipsizedNameLabelGivesTheTooltip) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // Placed ahead of the name label, so a lookup that took the first label instead of the one with
  // the "name" class would fail here.
  GtkWidget* other = gtk_label_new("first label, not the name");
  GtkWidget* name = gtk_label_new("A rather long place name that cannot fit");
  gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(name, "name");
  gtk_box_append(GTK_BOX(row), other);
  gtk_box_append(GTK_BOX(row), name);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_child(window, row);
  gtk_window_set_default_size(window, 2000, 50);
  gtk_window_present(window);
  testing::wait_for([&] { return gtk_widget_get_width(name) > 0; }, 3000);
  // A width above zero only shows that a first layout took place; the extra 200 ms lets the size
  // settle before the name is judged to fit.
  testing::wait_for([] { return false; }, 200);
  EXPECT_EQ(ellipsized_name_tooltip(row), std::nullopt) << "the name fits";
  // The cap lowers the label's natural width to about five characters, and the box gives a child
  // that does not expand no more than that. The name is therefore cut even if the window stays
  // wide.
  gtk_label_set_max_width_chars(GTK_LABEL(name), 5);
  gtk_widget_set_size_request(GTK_WIDGET(window), 10, 10);
  gtk_window_set_default_size(window, 200, 50);
  testing::wait_for([&] { return ellipsized_name_tooltip(row).has_value(); }, 3000);
  EXPECT_EQ(ellipsized_name_tooltip(row), std::optional<std::string>("A rather long place name that cannot fit"));
  // The label is still ellipsized at this point, so only the missing class can make the tooltip go
  // away.
  gtk_widget_remove_css_class(name, "name");
  EXPECT_EQ(ellipsized_name_tooltip(row), std::nullopt) << "no name label, no tooltip";
  gtk_window_destroy(window);
}

// Returns the first label carrying the "name" class, or nullptr when there is none. The pointer is
// borrowed from the row and is good only while the row keeps that label.
GtkWidget* name_label_of(GtkWidget* row) {
  for (GtkWidget* label : collect_descendant_labels(row))
    if (gtk_widget_has_css_class(label, "name")) return label;
  return nullptr;
}

// The sidebar's own rows: mounted drives get the bar under their name while more navigation
// items are shown, and every row answers its tooltip query with the ellipsized-name rule.
// The places drawn as a tree: a drive's expander sits right of its section's, and the drive's
// folders right of the drive's, with the names of rows with and without an expander in line.
TEST(SidebarRows, EachLevelOfTheTreeSitsRightOfItsParent) {
  Ref<TwSkin> skin = Skin::with_providers(gdk_display_get_default());
  GtkWidget* window = gtk_window_new();
  gtk_widget_add_css_class(window, "tw");
  GtkWidget* sidebar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(sidebar, "sidebar");
  GtkWidget* list = gtk_list_box_new();
  gtk_widget_add_css_class(list, "places");
  gtk_box_append(GTK_BOX(sidebar), list);
  gtk_window_set_child(GTK_WINDOW(window), sidebar);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
  auto entry = [](const char* name, std::uint8_t kind, bool expander) {
    SidebarEntry e;
    e.name = name;
    e.kind = kind;
    e.section = SidebarSection::ThisPc;
    e.target = sidebar_target::Address{std::string("file:///") + name};
    if (expander) {
      e.expander_key = std::string("file:///") + name;
      e.expander_is_folder = true;
    }
    return e;
  };
  // One row per level, plus a second folder without an expander, so that names can be compared
  // within one level.
  const SidebarEntry entries[] = {entry("This PC", 1, false), entry("Local Disk", 2, true), entry("usr", 3, true),
                                  entry("tmp", 3, false)};
  std::vector<GtkWidget*> rows;
  for (const SidebarEntry& e : entries) {
    rows.push_back(sidebar_entry_row(e, 16, false));
    gtk_list_box_append(GTK_LIST_BOX(list), rows.back());
  }
  ASSERT_TRUE(testing::present_and_wait(window));
  testing::wait_for([] { return false; }, 100);
  // Measures in the list's coordinates, so that values from different rows can be compared. It
  // gives -1 when no widget of that class has bounds.
  auto left_of = [&](GtkWidget* row, const char* css_class) {
    for (GtkWidget* w : collect_descendants(row, GTK_TYPE_WIDGET)) {
      graphene_rect_t bounds;
      if (gtk_widget_has_css_class(w, css_class) && gtk_widget_compute_bounds(w, list, &bounds)) return bounds.origin.x;
    }
    return -1.0F;
  };
  const float section = left_of(rows[0], "side-expander"), drive = left_of(rows[1], "side-expander"),
              folder = left_of(rows[2], "side-expander");
  // Checking the section alone is enough: with it at 0 or more, a drive or folder expander that
  // was not found would give -1 and fail the comparisons below.
  ASSERT_GE(section, 0.0F);
  EXPECT_GT(drive, section + 8) << "the drive's expander right of its section's";
  EXPECT_GT(folder, drive + 8) << "the drive's folders right of the drive";
  EXPECT_NEAR(left_of(rows[2], "side-glyph"), left_of(rows[3], "side-glyph"), 2.0F) << "names in line at one level";
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST(SidebarRows, DrivesGetTheCapacityBarAndRowsTheNameTooltip) {
  for (const bool more : {true, false}) {
    SidebarPlaces places;
    places.more_items = more;
    // "Stick" is mounted and has an address, while "Unmounted" has only a volume identifier.
    // "Local Disk" is not added here: root_section_rows supplies that row itself.
    places.drives.push_back({"Stick", "file:///tmp", "", true, false});
    places.drives.push_back({"Unmounted", "", "volume-1", false, false});
    const std::vector<SidebarEntry> rows = root_section_rows(Environment{}, places);
    std::vector<std::string> with_bar;
    for (const SidebarEntry& entry : rows)
      if (entry.capacity) with_bar.push_back(entry.name);
    const std::vector<std::string> expected = more ? std::vector<std::string>{"Local Disk", "Stick"} : std::vector<std::string>{};
    EXPECT_EQ(with_bar, expected) << more;
  }

  SidebarEntry drive;
  drive.name = "Stick";
  drive.kind = 2;
  drive.target = sidebar_target::Address{"file:///tmp"};
  drive.place = SidebarPlaceKind::MountedPath;
  drive.capacity = true;
  GtkWidget* row = g_object_ref_sink(sidebar_entry_row(drive, 16, false));
  // With a capacity, the label's parent is a separate box that also receives the bar; without one,
  // as checked further down, the parent is the "side-entry" box itself.
  GtkWidget* name_box = gtk_widget_get_parent(name_label_of(row));
  ASSERT_TRUE(GTK_IS_BOX(name_box));
  EXPECT_FALSE(gtk_widget_has_css_class(name_box, "side-entry")) << "the name sits in a box of its own";
  // The bar is appended when the query answers, so until then the label is the box's last child.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_last_child(name_box) != name_label_of(row); }, 5000));
  GtkWidget* bar = gtk_widget_get_last_child(name_box);
  EXPECT_TRUE(GTK_IS_PROGRESS_BAR(bar));
  EXPECT_TRUE(gtk_widget_has_css_class(bar, "capacity"));
  EXPECT_TRUE(gtk_widget_get_has_tooltip(row));
  // The match is on the handler's function alone, whatever its signal or data; an id of 0 means
  // that no such handler is connected.
  EXPECT_NE(g_signal_handler_find(row, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                  reinterpret_cast<gpointer>(&sidebar_row_query_tooltip), nullptr),
            0U);
  g_object_unref(row);

  drive.capacity = false;
  row = g_object_ref_sink(sidebar_entry_row(drive, 16, false));
  EXPECT_TRUE(gtk_widget_has_css_class(gtk_widget_get_parent(name_label_of(row)), "side-entry"));
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(gtk_widget_get_last_child(gtk_widget_get_parent(name_label_of(row))), name_label_of(row)) << "no bar";
  g_object_unref(row);
}


// Counts the marks instead of stopping at the first, so that a row marked twice is noticed.
int selection_marks(GtkWidget* row) {
  int marks = 0;
  for (GtkWidget* w : collect_descendants(row, GTK_TYPE_WIDGET)) marks += gtk_widget_has_css_class(w, "pill") ? 1 : 0;
  return marks;
}

SidebarEntry place_row(const char* name, const char* address) {
  SidebarEntry entry;
  entry.name = name;
  entry.target = sidebar_target::Address{address};
  return entry;
}

// A row gets its selection mark when it is first selected and keeps it; its content, name and
// action stay as they were. The rows never selected carry none.
TEST(SidebarRow, ASelectedRowCarriesOneSelectionMarkAndTheOthersNone) {
  auto* sidebar = TW_SIDEBAR(g_object_ref_sink(g_object_new(TW_TYPE_SIDEBAR, nullptr)));
  Sidebar::rebuild(sidebar, {place_row("Home", "file:///home/u"), place_row("Music", "file:///home/u/Music"),
                             place_row("Disk", "file:///")});
  // The row is looked up on every call because rebuilding an entry may replace its widget, and a
  // stored pointer would then be stale.
  const auto row = [&](int i) { return GTK_WIDGET(gtk_list_box_get_row_at_index(Sidebar::list(sidebar), i)); };
  const auto marks = [&] { return std::vector<int>{selection_marks(row(0)), selection_marks(row(1)), selection_marks(row(2))}; };
  EXPECT_EQ(marks(), (std::vector<int>{0, 0, 0}));
  Sidebar::set_current_location(sidebar, "file:///home/u/Music");
  EXPECT_EQ(marks(), (std::vector<int>{0, 1, 0}));
  Sidebar::set_current_location(sidebar, "file:///home/u");
  // No row has this address. Home and Music were each selected earlier, so both keep one mark and
  // Disk still has none.
  Sidebar::set_current_location(sidebar, "file:///home/u/Documents");
  EXPECT_EQ(marks(), (std::vector<int>{1, 1, 0})) << "a row once selected keeps its one mark";
  GtkWidget* name = name_label_of(row(0));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(name)), "Home");
  EXPECT_TRUE(gtk_widget_has_css_class(gtk_widget_get_parent(name), "side-entry"));
  EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(row(0))), "win.go-to");
  // The label fetched above must not be used after this call, as the row's content is built again.
  Sidebar::update_entry(sidebar, place_row("Home", "file:///home/u"));
  EXPECT_EQ(marks(), (std::vector<int>{1, 1, 0})) << "a selected row built again gets its mark";
  g_object_unref(sidebar);
}

}  // namespace
}  // namespace tw
