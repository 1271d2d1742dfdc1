/*
 * Checks the accent part that is drawn over a command icon, from its rectangle down to its place
 * on the screen. accent_rect gives the expected rectangle, command_icon_widget builds an overlay
 * whose last child is the clip, and the tests compare the two. The clip widget is then tried alone
 * with extreme shifts, and the tint rules are read as text and parsed by GTK. Sizes and positions
 * exist only after layout, so those tests present a window and run the main loop first. The accent
 * filter is shared by the whole process, so the test that sets it also removes it.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/theme/accent_clip.hpp"
#include "tw-app/theme/command_icons.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

// An AccentRect is two corners, x0, y0, x1, y1, with the second one exclusive: {4, 4, 11, 11} is 7
// wide and 7 high. Code 1 has no accent part, which is an empty optional and not a rectangle of
// size 0.
TEST(CommandIcons, AccentGeometry) {
    EXPECT_EQ(accent_rect(0, 16), (std::optional<AccentRect>(AccentRect{4, 4, 11, 11})));
    EXPECT_EQ(accent_rect(134, 20), (std::optional<AccentRect>(AccentRect{2, 2, 18, 18})));
    EXPECT_EQ(accent_rect(12, 32), (std::optional<AccentRect>(AccentRect{14, 6, 32, 32})));
    EXPECT_EQ(accent_rect(55, 24), (std::optional<AccentRect>(AccentRect{4, 14, 19, 20})));
    EXPECT_EQ(accent_rect(1, 16), std::nullopt);
    for (int code : {0, 11, 12, 15, 29, 54, 55, 80, 121, 131, 134}) EXPECT_TRUE(accent_part(code)) << code;
}

// Read by allowed() at each call, so a test can change the answer between two refreshes while the
// same filter stays set.
bool g_hide_code_15 = false;
bool allowed(int code, int, const std::string&) { return !(g_hide_code_15 && code == 15); }

void other_icon_callback() {}

TEST(CommandIcons, OverlayFollowsThePictures) {
    gtk_init();
    // Another part of the program listed its callback before the first icon was built.
    add_icon_refresh_callback(other_icon_callback);
    set_accent_allowed(allowed);
    // This icon gets no parent to own it, so the test sinks the floating reference itself and Ref
    // drops it at the end of the scope.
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
    // gtk_widget_measure counts margins in, unlike gtk_widget_get_width. The accent of code 15
    // spans x 7 to 15 and y 0 to 7, so the width is 15 and the height stays 7.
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
        // No Ref here: the box takes the floating reference, and destroying the window lets go of
        // the whole tree.
        icons.push_back(command_icon_widget(c.code, c.size, "file:///home"));
        gtk_box_append(GTK_BOX(row), icons.back());
    }
    gtk_window_present(window);
    const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    // FALSE keeps the iteration from blocking, so the deadline is looked at even when no event
    // arrives.
    while (gtk_widget_get_width(icons.back()) == 0 && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, FALSE);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "code " << c.code << " at " << c.size);
        // Each code in the cases must have an accent part, since an empty optional may not be
        // dereferenced.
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
        // The clip lies at (x0, y0) and shifts its glyph by (-x0, -y0), so the two cancel out: for
        // code 15, 7 - 7 = 0. The glyph keeps the full icon size and is cut, not scaled.
        ASSERT_TRUE(gtk_widget_compute_point(glyph, icons[i], &origin, &at));
        EXPECT_EQ(at.x, 0);
        EXPECT_EQ(at.y, 0);
        EXPECT_EQ(gtk_widget_get_width(glyph), c.size);
    }
    gtk_window_destroy(window);
}


TEST(AccentClip, MeasuresItsSizeAndShiftsItsChildWhereTheShiftFits) {
    gtk_init();
    struct Case {
        // The shift is the negated corner, so the accepted range is lopsided: x = -32767 shifts by
        // 32767 and y = 32768 by -32768, the two ends of a signed 16-bit number. Each axis is
        // judged alone, so x = 40000 does not stop y = 2 from shifting.
        int x, y, width, height;
        int measured_w, measured_h;
        float child_x, child_y;
    } cases[] = {
        {3, 5, 10, 6, 10, 6, -3, -5},
        {0, 0, -5, 4, 0, 4, 0, 0},             // a negative size counts as 0
        {40000, 2, 8, 8, 8, 8, 0, -2},         // a shift past 16 bits leaves that axis unshifted
        {-32768, -40000, 8, 8, 8, 8, 0, 0},    // 32768 does not fit either; -(-40000) neither
        {-32767, 32768, 8, 8, 8, 8, 32767, -32768},
    };
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    GtkWidget* fixed = gtk_fixed_new();
    gtk_window_set_child(window, fixed);
    std::vector<std::pair<TwAccentClip*, GtkWidget*>> clips;
    for (const Case& c : cases) {
        GtkWidget* child = gtk_image_new_from_icon_name("image-missing");
        gtk_image_set_pixel_size(GTK_IMAGE(child), 20);
        TwAccentClip* clip = AccentClip::create(child, c.x, c.y, c.width, c.height);
        gtk_fixed_put(GTK_FIXED(fixed), GTK_WIDGET(clip), 0, 0);
        clips.emplace_back(clip, child);
        EXPECT_FALSE(gtk_widget_get_can_target(GTK_WIDGET(clip)));
        EXPECT_EQ(gtk_widget_get_overflow(GTK_WIDGET(clip)), GTK_OVERFLOW_HIDDEN);
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(clip)), GTK_ACCESSIBLE_ROLE_PRESENTATION);
    }
    gtk_window_present(window);
    const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (gtk_widget_get_width(clips.front().second) == 0 && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, FALSE);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "clip at " << c.x << "," << c.y);
        auto [clip, child] = clips[i];
        // Starting at -1 shows that a width of 0, expected for the negative size, was really
        // written.
        int w = -1, h = -1;
        gtk_widget_measure(GTK_WIDGET(clip), GTK_ORIENTATION_HORIZONTAL, -1, &w, nullptr, nullptr, nullptr);
        gtk_widget_measure(GTK_WIDGET(clip), GTK_ORIENTATION_VERTICAL, -1, &h, nullptr, nullptr, nullptr);
        EXPECT_EQ(w, c.measured_w);
        EXPECT_EQ(h, c.measured_h);
        EXPECT_EQ(gtk_widget_get_width(child), 20) << "the child keeps its own natural size";
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
        ASSERT_TRUE(gtk_widget_compute_point(child, GTK_WIDGET(clip), &origin, &at));
        EXPECT_EQ(at.x, c.child_x);
        EXPECT_EQ(at.y, c.child_y);
    }
    gtk_window_destroy(window);
}

TEST(AccentClip, TintRulesColourEveryTintButTemplatesAndPublic) {
    const std::string css = tint_stylesheet();
    EXPECT_TRUE(css.starts_with(".tinted.tint-home { color: #0078d4; }\n"));
    EXPECT_NE(css.find(".tinted.tint-tag-blue { color: #0078d4; }\n"), std::string::npos);
    EXPECT_EQ(std::count(css.begin(), css.end(), '\n'), 16);
    EXPECT_EQ(css.find("tint-templates"), std::string::npos);
    EXPECT_EQ(css.find("tint-public"), std::string::npos);
    // GTK reads every rule without a parse error.
    Ref<GtkCssProvider> provider = adopt(gtk_css_provider_new());
    int errors = 0;
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs. Such a
    // lambda cannot capture, so the counter travels as user data. GTK emits the signal while
    // loading, so the handler must be connected first.
    g_signal_connect(provider.get(), "parsing-error", G_CALLBACK(+[](GtkCssProvider*, GtkCssSection*, GError*, int* n) {
                         ++*n;
                     }), &errors);
    gtk_css_provider_load_from_string(provider.get(), css.c_str());
    EXPECT_EQ(errors, 0);
}

}  // namespace
}  // namespace tw
