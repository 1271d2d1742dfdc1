// The gallery canvas on its own, in a scrolled window: its layout from the photos' shapes, the
// loading state, scrolling, the focus and anchor over list changes, the rows kept in place while
// photos arrive, and its focus ring.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/folder_view/item.hpp"
#include "tw-app/gallery/gallery_canvas_widget.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Lets the frame clock lay the window out.
void settle() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
  while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
}

Ref<TwFileItem> photo(int number, std::uint32_t width, std::uint32_t height) {
  Entry entry;
  entry.name = "p" + std::to_string(number) + ".jpg";
  entry.uri = "file:///photos/" + entry.name;
  entry.kind = EntryKind::File;
  if (width != 0 || height != 0) entry.meta.pixel_size = PixelSize{width, height};
  return adopt(file_item::create(std::move(entry)));
}

class GalleryCanvasState : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = adopt(g_list_store_new(TW_TYPE_FILE_ITEM));
    selection_ = adopt(GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(g_object_ref(store_.get())))));
    canvas_ = gallery_canvas::create(nullptr);
    scroller_ = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), GTK_WIDGET(canvas_));
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window_, scroller_);
  }
  void TearDown() override { gtk_window_destroy(window_); }

  void add(int count, std::uint32_t width = 300, std::uint32_t height = 200) {
    for (int i = 0; i < count; ++i) {
      Ref<TwFileItem> item = photo(next_++, width, height);
      g_list_store_append(store_.get(), item.get());
    }
  }
  void show(int width = 800, int height = 500) {
    gtk_window_set_default_size(window_, width, height);
    gtk_window_present(window_);
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(canvas_)) > 1; }));
    settle();
  }
  GtkAdjustment* adjustment() { return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_)); }
  const JustifiedLayout& layout() { return gallery_canvas::layout(canvas_); }
  const JustifiedRow& row_of(std::size_t index) {
    for (const JustifiedRow& row : layout().rows)
      if (index < row.end) return row;
    ADD_FAILURE() << "no row holds " << index;
    return layout().rows.back();
  }

  Ref<GListStore> store_;
  Ref<GtkSelectionModel> selection_;
  TwGalleryCanvas* canvas_ = nullptr;
  GtkWidget* scroller_ = nullptr;
  GtkWindow* window_ = nullptr;
  int next_ = 0;
};

TEST_F(GalleryCanvasState, TilesTakeTheShapesOfTheirPhotos) {
  for (const auto [w, h] : {std::pair{4000u, 1000u}, {1000u, 1000u}, {0u, 0u}, {500u, 0u}, {1000u, 2000u}}) {
    Ref<TwFileItem> item = photo(next_++, w, h);
    g_list_store_append(store_.get(), item.get());
  }
  gallery_canvas::set_model(canvas_, selection_.get());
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
  ASSERT_NE(gallery_canvas::tile_widget(canvas_, 0), nullptr);
  int minimum = 0, natural = 0;
  gallery_canvas::set_loading(canvas_, true);
  gtk_widget_measure(GTK_WIDGET(canvas_), GTK_ORIENTATION_VERTICAL, 800, &minimum, &natural, nullptr, nullptr);
  EXPECT_EQ(natural, 1);
  settle();
  EXPECT_EQ(gallery_canvas::tile_widget(canvas_, 0), nullptr);
  EXPECT_TRUE(gallery_canvas::visible_items(canvas_).empty());
  EXPECT_EQ(gtk_adjustment_get_upper(adjustment()), gtk_adjustment_get_page_size(adjustment()));

  gallery_canvas::set_loading(canvas_, false);
  settle();
  EXPECT_NE(gallery_canvas::tile_widget(canvas_, 0), nullptr);
  // An unknown width measures as 800 pixels would, and measuring leaves the canvas's own layout.
  const std::vector<std::optional<double>> aspects(40, 1.5);
  const std::int32_t at_800 = JustifiedLayout::compute(aspects, 800, 160, 4, false).height;
  for (const int width : {-1, 800}) {
    gtk_widget_measure(GTK_WIDGET(canvas_), GTK_ORIENTATION_VERTICAL, width, &minimum, &natural, nullptr, nullptr);
    EXPECT_EQ(natural, at_800) << width;
  }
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
  ASSERT_TRUE(wait_until([&] { return gtk_adjustment_get_value(adjustment()) > 0; }));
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
  EXPECT_EQ(gtk_adjustment_get_value(adjustment()), row_of(60).y + row_of(60).height - page);
  gallery_canvas::scroll_to_item(canvas_, 2);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment()), 0);
  // A row taller than the view shows its top, from above and from below.
  gallery_canvas::set_tile_height(canvas_, 320);
  gtk_window_set_default_size(window_, 800, 200);
  settle();
  ASSERT_LT(gtk_adjustment_get_page_size(adjustment()), 320);
  for (const guint target : {50u, 10u}) {
    gallery_canvas::scroll_to_item(canvas_, target);
    EXPECT_EQ(gtk_adjustment_get_value(adjustment()), row_of(target).y) << target;
  }
}

TEST_F(GalleryCanvasState, TheFocusAndTheAnchorFollowListChanges) {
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
    g_list_store_remove_all(store_.get());
    add(12);
    gallery_canvas::set_model(canvas_, nullptr);
    gallery_canvas::set_model(canvas_, selection_.get());
    gallery_canvas::set_focus(canvas_, 5);
    gallery_canvas::toggle(canvas_, 7);  // the anchor
    std::vector<Ref<TwFileItem>> fresh;
    std::vector<gpointer> added;
    for (guint i = 0; i < c.added; ++i) {
      fresh.push_back(photo(next_++, 100, 100));
      added.push_back(fresh.back().get());
    }
    g_list_store_splice(store_.get(), c.position, c.removed, added.data(), c.added);
    EXPECT_EQ(gallery_canvas::focus(canvas_), c.focus) << c.what;
    EXPECT_EQ(gallery_canvas::anchor(canvas_), c.anchor) << c.what;
  }
}

// Where the photos in sight stand on screen, by name.
std::vector<std::pair<std::string, int>> on_screen(TwGalleryCanvas* canvas, GListModel* model) {
  std::vector<std::pair<std::string, int>> out;
  for (const guint i : gallery_canvas::visible_items(canvas)) {
    Ref<TwFileItem> item = adopt(TW_FILE_ITEM(g_list_model_get_item(model, i)));
    out.emplace_back(file_item::entry(item.get()).entry.name, gallery_canvas::tile_bounds(canvas, i).y);
  }
  return out;
}

TEST_F(GalleryCanvasState, PhotosArrivingAboveTheRowsInSightLeaveThemInPlaceWhileAnchored) {
  add(200);
  gallery_canvas::set_model(canvas_, selection_.get());
  ASSERT_NO_FATAL_FAILURE(show(800, 400));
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
    fresh.push_back(photo(next_++, 900, 300));
    added.push_back(fresh.back().get());
  }
  g_list_store_splice(store_.get(), 3, 0, added.data(), guint(added.size()));
  settle();
  EXPECT_GT(gtk_adjustment_get_value(adjustment()), value);
  EXPECT_EQ(on_screen(canvas_, G_LIST_MODEL(store_.get())), before);

  // Photos arriving below change nothing in sight.
  g_list_store_splice(store_.get(), g_list_model_get_n_items(G_LIST_MODEL(store_.get())), 0, added.data(), 3);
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
  const auto ringed = [&] {
    std::vector<guint> out;
    for (guint i = 0; i < 10; ++i)
      if (GtkWidget* tile = gallery_canvas::tile_widget(canvas_, i); tile && gtk_widget_has_css_class(tile, "keyboard-focus"))
        out.push_back(i);
    return out;
  };
  gtk_window_set_focus_visible(window_, TRUE);
  gallery_canvas::refresh_tiles(canvas_);
  EXPECT_EQ(ringed(), std::vector<guint>{2});
  gtk_window_set_focus_visible(window_, FALSE);
  gallery_canvas::refresh_tiles(canvas_);
  EXPECT_TRUE(ringed().empty());
  // A focused child or another widget takes the ring away too.
  gtk_window_set_focus_visible(window_, TRUE);
  gtk_window_set_focus(window_, nullptr);
  gallery_canvas::refresh_tiles(canvas_);
  EXPECT_TRUE(ringed().empty());
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  gtk_init();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
