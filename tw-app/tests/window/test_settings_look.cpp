// The settings page and the network bar as the stylesheets lay them out: their texts stand off
// the edges of the room they are in.
#include <filesystem>
#include <algorithm>
#include <functional>

#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Counted in GTK's layout units, the ones gtk_widget_compute_bounds gives. It holds for the left
// and top of page titles and for the left of the network bar's text; above and below that text 4
// is enough.
constexpr float kLeastMargin = 12;

// Walks depth first and a parent before its children, so the widgets come back in the order of the
// tree and index 0 is the first one on the page. Mapped is asked rather than visible: a widget on
// a stack page that is not shown can still have its visible flag set. The root itself is tested
// too.
std::vector<GtkWidget*> mapped_with_class(GtkWidget* root, const char* css_class) {
  std::vector<GtkWidget*> out;
  // A std::function, because the lambda calls itself by name.
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (gtk_widget_has_css_class(w, css_class) && gtk_widget_get_mapped(w)) out.push_back(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  walk(root);
  return out;
}

class SettingsLook : public WindowFixture {
 protected:
  // The window goes before the base fixture takes down what it was built on. It is null when a
  // test stopped before making one.
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    WindowFixture::TearDown();
  }
  TwBrowserWindow* window_ = nullptr;
};

TEST_F(SettingsLook, PageTitlesStandOffTheirRoomsEdges) {
  fs::create_directories(folder_ / "start");
  window_ = build().new_window(app_, uri_of(folder_ / "start"));
  TwSettingsPage* page = settings_page_of(BrowserWindow::of(window_));
  BrowserWindow::of(window_).show_settings();
  gtk_window_present(GTK_WINDOW(window_));
  std::vector<GtkWidget*> titles;
  // The list is filled inside the condition, so each try looks at the page anew until a title is
  // mapped.
  ASSERT_TRUE(wait_until([&] { return !(titles = mapped_with_class(GTK_WIDGET(page), "page-title")).empty(); }));
  test::spin_for(200);
  // Looked up again after the spin, so the titles measured are those mapped now and not those of
  // the first hit.
  titles = mapped_with_class(GTK_WIDGET(page), "page-title");
  ASSERT_FALSE(titles.empty());
  for (GtkWidget* title : titles) {
    // The nearest scrolled window around the title is its room. Both rectangles are taken against
    // the window, so their difference is the gap: a title at x 260 in a room starting at 240
    // stands off by 20, which passes.
    GtkWidget* room = gtk_widget_get_ancestor(title, GTK_TYPE_SCROLLED_WINDOW);
    ASSERT_NE(room, nullptr);
    graphene_rect_t r{}, edges{};
    ASSERT_TRUE(gtk_widget_compute_bounds(title, GTK_WIDGET(window_), &r));
    ASSERT_TRUE(gtk_widget_compute_bounds(room, GTK_WIDGET(window_), &edges));
    EXPECT_GE(r.origin.x - edges.origin.x, kLeastMargin) << gtk_label_get_text(GTK_LABEL(title));
    EXPECT_GE(r.origin.y - edges.origin.y, kLeastMargin) << gtk_label_get_text(GTK_LABEL(title));
  }
}

TEST_F(SettingsLook, TheNetworkBarsTextStandsOffItsEdges) {
  fs::create_directories(folder_ / "start");
  window_ = build().new_window(app_, uri_of(folder_ / "start"));
  BrowserWindow& browser = BrowserWindow::of(window_);
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* bar = GTK_WIDGET(browser.built().network_info_bar);
  ASSERT_NE(bar, nullptr);
  // Shown as the network page shows it when discovery is off.
  gtk_widget_set_visible(bar, TRUE);
  // Mapped is not enough here: until the bar has been given a width its bounds say nothing about
  // the layout.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(bar) && gtk_widget_get_width(bar) > 0; }));
  test::spin_for(200);
  // The button's child is measured and not the button, so the button's own padding counts towards
  // the gap.
  GtkWidget* text = gtk_button_get_child(browser.built().network_info_text);
  // Both in the window's terms: a widget's own origin lies inside its padding.
  graphene_rect_t r{}, edges{};
  ASSERT_TRUE(gtk_widget_compute_bounds(text, GTK_WIDGET(window_), &r));
  ASSERT_TRUE(gtk_widget_compute_bounds(bar, GTK_WIDGET(window_), &edges));
  EXPECT_GE(r.origin.x - edges.origin.x, kLeastMargin) << "from the bar's start";
  EXPECT_GE(r.origin.y - edges.origin.y, 4.f) << "from the bar's top";
  // Bottom edges are origin plus height. A bar at y 40 and 32 high ends at 72, a text at 47 and 18
  // high ends at 65, and the gap is 7.
  EXPECT_GE(edges.origin.y + edges.size.height - (r.origin.y + r.size.height), 4.f) << "from the bar's bottom";
}

// Reads the font the style gives the widget's Pango context, so the stylesheet's weight is
// compared, such as 400 for normal and 700 for bold.
int font_weight(GtkWidget* label) {
  return pango_font_description_get_weight(pango_context_get_font_description(gtk_widget_get_pango_context(label)));
}

// The search results as drawn: the count, each category's title and its first group keep apart,
// and a foldable group's title is a heading like every other group's.
TEST_F(SettingsLook, SearchResultsKeepApartUnderHeadingsOfOneStyle) {
  fs::create_directories(folder_ / "start");
  window_ = build().new_window(app_, uri_of(folder_ / "start"));
  gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 900);
  TwSettingsPage* page = settings_page_of(BrowserWindow::of(window_));
  BrowserWindow::of(window_).show_settings();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window_)));
  GtkWidget* field = GTK_WIDGET(SettingsPage::search_entry(page));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(field); }));
  gtk_widget_grab_focus(field);
  // With xdotool the word arrives as real key presses, otherwise the text is set directly; both
  // end in the same search.
  if (testing::have_xdotool()) {
    // The keys go to whichever window has the focus, so the call waits until this one has it.
    ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))));
    ASSERT_TRUE(testing::xdotool("type --delay 20 'icon'"));
  } else {
    gtk_editable_set_text(GTK_EDITABLE(field), "icon");
  }
  std::vector<GtkWidget*> sections;
  // Categories without a match are not mapped and so are not in the list.
  ASSERT_TRUE(wait_until([&] { return (sections = mapped_with_class(GTK_WIDGET(page), "in-results")).size() >= 2; }));
  test::spin_for(300);
  // EXPECT and not ASSERT, since a failing ASSERT returns without a value and this lambda has to
  // return one.
  auto bounds = [&](GtkWidget* w) {
    graphene_rect_t r{};
    EXPECT_TRUE(gtk_widget_compute_bounds(w, GTK_WIDGET(window_), &r));
    return r;
  };
  const std::vector<GtkWidget*> count = mapped_with_class(GTK_WIDGET(page), "settings-match-count");
  ASSERT_EQ(count.size(), 1u);
  const graphene_rect_t c = bounds(count[0]);
  const graphene_rect_t first_title = bounds(mapped_with_class(sections[0], "page-title").at(0));
  EXPECT_GE(first_title.origin.y - (c.origin.y + c.size.height), 8.f) << "the count against the first title";
  for (GtkWidget* section : sections) {
    GtkWidget* title = mapped_with_class(section, "page-title").at(0);
    const graphene_rect_t t = bounds(title);
    std::vector<GtkWidget*> heads = mapped_with_class(section, "group-title");
    for (GtkWidget* fold : mapped_with_class(section, "fold-title")) heads.push_back(fold);
    ASSERT_FALSE(heads.empty()) << gtk_label_get_text(GTK_LABEL(title));
    // Starts far above any real gap. Foldable heads are appended after the plain ones, so the list
    // is not in page order and the minimum finds the nearest: with the title ending at 140 and
    // heads at 300 and 152 it is 12. A head overlapping the title gives a negative gap and fails.
    float nearest = 1e9f;
    for (GtkWidget* head : heads) nearest = std::min(nearest, bounds(head).origin.y - (t.origin.y + t.size.height));
    EXPECT_GE(nearest, 8.f) << "under " << gtk_label_get_text(GTK_LABEL(title));
  }
  const std::vector<GtkWidget*> plain = mapped_with_class(GTK_WIDGET(page), "group-title");
  const std::vector<GtkWidget*> folds = mapped_with_class(GTK_WIDGET(page), "fold-title");
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(folds.empty()) << "no foldable group among the results";
  EXPECT_EQ(font_weight(folds[0]), font_weight(plain[0])) << gtk_label_get_text(GTK_LABEL(folds[0]));
}

}  // namespace
}  // namespace tw
