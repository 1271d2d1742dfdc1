// The program's own icons: the bundle holds a drawing for every code that the icon theme finds
// and librsvg draws, and each code shows the user's glyph only when the glyph set has its name.
#include "tw-app/icons/app_icons.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/icons/user_icons.hpp"
#include "tw-core/tests/support/fresh_process.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

class AppIcons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()); }
  void TearDown() override {
    set_user_glyph_names({});
    ArtImage::set_high_contrast(false);
  }
};

std::string bundle_path(const char* name) {
  static const char* const kContexts[] = {"actions", "devices", "emblems", "mimetypes", "places", "status"};
  register_icon_bundle();
  for (const char* context : kContexts) {
    std::string path = std::string(kIconBundlePath) + "/scalable/" + context + "/" + name + ".svg";
    if (g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr)) return path;
  }
  return "";
}

// The skin puts the bundle's path on the theme at start-up, and the theme may have looked for
// icons before the bundle is registered: our icons must still be found afterwards.
TEST_F(AppIcons, IconsAreFoundWhenTheThemeLookedBeforeTheBundleWasRegistered) {
  const std::string probe = std::string(kIconBundlePath) + "/scalable/actions/tw-add-20-symbolic.svg";
  if (g_resources_get_info(probe.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr)) {
    // An earlier test registered the bundle: the order of the run must not decide, so the case
    // runs again alone in a fresh process of this program.
    ASSERT_FALSE(tw::testing::in_fresh_process("TW_ICONS_FRESH_PROCESS")) << "the bundle is registered before any test ran";
    tw::testing::run_alone_in_fresh_process("TW_ICONS_FRESH_PROCESS");
    return;
  }
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  gtk_icon_theme_add_resource_path(theme, kIconBundlePath);
  EXPECT_FALSE(gtk_icon_theme_has_icon(theme, "tw-add-20-symbolic"));
  add_builtin_icons_to_theme(gdk_display_get_default());
  EXPECT_TRUE(gtk_icon_theme_has_icon(theme, "tw-add-20-symbolic"));
}

// The application's start-up has GTK list the bundle's folder as "<folder>/" before its first
// read of the theme: that entry is the bundle's, and adding another would read every theme again.
TEST_F(AppIcons, TheFolderGtkListedAtStartUpIsNotAddedAgain) {
  register_icon_bundle();
  const std::string started = std::string(kIconBundlePath) + "/";
  const char* paths[] = {started.c_str(), nullptr};
  GtkIconTheme* shown = gtk_icon_theme_get_for_display(gdk_display_get_default());
  char** before = gtk_icon_theme_get_resource_path(shown);
  gtk_icon_theme_set_resource_path(shown, paths);
  add_builtin_icons_to_theme(gdk_display_get_default());
  char** after = gtk_icon_theme_get_resource_path(shown);
  EXPECT_EQ(after != nullptr ? g_strv_length(after) : 0u, 1u);
  EXPECT_TRUE(gtk_icon_theme_has_icon(shown, "tw-add-20-symbolic"));
  g_strfreev(after);
  gtk_icon_theme_set_resource_path(shown, before);
  g_strfreev(before);
}

// The check is remembered per theme: a theme whose paths were replaced since, dropping the
// bundle's folder, gets it back at the next ask, and then keeps it listed once.
TEST_F(AppIcons, ThemePathsReplacedAfterTheFirstAskGetTheBundleBack) {
  GdkDisplay* display = gdk_display_get_default();
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  add_builtin_icons_to_theme(display);
  add_builtin_icons_to_theme(display);
  char** before = gtk_icon_theme_get_resource_path(theme);
  const char* none[] = {nullptr};
  const char* other[] = {"/org/gtk/libgtk/icons", nullptr};
  const char* const* replaced[] = {none, other};
  for (const char* const* paths : replaced) {
    gtk_icon_theme_set_resource_path(theme, paths);
    ASSERT_FALSE(gtk_icon_theme_has_icon(theme, "tw-add-20-symbolic"));
    add_builtin_icons_to_theme(display);
    add_builtin_icons_to_theme(display);
    char** after = gtk_icon_theme_get_resource_path(theme);
    int listed = 0;
    for (char** p = after; p != nullptr && *p != nullptr; ++p) listed += std::string_view(*p) == kIconBundlePath ? 1 : 0;
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, "tw-add-20-symbolic"));
    g_strfreev(after);
  }
  gtk_icon_theme_set_resource_path(theme, before);
  g_strfreev(before);
}

TEST_F(AppIcons, EveryCodeHasADrawingThatTheThemeFindsAndThatDrawsSomething) {
  add_builtin_icons_to_theme(gdk_display_get_default());
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  std::set<std::string> names;
  for (int code = 0; code < kAppIconCount; ++code) {
    const char* name = AppIcon::name(code);
    names.insert(name);
    const std::string path = bundle_path(name);
    ASSERT_FALSE(path.empty()) << code << " " << name;
    EXPECT_TRUE(gtk_icon_theme_has_icon(theme, name)) << name;
    std::unique_ptr<GBytes, decltype(&g_bytes_unref)> svg(
        g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr), g_bytes_unref);
    const std::string text(static_cast<const char*>(g_bytes_get_data(svg.get(), nullptr)), g_bytes_get_size(svg.get()));
    // GTK recolours the fills of a symbolic icon, never its strokes.
    if (std::string_view(name).ends_with("-symbolic")) {
      EXPECT_EQ(text.find("stroke"), std::string::npos) << name;
    }

    GError* error = nullptr;
    Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new_from_resource_at_scale(path.c_str(), 32, 32, TRUE, &error));
    ASSERT_TRUE(pixbuf) << name << ": " << (error != nullptr ? error->message : "");
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    int covered = 0, clear = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf.get()); ++y)
      for (int x = 0; x < gdk_pixbuf_get_width(pixbuf.get()); ++x) {
        const guint8 alpha = pixels[y * stride + x * 4 + 3];
        covered += alpha > 128 ? 1 : 0;
        clear += alpha == 0 ? 1 : 0;
      }
    EXPECT_GT(covered, 8) << name << " draws next to nothing";
    EXPECT_GT(clear, 32 * 32 / 10) << name << " is a filled square";
  }
  EXPECT_EQ(names.size(), 144u);
  EXPECT_EQ(glyph_icon_codes().size(), 144u);
  EXPECT_EQ(glyph_code_count(), 95);
}

TEST_F(AppIcons, GlyphNamesAndDesignSizes) {
  EXPECT_EQ(glyph_key(0), "tw-win-add-20-symbolic");
  EXPECT_EQ(glyph_key_for_size(0, 16), "tw-win-add-20-box16-symbolic");
  EXPECT_EQ(glyph_key(8), "tw-win-rotate-left-20-symbolic") << "an alias has its own key";
  EXPECT_EQ(std::string(AppIcon::name(8)), "tw-arrow-counterclockwise-20-symbolic");
  EXPECT_EQ(Glyph::info(1), std::nullopt);
  EXPECT_EQ(Glyph::info(157), (GlyphInfo{"Repair", 0xE90F}));
  struct Case {
    int code, size, design;
  } cases[] = {
      {5, 16, 12},  {5, 20, 16},  {25, 16, 12}, {38, 12, 11}, {43, 14, 8},  {44, 16, 13}, {44, 20, 8},
      {37, 32, 8},  {40, 12, 12}, {45, 13, 11}, {61, 14, 10}, {61, 16, 16}, {103, 20, 20}, {119, 14, 10},
      {122, 15, 13}, {54, 16, 16}, {54, 20, 16}, {54, 24, 16}, {54, 25, 25}, {54, 12, 12}, {38, 6, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_design_size(c.code, c.size), c.design) << c.code << "@" << c.size;
}

TEST_F(AppIcons, ACodeShowsTheUsersGlyphOnlyWhenTheSetHoldsItsName) {
  struct Case {
    int code, size;
    const char* wanted;  // the glyph name asked for
    const char* own;     // the program's own icon
  } cases[] = {
      {0, 20, "tw-win-add-20-box20-symbolic", "tw-add-20-symbolic"},  // the larger add glyph
      {0, 16, "tw-win-add-20-symbolic", "tw-add-20-symbolic"},
      {61, 14, "tw-win-dismiss-20-box14-symbolic", "tw-dismiss-20-symbolic"},
      {44, 16, "tw-win-chevron-right-16-box16-symbolic", "tw-chevron-right-16-symbolic"},
      {54, 16, "tw-win-copy-20-symbolic", "tw-copy-20-symbolic"},
      {8, 16, "tw-win-rotate-left-20-symbolic", "tw-arrow-counterclockwise-20-symbolic"},
      {44, 32, "tw-win-chevron-right-16-symbolic", "tw-chevron-right-16-symbolic"},  // no sized name past 24
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_source(c.code, c.size), c.own) << "no glyph set";
  std::set<std::string> all;
  for (const Case& c : cases) all.insert(c.wanted);
  all.insert("tw-win-add-network-location-24-symbolic");
  set_user_glyph_names(all);
  for (const Case& c : cases) EXPECT_EQ(glyph_source(c.code, c.size), c.wanted) << c.code << "@" << c.size;
  EXPECT_EQ(glyph_source(1, 16), "tw-add-network-location-24-symbolic") << "a code without a glyph";
  set_user_glyph_names({"tw-win-copy-20-symbolic"});
  EXPECT_EQ(glyph_source(0, 20), "tw-add-20-symbolic") << "the names built before are not taken for present";
  EXPECT_EQ(glyph_source(54, 16), "tw-win-copy-20-symbolic");
}

TEST_F(AppIcons, AvailableGlyphsCountCodesByTheirSixteenPixelName) {
  EXPECT_EQ(count_available_glyphs(), 0);
  // Cancel is the glyph of 61 and 62; 1 has no glyph; 14 is an alias with its own key.
  set_user_glyph_names({glyph_key_for_size(61, 16), glyph_key_for_size(62, 16), glyph_key_for_size(1, 16),
                        glyph_key_for_size(14, 16), glyph_key(54)});
  EXPECT_EQ(count_available_glyphs(), 3);
  std::set<std::string> every;
  for (int code = 0; code < kAppIconCount; ++code) every.insert(glyph_key_for_size(code, 16));
  set_user_glyph_names(every);
  EXPECT_EQ(count_available_glyphs(), 95);
}

std::string shown_name(GtkWidget* image) {
  const char* name = themed_image_icon_name(GTK_IMAGE(image));
  return name != nullptr ? name : "";
}

TEST_F(AppIcons, GlyphImagesShowOurIconsAndFollowTheGlyphSet) {
  Ref<GtkWidget> cancel = adopt(g_object_ref_sink(new_glyph_image("Cancel", 14)));
  Ref<GtkWidget> star = adopt(g_object_ref_sink(new_glyph_image(134, 20)));
  Ref<GtkWidget> unknown = adopt(g_object_ref_sink(new_glyph_image("NoSuchGlyph", 16)));
  EXPECT_EQ(shown_name(cancel.get()), "tw-dismiss-20-symbolic");
  EXPECT_EQ(glyph_image_id(cancel.get()), "Cancel");
  EXPECT_EQ(shown_name(star.get()), "tw-star-20-symbolic");
  EXPECT_EQ(shown_name(unknown.get()), "image-missing-symbolic");
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(cancel.get())), 14);
  // The menus' radio dot and Open with draw these by name (a name without a code draws the
  // missing-image icon).
  for (const char* id : {"Unpin", "Laptop", "ViewAll", "Star", "RadioBullet", "OpenWith"})
    EXPECT_TRUE(glyph_id_code(id)) << id;

  set_user_glyph_names({"tw-win-dismiss-20-box14-symbolic", "tw-win-star-20-box20-symbolic"});
  refresh_registered_icon_images();
  EXPECT_EQ(shown_name(cancel.get()), "tw-win-dismiss-20-box14-symbolic");
  EXPECT_EQ(shown_name(star.get()), "tw-win-star-20-box20-symbolic");
  // An image that now shows something else is left alone.
  gtk_image_set_from_paintable(GTK_IMAGE(unknown.get()), nullptr);
  set_user_glyph_names({});
  refresh_registered_icon_images();
  EXPECT_EQ(shown_name(cancel.get()), "tw-dismiss-20-symbolic");
  EXPECT_EQ(shown_name(star.get()), "tw-star-20-symbolic");
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(unknown.get())), GTK_IMAGE_EMPTY);
}

// The codes named outside the command tables draw what their names say.
TEST_F(AppIcons, NamedIconCodesShowTheirIcons) {
  const struct {
    int code;
    const char* name;
  } cases[] = {{kIconArrowDown, "tw-arrow-down-20-symbolic"},     {kIconArrowSwap, "tw-arrow-swap-20-symbolic"},
               {kIconUndo, "tw-arrow-undo-20-symbolic"},          {kIconArrowUp, "tw-arrow-up-20-symbolic"},
               {kIconCheckmark, "tw-checkmark-20-symbolic"},      {kIconChevronDown, "tw-chevron-down-16-symbolic"},
               {kIconChevronUp, "tw-chevron-up-16-symbolic"},     {kIconDelete, "tw-delete-20-symbolic"},
               {kIconDismiss, "tw-dismiss-20-symbolic"},          {kIconDocumentPicture, "tw-document-48-color"},
               {kIconDocumentCopy, "tw-document-copy-20-symbolic"}, {kIconFolderPicture, "tw-file-folder-flat"},
               {kIconImagePicture, "tw-image-48-color"},          {kIconPause, "tw-pause-16-symbolic"},
               {kIconPlay, "tw-play-16-symbolic"},                {kIconShield, "tw-shield-lock-20-symbolic"}};
  for (const auto& c : cases) EXPECT_STREQ(AppIcon::name(c.code), c.name) << c.code;
}

// A shown icon is looked up once per display, size and direction for every monitor scale, and
// looked up again when the theme changes, at the display's scales of then.
TEST_F(AppIcons, ShownIconsAreHeldPerDisplayAndLookedUpAgainWhenTheThemeChanges) {
  GdkDisplay* display = gdk_display_get_default();
  Ref<GtkWidget> image = adopt(g_object_ref_sink(new_glyph_image(134, 20)));
  const auto held = held_themed_paintables(display, "tw-star-20-symbolic", 20, false);
  ASSERT_EQ(held.size(), 1u) << "one monitor scale under Xvfb";
  ASSERT_TRUE(held[0]);
  Ref<GFile> file = adopt(gtk_icon_paintable_get_file(held[0].get()));
  ASSERT_TRUE(file);
  GLibPtr<char> uri{g_file_get_uri(file.get())};
  EXPECT_TRUE(g_str_has_suffix(uri.get(), "/tw-star-20-symbolic.svg")) << uri.get() << ": our own drawing";
  EXPECT_TRUE(held_themed_paintables(display, "tw-star-20-symbolic", 20, true).empty());
  set_icon_image(GTK_IMAGE(image.get()), 134, 20);
  EXPECT_EQ(held_themed_paintables(display, "tw-star-20-symbolic", 20, false)[0].get(), held[0].get())
      << "drawn again from what is held";

  gtk_widget_set_direction(image.get(), GTK_TEXT_DIR_RTL);
  set_icon_image(GTK_IMAGE(image.get()), 134, 16);
  EXPECT_EQ(held_themed_paintables(display, "tw-star-20-symbolic", 16, true).size(), 1u);

  EXPECT_EQ(display_scale_factors(display), std::vector<int>{1});

  // A real change of the theme: its own lookups start afresh, and so do ours.
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  const Ref<GtkIconPaintable> before = held_themed_paintables(display, "tw-star-20-symbolic", 16, true)[0];
  GLibPtr<char> extra{g_dir_make_tmp("tw-icons-XXXXXX", nullptr)};
  gtk_icon_theme_add_search_path(theme, extra.get());
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  auto fresh = [&] {
    const auto now = held_themed_paintables(display, "tw-star-20-symbolic", 16, true);
    return now.size() == 1 && now[0].get() != before.get();
  };
  while (!fresh() && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  EXPECT_TRUE(fresh()) << "looked up again, not forgotten";
  const auto again = held_themed_paintables(display, "tw-star-20-symbolic", 20, false);
  ASSERT_EQ(again.size(), 1u);
  ASSERT_TRUE(again[0]);
  Ref<GFile> again_file = adopt(gtk_icon_paintable_get_file(again[0].get()));
  ASSERT_TRUE(again_file);
  GLibPtr<char> again_uri{g_file_get_uri(again_file.get())};
  EXPECT_TRUE(g_str_has_suffix(again_uri.get(), "/tw-star-20-symbolic.svg")) << again_uri.get();
  (void)::rmdir(extra.get());
}

std::shared_ptr<GBytes> square_png(int side) {
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side));
  gdk_pixbuf_fill(pixbuf.get(), 0x3070b0ff);
  gchar* data = nullptr;
  gsize length = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &data, &length, "png", nullptr, nullptr));
  return {g_bytes_new_take(data, length), g_bytes_unref};
}

// GTK's icon loader threads can finalize an icon that falls out of the theme's recently-used list
// while this thread takes it from the theme's cache, which does not own it (a crash). Held icons
// are therefore looked up without preloading: nothing reads a picture before it is drawn. The
// probe icon is a pipe, which a reading thread would hold open.
TEST_F(AppIcons, RegisteredIconsAreReadOnlyWhenDrawn) {
  GdkDisplay* display = gdk_display_get_default();
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  GLibPtr<char> folder{g_dir_make_tmp("tw-icon-pipe-XXXXXX", nullptr)};
  ASSERT_TRUE(folder);
  const std::string pipe = std::string(folder.get()) + "/tw-probe-pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  char** search_path = gtk_icon_theme_get_search_path(theme);
  gtk_icon_theme_add_search_path(theme, folder.get());
  ASSERT_TRUE(gtk_icon_theme_has_icon(theme, "tw-probe-pipe"));

  Ref<GtkWidget> image = adopt(g_object_ref_sink(gtk_image_new()));
  themed_icon_paintable(image.get(), "tw-probe-pipe", 48);
  ASSERT_EQ(held_themed_paintables(display, "tw-probe-pipe", 48, false).size(), 1u);
  // A writer opens without waiting only while somebody reads.
  int writer = -1;
  const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
  while (writer < 0 && g_get_monotonic_time() < end) {
    writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) g_usleep(5000);
  }
  EXPECT_LT(writer, 0) << "a thread read the icon before it was drawn";
  if (writer >= 0) {
    // Let the reader finish with a picture of its own.
    std::shared_ptr<GBytes> png = square_png(48);
    gsize length = 0;
    const void* data = g_bytes_get_data(png.get(), &length);
    EXPECT_EQ(::write(writer, data, length), static_cast<ssize_t>(length));
    ::close(writer);
  }
  gtk_icon_theme_set_search_path(theme, search_path);
  g_strfreev(search_path);
  ::unlink(pipe.c_str());
  ::rmdir(folder.get());
}

// An image shown by user-icon slot takes the set's picture (slots 34 and 35 always at 16
// pixels), falls back to our icon without one, and follows a new or dropped set.
TEST_F(AppIcons, SlotImagesShowTheUsersPictureOrOurIconAndFollowTheSet) {
  Ref<GtkWidget> folder = adopt(g_object_ref_sink(gtk_image_new()));
  Ref<GtkWidget> check = adopt(g_object_ref_sink(gtk_image_new()));
  Ref<GtkWidget> missing = adopt(g_object_ref_sink(gtk_image_new()));
  show_user_icon_slot(GTK_IMAGE(folder.get()), 0, kIconFolderPicture, 32);
  show_user_icon_slot(GTK_IMAGE(check.get()), 34, kIconCheckmark, 48);
  show_user_icon_slot(GTK_IMAGE(missing.get()), 5, kIconDocumentPicture, 32);
  EXPECT_EQ(shown_name(folder.get()), "tw-file-folder-flat") << "no set yet";

  UserIconSet set;
  set.slots[0] = {{square_png(32), 32}};
  set.slots[34] = {{square_png(16), 16}, {square_png(48), 48}};
  UserIconSet::install(set);
  const struct {
    GtkWidget* image;
    bool picture;
    int pixels;
  } cases[] = {{folder.get(), true, 32}, {check.get(), true, 16}, {missing.get(), false, 32}};
  for (const auto& c : cases) {
    EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(c.image)), GTK_IMAGE_PAINTABLE);
    EXPECT_EQ(themed_image_icon_name(GTK_IMAGE(c.image)) == nullptr, c.picture) << "the set's picture, else our icon";
    EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(c.image)), c.pixels);
  }
  GdkPaintable* shown = gtk_image_get_paintable(GTK_IMAGE(check.get()));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 16) << "the 16-pixel picture, not the larger one";
  EXPECT_EQ(shown_name(missing.get()), "tw-document-48-color");

  UserIconSet::install(std::nullopt);
  EXPECT_EQ(shown_name(folder.get()), "tw-file-folder-flat") << "our icon again once the set is dropped";
  EXPECT_NE(themed_image_icon_name(GTK_IMAGE(check.get())), nullptr);
}

std::vector<std::string> classes_of(GtkWidget* widget) {
  std::vector<std::string> out;
  char** classes = gtk_widget_get_css_classes(widget);
  for (char** c = classes; *c != nullptr; ++c) out.emplace_back(*c);
  g_strfreev(classes);
  return out;
}

TEST_F(AppIcons, ArtDrawsOurIconsColouredUnlessInHighContrast) {
  using Classes = std::vector<std::string>;
  struct Case {
    std::uint32_t art;
    const char* coloured;
    Classes coloured_classes;
    const char* contrast;
    Classes contrast_classes;
  } cases[] = {
      {art_code(ArtKind::TintedKnownFolder, 1, 23), "tw-downloads-20-color", {}, "tw-arrow-download-20-symbolic",
       {"tinted", "tint-downloads"}},
      {art_code(ArtKind::TintedHome, 0, 56), "tw-delete-20-symbolic", {"tinted", "tint-home"}, "tw-delete-20-symbolic",
       {"tinted", "tint-home"}},
      {art_code(ArtKind::NetworkTile, 0, 6), "tw-document-20-symbolic", {}, "tw-document-20-symbolic", {}},
      {art_code(ArtKind::NetworkTile, 0, 7), "tw-file-folder-flat", {}, "tw-file-folder-flat", {}},
      {art_code(ArtKind::NetworkTile, 0, 2), "tw-document-20-color", {}, "tw-document-20-symbolic",
       {"tinted", "tint-documents"}},
      {art_code(ArtKind::NetworkTile, 0, 10), "tw-server-20-symbolic", {"server"}, "tw-server-20-symbolic", {"server"}},
      {art_code(ArtKind::FileArt, 7), "tw-document-32-color", {}, "tw-document-32-color", {}},
      {art_code(ArtKind::FileArt, 10), "tw-code-24-color", {}, "tw-code-24-color", {}},
  };
  for (bool contrast : {false, true}) {
    ArtImage::set_high_contrast(contrast);
    for (const Case& c : cases) {
      Ref<TwArtImage> art = adopt(TW_ART_IMAGE(g_object_ref_sink(ArtImage::create())));
      ArtImage::set_art(art.get(), c.art, 32);
      EXPECT_EQ(std::string(ArtImage::icon_name(art.get())), contrast ? c.contrast : c.coloured) << c.art;
      EXPECT_EQ(classes_of(GTK_WIDGET(ArtImage::image(art.get()))), contrast ? c.contrast_classes : c.coloured_classes)
          << c.art << (contrast ? " in high contrast" : "");
    }
  }
  // A live image follows the switch.
  ArtImage::set_high_contrast(false);
  Ref<TwArtImage> live = adopt(TW_ART_IMAGE(g_object_ref_sink(ArtImage::create())));
  ArtImage::set_art(live.get(), art_code(ArtKind::TintedHome, 0, 87), 20);
  EXPECT_STREQ(ArtImage::icon_name(live.get()), "tw-home-20-color");
  ArtImage::set_high_contrast(true);
  EXPECT_STREQ(ArtImage::icon_name(live.get()), "tw-home-20-symbolic");
}

// The place pictures decoded on another thread before the window asks are the pictures the main
// thread draws itself: same size, same pixels, for one scale or two.
TEST_F(AppIcons, PicturesPreparedOnAWorkerMatchTheMainThreadsOwn) {
  register_icon_bundle();
  GtkWidget* widget = g_object_ref_sink(gtk_label_new(""));
  add_builtin_icons_to_theme(gtk_widget_get_display(widget));
  std::thread([] { prepare_own_icon_textures(16); }).join();
  for (const char* name : {"tw-home-20-color", "tw-downloads-20-color", "tw-file-folder-flat"}) {
    Ref<GdkTexture> prepared = themed_icon_texture(widget, name, 16, 1);
    // Taken once: the same picture at scale 2 is decoded here.
    Ref<GdkTexture> decoded = themed_icon_texture(widget, name, 8, 2);
    ASSERT_TRUE(prepared && decoded) << name;
    ASSERT_NE(prepared.get(), decoded.get()) << name;
    ASSERT_EQ(gdk_texture_get_width(prepared.get()), 16) << name;
    ASSERT_EQ(gdk_texture_get_height(prepared.get()), gdk_texture_get_height(decoded.get())) << name;
    EXPECT_EQ(gdk_texture_get_format(prepared.get()), gdk_texture_get_format(decoded.get())) << name;
    std::vector<guchar> a(16 * 16 * 4), b(16 * 16 * 4);
    gdk_texture_download(prepared.get(), a.data(), 16 * 4);
    gdk_texture_download(decoded.get(), b.data(), 16 * 4);
    EXPECT_EQ(a, b) << name;
  }
  g_object_unref(widget);
}

}  // namespace
}  // namespace tw
