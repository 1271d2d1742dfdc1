// The This PC page: its items from the sidebar's records, its sections by kind, and a real
// page whose sections keep their fold, selection and focus across a rebuild.
#include <filesystem>
#include <fstream>
#include <functional>

#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"

namespace tw {
namespace {

class ThisPcPage : public PaneWindowTest {
 protected:
  // A shown window at This PC, with the saved network location smb://nas/music.
  TwBrowserWindow* open_with_music();
};

NetworkPlaceRecord place(const char* address, const char* title, bool saved, bool connected, NetworkPlaceKind kind) {
  return NetworkPlaceRecord{address, title, saved, connected, kind};
}

TEST(ThisPcItems, LocalDiskDrivesSavedLocationsThenMappedDrives) {
  SidebarPlaces places;
  SidebarDrive stick, backup;
  stick.name = "Stick";
  stick.address = "file:///media/ann/STICK";
  stick.can_eject = true;
  backup.name = "Backup";
  backup.volume_id = "uuid-1234";
  places.drives = {stick, backup};
  places.network = {place("smb://nas/music", "Music", true, true, NetworkPlaceKind::Place),
                    place("smb://nas/projects", "Projects (Z:)", false, false, NetworkPlaceKind::MappedDrive),
                    place("smb://nas/photos/", "Photos (P:)", true, false, NetworkPlaceKind::MappedDrive),
                    place("smb://nas/session", "Session", false, true, NetworkPlaceKind::Place)};
  places.network_mounts = {PlaceMount{true, false, true}, PlaceMount{}, PlaceMount{}, PlaceMount{true, false, true}};
  Environment env;
  env.home = "/home/ann";
  const std::vector<PcItem> items = this_pc_items(env, places);

  const struct {
    const char* key;
    const char* name;
    const char* action;
    bool network;
    const char* note;  // "" for none
    const char* section;
    bool drag_source;  // mounted drives and mapped network drives
  } expected[] = {
      {"file:///", "Local Disk", "go-to", false, "", "drives", true},
      {"file:///media/ann/STICK", "Stick", "go-to", false, "", "drives", true},
      {"uuid-1234", "Backup", "mount-volume", false, "Click to connect", "drives", false},
      {"smb://nas/music", "Music", "go-to", true, "", "network", false},
      {"smb://nas/photos/", "Photos", "go-to", true, "Connect on open", "network", true},
      {"smb://nas/projects", "Projects", "go-to", true, "Connect on open", "network", true},
  };
  ASSERT_EQ(items.size(), std::size(expected)) << "the session-only place is not This PC's";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(items[i].key, e.key) << i;
    EXPECT_EQ(items[i].tile.name, e.name) << i << ": drive letters show only when asked for";
    EXPECT_EQ(items[i].action, e.action) << i;
    EXPECT_EQ(items[i].tile.network, e.network) << i;
    EXPECT_EQ(items[i].note.value_or(""), e.note) << i;
    EXPECT_EQ(pc_group_of(items[i].tile).key, e.section) << i;
    EXPECT_TRUE(items[i].menu.has_value()) << i;
    EXPECT_EQ(items[i].drag_source, e.drag_source) << i;
  }
  // Each tile's picture is an art code: the system disk, the removable drive's variant, the
  // unmounted volume as a plain drive, and the network places by their full titles (a drive
  // letter tells a mapped drive even while hidden).
  const std::uint32_t arts[] = {
      art_code(ArtKind::PlainDrive),          art_code(ArtKind::DriveVariant, 0),
      art_code(ArtKind::PlainDrive),          art_code(ArtKind::NetworkTile, 0, 8),
      art_code(ArtKind::NetworkTile, 1, 9),   art_code(ArtKind::NetworkTile, 1, 9),
  };
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].art, arts[i]) << i;
  SidebarPlaces devices;
  SidebarDrive phone, cloud;
  phone.name = "Pixel";
  phone.address = "mtp://pixel/";
  phone.kind = 1;
  cloud.name = "Drive";
  cloud.address = "google-drive://ann/";
  cloud.kind = 2;
  SidebarDrive disc, usb_disk, fixed, unmounted_stick;
  disc.address = "file:///media/ann/DISC";
  disc.optical = disc.can_eject = true;
  usb_disk.address = "file:///media/ann/USB";
  usb_disk.can_stop = true;
  fixed.address = "file:///mnt/data";
  unmounted_stick.volume_id = "uuid-5678";
  unmounted_stick.can_eject = true;
  devices.drives = {phone, cloud, disc, usb_disk, fixed, unmounted_stick};
  const std::vector<PcItem> other = this_pc_items(env, devices);
  ASSERT_EQ(other.size(), 7u);
  // The icon of the user's icon set each drive shows: "drive" 15, "removable-drive" 16,
  // "optical-drive" 17.
  const struct {
    std::size_t item;
    std::uint8_t slot;
  } icon_kinds[] = {{0, 15}, {3, 17}, {4, 16}, {5, 15}, {6, 15}};
  for (const auto& k : icon_kinds) EXPECT_EQ(art_user_icon_slot(other[k.item].art), k.slot) << other[k.item].key;
  EXPECT_EQ(other[1].art, art_code(ArtKind::ProgramIcon, 116)) << "the phone";
  EXPECT_TRUE(other[1].device);
  EXPECT_EQ(other[1].type_label, "Portable Device");
  EXPECT_EQ(other[2].art, art_code(ArtKind::ProgramIcon, 50)) << "the cloud";
  EXPECT_EQ(other[2].type_label, "Network Drive");
  EXPECT_EQ(pc_group_of(other[2].tile).key, "drives") << "a cloud drive is no network location";
  // The menus get the records the sidebar would give them.
  EXPECT_TRUE(std::holds_alternative<place_target::UnmountedVolume>(*items[2].menu));
  const auto* mapped = std::get_if<place_target::NetworkPlace>(&*items[5].menu);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->kind, 2);
  EXPECT_FALSE(mapped->connected);
  EXPECT_LT(pc_group_of(items[0].tile).order, pc_group_of(items[3].tile).order);

  places.show_drive_letters = true;
  EXPECT_EQ(this_pc_items(env, places).back().tile.name, "Projects (Z:)");

  // Type and file system from the mount table: a mounted drive's own mount, else "Local Disk"
  // without one; the unmounted volume and the network items are not looked up.
  std::vector<MountRecord> mounts(3);
  mounts[0] = MountRecord{.mount_point = "/", .fs_type = "zfs", .source = "/dev/nowhere"};
  mounts[1] = MountRecord{.mount_point = "/media/ann/STICK", .fs_type = "exfat", .source = "none"};
  mounts[2] = MountRecord{.mount_point = "/media/ann/STICK", .fs_type = "iso9660", .source = "none"};
  const std::vector<PcItem> mounted = this_pc_items(env, places, &mounts);
  EXPECT_EQ(mounted[0].file_system, "zfs");
  EXPECT_EQ(mounted[0].type_label, "Local Disk");
  EXPECT_EQ(mounted[1].file_system, "CDFS") << "the last mount on a mount point counts";
  EXPECT_EQ(mounted[1].type_label, "CD Drive");
  EXPECT_EQ(mounted[2].type_label, "Local Disk");
  EXPECT_EQ(mounted[2].file_system, "");
  EXPECT_EQ(mounted[3].type_label, "Network Drive");
  const std::vector<MountRecord> none;
  EXPECT_EQ(this_pc_items(env, places, &none)[1].file_system, "") << "a drive without a mount of its own";
  // Grouping and sorting by file system follow.
  EXPECT_EQ(pc_group_of(mounted[0].tile, std::nullopt, PcGrouping::FileSystem, mounted[0].file_system).title, "zfs");
  EXPECT_EQ(pc_group_of(mounted[2].tile, std::nullopt, PcGrouping::FileSystem, mounted[2].file_system).title,
            "Unspecified");
  EXPECT_GT(compare_pc_items(mounted[0], mounted[1], PcColumn::FileSystem, false), 0) << "zfs after CDFS";
  EXPECT_LT(compare_pc_items(mounted[2], mounted[0], PcColumn::FileSystem, false), 0) << "none first";
}

// Texts sort decomposed: a precomposed accented letter goes with its base letter, and the two
// spellings of one text are equal (the page order breaks the tie).
TEST(ThisPcItems, TextColumnsSortDecomposed) {
  const struct {
    PcColumn column;
    std::string PcItemFacts::*field;
  } columns[] = {{PcColumn::Type, &PcItemFacts::type_label},
                 {PcColumn::FileSystem, &PcItemFacts::file_system},
                 {PcColumn::NetworkLocation, &PcItemFacts::network_location}};
  for (const auto& c : columns) {
    SCOPED_TRACE(static_cast<int>(c.column));
    PcItemFacts composed, decomposed, later;
    composed.*c.field = "Lecteur r\u00e9seau";
    decomposed.*c.field = "Lecteur re\u0301seau";
    later.*c.field = "Lecteur rf";
    composed.index = 1;
    decomposed.index = 2;
    later.index = 0;
    EXPECT_LT(compare_pc_items(composed, later, c.column, false), 0) << "\u00e9 goes with e, before f";
    EXPECT_LT(compare_pc_items(composed, decomposed, c.column, false), 0) << "equal texts keep the page order";
    EXPECT_GT(compare_pc_items(decomposed, composed, c.column, false), 0);
  }
  EXPECT_EQ(pc_text_order("Disques r\u00e9seau", "Disques re\u0301seau"), std::strong_ordering::equal);
}

// The page's grouping and sort column follow the pane's own choices.
TEST(ThisPcChoices, GroupingAndColumnFollowThePane) {
  EXPECT_EQ(pc_grouping_for(GroupBy::Type), PcGrouping::Kind);
  EXPECT_EQ(pc_grouping_for(GroupBy::Modified), PcGrouping::Kind);
  EXPECT_EQ(pc_grouping_for(std::nullopt), PcGrouping::None);
  EXPECT_EQ(pc_column_for(false, Column::Size, Role::Created), PcColumn::TotalSize);
  EXPECT_EQ(pc_column_for(false, Column::Modified, Role::Created), PcColumn::Type);
  EXPECT_EQ(pc_column_for(true, Column::Name, Role::PercentFull), PcColumn::PercentFull);
}

GtkWidget* child_with_class(GtkWidget* root, const char* css_class) {
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_has_css_class(c, css_class)) return c;
  return nullptr;
}

GtkFlowBox* section_tiles(GtkWidget* page, const char* key) {
  GtkWidget* header = child_with_class(page, (std::string(key) + "-header").c_str());
  GtkWidget* next = header != nullptr ? gtk_widget_get_next_sibling(header) : nullptr;
  return next != nullptr && GTK_IS_FLOW_BOX(next) ? GTK_FLOW_BOX(next) : nullptr;
}

GtkFlowBoxChild* tile_named(GtkFlowBox* area, std::string_view name) {
  for (int i = 0;; ++i) {
    GtkFlowBoxChild* child = gtk_flow_box_get_child_at_index(area, i);
    if (child == nullptr || gtk_widget_get_name(GTK_WIDGET(child)) == name) return child;
  }
}

TwBrowserWindow* ThisPcPage::open_with_music() {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/music", "Music"});
  std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  TwBrowserWindow* window = open();
  gtk_window_present(GTK_WINDOW(window));
  EXPECT_EQ(BrowserWindow::of(window).navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  EXPECT_TRUE(wait_until([&] { return p.state() == PaneState::Landing && section_tiles(GTK_WIDGET(p.landing()), "network"); }));
  return window;
}

TEST_F(ThisPcPage, SectionsByKindKeepFoldAndSelectionAcrossARebuild) {
  TwBrowserWindow* window = open_with_music();
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  GtkWidget* page = GTK_WIDGET(p.landing());
  GtkFlowBox* drives = section_tiles(page, "drives");
  GtkFlowBox* network = section_tiles(page, "network");
  ASSERT_NE(drives, nullptr);
  GtkFlowBoxChild* disk = tile_named(drives, "file:///");
  GtkFlowBoxChild* music = tile_named(network, "smb://nas/music");
  ASSERT_NE(disk, nullptr);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(std::string(gtk_widget_get_tooltip_text(GTK_WIDGET(music)) ? gtk_widget_get_tooltip_text(GTK_WIDGET(music)) : ""),
            "\\\\nas\\music");

  // The selection lives in one section at a time.
  gtk_flow_box_select_child(drives, disk);
  gtk_flow_box_select_child(network, music);
  EXPECT_FALSE(gtk_flow_box_child_is_selected(disk));
  EXPECT_TRUE(gtk_flow_box_child_is_selected(music));

  // Folding a section marks the page; a rebuild keeps the fold and the selected tile.
  GtkWidget* drives_header = child_with_class(page, "drives-header");
  ASSERT_TRUE(testing::press(drives_header));
  EXPECT_TRUE(gtk_widget_has_css_class(page, "drives-collapsed"));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(drives)));
  // A header is focusable while its section is folded; an open one only when a key moves to it.
  GtkWidget* network_header = child_with_class(page, "network-header");
  EXPECT_TRUE(gtk_widget_get_focusable(child_with_class(page, "drives-header")));
  EXPECT_FALSE(gtk_widget_get_focusable(network_header));
  gtk_widget_set_focusable(network_header, TRUE);
  ASSERT_TRUE(gtk_widget_grab_focus(network_header));
  show_this_pc_page(w, p.landing());
  drives = section_tiles(page, "drives");
  network = section_tiles(page, "network");
  ASSERT_NE(network, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(drives)));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(child_with_class(page, "drives-header"))));
  EXPECT_TRUE(gtk_flow_box_child_is_selected(tile_named(network, "smb://nas/music")));
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window)), child_with_class(page, "network-header")) << "the focus comes back";
  EXPECT_EQ(this_pc_selected_tiles(page)->selected.size(), 1u);
  ASSERT_TRUE(gtk_widget_grab_focus(GTK_WIDGET(tile_named(network, "smb://nas/music"))));
  EXPECT_FALSE(gtk_widget_get_focusable(child_with_class(page, "network-header"))) << "the focus left the open section's header";

  // Select all takes every tile of every section; the one-section rule is the user's.
  ASSERT_TRUE(testing::press(child_with_class(page, "drives-header")));
  activate(window, "select-all");
  const std::optional<ThisPcTiles> all = this_pc_selected_tiles(page);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->selected.size(), all->tile_count);
  EXPECT_GE(all->tile_count, 2u);
}

// The page follows the pane's group-by choice: by name into name buckets, no grouping into one
// section without a header, and by type back to its usual sections.
TEST_F(ThisPcPage, SectionsFollowThePanesGrouping) {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/music", "Music"});
  std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  TwBrowserWindow* window = open();
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return section_tiles(GTK_WIDGET(p.landing()), "drives") != nullptr; }))
      << "the page's own view groups by kind";
  GtkWidget* page = GTK_WIDGET(p.landing());
  const auto areas = [&] {
    int n = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(page); c != nullptr; c = gtk_widget_get_next_sibling(c)) n += GTK_IS_FLOW_BOX(c);
    return n;
  };
  activate(window, "group-by", g_variant_new_string("name"));
  EXPECT_NE(section_tiles(page, "pc-group-i---p"), nullptr) << "Local Disk goes under I \u2013 P";
  EXPECT_EQ(section_tiles(page, "drives"), nullptr);
  activate(window, "group-by", g_variant_new_string("none"));
  EXPECT_EQ(child_with_class(page, "group-header"), nullptr);
  EXPECT_EQ(areas(), 1);
  activate(window, "group-by", g_variant_new_string("type"));
  EXPECT_NE(section_tiles(page, "drives"), nullptr);

  // Inside a section the pane's sort decides: by name the page order, reversed when descending.
  activate(window, "group-by", g_variant_new_string("none"));
  activate(window, "sort", g_variant_new_string("name"));
  // Each sort builds the page again: the one section is looked up afresh every time.
  const auto first = [&] {
    GtkFlowBox* all = nullptr;
    for (GtkWidget* c = gtk_widget_get_first_child(page); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_FLOW_BOX(c)) all = GTK_FLOW_BOX(c);
    GtkFlowBoxChild* tile = all != nullptr ? gtk_flow_box_get_child_at_index(all, 0) : nullptr;
    return tile != nullptr ? std::string(gtk_widget_get_name(GTK_WIDGET(tile))) : std::string("(no tile)");
  };
  EXPECT_EQ(areas(), 1);
  // The page is built again once the sort has settled, which a loaded machine can delay.
  activate(window, "direction", g_variant_new_string("ascending"));
  EXPECT_TRUE(wait_until([&] { return first() == "file:///"; })) << first();
  activate(window, "direction", g_variant_new_string("descending"));
  EXPECT_TRUE(wait_until([&] { return first() == "smb://nas/music"; })) << first();
}

// Real keys: Down from a header into its tiles, Up from the first row back to the header,
// Left and Right fold and unfold, and Menu opens the focused tile's place menu.
TEST_F(ThisPcPage, KeysMoveBetweenHeadersAndTilesAndOpenTheTilesMenu) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/music", "Music"});
  std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  TwBrowserWindow* window = open();
  gtk_window_set_title(GTK_WINDOW(window), "tw-this-pc-keys");
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(testing::xdotool("search --sync --name tw-this-pc-keys windowfocus --sync"));
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return section_tiles(GTK_WIDGET(p.landing()), "network") != nullptr; }));
  GtkWidget* page = GTK_WIDGET(p.landing());
  // The page builds its sections again on a change of width or drives: every wait looks its
  // header and tiles up afresh.
  const auto header = [&] { return child_with_class(page, "network-header"); };
  const auto music = [&] {
    GtkFlowBox* network = section_tiles(page, "network");
    return network != nullptr ? GTK_WIDGET(tile_named(network, "smb://nas/music")) : nullptr;
  };
  const auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(window)); };
  const auto key = [&](const char* name, const std::function<bool()>& then) {
    EXPECT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + name));
    return wait_until(then);
  };
  ASSERT_TRUE(wait_until([&] { return header() != nullptr && gtk_widget_get_mapped(header()); }));
  gtk_widget_set_focusable(header(), TRUE);
  ASSERT_TRUE(gtk_widget_grab_focus(header()));
  EXPECT_TRUE(key("Down", [&] { return focus() != nullptr && focus() == music(); })) << "Down goes into the section";
  EXPECT_TRUE(key("Up", [&] { return focus() != nullptr && focus() == header(); }))
      << "Up from the first row goes to the header";
  // With Caps Lock on, Up is passed on to the tiles: it does not go to the header.
  EXPECT_TRUE(key("Down", [&] { return focus() != nullptr && focus() == music(); }));
  ASSERT_TRUE(testing::xdotool("key Caps_Lock"));
  EXPECT_TRUE(testing::xdotool("key Up"));
  wait_until([&] { return focus() == header(); }, 1000);
  EXPECT_NE(focus(), header()) << "Up with Caps Lock on went to the header";
  ASSERT_TRUE(testing::xdotool("key Caps_Lock"));
  // The keypad's Up is the tiles' own as well: only the arrow key Up leaves them.
  ASSERT_TRUE(gtk_widget_grab_focus(music()));
  EXPECT_TRUE(testing::xdotool("key --clearmodifiers KP_Up"));
  wait_until([&] { return focus() == header(); }, 1000);
  EXPECT_NE(focus(), header()) << "keypad Up went to the header";
  gtk_widget_set_focusable(header(), TRUE);
  ASSERT_TRUE(gtk_widget_grab_focus(header()));
  // Caps Lock held, an arrow is not the header's: the section stays open.
  ASSERT_TRUE(testing::xdotool("key Caps_Lock"));
  EXPECT_TRUE(testing::xdotool("key Left"));
  wait_until([&] { return gtk_widget_has_css_class(page, "network-collapsed"); }, 1000);
  EXPECT_FALSE(gtk_widget_has_css_class(page, "network-collapsed")) << "Left with Caps Lock on folded the section";
  ASSERT_TRUE(testing::xdotool("key Caps_Lock"));
  gtk_widget_set_focusable(header(), TRUE);
  ASSERT_TRUE(gtk_widget_grab_focus(header()));
  EXPECT_TRUE(key("Left", [&] { return gtk_widget_has_css_class(page, "network-collapsed"); }));
  EXPECT_TRUE(key("Right", [&] { return !gtk_widget_has_css_class(page, "network-collapsed"); }));
  // Down from a folded header goes on to the next section's header.
  const auto drives_header = [&] { return child_with_class(page, "drives-header"); };
  gtk_widget_set_focusable(drives_header(), TRUE);
  ASSERT_TRUE(gtk_widget_grab_focus(drives_header()));
  EXPECT_TRUE(key("Left", [&] { return gtk_widget_has_css_class(page, "drives-collapsed"); }));
  GtkWidget* next_header = gtk_widget_get_next_sibling(gtk_widget_get_next_sibling(drives_header()));
  ASSERT_TRUE(next_header != nullptr && GTK_IS_BUTTON(next_header));
  EXPECT_TRUE(key("Down", [&] { return focus() != nullptr && focus() == next_header; }))
      << "Down from a folded header stayed";
  ASSERT_TRUE(gtk_widget_grab_focus(drives_header()));
  EXPECT_TRUE(key("Right", [&] { return !gtk_widget_has_css_class(page, "drives-collapsed"); }));
  ASSERT_NE(music(), nullptr);
  ASSERT_TRUE(gtk_widget_grab_focus(music()));
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(BrowserWindow::of(window).parts().folder_pane), "place-menu");
  EXPECT_TRUE(key("Menu", [&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }));
  ASSERT_NE(music(), nullptr);
  EXPECT_TRUE(gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(music()))) << "the menu acts on the tile";
  EXPECT_EQ(MenuPopover::of(menu).items().front().label, "Open");
  gtk_popover_popdown(GTK_POPOVER(menu));

  // Alt+Enter on a drive opens its Properties; a location that is not connected has none.
  GtkWidget* disk = GTK_WIDGET(tile_named(section_tiles(page, "drives"), "file:///"));
  EXPECT_TRUE(gtk_widget_has_css_class(disk, "tile-properties"));
  EXPECT_FALSE(gtk_widget_has_css_class(music(), "tile-properties"));
  const auto windows = [] {
    GListModel* toplevels = gtk_window_get_toplevels();
    guint shown = 0;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* w = GTK_WIDGET(g_list_model_get_item(toplevels, i));
      shown += gtk_widget_get_visible(w) && GTK_IS_WINDOW(w) && !GTK_IS_POPOVER(w);
      g_object_unref(w);
    }
    return shown;
  };
  const guint before = windows();
  ASSERT_TRUE(gtk_widget_grab_focus(GTK_WIDGET(tile_named(section_tiles(page, "drives"), "file:///"))));
  EXPECT_TRUE(key("alt+Return", [&] { return windows() > before; })) << "the drive's Properties window";
}

TEST(ThisPcLayout, GeometryAndTileCellsFollowTheViewAndTheTextSize) {
  const auto layout = [](std::uint8_t mode, std::uint8_t icon_size, unsigned step) {
    PcViewOptions options;
    options.view_mode = mode;
    options.icon_size = icon_size;
    return pc_tile_geometry(options, TextSize(step));
  };
  const struct {
    std::uint8_t mode, icon_size;
    PcLayoutType type;
    int icon_pixels;
  } cases[] = {
      {0, 9, PcLayoutType::Details, 16}, {1, 9, PcLayoutType::List, 16},   {2, 0, PcLayoutType::List, 16},
      {2, 3, PcLayoutType::Icons, 32},   {3, 9, PcLayoutType::Tiles, 48},  {4, 9, PcLayoutType::Content, 32},
  };
  for (const auto& c : cases) {
    const PcLayout l = layout(c.mode, c.icon_size, TextSize::kDefaultStep);
    EXPECT_EQ(l.type, c.type) << int(c.mode) << "/" << int(c.icon_size);
    EXPECT_EQ(l.icon_size, c.icon_pixels) << int(c.mode) << "/" << int(c.icon_size);
    EXPECT_GT(l.height, 0) << int(c.mode);
  }
  EXPECT_STREQ(pc_layout_class(layout(2, 0, 2).type), "pc-list") << "16-pixel icons are the list";
  EXPECT_STREQ(pc_layout_class(layout(2, 3, 2).type), "pc-icons");
  EXPECT_EQ(layout(3, 9, 0).width, 254) << "tiles never get narrower than at 100%";
  EXPECT_EQ(layout(3, 9, 4).width, 317) << "254 x 1.25 rounds half down";
  EXPECT_EQ(layout(0, 9, 0).column_scale, 1.0);
  EXPECT_EQ(pc_children_per_line(PcLayoutType::Details), 1);
  EXPECT_EQ(pc_children_per_line(PcLayoutType::Tiles), 32);

  // Details rows at 125%: a 308-pixel name cell (320 - 12), 140-pixel size cells filled with
  // the sizes, no bar.
  const PcLayout details = layout(0, 9, 4);
  ASSERT_EQ(details.column_scale, 1.25);
  PcTileParts row = build_pc_tile(gtk_label_new("icon"), "Stick", "Removable Disk", "file:///media/stick", details);
  g_object_ref_sink(row.tile);
  EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(row.tile)), "file:///media/stick");
  GtkWidget* cells = gtk_flow_box_child_get_child(row.tile);
  GtkWidget* name_cell = gtk_widget_get_first_child(cells);
  int width = 0;
  gtk_widget_get_size_request(name_cell, &width, nullptr);
  EXPECT_EQ(width, 308);
  ASSERT_EQ(row.cell.kind, PcCellKind::Details);
  gtk_widget_get_size_request(GTK_WIDGET(row.cell.total), &width, nullptr);
  EXPECT_EQ(width, 140);
  fill_capacity(row.cell, 100'000'000'000, 5'000'000'000);
  EXPECT_EQ(gtk_label_get_text(row.cell.total), format_size_compact(100'000'000'000));
  EXPECT_EQ(gtk_label_get_text(row.cell.free), format_size_compact(5'000'000'000));
  EXPECT_EQ(child_with_class(GTK_WIDGET(row.text), "capacity"), nullptr);
  g_object_unref(row.tile);

  // Tiles get the bar (full from 90% used) and its text; icons the bar with the text as tooltip;
  // the list neither.
  const struct {
    PcLayout layout;
    bool bar, text;
  } kinds[] = {{layout(3, 9, 2), true, true}, {layout(2, 3, 2), true, false}, {layout(1, 9, 2), false, false}};
  for (const auto& k : kinds) {
    PcTileParts tile = build_pc_tile(gtk_label_new("icon"), "Stick", "Removable Disk", "k", k.layout);
    g_object_ref_sink(tile.tile);
    fill_capacity(tile.cell, 100, 10);
    GtkWidget* bar = child_with_class(GTK_WIDGET(tile.text), "capacity");
    EXPECT_EQ(bar != nullptr, k.bar) << int(k.layout.type);
    EXPECT_EQ(child_with_class(GTK_WIDGET(tile.text), "card-sub") != nullptr, k.text) << int(k.layout.type);
    if (bar != nullptr) {
      EXPECT_TRUE(gtk_widget_has_css_class(bar, "full"));
      EXPECT_EQ(gtk_widget_get_tooltip_text(bar) != nullptr, !k.text) << int(k.layout.type);
    }
    g_object_unref(tile.tile);
  }
}

// Each view mode lays the page out its own way: the details title row first, one tile per line
// for details and content, and a title that sorts by its column or turns the direction.
TEST_F(ThisPcPage, ViewModesLayOutThePageAndTheTitlesSort) {
  TwBrowserWindow* window = open();
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return section_tiles(GTK_WIDGET(p.landing()), "drives") != nullptr; }));
  GtkWidget* page = GTK_WIDGET(p.landing());
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(section_tiles(page, "drives")), "pc-tiles")) << "the page's own view";
  const struct {
    const char* view;
    const char* css_class;
    guint per_line;
    bool titles;
  } modes[] = {{"details", "pc-details", 1, true}, {"compact", "pc-list", 32, false}, {"small", "pc-list", 32, false},
               {"icons-32", "pc-icons", 32, false}, {"content", "pc-content", 1, false}, {"tiles", "pc-tiles", 32, false}};
  for (const auto& m : modes) {
    activate(window, "view", g_variant_new_string(m.view));
    GtkFlowBox* drives = section_tiles(page, "drives");
    ASSERT_NE(drives, nullptr) << m.view;
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(drives), m.css_class)) << m.view;
    EXPECT_EQ(gtk_flow_box_get_max_children_per_line(drives), m.per_line) << m.view;
    EXPECT_EQ(child_with_class(page, "pc-details-titles") == gtk_widget_get_first_child(page), m.titles) << m.view;
    EXPECT_NE(tile_named(drives, "file:///"), nullptr) << m.view;
  }

  activate(window, "view", g_variant_new_string("details"));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  activate(window, "group-by", g_variant_new_string("none"));
  activate(window, "sort", g_variant_new_string("name"));
  activate(window, "direction", g_variant_new_string("ascending"));
  const auto title = [&](int column) {
    GtkWidget* row = child_with_class(page, "pc-details-titles");
    GtkWidget* button = row != nullptr ? gtk_widget_get_first_child(row) : nullptr;
    for (int i = 0; i < column && button != nullptr; ++i) button = gtk_widget_get_next_sibling(button);
    return button;
  };
  const auto marked = [&](int column) {
    GtkWidget* box = gtk_button_get_child(GTK_BUTTON(title(column)));
    return gtk_widget_get_last_child(box) != gtk_widget_get_first_child(box);
  };
  ASSERT_NE(title(3), nullptr);
  EXPECT_TRUE(marked(0));
  EXPECT_FALSE(marked(2));
  ASSERT_TRUE(testing::press(GTK_WIDGET(title(2))));
  EXPECT_EQ(current_pane_sort(BrowserWindow::of(window).parts().folder_pane).column, Column::Size);
  EXPECT_TRUE(marked(2)) << "the row is built anew for the sort";
  EXPECT_FALSE(current_pane_sort(BrowserWindow::of(window).parts().folder_pane).descending);
  ASSERT_TRUE(testing::press(GTK_WIDGET(title(2))));
  EXPECT_TRUE(current_pane_sort(BrowserWindow::of(window).parts().folder_pane).descending) << "the sorted title turns";
  EXPECT_EQ(current_pane_sort(BrowserWindow::of(window).parts().folder_pane).column, Column::Size);
}

// A sort, a direction or a grouping draws the page once, not once for the stored view and again
// for the sort.
TEST_F(ThisPcPage, EachViewChangeDrawsThePageOnce) {
  TwBrowserWindow* window = open();
  ASSERT_EQ(BrowserWindow::of(window).navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return section_tiles(GTK_WIDGET(p.landing()), "drives") != nullptr; }));
  const struct {
    const char* action;
    const char* value;
  } changes[] = {{"sort", "size"},      {"direction", "descending"}, {"direction", "ascending"},
                 {"group-by", "name"}, {"sort", "name"},            {"group-by", "none"}};
  for (const auto& c : changes) {
    const unsigned before = this_pc_page_draws(p.landing());
    activate(window, c.action, g_variant_new_string(c.value));
    EXPECT_EQ(this_pc_page_draws(p.landing()), before + 1) << c.action << " " << c.value;
  }
}

// The page is one drag source, kept across rebuilds: a press on a drive's tile drags its
// address, one on a saved network location or between the tiles drags nothing.
TEST_F(ThisPcPage, DrivesAreDraggedByTheirAddress) {
  TwBrowserWindow* window = open_with_music();
  BrowserWindow& w = BrowserWindow::of(window);
  FolderPane& p = pane(window);
  ASSERT_NE(section_tiles(GTK_WIDGET(p.landing()), "network"), nullptr);
  show_this_pc_page(w, p.landing());
  GtkWidget* page = GTK_WIDGET(p.landing());
  EXPECT_TRUE(gtk_widget_has_css_class(page, "drive-tiles-drag"));
  GListModel* controllers = gtk_widget_observe_controllers(page);
  int sources = 0;
  GtkDragSource* source = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
    if (GTK_IS_DRAG_SOURCE(controller)) {
      ++sources;
      source = GTK_DRAG_SOURCE(controller);
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_EQ(sources, 1) << "installed once per page box";

  // Taken after the wait: the first allocation may build the page again for its width.
  const auto tile_at = [&](const char* section, const char* name) -> GtkWidget* {
    GtkFlowBox* area = section_tiles(page, section);
    return area != nullptr ? GTK_WIDGET(tile_named(area, name)) : nullptr;
  };
  ASSERT_TRUE(wait_until([&] {
    GtkWidget* d = tile_at("drives", "file:///");
    GtkWidget* m = tile_at("network", "smb://nas/music");
    return d != nullptr && m != nullptr && gtk_widget_get_width(d) > 0 && gtk_widget_get_width(m) > 0;
  }));
  GtkWidget* disk = tile_at("drives", "file:///");
  GtkWidget* music = tile_at("network", "smb://nas/music");
  const auto centre_of = [&](GtkWidget* tile) {
    graphene_rect_t bounds;
    EXPECT_TRUE(gtk_widget_compute_bounds(tile, page, &bounds));
    return std::pair{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
  };
  const auto [dx, dy] = centre_of(disk);
  EXPECT_EQ(pc_drag_address(p.landing(), dx, dy), "file:///");
  // What the drag carries: the drive as a file list.
  GdkContentProvider* content = nullptr;
  g_signal_emit_by_name(source, "prepare", double(dx), double(dy), &content);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(dragged_file_uris(content), std::vector<std::string>{"file:///"});
  g_object_unref(content);
  const auto [mx, my] = centre_of(music);
  EXPECT_EQ(pc_drag_address(p.landing(), mx, my), std::nullopt) << "a saved location is no drive";
  content = nullptr;
  g_signal_emit_by_name(source, "prepare", double(mx), double(my), &content);
  EXPECT_EQ(content, nullptr);
  EXPECT_EQ(pc_drag_address(p.landing(), 1, 1), std::nullopt);
}

}  // namespace
}  // namespace tw
