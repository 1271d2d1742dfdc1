// The user's glyph set: which results are installed, the stylesheet that renames the skin's
// icon references, and the images and search path that follow the set.
#include "tw-app/icons/user_glyphs.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/icons/app_icons.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/icon_files/windows_glyphs.hpp"
#include "tw-core/tests/icon_files/pe_builder.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace tw {
namespace {

// The glyph set, the chosen font and the status are shared by the whole process, so each test
// leaves them cleared. Images need a display, which is why GTK starts once for the suite; the
// request test above needs none and is a plain TEST.
class UserGlyphs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()); }
  void TearDown() override {
    // Switching the font off clears a choice made through apply_symbol_font, but some tests
    // install sets directly. The second step covers those: a new load number outdates any load
    // still running, and installing an empty set under it removes the glyphs. The stylesheet is
    // built last, from the set that is then empty.
    apply_symbol_font(false, std::nullopt, "");
    install_user_glyph_set(begin_user_glyph_load(), {});
    build_user_glyph_css("");
  }
};

namespace fs = std::filesystem;

// Results of an import are delivered through the main loop, so the loop has to run here or done
// would never turn true. The clock counts microseconds, so the limit is 60 seconds; a false return
// lets the caller's ASSERT stop the test.
bool wait_for(const std::function<bool()>& done) {
  const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// Entries are compared as paths, component by component, so a doubled slash would not hide a
// match. GTK hands out a copy of the list that ends in a null pointer and belongs to the caller,
// hence g_strfreev.
bool on_search_path(const fs::path& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  char** paths = gtk_icon_theme_get_search_path(theme);
  bool found = false;
  for (char** p = paths; *p != nullptr; ++p) found = found || folder == *p;
  g_strfreev(paths);
  return found;
}

// Every code with a glyph asks for its plain name and its sized names from 9 to 24 pixels, with
// the substitutes and design sizes that glyph_source draws with.
TEST(UserGlyphRequests, EachGlyphCodeAsksForItsPlainAndSizedNames) {
  const std::vector<GlyphRequest> requests = user_glyph_requests();
  // The pointer returned points into requests, which therefore has to stay unchanged while the
  // cases are checked. Null means that no request has the name, which the last checks rely on.
  auto find = [&](const std::string& name) -> const GlyphRequest* {
    for (const GlyphRequest& r : requests)
      if (r.name == name) return &r;
    return nullptr;
  };
  // glyph_size is the size the glyph is drawn at and canvas_size the picture around it. Code 44 at
  // 16 pixels, for instance, is a 13 pixel glyph on a 16 pixel canvas, while code 54 fills its 16
  // pixels.
  struct Case {
    std::string name;
    std::uint32_t code_point;
    int glyph_size, canvas_size;
  } cases[] = {
      {glyph_key(54), 0xE8C8, 16, 16},
      {glyph_key_for_size(54, 16), 0xE8C8, 16, 16},
      {glyph_key_for_size(44, 16), 0xE76C, 13, 16},
      {glyph_key_for_size(61, 14), 0xE8BB, 10, 14},  // the small cross
      {glyph_key_for_size(0, 20), 0xECC8, 16, 20},   // the larger add
      {glyph_key_for_size(5, 16), 0xE72C, 12, 16},
      {"tw-win-rotate-left-20-symbolic", 0xE80D, 16, 16},  // an alias's own key
  };
  for (const Case& c : cases) {
    const GlyphRequest* r = find(c.name);
    // This has to be an ASSERT, since the lines after it dereference r.
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->code_point, c.code_point) << c.name;
    EXPECT_EQ(r->glyph_size, c.glyph_size) << c.name;
    EXPECT_EQ(r->canvas_size, c.canvas_size) << c.name;
  }
  EXPECT_EQ(find(glyph_key(1)), nullptr) << "no glyph, no request";
  // 24 is the largest size asked for, so 25 is the first one past the end of the range.
  EXPECT_EQ(find(glyph_key_for_size(54, 25)), nullptr);
  // Equal counts mean that the filter dropped nothing; a name or size it refused would make its
  // result shorter.
  EXPECT_EQ(valid_glyph_requests(requests).size(), requests.size()) << "the import takes every one";
}

// The real import of a font: its glyphs replace our icons in images and the skin's rules until
// the font is cleared, and a choice overtaken by another is never installed.
TEST_F(UserGlyphs, AChosenFontIsImportedShownAndClearedAgain) {
  ASSERT_FALSE(testing::font_fixture().empty()) << "make_font.py did not run";
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const fs::path root = fs::temp_directory_path() / ("tw-glyph-font-" + std::to_string(getpid()));
  fs::create_directories(root);
  const std::string font = (root / "SegoeIcons.ttf").string();
  testing::write_file(font, testing::font_fixture());
  // Ten bytes of plain text: the file exists and can be read, so the failure expected below comes
  // from its content and not from a missing file.
  const std::string damaged = (root / "Damaged.ttf").string();
  testing::write_file(damaged, testing::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});

  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* bluetooth = new_glyph_image(33, 20);  // U+E702 is in the fixture font
  gtk_window_set_child(window, bluetooth);
  // The listener is still registered when the test body ends and is called again by a later
  // change, such as the one in TearDown. It therefore shares ownership of both values; references
  // to locals would dangle by then.
  auto seen = std::make_shared<std::vector<UserGlyphLoad>>();
  auto listening = std::make_shared<bool>(true);
  add_user_glyph_listener([seen, listening](const UserGlyphStatus& status) {
    if (*listening) seen->push_back(status.load);
    return *listening;
  });
  const std::string skin = ".bt { background-image: -gtk-icontheme(\"tw-bluetooth-20-symbolic\"); background-size: 16px; }";

  // A font chosen and at once another: only the second one's result is installed.
  std::optional<bool> first, second;
  // The main loop does not run between these two calls, so the first import cannot deliver its
  // answer before the second choice has replaced it.
  ASSERT_TRUE(apply_symbol_font(true, font, skin, [&](bool installed) { first = installed; }));
  ASSERT_TRUE(apply_symbol_font(true, damaged, skin, [&](bool installed) { second = installed; }));
  ASSERT_TRUE(wait_for([&] { return first && second; }));
  // An overtaken choice still gets its callback, with false, so a caller waiting for an answer is
  // not left hanging.
  EXPECT_FALSE(*first);
  // True says that the result was accepted as the current one, not that the font was usable. The
  // damaged font's failure is installed as well, and the status carries its error.
  EXPECT_TRUE(*second);
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::Failed);
  EXPECT_EQ(user_glyph_status().error, "the file is not a TrueType font");
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(bluetooth)), "tw-bluetooth-20-symbolic");

  std::optional<bool> third;
  ASSERT_TRUE(apply_symbol_font(true, font, skin, [&](bool installed) { third = installed; }));
  // The third import is still running here: the comparison is with the font chosen, not with one
  // already installed. The call must not start another load either, or one more Loading would turn
  // up in seen.
  EXPECT_FALSE(apply_symbol_font(true, font, skin)) << "the same font changes nothing";
  ASSERT_TRUE(wait_for([&] { return third.has_value(); }));
  ASSERT_TRUE(*third);
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::Ready);
  // Only a lower bound, because the number found depends on the glyphs the fixture font was made
  // with. The number needed does not depend on the font: the set installed by hand in a later test
  // also reports 95.
  EXPECT_GE(user_glyph_status().found, 1);
  EXPECT_EQ(user_glyph_status().needed, 95);
  EXPECT_TRUE(user_glyph_names().contains(glyph_key(33)));
  // The image is 20 pixels, so it takes the name made for a 20 pixel box. The skin's rule below
  // asks for 16 pixels and gets the plain name from the same font.
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(bluetooth)), "tw-win-bluetooth-20-box20-symbolic");
  // At 16 pixels the plain glyph is drawn.
  EXPECT_EQ(user_glyph_css(skin),
            ".bt { background-image: -gtk-icontheme(\"tw-win-bluetooth-20-symbolic\"); }\n");
  // The test does not know what the import called its folder, so it accepts any entry of the cache
  // folder that is on the search path.
  bool glyph_folder_on_path = false;
  for (const auto& entry : fs::directory_iterator(windows_glyphs_cache_folder()))
    glyph_folder_on_path = glyph_folder_on_path || on_search_path(entry.path());
  EXPECT_TRUE(glyph_folder_on_path);
  // The theme finds the glyph the import wrote.
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  EXPECT_TRUE(gtk_icon_theme_has_icon(theme, "tw-win-bluetooth-20-box20-symbolic"));

  // Icon files switched off: our own icons again, and the folder leaves the search path.
  ASSERT_TRUE(apply_symbol_font(false, font, skin));
  // Switching off needs no import, so the status, the image and the stylesheet are checked
  // straight away without running the main loop.
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::None);
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(bluetooth)), "tw-bluetooth-20-symbolic");
  EXPECT_EQ(user_glyph_css(skin), "");
  // The folders stay in the cache on disk; what has to be gone is their entry on the search path,
  // so every one is checked.
  for (const auto& entry : fs::directory_iterator(windows_glyphs_cache_folder())) EXPECT_FALSE(on_search_path(entry.path()));
  // The two choices made in a row give two Loading states, and then only the second reports an
  // end, Failed. The overtaken import and the repeated choice of the same font add nothing.
  EXPECT_EQ(*seen, (std::vector<UserGlyphLoad>{UserGlyphLoad::Loading, UserGlyphLoad::Loading, UserGlyphLoad::Failed,
                                                UserGlyphLoad::Loading, UserGlyphLoad::Ready, UserGlyphLoad::None}));
  *listening = false;
  // GTK holds a reference to every toplevel window until it is destroyed, so this is what lets go
  // of the window and the image in it.
  gtk_window_destroy(window);
  fs::remove_all(root);
}

// Another font in place of the one in use puts our own icons back at once, until its own
// glyphs are rendered; the same font written another way changes nothing.
TEST_F(UserGlyphs, AnotherFontShowsOurIconsUntilItsGlyphsAreRendered) {
  ASSERT_FALSE(testing::font_fixture().empty()) << "make_font.py did not run";
  const fs::path root = fs::temp_directory_path() / ("tw-glyph-swap-" + std::to_string(getpid()));
  fs::create_directories(root);
  const std::string font = (root / "SegoeIcons.ttf").string();
  const std::string other = (root / "Other.ttf").string();
  testing::write_file(font, testing::font_fixture());
  // Both files hold the same bytes. That the second still counts as another font shows that the
  // choice is told apart by its path and not by its content.
  testing::write_file(other, testing::font_fixture());
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* bluetooth = new_glyph_image(33, 20);
  gtk_window_set_child(window, bluetooth);
  const std::string skin = ".bt { background-image: -gtk-icontheme(\"tw-bluetooth-20-symbolic\"); background-size: 16px; }";

  std::optional<bool> first;
  ASSERT_TRUE(apply_symbol_font(true, font, skin, [&](bool installed) { first = installed; }));
  ASSERT_TRUE(wait_for([&] { return first.has_value(); }));
  ASSERT_TRUE(*first);
  ASSERT_STREQ(themed_image_icon_name(GTK_IMAGE(bluetooth)), "tw-win-bluetooth-20-box20-symbolic");
  // The doubled slash makes the text differ but leaves the path's components equal, so the call
  // reports no change and starts no import.
  EXPECT_FALSE(apply_symbol_font(true, root.string() + "//SegoeIcons.ttf", skin))
      << "the same file by its components";

  std::optional<bool> second;
  ASSERT_TRUE(apply_symbol_font(true, other, skin, [&](bool installed) { second = installed; }));
  // These checks come before the main loop runs again, so they see the state that
  // apply_symbol_font itself left: the old glyphs are dropped at once and not when the new import
  // ends.
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::Loading);
  EXPECT_TRUE(user_glyph_names().empty());
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(bluetooth)), "tw-bluetooth-20-symbolic");
  EXPECT_EQ(user_glyph_css(skin), "");
  ASSERT_TRUE(wait_for([&] { return second.has_value(); }));
  ASSERT_TRUE(*second);
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(bluetooth)), "tw-win-bluetooth-20-box20-symbolic");
  gtk_window_destroy(window);
  fs::remove_all(root);
}

// The art of drives, places and archives takes the font's glyphs like every other icon: the
// images shown when the font is chosen, those drawn again later (a switch of high contrast) and
// those made afterwards all show the glyph, and all show our own icons once it is cleared.
TEST_F(UserGlyphs, ArtImagesShowTheFontsGlyphsAndKeepThemWhenDrawnAgain) {
  const testing::Bytes bytes = testing::font_fixture_with("EDA2 E80F F012");  // drive, Home, zip
  ASSERT_FALSE(bytes.empty()) << "make_font.py did not run";
  const fs::path root = fs::temp_directory_path() / ("tw-art-font-" + std::to_string(getpid()));
  fs::create_directories(root);
  const std::string font = (root / "SegoeIcons.ttf").string();
  testing::write_file(font, bytes);

  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_window_set_child(window, box);
  // art and size are what the widget is given; code and pixels only work out the expected name.
  // They part where the picture is smaller than the art: the mapped drive at 32 holds a 24 pixel
  // picture, and the zip folder at 32 an 18 pixel emblem.
  struct Case {
    std::uint32_t art;
    int size;
    int code, pixels;  // the icon and its size in the picture, or in the emblem for the zip
    bool emblem;
  } cases[] = {
      {art_code(ArtKind::PlainDrive), 20, 82, 20, false},
      {art_code(ArtKind::ProgramIcon, 87), 32, 87, 32, false},
      {art_code(ArtKind::NetworkTile, 0, 9), 32, 82, 24, false},  // a mapped drive
      {art_code(ArtKind::ZipFolder), 32, 80, 18, true},
  };
  // The box takes ownership of each widget, so the pointers kept in before stay valid until the
  // window is destroyed.
  auto make = [&](const Case& c) {
    TwArtImage* art = ArtImage::create();
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(art));
    ArtImage::set_art(art, c.art, c.size);
    return art;
  };
  // A missing emblem and an image without a themed icon name both give an empty string, so the
  // comparisons below never build a string from null.
  auto shown = [](TwArtImage* art, bool emblem) -> std::string {
    GtkWidget* image = emblem ? ArtImage::emblem(art) : GTK_WIDGET(ArtImage::image(art));
    const char* name = image != nullptr ? themed_image_icon_name(GTK_IMAGE(image)) : nullptr;
    return name != nullptr ? name : "";
  };
  std::vector<TwArtImage*> before;
  for (const Case& c : cases) before.push_back(make(c));

  std::optional<bool> installed;
  ASSERT_TRUE(apply_symbol_font(true, font, "", [&](bool done) { installed = done; }));
  ASSERT_TRUE(wait_for([&] { return installed.has_value(); }));
  ASSERT_TRUE(*installed) << user_glyph_status().error;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string glyph = glyph_source(c.code, c.pixels);
    // glyph_source falls back to our own icon when the set lacks the glyph. Without this check
    // both sides below could agree on that icon and the test would pass with no glyph shown.
    ASSERT_TRUE(glyph.starts_with("tw-win-")) << c.code << "@" << c.pixels << " has no glyph in the font";
    EXPECT_EQ(shown(before[i], c.emblem), glyph) << c.art << " shown when the font came";
    TwArtImage* later = make(c);
    EXPECT_EQ(shown(later, c.emblem), glyph) << c.art << " made afterwards";
    ArtImage::set_high_contrast(true);
    EXPECT_EQ(shown(before[i], c.emblem), glyph) << c.art << " drawn again";
    // icon_name reports the main picture. For the zip folder that stays the folder, as its glyph
    // is in the emblem alone; for the others it is the glyph itself.
    EXPECT_EQ(std::string(ArtImage::icon_name(before[i])), c.emblem ? "tw-file-folder-flat" : glyph);
    // Switched back inside the loop, so that the next case's new widget is made in normal
    // contrast.
    ArtImage::set_high_contrast(false);
  }
  // Tinted art in high contrast draws the symbolic icon, so the glyph, with its tint.
  ArtImage::set_high_contrast(true);
  TwArtImage* home = make({art_code(ArtKind::TintedHome, 0, 87), 20, 87, 20, false});
  EXPECT_EQ(shown(home, false), glyph_source(87, 20));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(ArtImage::image(home)), "tint-home"));
  ArtImage::set_high_contrast(false);
  // Leaving high contrast draws the same widget again in colour. It then has no themed icon name,
  // which shown turns into an empty string, while icon_name still tells which picture it is.
  EXPECT_EQ(shown(home, false), "") << "the coloured Home has no glyph and is a ready picture";
  EXPECT_STREQ(ArtImage::icon_name(home), "tw-home-20-color");

  ASSERT_TRUE(apply_symbol_font(false, font, ""));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(shown(before[i], cases[i].emblem), AppIcon::name(cases[i].code)) << cases[i].art << " after the font went";
  gtk_window_destroy(window);
  fs::remove_all(root);
}

TEST_F(UserGlyphs, OnlyTheLatestChoiceIsInstalledAndAFailureKeepsOurIcons) {
  // No import runs in this test. It takes two load numbers and hands in the results itself, which
  // fixes the order in which they arrive.
  const std::uint64_t first = begin_user_glyph_load();
  const std::uint64_t second = begin_user_glyph_load();
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::Loading);
  EXPECT_FALSE(install_user_glyph_set(first, {std::nullopt, {glyph_key(54)}, std::nullopt})) << "an older choice";
  EXPECT_EQ(glyph_source(54, 16), "tw-copy-20-symbolic");
  EXPECT_TRUE(install_user_glyph_set(second, {std::nullopt, {glyph_key(54), glyph_key_for_size(54, 16)}, std::nullopt}));
  EXPECT_EQ(glyph_source(54, 16), "tw-win-copy-20-symbolic");
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::Ready);
  // Two names were installed but both belong to code 54, so found counts icons with a glyph and
  // not the names in the set.
  EXPECT_EQ(user_glyph_status().found, 1);
  EXPECT_EQ(user_glyph_status().needed, 95);

  // A failure under the latest number is accepted like any result, so the call returns true. Its
  // empty list of names replaces the set before it, which is why code 54 goes back to our own
  // icon.
  EXPECT_TRUE(install_user_glyph_set(begin_user_glyph_load(), {std::nullopt, {}, "the font is damaged"}));
  EXPECT_EQ(user_glyph_status().load, UserGlyphLoad::Failed);
  EXPECT_EQ(user_glyph_status().error, "the font is damaged");
  EXPECT_EQ(glyph_source(54, 16), "tw-copy-20-symbolic");
}

TEST_F(UserGlyphs, TheStylesheetRenamesOnlyIconReferencesWithAGlyph) {
  // The first pixel length of background-size decides. With auto there is none and min-width is
  // used instead; lengths in em and other properties such as padding give no size.
  EXPECT_EQ(glyph_rule_size("color: red; background-size: 12px 12px;"), 12);
  EXPECT_EQ(glyph_rule_size("min-width: 20px; background-size: auto"), 20);
  EXPECT_EQ(glyph_rule_size("min-width: 2em"), std::nullopt);
  EXPECT_EQ(glyph_rule_size("padding: 4px"), std::nullopt);

  install_user_glyph_set(begin_user_glyph_load(),
                         {std::nullopt,
                          {"tw-win-chevron-right-16-box12-symbolic", "tw-win-chevron-right-16-box16-symbolic",
                           "tw-win-search-20-box20-symbolic"},
                          std::nullopt});
  const std::string skin =
      "/* crumbs */ .crumb .divider { background-image: -gtk-icontheme(\"tw-chevron-right-16-symbolic\");"
      " background-size: 12px; color: gray; }\n"
      ".crumb .divider:hover, .other { opacity: 0.5; }\n"
      ".crumb .divider.wide { background-image: -gtk-icontheme( \"tw-chevron-right-16-symbolic\" ); }\n"
      ".plain { background-image: -gtk-icontheme(\"tw-chevron-right-16-symbolic\"); }\n"
      ".search { -gtk-icon-source: -gtk-icontheme(\"tw-search-20-symbolic\"); min-width: 20px; }\n"
      ".nothing { background-image: -gtk-icontheme(\"tw-add-network-location-24-symbolic\"); }\n"
      ".desktop { background-image: -gtk-icontheme(\"pan-end-symbolic\"); }\n";
  // Only the selector and the renamed declaration come out; sizes, colours and the leading comment
  // are left behind, and the spaces inside the brackets are kept. The .wide rule has no size of
  // its own and follows the 12px of .crumb .divider, while .plain has none to follow and gets 16.
  // An icon without a glyph and one that is not ours yield no rule.
  EXPECT_EQ(user_glyph_css(skin),
            ".crumb .divider { background-image: -gtk-icontheme(\"tw-win-chevron-right-16-box12-symbolic\"); }\n"
            ".crumb .divider.wide { background-image: -gtk-icontheme( \"tw-win-chevron-right-16-box12-symbolic\" ); }\n"
            ".plain { background-image: -gtk-icontheme(\"tw-win-chevron-right-16-box16-symbolic\"); }\n"
            ".search { -gtk-icon-source: -gtk-icontheme(\"tw-win-search-20-box20-symbolic\"); }\n");
  install_user_glyph_set(begin_user_glyph_load(), {});
  EXPECT_EQ(user_glyph_css(skin), "") << "no glyphs, no rules";
}

// The skin draws the address bar's crumb dividers itself: they take the set's chevrons too, the
// left one for right-to-left text.
TEST_F(UserGlyphs, TheSkinsCrumbDividersTakeTheSetsChevrons) {
  std::ifstream in(std::string(g_getenv("TW_SOURCE_ROOT")) + "/tw-app/resources/css/main.css");
  const std::string skin{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that could not be opened also reads as empty, so this stops the test before it blames
  // the renaming.
  ASSERT_FALSE(skin.empty());
  install_user_glyph_set(begin_user_glyph_load(),
                         {std::nullopt,
                          {"tw-win-chevron-right-16-box12-symbolic", "tw-win-chevron-left-16-box12-symbolic"},
                          std::nullopt});
  const std::string css = user_glyph_css(skin);
  const std::pair<const char*, const char*> rules[] = {
      {"window.tw .address .crumb-divider {", "tw-win-chevron-right-16-box12-symbolic"},
      {"window.tw .address .crumb-divider:dir(rtl) {", "tw-win-chevron-left-16-box12-symbolic"}};
  for (const auto& [selector, glyph] : rules) {
    // The selectors include the opening brace, so the first cannot match the :dir(rtl) rule, whose
    // text goes on after crumb-divider.
    const std::size_t at = css.find(selector);
    ASSERT_NE(at, std::string::npos) << selector << " is not renamed:\n" << css;
    // The search is cut off at the rule's closing brace; otherwise the chevron of one direction
    // could be found in the rule of the other.
    EXPECT_NE(css.substr(at, css.find('}', at) - at).find(glyph), std::string::npos) << css;
  }
}

TEST_F(UserGlyphs, ImagesAndTheSearchPathFollowTheSet) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_window_set_child(window, box);
  GtkWidget* by_id = new_glyph_image("Copy", 16);
  // A plain GtkImage that knows only an icon name, unlike the one above made from an id. Both have
  // to follow the set; the pixel size set next is what selects the box20 name.
  GtkWidget* by_name = gtk_image_new_from_icon_name("tw-search-20-symbolic");
  gtk_image_set_pixel_size(GTK_IMAGE(by_name), 20);
  gtk_box_append(GTK_BOX(box), by_id);
  gtk_box_append(GTK_BOX(box), by_name);
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  auto on_path = [theme](const std::string& folder) {
    char** paths = gtk_icon_theme_get_search_path(theme);
    bool found = false;
    for (char** p = paths; *p != nullptr; ++p) found = found || folder == *p;
    g_strfreev(paths);
    return found;
  };

  // The set is its theme folder, its names and an error. The folder is never created: the checks
  // only look at names and at the text of the search path.
  install_user_glyph_set(begin_user_glyph_load(),
                         {"/tmp/glyph-theme-a", {"tw-win-copy-20-symbolic", "tw-win-search-20-box20-symbolic"}, std::nullopt});
  build_user_glyph_css("");
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(by_id)), "tw-win-copy-20-symbolic");
  // The image keeps its id while its icon name changes, which is how it can find its way back to
  // our own icon.
  EXPECT_EQ(glyph_image_id(by_id), "Copy");
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(by_name)), "tw-win-search-20-box20-symbolic");
  EXPECT_TRUE(on_path("/tmp/glyph-theme-a"));

  // This set has Copy but no search glyph, so one step tests both that the folder is swapped and
  // that an image returns to its own name when its glyph is missing.
  install_user_glyph_set(begin_user_glyph_load(), {"/tmp/glyph-theme-b", {"tw-win-copy-20-symbolic"}, std::nullopt});
  build_user_glyph_css("");
  EXPECT_FALSE(on_path("/tmp/glyph-theme-a")) << "the entry added last goes";
  EXPECT_TRUE(on_path("/tmp/glyph-theme-b"));
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(by_name)), "tw-search-20-symbolic") << "its glyph is gone";

  install_user_glyph_set(begin_user_glyph_load(), {});
  build_user_glyph_css("");
  EXPECT_FALSE(on_path("/tmp/glyph-theme-b"));
  EXPECT_STREQ(themed_image_icon_name(GTK_IMAGE(by_id)), "tw-copy-20-symbolic");
  gtk_window_destroy(window);
}

}  // namespace
}  // namespace tw
