// The details columns' widths as a screen reader and a person reach them in a real window: each
// title's "Resize {name} column" control set through the accessibility bus, a double click on a
// title's right edge, the text size and the fixed Name width preference; and the column menu.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/tests/window/atspi_reader.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/entry/colour_tags.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class ColumnWidths : public WindowFixture {
 protected:
  // A window in details mode over a folder of a few files, shown and laid out.
  TwDetailsView* open_details(const std::function<void(Preferences&)>& prefs = {}) {
    TwBrowserWindow* window = open_window(prefs);
    gtk_window_set_default_size(GTK_WINDOW(window), 1320, 810);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    const fs::path files = folder_ / "files";
    fs::create_directories(files);
    std::ofstream(files / "a-rather-long-name-that-needs-a-wide-column.txt") << "a";
    std::ofstream(files / "b.txt") << "bb";
    BrowserWindow& browser = BrowserWindow::of(window);
    EXPECT_EQ(browser.navigate_to(uri_of(files)), std::nullopt);
    TwFolderPane* pane = browser.parts().folder_pane;
    TwDetailsView* view = nullptr;
    EXPECT_TRUE(wait_until([&] {
      view = FolderPaneWidget::details_view(pane);
      return view != nullptr && gtk_widget_get_mapped(GTK_WIDGET(view)) && FolderPane::of(pane).item_count() == 2;
    }));
    testing::wait_for([] { return false; }, 200);
    window_ = window;
    return view;
  }
  // Sets the named control's value over the accessibility bus; what the reader then reads.
  static std::string set_value(const std::string& label, double value) {
    std::string out = testing::read_through_atspi("tw-app/tests/window/atspi_set_value.py", 20000,
                                                  label + "=" + std::to_string(value));
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  static int fixed(TwDetailsView* view, Column column) {
    return gtk_column_view_column_get_fixed_width(DetailsView::column_by_id(view, column));
  }
  // The widths stored with the folder's view (the first "columnWidths" record in the file).
  nlohmann::json stored_widths() {
    std::ifstream in(folder_ / "settings.json");
    if (!in) return nullptr;
    const std::function<nlohmann::json(const nlohmann::json&)> find = [&](const nlohmann::json& j) -> nlohmann::json {
      if (j.is_object()) {
        if (j.contains("columnWidths") && j["columnWidths"].is_object()) return j["columnWidths"];
        for (const auto& [key, value] : j.items())
          if (auto found = find(value); !found.is_null()) return found;
      } else if (j.is_array()) {
        for (const auto& value : j)
          if (auto found = find(value); !found.is_null()) return found;
      }
      return nullptr;
    };
    return find(nlohmann::json::parse(in, nullptr, false));
  }
  TwBrowserWindow* window_ = nullptr;
};

// Every title carries its control; a value set there is clamped to the column's limits plus what
// its fixed width adds (Size also keeps room for its text), and the widths the user set are
// stored.
TEST_F(ColumnWidths, TheTitlesResizeControlsSetTheWidthWithinTheLimitsAndStoreIt) {
  TwDetailsView* view = open_details();
  const int size_least = DetailsView::size_kept_width(view) + 14;
  struct Case {
    const char* label;
    Column column;
    double value;
    int fixed;
  } cases[] = {
      {"Resize Name column", Column::Name, 20, 142},
      {"Resize Name column", Column::Name, 420.4, 422},
      {"Resize Date modified column", Column::Modified, 5000, 1000},
      {"Resize Type column", Column::Type, 300, 300},
      {"Resize Size column", Column::Size, 20, std::max(84, size_least)},
      {"Resize Size column", Column::Size, 200, std::max(214, size_least)},
  };
  for (const Case& c : cases) {
    const std::string read = set_value(c.label, c.value);
    EXPECT_FALSE(read.empty()) << "no control " << c.label;
    EXPECT_TRUE(wait_until([&] { return fixed(view, c.column) == c.fixed; })) << c.label << " " << c.value << ": "
                                                                              << fixed(view, c.column);
    EXPECT_FALSE(gtk_column_view_column_get_expand(DetailsView::column_by_id(view, c.column))) << c.label;
    EXPECT_EQ(read.empty() ? -1 : int(std::stod(read)), c.fixed - column_adjustment(c.column)) << c.label;
  }
  nlohmann::json widths;
  EXPECT_TRUE(wait_until([&] {
    widths = stored_widths();
    return widths.is_object() && widths.value("name", 0) == 420 && widths.value("modified", 0) == 1000 &&
           widths.value("type", 0) == 300 && widths.value("size", 0) == std::max(200, size_least - 14);
  })) << widths.dump();
}

// A width set by the person stores the other columns' widths with it, default and hidden ones
// alike, each as the view shows it now.
TEST_F(ColumnWidths, ASetWidthStoresEveryColumnsWidthWithIt) {
  TwDetailsView* view = open_details();
  ASSERT_FALSE(set_value("Resize Type column", 300).empty()) << "no control";
  ASSERT_TRUE(wait_until([&] { return fixed(view, Column::Type) == 300; }));
  nlohmann::json widths;
  EXPECT_TRUE(wait_until([&] {
    widths = stored_widths();
    return widths.is_object() && widths.value("type", 0) == 300;
  })) << widths.dump();
  struct Case {
    const char* key;
    Column column;
  } cases[] = {{"modified", Column::Modified}, {"size", Column::Size}, {"created", Column::Created},
               {"extension", Column::Extension}, {"owner", Column::Owner}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(widths.contains(c.key)) << widths.dump();
    EXPECT_EQ(widths.value(c.key, 0), fixed(view, c.column) - column_adjustment(c.column));
  }
  EXPECT_FALSE(gtk_column_view_column_get_visible(DetailsView::column_by_id(view, Column::Created)))
      << "a hidden column is stored too";
}

// With per-folder views off a width set by the person becomes every folder's: the stored
// preferences carry it in their own column widths as well as in the view defaults.
TEST_F(ColumnWidths, WithoutPerFolderViewsASetWidthIsStoredForEveryFolder) {
  TwDetailsView* view = open_details([](Preferences& p) { p.per_folder_views = false; });
  ASSERT_FALSE(set_value("Resize Type column", 300).empty()) << "no control";
  ASSERT_TRUE(wait_until([&] { return fixed(view, Column::Type) == 300; }));
  nlohmann::json preferences;
  const auto stored = [&](const char* key) -> nlohmann::json {
    std::ifstream in(folder_ / "settings.json");
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (!document.is_object() || !document.contains("preferences")) return nullptr;
    preferences = document["preferences"];
    return preferences.contains(key) ? preferences[key] : nullptr;
  };
  EXPECT_TRUE(wait_until([&] {
    const nlohmann::json widths = stored("columnWidths");
    return widths.is_object() && widths.value("type", 0) == 300;
  })) << preferences.dump();
  const nlohmann::json defaults = stored("viewDefaults");
  ASSERT_TRUE(defaults.is_object()) << preferences.dump();
  EXPECT_EQ(defaults.value("columnWidths", nlohmann::json::object()).value("type", 0), 300) << defaults.dump();
  EXPECT_FALSE(preferences.contains("folderViews") && !preferences["folderViews"].empty()) << "no folder's own record";
}

// A double click on the line at a title's right edge fits the column to the listed names.
TEST_F(ColumnWidths, ADoubleClickOnATitlesRightEdgeFitsTheColumn) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwDetailsView* view = open_details();
  set_value("Resize Name column", 150);
  ASSERT_TRUE(wait_until([&] { return fixed(view, Column::Name) == 152; }));
  testing::wait_for([] { return false; }, 200);
  GtkWidget* title = nullptr;
  for (auto [column, widget] : DetailsView::header_titles(view))
    if (column == Column::Name) title = widget;
  ASSERT_NE(title, nullptr);
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))));
  // The line after Name: where the next shown title begins.
  GtkWidget* next = gtk_widget_get_next_sibling(title);
  while (next != nullptr && !gtk_widget_get_visible(next)) next = gtk_widget_get_next_sibling(next);
  graphene_rect_t bounds;
  ASSERT_TRUE(next != nullptr && gtk_widget_compute_bounds(next, title, &bounds));
  ASSERT_TRUE(testing::pointer_to(title, bounds.origin.x - 1, gtk_widget_get_height(title) / 2.0));
  testing::wait_for([] { return false; }, 100);
  ASSERT_TRUE(testing::xdotool("click --repeat 2 --delay 80 1"));
  EXPECT_TRUE(wait_until([&] { return fixed(view, Column::Name) > 300; })) << fixed(view, Column::Name);
}

// Size Column to Fit fits Name to the item's full name, whether the extensions are shown or not.
TEST_F(ColumnWidths, FittingNameTakesTheFullNameWhetherExtensionsShowOrNot) {
  TwDetailsView* view = open_details();
  const auto fitted = [&] {
    set_value("Resize Name column", 150);
    wait_until([&] { return fixed(view, Column::Name) == 152; });
    activate(window_, "fit-column", g_variant_new_string("name"));
    return fixed(view, Column::Name);
  };
  const int one = fitted();
  EXPECT_GT(one, 152);
  const auto extensions = [&] { return describe_all(window_)["file-name-extensions"].state; };
  const std::string before = extensions();
  activate(window_, "file-name-extensions");
  ASSERT_TRUE(wait_until([&] { return extensions() != before; })) << before;
  testing::wait_for([] { return false; }, 200);
  EXPECT_EQ(fitted(), one) << "extensions " << before << " then " << extensions();
}

// A title dragged to another place with the pointer: the rows' descriptions, as a screen reader
// reads them, follow the new order of the columns at once.
TEST_F(ColumnWidths, RowDescriptionsFollowATitleDraggedToAnotherPlace) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwDetailsView* view = open_details();
  const auto description = [&]() -> std::string {
    std::istringstream lines(testing::read_through_atspi("tw-app/tests/window/atspi_row_descriptions.py"));
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("b.txt\t") || line.starts_with("b\t")) return line.substr(line.find('\t') + 1);
    return {};
  };
  ASSERT_TRUE(description().starts_with("Date modified: ")) << description();
  const auto title_of = [&](Column wanted) {
    for (auto [column, widget] : DetailsView::header_titles(view))
      if (column == wanted) return widget;
    return static_cast<GtkWidget*>(nullptr);
  };
  GtkWidget* size = title_of(Column::Size);
  GtkWidget* modified = title_of(Column::Modified);
  ASSERT_TRUE(size != nullptr && modified != nullptr);
  graphene_rect_t to{};
  ASSERT_TRUE(gtk_widget_compute_bounds(modified, size, &to));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))));
  ASSERT_TRUE(testing::pointer_to(size, gtk_widget_get_width(size) / 2.0, gtk_widget_get_height(size) / 2.0));
  testing::wait_for([] { return false; }, 80);
  ASSERT_TRUE(testing::xdotool("mousedown 1"));
  const int by = int(to.origin.x - gtk_widget_get_width(size) / 2.0 + 4);
  for (int i = 1; i <= 8; ++i) {
    ASSERT_TRUE(testing::xdotool("mousemove_relative -- " + std::to_string(by / 8) + " 0"));
    testing::wait_for([] { return false; }, 40);
  }
  ASSERT_TRUE(testing::xdotool("mouseup 1"));
  ASSERT_TRUE(wait_until([&] {
    const std::vector<DetailsColumn>& chosen = DetailsView::chosen_columns(view);
    return !chosen.empty() && chosen.front() == Column::Size;
  }, 3000)) << "the drag did not move Size first";
  EXPECT_TRUE(wait_until([&] { return description().starts_with("Size: "); }, 5000)) << description();
}

// A title's right edge dragged with the pointer resizes its column, from anywhere on the line
// between two titles; a drag below the column's minimum snaps back to it.
TEST_F(ColumnWidths, DraggingTheLineBetweenTwoTitlesResizesTheColumn) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwDetailsView* view = open_details();
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))));
  const auto title_of = [&](Column wanted) {
    for (auto [column, widget] : DetailsView::header_titles(view))
      if (column == wanted) return widget;
    return static_cast<GtkWidget*>(nullptr);
  };
  GtkWidget* type = title_of(Column::Type);
  ASSERT_NE(type, nullptr);
  // The line between Type and the title after it, in Type's title's coordinates.
  const auto line = [&] {
    GtkWidget* title = title_of(Column::Type);
    GtkWidget* next = gtk_widget_get_next_sibling(title);
    while (next != nullptr && !gtk_widget_get_visible(next)) next = gtk_widget_get_next_sibling(next);
    graphene_rect_t bounds;
    if (next == nullptr || !gtk_widget_compute_bounds(next, title, &bounds)) return double(gtk_widget_get_width(title));
    return double(bounds.origin.x);
  };
  const auto drag = [&](double x, int dx) {
    GtkWidget* title = title_of(Column::Type);
    if (!testing::pointer_to(title, x, gtk_widget_get_height(title) / 2.0)) return false;
    testing::wait_for([] { return false; }, 80);
    if (!testing::xdotool("mousedown 1")) return false;
    testing::wait_for([] { return false; }, 60);
    for (int i = 1; i <= 5; ++i) {
      if (!testing::xdotool("mousemove_relative -- " + std::to_string(dx / 5) + " 0")) return false;
      testing::wait_for([] { return false; }, 40);
    }
    const bool up = testing::xdotool("mouseup 1");
    testing::wait_for([] { return false; }, 150);
    return up;
  };
  // Over the line the pointer shows the resize cursor, elsewhere on the titles the plain one.
  GtkWidget* header = gtk_widget_get_parent(type);
  const auto cursor_over = [&](double x) {
    testing::pointer_to(title_of(Column::Type), x, gtk_widget_get_height(type) / 2.0);
    testing::wait_for([] { return false; }, 100);
    GdkCursor* cursor = gtk_widget_get_cursor(header);
    return std::string(cursor != nullptr && gdk_cursor_get_name(cursor) != nullptr ? gdk_cursor_get_name(cursor) : "");
  };
  EXPECT_EQ(cursor_over(line() - 3), "col-resize");
  EXPECT_EQ(cursor_over(line() / 2), "");
  // From 12 pixels left of the line to 7 right of it.
  for (const int offset : {-12, -6, -1, 0, 3, 7}) {
    SCOPED_TRACE(offset);
    const int before = fixed(view, Column::Type);
    ASSERT_TRUE(drag(line() + offset, 40));
    EXPECT_TRUE(wait_until([&] { return fixed(view, Column::Type) == before + 40; }, 3000))
        << fixed(view, Column::Type) << " from " << before;
    set_value("Resize Type column", 135);
    ASSERT_TRUE(wait_until([&] { return fixed(view, Column::Type) == 135; }));
    testing::wait_for([] { return false; }, 100);
  }
  ASSERT_TRUE(drag(line() - 1, -100));
  EXPECT_TRUE(wait_until([&] { return fixed(view, Column::Type) == 80; }, 3000)) << fixed(view, Column::Type);
}

// While a column's line is dragged with the pointer, the line stays under the pointer at every
// step and ends where the pointer let go: the column takes all the pointer moved, and no column
// gives way, for Name as for the columns after it.
TEST_F(ColumnWidths, TheDraggedLineStaysUnderThePointer) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwDetailsView* view = open_details();
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))));
  GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(GTK_WIDGET(view)));
  const auto title_of = [&](Column wanted) {
    for (auto [column, widget] : DetailsView::header_titles(view))
      if (column == wanted) return widget;
    return static_cast<GtkWidget*>(nullptr);
  };
  // The line after the column's title, across the window.
  const auto line_of = [&](Column column) -> double {
    GtkWidget* next = gtk_widget_get_next_sibling(title_of(column));
    while (next != nullptr && !gtk_widget_get_visible(next)) next = gtk_widget_get_next_sibling(next);
    graphene_rect_t bounds{};
    if (next == nullptr || !gtk_widget_compute_bounds(next, native, &bounds)) return -1;
    return bounds.origin.x;
  };
  // Where the real pointer is, across the window.
  const auto pointer_x = [&] {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    double x = 0, y = 0, sx = 0, sy = 0;
    gdk_surface_get_device_position(gtk_native_get_surface(GTK_NATIVE(native)), pointer, &x, &y, nullptr);
    gtk_native_get_surface_transform(GTK_NATIVE(native), &sx, &sy);
    return x - sx;
  };
  const struct {
    Column column;
    const char* control;
  } cases[] = {{Column::Name, "Resize Name column"}, {Column::Type, "Resize Type column"}, {Column::Modified, "Resize Date modified column"}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.control);
    const int width = fixed(view, each.column);
    const double start = line_of(each.column);
    ASSERT_GT(start, 0);
    graphene_point_t middle{};
    GtkWidget* title = title_of(each.column);
    const graphene_point_t in_title = GRAPHENE_POINT_INIT(0.0F, gtk_widget_get_height(title) / 2.0F);
    ASSERT_TRUE(gtk_widget_compute_point(title, native, &in_title, &middle));
    // Taken two pixels left of the line.
    ASSERT_TRUE(testing::pointer_to(native, start - 2, middle.y));
    testing::wait_for([] { return false; }, 80);
    ASSERT_TRUE(testing::xdotool("mousedown 1"));
    testing::wait_for([] { return false; }, 60);
    const double grip = pointer_x() - start;
    for (int step = 1; step <= 6; ++step) {
      ASSERT_TRUE(testing::xdotool("mousemove_relative -- 15 0"));
      const bool under = wait_until([&] { return std::abs(line_of(each.column) - (pointer_x() - grip)) <= 1.0; }, 2000);
      EXPECT_TRUE(under) << "step " << step << ": the line at " << line_of(each.column) << ", the pointer at "
                         << pointer_x() << ", taken " << grip << " from the line";
      if (!under) break;
    }
    ASSERT_TRUE(testing::xdotool("mouseup 1"));
    testing::wait_for([] { return false; }, 150);
    EXPECT_NEAR(line_of(each.column), start + 90, 1.0);
    // Back to its width, so that the next column's drag starts from the same columns.
    if (width > 0) {
      set_value(each.control, width);
      EXPECT_TRUE(wait_until([&] { return fixed(view, each.column) == width; })) << fixed(view, each.column);
    }
    testing::wait_for([] { return false; }, 100);
  }
}

// Whether every shown column of the view lies inside it: no columns' scroll and the last
// title's right edge within the view.
::testing::AssertionResult all_columns_in_view(TwDetailsView* view) {
  GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(DetailsView::scroller(view));
  GtkWidget* last = nullptr;
  for (auto [column, title] : DetailsView::header_titles(view))
    if (gtk_column_view_column_get_visible(DetailsView::column_by_id(view, column))) last = title;
  graphene_rect_t bounds{};
  if (last == nullptr || !gtk_widget_compute_bounds(last, GTK_WIDGET(view), &bounds))
    return ::testing::AssertionFailure() << "no titles";
  const double right = bounds.origin.x + bounds.size.width;
  if (gtk_adjustment_get_upper(h) <= gtk_adjustment_get_page_size(h) + 0.5 && right <= gtk_widget_get_width(GTK_WIDGET(view)) + 0.5)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "columns " << gtk_adjustment_get_upper(h) << " wide in "
                                       << gtk_adjustment_get_page_size(h) << ", the last title ends at " << right
                                       << " of " << gtk_widget_get_width(GTK_WIDGET(view));
}

// A pane narrower than its columns: Name keeps at least its least width (142 px with what its
// fixed width adds) and the columns' scrollbar shows over the list's bottom edge; a drag of its
// slider brings the last column into view.
::testing::AssertionResult name_kept_and_columns_scroll(TwDetailsView* view) {
  GtkWidget* name = nullptr;
  GtkWidget* last = nullptr;
  for (auto [column, title] : DetailsView::header_titles(view)) {
    if (!gtk_column_view_column_get_visible(DetailsView::column_by_id(view, column))) continue;
    if (column == Column::Name) name = title;
    last = title;
  }
  if (name == nullptr || last == nullptr) return ::testing::AssertionFailure() << "no titles";
  // Name's width: from its title to the next column's.
  graphene_rect_t own{}, next{};
  GtkWidget* after = gtk_widget_get_next_sibling(name);
  while (after != nullptr && !gtk_widget_get_visible(after)) after = gtk_widget_get_next_sibling(after);
  if (after == nullptr || !gtk_widget_compute_bounds(name, GTK_WIDGET(view), &own) ||
      !gtk_widget_compute_bounds(after, GTK_WIDGET(view), &next))
    return ::testing::AssertionFailure() << "no title after Name";
  if (next.origin.x - own.origin.x < 141.5)
    return ::testing::AssertionFailure() << "Name is " << next.origin.x - own.origin.x << " px";
  GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(DetailsView::scroller(view));
  if (gtk_adjustment_get_upper(h) <= gtk_adjustment_get_page_size(h) + 0.5)
    return ::testing::AssertionFailure() << "the columns fit (" << gtk_adjustment_get_upper(h) << " in "
                                         << gtk_adjustment_get_page_size(h) << "): the case shows nothing";
  GtkWidget* bar = nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(view)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_SCROLLBAR(c)) bar = c;
  if (bar == nullptr || !gtk_widget_get_mapped(bar)) return ::testing::AssertionFailure() << "no columns' scrollbar shown";
  graphene_rect_t at{};
  const int height = gtk_widget_get_height(GTK_WIDGET(view));
  if (!gtk_widget_compute_bounds(bar, GTK_WIDGET(view), &at) || int(at.origin.y + at.size.height) != height ||
      gtk_widget_get_height(GTK_WIDGET(DetailsView::scroller(view))) != height)
    return ::testing::AssertionFailure() << "the scrollbar at " << at.origin.y << " (" << at.size.height << " high), the list "
                                         << gtk_widget_get_height(GTK_WIDGET(DetailsView::scroller(view))) << " of "
                                         << height << ": the list is not given the whole height";
  // The slider, at the bar's start, dragged to the right by the bar's width. (The bar's ends
  // lie beside the panes' dividers, which take presses near them.)
  const double slider_middle = gtk_widget_get_width(bar) * gtk_adjustment_get_page_size(h) / gtk_adjustment_get_upper(h) / 2;
  if (!testing::xdotool("windowfocus --sync " + testing::window_xid(bar)) ||
      !testing::pointer_to(bar, slider_middle, gtk_widget_get_height(bar) / 2.0))
    return ::testing::AssertionFailure() << "no pointer";
  testing::wait_for([] { return false; }, 100);
  const std::string by = std::to_string(gtk_widget_get_width(bar) / 2);
  if (!testing::xdotool_while_looping("mousedown 1 sleep 0.1 mousemove_relative " + by + " 0 sleep 0.1 mousemove_relative " +
                                      by + " 0 sleep 0.1 mouseup 1"))
    return ::testing::AssertionFailure() << "no drag";
  const bool reached = testing::wait_for([&] {
    graphene_rect_t bounds{};
    return gtk_widget_compute_bounds(last, GTK_WIDGET(view), &bounds) &&
           bounds.origin.x + bounds.size.width <= gtk_widget_get_width(GTK_WIDGET(view)) + 0.5;
  }, 3000);
  if (!reached) return ::testing::AssertionFailure() << "the last column stays out of view at " << gtk_adjustment_get_value(h);
  return ::testing::AssertionSuccess();
}

struct NarrowCase {
  const char* name;
  const char* what;
  int window_width;
  bool preview_pane;
  bool recycle_bin;
  int name_width = 0;  // a Name width the user gives first, none when 0
};

class NarrowPanes : public ColumnWidths, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowPanes, NameKeepsItsLeastWidthAndTheColumnsScroll) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const NarrowCase& c = GetParam();
  TwBrowserWindow* window = open_window();
  gtk_window_set_default_size(GTK_WINDOW(window), c.window_width, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  window_ = window;
  BrowserWindow& w = BrowserWindow::of(window);
  const fs::path files = folder_ / "files";
  fs::create_directories(files);
  for (const char* name : {"Quarterly report for the board of the company.pdf", "Long holiday photographs.zip"})
    std::ofstream(files / name) << name;
  std::string place = uri_of(files);
  if (c.recycle_bin) {
    const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
    bool trash = false;
    for (; schemes != nullptr && *schemes != nullptr; ++schemes) trash = trash || g_str_equal(*schemes, "trash");
    if (!trash) GTEST_SKIP() << "no trash: support (GVfs) here";
    const fs::path deep = fs::path(g_get_home_dir()) / "Projects" / "archive of the old customer letters";
    fs::create_directories(deep);
    std::ofstream(deep / "Letter to the customers about the move.odt") << "x";
    GFile* file = g_file_new_for_path((deep / "Letter to the customers about the move.odt").c_str());
    ASSERT_TRUE(g_file_trash(file, nullptr, nullptr));
    g_object_unref(file);
    place = "trash:///";
  }
  ASSERT_EQ(w.navigate_to(place), std::nullopt);
  activate(window, "view", g_variant_new_string("details"));
  if (c.name_width > 0) {
    ASSERT_TRUE(wait_until([&] { return FolderPane::of(w.parts().folder_pane).item_count() > 0; }));
    testing::wait_for([] { return false; }, 200);
    ASSERT_FALSE(set_value("Resize Name column", c.name_width).empty());
    ASSERT_TRUE(wait_until([&] {
      TwDetailsView* one = FolderPaneWidget::details_view(w.parts().folder_pane);
      return one != nullptr && fixed(one, Column::Name) > 0;
    }));
    testing::wait_for([] { return false; }, 700);  // stored
  }
  activate(window, "split-view");
  ASSERT_TRUE(wait_until([&] { return w.panes().size() == 2; }));
  if (c.preview_pane) activate(window, "preview-pane");
  for (TwFolderPane* pane : w.panes()) {
    TwDetailsView* view = nullptr;
    ASSERT_TRUE(wait_until([&] {
      view = FolderPaneWidget::details_view(pane);
      return view != nullptr && gtk_widget_get_mapped(GTK_WIDGET(view)) && FolderPane::of(pane).item_count() > 0;
    }, 10000)) << c.what;
    testing::wait_for([] { return false; }, 300);
    EXPECT_TRUE(name_kept_and_columns_scroll(view)) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Panes, NarrowPanes,
                         ::testing::Values(NarrowCase{"SplitWithPreview", "split view and the preview pane", 1320, true, false},
                                           NarrowCase{"SplitIn900Pixels", "split view in a 900-pixel window", 900, false, false},
                                           NarrowCase{"RecycleBinHalfPane", "the recycle bin in a half pane", 1100, false, true},
                                           NarrowCase{"WidthTheUserGaveName", "a Name width the user gave, in split view", 900, false, false, 400}),
                         [](const ::testing::TestParamInfo<NarrowCase>& info) { return std::string(info.param.name); });

// Behind a wide sidebar a Name width the user gave stays as given and is what is stored: the
// columns scroll, with their scrollbar shown, instead of Name narrowing to the pane.
TEST_F(ColumnWidths, ANameWidthTheUserGaveStaysWhenThePaneIsNarrowerAndTheColumnsScroll) {
  TwDetailsView* view = open_details();
  const fs::path files = folder_ / "files";
  std::ofstream(files / "a-very-long-file-name-that-goes-on-and-on-and-on-and-on-and-on-and-on-and-on.txt") << "x";
  BrowserWindow& w = BrowserWindow::of(window_);
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(w.parts().folder_pane).item_count() == 3; }));
  testing::wait_for([] { return false; }, 200);
  EXPECT_TRUE(wait_until([&] { return bool(all_columns_in_view(view)); }, 3000)) << all_columns_in_view(view).message();

  ASSERT_FALSE(set_value("Resize sidebar", 560).empty());
  view = FolderPaneWidget::details_view(w.parts().folder_pane);
  testing::wait_for([] { return false; }, 200);
  ASSERT_FALSE(set_value("Resize Name column", 900).empty());
  ASSERT_TRUE(wait_until([&] { return fixed(view, Column::Name) == 902; }));
  testing::wait_for([] { return false; }, 700);  // allocations and the debounced store
  EXPECT_EQ(fixed(view, Column::Name), 902) << "the width given stays";
  GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(DetailsView::scroller(view));
  EXPECT_GT(gtk_adjustment_get_upper(h), gtk_adjustment_get_page_size(h) + 0.5) << "the columns are wider than the pane";
  GtkWidget* bar = nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(view)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_SCROLLBAR(c)) bar = c;
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(bar); })) << "the columns' scrollbar shows";
  EXPECT_TRUE(wait_until([&] {
    for (const auto& [field, width] : DetailsView::column_widths_to_save(view))
      if (field == 0) return width == 900;
    return false;
  })) << "the width given is what is stored";
  ASSERT_FALSE(set_value("Resize sidebar", 140).empty());
  testing::wait_for([] { return false; }, 300);
  EXPECT_EQ(fixed(view, Column::Name), 902);
}

// A click on a column title of a folder grouped by date ends the groups ("Group by" shows
// none) and sorts the whole list by that column.
TEST_F(ColumnWidths, ClickingATitleEndsTheDateGroups) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path dated = folder_ / "dated";
  fs::create_directories(dated);
  const auto now = fs::file_time_type::clock::now();
  // a and b fall on one local day whatever the time: today, or yesterday evening just after
  // midnight.
  GDateTime* local = g_date_time_new_now_local();
  const int since_midnight = g_date_time_get_hour(local) * 3600 + g_date_time_get_minute(local) * 60 +
                             g_date_time_get_second(local);
  g_date_time_unref(local);
  const std::chrono::seconds a_age(since_midnight >= 600 ? 60 : since_midnight + 3600);
  for (const auto& [name, age] : {std::pair{"a.txt", a_age}, std::pair{"b.txt", a_age + std::chrono::seconds(60)},
                                  std::pair{"c.txt", std::chrono::seconds(std::chrono::hours(24 * 400))}}) {
    std::ofstream(dated / name) << name;
    fs::last_write_time(dated / name, now - age);
  }
  TwDetailsView* view = open_details();
  BrowserWindow& w = BrowserWindow::of(window_);
  ASSERT_EQ(w.navigate_to(uri_of(dated)), std::nullopt);
  TwFolderPane* pane = w.parts().folder_pane;
  ASSERT_TRUE(wait_until([&] { return FolderPane::of(pane).listed_address() == uri_of(dated) && FolderPane::of(pane).item_count() == 3; }));
  activate(window_, "group-by", g_variant_new_string("modified"));
  view = FolderPaneWidget::details_view(pane);
  ASSERT_TRUE(wait_until([&] { return DetailsView::grouped_selection(view) != nullptr; })) << "not grouped";
  testing::wait_for([] { return false; }, 200);
  const auto order = [&] {
    std::string names;
    for (guint i = 0; i < FolderPane::of(pane).item_count(); ++i) names += FolderPane::of(pane).entry_at(i)->name + " ";
    return names;
  };
  const auto click_title = [&](Column wanted) {
    for (auto [column, title] : DetailsView::header_titles(view))
      if (column == wanted) {
        if (!testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))) ||
            !testing::pointer_to(title, gtk_widget_get_width(title) / 2.0, gtk_widget_get_height(title) / 2.0))
          return false;
        testing::wait_for([] { return false; }, 100);
        const bool clicked = testing::xdotool("click 1");
        testing::wait_for([] { return false; }, 300);
        return clicked;
      }
    return false;
  };
  ASSERT_TRUE(click_title(Column::Modified));
  view = FolderPaneWidget::details_view(pane);
  EXPECT_EQ(DetailsView::primary_sort(view), std::pair(SortOrder::Ascending, Column::Modified));
  EXPECT_TRUE(wait_until([&] { return DetailsView::grouped_selection(view) == nullptr; })) << "the groups stayed";
  EXPECT_EQ(describe_all(window_)["group-by"].state, "'none'");
  EXPECT_EQ(order(), "c.txt b.txt a.txt ");
  ASSERT_TRUE(click_title(Column::Modified));
  EXPECT_EQ(DetailsView::primary_sort(view), std::pair(SortOrder::Descending, Column::Modified));
  EXPECT_EQ(DetailsView::grouped_selection(view), nullptr) << "the groups came back";
  EXPECT_EQ(describe_all(window_)["group-by"].state, "'none'");
  EXPECT_EQ(order(), "a.txt b.txt c.txt ");
}

// The Size column follows the text size when it had its width by default.
TEST_F(ColumnWidths, TheSizeColumnRefitsWhenTheTextSizeChanges) {
  TwDetailsView* view = open_details();
  const int before = DetailsView::size_kept_width(view);
  ASSERT_EQ(fixed(view, Column::Size), std::max(before, 90) + 14);
  for (int step = 0; step < 3; ++step) activate(window_, "text-larger");
  ASSERT_TRUE(wait_until([&] { return DetailsView::size_kept_width(view) > before; })) << "the text did not grow";
  EXPECT_TRUE(wait_until([&] { return fixed(view, Column::Size) == std::max(DetailsView::size_kept_width(view), 90) + 14; }))
      << fixed(view, Column::Size) << " for a text " << DetailsView::size_kept_width(view) << " wide";
}

// With the fixed Name width on, Name keeps round(256 x text scale) + 2 after the window has
// applied the stored widths.
TEST_F(ColumnWidths, TheFixedNameWidthStaysAfterTheWidthsAreApplied) {
  TwDetailsView* view = open_details([](Preferences& p) { p.name_column_windows_width = true; });
  GtkColumnViewColumn* name = DetailsView::column_by_id(view, Column::Name);
  EXPECT_FALSE(gtk_column_view_column_get_expand(name));
  EXPECT_EQ(fixed(view, Column::Name), name_fixed_width_for(DetailsView::text_scale(view)));
  DetailsView::apply_column_widths(view, std::nullopt);
  EXPECT_EQ(fixed(view, Column::Name), name_fixed_width_for(DetailsView::text_scale(view)));
  EXPECT_FALSE(gtk_column_view_column_get_expand(name));
}

// With "more sort and column items" on, a secondary click on a title opens the column menu
// with every extra column, and a click on one of them shows its column.
TEST_F(ColumnWidths, TheColumnMenuTurnsOnTheExtraColumnsWhenMoreItemsAreOn) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwDetailsView* view = open_details([](Preferences& p) { p.more_sort_and_column_items = true; });
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))));
  GtkWidget* type = nullptr;
  for (auto [column, widget] : DetailsView::header_titles(view))
    if (column == Column::Type) type = widget;
  ASSERT_NE(type, nullptr);
  ASSERT_TRUE(testing::pointer_to(type, gtk_widget_get_width(type) / 2.0, gtk_widget_get_height(type) / 2.0));
  ASSERT_TRUE(testing::xdotool("click 3"));
  TwMenuPopover* menu = nullptr;
  ASSERT_TRUE(wait_until([&] {
    menu = MenuPopover::attached_to(GTK_WIDGET(view), "column-menu");
    return gtk_widget_get_mapped(GTK_WIDGET(menu));
  }));
  std::vector<std::string> columns;
  for (const MenuItem& item : MenuPopover::of(menu).items())
    if (item.action == "win.details-column") columns.push_back(item.label);
  std::vector<std::string> wanted{"Name", "Date modified", "Type", "Size", "Date created", "File extension", "Owner",
                                  "Permissions"};
  if (colour_tags_enabled()) wanted.emplace_back("Tags");
  EXPECT_EQ(columns, wanted);
  // The row that reads "Owner", clicked as a person does.
  GtkWidget* owner = nullptr;
  std::vector<GtkWidget*> widgets{GTK_WIDGET(menu)};
  for (std::size_t i = 0; i < widgets.size() && owner == nullptr; ++i)
    for (GtkWidget* c = gtk_widget_get_first_child(widgets[i]); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      if (GTK_IS_LABEL(c) && std::string_view(gtk_label_get_text(GTK_LABEL(c))) == "Owner") {
        owner = gtk_widget_get_ancestor(c, GTK_TYPE_LIST_BOX_ROW);
        break;
      }
      widgets.push_back(c);
    }
  ASSERT_NE(owner, nullptr);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(owner) && gtk_widget_get_width(owner) > 0; }));
  ASSERT_TRUE(testing::pointer_to(owner, gtk_widget_get_width(owner) / 2.0, gtk_widget_get_height(owner) / 2.0));
  testing::wait_for([] { return false; }, 100);
  ASSERT_TRUE(testing::xdotool("click 1"));
  EXPECT_TRUE(wait_until([&] { return gtk_column_view_column_get_visible(DetailsView::column_by_id(view, Column::Owner)); }));
  const auto& chosen = DetailsView::chosen_columns(view);
  EXPECT_NE(std::ranges::find(chosen, Column::Owner), chosen.end());
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) { return tw::testing::run_tests_read_through_atspi(argc, argv); }
