// Palette, higher contrast and text size changes reach the pixels and the computed sizes of a
// dialog drawn by the skin.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/theme/skin.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GTK starts before the tests run, because SetUpTestSuite asks for the default display to
    // build the skin.
    gtk_init();
    return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// A picture as bytes in the order r, g, b, alpha, with rows following each other without padding.
// A failed grab leaves it empty with width 0, and at() checks no bounds, so callers test the width
// before they read a pixel.
struct Pixels {
    int width = 0, height = 0;
    std::vector<guchar> data;
    // r, g, b of a pixel
    std::array<int, 3> at(int x, int y) const {
        // Four bytes per pixel: in a picture 100 wide, at(6, 2) starts at byte (2 * 100 + 6) * 4 =
        // 824. Casting y first makes the whole product a size_t.
        const std::size_t i = (std::size_t(y) * width + x) * 4;
        return {data[i], data[i + 1], data[i + 2]};
    }
};

// Draws the widget into a texture and copies it to memory. A failure is recorded here and an empty
// Pixels returned, so a test that drops the result still fails. The name matters only for the PNG
// file kept on request.
Pixels grab(GtkWidget* widget, const std::string& name) {
    Pixels p;
    auto texture = render_widget_to_texture(widget);
    EXPECT_TRUE(texture) << (texture ? "" : texture.error());
    if (!texture) return p;
    auto owned = adopt(*texture);
    p.width = gdk_texture_get_width(owned.get());
    p.height = gdk_texture_get_height(owned.get());
    p.data.resize(std::size_t(p.width) * p.height * 4);
    GdkTextureDownloader* down = gdk_texture_downloader_new(owned.get());
    // Asking for this format fixes the byte order that at() relies on; the downloader's default
    // depends on the machine's byte order.
    gdk_texture_downloader_set_format(down, GDK_MEMORY_R8G8B8A8);
    gdk_texture_downloader_download_into(down, p.data.data(), std::size_t(p.width) * 4);
    gdk_texture_downloader_free(down);
    // With this variable set, each picture is also written to that folder for a look by eye. The
    // result of the save is not checked, so a missing folder does not fail a test.
    if (const char* dir = std::getenv("TW_KEEP_PNG_DIR")) {
        gdk_texture_save_to_png(owned.get(), (std::string(dir) + "/" + name + ".png").c_str());
    }
    return p;
}

// One skin serves the whole suite, while each test gets its own parent window and open dialog.
// Changes to the skin therefore outlive a test unless they are undone, which TearDown does for
// dark, contrast and text size.
class SkinRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The Ref sits on the heap and is not deleted, so the skin and its providers stay until
        // the process ends.
        skin_ = new Ref<TwSkin>(Skin::with_providers(gdk_display_get_default()));
    }
    static Skin& skin() { return Skin::of(skin_->get()); }

    void SetUp() override {
        parent_ = GTK_WINDOW(gtk_window_new());
        gtk_widget_add_css_class(GTK_WIDGET(parent_), "tw");
        gtk_window_set_default_size(parent_, 900, 700);
        gtk_window_present(parent_);
        dialog_ = Dialog::create(parent_, "Delete 3 items?",
                                 "They will be moved to the recycle bin. You can restore them from there.");
        Dialog& d = Dialog::of(dialog_);
        entry_ = dialog_text_entry(dialog_, "Name:", "Quarterly report.odt");
        dialog_message_label(dialog_, "A note about what happens next.", "dialog-note");
        d.append_body(GTK_WIDGET(new_check_button("Do this for all items")));
        d.add_cancel_button();
        d.add_response("Delete", DialogButtonStyle::Danger);
        d.add_response("Keep", DialogButtonStyle::Accent);
        d.present();
        // Mapped only means that the entry is about to be shown. The settle() after it gives
        // layout and drawing time to finish before sizes or pixels are read.
        wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(entry_)); });
        settle();
    }
    void TearDown() override {
        Dialog::of(dialog_).close();
        gtk_window_destroy(parent_);
        // Step 2 is the default text size. The accent is not reset here, so a test that changes it
        // has to set Accent::Windows again itself.
        skin().set_dark(false);
        skin().set_high_contrast(false);
        skin().change_text_size_step(TextSize(2));
        settle();
    }
    // Runs the main loop for 150 ms without blocking. Setters of the skin take effect on widgets
    // in later frames, so call this between a change and the grab or size that should show it.
    void settle() {
        const gint64 end = g_get_monotonic_time() + 150 * 1000;
        while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    }
    // A point on the dialog's content background, left of the title.
    std::array<int, 3> content_pixel(const Pixels& p) { return p.at(6, p.height / 3); }
    // Counted from the bottom edge, so the point stays in the footer when the dialog grows: in a
    // picture 300 high it reads y = 285, while the content point reads y = 100.
    std::array<int, 3> footer_pixel(const Pixels& p) { return p.at(40, p.height - 15); }

    static Ref<TwSkin>* skin_;
    GtkWindow* parent_ = nullptr;
    TwDialog* dialog_ = nullptr;
    GtkEntry* entry_ = nullptr;
};
Ref<TwSkin>* SkinRender::skin_ = nullptr;

TEST_F(SkinRender, PaletteReachesThePixels) {
    const Pixels light = grab(GTK_WIDGET(dialog_), "dialog-light");
    ASSERT_GT(light.width, 0);
    EXPECT_EQ(content_pixel(light), (std::array<int, 3>{0xff, 0xff, 0xff}));  // tw_bg
    EXPECT_EQ(footer_pixel(light), (std::array<int, 3>{0xf9, 0xf9, 0xf9}));   // tw_chrome
    skin().set_dark(true);
    settle();
    const Pixels dark = grab(GTK_WIDGET(dialog_), "dialog-dark");
    EXPECT_EQ(content_pixel(dark), (std::array<int, 3>{0x19, 0x19, 0x19}));
    EXPECT_EQ(footer_pixel(dark), (std::array<int, 3>{0x28, 0x28, 0x28}));
    skin().set_accent(Accent::Green);
    settle();
    // No colour is compared for this one; the grab checks that drawing succeeds and can leave a
    // PNG.
    grab(GTK_WIDGET(dialog_), "dialog-dark-green");
    skin().set_accent(Accent::Windows);
}

TEST_F(SkinRender, HigherContrastChangesTheDrawing) {
    const Pixels normal = grab(GTK_WIDGET(dialog_), "dialog-normal");
    skin().set_high_contrast(true);
    settle();
    const Pixels high = grab(GTK_WIDGET(dialog_), "dialog-high-contrast");
    // Pictures of different sizes would be unequal anyway. Asserting equal sizes first makes the
    // next check speak about the drawing and not about a changed layout.
    ASSERT_EQ(normal.data.size(), high.data.size());
    EXPECT_NE(normal.data, high.data);
    EXPECT_EQ(content_pixel(high), (std::array<int, 3>{0xff, 0xff, 0xff}));  // the palette stays
}

TEST_F(SkinRender, TextSizeReachesComputedSizes) {
    DialogFrame& frame = Dialog::of(dialog_).frame_state();
    // The sizes at 100 % must be taken before the step changes, since the same widgets are
    // measured again afterwards.
    const int title_100 = gtk_widget_get_height(GTK_WIDGET(frame.title_label()));
    const int entry_100 = gtk_widget_get_height(GTK_WIDGET(entry_));
    const Pixels at100 = grab(GTK_WIDGET(dialog_), "dialog-100");
    skin().change_text_size_step(TextSize(5));  // 150 %
    settle();
    // An open window keeps the size it has. A default height of -1 lets it take the height that
    // the larger text needs, which the last check compares.
    gtk_window_set_default_size(GTK_WINDOW(dialog_), 510, -1);
    settle();
    const int title_150 = gtk_widget_get_height(GTK_WIDGET(frame.title_label()));
    const int entry_150 = gtk_widget_get_height(GTK_WIDGET(entry_));
    const Pixels at150 = grab(GTK_WIDGET(dialog_), "dialog-150");
    // A 20 px title becomes 30 px; its line grows by about half.
    EXPECT_GE(title_150 * 10, title_100 * 13) << title_100 << " -> " << title_150;
    // Entries: min-height max(ceil(24 s + 8), 33) = 44 at 150 %.
    EXPECT_GE(entry_150, 44);
    // At 100 % the same formula gives max(32, 33) = 33. An entry that already had 44 here would
    // make the check above pass without any scaling.
    EXPECT_LT(entry_100, 44);
    EXPECT_GT(at150.height, at100.height);
}

// This box is opened next to the dialog of the fixture. TearDown knows only that dialog, so the
// test closes the box itself.
TEST_F(SkinRender, MessageBoxIsAsLargeAsItsContent) {
    TwDialog* box = Dialog::new_message_box(parent_, "Replace the file “notes.txt”?",
                                            "The destination already has a file with this name.",
                                            "tw-warning-32-color");
    Dialog& d = Dialog::of(box);
    d.add_response("Yes", DialogButtonStyle::Accent);
    d.add_response("No", DialogButtonStyle::Bordered);
    d.present();
    wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(box)); });
    settle();
    const Pixels pixels = grab(GTK_WIDGET(box), "message-box");
    EXPECT_GT(pixels.width, 0);
    EXPECT_LT(gtk_widget_get_width(GTK_WIDGET(box)), 510);  // its natural size, not the default
    GtkLabel* caption = d.frame_state().caption();
    ASSERT_NE(caption, nullptr);
    // The parent of the caption must keep a height of 32 even when one line of text needs less.
    EXPECT_GE(gtk_widget_get_height(gtk_widget_get_parent(GTK_WIDGET(caption))), 32);
    d.close();
}

// Returns a new box without spacing and with the classes added in the order given. Its reference
// is floating, so the container it is appended to becomes its owner.
GtkWidget* boxed(GtkOrientation o, std::initializer_list<const char*> classes) {
    GtkWidget* box = gtk_box_new(o, 0);
    for (const char* c : classes) gtk_widget_add_css_class(box, c);
    return box;
}

// Puts the window together by hand from plain GTK widgets that carry the skin's class names, so
// sizes and colours are checked without the program's real window. Renaming a class in the
// stylesheet has to be followed here.
TEST_F(SkinRender, MainSkinDrawsTheWindowParts) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* title = boxed(GTK_ORIENTATION_HORIZONTAL, {"tw-titlebar"});
    GtkWidget* tab = boxed(GTK_ORIENTATION_HORIZONTAL, {"tab", "active"});
    gtk_widget_set_valign(tab, GTK_ALIGN_END);
    gtk_box_append(GTK_BOX(tab), gtk_label_new("Documents"));
    gtk_box_append(GTK_BOX(title), tab);
    GtkWidget* drag = boxed(GTK_ORIENTATION_HORIZONTAL, {"title-drag"});
    // The drag area takes the spare width of the title bar, which leaves a bare stretch where the
    // title colour can be sampled.
    gtk_widget_set_hexpand(drag, true);
    gtk_box_append(GTK_BOX(title), drag);
    GtkWidget* captions = boxed(GTK_ORIENTATION_HORIZONTAL, {"caption-buttons"});
    for (const char* kind : {"minimize", "maximize", "close"}) {
        GtkWidget* b = gtk_button_new_from_icon_name("window-close-symbolic");
        gtk_widget_add_css_class(b, "caption");
        gtk_widget_add_css_class(b, kind);
        gtk_box_append(GTK_BOX(captions), b);
    }
    gtk_box_append(GTK_BOX(title), captions);
    gtk_box_append(GTK_BOX(column), title);
    GtkWidget* commands = boxed(GTK_ORIENTATION_HORIZONTAL, {"commandbar"});
    for (const char* label : {"New", "Cut", "Copy", "Paste"}) {
        GtkWidget* b = gtk_button_new_with_label(label);
        gtk_widget_add_css_class(b, "command");
        gtk_box_append(GTK_BOX(commands), b);
    }
    gtk_box_append(GTK_BOX(column), commands);
    GtkWidget* middle = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_vexpand(middle, true);
    GtkWidget* sidebar = boxed(GTK_ORIENTATION_VERTICAL, {"sidebar"});
    gtk_widget_set_size_request(sidebar, 200, -1);
    GtkWidget* places = gtk_list_box_new();
    gtk_widget_add_css_class(places, "places");
    for (const char* place : {"Home", "Desktop", "Downloads"}) {
        gtk_list_box_append(GTK_LIST_BOX(places), gtk_label_new(place));
    }
    gtk_box_append(GTK_BOX(sidebar), places);
    gtk_box_append(GTK_BOX(middle), sidebar);
    GtkWidget* files = gtk_label_new("");
    gtk_widget_set_hexpand(files, true);
    gtk_box_append(GTK_BOX(middle), files);
    gtk_box_append(GTK_BOX(column), middle);
    GtkWidget* status = boxed(GTK_ORIENTATION_HORIZONTAL, {"statusbar"});
    gtk_box_append(GTK_BOX(status), gtk_label_new("3 items"));
    gtk_box_append(GTK_BOX(column), status);
    gtk_window_set_child(window, column);
    gtk_window_set_default_size(window, 640, 360);
    gtk_window_present(window);
    wait_until([&] { return gtk_widget_get_mapped(status); });
    settle();

    // These are lower bounds, because the font in use can make a part taller than the skin's
    // minimum.
    EXPECT_GE(gtk_widget_get_height(title), 42);
    EXPECT_GE(gtk_widget_get_height(commands), 47);
    EXPECT_GE(gtk_widget_get_height(status), 29);
    EXPECT_GE(gtk_widget_get_width(gtk_widget_get_first_child(captions)), 46);
    const Pixels light = grab(GTK_WIDGET(window), "window-light");
    const int title_y = gtk_widget_get_height(title) / 2;
    graphene_point_t at;
    // Offsets inside a part, which gtk_widget_compute_point turns into window coordinates. For the
    // title bar only x is used, since y is the middle of the bar; the sidebar point lies half way
    // across its 200 px.
    const graphene_point_t corner = GRAPHENE_POINT_INIT(4, 4);
    const graphene_point_t inside = GRAPHENE_POINT_INIT(100, 150);
    ASSERT_TRUE(gtk_widget_compute_point(drag, GTK_WIDGET(window), &corner, &at));
    EXPECT_EQ(light.at(int(at.x), title_y), (std::array<int, 3>{0xf3, 0xf3, 0xf3}));  // tw_title
    ASSERT_TRUE(gtk_widget_compute_point(sidebar, GTK_WIDGET(window),
                                         &inside, &at));
    EXPECT_EQ(light.at(int(at.x), int(at.y)), (std::array<int, 3>{0xfa, 0xfa, 0xfa}));  // tw_sidebar
    skin().set_dark(true);
    settle();
    const Pixels dark = grab(GTK_WIDGET(window), "window-dark");
    // The point is worked out again, since `at` now holds the sidebar's and the layout may have
    // moved with the new palette.
    ASSERT_TRUE(gtk_widget_compute_point(drag, GTK_WIDGET(window), &corner, &at));
    EXPECT_EQ(dark.at(int(at.x), title_y), (std::array<int, 3>{0x20, 0x20, 0x20}));
    gtk_window_destroy(window);
}

// The sidebar and folder tree rows that a drop would go into are ringed, more strongly with
// higher contrast; their content and the other rows stay as they were.
TEST_F(SkinRender, HigherContrastRingsTheRowsADropWouldGoInto) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
    GtkWidget* middle = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Both rows come from the same list: Desktop at index 1 carries the drop class, and Downloads
    // at index 2 is the untouched row it is compared with at the same offset.
    struct Rows {
        GtkWidget* list;
        GtkWidget* marked;
        GtkWidget* plain;
    };
    std::vector<Rows> lists;
    for (const char* part : {"sidebar", "folder-tree"}) {
        GtkWidget* box = boxed(GTK_ORIENTATION_VERTICAL, {part});
        gtk_widget_set_size_request(box, 200, -1);
        GtkWidget* list = gtk_list_box_new();
        gtk_widget_add_css_class(list, "places");
        for (const char* place : {"Home", "Desktop", "Downloads"}) {
            GtkWidget* label = gtk_label_new(place);
            gtk_widget_set_size_request(label, -1, 31);
            gtk_list_box_append(GTK_LIST_BOX(list), label);
        }
        gtk_box_append(GTK_BOX(box), list);
        gtk_box_append(GTK_BOX(middle), box);
        // The list box wraps each label in a row of its own. The class belongs on that row, so it
        // is fetched by index after the append.
        GtkWidget* marked = GTK_WIDGET(gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 1));
        gtk_widget_add_css_class(marked, "file-drop-active");
        lists.push_back({list, marked, GTK_WIDGET(gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 2))});
    }
    gtk_window_set_child(window, middle);
    gtk_window_set_default_size(window, 500, 300);
    gtk_window_present(window);
    wait_until([&] { return gtk_widget_get_mapped(lists.back().plain); });
    // A point of a row in the window's picture; x counts from the row's content.
    const auto point = [&](GtkWidget* row, float x) {
        graphene_point_t at = GRAPHENE_POINT_INIT(0, 0);
        // Half the height keeps the sampled point away from the upper and lower edges of the ring.
        const graphene_point_t in_row = GRAPHENE_POINT_INIT(x, float(gtk_widget_get_height(row)) / 2);
        EXPECT_TRUE(gtk_widget_compute_point(row, GTK_WIDGET(window), &in_row, &at));
        return std::pair{int(at.x), int(at.y)};
    };
    const auto pixel = [&](const Pixels& p, GtkWidget* row, float x) {
        const auto [wx, wy] = point(row, x);
        return p.at(wx, wy);
    };
    // Contrast goes from off to on with the same widgets, so both pictures have the same rows.
    // TearDown turns it off again.
    for (const bool high : {false, true}) {
        skin().set_high_contrast(high);
        settle();
        const Pixels p = grab(GTK_WIDGET(window), high ? "drop-rows-high-contrast" : "drop-rows");
        ASSERT_GT(p.width, 0);
        for (std::size_t i = 0; i < lists.size(); ++i) {
            const Rows& rows = lists[i];
            // The row's edge lies in its padding, between the list's content and the row's; a
            // little into the row's content the ring is passed.
            const int content = point(rows.marked, 0).first, list_edge = point(rows.list, 0).first;
            ASSERT_LT(list_edge, content);
            bool ringed = false;
            // Offsets below 0 lie in the padding left of the row's content. With the content at 20
            // and the list's edge at 8, the loop compares offsets -12 to -1 of both rows, and one
            // differing pixel is enough.
            for (int x = list_edge; x < content; ++x)
                ringed = ringed || pixel(p, rows.marked, float(x - content)) != pixel(p, rows.plain, float(x - content));
            EXPECT_TRUE(ringed) << "list " << i << (high ? ", higher contrast" : "");
            // The rows hold different words, so they can be compared only where the background
            // shows: 6 px into the content, past the ring.
            EXPECT_EQ(pixel(p, rows.marked, 6), pixel(p, rows.plain, 6)) << "list " << i;
        }
    }
    gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
