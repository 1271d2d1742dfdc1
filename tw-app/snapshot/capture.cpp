/*
 * Turns a GTK window into a PNG of its visible frame and, on request, a JSON text listing the
 * rectangles of widgets that carry a text. The capture functions measure the frame first, gather
 * the mapped popovers, and hand both to one renderer call that records window and popovers
 * together and crops to the frame. The main window's capture passes the same frame and popover
 * positions on to the hotspot search, so rectangles and picture share one origin. Picture pixels
 * are multiplied by the widget's scale factor while hotspot coordinates stay in unscaled widget
 * units. Nothing is kept between calls, and a window without bounds ends in a not-drawn error.
 */
#include "tw-app/snapshot/capture.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <format>

#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/saturate.hpp"

namespace tw {

// Joins the child's bounds with the titlebar's, both in the window's coordinates, then counts from
// the corner of the window's own bounds. With bounds starting at -2 and a frame starting at 10, x
// becomes 12.
std::optional<FrameRect> visible_frame(GtkWindow* window) {
  graphene_rect_t bounds, child_bounds, title_bounds;
  GtkWidget* widget = GTK_WIDGET(window);
  if (!gtk_widget_compute_bounds(widget, widget, &bounds)) return std::nullopt;
  GtkWidget* child = gtk_window_get_child(window);
  // A window without a child, or a child without computable bounds, has no frame to measure;
  // callers turn the empty result into a not-drawn error.
  if (child == nullptr || !gtk_widget_compute_bounds(child, widget, &child_bounds)) return std::nullopt;
  graphene_rect_t frame = child_bounds;
  if (GtkWidget* title = gtk_window_get_titlebar(window)) {
    if (!gtk_widget_compute_bounds(title, widget, &title_bounds)) return std::nullopt;
    graphene_rect_union(&child_bounds, &title_bounds, &frame);
  }
  return FrameRect{frame.origin.x - bounds.origin.x, frame.origin.y - bounds.origin.y, frame.size.width,
                   frame.size.height};
}

// Popovers draw on surfaces of their own, so rendering the window alone would leave them out. Each
// position is the popup's surface position, plus the popover's surface transform, minus the
// window's: 100 + 5 - 12 gives 93. The widget pointers are borrowed and must not outlive the
// window's tree.
std::vector<PopoverOverlay> overlay_popovers(GtkWindow* window) {
  std::vector<PopoverOverlay> overlays;
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
  for (GtkWidget* popover : collect_descendants(GTK_WIDGET(window), GTK_TYPE_POPOVER)) {
    // A closed popover stays in the widget tree, so being found there does not mean that it is on
    // screen.
    if (!gtk_widget_get_mapped(popover)) continue;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
    if (surface == nullptr || !GDK_IS_POPUP(surface)) continue;
    double px = 0, py = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(popover), &px, &py);
    overlays.push_back({popover, gdk_popup_get_position_x(GDK_POPUP(surface)) + px - sx,
                        gdk_popup_get_position_y(GDK_POPUP(surface)) + py - sy});
  }
  return overlays;
}

// The frame must come from the same layout as this call, because it only crops here and is not
// measured again. Popovers are drawn after the window, in list order, so later ones cover earlier
// ones.
std::expected<void, SnapshotError> render_window_png(GtkWindow* window, const std::vector<PopoverOverlay>& overlays,
                                                     const FrameRect& frame, const std::string& path) {
  GtkWidget* widget = GTK_WIDGET(window);
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(widget, widget, &bounds)) return std::unexpected(SnapshotError::not_drawn());
  int scale = gtk_widget_get_scale_factor(widget);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  // Scaling comes before anything is recorded so that it applies to window and popovers alike; the
  // viewport below is multiplied by the same factor.
  gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
  auto paintable = adopt(gtk_widget_paintable_new(widget));
  gdk_paintable_snapshot(GDK_PAINTABLE(paintable.get()), snapshot,
                         gdk_paintable_get_intrinsic_width(GDK_PAINTABLE(paintable.get())),
                         gdk_paintable_get_intrinsic_height(GDK_PAINTABLE(paintable.get())));
  for (const auto& overlay : overlays) {
    graphene_rect_t p;
    if (!gtk_widget_compute_bounds(overlay.popover, overlay.popover, &p)) continue;
    // Save and restore confine the translation to one popover; without them the offsets would add
    // up from one popover to the next.
    gtk_snapshot_save(snapshot);
    // Moves from widget coordinates to the recorded picture, whose origin is the corner of the
    // window's bounds. An overlay at 93 with its own bounds at -5, in a window with bounds at -2,
    // lands at 93 - 5 + 2 = 90.
    graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>(overlay.x + p.origin.x - bounds.origin.x),
                                                  static_cast<float>(overlay.y + p.origin.y - bounds.origin.y));
    gtk_snapshot_translate(snapshot, &offset);
    auto pop = adopt(gtk_widget_paintable_new(overlay.popover));
    gdk_paintable_snapshot(GDK_PAINTABLE(pop.get()), snapshot,
                           gdk_paintable_get_intrinsic_width(GDK_PAINTABLE(pop.get())),
                           gdk_paintable_get_intrinsic_height(GDK_PAINTABLE(pop.get())));
    gtk_snapshot_restore(snapshot);
  }
  // This call consumes the snapshot and gives null when nothing was recorded. The node it returns
  // is ours and has to be released on both paths below.
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  if (node == nullptr || renderer == nullptr) {
    if (node != nullptr) gsk_render_node_unref(node);
    return std::unexpected(SnapshotError::not_drawn());
  }
  // The viewport is in scaled units: at scale 2 a frame 800 wide gives a texture 1600 wide.
  graphene_rect_t viewport = GRAPHENE_RECT_INIT(frame.x * static_cast<float>(scale), frame.y * static_cast<float>(scale),
                                                frame.width * static_cast<float>(scale),
                                                frame.height * static_cast<float>(scale));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
  gsk_render_node_unref(node);
  // A missing texture and a failed write both end in the same save error.
  bool saved = texture != nullptr && gdk_texture_save_to_png(texture, path.c_str());
  if (texture != nullptr) g_object_unref(texture);
  if (!saved) return std::unexpected(SnapshotError::snapshot_save(path, "Failed to save the texture as png"));
  return {};
}

std::expected<void, SnapshotError> capture_window(GtkWindow* window, const std::string& path) {
  auto frame = visible_frame(window);
  if (!frame) return std::unexpected(SnapshotError::not_drawn());
  return render_window_png(window, overlay_popovers(window), *frame, path);
}

// The picture is written first, so when the hotspots file fails the PNG is already on disk.
std::expected<void, SnapshotError> capture_main_window(GtkWindow* window, const std::string& png,
                                                       const std::optional<std::string>& hotspots) {
  auto frame = visible_frame(window);
  graphene_rect_t bounds;
  if (!frame || !gtk_widget_compute_bounds(GTK_WIDGET(window), GTK_WIDGET(window), &bounds))
    return std::unexpected(SnapshotError::not_drawn());
  auto overlays = overlay_popovers(window);
  if (auto rendered = render_window_png(window, overlays, *frame, png); !rendered) return rendered;
  if (hotspots) {
    // Undoes the shift made by visible_frame, because hotspot bounds are measured in the window's
    // own coordinates: a frame at 12 with bounds at -2 gives 10.
    double ox = frame->x + bounds.origin.x, oy = frame->y + bounds.origin.y;
    auto spots = hotspots_of_window(window, overlays, ox, oy, frame->width, frame->height);
    if (auto written = write_hotspots_file(*hotspots, spots, frame->width, frame->height); !written)
      return std::unexpected(SnapshotError::hotspots_write(*hotspots, written.error()));
  }
  return {};
}

// The origin is the frame's corner in root's coordinates; subtracting it puts the results in frame
// coordinates, where clip lies too.
std::vector<Hotspot> collect_hotspots(GtkWidget* root, const FrameRect& clip, double origin_x, double origin_y) {
  std::vector<GtkWidget*> widgets{root};
  for (GtkWidget* widget : collect_descendants(root, GTK_TYPE_WIDGET)) widgets.push_back(widget);
  std::vector<Hotspot> spots;
  for (GtkWidget* widget : widgets) {
    if (!gtk_widget_is_drawable(widget)) continue;
    std::string_view css = gtk_widget_get_css_name(widget);
    // A search entry is tested separately because GtkSearchEntry does not derive from GtkEntry.
    bool wanted = GTK_IS_BUTTON(widget) || GTK_IS_LIST_BOX_ROW(widget) || GTK_IS_SEARCH_ENTRY(widget) ||
                  GTK_IS_ENTRY(widget) || gtk_widget_has_css_class(widget, "tab") || css == "child" || css == "row";
    if (!wanted) continue;
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(widget, root, &b)) continue;
    // Cuts the rectangle to the clip. A widget at 790, 40 wide, with origin 10 and a clip of 0 to
    // 800 spans 780 to 820 and is cut to 780 to 800.
    double x0 = std::max<double>(b.origin.x - origin_x, clip.x);
    double y0 = std::max<double>(b.origin.y - origin_y, clip.y);
    double x1 = std::min<double>(b.origin.x - origin_x + b.size.width, clip.x + clip.width);
    double y1 = std::min<double>(b.origin.y - origin_y + b.size.height, clip.y + clip.height);
    // Also drops widgets scrolled wholly out of view, whose cut width or height is zero or
    // negative.
    if (x1 - x0 < 1 || y1 - y0 < 1) continue;
    const char* tip = gtk_widget_get_tooltip_text(widget);
    std::string tooltip = tip != nullptr ? tip : "";
    std::string text;
    if (GTK_IS_SEARCH_ENTRY(widget)) {
      GLibPtr<char> placeholder;
      g_object_get(widget, "placeholder-text", &placeholder, nullptr);
      if (placeholder) text = placeholder.get();
    } else if (GTK_IS_ENTRY(widget)) {
      const char* placeholder = gtk_entry_get_placeholder_text(GTK_ENTRY(widget));
      if (placeholder != nullptr) text = placeholder;
    } else if (auto label = first_label_text(widget)) {
      text = *label;
    }
    // The tooltip stands in for a missing text, as on a button with only an icon; a widget with
    // neither gives no hotspot.
    if (text.empty()) text = tooltip;
    if (text.empty()) continue;
    spots.push_back({text, tooltip, std::string(css), static_cast<float>(x0), static_cast<float>(y0),
                     static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)});
  }
  return spots;
}

std::vector<Hotspot> hotspots_of_window(GtkWindow* window, const std::vector<PopoverOverlay>& overlays,
                                        double origin_x, double origin_y, float width, float height) {
  FrameRect clip{0, 0, width, height};
  auto spots = collect_hotspots(GTK_WIDGET(window), clip, origin_x, origin_y);
  for (const auto& overlay : overlays) {
    // Bounds inside a popover count from the popover, so its position is taken off the origin:
    // with origin 10 and overlay 93, a widget at 5 lands at 5 - (10 - 93) = 88.
    auto more = collect_hotspots(overlay.popover, clip, origin_x - overlay.x, origin_y - overlay.y);
    spots.insert(spots.end(), more.begin(), more.end());
  }
  return spots;
}

std::int32_t hotspot_number(double value) { return saturated_round(value); }

namespace {
std::string quote(std::string_view text) {
  std::string out = "\"";
  // The bytes are read as unsigned so that those of UTF-8 sequences, 0x80 and up, pass through
  // unchanged instead of comparing as negative control characters.
  for (unsigned char c : text) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c < 0x20) out += std::format("\\u{:04x}", c);
    else out += static_cast<char>(c);
  }
  return out + "\"";
}
}  // namespace

std::string hotspots_text(const std::vector<Hotspot>& hotspots, float width, float height) {
  std::string out = std::format("{{\"width\": {}, \"height\": {}, \"hotspots\": [", hotspot_number(width),
                                hotspot_number(height));
  for (size_t i = 0; i < hotspots.size(); ++i) {
    const Hotspot& h = hotspots[i];
    out += std::format("\n  {{\"text\": {}, \"tooltip\": {}, \"kind\": {}, \"x\": {}, \"y\": {}, \"width\": {}, \"height\": {}}}",
                       quote(h.text), quote(h.tooltip), quote(h.kind), hotspot_number(h.x), hotspot_number(h.y),
                       hotspot_number(h.width), hotspot_number(h.height));
    // The comma goes between entries only, since JSON allows none after the last.
    if (i + 1 < hotspots.size()) out += ",";
  }
  out += "\n]}\n";
  return out;
}

std::expected<void, std::string> write_hotspots_file(const std::string& path, const std::vector<Hotspot>& hotspots,
                                                     float width, float height) {
  std::string text = hotspots_text(hotspots, width, height);
  GError* error = nullptr;
  // GLib replaces the file through a temporary one, so a failed write leaves an existing file as
  // it was. The error's message is copied before the error is freed.
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
    std::string message = error->message;
    g_error_free(error);
    return std::unexpected(message);
  }
  return {};
}

}  // namespace tw
