/*
 * Checks how icon codes, keys and commands find SVG pictures in a folder the user chose, and how
 * shown images move between picture and glyph. Choosing a folder gives a generation; the load task
 * scans under that number, and its result comes in through the main loop and counts only while the
 * number is current. Folder, variant, cache, refreshes and listeners are shared by the whole
 * program, so the tests that choose a folder drop it again in their last lines. Some tests hand in
 * tables directly, others write real folders under the temporary directory.
 */
#include "tw-app/icons/picture_set.hpp"

#include "tw-app/icons/glyph_image.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "tw-app/tests/icons/desktop_scale.hpp"
#include "tw-app/theme/desktop_text.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/icon_files/explorer_pictures.hpp"

namespace tw {
namespace {

// One table for one variant, with its key in lower case. Only the lookup is tested with it, so the
// path need not exist.
PictureNameTables light_only() {
  return {{"contrast-standard/theme-light", {{"addressbar.home", "/set/home.png"}}}};
}

TEST(PictureSet, KeysFollowTheCurrentVariantInAnyCase) {
  EXPECT_EQ(picture_path_for_key("addressbar.home"), std::nullopt) << "no set loaded";
  const PictureFolderChange change = set_explorer_folder("/set");
  ASSERT_TRUE(change.changed);
  // One less than the current generation plays a scan that finishes after the folder has changed.
  // Its tables are the right ones, so only the number can make them be dropped.
  install_explorer_icon_set(change.generation - 1, light_only());
  EXPECT_EQ(picture_path_for_key("addressbar.home"), std::nullopt) << "tables of an older folder are dropped";
  install_explorer_icon_set(change.generation, light_only());
  set_picture_variant(0);
  // The table holds "addressbar.home", so the key asked for has to be folded to lower case before
  // the lookup.
  EXPECT_EQ(picture_path_for_key("AddressBar.Home"), std::optional<std::string>("/set/home.png"));
  set_picture_variant(1);
  EXPECT_EQ(picture_path_for_key("addressbar.home"), std::nullopt) << "the light table is not tried";
  set_picture_variant(0);
  set_explorer_folder(std::nullopt);
}

TEST(PictureSet, OnlyAnotherFolderEmptiesTheCacheAndRaisesTheGeneration) {
  // Shared: the refresh outlives this test's frame.
  auto refreshes = std::make_shared<int>(0);
  // The count is raised before it is compared, so the callback answers true for its first 99 calls
  // and false from the 100th on.
  add_picture_refresh([refreshes] { return ++*refreshes < 100; });
  const PictureFolderChange first = set_explorer_folder("/pictures/set");
  ASSERT_TRUE(first.changed);
  // cache_picture returns what was stored for the path before, and nullopt means nothing was. The
  // answer has two layers: the optional says whether the path is known, and a null pointer inside
  // it marks a file that could not be used.
  EXPECT_EQ(cache_picture("/pictures/set/a.png", make_picture_bytes(g_bytes_new("png", 3))), std::nullopt);
  EXPECT_EQ(cache_picture("/pictures/set/bad.png", {}), std::nullopt);

  // A trailing slash does not make another folder, so the generation stays and the cache must
  // survive.
  const PictureFolderChange again = set_explorer_folder("/pictures/set/");
  EXPECT_FALSE(again.changed);
  EXPECT_EQ(again.generation, first.generation);
  std::optional<PictureBytes> good = cached_picture("/pictures/set/a.png");
  ASSERT_TRUE(good.has_value());
  ASSERT_TRUE(*good);
  EXPECT_EQ(g_bytes_get_size(good->get()), 3U);
  std::optional<PictureBytes> bad = cached_picture("/pictures/set/bad.png");
  ASSERT_TRUE(bad.has_value()) << "an unusable file is remembered";
  EXPECT_FALSE(*bad);
  // Storing over a known path hands back the earlier entry, here the null one of the unusable
  // file, so the optional has a value while the pointer in it is null.
  std::optional<PictureBytes> replaced = cache_picture("/pictures/set/bad.png", make_picture_bytes(g_bytes_new("x", 1)));
  ASSERT_TRUE(replaced.has_value());
  EXPECT_FALSE(*replaced);

  // Choosing the first folder may already have called the refresh, so the change of folder is
  // measured as a difference.
  const int before = *refreshes;
  const PictureFolderChange other = set_explorer_folder("/pictures/other");
  EXPECT_TRUE(other.changed);
  EXPECT_EQ(other.generation, first.generation + 1);
  EXPECT_EQ(cached_picture("/pictures/set/a.png"), std::nullopt);
  EXPECT_EQ(*refreshes, before + 1);
  EXPECT_TRUE(set_explorer_folder(std::nullopt).changed);
  EXPECT_EQ(cached_picture("/pictures/set/bad.png"), std::nullopt);
}

namespace fs = std::filesystem;

// The size of 24 differs from the view box of 16, so the drawing has to be scaled and not just
// copied.
constexpr const char* kSquare =
    R"(<?xml version="1.0"?><svg width="24" height="24" viewBox="0 0 16 16"><rect width="16" height="16" fill="#f00"/></svg>)";

// Creates the folders on the way. The stream is a temporary that closes at the end of its
// statement, so the file is complete before any scan starts.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Tests the condition before the deadline, so one that already holds returns true without a turn
// of the loop. Between tests it sleeps in the main loop until a source is ready, which is how a
// finished scan gets delivered.
bool wait_for(const std::function<bool()>& done) {
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// A real picture folder: the files that are usable SVGs draw, in the current variant only,
// and the rest fall back to the glyph.
TEST(ExplorerIcons, UsableSvgFilesOfTheCurrentVariantDrawTheirIcons) {
  const fs::path root = fs::temp_directory_path() / "tw-explorer-set";
  fs::remove_all(root);
  // The variants lie one level down, under "images", while other tests put them right in the
  // chosen folder; both layouts have to be found.
  const fs::path light = root / "images/contrast-standard/theme-light";
  // The mixed case must not hinder the lookup, yet the path handed back has to keep this spelling
  // to open the file on a file system that tells case apart.
  write(light / "Windows.Refresh.SVG", kSquare);
  write(light / "windows.copy.svg", std::string(kSquare) + "<script/>");
  // The leading spaces alone are one byte over the limit, whatever the length of the SVG after
  // them.
  write(light / "windows.cut.svg", std::string(kExplorerPictureLimit + 1, ' ') + kSquare);
  write(light / "addressbar.home.svg", kSquare);
  write(light / "windows.expand.svg", kSquare);
  // /dev/zero never reaches an end, so the entry has to be refused by its file type and not by
  // reading it.
  fs::create_symlink("/dev/zero", light / "windows.paste.svg");
  fs::create_directories(root / "images/contrast-black");

  const PictureFolderChange change = set_explorer_folder(root.string());
  ASSERT_TRUE(change.changed);
  auto refreshes = std::make_shared<int>(0);
  // Added after the folder was chosen, so the change of folder is not counted and the first call
  // heard is the one for the installed set.
  add_picture_refresh([refreshes] { return ++*refreshes < 100; });
  load_explorer_icon_set_task(root.string(), change.generation);
  ASSERT_TRUE(wait_for([&] { return *refreshes > 0; }));
  set_picture_variant(0);
  using R = ExplorerIconRole;
  // The role decides which name a code is looked up by: 87 finds addressbar.home as a Location but
  // nothing as an Icon. A Command asks for the action's picture first and falls back to the
  // icon's, and None finds nothing even for 5, which has a picture.
  struct Case {
    int code;
    R role;
    const char* action;
    std::optional<fs::path> want;
  } cases[] = {
      {5, R::Icon, "", light / "Windows.Refresh.SVG"},
      {54, R::Icon, "", std::nullopt},  // text after the root
      {55, R::Icon, "", std::nullopt},  // too large
      {48, R::Icon, "", std::nullopt},  // no regular file
      {87, R::Location, "", light / "addressbar.home.svg"},
      {87, R::Icon, "", std::nullopt},
      {44, R::Command, "toggle-sidebar-section", light / "windows.expand.svg"},
      {5, R::Command, "open", light / "Windows.Refresh.SVG"},  // the command has none: the icon's
      {5, R::None, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto got = explorer_icon_for_location(c.code, c.role, c.action);
    EXPECT_EQ(got ? std::optional<fs::path>(*got) : std::nullopt, c.want);
  }
  // A picture of 24 at scale 2 must have 24 * 2 = 48 real pixels, or it would look blurred. The
  // call returns a reference of its own, which adopt takes over.
  Ref<GdkTexture> texture = adopt(explorer_icon_texture(5, R::Icon, "", 24, 16, 24, 2));
  ASSERT_TRUE(texture);
  EXPECT_EQ(gdk_texture_get_width(texture.get()), 48);
  // The dark high-contrast folder is there but holds nothing.
  set_picture_variant(3);
  // An empty variant does not borrow from the light one, so code 5 has no picture here although it
  // had one above.
  EXPECT_EQ(explorer_icon_for_location(5, R::Icon), std::nullopt);
  set_picture_variant(0);
  set_explorer_folder(std::nullopt);
  fs::remove_all(root);
}

// A set read for a folder that was changed again meanwhile is never installed.
TEST(ExplorerIcons, OnlyTheLatestFoldersSetIsInstalled) {
  const fs::path root = fs::temp_directory_path() / "tw-explorer-two";
  fs::remove_all(root);
  write(root / "a/contrast-standard/theme-light/windows.refresh.svg", kSquare);
  write(root / "b/contrast-standard/theme-light/windows.undo.svg", kSquare);
  // Both scans are started before the main loop turns, so the result for "a" can arrive only when
  // "b" is already the chosen folder.
  const PictureFolderChange a = set_explorer_folder((root / "a").string());
  load_explorer_icon_set_task((root / "a").string(), a.generation);
  const PictureFolderChange b = set_explorer_folder((root / "b").string());
  load_explorer_icon_set_task((root / "b").string(), b.generation);
  // Code 31 has its picture only in "b" and code 5 only in "a", so the two lookups tell which set
  // is in.
  ASSERT_TRUE(wait_for([&] { return explorer_icon_for_location(31, ExplorerIconRole::Icon).has_value(); }));
  // The earlier scan is dropped whenever it comes back: its folder is no longer the one in use.
  EXPECT_EQ(explorer_icon_for_location(5, ExplorerIconRole::Icon), std::nullopt);
  set_explorer_folder(std::nullopt);
  fs::remove_all(root);
}

// A shown glyph draws its picture once the set is in, and its glyph again once the folder goes.
// An image whose icon was since replaced (a side's thumbnail in the conflict window) keeps what
// it shows through every change of the pictures, the appearance's variant included.
TEST(ExplorerIcons, ShownIconsTakeThePictureAndGiveItBack) {
  const fs::path root = fs::temp_directory_path() / "tw-explorer-shown";
  fs::remove_all(root);
  write(root / "contrast-standard/theme-light/windows.refresh.svg", kSquare);
  set_picture_variant(0);
  // None of the three images goes into a window, so the test holds their references itself. Codes
  // 5 and 31 differ in that the folder has a picture for 5 alone.
  GtkWidget* image = g_object_ref_sink(new_glyph_image(5, 16));
  GtkWidget* other = g_object_ref_sink(new_glyph_image(31, 16));
  GtkWidget* replaced = g_object_ref_sink(new_glyph_image(5, 16));
  // One opaque green pixel, so the stride is 4 bytes.
  const std::uint8_t pixels[4] = {0, 0xff, 0, 0xff};
  GBytes* bytes = g_bytes_new(pixels, sizeof pixels);
  Ref<GdkTexture> thumbnail = adopt(gdk_memory_texture_new(1, 1, GDK_MEMORY_R8G8B8A8, bytes, 4));
  g_bytes_unref(bytes);
  // Set through GTK itself on an image made for code 5, the very code that gets a picture below. A
  // refresh that went by the code alone would overwrite the thumbnail.
  gtk_image_set_from_paintable(GTK_IMAGE(replaced), GDK_PAINTABLE(thumbnail.get()));
  // Compares the object and not its pixels, so even an equal copy put in its place would be
  // noticed.
  const auto keeps_thumbnail = [&] {
    return gtk_image_get_paintable(GTK_IMAGE(replaced)) == GDK_PAINTABLE(thumbnail.get());
  };
  ASSERT_NE(themed_image_icon_name(GTK_IMAGE(image)), nullptr);
  set_picture_variant(1);  // as the appearance turns dark
  EXPECT_TRUE(keeps_thumbnail()) << "the dark variant";
  set_picture_variant(0);
  const PictureFolderChange change = set_explorer_folder(root.string());
  load_explorer_icon_set_task(root.string(), change.generation);
  // A picture is recognised by two signs together: the image holds a paintable, and it no longer
  // has a themed icon name.
  ASSERT_TRUE(wait_for([&] { return (gtk_image_get_storage_type(GTK_IMAGE(image)) == GTK_IMAGE_PAINTABLE && themed_image_icon_name(GTK_IMAGE(image)) == nullptr); }));
  EXPECT_TRUE(gtk_widget_has_css_class(image, "explorer-icon"));
  EXPECT_NE(themed_image_icon_name(GTK_IMAGE(other)), nullptr) << "no picture: the glyph stays";
  EXPECT_TRUE(keeps_thumbnail()) << "the folder's set installed";
  // Dropping the folder works within the call. The checks that follow run without a turn of the
  // main loop.
  set_explorer_folder(std::nullopt);
  EXPECT_NE(themed_image_icon_name(GTK_IMAGE(image)), nullptr);
  EXPECT_FALSE(gtk_widget_has_css_class(image, "explorer-icon"));
  EXPECT_TRUE(keeps_thumbnail()) << "the folder dropped";
  g_object_unref(image);
  g_object_unref(other);
  g_object_unref(replaced);
  fs::remove_all(root);
}

// A picture of the program's icon set is drawn for the display's scale: when the desktop changes
// the scale, a shown picture is drawn again at the new one.
TEST(ExplorerIcons, AShownPictureIsDrawnAgainForANewScale) {
  ASSERT_TRUE(gtk_init_check());
  test::DesktopScale desktop;
  ASSERT_TRUE(desktop.running());
  const fs::path root = fs::temp_directory_path() / "tw-explorer-scale";
  fs::remove_all(root);
  write(root / "contrast-standard/theme-light/windows.refresh.svg", kSquare);
  set_picture_variant(0);
  const PictureFolderChange change = set_explorer_folder(root.string());
  load_explorer_icon_set_task(root.string(), change.generation);
  // The set is in before the image is made, so the image has its picture from the start and a
  // later redraw can come only from the scale.
  ASSERT_TRUE(wait_for([] { return explorer_icon_for_location(5, ExplorerIconRole::Icon).has_value(); }));
  GtkWidget* window = gtk_window_new();
  GtkWidget* image = new_glyph_image(5, 16);
  // The window takes over the image's floating reference, so destroying the window at the end is
  // enough to release it.
  gtk_window_set_child(GTK_WINDOW(window), image);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(image); }));
  ASSERT_TRUE(gtk_widget_has_css_class(image, "explorer-icon"));
  // Anything but a texture, such as the glyph, gives 0, which matches none of the widths expected
  // below.
  const auto drawn_width = [&] {
    GdkPaintable* shown = gtk_image_get_paintable(GTK_IMAGE(image));
    return GDK_IS_TEXTURE(shown) ? gdk_texture_get_width(GDK_TEXTURE(shown)) : 0;
  };
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_scale_factor(image) == 1; }));
  // The icon is 16 wide: 16 * 1 = 16 pixels now, and 16 * 2 = 32 once the scale is 2.
  EXPECT_EQ(drawn_width(), 16);
  desktop.set(2);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_scale_factor(image) == 2; })) << "the desktop's scale reached GTK";
  // The widget can report the new scale before the picture has been drawn again. These turns let
  // pending work run, and they do not block when there is none.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(drawn_width(), 32);
  // Going back down shows that the larger texture is not simply kept.
  desktop.set(1);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_scale_factor(image) == 1; }));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(drawn_width(), 16);
  gtk_window_destroy(GTK_WINDOW(window));
  set_explorer_folder(std::nullopt);
  fs::remove_all(root);
}

// A command's image asks for the command's picture first and keeps asking for it when it is
// shown with another code; an image of the same icon without the command has no picture.
TEST(ExplorerIcons, CommandImagesShowTheCommandsPicture) {
  const fs::path root = fs::temp_directory_path() / "tw-explorer-commands";
  fs::remove_all(root);
  write(root / "contrast-standard/theme-light/windows.expand.svg", kSquare);
  set_picture_variant(0);
  // Both images are made before any set is loaded, so they start as glyphs and have to change when
  // the set comes in. They show the same icon and differ only in the command.
  GtkWidget* command = g_object_ref_sink(new_command_glyph_image("ChevronRight", 16, "toggle-sidebar-section"));
  GtkWidget* plain = g_object_ref_sink(new_glyph_image("ChevronRight", 16));
  const PictureFolderChange change = set_explorer_folder(root.string());
  load_explorer_icon_set_task(root.string(), change.generation);
  ASSERT_TRUE(wait_for([&] { return (gtk_image_get_storage_type(GTK_IMAGE(command)) == GTK_IMAGE_PAINTABLE && themed_image_icon_name(GTK_IMAGE(command)) == nullptr); }));
  EXPECT_TRUE(gtk_widget_has_css_class(command, "explorer-icon"));
  EXPECT_NE(themed_image_icon_name(GTK_IMAGE(plain)), nullptr) << "the icon itself has no picture";
  // Code 40 is the collapse picture for this command, which the folder lacks.
  set_icon_image(GTK_IMAGE(command), kIconChevronDown, 16);
  // Without a picture for the new code the image must return to a glyph and not keep the expand
  // picture.
  EXPECT_NE(themed_image_icon_name(GTK_IMAGE(command)), nullptr);
  set_icon_image(GTK_IMAGE(command), "ChevronRight", 16);
  EXPECT_TRUE(gtk_image_get_storage_type(GTK_IMAGE(command)) == GTK_IMAGE_PAINTABLE && themed_image_icon_name(GTK_IMAGE(command)) == nullptr) << "the command's role is kept";
  // The id still names the icon while a picture is drawn in its place.
  EXPECT_EQ(glyph_image_id(command), "ChevronRight");
  set_explorer_folder(std::nullopt);
  EXPECT_NE(themed_image_icon_name(GTK_IMAGE(command)), nullptr);
  EXPECT_FALSE(gtk_widget_has_css_class(command, "explorer-icon"));
  g_object_unref(command);
  g_object_unref(plain);
  fs::remove_all(root);
}

// The settings page's count: the names the program asks for that the current variant holds,
// heard by listeners after each change of the folder, its set and the variant.
TEST(ExplorerIcons, TheStatusCountsTheCurrentVariantAndListenersHearEachChange) {
  using Kind = ExplorerIconStatus::Kind;
  const fs::path root = fs::temp_directory_path() / "tw-explorer-status";
  fs::remove_all(root);
  const fs::path light = root / "full/contrast-standard/theme-light";
  write(light / "Windows.Refresh.SVG", kSquare);
  write(light / "sortby.svg", kSquare);                // asked for as "SortBy"
  write(light / "windows.openfolder.svg", kSquare);    // a command's picture
  write(light / "addressbar.home.svg", kSquare);       // a place's picture
  write(light / "windows.rotate270.svg", kSquare);     // only an alias's: not counted
  write(light / "not.a.windows.picture.svg", kSquare);
  write(root / "full/contrast-standard/theme-dark/windows.refresh.svg", kSquare);
  // Has no contrast folder at all, which has to be reported as NoPictures and not as a count of 0.
  fs::create_directories(root / "bare/pictures");

  set_explorer_folder(std::nullopt);
  set_picture_variant(0);
  EXPECT_EQ(explorer_icon_status(), (ExplorerIconStatus{Kind::Off, 0, 0}));
  // Listeners live in a shared list beyond this test, so the record and the flag are held by
  // shared pointers. Returning false once the flag is cleared tells the list that this listener is
  // done.
  auto heard = std::make_shared<std::vector<ExplorerIconStatus>>();
  auto listening = std::make_shared<bool>(true);
  add_explorer_icon_listener([heard, listening](const ExplorerIconStatus& status) {
    if (*listening) heard->push_back(status);
    return *listening;
  });

  const PictureFolderChange full = set_explorer_folder((root / "full").string());
  EXPECT_EQ(explorer_icon_status().kind, Kind::Loading);
  load_explorer_icon_set_task((root / "full").string(), full.generation);
  ASSERT_TRUE(wait_for([] { return explorer_icon_status().kind == Kind::Coverage; }));
  // The four are the refresh, sortby, openfolder and addressbar.home files. The rotate270 file and
  // the one with an unknown name add nothing, and 61 is the number of names asked for.
  EXPECT_EQ(explorer_icon_status(), (ExplorerIconStatus{Kind::Coverage, 4, 61}));
  set_picture_variant(1);
  EXPECT_EQ(explorer_icon_status(), (ExplorerIconStatus{Kind::Coverage, 1, 61})) << "the dark folder alone counts";
  set_picture_variant(0);

  const PictureFolderChange bare = set_explorer_folder((root / "bare").string());
  load_explorer_icon_set_task((root / "bare").string(), bare.generation);
  ASSERT_TRUE(wait_for([] { return explorer_icon_status().kind == Kind::NoPictures; }));
  set_explorer_folder(std::nullopt);
  *listening = false;
  // The full folder gives Loading and 4, the switch to dark and back gives 1 and 4, the bare
  // folder gives Loading and NoPictures, and dropping it gives Off. Comparing the whole list also
  // catches a report that is missing, doubled or out of order.
  EXPECT_EQ(*heard, (std::vector<ExplorerIconStatus>{{Kind::Loading, 0, 0},
                                                     {Kind::Coverage, 4, 61},
                                                     {Kind::Coverage, 1, 61},
                                                     {Kind::Coverage, 4, 61},
                                                     {Kind::Loading, 0, 0},
                                                     {Kind::NoPictures, 0, 0},
                                                     {Kind::Off, 0, 0}}));
  fs::remove_all(root);
}

// The variant is the skin's appearance key: the one announced before, and each one after.
TEST(ExplorerIcons, TheVariantFollowsTheAppearance) {
  set_picture_variant(0);
  // Announced before anyone follows, the key must be remembered without touching the variant; the
  // first follow then applies it.
  notify_icon_appearance(1);
  EXPECT_EQ(picture_variant(), 0) << "not followed yet";
  follow_icon_appearance();
  EXPECT_EQ(picture_variant(), 1) << "the key announced before";
  // Following a second time must do no harm: later keys still set the variant.
  follow_icon_appearance();
  notify_icon_appearance(3);
  EXPECT_EQ(picture_variant(), 3);
  // Besides checking one more change, this leaves the shared variant at 0, the light one.
  notify_icon_appearance(0);
  EXPECT_EQ(picture_variant(), 0);
}

}  // namespace
}  // namespace tw
