// The gallery page of a pane: the icon modes show the gallery while the pane shows the gallery
// location, at one of four tile sizes.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/gallery/gallery_picture.hpp"
#include "tw-app/gallery/gallery_reader.hpp"
#include "tw-app/gallery/gallery_view.hpp"
#include "tw-app/thumbnails/kept.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"

namespace tw {
namespace {

TEST(GalleryTileSize, SnapsToTheNearestNamedSizeTheLargerWinningATie) {
  struct Case {
    std::uint8_t icon_size;
    GalleryTileSize expected;
  };
  const Case cases[] = {
      {0, {0, 100}}, {1, {0, 100}},  {3, {5, 160}},   {5, {5, 160}},  {7, {5, 160}},
      {8, {9, 240}}, {10, {9, 240}}, {12, {13, 320}}, {13, {13, 320}},
  };
  for (const Case& c : cases) EXPECT_EQ(gallery_tile_size(c.icon_size), c.expected) << int(c.icon_size);
}

TEST(GalleryFolders, ACollectionNarrowsTheReadAndEachAddressIsReadOnce) {
  const std::vector<std::string> folders = {"file:///p", "file:///trips", "file:///p", "file:///p/"};
  const struct {
    const char* collection;
    std::vector<std::string> read;
  } cases[] = {
      {"all", {"file:///p", "file:///trips", "file:///p/"}},
      {"", {"file:///p", "file:///trips", "file:///p/"}},
      {"file:///trips", {"file:///trips"}},
      {"file:///elsewhere", {"file:///p", "file:///trips", "file:///p/"}},
  };
  for (const auto& c : cases) EXPECT_EQ(gallery_folders_to_read(folders, c.collection), c.read) << c.collection;
}

void write_png(const fs::path& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
}

// A read that is dropped delivers nothing and never finishes; one that runs hands every photo
// over and finishes once.
TEST(GalleryReader, ADroppedReadStaysSilentAndAFinishedOneFinishesOnce) {
  char* made = g_dir_make_tmp("tw-gallery-XXXXXX", nullptr);
  const fs::path root = made;
  g_free(made);
  fs::create_directories(root / "deep" / "deeper");
  for (const fs::path& photo : {root / "1.png", root / "deep" / "2.png", root / "deep" / "deeper" / "3.png"}) write_png(photo);
  int delivered = 0, finished = 0;
  auto read = [&] {
    return GalleryRead::start({uri_of(root)}, true, [&](std::vector<Entry> batch) { delivered += int(batch.size()); },
                              [&](ListingResult result) {
                                EXPECT_TRUE(result.has_value());
                                ++finished;
                              });
  };
  read().reset();
  for (int i = 0; i < 50; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(finished, 0);

  auto running = read();
  for (int i = 0; i < 2000 && finished == 0; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(delivered, 3);
  fs::remove_all(root);
}

// Runs a shell command line of the picture tools; false when it fails.
bool run_tool(const std::string& command) {
  gint status = 0;
  gchar* err = nullptr;
  const gboolean ran = g_spawn_command_line_sync(("sh -c '" + command + "'").c_str(), nullptr, &err, &status, nullptr);
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) ADD_FAILURE() << command << ": " << (err ? err : "");
  g_free(err);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

std::int64_t local_seconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm at{};
  at.tm_year = year - 1900;
  at.tm_mon = month - 1;
  at.tm_mday = day;
  at.tm_hour = hour;
  at.tm_min = minute;
  at.tm_sec = second;
  at.tm_isdst = -1;
  return std::mktime(&at);
}

// The reader gives each photo the date it was taken (its Exif capture date, local time) and its
// pixel size as it is shown (turned by its orientation); other photos are placed by their files.
TEST(GalleryReader, PhotosCarryTheirDateTakenAndUprightPixelSize) {
  char* made = g_dir_make_tmp("tw-gallery-XXXXXX", nullptr);
  const fs::path root = made;
  g_free(made);
  const struct {
    const char* name;
    const char* make;  // run in the folder
    std::optional<std::int64_t> taken;
    std::optional<PixelSize> size;
  } cases[] = {
      {"turned.jpg",
       "convert -size 400x300 xc:red turned.jpg && exiftool -q -overwrite_original -n -Orientation=6 "
       "-DateTimeOriginal=\"2020:05:06 07:08:09\" turned.jpg",
       local_seconds(2020, 5, 6, 7, 8, 9), PixelSize{300, 400}},
      {"plain.jpg", "convert -size 640x480 xc:blue plain.jpg", std::nullopt, PixelSize{640, 480}},
      {"zeros.jpg",
       "convert -size 20x10 xc:green zeros.jpg && exiftool -q -overwrite_original -n "
       "-DateTimeOriginal=\"0000:00:00 00:00:00\" zeros.jpg",
       std::nullopt, PixelSize{20, 10}},
      {"wide.png", "convert -size 50x20 xc:white wide.png", std::nullopt, PixelSize{50, 20}},
  };
  for (const auto& c : cases) ASSERT_TRUE(run_tool("cd " + root.string() + " && " + c.make)) << c.name;
  std::vector<Entry> delivered;
  bool finished = false;
  auto read = GalleryRead::start({uri_of(root)}, true, [&](std::vector<Entry> batch) {
    std::ranges::move(batch, std::back_inserter(delivered));
  }, [&](ListingResult) { finished = true; });
  for (int i = 0; i < 5000 && !finished; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  ASSERT_TRUE(finished);
  ASSERT_EQ(delivered.size(), std::size(cases));
  for (const auto& c : cases) {
    const auto found = std::ranges::find(delivered, std::string(c.name), &Entry::name);
    ASSERT_NE(found, delivered.end()) << c.name;
    EXPECT_EQ(found->meta.taken ? std::optional<std::int64_t>(std::int64_t(*found->meta.taken)) : std::nullopt,
              c.taken) << c.name;
    EXPECT_EQ(found->meta.pixel_size, c.size) << c.name;
  }
  fs::remove_all(root);
}

class GalleryPage : public PaneWindowTest {
 protected:
  // A shown window whose gallery lists kitchen.png of home-photos and beach.png of trip; null
  // when it does not come.
  TwBrowserWindow* show_two_folders(int width) {
    fs::create_directories(home_photos());
    fs::create_directories(trip());
    write_png(home_photos() / "kitchen.png");
    write_png(trip() / "beach.png");
    TwBrowserWindow* window =
        open_window([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(home_photos()), uri_of(trip())}; });
    FolderPane& p = pane(window);
    gtk_window_set_default_size(GTK_WINDOW(window), width, 800);
    gtk_window_present(GTK_WINDOW(window));
    if (BrowserWindow::of(window).navigate_to("tw:gallery") != std::nullopt) return nullptr;
    if (!wait_until([&] { return p.gallery_location() && p.item_count() == 2 && p.state() == PaneState::Listing; }))
      return nullptr;
    return window;
  }
  // Under the test's folder, made in SetUp.
  fs::path home_photos() const { return folder_ / "home-photos"; }
  fs::path trip() const { return folder_ / "trip"; }
};

// Going to the gallery lists the pictures below its folders, subfolders included, without
// hidden files or other files, in the gallery page of the pane; showing hidden items reads it
// again with them, and hiding them leaves them out again.
TEST_F(GalleryPage, TheGalleryLocationListsThePicturesOfItsFolders) {
  const fs::path photos = folder_ / "photos";
  fs::create_directories(photos / "trip");
  write_png(photos / "a.png");
  write_png(photos / "trip" / "b.png");
  write_png(photos / ".secret.png");
  fs::create_directories(photos / ".old");
  write_png(photos / ".old" / "c.png");
  fs::last_write_time(photos / "a.png", fs::file_time_type::clock::now() - std::chrono::hours(48));
  std::ofstream(photos / "notes.txt") << "not a picture";
  TwBrowserWindow* window = open_window([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(photos)}; });
  FolderPane& p = pane(window);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:gallery"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.gallery_location() && p.item_count() >= 2 && p.state() == PaneState::Listing; }))
      << "items " << p.item_count() << " state " << int(p.state());
  EXPECT_TRUE(p.is_gallery_shown());
  // Newest first (no date taken: by modification), in no groups.
  std::vector<std::string> names;
  for (guint i = 0; i < p.item_count(); ++i) names.push_back(p.entry_at(i)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"b.png", "a.png"}));
  const auto state = [&](WindowAction action) {
    GVariant* value = g_action_get_state(G_ACTION(BrowserWindow::of(window).simple_action(action)));
    std::string text = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    if (value != nullptr) g_variant_unref(value);
    return text;
  };
  EXPECT_EQ(state(WindowAction::Sort), "taken");
  EXPECT_EQ(state(WindowAction::Direction), "descending");
  EXPECT_EQ(state(WindowAction::GroupBy), "none");

  // The View menu's Show > Hidden items row runs this action.
  const auto shows = [&](guint count) {
    return wait_until([&] { return p.state() == PaneState::Listing && p.item_count() == count; });
  };
  activate(window, "hidden");
  EXPECT_TRUE(shows(4)) << "the gallery shows " << p.item_count() << " photos";
  activate(window, "hidden");
  EXPECT_TRUE(shows(2)) << "the gallery shows " << p.item_count() << " photos";
}

// The Collection command of the gallery, clicked as a person does, chooses which of the
// gallery's folders it shows; Sort stays locked while the gallery is shown.
TEST_F(GalleryPage, TheCollectionMenuChoosesTheFolderTheGalleryShows) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = show_two_folders(1400);
  ASSERT_NE(window, nullptr);
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  TwCommandBar* bar = w.parts().command_bar;
  // Looked up each time: the bar rebuilds its commands.
  const auto collection = [&] { return CommandBar::command(bar, "collection-command"); };
  ASSERT_TRUE(wait_until([&] { return collection() && gtk_widget_get_mapped(collection()) && gtk_widget_get_sensitive(collection()); }))
      << "no Collection command in the gallery";
  EXPECT_FALSE(gtk_widget_get_sensitive(CommandBar::command(bar, "sort-command"))) << "Sort is not locked";

  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(gtk_widget_grab_focus(collection()));
  ASSERT_TRUE(testing::xdotool("key space"));
  TwMenuPopover* menu = nullptr;
  ASSERT_TRUE(wait_until([&] {
    GtkPopover* shown = gtk_menu_button_get_popover(GTK_MENU_BUTTON(collection()));
    menu = TW_IS_MENU_POPOVER(shown) ? TW_MENU_POPOVER(shown) : nullptr;
    return menu != nullptr && gtk_widget_get_mapped(GTK_WIDGET(menu));
  })) << "the menu did not open";
  const std::vector<MenuItem>& items = MenuPopover::of(menu).items();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front().label, "Show all");
  EXPECT_EQ(items.back().label, "Manage collection");
  int row = -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].label == "trip") row = int(i);
  ASSERT_GE(row, 0) << "no entry for the trip folder";
  GtkListBoxRow* trip_row = MenuPopover::of(menu).row_at(row);
  ASSERT_NE(trip_row, nullptr);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(trip_row)); }));
  // Down to the folder's row and Return, as a person at the keyboard does.
  for (int i = 0; i < row; ++i) ASSERT_TRUE(testing::xdotool("key Down"));
  ASSERT_TRUE(testing::xdotool("key Return"));
  EXPECT_TRUE(wait_until([&] {
    return p.state() == PaneState::Listing && p.item_count() == 1 && p.entry_at(0) && p.entry_at(0)->name == "beach.png";
  })) << "the gallery shows " << p.item_count() << " photos";

  // Leaving the gallery hides the command and unlocks Sort.
  ASSERT_EQ(w.navigate_to(uri_of(trip())), std::nullopt);
  EXPECT_TRUE(wait_until([&] { return collection() == nullptr || !gtk_widget_get_visible(collection()); }));
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_sensitive(CommandBar::command(bar, "sort-command")); }));
}

// The widgets under the root (every toplevel when null) that the test picks, in tree order.
std::vector<GtkWidget*> widgets_where(GtkWidget* root, const std::function<bool(GtkWidget*)>& pick) {
  std::vector<GtkWidget*> found;
  if (root == nullptr) {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      std::ranges::move(widgets_where(w, pick), std::back_inserter(found));
      g_object_unref(w);
    }
    return found;
  }
  if (pick(root)) found.push_back(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    std::ranges::move(widgets_where(c, pick), std::back_inserter(found));
  return found;
}

// A folder removed in Gallery Locations leaves the shown gallery as soon as OK is pressed.
// The trip folder removed in Gallery Locations with the pointer, then the dialog confirmed with
// OK or with Return while the focus is in the list: the shown gallery drops its photo at once.
TEST_F(GalleryPage, AFolderRemovedInGalleryLocationsLeavesTheShownGalleryAtOnce) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "Return in the list" : "OK");
    TwBrowserWindow* window = show_two_folders(1200);
    ASSERT_NE(window, nullptr);
    BrowserWindow& w = BrowserWindow::of(window);
    FolderPane& p = pane(window);

    activate(window, "gallery-manage");
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] {
      auto shown = widgets_where(nullptr, [](GtkWidget* x) { return gtk_widget_has_css_class(x, "gallery-locations"); });
      dialog = shown.empty() ? nullptr : shown.front();
      return dialog != nullptr && gtk_widget_get_mapped(dialog);
    })) << "Gallery Locations did not open";
    auto rows = widgets_where(dialog, [](GtkWidget* x) {
      return GTK_IS_LABEL(x) && gtk_widget_has_css_class(x, "gallery-location-name") &&
             std::string(gtk_label_get_text(GTK_LABEL(x))) == "trip";
    });
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(testing::press(gtk_widget_get_ancestor(rows.front(), GTK_TYPE_LIST_BOX_ROW)));
    const auto button = [&](const char* label) {
      auto found = widgets_where(dialog, [label](GtkWidget* x) {
        return GTK_IS_BUTTON(x) && gtk_button_get_label(GTK_BUTTON(x)) != nullptr &&
               std::string(gtk_button_get_label(GTK_BUTTON(x))) == label;
      });
      return found.empty() ? nullptr : found.front();
    };
    ASSERT_TRUE(wait_until([&] { return button("_Remove") && gtk_widget_get_sensitive(button("_Remove")); }));
    ASSERT_TRUE(testing::press(button("_Remove")));
    if (by_key) {
      // Remove hands the focus to the row that took the removed one's place.
      GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
      ASSERT_TRUE(focus != nullptr && gtk_widget_get_ancestor(focus, GTK_TYPE_LIST_BOX) != nullptr)
          << "the focus is not in the list";
      ASSERT_TRUE(testing::xdotool("key Return"));
    } else {
      ASSERT_TRUE(testing::press(button("OK")));
    }
    ASSERT_TRUE(wait_until([&] { return w.preferences_snapshot().gallery_folders == TextList{uri_of(home_photos())}; }));
    EXPECT_TRUE(wait_until([&] {
      return widgets_where(nullptr, [](GtkWidget* x) {
               return gtk_widget_has_css_class(x, "gallery-locations") && gtk_widget_get_mapped(x);
             }).empty();
    })) << "the dialog stayed open";
    EXPECT_TRUE(wait_until([&] {
      return p.state() == PaneState::Listing && p.item_count() == 1 && p.entry_at(0) && p.entry_at(0)->name == "kitchen.png";
    })) << "the gallery still shows " << p.item_count() << " photos";
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// A fresh visit shows nothing until the gallery is revealed, keeps the rows in sight still from
// then on while photos arrive, and ends both states with the load.
TEST_F(GalleryPage, AFreshVisitHidesTheGalleryUntilItIsRevealedAndAnchorsItUntilTheEnd) {
  const fs::path photos = folder_ / "photos";
  fs::create_directories(photos);
  for (int i = 0; i < 30; ++i) write_png(photos / ("p" + std::to_string(i) + ".png"));
  TwBrowserWindow* window = open_window([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(photos)}; });
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 400);
  gtk_window_present(GTK_WINDOW(window));
  FolderPane& p = pane(window);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:gallery"), std::nullopt);
  TwGalleryCanvas* canvas = p.gallery()->gallery_canvas();
  EXPECT_TRUE(gallery_canvas::loading(canvas));
  GalleryCanvas* listing = gallery_canvas::listing(canvas);
  ASSERT_TRUE(wait_until([&] { return p.item_count() == 30 && p.state() == PaneState::Listing; }));
  EXPECT_TRUE(wait_until([&] { return !gallery_canvas::loading(canvas) && !p.gallery()->visible_tiles().empty(); }));
  EXPECT_TRUE(listing->fills_visible_height());
  // Ended with the load: nothing holds photos back any more.
  EXPECT_FALSE(gallery_canvas::visible_rows(canvas).has_value());
  EXPECT_FALSE(listing->visible_date_range().has_value());
  // While anchored, the dates in sight are those of the newest and the oldest photo on screen.
  listing->set_fresh(true);
  const auto dates = listing->visible_date_range();
  ASSERT_TRUE(dates.has_value());
  const std::vector<guint> shown = p.gallery()->visible_tiles();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(dates->first, p.entry_at(shown.front())->modified);
  EXPECT_GE(dates->first, dates->last);
  listing->set_fresh(false);
}

// The heading over the photos names the months on screen, newest first.
TEST_F(GalleryPage, TheHeadingNamesTheMonthsOnScreen) {
  const fs::path photos = folder_ / "photos";
  fs::create_directories(photos);
  const auto at = [](int year, int month) {
    GDateTime* when = g_date_time_new_local(year, month, 15, 12, 0, 0);
    const auto seconds = std::chrono::seconds(g_date_time_to_unix(when));
    g_date_time_unref(when);
    return std::chrono::clock_cast<fs::file_time_type::clock>(std::chrono::sys_seconds(seconds));
  };
  write_png(photos / "summer.png");
  fs::last_write_time(photos / "summer.png", at(2024, 7));
  write_png(photos / "spring.png");
  fs::last_write_time(photos / "spring.png", at(2024, 3));
  TwBrowserWindow* window = open_window([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(photos)}; });
  gtk_window_present(GTK_WINDOW(window));
  FolderPane& p = pane(window);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:gallery"), std::nullopt);
  GtkLabel* heading = p.gallery()->heading();
  EXPECT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(heading)) == "July 2024 \u2013 March 2024"; }))
      << gtk_label_get_text(heading);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(heading)));
}

// With photos of two years, more than the pane shows, the timeline stands at the pane's right
// edge beside the photos, not over them; the month heading keeps room above its text.
TEST_F(GalleryPage, TheTimelineStandsBesideThePhotosAndTheHeadingHasRoom) {
  const fs::path photos = folder_ / "years";
  fs::create_directories(photos);
  for (int i = 0; i < 60; ++i) {
    const fs::path photo = photos / ("photo-" + std::to_string(100 + i) + ".png");
    write_png(photo);
    GDateTime* when = g_date_time_new_local(i < 30 ? 2026 : 2025, 1 + i % 12, 10, 12, 0, 0);
    const auto seconds = std::chrono::seconds(g_date_time_to_unix(when));
    g_date_time_unref(when);
    fs::last_write_time(photo, std::chrono::clock_cast<fs::file_time_type::clock>(std::chrono::sys_seconds(seconds)));
  }
  TwBrowserWindow* window = open_window([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(photos)}; });
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
  gtk_window_present(GTK_WINDOW(window));
  FolderPane& p = pane(window);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:gallery"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.gallery_location() && p.item_count() == 60 && p.state() == PaneState::Listing; }));
  GalleryView* view = p.gallery();
  GtkWidget* root = gtk_widget_get_parent(GTK_WIDGET(view->heading()));
  ASSERT_TRUE(wait_until([&] { return view->scrubber() != nullptr && gtk_widget_get_mapped(GTK_WIDGET(view->scrubber())); }, 10000))
      << "no timeline";
  testing::wait_for([] { return false; }, 300);
  graphene_rect_t timeline{};
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(view->scrubber()), root, &timeline));
  int tiles = 0;
  std::string over;
  for (GtkWidget* tile = gtk_widget_get_first_child(view->canvas()); tile != nullptr; tile = gtk_widget_get_next_sibling(tile)) {
    graphene_rect_t bounds{};
    if (!gtk_widget_get_mapped(tile) || !gtk_widget_compute_bounds(tile, root, &bounds)) continue;
    ++tiles;
    graphene_rect_t both{};
    if (graphene_rect_intersection(&bounds, &timeline, &both) && both.size.width > 0.5 && both.size.height > 0.5)
      over += std::to_string(int(bounds.origin.x)) + "," + std::to_string(int(bounds.origin.y)) + " ";
  }
  EXPECT_GT(tiles, 0);
  EXPECT_EQ(over, "") << "photos under the timeline at x " << timeline.origin.x;
  // The heading's text starts clear of the pane's top edge.
  graphene_point_t top{};
  const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(view->heading()), root, &origin, &top));
  EXPECT_GE(top.y, 6) << "the month heading's text begins " << top.y << " px below the pane's top";
}

// A tile in sight gets a picture made at its own size from the photo itself; a thumbnail that
// comes later does not replace it.
TEST_F(GalleryPage, TilesInSightGetASharpPictureOfTheirOwnSize) {
  const fs::path photos = folder_ / "photos";
  fs::create_directories(photos);
  ASSERT_TRUE(run_tool("cd " + photos.string() + " && convert -size 1200x900 gradient:red-blue big.jpg"));
  TwBrowserWindow* window = open_window([&](Preferences& prefs) { prefs.gallery_folders = {uri_of(photos)}; });
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 500);
  gtk_window_present(GTK_WINDOW(window));
  FolderPane& p = pane(window);
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:gallery"), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return p.item_count() == 1 && p.state() == PaneState::Listing; }));
  TwGalleryCanvas* canvas = p.gallery()->gallery_canvas();
  const auto sharp_of_its_size = [&] {
    TwGalleryPicture* picture = gallery_canvas::tile_picture(canvas, 0);
    if (picture == nullptr || !gallery_picture::is_sharp(picture)) return false;
    GdkTexture* texture = gallery_picture::texture(picture);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(picture));
    return gdk_texture_get_width(texture) == gtk_widget_get_width(GTK_WIDGET(picture)) * scale &&
           gdk_texture_get_height(texture) == gtk_widget_get_height(GTK_WIDGET(picture)) * scale;
  };
  EXPECT_TRUE(wait_until(sharp_of_its_size, 10000));
  // Kept for the next time the tile comes into sight.
  EXPECT_GE(kept_sharp_picture_count(), 1u);
}

TEST_F(GalleryPage, IconModesShowTheGalleryOnlyWhileTheGalleryLocationIsShown) {
  for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(folder_ / name) << "x";
  TwBrowserWindow* window = open_at(folder_, 2);
  FolderPane& p = pane(window);
  TwFolderPane* widget = BrowserWindow::of(window).parts().folder_pane;
  EXPECT_FALSE(p.is_gallery_shown());

  p.set_gallery_location(true);
  ASSERT_TRUE(p.is_gallery_shown());
  EXPECT_EQ(p.grid_mode(), (GridMode{GridMode::Kind::Icons, 5}));
  EXPECT_EQ(FolderPaneWidget::shown_selection(widget), p.model().selection());
  EXPECT_EQ(p.items_view(), p.gallery()->canvas());
  EXPECT_EQ(p.scroll_adjustment(), gtk_scrolled_window_get_vadjustment(p.gallery()->scroller()));

  // 32 pixels is as near medium as small: medium wins. Details gives medium tiles too.
  FolderPaneWidget::apply_view_mode(widget, GridMode{GridMode::Kind::Icons, 3});
  EXPECT_EQ(p.gallery()->tile_size(), (GalleryTileSize{5, 160}));
  FolderPaneWidget::apply_view_mode(widget, GridMode{GridMode::Kind::Icons, 12});
  EXPECT_EQ(p.gallery()->tile_size(), (GalleryTileSize{13, 320}));
  FolderPaneWidget::apply_view_mode(widget, std::nullopt);
  EXPECT_TRUE(p.is_gallery_shown());
  EXPECT_EQ(p.gallery()->tile_size(), (GalleryTileSize{5, 160}));

  // Another folder leaves the gallery: the model goes back to an ordinary view.
  p.set_gallery_location(false);
  EXPECT_FALSE(p.is_gallery_shown());
  EXPECT_EQ(p.gallery()->model(), nullptr);
  EXPECT_EQ(FolderPaneWidget::shown_selection(widget), p.model().selection());

  p.load_location("tw:gallery", false, false);
  EXPECT_TRUE(p.gallery_location());
  p.load_location(uri_of(folder_), false, false);
  EXPECT_FALSE(p.gallery_location());
}

}  // namespace
}  // namespace tw
