// The gallery canvas in a real pane: where its tiles stand, its keys and presses, its focused
// tile and range anchor, and how the pane's focus, scrolling, activation and rubber band reach
// it.
#include <chrono>
#include <filesystem>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/gallery/gallery_picture.hpp"
#include "tw-app/gallery/gallery_view.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/thumbnails/cache_index.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/window/actions/selection_ops.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/rubber_band.hpp"

namespace tw {
namespace {

using Positions = std::vector<guint>;

void write_png(const fs::path& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
}

// A blue photo of 400 by 300 pixels, and a red thumbnail of it in the shared cache's large and
// extra-large sizes, so that the colour of a picture tells whether it came from the thumbnail.
void write_photo_with_red_thumbnail(const fs::path& path, const char* format) {
  GdkPixbuf* photo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 400, 300);
  gdk_pixbuf_fill(photo, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(photo, path.c_str(), format, nullptr, nullptr));
  g_object_unref(photo);
  const std::string uri = uri_of(path);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const std::string mtime = std::to_string(st.st_mtime);
  for (const auto& [folder, width] : {std::pair{"large", 256}, {"x-large", 512}}) {
    const fs::path cache = fs::path(g_get_user_cache_dir()) / "thumbnails" / folder;
    fs::create_directories(cache);
    GdkPixbuf* thumbnail = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, width * 3 / 4);
    gdk_pixbuf_fill(thumbnail, 0xd03020ff);
    ASSERT_TRUE(gdk_pixbuf_save(thumbnail, (cache / thumbnail_file_name(uri)).c_str(), "png", nullptr,
                                "tEXt::Thumb::URI", uri.c_str(), "tEXt::Thumb::MTime", mtime.c_str(), nullptr));
    g_object_unref(thumbnail);
  }
}

// The colour at the middle of a texture, as 0xRRGGBB.
std::uint32_t centre_colour(GdkTexture* texture) {
  const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
  std::vector<guchar> pixels(std::size_t(width) * height * 4);
  gdk_texture_download(texture, pixels.data(), std::size_t(width) * 4);
  const guchar* p = &pixels[(std::size_t(height / 2) * width + width / 2) * 4];  // B, G, R, A
  return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

class GalleryCanvasTest : public PaneWindowTest {
 protected:
  static constexpr guint kPhotos = 11;

  // A window that shows the gallery of a folder of small pictures, laid out; `write` makes
  // each photo in place of a small blue PNG.
  void open_gallery(int height = 600, bool single_click = false,
                    const std::function<void(guint, const fs::path& photos)>& write = {}) {
    const fs::path photos = folder_ / "photos";
    fs::create_directories(photos);
    const auto now = fs::file_time_type::clock::now();
    for (guint i = 0; i < kPhotos; ++i) {
      const fs::path photo = photos / ("p" + std::to_string(i) + ".png");
      if (write) {
        write(i, photos);
        continue;
      }
      write_png(photo);
      fs::last_write_time(photo, now - std::chrono::hours(i));
    }
    if (write) {
      // The cache's index lists what was written, as it would have from an earlier run.
      ThumbnailIndex::reset();
      bool listed = false;
      ThumbnailIndex::when_listed(ThumbnailSizeClass::Large, g_get_user_cache_dir(), [&] { listed = true; });
      ASSERT_TRUE(wait_until([&] { return listed; }));
    }
    window_ = open_window([&](Preferences& prefs) {
      prefs.gallery_folders = {uri_of(photos)};
      prefs.single_click_open = single_click;
    });
    gtk_window_set_default_size(GTK_WINDOW(window_), 900, height);
    gtk_window_present(GTK_WINDOW(window_));
    ASSERT_EQ(BrowserWindow::of(window_).navigate_to("tw:gallery"), std::nullopt);
    FolderPane& p = pane(window_);
    ASSERT_TRUE(wait_until([&] {
      return p.is_gallery_shown() && p.item_count() == kPhotos && gtk_widget_get_height(p.gallery()->canvas()) > 0 &&
             !p.gallery()->visible_tiles().empty();
    }));
    canvas_ = p.gallery()->gallery_canvas();
  }
  FolderPane& folder() { return pane(window_); }
  // The pictures are squares of one size, so every full row holds as many.
  guint photos_in_first_row() {
    const JustifiedLayout& layout = gallery_canvas::layout(canvas_);
    return layout.rows.empty() ? 0 : guint(layout.rows[0].end);
  }
  Positions selected() { return selected_positions(folder().model().selection()); }
  bool key(guint keyval, GdkModifierType mods = GdkModifierType(0)) {
    return gallery_canvas::key_pressed(canvas_, keyval, mods);
  }
  // The centre of a tile in canvas coordinates.
  std::pair<double, double> centre(guint position) {
    const TileRect r = gallery_canvas::tile_bounds(canvas_, position);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  void press(guint position, GdkModifierType mods = GdkModifierType(0), int presses = 1) {
    const auto [x, y] = centre(position);
    gallery_canvas::pressed(canvas_, presses, x, y, mods);
  }

  TwBrowserWindow* window_ = nullptr;
  TwGalleryCanvas* canvas_ = nullptr;
};

TEST_F(GalleryCanvasTest, KeysMoveTheFocusedTileAndSelectByModifier) {
  ASSERT_NO_FATAL_FAILURE(open_gallery());
  const guint columns = photos_in_first_row();
  ASSERT_GE(columns, 3u);
  ASSERT_LT(columns, kPhotos);
  EXPECT_EQ(folder().focused_position(), std::nullopt);
  // Ctrl+Space is taken even with no focused tile; Space alone is left to the window.
  EXPECT_TRUE(key(GDK_KEY_space, GDK_CONTROL_MASK));
  EXPECT_FALSE(key(GDK_KEY_space));
  EXPECT_FALSE(key(GDK_KEY_Return));
  EXPECT_FALSE(key(GDK_KEY_Right, GDK_ALT_MASK));

  // Without a focused tile an arrow focuses the first one in sight.
  EXPECT_TRUE(key(GDK_KEY_Right));
  EXPECT_EQ(folder().focused_position(), 0u);
  EXPECT_EQ(selected(), Positions{0});
  EXPECT_TRUE(key(GDK_KEY_Right));
  EXPECT_EQ(selected(), Positions{1});
  EXPECT_TRUE(key(GDK_KEY_Right, GDK_SHIFT_MASK));
  EXPECT_EQ(selected(), (Positions{1, 2}));
  // Ctrl moves the focus alone; Ctrl+Space adds the focused tile.
  EXPECT_TRUE(key(GDK_KEY_Left, GDK_CONTROL_MASK));
  EXPECT_TRUE(key(GDK_KEY_Left, GDK_CONTROL_MASK));
  EXPECT_EQ(folder().focused_position(), 0u);
  EXPECT_EQ(selected(), (Positions{1, 2}));
  EXPECT_TRUE(key(GDK_KEY_space, GDK_CONTROL_MASK));
  EXPECT_EQ(selected(), (Positions{0, 1, 2}));
  // Left at the first tile stays there.
  EXPECT_TRUE(key(GDK_KEY_Left));
  EXPECT_EQ(selected(), Positions{0});
  // Down goes one row down at the same column; Up from the first row stays.
  EXPECT_TRUE(key(GDK_KEY_Down));
  EXPECT_EQ(folder().focused_position(), columns);
  EXPECT_TRUE(key(GDK_KEY_Up));
  EXPECT_TRUE(key(GDK_KEY_Up));
  EXPECT_EQ(folder().focused_position(), 0u);
  // Shift+End selects from the anchor to the last tile; Down there keeps it.
  EXPECT_TRUE(key(GDK_KEY_End, GDK_SHIFT_MASK));
  EXPECT_EQ(selected().size(), kPhotos);
  EXPECT_TRUE(key(GDK_KEY_Down));
  EXPECT_EQ(folder().focused_position(), kPhotos - 1);
  EXPECT_EQ(selected(), Positions{kPhotos - 1});
  EXPECT_TRUE(key(GDK_KEY_Page_Up));
  EXPECT_EQ(folder().focused_position(), (kPhotos - 1) % columns);
}

TEST_F(GalleryCanvasTest, RightToLeftMirrorsTilesKeysAndLookups) {
  ASSERT_NO_FATAL_FAILURE(open_gallery());
  GtkWidget* view = folder().gallery()->canvas();
  const guint columns = photos_in_first_row();
  BrowserWindow& window = BrowserWindow::of(window_);
  EXPECT_EQ(view_item_at(window, view, 10, 10), 0u);
  const double width = gtk_widget_get_width(view);
  // The justified rows need not reach the far edge: find a point of the last column left to
  // right, then look for it at its mirrored place.
  double last_x = width - 1;
  while (last_x > 0 && view_item_at(window, view, last_x, 10) != std::optional<guint>(columns - 1)) last_x -= 1;
  ASSERT_GT(last_x, 0);
  gtk_widget_set_direction(view, GTK_TEXT_DIR_RTL);
  EXPECT_EQ(view_item_at(window, view, width - 10, 10), 0u);
  EXPECT_EQ(view_item_at(window, view, width - last_x, 10), columns - 1);
  // The live tile stands where the lookup finds it.
  ASSERT_TRUE(wait_until([&] {
    GtkWidget* tile = gallery_canvas::tile_widget(canvas_, 0);
    graphene_rect_t bounds;
    return tile != nullptr && gtk_widget_compute_bounds(tile, view, &bounds) &&
           bounds.origin.x + bounds.size.width > width - 10 && bounds.origin.x < width - 10;
  }));
  folder().scroll_to_position(0, kScrollFocus | kScrollSelect);
  EXPECT_TRUE(key(GDK_KEY_Left));
  EXPECT_EQ(selected(), Positions{1});
  EXPECT_TRUE(key(GDK_KEY_Right));
  EXPECT_TRUE(key(GDK_KEY_Right));
  EXPECT_EQ(selected(), Positions{0});
}

TEST_F(GalleryCanvasTest, PressesSelectByModifierAndADoubleClickActivatesThroughThePane) {
  ASSERT_NO_FATAL_FAILURE(open_gallery());
  std::vector<guint> activated;
  folder().set_activate_handler([&](guint position) { activated.push_back(position); });

  press(2);
  EXPECT_EQ(selected(), Positions{2});
  EXPECT_EQ(folder().focused_position(), 2u);
  EXPECT_TRUE(gtk_widget_has_focus(folder().gallery()->canvas()));
  press(4, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), (Positions{2, 4}));
  press(2, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), Positions{4});
  // Shift selects from the anchor (the last Ctrl press); with Ctrl the rest stays.
  press(6, GDK_SHIFT_MASK);
  EXPECT_EQ(selected(), (Positions{2, 3, 4, 5, 6}));
  press(0, GdkModifierType(GDK_CONTROL_MASK));
  press(1, GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK));
  EXPECT_EQ(selected(), (Positions{0, 1, 2, 3, 4, 5, 6}));
  // A plain press on a selected tile keeps the selection (for a drag) until the release.
  press(3);
  EXPECT_EQ(selected().size(), 7u);
  gallery_canvas::released(canvas_);
  EXPECT_EQ(selected(), Positions{3});
  press(5, GDK_CONTROL_MASK);
  press(3);
  gallery_canvas::drop_pending_click(canvas_);  // the press became a drag
  gallery_canvas::released(canvas_);
  EXPECT_EQ(selected(), (Positions{3, 5}));
  // A press between tiles changes nothing.
  const TileRect first = gallery_canvas::tile_bounds(canvas_, 0);
  gallery_canvas::pressed(canvas_, 1, first.x + first.width + 1, first.y + 5, GdkModifierType(0));
  EXPECT_EQ(selected(), (Positions{3, 5}));
  EXPECT_TRUE(activated.empty());

  // A double click: its second press opens the tile, the release ends the first press.
  press(5);
  press(5, GdkModifierType(0), 2);
  gallery_canvas::released(canvas_);
  EXPECT_EQ(activated, Positions{5});
  EXPECT_EQ(selected(), Positions{5});
  EXPECT_TRUE(key(GDK_KEY_Return));
  EXPECT_EQ(activated, (Positions{5, 5}));
}

TEST_F(GalleryCanvasTest, PaneFocusAndScrollingUseTheGallerysFocusedTileAndAnchor) {
  ASSERT_NO_FATAL_FAILURE(open_gallery(400));
  GalleryView& gallery = *folder().gallery();
  ASSERT_TRUE(wait_until([&] { return !gallery.visible_tiles().empty() && !folder().position_on_screen(kPhotos - 1); }));

  folder().scroll_to_position(kPhotos - 1, kScrollFocus | kScrollSelect);
  EXPECT_EQ(selected(), Positions{kPhotos - 1});
  EXPECT_EQ(gallery.anchor(), kPhotos - 1);
  EXPECT_EQ(folder().focused_position(), kPhotos - 1);
  EXPECT_TRUE(folder().view_has_focus());
  ASSERT_TRUE(wait_until([&] { return folder().position_on_screen(kPhotos - 1); }));
  EXPECT_FALSE(folder().position_on_screen(0));

  // With vertical scrolling off nothing moves; the focus flag alone leaves the selection.
  folder().scroll_to_position(0, kScrollFocus, ScrollInfo{false, false});
  EXPECT_EQ(folder().focused_position(), 0u);
  EXPECT_EQ(selected(), Positions{kPhotos - 1});
  for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(folder().position_on_screen(0));
  // The focused tile out of sight comes back into view.
  folder().ensure_focus_item();
  ASSERT_TRUE(wait_until([&] { return folder().position_on_screen(0); }));

  // Extending goes from the focused tile, whatever the anchor.
  gallery.set_focused_tile(2);
  gallery.extend_selection_to(4);
  EXPECT_EQ(selected(), (Positions{2, 3, 4}));
  gallery.extend_selection_to(0);
  EXPECT_EQ(selected(), (Positions{0, 1, 2}));

  // Removing a photo before the focused one keeps the focus on the same photo.
  const std::string focused_name = folder().entry_at(2)->name;
  const std::string first_name = folder().entry_at(0)->name;
  fs::remove(folder_ / "photos" / first_name);
  folder().load_location("tw:gallery", true, false);
  ASSERT_TRUE(wait_until([&] { return folder().item_count() == kPhotos - 1; }));
  ASSERT_TRUE(folder().focused_position().has_value());
  EXPECT_EQ(folder().entry_at(*folder().focused_position())->name, focused_name);
}

// Photos that arrive while the gallery shows its top keep it there: a scroll that the change
// brings is put back to 0.
TEST_F(GalleryCanvasTest, TheGalleryStaysAtTheTopWhilePhotosArrive) {
  ASSERT_NO_FATAL_FAILURE(open_gallery(400));
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(folder().gallery()->scroller());
  ASSERT_EQ(folder().scroll_adjustment(), adjustment);
  ASSERT_TRUE(wait_until([&] { return gtk_adjustment_get_upper(adjustment) > gtk_adjustment_get_page_size(adjustment) + 100; }));
  ASSERT_EQ(gtk_adjustment_get_value(adjustment), 0);
  // Runs after the keeper's own handler, as a layout that moves the view would.
  gulong moves = g_signal_connect_swapped(folder().model().selection(), "items-changed",
                                          G_CALLBACK(+[](GtkAdjustment* a) { gtk_adjustment_set_value(a, 50); }),
                                          adjustment);
  write_png(folder_ / "photos" / "newest.png");
  folder().load_location("tw:gallery", true, false);
  ASSERT_TRUE(wait_until([&] { return folder().item_count() == kPhotos + 1; }));
  g_signal_handler_disconnect(folder().model().selection(), moves);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment), 0);

  // Two painted frames later (the test paints them), a scrolled-down gallery keeps its
  // position when photos arrive.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(folder().gallery()->canvas());
  ASSERT_NE(clock, nullptr);
  for (int i = 0; i < 2; ++i) g_signal_emit_by_name(clock, "after-paint");
  gtk_adjustment_set_value(adjustment, 60);
  ASSERT_TRUE(wait_until([&] { return gtk_adjustment_get_value(adjustment) == 60; }));
  moves = g_signal_connect_swapped(folder().model().selection(), "items-changed",
                                   G_CALLBACK(+[](GtkAdjustment* a) { gtk_adjustment_set_value(a, 80); }), adjustment);
  write_png(folder_ / "photos" / "newer.png");
  folder().load_location("tw:gallery", true, false);
  ASSERT_TRUE(wait_until([&] { return folder().item_count() == kPhotos + 2; }));
  g_signal_handler_disconnect(folder().model().selection(), moves);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment), 80);
}

// The timeline is made only once the gallery has rows to scroll through: a gallery that fits has
// none, and one that grows past the window gets it, over the scroller, where a seek scrolls.
TEST_F(GalleryCanvasTest, TheTimelineIsMadeOnceThereIsSomethingToScroll) {
  ASSERT_NO_FATAL_FAILURE(open_gallery(1600));
  GalleryView& gallery = *folder().gallery();
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(gallery.scroller());
  ASSERT_LE(gtk_adjustment_get_upper(adjustment), gtk_adjustment_get_page_size(adjustment));
  EXPECT_EQ(gallery.scrubber(), nullptr);
  EXPECT_EQ(gallery.hovered_month(), nullptr);

  for (int i = 0; i < 60; ++i) write_png(folder_ / "photos" / ("more" + std::to_string(i) + ".png"));
  folder().load_location("tw:gallery", true, false);
  ASSERT_TRUE(wait_until([&] {
    return folder().item_count() == kPhotos + 60 && gallery.scrubber() != nullptr &&
           gtk_widget_get_visible(GTK_WIDGET(gallery.scrubber()));
  }));
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(gallery.scrubber())), gtk_widget_get_parent(GTK_WIDGET(gallery.scroller())));
  ASSERT_NE(gallery.hovered_month(), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(gallery.hovered_month())));
  // Past the first painted frames, which keep a new gallery at its top.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(gallery.canvas());
  ASSERT_NE(clock, nullptr);
  for (int i = 0; i < 2; ++i) g_signal_emit_by_name(clock, "after-paint");
  GalleryScrubber::of(gallery.scrubber()).on_seek(1.0);
  EXPECT_GT(gtk_adjustment_get_value(adjustment), 0);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment),
            gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment));
}

// The keyboard's item menu points at the focused selected tile, and at a tile out of sight only
// once the gallery has scrolled to it.
TEST_F(GalleryCanvasTest, TheItemMenuPointsAtTheTileItIsFor) {
  ASSERT_NO_FATAL_FAILURE(open_gallery(400));
  BrowserWindow& window = BrowserWindow::of(window_);
  std::vector<GdkRectangle> shown;
  set_item_menu_builder(window, [&](BrowserWindow&, GtkWidget*, const ContextMenuRequest& request) {
    shown.push_back(request.rect);
  });
  const auto expected = [&](guint position) {
    const TileRect r = gallery_canvas::tile_bounds(canvas_, position);
    return std::tuple{int(r.x) + 40, int(r.y), int(r.height)};
  };
  const auto got = [&](std::size_t i) { return std::tuple{shown[i].x, shown[i].y, shown[i].height}; };
  select_exactly(folder().model().selection(), Positions{1, 2});
  folder().gallery()->set_focused_tile(2);
  popup_item_menu(window, false, true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(got(0), expected(2));

  ASSERT_FALSE(folder().position_on_screen(kPhotos - 1));
  select_exactly(folder().model().selection(), Positions{kPhotos - 1});
  popup_item_menu(window, false, true);
  ASSERT_TRUE(wait_until([&] { return shown.size() == 2; }));
  EXPECT_TRUE(folder().position_on_screen(kPhotos - 1));
  EXPECT_EQ(got(1), expected(kPhotos - 1));
}

// The tiles show the photos themselves, as the Pictures folder's own views do, not a glyph.
TEST_F(GalleryCanvasTest, TilesShowThePhotosPictures) {
  ASSERT_NO_FATAL_FAILURE(open_gallery());
  // The colour at the middle of the texture each tile shows, 0 for none.
  const auto shown_colour = [&](guint position) {
    TwGalleryPicture* picture = gallery_canvas::tile_picture(canvas_, position);
    GdkTexture* texture = picture != nullptr ? gallery_picture::texture(picture) : nullptr;
    return texture != nullptr ? centre_colour(texture) : std::uint32_t(0);
  };
  for (const guint position : folder().gallery()->visible_tiles())
    EXPECT_TRUE(wait_until([&] { return shown_colour(position) == 0x336699u; }))
        << position << ": " << std::hex << shown_colour(position);
}

// A JPEG's sharp picture is made from its thumbnail when one at hand covers the tile, without
// decoding the photo; other pictures are decoded.
TEST_F(GalleryCanvasTest, AJpegsSharpPictureComesFromItsThumbnailAtHand) {
  const auto format_of = [](guint i) { return i % 2 == 0 ? "jpeg" : "png"; };
  ASSERT_NO_FATAL_FAILURE(open_gallery(600, false, [&](guint i, const fs::path& photos) {
    const fs::path photo = photos / ("p" + std::to_string(i) + (i % 2 == 0 ? ".jpg" : ".png"));
    write_photo_with_red_thumbnail(photo, format_of(i));
    fs::last_write_time(photo, fs::file_time_type::clock::now() - std::chrono::hours(i));
    write_photo_with_red_thumbnail(photo, format_of(i));  // the cache learns the new time
  }));
  const std::vector<guint> shown = folder().gallery()->visible_tiles();
  ASSERT_FALSE(shown.empty());
  for (const guint position : shown) {
    TwGalleryPicture* picture = nullptr;
    ASSERT_TRUE(wait_until([&] {
      picture = gallery_canvas::tile_picture(canvas_, position);
      return picture != nullptr && gallery_picture::is_sharp(picture);
    })) << position;
    const std::uint32_t colour = centre_colour(gallery_picture::texture(picture));
    const bool from_thumbnail = (colour >> 16) > (colour & 0xff);
    const std::string name = folder().model().name_at(position).value_or("");
    EXPECT_EQ(from_thumbnail, name.ends_with(".jpg")) << name << std::hex << " " << colour;
  }
}

TEST_F(GalleryCanvasTest, RubberBandsStartOnTheBackgroundAndSelectTheTilesTheyMeet) {
  ASSERT_NO_FATAL_FAILURE(open_gallery());
  BrowserWindow& window = BrowserWindow::of(window_);
  GtkWidget* view = folder().gallery()->canvas();
  TwFolderPane* pane = window.parts().folder_pane;
  const TileRect zero = gallery_canvas::tile_bounds(canvas_, 0), one = gallery_canvas::tile_bounds(canvas_, 1);
  EXPECT_FALSE(pointer_on_blank_space(window, pane, view, zero.x + 5, zero.y + 5));
  EXPECT_TRUE(pointer_on_blank_space(window, pane, view, zero.x + zero.width + 1, zero.y + 5));
  EXPECT_TRUE(pointer_on_blank_space(window, pane, view, zero.x + 5, zero.y + zero.height + 1));

  // From the gap left of tile 1 to the middle of tile 1 of the next row.
  const guint columns = photos_in_first_row();
  const TileRect below = gallery_canvas::tile_bounds(canvas_, columns + 1);
  begin_rubber_band(window, view, RubberBandMode::Replace, one.x - 2, one.y + 10);
  move_rubber_band(window, below.x + 10, below.y + 10);
  EXPECT_EQ(selected(), (Positions{1, columns + 1}));
  end_rubber_band(window);
}


// Real presses and keys through the X server at a point of the canvas.
void xdotool(GtkWindow* window, GtkWidget* canvas, double x, double y, const std::string& actions) {
  graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(y)), point;
  ASSERT_TRUE(gtk_widget_compute_point(canvas, GTK_WIDGET(window), &at, &point));
  double tx = 0, ty = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
  const std::string cmd = "xdotool search --sync --name '^" + std::string(gtk_window_get_title(window)) +
                          "$' mousemove --window %1 " + std::to_string(int(point.x + tx)) + " " +
                          std::to_string(int(point.y + ty)) + " " + actions;
  // The main loop runs meanwhile, as it would for a person's hand.
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(cmd.c_str(), nullptr, &argv, nullptr));
  GPid pid = 0;
  const gboolean spawned = g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                         nullptr, nullptr, &pid, nullptr);
  g_strfreev(argv);
  ASSERT_TRUE(spawned) << cmd;
  std::optional<int> status;
  g_child_watch_add(pid, +[](GPid child, gint wait_status, gpointer data) {
    *static_cast<std::optional<int>*>(data) = wait_status;
    g_spawn_close_pid(child);
  }, &status);
  ASSERT_TRUE(wait_until([&] { return status.has_value(); }, 10000)) << cmd;
  ASSERT_TRUE(g_spawn_check_wait_status(*status, nullptr)) << cmd;
}

// Through the window's own controllers: a click selects and focuses a tile, keys move from it,
// a double click opens the tile once, and a right click on another tile selects it alone.
TEST_F(GalleryCanvasTest, RealClicksAndKeysReachTheCanvasPastThePanesControllers) {
  ASSERT_NO_FATAL_FAILURE(open_gallery());
  std::vector<guint> activated;
  folder().set_activate_handler([&](guint position) { activated.push_back(position); });
  GtkWindow* window = GTK_WINDOW(window_);
  GtkWidget* canvas = folder().gallery()->canvas();
  auto [x1, y1] = centre(1);
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x1, y1, "click 1"));
  ASSERT_TRUE(wait_until([&] { return selected() == Positions{1} && gtk_widget_has_focus(canvas); }));
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x1, y1, "key Right key shift+Right"));
  ASSERT_TRUE(wait_until([&] { return selected() == (Positions{2, 3}); })) << selected().size();
  EXPECT_EQ(folder().focused_position(), 3u);
  // Ctrl with the Space bar takes the focused tile out; Ctrl with the keypad's Space does not.
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x1, y1, "key ctrl+KP_Space"));
  wait_until([&] { return selected() != (Positions{2, 3}); }, 500);
  EXPECT_EQ(selected(), (Positions{2, 3})) << "the keypad's Space toggled the tile";
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x1, y1, "key ctrl+space"));
  ASSERT_TRUE(wait_until([&] { return selected() == Positions{2}; })) << selected().size();

  auto [x5, y5] = centre(5);
  wait_until([] { return false; }, 600);  // past the double-click time of the first click
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x5, y5, "click --repeat 2 --delay 50 1"));
  ASSERT_TRUE(wait_until([&] { return !activated.empty(); }));
  wait_until([] { return false; }, 300);
  EXPECT_EQ(activated, Positions{5});
  EXPECT_EQ(selected(), Positions{5});
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x5, y5, "key Return"));
  ASSERT_TRUE(wait_until([&] { return activated.size() == 2; }));

  auto [x7, y7] = centre(7);
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x7, y7, "click 3"));
  ASSERT_TRUE(wait_until([&] { return selected() == Positions{7}; }));
}

// In single-click mode, resting on a tile selects it alone and makes it the focused tile; with
// Shift the selection runs from the focused tile; with Ctrl the tile is added.
TEST_F(GalleryCanvasTest, HoverSelectsTilesInTheGallerysOwnWay) {
  ASSERT_NO_FATAL_FAILURE(open_gallery(600, true));
  GtkWindow* window = GTK_WINDOW(window_);
  GtkWidget* canvas = folder().gallery()->canvas();
  auto [x4, y4] = centre(4);
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x4, y4, "mousemove_relative 1 1"));
  ASSERT_TRUE(wait_until([&] { return selected() == Positions{4}; }));
  EXPECT_EQ(folder().gallery()->focused_tile(), 4u);
  // The focus moves on alone (as Ctrl with an arrow key does); Shift goes from there.
  folder().gallery()->set_focused_tile(8);
  auto [x6, y6] = centre(6);
  // The modifier goes down first: a key press stops a running hover timer. It stays down
  // until the hover has selected, however late a loaded machine runs the timer.
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x4, y4, "keydown shift"));
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x6, y6, ""));
  const bool ranged = wait_until([&] { return selected() == (Positions{6, 7, 8}); });
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x6, y6, "keyup shift"));
  ASSERT_TRUE(ranged) << selected().size();
  auto [x1, y1] = centre(1);
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x6, y6, "keydown ctrl"));
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x1, y1, ""));
  const bool added = wait_until([&] { return selected() == (Positions{1, 6, 7, 8}); });
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x1, y1, "keyup ctrl"));
  ASSERT_TRUE(added) << selected().size();
}

// A press on a selected tile that moves on drags the whole selection: the release selects
// nothing alone, and clicks are held off after the drag.
TEST_F(GalleryCanvasTest, DraggingASelectedTileKeepsTheSelection) {
  ASSERT_NO_FATAL_FAILURE(open_gallery());
  BrowserWindow& browser = BrowserWindow::of(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  GtkWidget* canvas = folder().gallery()->canvas();
  select_exactly(folder().model().selection(), Positions{2, 3});
  // Clicks are held off only for a moment after the drag: on a busy machine that moment can
  // pass before the pointer tool has ended, so the hold is read as the drag ends.
  struct Ended {
    BrowserWindow* browser;
    bool began = false;
    bool ended = false;
    bool suppressed = false;
  } seen{&browser};
  GListModel* controllers = gtk_widget_observe_controllers(canvas);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
    if (GTK_IS_DRAG_SOURCE(controller)) {
      g_signal_connect_after(controller, "drag-begin", G_CALLBACK(+[](GtkDragSource*, GdkDrag*, gpointer data) {
                               static_cast<Ended*>(data)->began = true;
                             }),
                             &seen);
      g_signal_connect_after(controller, "drag-end", G_CALLBACK(+[](GtkDragSource*, GdkDrag*, gboolean, gpointer data) {
                               auto* s = static_cast<Ended*>(data);
                               s->ended = true;
                               s->suppressed = click_suppressed(*s->browser);
                             }),
                             &seen);
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  auto [x, y] = centre(3);
  // The button goes up only once the drag has begun: a busy machine may take the whole gesture
  // in one go, and a release before the drag starts is a click. On a heavily loaded machine the
  // pointer tool's gesture is now and then over before GTK starts the drag; the hand tries once
  // more then, as a person would, and a drag that never begins still fails.
  for (int attempt = 0; attempt < 2 && !seen.began; ++attempt) {
    if (attempt > 0) {
      ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x, y, "mouseup 1"));
      wait_until([] { return false; }, 600);  // past the double-click time
      select_exactly(folder().model().selection(), Positions{2, 3});
    }
    ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x, y,
                                    "sleep 0.1 mousedown 1 sleep 0.1 mousemove_relative --sync 5 5 sleep 0.1 "
                                    "mousemove_relative --sync 20 20 sleep 0.1 mousemove_relative --sync 30 30"));
    wait_until([&] { return seen.began; });
  }
  ASSERT_TRUE(seen.began);
  ASSERT_NO_FATAL_FAILURE(xdotool(window, canvas, x + 55, y + 55, "sleep 0.3 mouseup 1"));
  ASSERT_TRUE(wait_until([&] { return seen.ended; }));
  EXPECT_TRUE(seen.suppressed);
  wait_until([] { return false; }, 200);
  EXPECT_EQ(selected(), (Positions{2, 3}));
}

}  // namespace
}  // namespace tw
