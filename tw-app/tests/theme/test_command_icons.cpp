#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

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

TEST(CommandIcons, OverlayFollowsThePictures) {
    gtk_init();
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
    gtk_widget_get_size_request(clip, &w, &h);
    EXPECT_EQ(w, 8);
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

}  // namespace
}  // namespace tw
