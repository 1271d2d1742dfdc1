// A location's properties window has its whole size from the first frame: the pages scroll inside
// it, the footer stays below them, and nothing grows once the item has been read.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/properties/item_window.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/gtk_warnings.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// What the window looked like when a frame was painted.
struct Layout {
  int content_width = 0;
  int content_height = 0;  // the window's child, below the title bar
  int title_bar = 0;
  int window_height = 0;
  bool pages_scroll = false;  // the notebook lies in a scrolled window
  graphene_rect_t pages{};    // the part of the window the pages take
  graphene_rect_t ok{};       // OK, in the window's coordinates
};

Layout layout_of(GtkWindow* window) {
  Layout l;
  GtkWidget* child = gtk_window_get_child(window);
  l.content_width = gtk_widget_get_width(child);
  l.content_height = gtk_widget_get_height(child);
  l.title_bar = gtk_widget_get_height(gtk_window_get_titlebar(window));
  l.window_height = gtk_widget_get_height(GTK_WIDGET(window));
  GtkWidget* notebook = GTK_WIDGET(PropertiesWindow::notebook(window));
  GtkWidget* holder = gtk_widget_get_ancestor(notebook, GTK_TYPE_SCROLLED_WINDOW);
  l.pages_scroll = holder != nullptr;
  EXPECT_TRUE(gtk_widget_compute_bounds(holder != nullptr ? holder : notebook, GTK_WIDGET(window), &l.pages));
  EXPECT_TRUE(
      gtk_widget_compute_bounds(GTK_WIDGET(PropertiesWindow::buttons(window).ok), GTK_WIDGET(window), &l.ok));
  return l;
}

float bottom(const graphene_rect_t& r) { return r.origin.y + r.size.height; }

// Records the layout of the first painted frame.
void on_first_paint(GtkWindow* window, std::optional<Layout>* first) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  ASSERT_NE(clock, nullptr);
  struct Watch {
    GtkWindow* window;
    std::optional<Layout>* first;
  };
  g_signal_connect_data(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer data) {
                          auto* watch = static_cast<Watch*>(data);
                          if (!*watch->first) *watch->first = layout_of(watch->window);
                          g_signal_handlers_disconnect_by_data(c, data);
                        }),
                        new Watch{window, first}, +[](gpointer data, GClosure*) { delete static_cast<Watch*>(data); },
                        GConnectFlags(0));
}

class PropertiesSize : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-properties-size-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::vector<GtkWindow*> windows_;
};

TEST_F(PropertiesSize, FilesLinksAndFoldersOpenAtTheirWholeSize) {
  std::ofstream(dir_ / "meeting notes.txt") << "agenda";
  fs::create_symlink("meeting notes.txt", dir_ / "notes");
  fs::create_directory(dir_ / "photos");
  struct Case {
    const char* name;
    const char* first_tab;
    bool over_a_window;  // opened for a window, on whose screen it measures itself
    bool folder = false;
  };
  for (const Case c : {Case{"meeting notes.txt", "general", false}, Case{"notes", "shortcut", false},
                       Case{"meeting notes.txt", "general", true}, Case{"photos", "general", false, true}}) {
    SCOPED_TRACE(std::string(c.name) + (c.over_a_window ? " over a window" : ""));
    test::GtkWarnings warnings;
    GtkWindow* owner = nullptr;
    if (c.over_a_window) {
      owner = GTK_WINDOW(gtk_window_new());
      windows_.push_back(owner);
      gtk_window_present(owner);
      ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(owner)); }));
    }
    const PropertiesRequest request{"file://" + (dir_ / c.name).string(), c.name, c.folder, false, std::nullopt};
    auto* window = GTK_WINDOW(show_location_properties(owner, request, {}, PropertiesTab::General));
    if (owner != nullptr) gtk_window_set_transient_for(window, owner);
    windows_.insert(windows_.begin(), window);
    ASSERT_EQ(PropertiesWindow::current_tab_name(window), c.first_tab);
    std::optional<Layout> first;
    g_signal_connect_after(window, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                             on_first_paint(GTK_WINDOW(w), static_cast<std::optional<Layout>*>(data));
                           }),
                           &first);
    gtk_window_present(window);
    ASSERT_TRUE(wait_until([&] { return first.has_value(); }));
    g_signal_handlers_disconnect_matched(window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &first);

    // The screen is far taller than the cap, so the content takes the cap less the title bar
    // (as it was measured before the item's art came into it).
    EXPECT_NEAR(first->content_height + first->title_bar, 520, 2);
    EXPECT_TRUE(first->pages_scroll);
    EXPECT_EQ(first->content_width, PropertiesWindow::kDefaultWidth) << "no page widens the window";
    EXPECT_LE(bottom(first->pages), first->ok.origin.y) << "the footer lies below the pages";
    EXPECT_LE(bottom(first->ok), float(first->window_height)) << "OK lies inside the window";
    // No browser window's settings ask for a fixed size.
    if (owner == nullptr) {
      EXPECT_TRUE(gtk_window_get_resizable(window));
    }

    // Reading the item fills the pages; the window keeps its size and the footer its place.
    GtkWidget* general = PropertiesWindow::page_named(window, "general");
    ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
    test::spin_for(300);
    const Layout read = layout_of(window);
    EXPECT_EQ(read.content_height, first->content_height);
    EXPECT_EQ(read.content_width, PropertiesWindow::kDefaultWidth) << "no page widens the window once read";
    EXPECT_EQ(read.ok.origin.y, first->ok.origin.y);
    EXPECT_LE(bottom(read.pages), read.ok.origin.y);
    // The General page shows down to its attribute checks without scrolling.
    if (std::string(c.first_tab) == "general") {
      ASSERT_GE(checks_of(general).size(), 2u);
      for (GtkCheckButton* check : checks_of(general)) {
        graphene_rect_t r{};
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(check), GTK_WIDGET(window), &r));
        EXPECT_GE(r.origin.y, read.pages.origin.y) << gtk_check_button_get_label(check);
        EXPECT_LE(bottom(r), bottom(read.pages)) << gtk_check_button_get_label(check);
      }
    }
    // GTK's word for a part given less room than it needs.
    for (const char* words : {"allocat", "needs at least"})
      EXPECT_TRUE(warnings.holding(words).empty()) << warnings.holding(words).front();
  }
}

}  // namespace
}  // namespace tw
