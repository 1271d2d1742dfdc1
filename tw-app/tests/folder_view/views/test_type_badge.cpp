// Type badges on document thumbnails.
#include <gtest/gtest.h>

#include <string>

#include "tw-app/folder_view/cells/type_badge.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/tests/folder_view/views/view_fixture.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"

namespace tw {
namespace {

TEST(TypeBadge, SizeMarginsAndWhichFilesCarryOne) {
  struct Size {
    std::uint32_t icon, badge;
  } sizes[] = {{32, 12}, {48, 16}, {96, 24}, {256, 64}, {16, 6}};
  // The share of the icon varies with its size: three eighths at 16 and 32 (6 and 12), a third at
  // 48 (16), a quarter at 96 and 256 (24 and 64).
  for (const Size& s : sizes) EXPECT_EQ(type_badge_size(s.icon), s.badge) << s.icon;
  // The margins put the badge at the lower right corner of the scaled picture. 200x100 in a 96
  // pixel icon becomes 96x48, so start is 96 - 24 = 72 and top 48 - 24 = 24. 10x400 is about 2
  // pixels wide, and start stops at 0. A size of 0x0 counts as a full square.
  struct Margin {
    int w, h;
    std::uint32_t icon, badge;
    int start, top;
  } margins[] = {{200, 100, 96, 24, 72, 24}, {128, 128, 96, 24, 72, 72}, {10, 400, 96, 24, 0, 72}, {0, 0, 96, 24, 72, 72}};
  for (const Margin& m : margins) {
    BadgeMargins got = type_badge_margins(m.w, m.h, m.icon, m.badge);
    EXPECT_EQ(got.start, m.start) << m.w << "x" << m.h;
    EXPECT_EQ(got.top, m.top) << m.w << "x" << m.h;
  }
  PreviewPolicy on;
  on.type_overlays = true;
  Entry doc;
  doc.content_type = "application/pdf";
  EXPECT_TRUE(type_badge_request(on, doc, true, 96, 0));
  EXPECT_FALSE(type_badge_request(on, doc, false, 96, 0)) << "details rows carry no badge";
  EXPECT_FALSE(type_badge_request(PreviewPolicy{}, doc, true, 96, 0)) << "badges switched off";
  for (const char* type : {"image/png", "video/mp4"}) {
    Entry e;
    e.content_type = type;
    EXPECT_FALSE(type_badge_request(on, e, true, 96, 0)) << type;
  }
  EXPECT_FALSE(type_badge_request(on, Entry{}, true, 96, 0)) << "no type, no badge";
}

TEST(TypeBadge, DocumentThumbnailsShowTheBadgeAtTheirCorner) {
  PaneFixture f;
  write_file(f.dir + "/report.pdf", "%PDF-1.4\n");
  write_png(f.dir + "/pic.png", 300);
  std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  // Ready thumbnails go into the shared cache before the pane opens, so nothing has to draw the
  // PDF, which is just a header line. The address and modification time are written into each
  // image because a cached thumbnail is matched to its file by them.
  for (const Entry& e : list_folder(f.dir))
    write_png(cache + "/" + thumbnail_file_name(e.uri), 128, e.uri.c_str(), std::to_string(e.modified.value_or(0)).c_str());
  f.open(GridMode{GridMode::Kind::Icons, 9});
  PreviewPolicy policy;
  policy.shown = policy.pictures = policy.documents = policy.type_overlays = true;
  FolderPaneWidget::cell_owners(f.pane)->set_previews(policy);
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  // Looks the cell up again on every call, since cells can be replaced between two turns. Null
  // means no cell of that name or no badge made yet.
  auto badge_of = [&](const char* name) -> GtkWidget* {
    TwFileCell* cell = cell_named(grid, name);
    return cell ? type_badge::box(file_cell::icon_overlay(cell)) : nullptr;
  };
  ASSERT_TRUE(wait_until([&] { return badge_of("report.pdf") && gtk_widget_get_visible(badge_of("report.pdf")); }));
  GtkWidget* badge = badge_of("report.pdf");
  // The 128x128 thumbnail fills the 96 pixel icon, and the badge is 24: 96 - 24 = 72 on both axes.
  EXPECT_EQ(gtk_widget_get_margin_start(badge), 72);
  EXPECT_EQ(gtk_widget_get_margin_top(badge), 72);
  EXPECT_TRUE(!badge_of("pic.png") || !gtk_widget_get_visible(badge_of("pic.png"))) << "pictures carry no badge";
  render(f.window, f.dir + "/type-badge.png");

  // Another icon hides the badge: small icons have no room for one.
  FolderPaneWidget::apply_view_mode(f.pane, GridMode{GridMode::Kind::Icons, 0});
  // The new kind of cell is waited for first; otherwise the check below could look at the large
  // cell that is about to go.
  ASSERT_TRUE(wait_until([&] {
    TwFileCell* c = cell_named(grid, "report.pdf");
    return c != nullptr && file_cell::kind(c) == CellKind::SmallIcon;
  }));
  EXPECT_TRUE(!badge_of("report.pdf") || !gtk_widget_get_visible(badge_of("report.pdf")));
}

}  // namespace
}  // namespace tw
