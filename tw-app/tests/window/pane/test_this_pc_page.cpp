// The This PC page: its items from the sidebar's records, its sections by kind, and a real
// page whose sections keep their fold, selection and focus across a rebuild.
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"

namespace tw {
namespace {

using ThisPcPage = PaneWindowTest;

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
  // The menus get the records the sidebar would give them.
  EXPECT_TRUE(std::holds_alternative<place_target::UnmountedVolume>(*items[2].menu));
  const auto* mapped = std::get_if<place_target::NetworkPlace>(&*items[5].menu);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->kind, 2);
  EXPECT_FALSE(mapped->connected);
  EXPECT_LT(pc_group_of(items[0].tile).order, pc_group_of(items[3].tile).order);

  places.show_drive_letters = true;
  EXPECT_EQ(this_pc_items(env, places).back().tile.name, "Projects (Z:)");
}

TEST(ThisPcGroups, RangesDecilesAndNameBucketsWithTheirKeys) {
  constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
  const auto tile = [](const char* name) {
    DriveTile t;
    t.name = name;
    return t;
  };
  const struct {
    const char* name;
    std::optional<PcSpace> space;
    PcGrouping grouping;
    const char* title;
  } cases[] = {
      {"Stick", PcSpace{16 * GiB, 0}, PcGrouping::TotalSize, "0 GB - 16 GB"},
      {"Stick", PcSpace{16 * GiB + 1, 0}, PcGrouping::TotalSize, "16 GB - 80 GB"},
      {"Big", PcSpace{2048 * GiB, 0}, PcGrouping::TotalSize, ">1 TB"},
      {"New", std::nullopt, PcGrouping::TotalSize, "Unspecified"},
      {"Full", PcSpace{1000, 45}, PcGrouping::PercentFull, "90% - 100% full"},
      {"Full", PcSpace{1000, 45}, PcGrouping::FreeSpace, "0% - 9% free"},
      {"Tenth", PcSpace{1000, 900}, PcGrouping::PercentFull, "10% - 19% full"},
      {"Tenth", PcSpace{1000, 900}, PcGrouping::FreeSpace, "90% - 100% free"},
      {"Empty", PcSpace{0, 0}, PcGrouping::PercentFull, "Unspecified"},
      {"\u00c9t\u00e9", std::nullopt, PcGrouping::Name, "A \u2013 H"},
      {"7 Seas", std::nullopt, PcGrouping::Name, "0 \u2013 9"},
      {"_backup", std::nullopt, PcGrouping::Name, "A \u2013 H"},
      {"Zip", std::nullopt, PcGrouping::Name, "Q \u2013 Z"},
      {"\u0391\u03b8\u03ae\u03bd\u03b1", std::nullopt, PcGrouping::Name, "Other"},
  };
  for (const auto& c : cases) EXPECT_EQ(pc_group_of(tile(c.name), c.space, c.grouping).title, c.title) << c.name;
  EXPECT_EQ(pc_group_of(tile("7"), std::nullopt, PcGrouping::Name).key, "pc-group-0---9");
  EXPECT_EQ(pc_group_of(tile("x"), std::nullopt, PcGrouping::TotalSize).order, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(pc_used_hundredths(PcSpace{1000, 45}), 9550u);
  EXPECT_EQ(pc_used_hundredths(PcSpace{3, 2}), 3333u);
  EXPECT_EQ(pc_grouping_for(GroupBy::Type), PcGrouping::Kind);
  EXPECT_EQ(pc_grouping_for(GroupBy::Modified), PcGrouping::Kind);
  EXPECT_EQ(pc_grouping_for(std::nullopt), PcGrouping::None);
}

TEST(ThisPcSort, NameKeepsPageOrderSizesPutUnknownFirstAndDescendingReversesAll) {
  const auto item = [](std::uint32_t index, const char* type, std::optional<PcSpace> space) {
    PcItem i;
    i.index = index;
    i.type_label = type;
    i.space = space;
    return i;
  };
  const std::vector<PcItem> items = {item(0, "Local Disk", PcSpace{500, 100}), item(1, "Portable Device", std::nullopt),
                                     item(2, "Local Disk", PcSpace{100, 90}), item(3, "Network Drive", PcSpace{100, 10})};
  const auto order = [&](PcColumn column, bool descending) {
    std::vector<std::uint32_t> positions = {0, 1, 2, 3};
    std::ranges::sort(positions, [&](std::uint32_t a, std::uint32_t b) {
      return compare_pc_items(items[a], items[b], column, descending) < 0;
    });
    return positions;
  };
  const struct {
    PcColumn column;
    bool descending;
    std::vector<std::uint32_t> order;
  } cases[] = {
      {PcColumn::Name, false, {0, 1, 2, 3}},        {PcColumn::Name, true, {3, 2, 1, 0}},
      {PcColumn::TotalSize, false, {1, 2, 3, 0}},   {PcColumn::TotalSize, true, {0, 3, 2, 1}},
      {PcColumn::FreeSpace, false, {1, 3, 2, 0}},   {PcColumn::PercentFull, false, {1, 2, 0, 3}},
      {PcColumn::Type, false, {0, 2, 3, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(order(c.column, c.descending), c.order) << int(c.column) << c.descending;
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

TEST_F(ThisPcPage, SectionsByKindKeepFoldAndSelectionAcrossARebuild) {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/music", "Music"});
  std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  TwBrowserWindow* window = open();
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to("tw:pc"), std::nullopt);
  FolderPane& p = pane(window);
  ASSERT_TRUE(wait_until([&] { return p.state() == PaneState::Landing && section_tiles(GTK_WIDGET(p.landing()), "network"); }));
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
  g_signal_emit_by_name(drives_header, "clicked");
  EXPECT_TRUE(gtk_widget_has_css_class(page, "drives-collapsed"));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(drives)));
  ASSERT_TRUE(gtk_widget_grab_focus(child_with_class(page, "network-header")));
  show_this_pc_page(w, p.landing());
  drives = section_tiles(page, "drives");
  network = section_tiles(page, "network");
  ASSERT_NE(network, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(drives)));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(child_with_class(page, "drives-header"))));
  EXPECT_TRUE(gtk_flow_box_child_is_selected(tile_named(network, "smb://nas/music")));
  EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window)), child_with_class(page, "network-header")) << "the focus comes back";
  EXPECT_EQ(this_pc_selected_tiles(page)->selected.size(), 1u);

  // Select all takes every tile of every section; the one-section rule is the user's.
  g_signal_emit_by_name(child_with_class(page, "drives-header"), "clicked");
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
  GtkFlowBox* all = nullptr;
  for (GtkWidget* c = gtk_widget_get_first_child(page); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GTK_IS_FLOW_BOX(c)) all = GTK_FLOW_BOX(c);
  ASSERT_NE(all, nullptr);
  const auto first = [&] { return std::string(gtk_widget_get_name(GTK_WIDGET(gtk_flow_box_get_child_at_index(all, 0)))); };
  activate(window, "direction", g_variant_new_string("ascending"));
  EXPECT_EQ(first(), "file:///");
  activate(window, "direction", g_variant_new_string("descending"));
  EXPECT_EQ(first(), "smb://nas/music");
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
  GtkWidget* header = child_with_class(page, "network-header");
  GtkFlowBox* network = section_tiles(page, "network");
  GtkWidget* music = GTK_WIDGET(tile_named(network, "smb://nas/music"));
  const auto focus = [&] { return gtk_root_get_focus(GTK_ROOT(window)); };
  const auto key = [&](const char* name, const std::function<bool()>& then) {
    EXPECT_TRUE(testing::xdotool(std::string("key --clearmodifiers ") + name));
    return wait_until(then);
  };
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(header); }));
  ASSERT_TRUE(gtk_widget_grab_focus(header));
  EXPECT_TRUE(key("Down", [&] { return focus() == music; })) << "Down goes into the section";
  EXPECT_TRUE(key("Up", [&] { return focus() == header; })) << "Up from the first row goes to the header";
  EXPECT_TRUE(key("Left", [&] { return gtk_widget_has_css_class(page, "network-collapsed"); }));
  EXPECT_TRUE(key("Right", [&] { return !gtk_widget_has_css_class(page, "network-collapsed"); }));
  ASSERT_TRUE(gtk_widget_grab_focus(music));
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(BrowserWindow::of(window).parts().folder_pane), "place-menu");
  EXPECT_TRUE(key("Menu", [&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }));
  EXPECT_TRUE(gtk_flow_box_child_is_selected(GTK_FLOW_BOX_CHILD(music))) << "the menu acts on the tile";
  EXPECT_EQ(MenuPopover::of(menu).items().front().label, "Open");
  gtk_popover_popdown(GTK_POPOVER(menu));
}

}  // namespace
}  // namespace tw
