// The thumbnail of a document drawn with a thin line round its page: most pages are white, and
// on a white row a white page has no edge at all.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "tw-core/base/gobject.hpp"

namespace tw {

// Whether the thumbnail of an item of this type is a page (anything that is neither a picture
// nor a video: PDFs, office documents, text).
[[nodiscard]] bool thumbnail_is_page(std::string_view content_type);

// A paintable drawing `page` at the size it is given, with a one-pixel line along its edges.
// A picture set to contain it hands it the page's own rectangle, so the line lies on the page.
// Shown in a square of `box` pixels, it gives its size in whole pixels that sit the page on
// the pixel grid there.
[[nodiscard]] Ref<GdkPaintable> framed_page(GdkTexture* page, int box = 0);

// The page a framed paintable draws; null for any other paintable.
[[nodiscard]] GdkTexture* framed_page_texture(GdkPaintable* paintable);

}  // namespace tw
