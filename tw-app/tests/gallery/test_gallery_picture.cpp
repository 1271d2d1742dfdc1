// Which texture a gallery picture keeps as thumbnails and sharp pictures arrive.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/gallery/gallery_picture.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

// Feeds a gallery picture short sequences of thumbnails, sharp pictures and clears, then checks
// which texture it ends up holding. Each texture is made once and compared by pointer, so their
// equal grey content does not matter, only their sizes. Every case starts from a new picture,
// since a sharp one left over would block later thumbnails.
Ref<GdkTexture> texture_of(int width, int height) {
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), 0x808080ff);
  return adopt(gdk_texture_new_for_pixbuf(pixbuf.get()));
}

TEST(GalleryPicture, ASharpPictureWinsAndAThumbnailNeverShrinks) {
  // The sharp texture is smaller than both thumbnails, so it can only win by being sharp, not by
  // size.
  const Ref<GdkTexture> small = texture_of(40, 30), large = texture_of(80, 60), sharp = texture_of(20, 10);
  enum Step { Thumbnail, Sharp, Clear };
  const struct {
    const char* what;
    std::vector<std::pair<Step, GdkTexture*>> steps;
    GdkTexture* shown;
    bool is_sharp;
  } cases[] = {
      {"a first thumbnail", {{Thumbnail, small.get()}}, small.get(), false},
      {"a larger thumbnail replaces a smaller", {{Thumbnail, small.get()}, {Thumbnail, large.get()}}, large.get(), false},
      {"a smaller thumbnail is dropped", {{Thumbnail, large.get()}, {Thumbnail, small.get()}}, large.get(), false},
      {"a sharp picture of any size replaces a thumbnail", {{Thumbnail, large.get()}, {Sharp, sharp.get()}},
       sharp.get(), true},
      {"a thumbnail after the sharp picture is dropped", {{Sharp, sharp.get()}, {Thumbnail, large.get()}},
       sharp.get(), true},
      {"clearing takes the sharp picture too", {{Sharp, sharp.get()}, {Clear, nullptr}, {Thumbnail, small.get()}},
       small.get(), false},
  };
  for (const auto& c : cases) {
    // A new widget has a floating reference; sinking it gives a real one for adopt to own, as no
    // parent holds the picture.
    Ref<TwGalleryPicture> picture = adopt(TW_GALLERY_PICTURE(g_object_ref_sink(gallery_picture::create())));
    for (const auto& [step, texture] : c.steps) {
      if (step == Thumbnail) gallery_picture::set_thumbnail(picture.get(), texture);
      if (step == Sharp) gallery_picture::show_sharp(picture.get(), texture);
      if (step == Clear) gallery_picture::clear(picture.get());
    }
    // Only the state after the last step is compared.
    EXPECT_EQ(gallery_picture::texture(picture.get()), c.shown) << c.what;
    EXPECT_EQ(gallery_picture::is_sharp(picture.get()), c.is_sharp) << c.what;
  }
}

}  // namespace
}  // namespace tw
