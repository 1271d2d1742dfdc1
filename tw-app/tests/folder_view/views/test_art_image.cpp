// The art widget (program icons, the user's icon set, emblems) and the home page's pinned
// folder tiles that show it.
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/grid/icon_view.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/icons/user_icons.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/tests/folder_view/views/view_fixture.hpp"
#include "tw-app/window/home_page/home_page.hpp"

namespace tw {
namespace {

// Encodes a one-colour square as PNG in memory. The buffer that gdk-pixbuf allocates passes to the
// GBytes, and the shared pointer's deleter drops the one reference to that, so callers free
// nothing.
std::shared_ptr<GBytes> png_bytes(int size) {
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
  // A new pixbuf's memory is not cleared, so the fill has to come before the encoding.
  gdk_pixbuf_fill(pixbuf.get(), 0x2080d0ff);
  gchar* buffer = nullptr;
  gsize length = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, "png", nullptr, nullptr));
  return std::shared_ptr<GBytes>(g_bytes_new_take(buffer, length), g_bytes_unref);
}

// Sends one widget through a run of arts and sizes. The order of the rows matters, because each
// expectation is relative to what the row before left on show: KnownFolderArt 3 redraws at 48 as
// the first art, and again at 32 because the size differs.
TEST(ArtImage, RedrawsOnlyForAnotherPictureOrSize) {
  // A new widget has a floating reference. g_object_ref_sink makes it a real one and adopt takes
  // that over, so the image goes when the Ref does.
  Ref<TwArtImage> image = adopt(TW_ART_IMAGE(g_object_ref_sink(ArtImage::create())));
  int redraws = 0;
  ArtImage::on_redraw(image.get(), [&redraws](TwArtImage*) { ++redraws; });
  struct Step {
    std::uint32_t art;
    int size;
    bool redraws;
  } steps[] = {
      {art_code(ArtKind::KnownFolderArt, 3), 48, true},
      {art_code(ArtKind::KnownFolderArt, 3, 99), 48, false},  // byte 2 means nothing here
      {art_code(ArtKind::KnownFolderArt, 3), 32, true},
      {art_code(ArtKind::KnownFolderArt, 4), 32, true},
      {art_code(ArtKind::PlainFolder, 1, 2), 32, true},
      {art_code(ArtKind::PlainFolder), 32, false},
      {art_code(ArtKind::TintedKnownFolder, 1, 23), 32, true},
      {art_code(ArtKind::TintedKnownFolder, 2, 23), 32, true},
      {art_code(ArtKind::TintedHome, 0, 87), 32, true},
      {art_code(ArtKind::TintedHome, 5, 87), 32, false},
  };
  for (const Step& s : steps) {
    const int before = redraws;
    ArtImage::set_art(image.get(), s.art, s.size);
    // Tests for more redraws than before, not for exactly one, so a set_art that reports several
    // still passes. On failure the art code tells which row it was.
    EXPECT_EQ(redraws > before, s.redraws) << s.art;
  }
}

// Maps art codes to places in the user's icon set. The tint does not decide alone: TintedHome with
// 89 has slot 8, TintedThisPc with 89 has none.
TEST(ArtImage, UserIconSlotsStandForTheirArt) {
  struct Case {
    std::uint32_t art;
    // Empty means that no slot stands for the art. This differs from 0, which is a real slot, the
    // folder's.
    std::optional<std::uint8_t> slot;
  } cases[] = {
      {art_code(ArtKind::PlainFolder), 0},
      {art_code(ArtKind::KnownFolderArt, 1), 2},
      {art_code(ArtKind::KnownFolderArt, 6), 0},  // Templates shows the folder
      {art_code(ArtKind::TintedKnownFolder, 6, 65), std::nullopt},
      {art_code(ArtKind::ProgramIcon, 56), 18},
      {art_code(ArtKind::ProgramIcon, 1), std::nullopt},
      {art_code(ArtKind::TintedHome, 0, 89), 8},
      {art_code(ArtKind::TintedThisPc, 0, 89), std::nullopt},
      {art_code(ArtKind::DriveVariant, 1), 17},
      {art_code(ArtKind::ArchiveFile), std::nullopt},
      {art_code(ArtKind::FileArt, 3), 22},
      {art_code(ArtKind::NetworkTile, 1, 8), std::nullopt},  // a disconnected shared folder
      {art_code(ArtKind::NetworkTile, 1, 9), 14},
  };
  for (const Case& c : cases) EXPECT_EQ(art_user_icon_slot(c.art), c.slot) << c.art;
}

// Program icons come from the theme once per name, size and scale, drawn at their own size in
// the surface's format; symbolic icons stay themed (they take the widget's colour), and a theme
// change draws them again.
TEST(ArtImage, ThemedIconsAreDrawnOncePerSizeAndAgainForANewTheme) {
  GtkWidget* widget = gtk_label_new("");
  // No parent takes the label over, so the test holds a reference of its own and drops it at the
  // end.
  g_object_ref_sink(widget);
  struct Case {
    const char* name;
    int pixels, scale;
    bool ready;
  } cases[] = {{"folder", 48, 1, true}, {"folder", 16, 2, true}, {"text-x-generic", 96, 1, true},
               {"dialog-error-symbolic", 16, 1, false}};
  for (const Case& c : cases) {
    Ref<GdkTexture> texture = themed_icon_texture(widget, c.name, c.pixels, c.scale);
    EXPECT_EQ(bool(texture), c.ready) << c.name;
    // The symbolic icon has no texture to measure; the line above has already checked that.
    if (!texture) continue;
    // The size is in device pixels: "folder" at 16 with scale 2 gives a texture 32 wide.
    EXPECT_EQ(gdk_texture_get_width(texture.get()), c.pixels * c.scale) << c.name;
    EXPECT_EQ(gdk_texture_get_format(texture.get()), GDK_MEMORY_B8G8R8A8_PREMULTIPLIED) << c.name;
    // Compares addresses, not contents. The first texture is still held, so a newly made one could
    // not have the same address.
    EXPECT_EQ(themed_icon_texture(widget, c.name, c.pixels, c.scale).get(), texture.get()) << "made once";
  }

  Ref<TwArtImage> image = adopt(TW_ART_IMAGE(g_object_ref_sink(ArtImage::create())));
  ArtImage::set_art(image.get(), art_code(ArtKind::PlainFolder), 48);
  // Held, so the new picture cannot be given the freed one's address.
  const Ref<GdkPaintable> before = share(gtk_image_get_paintable(ArtImage::image(image.get())));
  ASSERT_NE(before.get(), nullptr);
  // The widget and a direct request for the same name, size and scale have to end at the same
  // cached texture. The temporary Ref may go after this line, since nothing but its address is
  // used.
  EXPECT_EQ(before.get(), GDK_PAINTABLE(themed_icon_texture(widget, "tw-file-folder-flat", 48, 1).get()))
      << "one picture for all";
  // Emits the icon theme's signal by hand. Handlers run before the emission returns, so the new
  // picture can be read without a turn of the main loop.
  g_signal_emit_by_name(gtk_icon_theme_get_for_display(gdk_display_get_default()), "changed");
  GdkPaintable* after = gtk_image_get_paintable(ArtImage::image(image.get()));
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before.get()) << "drawn again for the new theme";
  // A direct request now gives the redrawn picture too, so the cache itself was renewed and the
  // widget did not merely go round it.
  EXPECT_EQ(after, GDK_PAINTABLE(themed_icon_texture(widget, "tw-file-folder-flat", 48, 1).get()));
  g_object_unref(widget);
}

// Installs a set with one filled slot and takes it away again. The image and its emblem have to
// follow both changes by themselves, as set_art is called just once, before the first.
TEST(ArtImage, TheUsersIconSetReplacesTheProgramsIconAndHidesEmblems) {
  // The window holds the box, and the box the image and the emblem, so destroying the window at
  // the end lets go of them all.
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  TwArtImage* folder = ArtImage::create();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(folder));
  GtkWidget* emblem = gtk_label_new("e");
  gtk_box_append(GTK_BOX(box), emblem);
  gtk_window_set_child(window, box);
  ArtImage::set_art(folder, art_code(ArtKind::PlainFolder), 48);
  // The emblem is the image's sibling here, not its child, so the image has to be told which
  // widget to hide. With no user icon installed yet, it stays visible.
  ArtImage::hide_while_user_icon(folder, emblem);
  GtkWidget* image = GTK_WIDGET(ArtImage::image(folder));
  EXPECT_FALSE(gtk_widget_has_css_class(image, "user-icon"));
  EXPECT_TRUE(gtk_widget_get_visible(emblem));

  UserIconSet set;
  // Pairs each picture with its pixel size. Slot 0 is the one PlainFolder maps to in the slot test
  // above.
  set.slots[0] = {{png_bytes(32), 32}, {png_bytes(64), 64}};
  // Installing reaches images that exist already: the class and the emblem are checked right after
  // it, with no main loop turn between.
  UserIconSet::install(set);
  EXPECT_TRUE(gtk_widget_has_css_class(image, "user-icon"));
  EXPECT_FALSE(gtk_widget_get_visible(emblem));
  // The smallest picture at least size x scale, scaled down to that; a larger target gets the
  // largest at its own size. The cache answers the second time.
  struct Pick {
    int size, scale, width;
  } picks[] = {{48, 1, 48}, {16, 2, 32}, {20, 2, 40}, {512, 1, 64}};
  // With pictures of 32 and 64, 16 at scale 2 needs 32 and takes the small one as it is. 48 and 20
  // at scale 2 need more than 32, so the 64 is scaled down to 48 and 40. 512 is beyond both and
  // gets the 64 unscaled.
  for (const Pick& p : picks) {
    Ref<GdkTexture> picked = user_icon_texture(0, p.size, p.scale);
    ASSERT_TRUE(picked) << p.size;
    EXPECT_EQ(gdk_texture_get_width(picked.get()), p.width) << p.size << "x" << p.scale;
    EXPECT_EQ(user_icon_texture(0, p.size, p.scale).get(), picked.get());
  }
  // The set filled slot 0 alone, so a request for slot 5 finds no picture.
  EXPECT_FALSE(user_icon_texture(5, 48, 1));

  // The installed set is shared by the whole process, so it has to be removed or the tests that
  // run later would see it.
  UserIconSet::install(std::nullopt);
  EXPECT_FALSE(gtk_widget_has_css_class(image, "user-icon"));
  EXPECT_TRUE(gtk_widget_get_visible(emblem));
  gtk_window_destroy(window);
}

TEST(ArtImage, ZipAndDisconnectedEmblemsAndTheNetworkFrame) {
  Ref<TwArtImage> image = adopt(TW_ART_IMAGE(g_object_ref_sink(ArtImage::create())));
  ArtImage::set_art(image.get(), art_code(ArtKind::ZipFolder), 32);
  ASSERT_NE(ArtImage::emblem(image.get()), nullptr);
  EXPECT_TRUE(gtk_widget_has_css_class(ArtImage::emblem(image.get()), "zip-badge"));
  // Nine sixteenths of the icon's size; the added 8, half the divisor, rounds to the nearest
  // pixel. At 32 this is (288 + 8) / 16, which integer division makes 18.
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(ArtImage::emblem(image.get()))), (9 * 32 + 8) / 16);
  // A disconnected mapped drive at 48: the icon three quarters high, the badge above the stem.
  ArtImage::set_art(image.get(), art_code(ArtKind::NetworkTile, 1, 9), 48);
  EXPECT_EQ(gtk_image_get_pixel_size(ArtImage::image(image.get())), 36);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(ArtImage::image(image.get())), "mapped-drive"));
  EXPECT_TRUE(gtk_widget_has_css_class(ArtImage::emblem(image.get()), "disconnected-badge"));
  EXPECT_EQ(gtk_widget_get_margin_bottom(ArtImage::emblem(image.get())), 6 + 6);
  ArtImage::set_art(image.get(), art_code(ArtKind::PlainFolder), 48);
  // An art without an emblem hides the emblem widget and keeps it for later, so whether one shows
  // is a matter of visibility, not of a null pointer.
  EXPECT_FALSE(gtk_widget_get_visible(ArtImage::emblem(image.get())));
}

// The plate behind a status badge: made at the bottom centre, presentational, with only its own
// class; one plate and one badge per image however often a badge shows.
TEST(ArtImage, TheBadgePlateIsMadeOnceAtTheBottomCentre) {
  // The first half looks at a plate and badge made on their own, the second at those an ArtImage
  // makes for itself.
  const BadgePlate made = new_badge_plate();
  for (GtkWidget* piece : {made.plate, made.badge}) {
    // Neither piece has a parent to own it, so both are held here and released by hand below.
    g_object_ref_sink(piece);
    EXPECT_EQ(gtk_widget_get_halign(piece), GTK_ALIGN_CENTER);
    EXPECT_EQ(gtk_widget_get_valign(piece), GTK_ALIGN_END);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(piece)), GTK_ACCESSIBLE_ROLE_PRESENTATION);
    // Neither piece sits inside the other: whoever asks for them has to place both.
    EXPECT_EQ(gtk_widget_get_parent(piece), nullptr);
  }
  gchar** classes = gtk_widget_get_css_classes(made.plate);
  ASSERT_NE(classes, nullptr);
  EXPECT_STREQ(classes[0], "badge-plate");
  // The array ends with a null, so a null in second place proves that the plate has exactly one
  // class.
  EXPECT_EQ(classes[1], nullptr);
  g_strfreev(classes);
  g_object_unref(made.plate);
  g_object_unref(made.badge);

  Ref<TwArtImage> image = adopt(TW_ART_IMAGE(g_object_ref_sink(ArtImage::create())));
  // Counts the plates anywhere below the image, afresh at each call, so it can be compared before
  // and after a change of art.
  auto plates = [&] {
    int found = 0;
    // The walk calls itself, which needs a name it can capture; hence a std::function and not a
    // plain auto lambda.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
      for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
        if (gtk_widget_has_css_class(c, "badge-plate")) ++found;
        walk(c);
      }
    };
    walk(GTK_WIDGET(image.get()));
    return found;
  };
  EXPECT_EQ(plates(), 0) << "no plate before the first badge";
  ArtImage::set_art(image.get(), art_code(ArtKind::NetworkTile, 1, 9), 48);
  GtkWidget* badge = ArtImage::emblem(image.get());
  ASSERT_NE(badge, nullptr);
  ArtImage::set_art(image.get(), art_code(ArtKind::PlainFolder), 48);
  // Going through an art without a badge and coming back at another size gives the image two
  // occasions to build a second badge or plate.
  ArtImage::set_art(image.get(), art_code(ArtKind::NetworkTile, 1, 9), 32);
  EXPECT_EQ(ArtImage::emblem(image.get()), badge);
  EXPECT_EQ(plates(), 1);
}

// Setting an image again drops the icon GTK looked up for it, which GTK's preloading thread may
// then finalize while this thread finds it in the theme's cache: a refresh that changes nothing
// leaves the images as they are.
TEST(ArtImage, ARefreshThatChangesNothingLeavesTheImagesAlone) {
  Ref<TwArtImage> image = adopt(TW_ART_IMAGE(g_object_ref_sink(ArtImage::create())));
  ArtImage::set_art(image.get(), art_code(ArtKind::ZipFolder), 32);
  std::vector<std::string> changes;
  // ZipFolder shows both an icon and an emblem, so one art puts both image widgets under watch.
  for (GtkWidget* shown : {GTK_WIDGET(ArtImage::image(image.get())), ArtImage::emblem(image.get())}) {
    ASSERT_NE(shown, nullptr);
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. It can
    // capture nothing, so the list travels as the handler's data.
    g_signal_connect(shown, "notify", G_CALLBACK(+[](GObject*, GParamSpec* spec, gpointer data) {
                       const std::string name = g_param_spec_get_name(spec);
                       // Just the properties that tell which picture is shown are recorded; other
                       // notifications do not fail the test.
                       if (name == "icon-name" || name == "paintable" || name == "storage-type")
                         static_cast<std::vector<std::string>*>(data)->push_back(name);
                     }),
                     &changes);
  }
  ArtImage::refresh_all();
  // The second refresh starts from the state the first one left, so a change put off until then is
  // caught too.
  ArtImage::refresh_all();
  // The message is built on failure alone, when the list has an entry, so front() is valid there.
  EXPECT_TRUE(changes.empty()) << changes.front();
  // The list is destroyed before the image, which was declared earlier. The handlers hold its
  // address, so they are disconnected first.
  for (GtkWidget* shown : {GTK_WIDGET(ArtImage::image(image.get())), ArtImage::emblem(image.get())})
    g_signal_handlers_disconnect_matched(shown, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &changes);
}

// Searches depth first, beginning with the root itself, and returns the first match or null when
// no widget has the class.
GtkWidget* first_with_class(GtkWidget* root, const char* css_class) {
  if (gtk_widget_has_css_class(root, css_class)) return root;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = first_with_class(c, css_class)) return found;
  return nullptr;
}

TEST(HomePinTile, PictureEmblemLinesAndSize) {
  Environment naming;
  // The first place lies directly in this folder, which is why its location line reads "Home" and
  // not "someone".
  naming.home = "/home/someone";
  struct Case {
    QuickAccessPlace place;
    std::uint32_t art;
    std::uint32_t emblem;  // 0: none
    // The line under the name: the parent folder's name, or empty for the root, which has no
    // parent. A null skips the comparison, as for the server row.
    const char* location_line;
  } cases[] = {
      {{"Pictures", "file:///home/someone/Pictures", false, 3}, 3 * 256 + 8, art_code(ArtKind::TintedKnownFolder, 3, 89),
       "Home"},
      {{"Work", "file:///srv/work", false, 8}, 7, 0, "srv"},
      {{"Server", "smb://server/share", true, 10}, 10 * 65536 + 14, 0, nullptr},
      {{"Root", "file:///", false, 8}, 7, 0, ""},
  };
  for (const Case& c : cases) {
    HomePinTile tile = build_home_pin_tile(c.place, naming, false);
    // The tile is in no flow box here, so this reference keeps it alive for the checks and frees
    // it at the end of the turn.
    Ref<GtkWidget> child = adopt(GTK_WIDGET(g_object_ref_sink(tile.child)));
    EXPECT_EQ(tile.location, c.place.location);
    // Takes kind 8 and not being a place together: Work and Root pass, Pictures has kind 3, and
    // Server has kind 10 and is a place.
    EXPECT_EQ(tile.plain_folder, c.place.kind == 8 && !c.place.is_place);
    EXPECT_STREQ(gtk_widget_get_name(child.get()), c.place.location.c_str());
    auto art = collect_descendants(child.get(), TW_TYPE_ART_IMAGE);
    // Stops the test on a wrong count, because art[1] is read below. The folder's own art comes
    // first, the emblem second.
    ASSERT_EQ(art.size(), c.emblem != 0 ? 2u : 1u) << c.place.name;
    EXPECT_EQ(ArtImage::art(TW_ART_IMAGE(art[0])), c.art);
    EXPECT_EQ(ArtImage::pixel_size(TW_ART_IMAGE(art[0])), 48);
    if (c.emblem != 0) {
      EXPECT_EQ(ArtImage::art(TW_ART_IMAGE(art[1])), c.emblem);
      EXPECT_TRUE(gtk_widget_has_css_class(art[1], "home-emblem"));
      EXPECT_EQ(gtk_widget_get_margin_bottom(art[1]), 6);
      EXPECT_EQ(gtk_widget_get_valign(art[1]), GTK_ALIGN_END);
    }
    GtkWidget* name = first_with_class(child.get(), "tile-name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(name))), c.place.name);
    EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(name)), PANGO_ELLIPSIZE_END);
    GtkWidget* where = first_with_class(child.get(), "home-tile-location");
    ASSERT_NE(where, nullptr);
    if (c.location_line != nullptr) {
      EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(where))), c.location_line);
    }
    EXPECT_NE(first_with_class(child.get(), "home-pin"), nullptr);
    int w = 0, h = 0;
    // The size request is set on the content inside the flow box child, so that is the widget to
    // ask.
    gtk_widget_get_size_request(gtk_flow_box_child_get_child(GTK_FLOW_BOX_CHILD(child.get())), &w, &h);
    EXPECT_EQ(w, 186);
    EXPECT_EQ(h, 54);
  }
  HomePinTile compact = build_home_pin_tile(cases[0].place, naming, true);
  Ref<GtkWidget> child = adopt(GTK_WIDGET(g_object_ref_sink(compact.child)));
  int w = 0, h = 0;
  gtk_widget_get_size_request(gtk_flow_box_child_get_child(GTK_FLOW_BOX_CHILD(child.get())), &w, &h);
  // The compact tile asks for a height of 48 where the normal one asks for 54.
  EXPECT_EQ(h, 48);
}

TEST(HomePinTile, AMiddleClickOpensThePlaceInANewTab) {
  Environment naming;
  HomePinTile tile = build_home_pin_tile({"Work", "file:///srv/work", false, 8}, naming, false);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* flow = gtk_flow_box_new();
  gtk_flow_box_append(GTK_FLOW_BOX(flow), GTK_WIDGET(tile.child));
  gtk_window_set_child(window, flow);
  std::vector<std::string> opened;
  GSimpleActionGroup* group = g_simple_action_group_new();
  GSimpleAction* action = g_simple_action_new("open-tab-background", G_VARIANT_TYPE_STRING);
  g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* p, gpointer data) {
                     static_cast<std::vector<std::string>*>(data)->emplace_back(g_variant_get_string(p, nullptr));
                   }),
                   &opened);
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
  // An action named with "win." is looked up from the tile through its ancestors, so the tile has
  // to be inside the window that carries the group.
  gtk_widget_insert_action_group(GTK_WIDGET(window), "win", G_ACTION_GROUP(group));
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(tile.child));
  GtkGesture* middle = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* c = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
    // Picks the gesture by its button, so the test does not depend on how many controllers the
    // tile has or on their order.
    if (GTK_IS_GESTURE_CLICK(c) && gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(c)) == GDK_BUTTON_MIDDLE)
      middle = GTK_GESTURE(c);
    // Each item comes with a reference of its own. Dropping it leaves the pointer kept in middle
    // valid, since the tile still owns its controllers.
    g_object_unref(c);
  }
  g_object_unref(controllers);
  ASSERT_NE(middle, nullptr);
  // A press that is stopped opens nothing; a press and release opens the place.
  g_signal_emit_by_name(middle, "pressed", 1, 5.0, 5.0);
  g_signal_emit_by_name(middle, "stopped");
  // The stop has to clear the earlier press; otherwise this release would complete it and open the
  // place.
  g_signal_emit_by_name(middle, "released", 1, 5.0, 5.0);
  EXPECT_TRUE(opened.empty());
  g_signal_emit_by_name(middle, "pressed", 1, 5.0, 5.0);
  g_signal_emit_by_name(middle, "released", 1, 5.0, 5.0);
  EXPECT_EQ(opened, (std::vector<std::string>{"file:///srv/work"}));
  gtk_window_destroy(window);
  // The window's group and the action map took references of their own, so these two calls give up
  // just the test's.
  g_object_unref(action);
  g_object_unref(group);
}

// The choices as the settings store keeps them: a built-in icon by its name gives that icon's
// art, a picture address a picture, and a name that is no icon changes nothing.
TEST(CellArt, FileIconChoicesByNameGiveTheirIcons) {
  const auto file = [](FileArtKind kind) { return art_code(ArtKind::FileArt, std::uint8_t(kind)); };
  // The choices mix two sorts of key: a file type's name, and an extension with its dot.
  set_file_icon_overrides({{"text", "code"}, {".csv", "spreadsheet"}, {"image", "Folder"}, {"zip", "zip-document"},
                           {"video", "file:///home/me/film.png"}, {"audio", "/home/me/a.png"}});
  EXPECT_EQ(apply_file_icon_override("notes.txt", file(FileArtKind::Text)), file(FileArtKind::Code));
  // The listed art is Text, which the "text" choice would turn into Code. Spreadsheet comes out,
  // so the extension's choice goes before the type's.
  EXPECT_EQ(apply_file_icon_override("table.csv", file(FileArtKind::Text)), file(FileArtKind::Spreadsheet));
  EXPECT_EQ(apply_file_icon_override("photo.png", file(FileArtKind::Image)), file(FileArtKind::Image));
  // The "zip" choice applies although the listed art is ZipFolder and not a FileArt.
  EXPECT_EQ(apply_file_icon_override("backup.zip", art_code(ArtKind::ZipFolder)), art_code(ArtKind::ArchiveFile));
  // A bare path is no icon name and no art number, so the art stays as it was listed.
  EXPECT_EQ(apply_file_icon_override("song.ogg", file(FileArtKind::Audio)), file(FileArtKind::Audio));
  Entry film;
  film.name = "film.webm";
  const auto picture = item_file_icon_override(film, file(FileArtKind::Video));
  ASSERT_TRUE(picture);
  // The choice is a variant. std::get throws if it holds something other than the address, which
  // fails the test.
  EXPECT_EQ(std::get<std::string>(*picture), "file:///home/me/film.png");
  // The choices are shared by the whole process, so they are cleared for the tests that follow.
  set_file_icon_overrides({});
}

// Cells show the listed art through the user's file icon choices, and catch up when they change.
TEST(CellArt, CellsFollowTheUsersFileIconChoices) {
  set_file_icon_overrides({});
  PaneFixture f;
  mkdir((f.dir + "/box").c_str(), 0700);
  // Each file holds a single byte, so backup.zip is no real archive and gets its zip art from its
  // name.
  for (const char* name : {"notes.txt", "run.log", "backup.zip"}) g_file_set_contents((f.dir + "/" + name).c_str(), "x", 1, nullptr);
  write_png(f.dir + "/picture.png", 64);
  f.open(GridMode{GridMode::Kind::Icons, 9});
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  auto art_of = [&](const char* name) {
    TwFileCell* cell = cell_named(grid, name);
    // With no such cell the result is ~0u, which equals none of the codes expected below, so a
    // missing cell shows up as a mismatch.
    return cell != nullptr ? ArtImage::art(TW_ART_IMAGE(file_cell::icon_image(cell))) : ~0u;
  };
  const std::uint32_t text = art_code(ArtKind::FileArt, std::uint8_t(FileArtKind::Text));
  EXPECT_EQ(art_of("box"), art_code(ArtKind::PlainFolder));
  EXPECT_EQ(art_of("notes.txt"), text);
  EXPECT_EQ(art_of("backup.zip"), art_code(ArtKind::ZipFolder));

  const std::uint32_t chosen = art_code(ArtKind::ProgramIcon, 130);
  // Here the choices are art codes written as decimal text, a form taken beside the icon names and
  // picture addresses of the test above.
  set_file_icon_overrides({{"text", std::to_string(chosen)},
                           {"zip", std::to_string(art_code(ArtKind::PlainFolder))},
                           {".log", file_uri(f.dir + "/picture.png")}});
  EXPECT_EQ(art_of("notes.txt"), text) << "cells catch up at the next sync, not before";
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(f.pane);
  ASSERT_TRUE(owners);
  owners->sync_file_icons();
  EXPECT_EQ(art_of("notes.txt"), chosen);
  EXPECT_EQ(art_of("backup.zip"), art_code(ArtKind::PlainFolder));
  // The folder keeps its art because it is a folder, not because of the zip choice, which now
  // shows the same code.
  EXPECT_EQ(art_of("box"), art_code(ArtKind::PlainFolder));
  // A picture choice leaves the art and shows the picture as the cell's icon.
  TwFileCell* log = cell_named(grid, "run.log");
  ASSERT_NE(log, nullptr);
  EXPECT_NE(ArtImage::art(TW_ART_IMAGE(file_cell::icon_image(log))), chosen);
  // The picture is loaded in the background and needs a wait; the arts above change during the
  // sync itself.
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_visible(GTK_WIDGET(file_cell::picture(log))); }));

  set_file_icon_overrides({});
  owners->sync_file_icons();
  EXPECT_EQ(art_of("notes.txt"), text);
  // Taking the choice away hides the picture within the sync, with nothing to wait for.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(file_cell::picture(log))));
}

// The user's picture for a file type comes after a thumbnail, and reaches items that are not
// local files too.
TEST(CellArt, ATypePictureGivesWayToThumbnailsAndReachesItemsElsewhere) {
  set_file_icon_overrides({});
  PaneFixture f;
  write_png(f.dir + "/pic.png", 300);
  // The chosen picture lives in a folder of its own, so that it does not turn up as a second item
  // in the listing.
  const std::string choices = make_temp_dir();
  write_png(choices + "/choice.png", 64);
  std::vector<Entry> listed = list_folder(f.dir);
  ASSERT_EQ(listed.size(), 1u);
  const std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  // A cached thumbnail counts just when it carries the file's address and modification time. With
  // another time it would be stale and this test would see the type's picture.
  const std::string mtime = std::to_string(listed[0].modified.value_or(0));
  write_png(cache + "/" + thumbnail_file_name(listed[0].uri), 128, listed[0].uri.c_str(), mtime.c_str());
  // Both extensions get the same picture, so a difference between the two cells comes from the
  // thumbnail.
  set_file_icon_overrides({{".png", file_uri(choices + "/choice.png")}, {".log", file_uri(choices + "/choice.png")}});
  f.open(GridMode{GridMode::Kind::Icons, 9});
  Entry far = listed[0].clone();
  far.name = "far.log";
  // Names under .invalid are reserved and do not resolve, so what this cell shows cannot come from
  // reading the item.
  far.uri = "sftp://example.invalid/far.log";
  far.content_type = "text/plain";
  std::vector<Entry> more{far};
  append_entries(f.store, std::move(more));
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(f.pane);
  PreviewPolicy policy;
  policy.shown = policy.pictures = true;
  owners->set_previews(policy);
  owners->sync_file_icons();
  GtkWidget* grid = GTK_WIDGET(IconView::grid(FolderPaneWidget::icon_view(f.pane)));
  // Gives 0 while the cell is missing, its picture is hidden or nothing is set, so it can be
  // polled from the start. The width tells which picture is shown.
  auto shown_width = [&](const char* name) {
    TwFileCell* cell = cell_named(grid, name);
    if (cell == nullptr || !gtk_widget_get_visible(GTK_WIDGET(file_cell::picture(cell)))) return 0;
    GdkPaintable* paintable = gtk_picture_get_paintable(file_cell::picture(cell));
    return paintable != nullptr ? gdk_paintable_get_intrinsic_width(paintable) : 0;
  };
  ASSERT_TRUE(wait_until([&] { return shown_width("pic.png") != 0 && shown_width("far.log") != 0; }))
      << "pic.png " << shown_width("pic.png") << ", far.log " << shown_width("far.log");
  // The condition stays false, so the main loop runs for the full time and a type picture that
  // arrives late has its chance to replace the thumbnail.
  wait_until([] { return false; }, 200);
  EXPECT_EQ(shown_width("pic.png"), 96) << "the 128-pixel thumbnail fit into the 96-pixel icon, not the 64-pixel type picture";
  // The 64-pixel picture is smaller than the 96-pixel icon and keeps its own width; it is not
  // enlarged.
  EXPECT_EQ(shown_width("far.log"), 64) << "an item that is not a local file still gets the type's picture";
  set_file_icon_overrides({});
  owners->sync_file_icons();
  (void)!system(("rm -rf '" + choices + "'").c_str());
}

}  // namespace
}  // namespace tw
