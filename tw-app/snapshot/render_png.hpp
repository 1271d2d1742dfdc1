// Renders a widget (or a whole window) to a PNG file: used by tests and by the screenshot
// scenes. The widget must be realized and mapped; pass GSK_RENDERER=cairo for stable pixels.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <string>

namespace tw {

// Draws `widget` at its current size through its own renderer and writes the PNG.
// Fails with a message when the widget has no size or no renderer yet.
std::expected<void, std::string> render_widget_to_png(GtkWidget* widget, const std::string& path);

// Same, but returns the texture (for pixel checks without a file).
std::expected<GdkTexture*, std::string> render_widget_to_texture(GtkWidget* widget);

// Iterates the default main context until `done` holds or `timeout_ms` passes. The default is
// generous: a met condition returns at once, and a loaded machine (every test program at once)
// can hold a program back for several seconds.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 20000);

}  // namespace tw
