// Parts of the browser window as the stylesheets lay them out in the real window: controls that
// sit side by side keep a gap between them.
#include <filesystem>
#include <functional>
#include <string>

#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/search_box/search_box.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class ChromeLook : public WindowFixture {
 protected:
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    WindowFixture::TearDown();
  }
  BrowserWindow& shown(int width = 1200) {
    fs::create_directories(folder_ / "start");
    window_ = build().new_window(app_, uri_of(folder_ / "start"));
    gtk_window_set_default_size(GTK_WINDOW(window_), width, 800);
    EXPECT_TRUE(testing::present_and_wait(GTK_WIDGET(window_)));
    test::spin_for(200);
    return BrowserWindow::of(window_);
  }
  graphene_rect_t bounds(GtkWidget* widget) {
    graphene_rect_t r{};
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(window_), &r));
    return r;
  }
  TwBrowserWindow* window_ = nullptr;
};

// Typing into the search box brings its clear button; it stands apart from the magnifier.
TEST_F(ChromeLook, TheSearchBoxsClearButtonStandsApartFromTheMagnifier) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = shown();
  GtkWidget* entry = GTK_WIDGET(SearchBox::entry(w.parts().search_box));
  GtkWidget* magnifier = GTK_WIDGET(SearchBox::magnifier(w.parts().search_box));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))));
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_has_focus(entry) || gtk_widget_is_focus(entry) ||
                                      gtk_widget_get_focus_child(entry) != nullptr; }));
  ASSERT_TRUE(testing::xdotool("type --delay 20 'report'"));
  // The clear button: the entry's own image drawn at its end once there is text.
  GtkWidget* clear = nullptr;
  ASSERT_TRUE(wait_until([&] {
    clear = nullptr;
    for (GtkWidget* c = gtk_widget_get_first_child(entry); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_IMAGE(c) && gtk_widget_get_mapped(c) && gtk_widget_get_child_visible(c) &&
          (clear == nullptr || bounds(c).origin.x > bounds(clear).origin.x))
        clear = c;
    return clear != nullptr && std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "report";
  })) << "no clear button after typing";
  test::spin_for(100);
  const graphene_rect_t x = bounds(clear), glass = bounds(magnifier);
  EXPECT_GE(glass.origin.x - (x.origin.x + x.size.width), 6.f)
      << "clear ends at " << x.origin.x + x.size.width << ", the magnifier starts at " << glass.origin.x;
}

// The preview at the top of the details pane stands off the command bar above it.
TEST_F(ChromeLook, TheDetailsPanesPreviewStandsOffTheBarAbove) {
  BrowserWindow& w = shown();
  TwDetailsPane* pane = w.parts().details_pane;
  if (!gtk_widget_get_mapped(GTK_WIDGET(pane))) {
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window_), "win.details-pane", nullptr));
  }
  const DetailsPane::Parts parts = DetailsPane::parts(pane);
  GtkWidget* preview = GTK_WIDGET(parts.preview_area);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(preview) && gtk_widget_get_height(preview) > 0; }));
  test::spin_for(200);
  EXPECT_GE(bounds(preview).origin.y - bounds(GTK_WIDGET(pane)).origin.y, 8.f) << "against the pane's top";
}

}  // namespace
}  // namespace tw
