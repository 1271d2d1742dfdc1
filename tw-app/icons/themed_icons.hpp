// The desktop's themed icons as ready pictures, made once per name, pixel size and scale:
// drawn at their own size in the surface's pixel format, so that a list redrawing hundreds of
// them per frame neither scales nor converts them again. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

// The theme's icon of that name drawn at `pixels` x `scale`, or none for symbolic icons (they
// take their colour from the widget) and for names the theme cannot draw. Forgotten when the
// icon theme changes.
[[nodiscard]] Ref<GdkTexture> themed_icon_texture(GtkWidget* widget, std::string_view name, int pixels, int scale);
// Decodes the program's own colour pictures of places, devices and file types at `pixels` (scale
// 1) on the calling thread, for themed_icon_texture to take once the theme resolves a name to one
// of them: the first window's sidebar then decodes none of them on the main thread. Any thread.
void prepare_own_icon_textures(int pixels);
// Called after the icon theme changed and the pictures were forgotten.
void on_themed_icons_changed(std::function<void()> listener);

// Registers the named icon for the image's display and direction and looks it up at every scale
// of the display's monitors at once, so that moving a window between monitors looks nothing up;
// the pictures load at their first draw. A change of the display's icon theme, of its monitors or
// of a monitor's scale looks every registered icon up again at the scales the display has then.
// Needs GTK initialised.
void themed_icon_paintable(GtkWidget* image, std::string_view name, int size);
// Shows the theme's icon of that name in the image at `size` pixels, drawn from the icon held
// above for the image's scale and direction (GtkImage's own lookup by name preloads on GTK's
// threads, where an icon can die while this thread takes it from the theme's cache). A change of
// the theme, of the scale or of the direction shows the icon held for it then.
void show_themed_icon(GtkImage* image, std::string_view name, int size);
// The same for a GIcon (an application's, a file type's), held under its string form.
void show_themed_gicon(GtkImage* image, GIcon* icon, int size);
[[nodiscard]] GtkWidget* new_themed_image(std::string_view name, int size);
// The name (or GIcon string) the image shows through show_themed_icon, or null once it shows
// anything else.
[[nodiscard]] const char* themed_image_icon_name(GtkImage* image);
// The icons held for a display (by its name) under (name, size, right to left), by ascending
// scale; a scale the display no longer has keeps what it was given.
[[nodiscard]] std::vector<Ref<GtkIconPaintable>> held_themed_paintables(GdkDisplay* display, std::string_view name,
                                                                        int size, bool right_to_left);
// The integer scales of the display's monitors and 1, ascending, each once.
[[nodiscard]] std::vector<int> display_scale_factors(GdkDisplay* display);
// Looks every icon registered for the display up again; nothing for a display without any.
void refresh_icon_paintables(GdkDisplay* display);
// Refreshes the display's icons whenever the monitor's scale changes.
void watch_monitor_scale(GdkDisplay* display, GdkMonitor* monitor);

}  // namespace tw
