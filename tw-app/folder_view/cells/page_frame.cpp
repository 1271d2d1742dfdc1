#include "tw-app/folder_view/cells/page_frame.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

// A mid grey: it stands out from a white page, from a light list and from a dark one alike.
constexpr GdkRGBA kPageEdge = {136 / 255.0f, 136 / 255.0f, 136 / 255.0f, 1.0f};

G_DECLARE_FINAL_TYPE(TwPageFrame, tw_page_frame, TW, PAGE_FRAME, GObject)

struct _TwPageFrame {
  GObject parent_instance;
  GdkTexture* page;  // owned
  int box;           // the square it is shown in, 0 when not known
};

static void tw_page_frame_paintable_init(GdkPaintableInterface* iface);

G_DEFINE_FINAL_TYPE_WITH_CODE(TwPageFrame, tw_page_frame, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, tw_page_frame_paintable_init))

static void tw_page_frame_dispose(GObject* object) {
  g_clear_object(&TW_PAGE_FRAME(object)->page);
  G_OBJECT_CLASS(tw_page_frame_parent_class)->dispose(object);
}

static void tw_page_frame_class_init(TwPageFrameClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_page_frame_dispose;
}

static void tw_page_frame_init(TwPageFrame*) {}

// The page's size, fitted into its square in whole pixels that leave an even margin on each
// side: the picture centres it on whole pixels, so its one-pixel edge is drawn sharp, not
// smeared over two half-covered pixels.
static std::pair<int, int> shown_size(TwPageFrame* frame) {
  if (frame->page == nullptr) return {0, 0};
  const int width = gdk_texture_get_width(frame->page), height = gdk_texture_get_height(frame->page);
  const int box = frame->box;
  if (box <= 0 || width <= 0 || height <= 0) return {width, height};
  const double scale = double(box) / double(std::max(width, height));
  const auto fit = [box, scale](int side) {
    const int fitted = std::clamp(int(std::lround(side * scale)), 1, box);
    return (box - fitted) % 2 == 0 ? fitted : std::max(1, fitted - 1);
  };
  return {fit(width), fit(height)};
}

static void tw_page_frame_paintable_init(GdkPaintableInterface* iface) {
  iface->snapshot = +[](GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    GdkTexture* page = TW_PAGE_FRAME(paintable)->page;
    if (page == nullptr) return;
    gdk_paintable_snapshot(GDK_PAINTABLE(page), snapshot, width, height);
    // A page smaller than two lines has no inside to show: leave it bare.
    if (width <= 2.0 || height <= 2.0) return;
    GskRoundedRect edge;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0.0f, 0.0f, float(width), float(height));
    gsk_rounded_rect_init_from_rect(&edge, &bounds, 0.0f);
    const float widths[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GdkRGBA colours[4] = {kPageEdge, kPageEdge, kPageEdge, kPageEdge};
    gtk_snapshot_append_border(GTK_SNAPSHOT(snapshot), &edge, widths, colours);
  };
  iface->get_current_image = +[](GdkPaintable* paintable) -> GdkPaintable* {
    return GDK_PAINTABLE(g_object_ref(paintable));
  };
  iface->get_flags = +[](GdkPaintable*) {
    return GdkPaintableFlags(GDK_PAINTABLE_STATIC_SIZE | GDK_PAINTABLE_STATIC_CONTENTS);
  };
  iface->get_intrinsic_width = +[](GdkPaintable* paintable) { return shown_size(TW_PAGE_FRAME(paintable)).first; };
  iface->get_intrinsic_height = +[](GdkPaintable* paintable) { return shown_size(TW_PAGE_FRAME(paintable)).second; };
}

namespace tw {

bool thumbnail_is_page(std::string_view content_type) {
  return !content_type.starts_with("image/") && !content_type.starts_with("video/");
}

Ref<GdkPaintable> framed_page(GdkTexture* page, int box) {
  auto* frame = TW_PAGE_FRAME(g_object_new(tw_page_frame_get_type(), nullptr));
  frame->page = page ? GDK_TEXTURE(g_object_ref(page)) : nullptr;
  frame->box = box;
  return adopt(GDK_PAINTABLE(frame));
}

GdkTexture* framed_page_texture(GdkPaintable* paintable) {
  return TW_IS_PAGE_FRAME(paintable) ? TW_PAGE_FRAME(paintable)->page : nullptr;
}

}  // namespace tw
