// The widget pattern every program widget follows: exact type name, CSS node name and a
// composite template from the embedded resources with its children bound.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/base/gobject.hpp"

// Two widget classes are checked against the type system and then as live objects: the dialog
// frame for its names and template children, the browser window by presenting it, rendering it to
// a PNG and reading the pixels back. The last test covers the refusal, asking for a render of a
// widget that was never realized. GTK is initialised first, because the tests create widgets.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace {

TEST(WidgetPattern, DialogFrameTypeCssNameAndTemplateChildren) {
  EXPECT_STREQ(g_type_name(TW_TYPE_DIALOG_FRAME), "TwDialogFrame");
  EXPECT_EQ(g_type_parent(TW_TYPE_DIALOG_FRAME), GTK_TYPE_WIDGET);
  // The CSS name is stored in the class, and taking a class reference initialises the class even
  // before a first instance exists.
  EXPECT_STREQ(gtk_widget_class_get_css_name(GTK_WIDGET_CLASS(g_type_class_ref(TW_TYPE_DIALOG_FRAME))),
               "tw-dialog-frame");

  // A new widget starts with a floating reference; sinking it makes the Ref the owner, as no
  // container takes the frame.
  auto frame = tw::Ref<TwDialogFrame>::sink(tw::dialog_frame_create());
  const tw::DialogFrameParts& parts = tw::dialog_frame_parts(frame.get());
  ASSERT_TRUE(GTK_IS_BOX(parts.column));
  ASSERT_TRUE(GTK_IS_LABEL(parts.title_label));
  ASSERT_TRUE(GTK_IS_LABEL(parts.message_label));
  ASSERT_TRUE(GTK_IS_IMAGE(parts.message_icon));
  ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(parts.scroller));
  ASSERT_TRUE(GTK_IS_BOX(parts.body));
  ASSERT_TRUE(GTK_IS_LABEL(parts.error_label));
  ASSERT_TRUE(GTK_IS_BOX(parts.actions));
  // The tree is the template's: the column is the frame's one child, the body sits in the scroller.
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(frame.get())), GTK_WIDGET(parts.column));
  EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(parts.body), GTK_WIDGET(parts.scroller)));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(frame.get()), "tw-dialog"));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(parts.error_label), "dialog-error"));
  // The error label is part of the template but starts hidden.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(parts.error_label)));
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(frame.get())),
            GTK_ACCESSIBLE_ROLE_DIALOG);
  gtk_widget_unparent(GTK_WIDGET(frame.get()));
}

TEST(WidgetPattern, BrowserWindowRendersToPng) {
  EXPECT_STREQ(g_type_name(TW_TYPE_BROWSER_WINDOW), "TwBrowserWindow");
  // A non-unique application does not claim its id on the session bus, so test runs side by side
  // do not become one instance.
  auto app = tw::Ref<GtkApplication>::adopt(
      gtk_application_new("io.orvalend.Tests.Foundation", G_APPLICATION_NON_UNIQUE));
  // Registering runs the application's startup, which has to come before windows are added to it.
  ASSERT_TRUE(g_application_register(G_APPLICATION(app.get()), nullptr, nullptr));
  TwBrowserWindow* window = tw::BrowserWindow::create(app.get());
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Tidewell");
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window), "tw"));
  ASSERT_TRUE(GTK_IS_BOX(tw::BrowserWindow::of(window).parts().content));

  GtkWidget* label = gtk_label_new("Render check");
  gtk_box_append(tw::BrowserWindow::of(window).parts().content, label);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
  gtk_window_present(GTK_WINDOW(window));
  // Presenting only asks for the window. Mapping and size come later from the main loop, and the
  // render below needs both.
  ASSERT_TRUE(tw::wait_until([&] { return gtk_widget_get_mapped(label) &&
                                          gtk_widget_get_width(GTK_WIDGET(window)) > 0; }));

  const std::string path = std::string(g_get_tmp_dir()) + "/window.png";
  auto written = tw::render_widget_to_png(GTK_WIDGET(window), path);
  ASSERT_TRUE(written) << written.error();

  GError* error = nullptr;
  auto texture = tw::Ref<GdkTexture>::adopt(gdk_texture_new_from_filename(path.c_str(), &error));
  ASSERT_TRUE(texture) << (error ? error->message : "");
  // The picture is as wide as the widget in its own units, with no scale factor applied.
  EXPECT_EQ(gdk_texture_get_width(texture.get()), gtk_widget_get_width(GTK_WIDGET(window)));
  // The window drew something: its pixels are not all one colour.
  const int w = gdk_texture_get_width(texture.get()), h = gdk_texture_get_height(texture.get());
  // Four bytes a pixel with no padding between rows: a 320 by 200 picture takes 256000 bytes.
  std::vector<guchar> pixels(size_t(w) * h * 4);
  gdk_texture_download(texture.get(), pixels.data(), size_t(w) * 4);
  bool varied = false;
  // Starts at byte 4, the second pixel, and compares each pixel with the first until one differs.
  for (size_t i = 4; i < pixels.size() && !varied; i += 4)
    varied = std::memcmp(&pixels[i], &pixels[0], 4) != 0;
  EXPECT_TRUE(varied);
  // Set TW_KEEP_PNG to a file path to get a second render there for viewing.
  if (const char* keep = std::getenv("TW_KEEP_PNG")) {
    auto kept = tw::render_widget_to_png(GTK_WIDGET(window), keep);
    EXPECT_TRUE(kept);
  }
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST(WidgetPattern, RenderRefusesUnrealizedWidget) {
  // The label is never put into a window, so it has no surface to be drawn from. The failure comes
  // back in the result.
  auto label = tw::Ref<GtkWidget>::sink(gtk_label_new("x"));
  auto result = tw::render_widget_to_png(label.get(), "/nonexistent/x.png");
  EXPECT_FALSE(result);
}

}  // namespace
