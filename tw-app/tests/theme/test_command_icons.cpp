#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/theme/command_icons.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

TEST(CommandIcons, AccentGeometry) {
    EXPECT_EQ(accent_rect(0, 16), (std::optional<AccentRect>(AccentRect{4, 4, 11, 11})));
    EXPECT_EQ(accent_rect(134, 20), (std::optional<AccentRect>(AccentRect{2, 2, 18, 18})));
    EXPECT_EQ(accent_rect(12, 32), (std::optional<AccentRect>(AccentRect{14, 6, 32, 32})));
    EXPECT_EQ(accent_rect(55, 24), (std::optional<AccentRect>(AccentRect{4, 14, 19, 20})));
    EXPECT_EQ(accent_rect(1, 16), std::nullopt);
    for (int code : {0, 11, 12, 15, 29, 54, 55, 80, 121, 131, 134}) EXPECT_TRUE(accent_part(code)) << code;
}

bool g_hide_code_15 = false;
bool allowed(int code, int, const std::string&) { return !(g_hide_code_15 && code == 15); }

void other_icon_callback() {}

TEST(CommandIcons, OverlayFollowsThePictures) {
    gtk_init();
    // Another part of the program listed its callback before the first icon was built.
    add_icon_refresh_callback(other_icon_callback);
    set_accent_allowed(allowed);
    auto plain = Ref<GtkWidget>::sink(command_icon_widget(1, 16, "file:///home"));
    EXPECT_FALSE(GTK_IS_OVERLAY(plain.get()));  // no accent part: the plain image
    auto icon = Ref<GtkWidget>::sink(command_icon_widget(15, 16, "file:///home"));
    ASSERT_TRUE(GTK_IS_OVERLAY(icon.get()));
    GtkWidget* clip = gtk_widget_get_last_child(icon.get());
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(gtk_widget_has_css_class(clip, "accent-clip"));
    EXPECT_EQ(gtk_widget_get_margin_start(clip), 7);
    EXPECT_EQ(gtk_widget_get_margin_top(clip), 0);
    int w = 0, h = 0;
    gtk_widget_measure(clip, GTK_ORIENTATION_HORIZONTAL, -1, &w, nullptr, nullptr, nullptr);
    gtk_widget_measure(clip, GTK_ORIENTATION_VERTICAL, -1, &h, nullptr, nullptr, nullptr);
    EXPECT_EQ(w, 7 + 8);  // margin and the accent part
    EXPECT_EQ(h, 7);
    EXPECT_TRUE(gtk_widget_get_visible(clip));
    // A picture for the command appears: the callbacks hide the accent without a rebuild.
    g_hide_code_15 = true;
    run_icon_refresh_callbacks();
    EXPECT_FALSE(gtk_widget_get_visible(clip));
    g_hide_code_15 = false;
    run_icon_refresh_callbacks();
    EXPECT_TRUE(gtk_widget_get_visible(clip));
    set_accent_allowed(nullptr);
}

TEST(CommandIcons, TheClipCoversExactlyTheAccentRectangle) {
    gtk_init();
    struct Case {
        int code;
        int size;
    } cases[] = {{15, 16}, {0, 16}, {12, 32}, {55, 24}, {134, 20}};
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_window_set_child(window, row);
    std::vector<GtkWidget*> icons;
    for (const Case& c : cases) {
        icons.push_back(command_icon_widget(c.code, c.size, "file:///home"));
        gtk_box_append(GTK_BOX(row), icons.back());
    }
    gtk_window_present(window);
    const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (gtk_widget_get_width(icons.back()) == 0 && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, FALSE);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "code " << c.code << " at " << c.size);
        const AccentRect r = *accent_rect(c.code, c.size);
        GtkWidget* clip = gtk_widget_get_last_child(icons[i]);
        GtkWidget* glyph = gtk_widget_get_first_child(clip);
        EXPECT_EQ(gtk_widget_get_width(icons[i]), c.size);
        EXPECT_EQ(gtk_widget_get_width(clip), r.x1 - r.x0);
        EXPECT_EQ(gtk_widget_get_height(clip), r.y1 - r.y0);
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(clip, icons[i], &bounds));
        EXPECT_EQ(bounds.origin.x, r.x0);
        EXPECT_EQ(bounds.origin.y, r.y0);
        // The glyph inside lies where the plain glyph lies, so the accent matches it.
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
        ASSERT_TRUE(gtk_widget_compute_point(glyph, icons[i], &origin, &at));
        EXPECT_EQ(at.x, 0);
        EXPECT_EQ(at.y, 0);
        EXPECT_EQ(gtk_widget_get_width(glyph), c.size);
    }
    gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
