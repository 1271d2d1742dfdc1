// Properties pages as drawn: captions stand clear of their values, and the page buttons have
// a button's frame.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/properties/item_window.hpp"
#include "tw-app/properties/selection_view.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/support/skin_main.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

constexpr float kGap = 6;  // the least room between a caption's text and its value's

std::vector<GtkWidget*> widgets_with_class(GtkWidget* root, const char* css_class) {
  std::vector<GtkWidget*> out;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (gtk_widget_has_css_class(w, css_class)) out.push_back(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  walk(root);
  return out;
}

GtkLabel* label_with_text(GtkWidget* root, std::string_view text) {
  if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root))) return GTK_LABEL(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkLabel* found = label_with_text(c, text)) return found;
  return nullptr;
}

// A button whose label reads `text` once its access-key marks are taken out.
GtkWidget* button_reading(GtkWidget* root, std::string_view text) {
  if (GTK_IS_BUTTON(root)) {
    const std::string inside = texts_of(root);
    std::string plain;
    for (char ch : inside)
      if (ch != '_' && ch != '\n') plain += ch;
    if (plain == text) return root;
  }
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = button_reading(c, text)) return found;
  return nullptr;
}

// The button that a drop-down of the style class `css_class` shows its choice on.
GtkWidget* drop_down_button(GtkWidget* root, const char* css_class) {
  for (GtkWidget* w : widgets_with_class(root, css_class))
    if (GTK_IS_DROP_DOWN(w))
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_BUTTON(c)) return c;
  return nullptr;
}

// Where a label's text is drawn, left and right, in the window's coordinates.
struct Span {
  float left = 0, right = 0;
};
Span text_span(GtkLabel* label) {
  graphene_rect_t r{};
  EXPECT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(label), GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(label))), &r));
  int x = 0, y = 0;
  gtk_label_get_layout_offsets(label, &x, &y);
  PangoRectangle ink{}, logical{};
  pango_layout_get_pixel_extents(gtk_label_get_layout(label), &ink, &logical);
  const float left = r.origin.x + float(x + logical.x);
  return {left, left + float(logical.width)};
}

float left_of(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return text_span(GTK_LABEL(widget)).left;
  graphene_rect_t r{};
  EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(gtk_widget_get_root(widget)), &r));
  return r.origin.x;
}

class PropertiesLook : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-properties-look-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "meeting notes.txt") << "agenda";
    fs::create_directory(dir_ / "photos");
    fs::create_symlink("meeting notes.txt", dir_ / "notes");
  }
  void TearDown() override {
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    fs::remove_all(dir_);
  }
  // The window of the item, read, at the page named `tab`.
  GtkWidget* page_of(const char* name, bool folder, const char* tab) {
    const PropertiesRequest request{"file://" + (dir_ / name).string(), name, folder, false, std::nullopt};
    auto* window = GTK_WINDOW(show_location_properties(nullptr, request, {}, PropertiesTab::General));
    windows_.push_back(window);
    gtk_window_present(window);
    GtkWidget* general = PropertiesWindow::page_named(window, "general");
    EXPECT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
    PropertiesWindow::select_tab(window, std::string_view(tab));
    test::spin_for(300);
    return PropertiesWindow::page_named(window, tab);
  }
  fs::path dir_;
  std::vector<GtkWindow*> windows_;
};

TEST_F(PropertiesLook, CaptionsStandClearOfTheirValues) {
  struct Case {
    const char* item;
    bool folder;
    const char* tab;
  };
  for (const Case c : {Case{"meeting notes.txt", false, "general"}, Case{"photos", true, "general"},
                       Case{"notes", false, "shortcut"}}) {
    SCOPED_TRACE(std::string(c.item) + " " + c.tab);
    GtkWidget* page = page_of(c.item, c.folder, c.tab);
    ASSERT_NE(page, nullptr);
    std::size_t rows = 0;
    for (GtkWidget* grid : widgets_with_class(page, "properties-rows")) {
      for (int row = 0;; ++row) {
        GtkWidget* caption = gtk_grid_get_child_at(GTK_GRID(grid), 0, row);
        GtkWidget* value = gtk_grid_get_child_at(GTK_GRID(grid), 1, row);
        if (caption == nullptr) break;
        if (value == nullptr || !GTK_IS_LABEL(caption) || !gtk_widget_get_mapped(value)) continue;
        ++rows;
        EXPECT_GE(left_of(value) - text_span(GTK_LABEL(caption)).right, kGap)
            << gtk_label_get_text(GTK_LABEL(caption)) << " runs into its value";
      }
    }
    EXPECT_GT(rows, 2u);
  }
}

// The values of General read down one column, across the divided groups of rows: a caption
// never pushes its group's values further right than the others'. So for one file, one folder
// and several items.
TEST_F(PropertiesLook, GeneralValuesStartAtOneColumn) {
  const auto selection = [&] {
    std::vector<Entry> entries;
    for (const char* name : {"meeting notes.txt", "photos"})
      if (auto facts = read_item_facts("file://" + (dir_ / name).string())) entries.push_back(facts->entry);
    auto* window = GTK_WINDOW(build_selection_properties(nullptr, std::move(entries), {}, PropertiesTab::General));
    windows_.push_back(window);
    gtk_window_present(window);
    test::spin_for(300);
    return PropertiesWindow::page_named(window, "general");
  };
  const std::pair<const char*, std::function<GtkWidget*()>> cases[] = {
      {"a file", [&] { return page_of("meeting notes.txt", false, "general"); }},
      {"a folder", [&] { return page_of("photos", true, "general"); }},
      {"several items", selection},
  };
  for (const auto& [name, open] : cases) {
    SCOPED_TRACE(name);
    GtkWidget* page = open();
    ASSERT_NE(page, nullptr);
    std::vector<std::pair<std::string, float>> starts;
    for (GtkWidget* grid : widgets_with_class(page, "properties-rows"))
      for (int row = 0;; ++row) {
        GtkWidget* caption = gtk_grid_get_child_at(GTK_GRID(grid), 0, row);
        GtkWidget* value = gtk_grid_get_child_at(GTK_GRID(grid), 1, row);
        if (caption == nullptr) break;
        if (value == nullptr || !GTK_IS_LABEL(caption) || !gtk_widget_get_mapped(value)) continue;
        graphene_rect_t r{};
        ASSERT_TRUE(gtk_widget_compute_bounds(value, GTK_WIDGET(gtk_widget_get_root(value)), &r));
        starts.emplace_back(gtk_label_get_text(GTK_LABEL(caption)), r.origin.x);
      }
    ASSERT_GT(starts.size(), 3u);
    for (const auto& [caption, left] : starts)
      EXPECT_NEAR(left, starts.front().second, 0.5) << caption << "'s value starts apart from "
                                                    << starts.front().first << "'s";
  }
}

// Which page is open shows on its tab itself, not only by the focus ring: once the focus has
// gone on into the page, the open tab still stands apart from the others in every look.
TEST_F(PropertiesLook, TheOpenTabIsMarkedOnceTheFocusLeavesTheStrip) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_NE(page_of("meeting notes.txt", false, "general"), nullptr);
  GtkWindow* window = windows_.back();
  const std::vector<GtkWidget*> tabs = widgets_with_class(GTK_WIDGET(window), "properties-tab");
  ASSERT_GE(tabs.size(), 3u);
  GtkWidget* open = tabs[1];
  ASSERT_TRUE(testing::press(open));
  ASSERT_TRUE(wait_until([&] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(open)); }));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Tab"));
  ASSERT_TRUE(wait_until([&] {
    GtkWidget* focus = gtk_window_get_focus(window);
    return focus != nullptr && !gtk_widget_has_css_class(focus, "properties-tab") &&
           !gtk_widget_is_ancestor(focus, open);
  })) << "Tab did not leave the strip";
  // Away from the tabs, so that no tab shows the pointer over it.
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(window), 2, gtk_widget_get_height(GTK_WIDGET(window)) - 2));
  struct Look {
    const char* name;
    bool dark, high_contrast;
  };
  const Look looks[] = {{"light", false, false}, {"dark", true, false}, {"higher contrast", false, true}};
  Skin& skin = test::look_skin();
  // The sum of the channel differences that a person tells apart at a glance.
  constexpr int kSeen = 30;
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    skin.set_dark(look.dark);
    skin.set_high_contrast(look.high_contrast);
    test::spin_for(300);
    // A tab's face as the window draws it, inside its padding and clear of its label.
    const std::vector<guchar> pixels = test::widget_pixels(GTK_WIDGET(window));
    const int width = gtk_widget_get_width(GTK_WIDGET(window));
    ASSERT_EQ(pixels.size(), std::size_t(width) * gtk_widget_get_height(GTK_WIDGET(window)) * 4);
    graphene_rect_t drawn{};  // the window's own box, where its pixels start
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(window), GTK_WIDGET(window), &drawn));
    const auto face = [&](GtkWidget* tab) {
      graphene_rect_t r{};
      EXPECT_TRUE(gtk_widget_compute_bounds(tab, GTK_WIDGET(window), &r));
      return test::pixel_at(pixels, width, int(r.origin.x - drawn.origin.x) + 3,
                            int(r.origin.y - drawn.origin.y + r.size.height / 2));
    };
    const std::array<int, 4> marked = face(open);
    for (GtkWidget* tab : tabs) {
      if (tab == open) continue;
      const std::array<int, 4> other = face(tab);
      const int distance =
          std::abs(marked[0] - other[0]) + std::abs(marked[1] - other[1]) + std::abs(marked[2] - other[2]);
      EXPECT_GE(distance, kSeen) << "the open tab looks like " << texts_of(tab);
    }
  }
  skin.set_dark(false);
  skin.set_high_contrast(false);
}

TEST_F(PropertiesLook, TheDetailsListKeepsItsColumns) {
  GtkWidget* page = page_of("meeting notes.txt", false, "details");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(wait_until([&] { return label_with_text(page, "meeting notes.txt") != nullptr; }));
  test::spin_for(200);
  GtkLabel* value_title = label_with_text(page, "Value");
  ASSERT_NE(value_title, nullptr);
  const float column = text_span(value_title).left;
  std::size_t rows = 0;
  for (GtkWidget* name : widgets_with_class(page, "details-name")) {
    GtkWidget* value = gtk_widget_get_next_sibling(name);
    if (value == nullptr || !gtk_widget_has_css_class(value, "details-value") || !gtk_widget_get_mapped(value)) continue;
    ++rows;
    const char* text = gtk_label_get_text(GTK_LABEL(name));
    EXPECT_GE(left_of(value) - text_span(GTK_LABEL(name)).right, kGap) << text << " runs into its value";
    EXPECT_NEAR(left_of(value), column, 1.0) << text << ": its value is not under \"Value\"";
  }
  EXPECT_GT(rows, 2u);
}

TEST_F(PropertiesLook, ThePermissionColumnsStandApartAndOverTheirMarks) {
  GtkWidget* page = page_of("meeting notes.txt", false, "security");
  ASSERT_NE(page, nullptr);
  GtkLabel* allow = label_with_text(page, "Allow");
  GtkLabel* deny = label_with_text(page, "Deny");
  ASSERT_NE(allow, nullptr);
  ASSERT_NE(deny, nullptr);
  EXPECT_GE(text_span(deny).left - text_span(allow).right, kGap);
  // Each right's mark stands under "Allow".
  const Span heading = text_span(allow);
  const float column = (heading.left + heading.right) / 2;
  std::size_t marks = 0;
  for (GtkWidget* mark : widgets_with_class(page, "properties-allowed")) {
    graphene_rect_t r{};
    ASSERT_TRUE(gtk_widget_compute_bounds(mark, GTK_WIDGET(gtk_widget_get_root(mark)), &r));
    ++marks;
    EXPECT_NEAR(r.origin.x + r.size.width / 2, column, 6.0) << "a mark not under \"Allow\"";
  }
  EXPECT_GT(marks, 0u);
}

// A page button, and the folder's drop-down among them, is framed in every look: all four
// edges are drawn in a colour of their own, apart from the face; in higher contrast in the
// text's colour.
TEST_F(PropertiesLook, PageButtonsAndTheDropDownHaveAFrameInEveryLook) {
  struct Case {
    const char* item;
    bool folder;
    const char* tab;
    const char* button;
    const char* drop_down = nullptr;  // the style class of a drop-down, whose button it is
  };
  const Case cases[] = {
      {"photos", true, "customize", "Choose File..."},
      {"photos", true, "customize", "Change Icon..."},
      {"photos", true, "customize", "Optimize this folder for", "folder-template"},
      {"notes", false, "shortcut", "Open File Location"},
  };
  struct Look {
    const char* name;
    bool dark, high_contrast;
  };
  const Look looks[] = {{"light", false, false}, {"dark", true, false}, {"higher contrast", false, true}};
  Skin& skin = test::look_skin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    GtkWidget* page = page_of(c.item, c.folder, c.tab);
    ASSERT_NE(page, nullptr);
    GtkWidget* button = nullptr;
    ASSERT_TRUE(wait_until([&] {
      button = c.drop_down != nullptr ? drop_down_button(page, c.drop_down) : button_reading(page, c.button);
      return button != nullptr;
    })) << texts_of(page);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(button) && gtk_widget_get_width(button) > 0; }));
    for (const Look& look : looks) {
      SCOPED_TRACE(look.name);
      skin.set_dark(look.dark);
      skin.set_high_contrast(look.high_contrast);
      test::spin_for(200);
      const std::vector<guchar> pixels = test::widget_pixels(button);
      const int w = gtk_widget_get_width(button), h = gtk_widget_get_height(button);
      ASSERT_EQ(pixels.size(), std::size_t(w) * h * 4);
      const auto bgra = [&](int x, int y) { return test::pixel_at(pixels, w, x, y); };
      const auto distance = [](const std::array<int, 4>& a, const std::array<int, 4>& b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      };
      const auto face = bgra(3, h / 2);  // inside the padding, clear of the label
      // The window's text colour: a button without its action draws its label dimmed.
      GdkRGBA text{};
      gtk_widget_get_color(GTK_WIDGET(gtk_widget_get_root(button)), &text);
      const std::array<int, 4> text_bgra{int(text.blue * 255 + .5), int(text.green * 255 + .5),
                                         int(text.red * 255 + .5), 255};
      const std::pair<const char*, std::array<int, 4>> edges[] = {{"top edge", bgra(w / 2, 0)},
                                                                  {"bottom edge", bgra(w / 2, h - 1)},
                                                                  {"left edge", bgra(0, h / 2)},
                                                                  {"right edge", bgra(w - 1, h / 2)}};
      for (const auto& [name, edge] : edges) {
        EXPECT_GT(edge[3], 0) << name;
        EXPECT_NE(edge, face) << name << " does not stand out from the face";
        // The renderer covers a rounded frame's edge pixel only in part: the edge is to stand
        // at least two thirds of the way from the face to the text's colour.
        if (look.high_contrast) {
          EXPECT_GE(3 * distance(edge, face), 2 * distance(text_bgra, face)) << name << " is not in the text's colour";
        }
      }
      EXPECT_GE(h, 24) << "room around the label";
    }
  }
  skin.set_dark(false);
  skin.set_high_contrast(false);
}

}  // namespace
}  // namespace tw
