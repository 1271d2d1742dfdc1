#pragma once
// Command icons whose glyph has a part drawn in the accent colour: the plain glyph with, on top,
// the same glyph clipped to the accent part. The accent part shows only while the icon really
// comes from the font glyph.

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace tw {

struct AccentRect {
    int x0, y0, x1, y1;
    friend bool operator==(const AccentRect&, const AccentRect&) = default;
};

// The accent part of an icon code on the 16 x 16 grid, or nothing.
std::optional<AccentRect> accent_part(int code);
// The accent part in pixels for an icon drawn at `pixel_size`.
std::optional<AccentRect> accent_rect(int code, int pixel_size);

// How glyph images are made, and whether an accent may show (false while the program's own
// colour icon or a user picture replaces the glyph); both belong to the icons code.
using GlyphImageFactory = GtkWidget* (*)(int code, int pixel_size);
using AccentAllowed = bool (*)(int code, int pixel_size, const std::string& location);
void set_glyph_image_factory(GlyphImageFactory factory);
void set_accent_allowed(AccentAllowed allowed);

GtkWidget* command_icon_widget(int code, int pixel_size, const std::string& location);
// The same over an image already made (a command's own): the image itself for a code without
// an accent part.
GtkWidget* with_command_accent(GtkWidget* plain, int code, int pixel_size, const std::string& location);
// Re-decides the accent of every icon built so far (run when the look of icons may change).
void refresh_command_icons();
// The per-thread list of callbacks run when the look of icons may have changed.
void add_icon_refresh_callback(void (*callback)());
void run_icon_refresh_callbacks();

}  // namespace tw
