// The glyph image is a GtkImage without a baseline: it measures, looks and recolours exactly as a
// GtkImage showing the same icon does.
#include "tw-app/icons/glyph_widget.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

using test::spin_for;

// GTK has to be initialised before any widget can be created, so the display is opened once for
// the whole suite instead of in each test body.
class GlyphWidget : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()); }
};

// Turns the main loop until done() holds or five seconds pass. A timeout is not reported: the
// caller's own expectations afterwards have to show that the state was not reached. The FALSE
// keeps a quiet loop from blocking past the deadline.
void spin_until(const std::function<bool()>& done) {
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

// The defaulted comparison takes in the baselines too, so two results can be compared whole only
// where the baselines should match as well.
struct Sizes {
  int minimum = 0, natural = 0, minimum_baseline = 0, natural_baseline = 0;
  friend bool operator==(const Sizes&, const Sizes&) = default;
};

// The -1 leaves the other orientation unconstrained, so both widgets answer for the same open
// question.
Sizes measured(GtkWidget* widget, GtkOrientation orientation) {
  Sizes s;
  gtk_widget_measure(widget, orientation, -1, &s.minimum, &s.natural, &s.minimum_baseline, &s.natural_baseline);
  return s;
}

std::vector<guchar> pixels(GtkWidget* widget) { return test::widget_pixels(widget); }

// Each state is shown by a glyph image and by a GtkImage side by side in one window; both must
// measure alike (the glyph without a baseline) and draw the same pixels, in each colour.
TEST_F(GlyphWidget, MeasuresAndDrawsAsAGtkImageShowingTheSameIcon) {
  GtkWidget* made = new_glyph_image(kIconDismiss, 16);
  EXPECT_TRUE(TW_IS_GLYPH_IMAGE(made));
  EXPECT_TRUE(GTK_IS_IMAGE(made));
  EXPECT_STREQ(gtk_widget_get_css_name(made), "image");
  EXPECT_TRUE(gtk_widget_has_css_class(made, "glyph"));
  // The new widget has a floating reference and no parent. Sinking it makes the test the owner,
  // and the unref then frees it.
  g_object_ref_sink(made);
  g_object_unref(made);

  Ref<GtkCssProvider> css = adopt(gtk_css_provider_new());
  // The colours hang on a class of the box, so one class change recolours both images. The rules
  // name the CSS node "image", which the glyph shares with GtkImage.
  gtk_css_provider_load_from_string(css.get(), "box.red image { color: #d01010; } box.blue image { color: #1030e0; }"
                                               "box image.large { -gtk-icon-size: 24px; }");
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  Ref<GdkTexture> picture;
  {
    // 10 x 10 pixels of 4 bytes make 400 bytes, with a stride of 10 * 4 = 40. g_bytes_new copies
    // the vector and the texture takes its own reference to the bytes, so both can go at the end
    // of this block.
    std::vector<guchar> data(10 * 10 * 4, 0x80);
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    picture = adopt(gdk_memory_texture_new(10, 10, GDK_MEMORY_R8G8B8A8, bytes, 40));
    g_bytes_unref(bytes);
  }
  struct Case {
    const char* what;
    const char* icon;  // nullptr: the picture, "": nothing
    // With -1 the stylesheet's -gtk-icon-size decides, which makes the "large" case 24.
    int pixel_size;
    const char* css_class;
  };
  const Case cases[] = {
      {"a glyph at 16", "window-close-symbolic", 16, nullptr},
      {"another glyph at 12", "go-next-symbolic", 12, nullptr},
      {"a glyph at 20", "edit-find-symbolic", 20, nullptr},
      {"the stylesheet's size", "window-close-symbolic", -1, "large"},
      {"a picture at 16", nullptr, 16, nullptr},
      {"nothing shown", "", 16, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Aligned to the start, the box is not stretched to the window's size, and neither are the
    // images in it.
    gtk_widget_set_valign(box, GTK_ALIGN_START);
    gtk_widget_set_halign(box, GTK_ALIGN_START);
    gtk_window_set_child(GTK_WINDOW(window), box);
    // Index 0 is the glyph and index 1 the GtkImage it is held against, in every comparison below.
    GtkWidget* images[] = {glyph_image_new(), gtk_image_new()};
    for (GtkWidget* image : images) {
      if (c.icon == nullptr) {
        gtk_image_set_from_paintable(GTK_IMAGE(image), GDK_PAINTABLE(picture.get()));
      } else if (*c.icon != '\0') {
        gtk_image_set_from_icon_name(GTK_IMAGE(image), c.icon);
      }
      gtk_image_set_pixel_size(GTK_IMAGE(image), c.pixel_size);
      if (c.css_class != nullptr) gtk_widget_add_css_class(image, c.css_class);
      gtk_widget_set_valign(image, GTK_ALIGN_CENTER);
      gtk_box_append(GTK_BOX(box), image);
    }
    gtk_window_present(GTK_WINDOW(window));
    // Sizes and pixels mean something only once the window is mapped and laid out, so both are
    // waited for.
    spin_until([&] { return gtk_widget_get_mapped(images[0]) && gtk_widget_get_width(images[1]) > 0; });

    EXPECT_EQ(measured(images[0], GTK_ORIENTATION_HORIZONTAL), measured(images[1], GTK_ORIENTATION_HORIZONTAL));
    // Height is compared field by field because the baselines may differ here: the glyph must
    // report -1, GTK's value for no baseline.
    const Sizes glyph = measured(images[0], GTK_ORIENTATION_VERTICAL);
    const Sizes image = measured(images[1], GTK_ORIENTATION_VERTICAL);
    EXPECT_EQ(glyph.minimum, image.minimum);
    EXPECT_EQ(glyph.natural, image.natural);
    EXPECT_GT(glyph.natural, 0);
    EXPECT_EQ(glyph.minimum_baseline, -1);
    EXPECT_EQ(glyph.natural_baseline, -1);
    EXPECT_EQ(gtk_widget_get_width(images[0]), gtk_widget_get_width(images[1]));
    EXPECT_EQ(gtk_widget_get_height(images[0]), gtk_widget_get_height(images[1]));

    // Slot 0 keeps the red drawing and slot 1 the blue one: the test for 'b' gives 0 for "red" and
    // 1 for "blue".
    std::vector<guchar> drawn[2];
    for (const char* colour : {"red", "blue"}) {
      gtk_widget_add_css_class(box, colour);
      spin_for(100);
      const std::vector<guchar> glyph_pixels = pixels(images[0]);
      // Only the case with the empty name may draw nothing. The null check comes first because the
      // picture case has no name to look into.
      EXPECT_EQ(glyph_pixels.empty(), c.icon != nullptr && *c.icon == '\0');
      EXPECT_TRUE(glyph_pixels == pixels(images[1])) << colour;
      drawn[colour[0] == 'b'] = glyph_pixels;
      gtk_widget_remove_css_class(box, colour);
    }
    // A symbolic glyph takes the colour of the theme; a picture keeps its own.
    if (c.icon != nullptr && *c.icon != '\0') {
      EXPECT_FALSE(drawn[0] == drawn[1]);
      // A new icon name is drawn at once.
      for (GtkWidget* image : images) gtk_image_set_from_icon_name(GTK_IMAGE(image), "go-previous-symbolic");
      // Both colour classes are off by now. Red is put back so that the drawing can be set against
      // drawn[0], also red, and a difference can come only from the new name.
      gtk_widget_add_css_class(box, "red");
      spin_for(100);
      const std::vector<guchar> renamed = pixels(images[0]);
      EXPECT_FALSE(renamed == drawn[0]);
      EXPECT_TRUE(renamed == pixels(images[1]));
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
  // The provider applies to the whole display, so left in place it would also style the widgets of
  // later tests.
  gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css.get()));
}

}  // namespace
}  // namespace tw
