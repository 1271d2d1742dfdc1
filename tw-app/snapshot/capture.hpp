// Pictures of a window's visible frame (no client-side shadow, open popovers drawn over it)
// and the hotspots file of the widgets that can be clicked or carry a text.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/snapshot/snapshot_request.hpp"

namespace tw {

struct FrameRect {
  float x = 0, y = 0, width = 0, height = 0;
};

struct PopoverOverlay {
  GtkWidget* popover;
  double x, y;
};

struct Hotspot {
  std::string text, tooltip, kind;
  float x, y, width, height;
};

std::optional<FrameRect> visible_frame(GtkWindow* window);
std::vector<PopoverOverlay> overlay_popovers(GtkWindow* window);
std::expected<void, SnapshotError> render_window_png(GtkWindow* window, const std::vector<PopoverOverlay>& overlays,
                                                     const FrameRect& frame, const std::string& path);
std::expected<void, SnapshotError> capture_window(GtkWindow* window, const std::string& path);
std::expected<void, SnapshotError> capture_main_window(GtkWindow* window, const std::string& png,
                                                       const std::optional<std::string>& hotspots);
std::vector<Hotspot> collect_hotspots(GtkWidget* root, const FrameRect& clip, double origin_x, double origin_y);
std::vector<Hotspot> hotspots_of_window(GtkWindow* window, const std::vector<PopoverOverlay>& overlays,
                                        double origin_x, double origin_y, float width, float height);
// The file's text for these hotspots and frame size.
std::string hotspots_text(const std::vector<Hotspot>& hotspots, float width, float height);
std::expected<void, std::string> write_hotspots_file(const std::string& path, const std::vector<Hotspot>& hotspots,
                                                     float width, float height);
// Rounded half away from zero and clamped to 32 bits; not-a-number is 0.
std::int32_t hotspot_number(double value);

}  // namespace tw
