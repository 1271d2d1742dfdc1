// What the details pane is told about the active pane: the folder with its count, the selected
// items, and the drives selected on the This PC page.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/folder_view/tree/tree_state.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/settings_store/settings_store.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/pages/pane_pages.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace tw {
namespace {

// Drives a window over folders on disk and compares three things: the request the details pane was
// given, the widgets it draws from that request, and the settings saved when its options change. A
// test lists a folder, waits for its rows, changes the selection or sends pointer and key input,
// then polls, because listing, selection and drawing finish in later turns of the main loop. A
// wait on a condition that is false from the start serves as a plain pause, used where something
// must settle or must not happen. The pointer tests need a mapped window with laid-out cells
// before any coordinates are computed. The fixture's folder also holds settings.json, so tests
// that save settings list a subfolder instead.
class DetailsFeed : public PaneWindowTest {
 protected:
  // Null until the pane has been told something. The tests ask again after a change instead of
  // keeping the pointer, so a wait sees the request that is current at that poll.
  static const DetailsRequest* shown(TwBrowserWindow* window) {
    return DetailsPane::shown_request(BrowserWindow::of(window).parts().details_pane);
  }
  // Shows the window under that title and its details pane by its key, as a person does; null
  // when the pane did not show.
  TwDetailsPane* show_details_by_key(TwBrowserWindow* window, const std::string& title) {
    // The title has to be set before the search further down, which finds the window by it. A test
    // that opens several windows needs a different title for each.
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 700);
    gtk_window_present(GTK_WINDOW(window));
    // The mapped check comes first and short-circuits: search --sync blocks until a window
    // matches, so it must not start for a window that did not map in time. The keyboard focus then
    // goes to this window, where the key press below has to land.
    if (!wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }) ||
        !testing::xdotool("search --sync --name " + title + " windowfocus --sync"))
      return nullptr;
    // The key is pressed with the focus in the listing, as after a click there. The pause gives
    // the focus time to arrive before the key is sent.
    pane(window).focus_items();
    wait_until([] { return false; }, 300);
    if (!testing::xdotool("key --clearmodifiers alt+shift+p")) return nullptr;
    TwDetailsPane* details = BrowserWindow::of(window).parts().details_pane;
    // Waiting for the pane to be mapped means a caller that gets a pointer can look at its labels
    // and preview straight away. A timeout gives null, which callers must check.
    return wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(details)); }) ? details : nullptr;
  }
  // Looks at the direct children of the landing page and takes the first flow box, so a flow box
  // nested deeper is not found. Null means the page has not built its tiles yet, which lets
  // callers poll on it.
  static GtkFlowBox* tile_area(FolderPane& p) {
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(p.landing())); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_FLOW_BOX(c)) return GTK_FLOW_BOX(c);
    return nullptr;
  }
};

// A drive tile with a fixed free space of 3 GB. The capacity decides which way the pane describes
// it: without one, as for "Card", the facts hold a Space row of "3 GB"; with one, the request sets
// has_capacity and leaves its rows empty.
DriveTile drive(const char* name, const char* address, std::optional<std::string> capacity = std::nullopt) {
  DriveTile tile;
  tile.name = name;
  tile.address = address;
  tile.free_text = "3 GB";
  tile.capacity_text = std::move(capacity);
  return tile;
}

TEST_F(DetailsFeed, TheFolderOrTheSelectedItemsAreDescribedAsTheSelectionChanges) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(folder_ / name) << name;
  TwBrowserWindow* window = open_at(folder_, 3);
  FolderPane& p = pane(window);
  // Called directly, so the request can be read on the next line without waiting for the selection
  // watcher to run.
  ASSERT_TRUE(update_details_for_selection(BrowserWindow::of(window)));
  ASSERT_NE(shown(window), nullptr);
  EXPECT_EQ(shown(window)->described_count(), 0u);
  EXPECT_EQ(shown(window)->item_count, 3u);
  EXPECT_NE(shown(window)->title.find("(3 items)"), std::string::npos) << shown(window)->title;
  // A new item in the folder reaches the count without a selection change.
  std::ofstream(folder_ / "d.txt") << "d";
  EXPECT_TRUE(wait_until([&] { return shown(window)->item_count == 4; }));

  // Selecting goes through the model's watcher, once per frame.
  GtkSelectionModel* selection = p.model().selection();
  // The arguments are a start and a count, not a start and an end: 0 and 2 select a.txt and b.txt.
  // TRUE drops whatever was selected before.
  gtk_selection_model_select_range(selection, 0, 2, TRUE);
  ASSERT_TRUE(wait_until([&] { return shown(window)->described_count() == 2; }));
  EXPECT_EQ(shown(window)->title, translate_format("{selected} items selected", {{"selected", "2"}}));
  EXPECT_TRUE(shown(window)->known_folders.empty());
  // Position 2 is c.txt, as d.txt sorts after it. Since TRUE unselects the rest, the described
  // count goes from 2 to 1 and not to 3.
  gtk_selection_model_select_item(selection, 2, TRUE);
  ASSERT_TRUE(wait_until([&] { return shown(window)->described_count() == 1; }));
  // One item is titled by its shown name: extensions are hidden by default.
  EXPECT_EQ(shown(window)->title, "c");
  // The title lost its extension for display, so the entry is checked as well: the request must
  // still carry the full file name.
  EXPECT_EQ(file_item::entry(shown(window)->first_item()).entry.name, "c.txt");
}

// With nothing selected, the pane shown by its key titles the folder by its name, not by its
// whole path, with its count.
TEST_F(DetailsFeed, NothingSelectedTitlesTheFolderByItsName) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path reports = folder_ / "Quarterly reports";
  fs::create_directories(reports);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(reports / name) << name;
  TwBrowserWindow* window = open_at(reports, 2);
  TwDetailsPane* details = show_details_by_key(window, "tw-details-title");
  ASSERT_NE(details, nullptr);
  GtkLabel* title = DetailsPane::parts(details).title;
  // Polled, because the label is filled in after the pane is mapped. The failure text reads the
  // label again and so shows what it held when the wait ran out.
  EXPECT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(title)) == "Quarterly reports (2 items)"; }))
      << gtk_label_get_text(title);
}

// A folder whose custom icon names a local picture shows that picture in the pane, without a
// Dimensions row; one whose icon is a web address keeps its art.
TEST_F(DetailsFeed, AFoldersCustomIconIsItsPreview) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path here = folder_ / "icons";
  for (const char* name : {"docs", "web"}) fs::create_directories(here / name);
  // Width and height differ on purpose: 40 by 30 can be told from a swapped or squared picture
  // when the paintable's size is checked below.
  GdkPixbuf* face = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30);
  gdk_pixbuf_fill(face, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(face, (here / "face.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(face);
  // The order of the two cases does not matter here, but their names do: "docs" sorts before
  // "web", which is what the Home and Down keys rely on later.
  const struct {
    const char* folder;
    std::string icon;
  } icons[] = {{"docs", uri_of(here / "face.png")}, {"web", "https://example.com/face.png"}};
  for (const auto& i : icons) {
    GFile* file = g_file_new_for_path((here / i.folder).c_str());
    GError* error = nullptr;
    // Custom icons are kept as file metadata, which needs a running metadata store. Where there is
    // none the call fails and the test is skipped, since the pane could not learn of the icon at
    // all.
    const bool stored =
        g_file_set_attribute_string(file, kCustomIconKey, i.icon.c_str(), G_FILE_QUERY_INFO_NONE, nullptr, &error);
    g_object_unref(file);
    // The message is copied into a string before the error is cleared, because clearing frees the
    // text it points to.
    if (!stored) {
      const std::string why = error != nullptr ? error->message : "";
      g_clear_error(&error);
      GTEST_SKIP() << "no metadata store here: " << why;
    }
  }
  // Three entries are expected: the two folders and face.png, which lies in the same folder as
  // they do.
  TwBrowserWindow* window = open_at(here, 3);
  TwDetailsPane* details = show_details_by_key(window, "tw-folder-icon");
  ASSERT_NE(details, nullptr);
  GtkCenterBox* area = DetailsPane::parts(details).preview_area;
  // Gives the picture in the middle of the preview area, or null while the pane shows its own art
  // there. The style class is checked before the cast, since the centre may hold a widget that is
  // no GtkPicture.
  const auto picture = [&]() -> GdkPaintable* {
    GtkWidget* centre = gtk_center_box_get_center_widget(area);
    if (centre == nullptr || !gtk_widget_has_css_class(centre, "detail-picture")) return nullptr;
    return gtk_picture_get_paintable(GTK_PICTURE(centre));
  };
  // Checks the request and not the label, so a true result means the pane was told about this
  // item. The count is compared first: first_item is read just when one item is described.
  const auto selected_is = [&](const char* name) {
    const DetailsRequest* request = shown(window);
    return request != nullptr && request->described_count() == 1 &&
           file_item::entry(request->first_item()).entry.name == name;
  };
  pane(window).focus_items();
  // Folders are listed before files, so Home reaches "docs" and a later Down reaches "web". The
  // request is awaited before the picture, as the picture is loaded after the pane learns of the
  // item.
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Home"));
  ASSERT_TRUE(wait_until([&] { return selected_is("docs"); }));
  ASSERT_TRUE(wait_until([&] { return picture() != nullptr; })) << "the custom icon did not show";
  // The size identifies the picture: 40 by 30 is face.png itself, not an icon drawn at some size
  // of the pane's own.
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(picture()), 40);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(picture()), 30);
  // Walks all children of the facts' grid. A value is named after its row's key, and a widget
  // without a name answers with its type's name, so the other children cannot match "Dimensions"
  // by accident.
  for (GtkWidget* value = gtk_widget_get_first_child(GTK_WIDGET(DetailsPane::parts(details).rows)); value != nullptr;
       value = gtk_widget_get_next_sibling(value))
    EXPECT_STRNE(gtk_widget_get_name(value), "Dimensions") << "an icon's size is not the folder's";

  ASSERT_TRUE(testing::xdotool("key --clearmodifiers Down"));
  ASSERT_TRUE(wait_until([&] { return selected_is("web"); }));
  // There is no event to wait for when nothing should happen, so the pane gets time in which a
  // fetched picture would have turned up. After it, the centre must be the pane's own preview
  // widget.
  wait_until([] { return false; }, 800);
  EXPECT_EQ(picture(), nullptr) << "a web address is never fetched";
  EXPECT_EQ(gtk_center_box_get_center_widget(area), GTK_WIDGET(DetailsPane::parts(details).preview));
}

// A local document with a desktop thumbnail in the cache (its first page, as the large icons
// show it) shows that page in the pane; one without a thumbnail keeps its own art.
TEST_F(DetailsFeed, ALocalDocumentShowsItsThumbnailOrItsArt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  struct Case {
    const char* name;
    const char* content;
    bool thumbnail;
  } cases[] = {
      {"report.pdf", "%PDF-1.4\n%%EOF\n", true},
      {"notes.txt", "words", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps the listing at one entry, so Home selects the document under
    // test and the count passed to open_at is 1.
    const fs::path here = folder_ / (std::string("doc-") + c.name);
    fs::create_directories(here);
    const fs::path file = here / c.name;
    std::ofstream(file) << c.content;
    // The modification time is read after the file is written, because it goes into the thumbnail
    // below. A cached thumbnail is valid when its stored time equals the file's, so writing to the
    // file again would make it stale.
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    const std::string uri = uri_of(file);
    if (c.thumbnail) {
      // A portrait page, 96 by 128. Its shape is what the test recognises later, whatever size the
      // pane draws it in.
      Ref<GdkPixbuf> page = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 96, 128));
      gdk_pixbuf_fill(page.get(), 0x336699ff);
      const std::string stamp = std::to_string(st.st_mtime);
      // The tEXt:: prefix makes the PNG writer store these as text fields, which is where the
      // thumbnail standard keeps the source's address and time. The keys and values are parallel
      // arrays ended by null. They point into uri and stamp, which therefore have to outlive the
      // save.
      char* keys[] = {const_cast<char*>("tEXt::Thumb::URI"), const_cast<char*>("tEXt::Thumb::MTime"), nullptr};
      char* values[] = {const_cast<char*>(uri.c_str()), const_cast<char*>(stamp.c_str()), nullptr};
      // The page is stored in both size classes, so the outcome does not depend on which of the
      // two the pane looks up.
      for (ThumbnailSizeClass size : {ThumbnailSizeClass::Normal, ThumbnailSizeClass::Large}) {
        const std::string cached = cached_thumbnail_path(g_get_user_cache_dir(), uri, size);
        fs::create_directories(fs::path(cached).parent_path());
        ASSERT_TRUE(gdk_pixbuf_savev(page.get(), cached.c_str(), "png", keys, values, nullptr));
      }
    }
    // The two cases open a window each, and the title is how xdotool tells them apart:
    // "tw-document-page" for the first and "tw-document-art" for the second.
    const std::string title = std::string("tw-document-") + (c.thumbnail ? "page" : "art");
    TwBrowserWindow* window = open_at(here, 1);
    TwDetailsPane* details = show_details_by_key(window, title);
    ASSERT_NE(details, nullptr);
    pane(window).focus_items();
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Home"));
    ASSERT_TRUE(wait_until([&] {
      const DetailsRequest* request = shown(window);
      return request != nullptr && request->described_count() == 1;
    }));
    GtkCenterBox* area = DetailsPane::parts(details).preview_area;
    if (c.thumbnail) {
      // The request is already there at this point; the thumbnail still has to be read and put in
      // place. The widget must be mapped too, so a picture set on a hidden page does not pass.
      EXPECT_TRUE(wait_until([&] {
        GtkWidget* centre = gtk_center_box_get_center_widget(area);
        return centre != nullptr && gtk_widget_has_css_class(centre, "detail-picture") && gtk_widget_get_mapped(centre);
      }, 5000)) << "no page in the pane";
      GtkWidget* centre = gtk_center_box_get_center_widget(area);
      // Inside this block the name shown means the paintable and hides the fixture's function of
      // that name.
      GdkPaintable* shown = centre != nullptr && GTK_IS_PICTURE(centre) ? gtk_picture_get_paintable(GTK_PICTURE(centre)) : nullptr;
      ASSERT_NE(shown, nullptr);
      // Compares shapes, not sizes, so scaling is allowed: 96 / 128 is 0.75, a page drawn at 192
      // by 256 gives 0.75 too, while a square icon gives 1.0 and fails. The tolerance covers
      // rounding to whole pixels.
      EXPECT_NEAR(double(gdk_paintable_get_intrinsic_width(shown)) / gdk_paintable_get_intrinsic_height(shown), 96.0 / 128.0, 0.02)
          << "the picture shown is not the page";
    } else {
      // A pause, since the absence of a thumbnail has no signal. If a picture were going to
      // replace the art, it would have time to do so before the checks.
      wait_until([] { return false; }, 1000);
      GtkWidget* centre = gtk_center_box_get_center_widget(area);
      EXPECT_EQ(centre, GTK_WIDGET(DetailsPane::parts(details).preview))
          << (centre != nullptr ? G_OBJECT_TYPE_NAME(centre) : "nothing") << " shows";
      EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(area), "has-picture"));
    }
    // The window goes away before the next case, so that its successor gets the keyboard focus and
    // the keys without a second window in the way.
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// A folder opened in place in Details adds rows, not items: the count stays the folder's own.
TEST_F(DetailsFeed, TheCountIsTheFoldersOwnItemsWithFoldersOpenInPlace) {
  const fs::path root = folder_ / "root";
  fs::create_directories(root / "alpha");
  for (const char* name : {"alpha/one.txt", "alpha/two.txt", "b.txt", "c.pdf"}) std::ofstream(root / name) << name;
  // Folders that open in place are a preference, so it is set while the window is being made,
  // before the listing whose tree state is checked below.
  TwBrowserWindow* window = open_window([](Preferences& prefs) { prefs.expandable_folders = true; });
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(root)), std::nullopt);
  ASSERT_TRUE(listed(window, root, 3));
  FolderPane& p = pane(window);
  TreeState& tree = *p.model().tree_state();
  ASSERT_TRUE(tree.expandable());
  // The first row is "alpha", because folders come before files. Expanding it adds its two files
  // as rows.
  const auto rows = tree.rows_at({0});
  ASSERT_EQ(rows.size(), 1u);
  tree.set_expanded(rows.front().get(), true);
  ASSERT_TRUE(wait_until([&] { return p.item_count() == 5; })) << "alpha's two items show under it";
  ASSERT_TRUE(update_details_for_selection(BrowserWindow::of(window)));
  // The view now has 5 rows, 3 of the folder and 2 of alpha, yet the request must say 3. Reading
  // the count from the view's rows would give the wrong title.
  EXPECT_EQ(shown(window)->item_count, 3u);
  EXPECT_NE(shown(window)->title.find("(3 items)"), std::string::npos) << shown(window)->title;
  // Items the pane's filter hides are not counted.
  ASSERT_TRUE(p.model().set_filter_text("*.pdf"));
  ASSERT_TRUE(update_details_for_selection(BrowserWindow::of(window)));
  // Of alpha, b.txt and c.pdf just the last matches the pattern, so the count drops from 3 to 1.
  EXPECT_EQ(shown(window)->item_count, 1u);
}

// Works on the drive page by replacing its tiles, so the result does not depend on the drives of
// the machine. The steps build on each other: each one changes the selection the previous one
// left.
TEST_F(DetailsFeed, ThisPcDescribesItsSelectedDrivesAndCountsEveryTile) {
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Landing && tile_area(p) != nullptr; }));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(p.landing()), "this-pc"));
  // The page's own tiles give way to five known ones.
  GtkFlowBox* area = tile_area(p);
  while (GtkFlowBoxChild* c = gtk_flow_box_get_child_at_index(area, 0)) gtk_flow_box_remove(area, GTK_WIDGET(c));
  // "Phone" has an empty address, like a drive that is not mounted yet. It counts as a tile but is
  // left out wherever an address is needed.
  const DriveTile tiles[] = {drive("Disk", "file:///"), drive("Stick", "file:///media/stick", "1 GB free of 8 GB"),
                             drive("Card", "file:///media/card"), drive("Phone", ""), drive("Backup", "file:///mnt/b")};
  for (const DriveTile& t : tiles) gtk_flow_box_append(area, GTK_WIDGET(new_drive_tile(t)));

  // Two tiles that are not neighbours, "Disk" and "Card". The names and addresses below must come
  // out in page order and without "Stick" between them.
  gtk_flow_box_select_child(area, gtk_flow_box_get_child_at_index(area, 0));
  gtk_flow_box_select_child(area, gtk_flow_box_get_child_at_index(area, 2));
  ASSERT_TRUE(update_details_for_selection(w));
  // The count covers all five tiles, selected or not, and includes the one without an address.
  EXPECT_EQ(shown(window)->item_count, 5u);
  EXPECT_EQ(shown(window)->title, translate_format("{selected} items selected", {{"selected", "2"}}));
  EXPECT_EQ(shown(window)->names, (std::vector<std::string>{"Disk", "Card"}));
  EXPECT_TRUE(shown(window)->describes_drives);
  EXPECT_EQ(this_pc_tile_addresses(w), (std::vector<std::string>{"file:///", "file:///media/card"}));

  // Select all reaches every tile; an address-less tile is no copy source.
  EXPECT_TRUE(landing_select(GTK_WIDGET(p.landing()), LandingChoice::All));
  // All five tiles are selected, but "Phone" has no address to give, which leaves 4.
  EXPECT_EQ(this_pc_tile_addresses(w).size(), 4u);
  EXPECT_TRUE(landing_select(GTK_WIDGET(p.landing()), LandingChoice::None));
  gtk_flow_box_select_child(area, gtk_flow_box_get_child_at_index(area, 1));
  ASSERT_TRUE(update_details_for_selection(w));
  EXPECT_EQ(shown(window)->title, "Stick");
  // With a capacity the request carries it apart from the facts, so rows stays empty. The pane
  // still draws a Space line for it from the capacity.
  EXPECT_TRUE(shown(window)->has_capacity);
  EXPECT_TRUE(shown(window)->rows.empty());

  // A tile's context menu is the drive's place menu, and it acts on that tile alone.
  gtk_window_present(GTK_WINDOW(window));
  // Coordinates mean nothing until the tiles are laid out. The last tile is checked because the
  // steps below use its place and that of the one before it.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_width(GTK_WIDGET(gtk_flow_box_get_child_at_index(area, 4))) > 0; }));
  // A point 4 pixels into the tile, translated to the flow box, since the popup function takes its
  // position relative to that box.
  graphene_point_t inside = GRAPHENE_POINT_INIT(4, 4), at;
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(gtk_flow_box_get_child_at_index(area, 4)), GTK_WIDGET(area), &inside, &at));
  EXPECT_NE(popup_drive_tile_menu(w, area, at.x, at.y), nullptr);
  // "Stick" was selected before the menu opened. The popup moved the selection to "Backup", the
  // tile under the point, so an action from the menu acts on that drive.
  EXPECT_EQ(this_pc_tile_addresses(w), (std::vector<std::string>{"file:///mnt/b"}));
  graphene_point_t phone_at;
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(gtk_flow_box_get_child_at_index(area, 3)), GTK_WIDGET(area), &inside, &phone_at));
  EXPECT_EQ(popup_drive_tile_menu(w, area, phone_at.x, phone_at.y), nullptr) << "a tile without an address has no menu";

  // Collapse all groups folds the page's sections, expand all brings the tiles back.
  g_action_activate(G_ACTION(w.simple_action(WindowAction::CollapseAllGroups)), nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(area)));
  g_action_activate(G_ACTION(w.simple_action(WindowAction::ExpandAllGroups)), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(area)));
}

// Needs no window: it fills a request by hand and looks at what describe_drives changes in it. The
// three cases are a drive with a capacity, one without, and an empty list.
TEST(DescribeDrives, OneDriveShowsItsCapacityOrItsFreeSpaceAndNoneChangesNothing) {
  struct Case {
    std::vector<DriveTile> drives;
    std::string title;
    bool has_capacity;
    std::vector<DetailsRow> rows;
  };
  // The fields are the label shown, the value and a key. The key is the untranslated word, so that
  // rows can be found and hidden by it in every language.
  const DetailsRow space{translate("Space"), "3 GB", "Space"};
  const Case cases[] = {
      {{drive("Stick", "file:///s", "1 GB free of 8 GB")}, "Stick", true, {}},
      {{drive("Card", "file:///c")}, "Card", false, {space}},
      {{}, "Folder", false, {DetailsRow{"Kept", "x", "Kept"}}},
  };
  for (const Case& c : cases) {
    DetailsRequest request = DetailsRequest::create({}, nullptr, "file:///f", "Folder", 0);
    // The title and the "Kept" row are markers. With a drive both must be replaced; with an empty
    // list both must survive, which shows that the call returned without touching the request.
    request.title = "Folder";
    request.rows = {DetailsRow{"Kept", "x", "Kept"}};
    request.describe_drives(c.drives);
    EXPECT_EQ(request.title, c.title);
    EXPECT_EQ(request.has_capacity, c.has_capacity);
    EXPECT_EQ(request.rows, c.rows) << c.title;
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The keys and values of the facts the details page shows, in order.
std::vector<std::pair<std::string, std::string>> drawn_rows(TwDetailsPane* pane) {
  // Reads column 1 of the grid downwards and takes each key from the value widget's name and each
  // value from its text. The facts must therefore fill the lines from 0 without a gap, as the
  // first empty cell ends the list.
  std::vector<std::pair<std::string, std::string>> out;
  GtkGrid* grid = DetailsPane::parts(pane).rows;
  // A hidden grid counts as no facts, even if it still has children from the item shown before.
  if (!gtk_widget_get_visible(GTK_WIDGET(grid))) return out;
  for (int line = 0;; ++line) {
    GtkWidget* value = gtk_grid_get_child_at(grid, 1, line);
    if (value == nullptr) break;
    out.emplace_back(gtk_widget_get_name(value), gtk_label_get_text(GTK_LABEL(value)));
  }
  return out;
}

// Drops the values, for checks where these depend on the machine or the time, as the location and
// the date do.
std::vector<std::string> keys_of(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<std::string> out;
  for (const auto& [key, value] : rows) out.push_back(key);
  return out;
}

TEST(DetailsRows, OneItemsFactsLeaveOutWhatItLacksAndWhatIsHidden) {
  Entry file;
  file.name = "report.txt";
  file.uri = "file:///home/ann/report.txt";
  file.type_label = "Text Document";
  file.size = 1500;
  file.modified = 1700000000;
  // The folder is a copy of the file and so keeps its size of 1500. That its Size row is missing
  // must come from is_dir, not from a missing size.
  Entry folder = file;
  folder.name = "letters";
  folder.is_dir = true;
  folder.type_label = "File folder";
  Entry undated = file;
  // Without a size and a date the two rows are left out altogether instead of being shown empty.
  undated.modified.reset();
  undated.size.reset();
  const struct {
    Entry entry;
    std::vector<std::string> keys;
  } cases[] = {
      {file, {"Type", "Size", "Location", "Modified"}},
      {folder, {"Type", "Location", "Modified"}},
      {undated, {"Type", "Location"}},
  };
  for (const auto& c : cases) {
    Ref<TwFileItem> item = adopt(file_item::create(c.entry));
    std::vector<std::string> keys;
    for (const DetailsRow& row : item_detail_rows(item.get(), "Home", false)) keys.push_back(row.key);
    EXPECT_EQ(keys, c.keys) << c.entry.name;
  }
  Ref<TwFileItem> item = adopt(file_item::create(file));
  const std::vector<DetailsRow> rows = item_detail_rows(item.get(), "Home", false);
  // The indexes follow the order checked above: Type 0, Size 1, Location 2, Modified 3. The
  // location is the text passed in, "Home", and is not taken from the address.
  EXPECT_EQ(rows[1].value, format_size_compact(1500));
  EXPECT_EQ(rows[2].value, "Home");
  std::vector<std::string> shown;
  // Hiding works on the keys and keeps the order of what is left: the four rows without Size and
  // Modified give Type, then Location.
  for (const DetailsRow& row : shown_detail_rows(rows, {"Size", "Modified"})) shown.push_back(row.key);
  EXPECT_EQ(shown, (std::vector<std::string>{"Type", "Location"}));
}

// The pane's options menu, opened by a real right-click in the pane; null when none opened.
TwMenuPopover* right_click_options_menu(TwDetailsPane* details) {
  // Presses the right mouse button at a point near the pane's corner. False from either step means
  // no click was made, and there is no menu to wait for.
  if (!testing::pointer_to(GTK_WIDGET(details), 30, 30) || !testing::xdotool("click 3")) return nullptr;
  TwMenuPopover* menu = nullptr;
  // The popovers are collected anew at each poll, because the menu may not exist until the click
  // has been handled. It is recognised by its widget name and has to be mapped, so a closed one
  // left in the tree is passed over.
  const bool shown = testing::wait_for([&] {
    std::vector<TwMenuPopover*> menus;
    collect_menu_popovers(GTK_WIDGET(details), menus);
    for (TwMenuPopover* m : menus)
      if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(m)), "details-options-menu") == 0 && gtk_widget_get_mapped(GTK_WIDGET(m))) menu = m;
    return menu != nullptr;
  }, 10000);
  // A mapped menu can still be opening. Waiting for it to finish lets the caller press a row at
  // once.
  return shown && testing::wait_menu_opened(menu) ? menu : nullptr;
}

// Opens windows whose preferences are set beforehand and checks what the pane draws, beyond what
// it was told.
class DetailsPage : public PaneWindowTest {
 protected:
  // The This PC page of the window, its tiles replaced by these; null when it never showed.
  GtkFlowBox* this_pc_showing(TwBrowserWindow* window, std::initializer_list<DriveTile> tiles) {
    // navigate_to answers with a value when it fails and with nullopt when it worked, so a
    // difference from nullopt ends the helper.
    if (BrowserWindow::of(window).navigate_to("tw:pc") != std::nullopt) return nullptr;
    FolderPane& p = pane(window);
    GtkFlowBox* area = nullptr;
    // The page builds its tiles after the navigation, so the flow box is looked for at each poll.
    // The loop stops at the first one found.
    if (!wait_until([&] {
          for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(p.landing())); c != nullptr && area == nullptr;
               c = gtk_widget_get_next_sibling(c))
            if (GTK_IS_FLOW_BOX(c)) area = GTK_FLOW_BOX(c);
          return area != nullptr;
        }))
      return nullptr;
    while (GtkFlowBoxChild* c = gtk_flow_box_get_child_at_index(area, 0)) gtk_flow_box_remove(area, GTK_WIDGET(c));
    // The tiles go in at the end one after another, so the index in the returned box is the index
    // in the list given.
    for (const DriveTile& t : tiles) gtk_flow_box_append(area, GTK_WIDGET(new_drive_tile(t)));
    return area;
  }
};

// One selected item with a long name and long facts is drawn inside the pane's width: the
// window keeps its size (wrapping texts were asked for their whole length, and the window grew).
TEST_F(DetailsPage, OneItemShownKeepsTheWindowsSize) {
  // Eight parts of 24 characters and ".pdf" make a name of 196 characters: long enough to wrap
  // over many lines in the pane, and still below the 255 bytes common file systems allow.
  std::string name;
  for (int i = 0; i < 8; ++i) name += "Quarterly report part " + std::to_string(i) + " ";
  name += ".pdf";
  std::ofstream(folder_ / name) << "%PDF";
  TwBrowserWindow* window = open_window();
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(listed(window, folder_, 1));
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // The item is selected while the pane is hidden, so that the pane's first layout already has to
  // deal with the long name.
  gtk_selection_model_select_item(pane(window).model().selection(), 0, TRUE);
  wait_until([] { return false; }, 300);
  // Measured after the pause, when the window has settled, and before the pane opens. The
  // comparison below is against these numbers and not against the 1000 by 700 asked for, which a
  // display may not grant.
  const int width = gtk_widget_get_width(GTK_WIDGET(window)), height = gtk_widget_get_height(GTK_WIDGET(window));
  activate(window, "details-pane");
  TwDetailsPane* details = BrowserWindow::of(window).parts().details_pane;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(details)); }));
  // The size is compared after the pane was told about the item and had time to lay it out;
  // earlier, an unchanged size would prove nothing.
  ASSERT_TRUE(wait_until([&] {
    const DetailsRequest* shown = DetailsPane::shown_request(details);
    return shown != nullptr && shown->described_count() == 1;
  }));
  wait_until([] { return false; }, 300);
  EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(window)), width);
  EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(window)), height);
  EXPECT_LE(gtk_widget_get_width(GTK_WIDGET(details)), 400) << "the pane keeps about its asked width";
}

// The pane draws what it is told: the folder and its count, one item's name, icon and facts
// (without the hidden ones), or the count of several items with the hint.
TEST_F(DetailsPage, DrawsTheFolderOneItemOrTheSelectionCount) {
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(folder_ / name) << "some text";
  // Just the date is hidden, so one item should draw three of its four facts.
  TwBrowserWindow* window = open_window([](Preferences& prefs) { prefs.details_pane_options.hidden_fields = {"Modified"}; });
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(listed(window, folder_, 2));
  FolderPane& p = pane(window);
  TwDetailsPane* details = BrowserWindow::of(window).parts().details_pane;
  // Fetched once and used for all three states: the pane keeps these widgets and changes their
  // content and visibility.
  const DetailsPane::Parts parts = DetailsPane::parts(details);
  ASSERT_TRUE(update_details_for_selection(BrowserWindow::of(window)));
  EXPECT_NE(std::string(gtk_label_get_text(parts.title)).find("(2 items)"), std::string::npos);
  // A folder has a title and the hint but no facts, the same layout as several items. One item
  // turns both around: facts shown, hint hidden.
  EXPECT_TRUE(drawn_rows(details).empty());
  EXPECT_TRUE(gtk_widget_get_visible(parts.hint));

  GtkSelectionModel* selection = p.model().selection();
  gtk_selection_model_select_item(selection, 0, TRUE);
  ASSERT_TRUE(wait_until([&] { return DetailsPane::shown_request(details)->described_count() == 1; }));
  EXPECT_EQ(std::string(gtk_label_get_text(parts.title)), DetailsPane::shown_request(details)->title);
  EXPECT_EQ(keys_of(drawn_rows(details)), (std::vector<std::string>{"Type", "Size", "Location"}))
      << "the hidden date is left out";
  // The small icon must be the art that stands for this item, worked out from the item of the
  // request and not from a fixed name.
  EXPECT_EQ(ArtImage::art(parts.small_art), shown_art_code(DetailsPane::shown_request(details)->first_item()));
  EXPECT_FALSE(gtk_widget_get_visible(parts.hint));

  // Goes back from one item to two. The facts of the first must disappear and the hint must
  // return, so this also covers clearing what the pane drew before.
  gtk_selection_model_select_range(selection, 0, 2, TRUE);
  ASSERT_TRUE(wait_until([&] { return DetailsPane::shown_request(details)->described_count() == 2; }));
  EXPECT_EQ(std::string(gtk_label_get_text(parts.title)), translate_format("{selected} items selected", {{"selected", "2"}}));
  EXPECT_TRUE(drawn_rows(details).empty());
  EXPECT_TRUE(gtk_widget_get_visible(parts.hint));
}

// One drive clicked draws its name and space; a second one Ctrl+clicked shows the two like any
// several items, the count as the title and the hint, with no other place for their names (the
// request still lists them).
TEST_F(DetailsPage, DrawsADrivesSpaceOrSeveralDrivesAsASelection) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_window([](Preferences& p) { p.show_details_pane = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkFlowBox* area =
      this_pc_showing(window, {drive("Disk", "file:///"), drive("Stick", "file:///media/stick", "1 GB free of 8 GB")});
  ASSERT_NE(area, nullptr);
  TwDetailsPane* details = w.parts().details_pane;
  const DetailsPane::Parts parts = DetailsPane::parts(details);
  const auto tile = [&](int index) { return GTK_WIDGET(gtk_flow_box_get_child_at_index(area, index)); };
  // The clicks below aim at the middle of a tile on the screen, which needs both tiles laid out,
  // with the pane already taking its share of the width.
  ASSERT_TRUE(wait_until([&] {
    return gtk_widget_get_mapped(GTK_WIDGET(details)) && gtk_widget_get_width(tile(0)) > 0 && gtk_widget_get_width(tile(1)) > 0;
  }));
  // Every text the pane shows, the facts' grid aside.
  const auto shown_texts = [&] {
    // Walks the pane with its own stack. A hidden widget is dropped with everything below it, so
    // text on a part that is not shown does not count. The order of the result is not the reading
    // order, and callers just search it.
    std::vector<std::string> texts;
    std::vector<GtkWidget*> todo{GTK_WIDGET(details)};
    while (!todo.empty()) {
      GtkWidget* at = todo.back();
      todo.pop_back();
      if (!gtk_widget_get_visible(at) || at == GTK_WIDGET(parts.rows)) continue;
      if (GTK_IS_LABEL(at) && *gtk_label_get_text(GTK_LABEL(at)) != '\0') texts.emplace_back(gtk_label_get_text(GTK_LABEL(at)));
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) todo.push_back(c);
    }
    return texts;
  };
  const auto shows = [&](const std::string& part) {
    return std::ranges::any_of(shown_texts(), [&](const std::string& text) { return text.find(part) != std::string::npos; });
  };

  ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(tile(1)) + " click 1"));
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(parts.title)) == "Stick"; }));
  // The capacity reaches the screen as a Space row, although the request itself holds no row for
  // it.
  EXPECT_EQ(drawn_rows(details), (std::vector<std::pair<std::string, std::string>>{{"Space", "1 GB free of 8 GB"}}));
  EXPECT_FALSE(gtk_widget_get_visible(parts.hint));

  // Pressing Ctrl, clicking and releasing Ctrl go in one command, so the key does not stay down
  // for later steps. The click adds "Disk" to the selection of "Stick".
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::screen_centre(tile(0)) + " keydown ctrl click 1 keyup ctrl"));
  const std::string two = translate_format("{selected} items selected", {{"selected", "2"}});
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_label_get_text(parts.title)) == two; }))
      << gtk_label_get_text(parts.title);
  EXPECT_TRUE(gtk_widget_get_visible(parts.hint));
  EXPECT_TRUE(drawn_rows(details).empty());
  EXPECT_FALSE(shows("Disk") || shows("Stick")) << ::testing::PrintToString(shown_texts());
  const DetailsRequest* request = DetailsPane::shown_request(details);
  ASSERT_NE(request, nullptr);
  // "Stick" was clicked first, yet "Disk" is named first: the names follow the order of the tiles
  // on the page.
  EXPECT_EQ(request->names, (std::vector<std::string>{"Disk", "Stick"}));
}

// The pane's options menu, right-clicked in the window, hides the row a person clicks and shows
// it again in its place at a second click.
TEST_F(DetailsPage, TheOptionsMenuHidesAndShowsTheRowClicked) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::ofstream(folder_ / "a.txt") << "some text";
  TwBrowserWindow* window = open_window([](Preferences& prefs) { prefs.show_details_pane = true; });
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(listed(window, folder_, 1));
  gtk_window_set_title(GTK_WINDOW(window), "tw-details-options");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-details-options$' windowfocus --sync"));
  TwDetailsPane* details = BrowserWindow::of(window).parts().details_pane;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(details)); }));
  // A real click on the name selects the file. The pane then has the four facts that the menu
  // works on.
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::cell_point(window, uri_of(folder_ / "a.txt")) + " click 1"));
  const std::vector<std::string> all{"Type", "Size", "Location", "Modified"};
  ASSERT_TRUE(wait_until([&] { return keys_of(drawn_rows(details)) == all; })) << ::testing::PrintToString(drawn_rows(details));
  // Two rounds with the same click: the first takes Size out, the second has to bring it back
  // between Type and Location, since the whole list is compared in order.
  for (const auto& shown : {std::vector<std::string>{"Type", "Location", "Modified"}, all}) {
    TwMenuPopover* menu = right_click_options_menu(details);
    ASSERT_NE(menu, nullptr) << "a right-click on the pane opened no options menu";
    ASSERT_TRUE(testing::press(testing::menu_row_labelled(menu, "Size")));
    EXPECT_TRUE(wait_until([&] { return keys_of(drawn_rows(details)) == shown; }))
        << ::testing::PrintToString(drawn_rows(details));
    // The result is ignored on purpose. The wait gives the menu time to close, so that the next
    // round does not find the old one still mapped.
    wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(menu)); }, 2000);
  }
}

// An option clicked shows in the pane at once and stays shown when its save fails; two changes
// made before the first save returns both hold, in the pane and in settings.json.
TEST_F(DetailsPage, AnOptionChangedShowsAtOnceWhateverItsSaveDoes) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // The listing is kept apart from the settings folder, because this test removes, replaces and
  // rewrites settings.json there.
  const fs::path shown_folder = folder_ / "shown";
  fs::create_directory(shown_folder);
  std::ofstream(shown_folder / "a.txt") << "some text";
  TwBrowserWindow* window = open_window([](Preferences& prefs) { prefs.show_details_pane = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(shown_folder)), std::nullopt);
  ASSERT_TRUE(listed(window, shown_folder, 1));
  gtk_window_set_title(GTK_WINDOW(window), "tw-details-saves");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-details-saves$' windowfocus --sync"));
  TwDetailsPane* details = w.parts().details_pane;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(details)); }));
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::cell_point(window, uri_of(shown_folder / "a.txt")) + " click 1"));
  ASSERT_TRUE(wait_until([&] { return keys_of(drawn_rows(details)).size() == 4; }))
      << ::testing::PrintToString(drawn_rows(details));
  const std::shared_ptr<SettingsStore>& store = AppContext::of(w.context()).settings();
  // True when the store is at rest, which takes both conditions: a change can be queued while no
  // worker runs, and a worker can run with nothing queued. It says nothing about success; a failed
  // save ends in this state too.
  auto saved = [&] { return wait_until([&] { return !store->worker_busy() && store->pending_count() == 0; }); };

  // The settings file is swapped in by a rename, which a non-empty folder in its place refuses.
  const fs::path file = folder_ / "settings.json";
  fs::remove(file);
  fs::create_directories(file / "in-the-way");
  // Counted before the click, so that a toast already shown is not taken for the message about the
  // failed save.
  const std::size_t toasts = w.toasts().size();
  TwMenuPopover* menu = right_click_options_menu(details);
  ASSERT_NE(menu, nullptr) << "a right-click on the pane opened no options menu";
  ASSERT_TRUE(testing::press(testing::menu_row_labelled(menu, "Size")));
  const std::vector<std::string> without_size{"Type", "Location", "Modified"};
  EXPECT_TRUE(wait_until([&] { return keys_of(drawn_rows(details)) == without_size; }))
      << ::testing::PrintToString(drawn_rows(details));
  EXPECT_TRUE(wait_until([&] { return w.toasts().size() > toasts; })) << "the failed save said nothing";
  // The store has to be at rest before the next check. Until then the failure may not have been
  // handled, and a pane that is about to go back would still look right.
  ASSERT_TRUE(saved());
  EXPECT_EQ(keys_of(drawn_rows(details)), without_size) << "the pane went back after the failed save";
  // The obstacle is removed, so the saves that follow can put a settings.json in its place.
  fs::remove_all(file);

  // Both in one turn of the main loop, as two quick clicks come before a save returns.
  for (const char* field : {"Type", "Location"})
    g_action_group_activate_action(G_ACTION_GROUP(window), "details-pane-option", g_variant_new_string(field));
  // Checked without a wait, as the pane must follow in the same turn. Size is still hidden from
  // the failed save; with Type and Location gone too, Modified is what remains of the four.
  EXPECT_EQ(keys_of(drawn_rows(details)), std::vector<std::string>{"Modified"});
  ASSERT_TRUE(saved());
  EXPECT_TRUE(wait_until([&] { return keys_of(drawn_rows(details)) == std::vector<std::string>{"Modified"}; }))
      << ::testing::PrintToString(drawn_rows(details));
  // The fields stand in the order they were hidden. Size comes first although its own save failed:
  // the change was kept in memory and reached the file with the later ones.
  const std::vector<std::string> hidden{"Size", "Type", "Location"};
  EXPECT_EQ(w.preferences_snapshot().details_pane_options.hidden_fields, hidden);
  SettingsData on_disk;
  // Read back from the disk and not from the store, to show that the file holds the same three
  // fields as the running window.
  SettingsData::read(folder_, on_disk);
  EXPECT_EQ(on_disk.preferences.details_pane_options.hidden_fields, hidden) << "settings.json holds other options";
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Adds real pointer moves to the window fixture. The moves are sent in coordinates of the window's
// X surface, so these tests need an X display.
class FollowHover : public PaneWindowTest {
 protected:
  // Moves the real pointer to the widget's centre (or to a point of the window).
  static bool pointer_to(TwBrowserWindow* window, GtkWidget* target) {
    // The bounds are relative to the window; a cell at 200 with a width of 100 is hit at 250.
    // False means the two widgets share no tree, and no move is made.
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(target, GTK_WIDGET(window), &bounds)) return false;
    return pointer_at(window, bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2);
  }
  static bool pointer_at(TwBrowserWindow* window, double x, double y) {
    // The surface can be larger than the window drawn on it, for example by its shadow. The
    // transform is that offset: with an offset of 20, window position 250 becomes surface position
    // 270, which is what mousemove --window counts from.
    double tx = 0, ty = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    return testing::xdotool("mousemove --window " + xid + " " + std::to_string(int(x + tx)) + " " +
                            std::to_string(int(y + ty)));
  }
  // The address of the item under the pointer, or an empty string when there is no request or none
  // is hovered. A test can therefore compare against "" to say that the pane follows nothing.
  static std::string hovered_uri(TwBrowserWindow* window) {
    const DetailsRequest* shown = DetailsPane::shown_request(BrowserWindow::of(window).parts().details_pane);
    return shown != nullptr && shown->hovered ? file_item::entry(shown->hovered.get()).entry.uri : "";
  }
};

// With follow-hover on, the pane shows the item under the real pointer at once, and the
// selection again when the pointer leaves; with the options menu off it does not follow.
TEST_F(FollowHover, ThePaneShowsTheItemUnderThePointer) {
  // Apart from the settings folder, where the first window's settings land.
  const fs::path listed_folder = folder_ / "listed";
  fs::create_directory(listed_folder);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(listed_folder / name) << name;
  for (const bool menu_on : {true, false}) {
    // Dated back, so that the new watch does not list the folder once more.
    test::date_back(listed_folder);
    // The two rounds differ in details_pane_options_menu alone. Follow-hover is on in both, so the
    // second shows that it has no effect while the options are off.
    TwBrowserWindow* window = open_window([&](Preferences& prefs) {
      prefs.show_details_pane = true;
      prefs.details_pane_options.follow_hover = true;
      prefs.details_pane_options_menu = menu_on;
    });
    ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(listed_folder)), std::nullopt);
    ASSERT_TRUE(listed(window, listed_folder, 2));
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    gtk_window_present(GTK_WINDOW(window));
    TwDetailsPane* details = BrowserWindow::of(window).parts().details_pane;
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(details)); }));
    const std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(BrowserWindow::of(window).parts().folder_pane);
    ASSERT_TRUE(owners);
    GtkWidget* cell = nullptr;
    // The cell is looked up again at each poll, as a position may have no cell yet and cells can
    // change hands. It needs a width before the pointer can be aimed at its centre.
    ASSERT_TRUE(wait_until([&] { 
      return (cell = owners->cell_at_position(1)) != nullptr && gtk_widget_get_mapped(cell) && gtk_widget_get_width(cell) > 0;
    }));
    const std::string b = pane(window).entry_at(1)->uri;
    ASSERT_TRUE(pointer_to(window, cell));
    if (menu_on) {
      // Two stages: first the request names the item, then the title is drawn from it. Splitting
      // them tells a failed hover from a failed drawing.
      ASSERT_TRUE(wait_until([&] { return hovered_uri(window) == b; })) << "the item under the pointer";
      const auto title = [&] { return std::string(gtk_label_get_text(DetailsPane::parts(details).title)); };
      EXPECT_TRUE(wait_until([&] { return title().starts_with("b"); })) << title();
      // Leaving the view for the pane brings the folder back.
      ASSERT_TRUE(pointer_to(window, GTK_WIDGET(DetailsPane::parts(details).title)));
      ASSERT_TRUE(wait_until([&] { return hovered_uri(window).empty(); }));
      EXPECT_TRUE(wait_until([&] { return title().find("(2 items)") != std::string::npos; })) << title();
    } else {
      // With the options off nothing should happen, so the test waits a fixed time before it
      // looks.
      wait_until([] { return false; }, 300);
      EXPECT_EQ(hovered_uri(window), "") << "the options are off";
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// Turning the options menu off in the settings closes an open options menu and forgets the item
// under the pointer: turned on again, the pane does not show that item once more.
TEST_F(FollowHover, TurningTheOptionsOffClosesTheirMenuAndForgetsTheHoveredItem) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path listed_folder = folder_ / "listed";
  fs::create_directory(listed_folder);
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(listed_folder / name) << name;
  test::date_back(listed_folder);
  TwBrowserWindow* window = open_window([](Preferences& prefs) {
    prefs.show_details_pane = true;
    prefs.details_pane_options.follow_hover = true;
  });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(listed_folder)), std::nullopt);
  ASSERT_TRUE(listed(window, listed_folder, 2));
  gtk_window_set_title(GTK_WINDOW(window), "tw-options-off");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-options-off$' windowfocus --sync"));
  TwDetailsPane* details = w.parts().details_pane;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(details)); }));
  // The switch of the settings page stores the preference so, and every window follows.
  const auto options_menu = [&](bool on) {
    // Remembered before the change is queued, because it decides whether there is anything to wait
    // for afterwards.
    const bool before = w.preferences_snapshot().details_pane_options_menu;
    AppContext::of(w.context())
        .queue_settings_transaction(
            [on](Settings& s) -> SettingsResult {
              // The patch sets one field, so the other preferences stay as they are. An error from
              // applying it is handed back to the store instead of being dropped.
              PreferencesPatch patch;
              patch.details_pane_options_menu = on;
              auto applied = Settings::apply_patch(s, patch);
              if (!applied) return std::unexpected(applied.error());
              return {};
            },
            window, {}, AppContext::SettingsScope::Preferences);
    return before == on || wait_until([&] { return w.preferences_snapshot().details_pane_options_menu == on; });
  };

  ASSERT_TRUE(testing::xdotool("mousemove " + testing::cell_point(window, uri_of(listed_folder / "a.txt")) + " click 1"));
  TwMenuPopover* menu = right_click_options_menu(details);
  ASSERT_NE(menu, nullptr) << "a right-click on the pane opened no options menu";
  // The menu is open at this moment, and the preference changes behind it. It has to close by
  // itself, with no click or key.
  ASSERT_TRUE(options_menu(false));
  EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(menu)); })) << "the options menu stayed open";
  ASSERT_TRUE(options_menu(true));

  const std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(w.parts().folder_pane);
  GtkWidget* cell = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (cell = owners->cell_at_position(1)) != nullptr && gtk_widget_get_mapped(cell) && gtk_widget_get_width(cell) > 0;
  }));
  const std::string b = pane(window).entry_at(1)->uri;
  ASSERT_TRUE(pointer_to(window, cell));
  ASSERT_TRUE(wait_until([&] { return hovered_uri(window) == b; })) << "the item under the pointer";
  // The pointer still rests on the cell when the options go off, so the hovered item is cleared by
  // the setting and not by a leave event.
  ASSERT_TRUE(options_menu(false));
  EXPECT_TRUE(wait_until([&] { return hovered_uri(window).empty(); }));
  // The pointer leaves while the options are off, which the pane does not follow.
  ASSERT_TRUE(pointer_to(window, GTK_WIDGET(DetailsPane::parts(details).title)));
  wait_until([] { return false; }, 300);
  ASSERT_TRUE(options_menu(true));
  wait_until([] { return false; }, 300);
  // Both places that could remember the item are checked: the request, and below it the pane's own
  // hovered item. A stale one in the pane would come back with the next request.
  EXPECT_EQ(hovered_uri(window), "") << "the item the pointer left shows again";
  EXPECT_EQ(DetailsPane::hovered_item(details), nullptr);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The texts of the pane's labels that are drawn, in tree order.
void drawn_texts(GtkWidget* widget, std::vector<std::string>& out) {
  // Mapped is stricter than visible: a widget on a stack page that is not shown may be visible but
  // is not mapped. Its texts are skipped with it, so the result is what a person can read. Texts
  // are added to out, which the caller empties.
  if (!gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_LABEL(widget) && *gtk_label_get_text(GTK_LABEL(widget)) != '\0') out.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) drawn_texts(c, out);
}

using PreviewPane = PaneWindowTest;

// With nothing selected, the pane in each of its modes says what to do in its own words.
TEST_F(PreviewPane, AnEmptySelectionAsksForAFileInTheWordsOfTheMode) {
  // The listing has files although none is selected, so the words must come from the empty
  // selection and not from an empty folder.
  for (const char* name : {"a.txt", "b.txt"}) std::ofstream(folder_ / name) << name;
  TwBrowserWindow* window = open_at(folder_, 2);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  struct Case {
    const char* action;
    const char* said;
    const char* not_said;
  } cases[] = {
      {"preview-pane", "Select a file to preview.", "Select a single file to get more information."},
      {"details-pane", "Select a single file to get more information.", "Select a file to preview."},
  };
  // In this test the name pane is the details widget and hides the fixture's function.
  GtkWidget* pane = GTK_WIDGET(BrowserWindow::of(window).parts().details_pane);
  // Both modes are reached in one window, one after the other, so the second case also covers the
  // change from the preview to the details.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    activate(window, c.action);
    std::vector<std::string> texts;
    EXPECT_TRUE(wait_until([&] {
      // drawn_texts appends, so the list is emptied before each poll; otherwise words that have
      // already gone would stay in it.
      texts.clear();
      drawn_texts(pane, texts);
      return std::ranges::find(texts, c.said) != texts.end();
    })) << ::testing::PrintToString(texts);
    // The words of the other mode must be gone as well, which shows that the page was switched and
    // not added to.
    EXPECT_EQ(std::ranges::find(texts, c.not_said), texts.end()) << ::testing::PrintToString(texts);
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

using PreviewPaneMedia = FollowHover;

// In the preview pane a sound plays on the details page, which holds the player: the page
// with the player is the one shown, not an empty preview page.
TEST_F(PreviewPaneMedia, ASelectedSoundShowsItsPlayerInThePreviewPane) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // The player runs in the program's media helper, as in the running program.
  const char* program = std::getenv("TW_PROGRAM");
  // The path comes from the environment and is required: without it the test fails here instead of
  // waiting in vain for a player.
  ASSERT_NE(program, nullptr);
  use_helper_program(program);
  // Apart from the settings folder, where the first window's settings land.
  const fs::path listed_folder = folder_ / "listed";
  fs::create_directory(listed_folder);
  const fs::path tone = listed_folder / "a-tone.wav";
  // Starts as a failure, so the check below needs a command that really ran and ended with 0. The
  // call returns when the command has ended, so the sound file is complete before the folder is
  // listed.
  gint status = 1;
  ASSERT_TRUE(g_spawn_command_line_sync(
                  ("gst-launch-1.0 -q audiotestsrc num-buffers=200 ! wavenc ! filesink location=" + tone.string()).c_str(),
                  nullptr, nullptr, &status, nullptr) &&
              status == 0);
  // The prefixes a- and b- fix the order: the sound is at position 0 and the text file right below
  // it at 1, where one press of Down reaches it.
  std::ofstream(listed_folder / "b-words.txt") << "words";
  test::date_back(listed_folder);
  TwBrowserWindow* window = open_window([](Preferences& prefs) {
    prefs.show_details_pane = true;
    prefs.preview_pane = true;
  });
  ASSERT_EQ(BrowserWindow::of(window).navigate_to(uri_of(listed_folder)), std::nullopt);
  ASSERT_TRUE(listed(window, listed_folder, 2));
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  gtk_window_present(GTK_WINDOW(window));
  TwDetailsPane* details = BrowserWindow::of(window).parts().details_pane;
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(details)); }));
  const std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(BrowserWindow::of(window).parts().folder_pane);
  ASSERT_TRUE(owners);
  // On the name's text: beside a short name a click is the background's.
  const auto click_item = [&](guint position) {
    GtkWidget* cell = nullptr;
    if (!wait_until([&] {
          return (cell = owners->cell_at_position(position)) != nullptr && gtk_widget_get_mapped(cell) &&
                 gtk_widget_get_width(cell) > 0;
        }))
      return false;
    // Views use different cells. One with a name label is clicked on that label, any other on the
    // cell itself.
    GtkWidget* name = TW_IS_FILE_CELL(cell) ? GTK_WIDGET(file_cell::name_label(TW_FILE_CELL(cell))) : cell;
    graphene_rect_t bounds;
    // Aims 8 pixels in from the left edge at half height, where even a short name has text. The
    // centre of a wide label could lie beside it.
    return gtk_widget_compute_bounds(name, GTK_WIDGET(window), &bounds) &&
           pointer_at(window, bounds.origin.x + 8, bounds.origin.y + bounds.size.height / 2) &&
           testing::xdotool("click 1");
  };
  ASSERT_TRUE(click_item(0));
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris().size() == 1; })) << "the click selected nothing";

  GtkStack* pages = DetailsPane::parts(details).pages;
  // Gets a longer limit than the other waits, since the helper has to start before there is a
  // player.
  EXPECT_TRUE(wait_until([&] { return DetailsPane::player(details) != nullptr; }, 10000)) << "no player for the sound";
  EXPECT_TRUE(wait_until([&] { return std::string_view(gtk_stack_get_visible_child_name(pages)) == "details"; }))
      << "the pane shows its " << gtk_stack_get_visible_child_name(pages) << " page";
  GtkWidget* player = gtk_center_box_get_center_widget(DetailsPane::parts(details).preview_area);
  ASSERT_NE(player, nullptr);
  // A player that exists is not enough: it must be mapped and have a height, so one on a hidden
  // page or squeezed to nothing fails.
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_mapped(player) && gtk_widget_get_height(player) > 0; }, 10000))
      << "the player is not on screen";

  // The text file below it, reached with Down, goes back to the preview page.
  ASSERT_TRUE(testing::xdotool("key Down"));
  // The selection is awaited before the page, so a key that went elsewhere is reported as that and
  // not as a wrong page.
  EXPECT_TRUE(wait_until([&] { return pane(window).selected_uris() == std::vector<std::string>{pane(window).entry_at(1)->uri}; },
                         10000))
      << "Down did not select the text file";
  // The way back matters as much: the details page was chosen for the sound, and a text file must
  // return the pane to its preview page.
  EXPECT_TRUE(wait_until([&] { return std::string_view(gtk_stack_get_visible_child_name(pages)) == "preview"; }, 10000));
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace tw
