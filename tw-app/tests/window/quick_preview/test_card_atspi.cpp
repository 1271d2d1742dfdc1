// The quick preview card as assistive technologies read it through AT-SPI, opened by a real
// Space key (xdotool) on a real window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tw-app/tests/window/atspi_reader.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"

// Drives one real window through a fixed chain: a folder with a single CSV file is shown, X focus
// and then item focus are settled, Space is sent with xdotool, and the open card is dumped as text
// and searched. Each step is waited for before the next, because a key sent early would go to
// whatever holds the focus then. The X window id ties the GTK window to xdotool, so the test needs
// an X11 surface.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string read_card() { return testing::read_through_atspi("tw-app/tests/window/quick_preview/atspi_card.py", 30000); }

class CardAccessibility : public WindowFixture {};

TEST_F(CardAccessibility, SpaceOpensACardThatReadsAsADialog) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path root = folder_ / "items";
  fs::create_directories(root);
  // Three lines, the a,b line included, are what the card later reports as 3 rows.
  std::ofstream(root / "table.csv") << "a,b\n1,2\n3,4\n";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(root)), std::nullopt);
  FolderPane& pane = FolderPane::of(w.parts().folder_pane);
  // Position 0 can be focused only once the listing has delivered the file.
  ASSERT_TRUE(testing::wait_for([&] { return pane.item_count() == 1; }, 10000));
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + xid));
  pane.focus_items();
  pane.scroll_to_position(0, kScrollFocus | kScrollSelect);
  ASSERT_TRUE(testing::wait_for([&] { return pane.focused_position() == 0u && pane.view_has_focus(); }, 5000));
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers space"));
  QuickPreview& card = QuickPreview::for_window(w);
  // Waiting for the table body as well as the card keeps the read from running before the content
  // is in.
  ASSERT_TRUE(testing::wait_for([&] { return card.shown() && card.body_kind == BodyKind::Table; }, 5000));

  const std::string read = read_card();
  EXPECT_NE(read.find("dialog\t"), std::string::npos) << read;
  // Role and name are separated by tabs; the closing tab makes the name match to its end, while
  // the button checks below accept longer names.
  EXPECT_NE(read.find("grouping\ttable.csv\t"), std::string::npos) << read;  // the card, named after the item
  EXPECT_NE(read.find("label\ttable.csv\t"), std::string::npos) << read;  // the title
  EXPECT_NE(read.find("\u00B7 3 rows"), std::string::npos) << read;
  EXPECT_NE(read.find("button\tOpen"), std::string::npos) << read;
  EXPECT_NE(read.find("button\tClose"), std::string::npos) << read;
}

}  // namespace
}  // namespace tw

// This program reads its own card through the accessibility bus.
int main(int argc, char** argv) { return tw::testing::run_tests_read_through_atspi(argc, argv); }
