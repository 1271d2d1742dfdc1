// Parts of the browser window as the stylesheets lay them out in the real window: controls that
// sit side by side keep a gap between them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-app/window/toast.hpp"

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

std::vector<GtkWidget*> mapped_matching(GtkWidget* root, const std::function<bool(GtkWidget*)>& wanted) {
  std::vector<GtkWidget*> out;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (!gtk_widget_get_visible(w)) return;
    if (wanted(w) && gtk_widget_get_mapped(w)) out.push_back(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  walk(root);
  return out;
}

// In the dark appearance the badges on items are outlined so they read on the yellow folder, and
// an off switch stands out of the dark page.
TEST_F(ChromeLook, TheDarkAppearanceKeepsBadgesAndOffSwitchesVisible) {
  fs::create_directories(folder_ / "start" / "target");
  fs::create_directory_symlink(folder_ / "start" / "target", folder_ / "start" / "linked");
  std::ofstream(folder_ / "start" / "bundle.zip") << "PK";
  BrowserWindow& w = shown();
  ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window_), "win.theme", "s", "dark"));
  auto badges = [&] {
    return mapped_matching(GTK_WIDGET(window_), [](GtkWidget* b) {
      return GTK_IS_IMAGE(b) && (gtk_widget_has_css_class(b, "zip-badge") ||
                                 (gtk_widget_has_css_class(b, "emblem") && gtk_widget_get_valign(b) == GTK_ALIGN_END));
    });
  };
  ASSERT_TRUE(wait_until([&] { return badges().size() >= 2; })) << "the link and zip badges never showed";
  test::spin_for(200);
  // A badge drawn alone: a glyph of one shade only vanishes on a folder of that shade; an
  // outlined one carries a light and a dark part.
  for (GtkWidget* badge : badges()) {
    const std::vector<guchar> pixels = test::widget_pixels(badge);
    ASSERT_FALSE(pixels.empty());
    double lightest = 0, darkest = 1;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
      if (pixels[i + 3] < 200) continue;
      const double shade = (pixels[i] + pixels[i + 1] + pixels[i + 2]) / (3.0 * pixels[i + 3]);
      lightest = std::max(lightest, shade);
      darkest = std::min(darkest, shade);
    }
    EXPECT_GE(lightest - darkest, 0.5) << (gtk_widget_has_css_class(badge, "zip-badge") ? "zip" : "link")
                                       << " badge drawn from " << darkest << " to " << lightest;
  }
  // An off switch of the settings page, drawn: some of it is light on the dark page.
  w.show_settings();
  std::vector<GtkWidget*> off;
  ASSERT_TRUE(wait_until([&] {
    off = mapped_matching(GTK_WIDGET(window_), [](GtkWidget* s) {
      return GTK_IS_SWITCH(s) && !gtk_switch_get_active(GTK_SWITCH(s));
    });
    return !off.empty();
  })) << "no switch is off on the first settings page";
  test::spin_for(200);
  const std::vector<guchar> pixels = test::widget_pixels(off.front());
  const int width = gtk_widget_get_width(off.front());
  double lightest = 0;
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
    if (pixels[i + 3] > 200) lightest = std::max(lightest, (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 765.0);
  EXPECT_GE(lightest, 0.55) << "an off switch " << width << " wide draws nothing lighter than " << lightest;
}

// The toast is a pill in the palette's text and page colours swapped, padded 12 by 20 px and
// standing 48 px clear of the overlay's foot; a location loaded into the pane (a real Alt+Up)
// takes it away at once, text and all.
TEST_F(ChromeLook, TheToastIsAPillInSwappedColoursAndGoesWithTheNextLocation) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  BrowserWindow& w = shown();
  TwToast* toast = w.parts().toast;
  GtkWidget* pill = Toast::of(toast).content();
  GtkWidget* label = GTK_WIDGET(Toast::of(toast).label());
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(toast));
  struct Look {
    const char* theme;
    const char* text;  // the palette's text colour: the pill's
    const char* page;  // the palette's page colour: the message's
  };
  for (const Look& look : {Look{"light", "#1b1b1b", "#ffffff"}, Look{"dark", "#f1f1f1", "#191919"}}) {
    SCOPED_TRACE(look.theme);
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window_), "win.theme", "s", look.theme));
    w.show_toast("Nothing to paste here.");
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(pill) && gtk_widget_get_width(pill) > 40; }));
    test::spin_for(300);

    const int width = gtk_widget_get_width(pill), height = gtk_widget_get_height(pill);
    const std::vector<guchar> pixels = test::widget_pixels(pill);
    ASSERT_FALSE(pixels.empty());
    GdkRGBA text{}, page{};
    ASSERT_TRUE(gdk_rgba_parse(&text, look.text));
    ASSERT_TRUE(gdk_rgba_parse(&page, look.page));
    // Left of the message at mid height: the pill's own colour.
    const std::array<int, 4> fill = test::pixel_at(pixels, width, 8, height / 2);
    EXPECT_EQ(fill[3], 255);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(fill[c], int(text.red * 255 + 0.5), 3) << "channel " << c;
    GdkRGBA drawn{};
    gtk_widget_get_color(label, &drawn);
    EXPECT_TRUE(gdk_rgba_equal(&drawn, &page)) << gdk_rgba_to_string(&drawn);

    // The padding around the one line, and the gap under the pill.
    graphene_rect_t around{}, line{};
    ASSERT_TRUE(gtk_widget_compute_bounds(pill, overlay, &around));
    ASSERT_TRUE(gtk_widget_compute_bounds(label, overlay, &line));
    EXPECT_FLOAT_EQ(line.origin.x - around.origin.x, 20.0f);
    EXPECT_FLOAT_EQ(line.origin.y - around.origin.y, 12.0f);
    EXPECT_FLOAT_EQ(around.origin.y + around.size.height - (line.origin.y + line.size.height), 12.0f);
    EXPECT_FLOAT_EQ(float(gtk_widget_get_height(overlay)) - (around.origin.y + around.size.height), 48.0f);
  }

  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window_))));
  ASSERT_TRUE(testing::xdotool("key alt+Up"));
  ASSERT_TRUE(wait_until([&] { return w.current_location() == uri_of(folder_); })) << w.current_location();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(toast)));
  EXPECT_STREQ(gtk_label_get_text(Toast::of(toast).label()), "");
}

// The folder list shows the palette's page colour below its rows, filled once: a second fill
// under the rows paints the same area again in every frame.
TEST_F(ChromeLook, TheFolderListIsFilledOnceInThePageColour) {
  std::ofstream(folder_ / "start" / "notes.txt") << "a";
  shown();
  std::vector<GtkWidget*> lists;
  ASSERT_TRUE(wait_until([&] {
    lists = mapped_matching(GTK_WIDGET(window_), [](GtkWidget* v) {
      return GTK_IS_COLUMN_VIEW(v) && gtk_widget_has_css_class(v, "files");
    });
    return lists.size() == 1 && gtk_widget_get_height(lists.front()) > 200;
  })) << "the folder's details list never showed";
  GtkWidget* list = lists.front();
  for (const auto& [theme, page_colour] : {std::pair{"light", "#ffffff"}, std::pair{"dark", "#191919"}}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window_), "win.theme", "s", theme));
    test::spin_for(300);
    const int width = gtk_widget_get_width(list), height = gtk_widget_get_height(list);
    Ref<GdkPaintable> paintable = adopt(gtk_widget_paintable_new(list));
    Ref<GtkSnapshot> snapshot = adopt(gtk_snapshot_new());
    gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot.get()), width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(GTK_SNAPSHOT(g_object_ref(snapshot.get())));
    ASSERT_NE(node, nullptr);
    GBytes* bytes = gsk_render_node_serialize(node);
    const std::string text(static_cast<const char*>(g_bytes_get_data(bytes, nullptr)), g_bytes_get_size(bytes));
    g_bytes_unref(bytes);
    gsk_render_node_unref(node);
    // Colour fills that cover at least half of the list.
    int large_fills = 0;
    for (std::size_t at = text.find("color {"); at != std::string::npos; at = text.find("color {", at + 1)) {
      float x = 0, y = 0, w = 0, h = 0;
      const std::size_t b = text.find("bounds:", at);
      if (b == std::string::npos || std::sscanf(text.c_str() + b, "bounds: %f %f %f %f", &x, &y, &w, &h) != 4) continue;
      if (w * h >= 0.5f * float(width) * float(height)) ++large_fills;
    }
    EXPECT_EQ(large_fills, 1) << text.substr(0, 2000);
    GdkRGBA page{};
    ASSERT_TRUE(gdk_rgba_parse(&page, page_colour));
    const std::vector<guchar> pixels = test::widget_pixels(list);
    ASSERT_FALSE(pixels.empty());
    const std::array<int, 4> below_rows = test::pixel_at(pixels, width, width / 2, height - 8);
    EXPECT_EQ(below_rows[3], 255);
    EXPECT_NEAR(below_rows[0], int(page.blue * 255 + 0.5), 1);
    EXPECT_NEAR(below_rows[1], int(page.green * 255 + 0.5), 1);
    EXPECT_NEAR(below_rows[2], int(page.red * 255 + 0.5), 1);
  }
}

// The line between the two sides of a split is drawn in the palette's border colour, which
// stands off the page in both looks.
TEST_F(ChromeLook, TheSplitDividerIsDrawnInTheBorderColour) {
  BrowserWindow& w = shown();
  ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window_), "win.split-view", nullptr));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w.parts().end_pane_column)); }));
  GtkWidget* divider = nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(w.parts().pane_split)); c; c = gtk_widget_get_next_sibling(c))
    if (std::string_view(gtk_widget_get_css_name(c)) == "separator") divider = c;
  ASSERT_NE(divider, nullptr);
  for (const auto& [theme, border] : {std::pair{"light", "#e5e5e5"}, std::pair{"dark", "#333333"}}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window_), "win.theme", "s", theme));
    test::spin_for(300);
    const int width = gtk_widget_get_width(divider), height = gtk_widget_get_height(divider);
    ASSERT_GE(width, 1);
    const std::vector<guchar> pixels = test::widget_pixels(divider);
    ASSERT_FALSE(pixels.empty());
    GdkRGBA line{};
    ASSERT_TRUE(gdk_rgba_parse(&line, border));
    const std::array<int, 4> at = test::pixel_at(pixels, width, width / 2, height / 2);
    EXPECT_EQ(at[3], 255);
    EXPECT_NEAR(at[0], int(line.blue * 255 + 0.5), 2);
    EXPECT_NEAR(at[1], int(line.green * 255 + 0.5), 2);
    EXPECT_NEAR(at[2], int(line.red * 255 + 0.5), 2);
  }
}

}  // namespace
}  // namespace tw
