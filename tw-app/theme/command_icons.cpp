/*
 * Builds command icons as an overlay: the plain glyph below and, above it, a second copy of the
 * glyph seen through a clip that covers the accent rectangle. The rectangle comes from a table on
 * a 16 x 16 grid, scaled to the drawn size. A per-thread registry keeps a weak reference to each
 * clip with the data needed to ask again whether its accent may show. Running the refresh
 * callbacks leads back to that registry, because building the first accented icon registers the
 * refresh function.
 */
#include "tw-app/theme/command_icons.hpp"

#include "tw-app/theme/accent_clip.hpp"
#include "tw-core/base/gobject.hpp"

#include <cmath>
#include <format>
#include <memory>
#include <vector>

namespace tw {

namespace {

struct Part {
    int code;
    AccentRect rect;
};
// The right and bottom values are exclusive edges: {4, 4, 11, 11} is 7 wide and 7 high. Codes not
// listed have no accent part.
constexpr Part kParts[] = {
    {0, {4, 4, 11, 11}},   {11, {2, 4, 14, 12}}, {12, {7, 3, 16, 16}},  {15, {7, 0, 15, 7}},
    {29, {9, 0, 16, 14}},  {54, {5, 0, 15, 12}}, {55, {0, 10, 15, 16}}, {80, {10, 0, 13, 14}},
    {121, {3, 0, 12, 16}}, {131, {4, 0, 15, 11}}, {134, {0, 0, 16, 16}},
};

// The application installs the glyph images' own factory at start-up; this one serves code run
// before it. Looked up here, without preloading: GtkImage's lookup by name preloads on GTK's
// threads, where an icon can die while this thread takes it from the theme's cache.
GtkWidget* default_glyph(int code, int pixel_size) {
    const std::string name = std::format("tw-glyph-{}-symbolic", code);
    GtkWidget* image = gtk_image_new();
    if (GdkDisplay* display = gdk_display_get_default()) {
        // The lookup returns a reference of our own, which adopt() takes over; the image holds its
        // own. Without a display the image stays empty but still gets its pixel size.
        Ref<GtkIconPaintable> icon = adopt(gtk_icon_theme_lookup_icon(
            gtk_icon_theme_get_for_display(display), name.c_str(), nullptr, pixel_size, 1, GTK_TEXT_DIR_NONE,
            GtkIconLookupFlags(0)));
        gtk_image_set_from_paintable(GTK_IMAGE(image), GDK_PAINTABLE(icon.get()));
    }
    gtk_image_set_pixel_size(GTK_IMAGE(image), pixel_size);
    return image;
}

bool default_allowed(int, int, const std::string&) { return true; }

// These two hooks are shared by the whole process, while the registry and the callback list below
// are per thread.
GlyphImageFactory g_factory = default_glyph;
AccentAllowed g_allowed = default_allowed;

struct Entry {
    // Refers to the clip, not to the overlay around it. It lives on the heap because a GWeakRef
    // must stay at its address, while entries move when the vector grows or is compacted.
    std::unique_ptr<GWeakRef, void (*)(GWeakRef*)> overlay;
    int pixel_size;
    int code;
    std::string location;
};

std::vector<Entry>& registry() {
    static thread_local std::vector<Entry> entries;
    return entries;
}

std::vector<void (*)()>& refresh_callbacks() {
    static thread_local std::vector<void (*)()> callbacks;
    return callbacks;
}

}  // namespace

std::optional<AccentRect> accent_part(int code) {
    for (const Part& p : kParts) {
        if (p.code == code) return p.rect;
    }
    return std::nullopt;
}

std::optional<AccentRect> accent_rect(int code, int a) {
    const std::optional<AccentRect> part = accent_part(code);
    if (!part) return std::nullopt;
    // From 17 to 24 pixels the rectangle is computed for a 16-pixel glyph and centred by half the
    // difference. At 20, the margin is 2 and grid column 4 lands on 6; at 32 there is no margin
    // and column 4 lands on 8. Halves round away from zero: at 19, column 4 gives 5.5 and so 6.
    const int g = (a >= 17 && a <= 24) ? 16 : a;
    const double e = (a - g) / 2.0;
    auto px = [&](int c) { return static_cast<int>(std::round(c * g / 16.0 + e)); };
    return AccentRect{px(part->x0), px(part->y0), px(part->x1), px(part->y1)};
}

void set_glyph_image_factory(GlyphImageFactory factory) {
    g_factory = factory != nullptr ? factory : default_glyph;
}
void set_accent_allowed(AccentAllowed allowed) {
    g_allowed = allowed != nullptr ? allowed : default_allowed;
}

GtkWidget* command_icon_widget(int code, int pixel_size, const std::string& location) {
    GtkWidget* plain = g_factory(code, pixel_size);
    gtk_widget_set_halign(plain, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(plain, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(plain, "glyph");
    return with_command_accent(plain, code, pixel_size, location);
}

GtkWidget* with_command_accent(GtkWidget* plain, int code, int pixel_size, const std::string& location) {
    const std::optional<AccentRect> r = accent_rect(code, pixel_size);
    if (!r) return plain;

    GtkWidget* overlay = gtk_overlay_new();
    g_object_set(overlay, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    gtk_widget_set_halign(overlay, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(overlay, GTK_ALIGN_CENTER);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), plain);

    // The accent copy, shifted so that only the accent rectangle shows.
    GtkWidget* glyph = g_factory(code, pixel_size);
    gtk_widget_add_css_class(glyph, "glyph-accent");
    GtkWidget* clip = GTK_WIDGET(AccentClip::create(glyph, r->x0, r->y0, r->x1 - r->x0, r->y1 - r->y0));
    gtk_widget_add_css_class(clip, "accent-clip");
    // Start alignment plus margins puts the clip at the rectangle's corner, and the clip shifts
    // its child back by the same amount, so the copy lies exactly over the plain glyph. For code
    // 54 at 16 pixels the clip sits at (5, 0), is 10 x 12, and moves its child by -5 horizontally.
    gtk_widget_set_halign(clip, GTK_ALIGN_START);
    gtk_widget_set_valign(clip, GTK_ALIGN_START);
    gtk_widget_set_margin_start(clip, r->x0);
    gtk_widget_set_margin_top(clip, r->y0);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), clip);
    gtk_overlay_set_clip_overlay(GTK_OVERLAY(overlay), clip, true);
    gtk_widget_set_visible(clip, g_allowed(code, pixel_size, location));

    auto* weak = new GWeakRef;
    g_weak_ref_init(weak, clip);
    add_icon_refresh_callback(refresh_command_icons);  // once: it skips what is listed
    registry().push_back({{weak, +[](GWeakRef* w) {
                               g_weak_ref_clear(w);
                               delete w;
                           }},
                          pixel_size, code, location});
    return overlay;
}

// Asks the current hook again for each clip still alive and drops the entries of dead ones. The
// hook must not build accented icons itself, as that would grow the registry while it is being
// walked.
void refresh_command_icons() {
    std::erase_if(registry(), [](Entry& entry) {
        // g_weak_ref_get returns a strong reference, which keeps the clip alive during the call
        // and has to be released afterwards.
        auto* clip = static_cast<GtkWidget*>(g_weak_ref_get(entry.overlay.get()));
        if (clip == nullptr) return true;
        gtk_widget_set_visible(clip, g_allowed(entry.code, entry.pixel_size, entry.location));
        g_object_unref(clip);
        return false;
    });
}

void add_icon_refresh_callback(void (*callback)()) {
    for (auto* c : refresh_callbacks()) {
        if (c == callback) return;
    }
    refresh_callbacks().push_back(callback);
}

void run_icon_refresh_callbacks() {
    // Walks a copy, so a callback may register another one without disturbing the loop; the new
    // one runs from the next round on.
    for (auto* c : std::vector<void (*)()>(refresh_callbacks())) c();
}

}  // namespace tw
