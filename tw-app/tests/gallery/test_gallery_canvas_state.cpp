// The gallery canvas on its own, in a scrolled window: its layout from the photos' shapes, the
// loading state, scrolling, the focus and anchor over list changes, the rows kept in place while
// photos arrive, and its focus ring.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/gallery/gallery_canvas_widget.hpp"
#include "tw-app/gallery/gallery_picture.hpp"
#include "tw-app/gallery/gallery_tile.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

// Builds a gallery canvas in a real window, changes its model, scroll value or focus, and reads
// the result back through gallery_canvas and the GtkAdjustment. Nothing runs a main loop here, so
// wait_until and settle turn the default context by hand; layout and tile changes that depend on
// the frame clock are seen only after one of them. The fixture chains store, selection, canvas,
// scroller and window, and the tests that need a layout set the model and then call show. The
// picture request test stands apart: it passes plain values to gallery_picture_request and needs
// no widget.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  // The steady clock keeps the limit right when the system time is changed during a run.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    // The condition is tested before the deadline, so one that already holds succeeds whatever the
    // timeout.
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE means the call does not block: with no event pending it returns at once and the
    // deadline is looked at again. A blocking call could sleep past it.
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Lets the frame clock lay the window out.
void settle() {
  // Runs for the full 150 ms with no condition to end it early, which also suits checks that
  // something has not changed, where there is no event to wait for.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
  while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

Ref<TwFileItem> photo(int number, std::uint32_t width, std::uint32_t height, bool hidden = false) {
  Entry entry;
  entry.is_hidden = hidden;
  entry.name = "p" + std::to_string(number) + ".jpg";
  entry.uri = "file:///photos/" + entry.name;
  entry.kind = EntryKind::File;
  // Only 0 x 0 leaves the size unset. 500 x 0 is stored as a size with height 0, a separate case
  // that the layout has to cope with.
  if (width != 0 || height != 0) entry.meta.pixel_size = PixelSize{width, height};
  return adopt(file_item::create(std::move(entry)));
}

// Holds one window with its canvas for each test. The model is not given to the canvas here, so a
// test can fill the store first and choose when the canvas sees it.
class GalleryCanvasState : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
    // gtk_multi_selection_new takes over the reference it is passed, so an extra one is made for
    // it; without that, store_ and the selection would both release the same reference.
    selection_ = adopt(GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(store_.get())))));
    canvas_ = gallery_canvas::create(owners_);
    scroller_ = gtk_scrolled_window_new();
    // Without horizontal scrolling the canvas gets the width of the window, and its rows have to
    // fit that width; only the height can exceed the view.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), GTK_WIDGET(canvas_));
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window_, scroller_);
  }
  // Scroller and canvas are held as plain pointers because the widget tree owns them. Destroying
  // the window lets go of the tree, so neither pointer may be used afterwards.
  void TearDown() override { gtk_window_destroy(window_); }

  // Numbers run on through next_, so photos added in several calls keep distinct names. In a store
  // that was only appended to, pN stands at position N.
  void add(int count, std::uint32_t width = 300, std::uint32_t height = 200) {
    for (int i = 0; i < count; ++i) {
      Ref<TwFileItem> item = photo(next_++, width, height);
      g_list_store_append(store_.get(), item.get());
    }
  }
  // The ASSERT here returns from show alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test as well. A width above 1 tells that the canvas has had its first real allocation.
  void show(int width = 800, int height = 500) {
    gtk_window_set_default_size(window_, width, height);
    gtk_window_present(window_);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(canvas_)) > 1; }));
    settle();
  }
  GtkAdjustment* adjustment() { return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_)); }
  const JustifiedLayout& layout() { return gallery_canvas::layout(canvas_); }
  // Relies on the rows being in order, so the first row whose end lies past the index holds it:
  // with rows ending at 4 and 8, index 5 is in the second. A row must be returned in any case, so
  // a miss is recorded with ADD_FAILURE, which does not leave the function.
  const JustifiedRow& row_of(std::size_t index) {
    for (const JustifiedRow& row : layout().rows)
      if (index < row.end) return row;
    ADD_FAILURE() << "no row holds " << index;
    return layout().rows.back();
  }

  // The tiles the canvas has made, shown or spare.
  std::vector<GtkWidget*> tiles() {
    std::vector<GtkWidget*> out;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(canvas_)); child != nullptr;
         child = gtk_widget_get_next_sibling(child))
      if (G_TYPE_CHECK_INSTANCE_TYPE(child, TW_TYPE_GALLERY_TILE)) out.push_back(child);
    return out;
  }
  void scroll_by(double pixels) {
    // GTK clamps the value to the range of the adjustment, so a step past the end stops at the
    // last page.
    gtk_adjustment_set_value(adjustment(), gtk_adjustment_get_value(adjustment()) + pixels);
    settle();
  }

  // Initialised with the fixture object, before SetUp hands it to the canvas.
  std::shared_ptr<CellOwners> owners_ = CellOwners::create();
  Ref<GListStore> store_;
  Ref<GtkSelectionModel> selection_;
  TwGalleryCanvas* canvas_ = nullptr;
  GtkWidget* scroller_ = nullptr;
  GtkWindow* window_ = nullptr;
  int next_ = 0;
};

// Only an SMB, device, server or cloud address keeps a photo's picture back while previews stay
// local: a photo in the trash or among recent files is a local file under another address.
TEST(GalleryPictureRequest, OnlyAddressesOfRemoteKindsCountAsRemote) {
  // One address and what should come of it. A nullptr leaves that field of the entry unset, and
  // assume_remote is compared only where asked is true.
  struct Case {
    const char* name;
    const char* uri;
    const char* target;
    const char* recent;
    const char* type;
    bool remote_previews;
    bool folder_on_network;
    bool asked;
    bool assume_remote;
  };
  // The link target or recent target decides over the entry's own address: a file address leading
  // to sftp is held back, while a trash address leading to a file is asked for. A network folder
  // is asked for too, but marked as assumed remote.
  const Case cases[] = {
      {"a local photo", "file:///p/a.jpg", nullptr, nullptr, "image/jpeg", false, false, true, false},
      {"in the trash", "trash:///a.jpg", "file:///p/a.jpg", nullptr, "image/jpeg", false, false, true, false},
      {"among recent files", "recent:///1", nullptr, "file:///p/a.jpg", "image/jpeg", false, false, true, false},
      {"inside an archive", "archive://x/a.jpg", nullptr, nullptr, "image/jpeg", false, false, true, false},
      {"on a share", "smb://h/s/a.jpg", nullptr, nullptr, "image/jpeg", false, false, false, false},
      {"on a share, remote previews on", "smb://h/s/a.jpg", nullptr, nullptr, "image/jpeg", true, false, true, true},
      {"a link to a server", "file:///p/a.jpg", "sftp://h/a.jpg", nullptr, "image/jpeg", false, false, false, false},
      {"a recent photo on a phone", "recent:///2", nullptr, "mtp://phone/a.jpg", "image/jpeg", false, false, false,
       false},
      {"in the cloud", "google-drive://me/a.jpg", nullptr, nullptr, "image/jpeg", false, false, false, false},
      {"a folder on the network", "file:///mnt/a.jpg", nullptr, nullptr, "image/jpeg", false, true, true, true},
      {"of unknown type", "file:///p/a", nullptr, nullptr, nullptr, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Entry entry;
    entry.uri = c.uri;
    if (c.target != nullptr) entry.target_uri = c.target;
    if (c.recent != nullptr) entry.meta.recent_target = c.recent;
    if (c.type != nullptr) entry.content_type = c.type;
    PreviewPolicy policy;
    // Every kind of preview is on, so only the address, the remote setting and the content type
    // can hold a request back.
    policy.shown = policy.pictures = policy.documents = true;
    policy.remote = c.remote_previews;
    policy.folder_on_network = c.folder_on_network;
    std::optional<ThumbnailRequest> request = gallery_picture_request(policy, entry, 512);
    // Stops the whole test on a mismatch, so the lines below never read a request that was
    // expected and did not come.
    ASSERT_EQ(request.has_value(), c.asked);
    if (!request) continue;
    // The request carries the entry's own address, even where a target decided whether it was
    // made.
    EXPECT_EQ(request->uri, c.uri);
    EXPECT_EQ(request->pixel_size, 512);
    // Follows the preference alone: the network folder case has local_only and assume_remote both
    // true.
    EXPECT_EQ(request->local_only, !c.remote_previews);
    EXPECT_EQ(request->assume_remote, c.assume_remote);
  }
}

TEST_F(GalleryCanvasState, TilesTakeTheShapesOfTheirPhotos) {
  // The shapes are 4, 1, unknown, height 0 and 0.5. Height 0 is here because width divided by
  // height has no usable value for it.
  for (const auto& [w, h] : {std::pair{4000u, 1000u}, {1000u, 1000u}, {0u, 0u}, {500u, 0u}, {1000u, 2000u}}) {
    Ref<TwFileItem> item = photo(next_++, w, h);
    g_list_store_append(store_.get(), item.get());
  }
  gallery_canvas::set_model(canvas_, selection_.get());
  // At 160 high the tiles need 7.5 x 160 = 1200 pixels plus spacing, so 1600 keeps them in one
  // row. Tiles of one row share a height, which lets the widths below be compared as shapes.
  ASSERT_NO_FATAL_FAILURE(show(1600));
  const JustifiedLayout& laid = layout();
  ASSERT_EQ(laid.rows.size(), 1u);  // 4 + 1 + 1 + 1 + 0.5 squares of 160 fit in 1600 pixels
  const auto width_of = [&](guint i) { return gallery_canvas::tile_bounds(canvas_, i).width; };
  EXPECT_EQ(width_of(0), 4 * width_of(1));
  // An unknown size, or one of height 0, is a square.
  EXPECT_EQ(width_of(2), width_of(1));
  EXPECT_EQ(width_of(3), width_of(1));
  EXPECT_EQ(width_of(4) * 2, width_of(1));
}

TEST_F(GalleryCanvasState, WhileLoadingTheCanvasIsOnePixelHighAndShowsNothing) {
  add(40);
  gallery_canvas::set_model(canvas_, selection_.get());
  ASSERT_NO_FATAL_FAILURE(show());
  // Proves that the first photo had a tile, so that its absence further down is the work of
  // set_loading.
  ASSERT_NE(gallery_canvas::tile_widget(canvas_, 0), nullptr);
  int minimum = 0, natural = 0;
  gallery_canvas::set_loading(canvas_, true);
  // Measured without settling first: the loading height has to apply as soon as set_loading
  // returns.
  gtk_widget_measure(GTK_WIDGET(canvas_), GTK_ORIENTATION_VERTICAL, 800, &minimum, &natural, nullptr, nullptr);
  EXPECT_EQ(natural, 1);
  settle();
  EXPECT_EQ(gallery_canvas::tile_widget(canvas_, 0), nullptr);
  EXPECT_TRUE(gallery_canvas::visible_items(canvas_).empty());
  // An upper bound equal to the page size leaves nothing to scroll.
  EXPECT_EQ(gtk_adjustment_get_upper(adjustment()), gtk_adjustment_get_page_size(adjustment()));

  gallery_canvas::set_loading(canvas_, false);
  settle();
  EXPECT_NE(gallery_canvas::tile_widget(canvas_, 0), nullptr);
  // An unknown width measures as 800 pixels would, and measuring leaves the canvas's own layout.
  const std::vector<std::optional<double>> aspects(40, 1.5);
  // The expected height comes straight from the layout code, with 1.5 for each of the 40 photos
  // because add makes them 300 x 200.
  const std::int32_t at_800 = JustifiedLayout::compute(aspects, 800, 160, 4, false).height;
  // GTK passes -1 when it asks for a height without naming a width.
  for (const int width : {-1, 800}) {
    gtk_widget_measure(GTK_WIDGET(canvas_), GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    EXPECT_EQ(natural, at_800) << width;
  }
  // GTK may measure at widths it never allocates. If measuring at 300 replaced the layout in use,
  // tiles would be placed for a width the canvas does not have.
  const std::int32_t own = layout().height;
  gtk_widget_measure(GTK_WIDGET(canvas_), GTK_ORIENTATION_VERTICAL, 300, &minimum, &natural, nullptr, nullptr);
  EXPECT_EQ(natural, JustifiedLayout::compute(aspects, 300, 160, 4, false).height);
  EXPECT_EQ(layout().height, own);
}

TEST_F(GalleryCanvasState, ScrollingBringsARowIntoViewTopFirst) {
  add(120);
  gallery_canvas::set_model(canvas_, selection_.get());
  // Asked before the canvas has a width: done after the first allocation.
  gallery_canvas::scroll_to_item(canvas_, 100);
  ASSERT_NO_FATAL_FAILURE(show(800, 400));
  // The scroll asked for earlier can only happen once rows exist, so the test waits for the value
  // to leave 0 before it looks at the row.
  ASSERT_TRUE(wait_until([&] { return gtk_adjustment_get_value(adjustment()) > 0; }));
  // True only if the whole row is inside the view; a row cut off at either edge does not count.
  const auto in_view = [&](std::size_t index) {
    const JustifiedRow& row = row_of(index);
    const double value = gtk_adjustment_get_value(adjustment()), page = gtk_adjustment_get_page_size(adjustment());
    return value <= row.y && row.y + row.height <= value + page;
  };
  EXPECT_TRUE(in_view(100));
  // A row below the view comes in at the bottom; one above at the top.
  gtk_adjustment_set_value(adjustment(), 0);
  gallery_canvas::scroll_to_item(canvas_, 60);
  const double page = gtk_adjustment_get_page_size(adjustment());
  // The view moves just far enough for the row's bottom edge to meet its own: a row at y 900, 160
  // high, in a page of 400 gives 900 + 160 - 400 = 660. The value is read without settling, so
  // scroll_to_item must set it before returning.
  EXPECT_EQ(gtk_adjustment_get_value(adjustment()), row_of(60).y + row_of(60).height - page);
  gallery_canvas::scroll_to_item(canvas_, 2);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment()), 0);
  // A row taller than the view shows its top, from above and from below.
  gallery_canvas::set_tile_height(canvas_, 320);
  gtk_window_set_default_size(window_, 800, 200);
  settle();
  // Makes sure that the window really shrank below the tile height; otherwise the row might fit
  // and the loop would test the ordinary case again.
  ASSERT_LT(gtk_adjustment_get_page_size(adjustment()), 320);
  // The order matters: after the scroll to photo 2, photo 50 is reached from above, and photo 10
  // then from below.
  for (const guint target : {50u, 10u}) {
    gallery_canvas::scroll_to_item(canvas_, target);
    EXPECT_EQ(gtk_adjustment_get_value(adjustment()), row_of(target).y) << target;
  }
}

TEST_F(GalleryCanvasState, TheFocusAndTheAnchorFollowListChanges) {
  // Focus starts at 5 and anchor at 7. Two photos added at 0 move them to 7 and 9; three removed
  // from 1 move them to 2 and 4. A position inside the removed range is lost even if as many
  // photos are added there, as when the one at 7 is replaced.
  const struct {
    const char* what;
    guint position, removed, added;
    std::optional<guint> focus, anchor;
  } cases[] = {
      {"photos added before both", 0, 0, 2, 7, 9},
      {"photos removed before both", 1, 3, 0, 2, 4},
      {"the focused photo removed", 5, 1, 0, std::nullopt, 6},
      {"the anchor replaced", 7, 1, 1, 5, std::nullopt},
      {"a change after both", 8, 2, 5, 5, 7},
  };
  for (const auto& c : cases) {
    // Each case gets twelve new photos and has its model set again, so its positions do not depend
    // on the case before.
    g_list_store_remove_all(store_.get());
    add(12);
    gallery_canvas::set_model(canvas_, nullptr);
    gallery_canvas::set_model(canvas_, selection_.get());
    gallery_canvas::set_focus(canvas_, 5);
    gallery_canvas::toggle(canvas_, 7);  // the anchor
    // The first vector owns the items and the second holds the bare pointers that
    // g_list_store_splice reads. The store takes its own references, so both may go at the end of
    // the case.
    std::vector<Ref<TwFileItem>> fresh;
    std::vector<gpointer> added;
    for (guint i = 0; i < c.added; ++i) {
      fresh.push_back(photo(next_++, 100, 100));
      added.push_back(fresh.back().get());
    }
    g_list_store_splice(store_.get(), c.position, c.removed, added.data(), c.added);
    // Read right after the splice with no turn of the main loop: focus and anchor have to be
    // updated while the change is being signalled.
    EXPECT_EQ(gallery_canvas::focus(canvas_), c.focus) << c.what;
    EXPECT_EQ(gallery_canvas::anchor(canvas_), c.anchor) << c.what;
  }
}

// Tiles stay for the rows near the view and are used again for the rows that come into it: the
// canvas makes no new tile once it has as many as the band needs, and a tile that still shows a
// photo in the band is left alone.
TEST_F(GalleryCanvasState, TilesAreUsedAgainAsTheViewScrolls) {
  add(600);
  gallery_canvas::set_model(canvas_, selection_.get());
  ASSERT_NO_FATAL_FAILURE(show(800, 400));
  // Away from the top, where the band holds a page above the view too.
  scroll_by(3 * gtk_adjustment_get_page_size(adjustment()));
  std::vector<GtkWidget*> made = tiles();
  ASSERT_FALSE(made.empty());
  std::vector<gpointer> alive(made.begin(), made.end());
  // GObject sets each pointer to null when its tile goes away. It keeps the address of the
  // vector's element, so the vector must not grow or move while the pointers are registered.
  for (gpointer& tile : alive) g_object_add_weak_pointer(G_OBJECT(tile), &tile);
  const guint last_in_sight = gallery_canvas::visible_items(canvas_).back();
  GtkWidget* its_tile = gallery_canvas::tile_widget(canvas_, last_in_sight);

  // After a third of a page the photo is still within the band, so its tile must be the very same
  // widget.
  scroll_by(gtk_adjustment_get_page_size(adjustment()) / 3);
  EXPECT_EQ(gallery_canvas::tile_widget(canvas_, last_in_sight), its_tile);
  for (int page = 0; page < 6; ++page) scroll_by(gtk_adjustment_get_page_size(adjustment()));
  // Once the photo has lost its tile, the view has moved far enough for tiles to have been given
  // other photos; without this the checks below could pass with no reuse at all.
  ASSERT_EQ(gallery_canvas::tile_widget(canvas_, last_in_sight), nullptr);
  // A changed count would not show a tile destroyed and replaced by a new one; the weak pointers
  // do.
  for (std::size_t i = 0; i < alive.size(); ++i) EXPECT_NE(alive[i], nullptr) << "tile " << i << " was dropped";
  EXPECT_EQ(tiles().size(), made.size());
  for (const guint shown : gallery_canvas::visible_items(canvas_))
    EXPECT_NE(std::ranges::find(made, gallery_canvas::tile_widget(canvas_, shown)), made.end()) << shown;
  // Tiles still alive must forget these addresses before the vector is gone, or destroying the
  // window would write nulls into freed memory.
  for (gpointer& tile : alive)
    if (tile != nullptr) g_object_remove_weak_pointer(G_OBJECT(tile), &tile);
}

// Photos inserted above a tile's photo move it on: the tile follows its photo with its picture.
TEST_F(GalleryCanvasState, ATileFollowsItsPhotoToANewPositionWithItsPicture) {
  add(30);
  gallery_canvas::set_model(canvas_, selection_.get());
  ASSERT_NO_FATAL_FAILURE(show(800, 400));
  GtkWidget* tile = gallery_canvas::tile_widget(canvas_, 2);
  ASSERT_NE(tile, nullptr);
  const std::vector<guchar> pixel{0x33, 0x66, 0x99, 0xff};
  GBytes* bytes = g_bytes_new(pixel.data(), pixel.size());
  // The texture keeps its own reference to the bytes, so the local one can be released. The stride
  // of 4 is one pixel of four bytes.
  Ref<GdkTexture> texture = adopt(gdk_memory_texture_new(1, 1, GDK_MEMORY_R8G8B8A8, bytes, 4));
  g_bytes_unref(bytes);
  // This texture serves as a marker: finding the same pointer later shows that the picture was
  // carried along and not loaded anew.
  gallery_picture::show_sharp(gallery_tile::picture(TW_GALLERY_TILE(tile)), texture.get());

  Ref<TwFileItem> first = photo(next_++, 300, 200), second = photo(next_++, 300, 200);
  gpointer added[] = {first.get(), second.get()};
  g_list_store_splice(store_.get(), 0, 0, added, 2);
  settle();
  // Two photos inserted at 0 move the one at 2 to 4, and its widget is expected there.
  EXPECT_EQ(gallery_canvas::tile_widget(canvas_, 4), tile);
  EXPECT_EQ(gallery_picture::texture(gallery_canvas::tile_picture(canvas_, 4)), texture.get());
  // A tile given another photo starts from an empty picture.
  TwGalleryPicture* at_two = gallery_canvas::tile_picture(canvas_, 2);
  ASSERT_NE(at_two, nullptr);
  EXPECT_NE(gallery_picture::texture(at_two), texture.get());
}

// The cut, dragged and hidden looks follow the photo a tile shows, wherever the tile came from.
TEST_F(GalleryCanvasState, TilesCarryTheCutDraggedAndHiddenLooksOfTheirPhotos) {
  for (int i = 0; i < 400; ++i) {
    // The store is filled from number 0, so names match positions: p396 is at 396, and the hidden
    // photo is at 398.
    Ref<TwFileItem> item = photo(next_++, 300, 200, i == 398);
    g_list_store_append(store_.get(), item.get());
  }
  // Set before the canvas has a model, so tiles made later must pick up the looks when they are
  // given their photo, not only when the owners change.
  owners_->set_cut_items({"file:///photos/p396.jpg"});
  owners_->set_dragged_uris({"file:///photos/p397.jpg"});
  gallery_canvas::set_model(canvas_, selection_.get());
  ASSERT_NO_FATAL_FAILURE(show(800, 400));
  // Joins the looks a tile has with spaces. A position without a tile also gives an empty string,
  // so an empty result means something only where a tile is known to exist.
  const auto looks = [&](guint position) {
    GtkWidget* tile = gallery_canvas::tile_widget(canvas_, position);
    std::string out;
    for (const char* look : {"cut", "drag-source", "hidden-item"})
      if (tile != nullptr && gtk_widget_has_css_class(tile, look)) out += std::string(out.empty() ? "" : " ") + look;
    return out;
  };
  gallery_canvas::scroll_to_item(canvas_, 399);
  settle();
  ASSERT_NE(gallery_canvas::tile_widget(canvas_, 396), nullptr);
  EXPECT_EQ(looks(396), "cut");
  EXPECT_EQ(looks(397), "drag-source");
  EXPECT_EQ(looks(398), "hidden-item");
  EXPECT_EQ(looks(395), "");
  // The tile on show must lose its look within this call, since no settling follows.
  owners_->set_cut_items({});
  EXPECT_EQ(looks(396), "");
  // Back at the top, the tiles that showed those photos show others, without their looks.
  owners_->set_cut_items({"file:///photos/p396.jpg"});
  gallery_canvas::scroll_to_item(canvas_, 0);
  settle();
  for (const guint shown : gallery_canvas::visible_items(canvas_)) EXPECT_EQ(looks(shown), "") << shown;
}

// Where the photos in sight stand on screen, by name.
std::vector<std::pair<std::string, int>> on_screen(TwGalleryCanvas* canvas, GListModel* model) {
  // Names are paired with heights because an insertion shifts positions, while a name stays with
  // its photo.
  std::vector<std::pair<std::string, int>> out;
  for (const guint i : gallery_canvas::visible_items(canvas)) {
    // g_list_model_get_item returns a new reference, which adopt takes over.
    Ref<TwFileItem> item = adopt(TW_FILE_ITEM(g_list_model_get_item(model, i)));
    out.emplace_back(file_item::entry(item.get()).entry.name, gallery_canvas::tile_bounds(canvas, i).y);
  }
  return out;
}

TEST_F(GalleryCanvasState, PhotosArrivingAboveTheRowsInSightLeaveThemInPlaceWhileAnchored) {
  add(200);
  gallery_canvas::set_model(canvas_, selection_.get());
  ASSERT_NO_FATAL_FAILURE(show(800, 400));
  // Far enough down for rows to exist above the view, where the new photos will go in.
  gtk_adjustment_set_value(adjustment(), 1500);
  settle();
  gallery_canvas::set_anchored(canvas_, true);
  ASSERT_TRUE(gallery_canvas::visible_rows(canvas_).has_value());
  const auto before = on_screen(canvas_, G_LIST_MODEL(store_.get()));
  ASSERT_FALSE(before.empty());
  const double value = gtk_adjustment_get_value(adjustment());

  // Of other shapes, so that a full relayout would move every row.
  std::vector<Ref<TwFileItem>> fresh;
  std::vector<gpointer> added;
  for (int i = 0; i < 7; ++i) {
    // Three times as wide as high, against 1.5 for the photos already there.
    fresh.push_back(photo(next_++, 900, 300));
    added.push_back(fresh.back().get());
  }
  g_list_store_splice(store_.get(), 3, 0, added.data(), guint(added.size()));
  settle();
  // The content above grew, so the scroll value has to grow by the same amount. The next check
  // shows that the two cancel out: each photo in sight keeps its height on screen.
  EXPECT_GT(gtk_adjustment_get_value(adjustment()), value);
  EXPECT_EQ(on_screen(canvas_, G_LIST_MODEL(store_.get())), before);

  // Photos arriving below change nothing in sight.
  g_list_store_splice(store_.get(), g_list_model_get_n_items(G_LIST_MODEL(store_.get())), 0, added.data(), 3);
  // The splice before this appends three items that the store already holds; they land at the end,
  // out of sight.
  settle();
  EXPECT_EQ(on_screen(canvas_, G_LIST_MODEL(store_.get())), before);

  // Not anchored, the whole gallery is laid out again and the rows in sight move.
  gallery_canvas::set_anchored(canvas_, false);
  EXPECT_FALSE(gallery_canvas::visible_rows(canvas_).has_value());
  g_list_store_splice(store_.get(), 0, 0, added.data(), 5);
  settle();
  EXPECT_NE(on_screen(canvas_, G_LIST_MODEL(store_.get())), before);
}

TEST_F(GalleryCanvasState, TheFocusRingShowsOnlyWhileTheWindowShowsFocusRings) {
  add(10);
  gallery_canvas::set_model(canvas_, selection_.get());
  ASSERT_NO_FATAL_FAILURE(show());
  gtk_widget_grab_focus(GTK_WIDGET(canvas_));
  gallery_canvas::set_focus(canvas_, 2);
  // Collects all positions with the ring, so a ring on a wrong or second tile would show up too.
  // The bound matches the ten photos added.
  const auto ringed = [&] {
    std::vector<guint> out;
    for (guint i = 0; i < 10; ++i)
      if (GtkWidget* tile = gallery_canvas::tile_widget(canvas_, i); tile && gtk_widget_has_css_class(tile, "keyboard-focus"))
        out.push_back(i);
    return out;
  };
  gtk_window_set_focus_visible(window_, TRUE);
  // The tiles are refreshed by hand after each change of the window's state, so the check does not
  // depend on when the canvas would notice it.
  gallery_canvas::refresh_tiles(canvas_);
  EXPECT_EQ(ringed(), std::vector<guint>{2});
  gtk_window_set_focus_visible(window_, FALSE);
  gallery_canvas::refresh_tiles(canvas_);
  EXPECT_TRUE(ringed().empty());
  // A focused child or another widget takes the ring away too.
  gtk_window_set_focus_visible(window_, TRUE);
  // Focus rings are still on for the window and the canvas still has its focus position; only the
  // keyboard focus is gone, and that alone must take the ring away.
  gtk_window_set_focus(window_, nullptr);
  gallery_canvas::refresh_tiles(canvas_);
  EXPECT_TRUE(ringed().empty());
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // Has to come before the tests run, as the fixture creates widgets in SetUp; it ends the program
  // if no display can be opened.
  gtk_init();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
