// Network places as sidebar rows: mapped drives under This PC, the others under Network, each
// with its status and the button its mount allows.
#include <gtest/gtest.h>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"

namespace tw {
namespace {

TEST(NetworkRows, StatusButtonsAndSections) {
  const NetworkPlaceRecord saved{"smb://nas/media", "media", true, false, NetworkPlaceKind::Place};
  const NetworkPlaceRecord opened{"sftp://host/srv", "srv", false, false, NetworkPlaceKind::Place};
  const NetworkPlaceRecord mapped{"file:///mnt/nas", "Projects (Z:)", false, true, NetworkPlaceKind::MappedDrive};
  const NetworkPlaceRecord connected{"smb://nas/docs", "docs", false, true, NetworkPlaceKind::Place};
  EXPECT_EQ(network_status_text(saved), "Saved · connect on open");
  EXPECT_EQ(network_status_text(opened), "Opened this session");
  EXPECT_EQ(network_status_text(connected), "Connected");
  EXPECT_TRUE(shown_in_this_pc(saved));
  EXPECT_TRUE(shown_in_this_pc(mapped));
  EXPECT_FALSE(shown_in_this_pc(opened));
  EXPECT_TRUE(shown_in_this_pc({"sftp://h/x", "Work (W:)", false, false, NetworkPlaceKind::Place}));

  const Environment env{};
  // A button only while a mount holds a connected place or a mapped drive.
  struct Case {
    NetworkPlaceRecord place;
    PlaceMount mount;
    std::string tooltip;
  } cases[] = {
      {connected, {true, false, true}, "Disconnect"},
      {connected, {true, true, true}, "Eject"},
      {connected, {false, false, false}, ""},
      {saved, {true, false, true}, ""},
      {mapped, {true, false, true}, "Disconnect"},
  };
  for (const Case& c : cases) {
    const SidebarEntry row = network_place_row(env, c.place, c.mount, false, false);
    EXPECT_EQ(row.button_tooltip, c.tooltip) << c.place.address;
    EXPECT_EQ(row.button_target.has_value(), !c.tooltip.empty()) << c.place.address;
    EXPECT_EQ(row.place, SidebarPlaceKind::NetworkPlace);
    EXPECT_TRUE(row.description.ends_with(" · " + network_status_text(c.place))) << row.description;
  }
  EXPECT_EQ(network_place_row(env, mapped, {}, true, false).name, "Projects");
  EXPECT_EQ(network_place_row(env, mapped, {}, true, true).name, "Projects (Z:)");

  // The Network section shows the places under their expanded servers.
  SidebarPlaces places;
  places.network = {saved, opened, mapped};
  places.network_servers = build_network_pane_servers({}, places.network, {"nas", "host"}, {}, false);
  const auto rows = root_section_rows(env, places);
  std::vector<std::pair<SidebarSection, std::string>> network_rows;
  for (const SidebarEntry& row : rows)
    if (row.place == SidebarPlaceKind::NetworkPlace) network_rows.emplace_back(row.section, row.name);
  EXPECT_EQ(network_rows, (std::vector<std::pair<SidebarSection, std::string>>{
                              {SidebarSection::ThisPc, "media"},
                              {SidebarSection::ThisPc, "Projects"},
                              {SidebarSection::Network, "media"},
                              {SidebarSection::Network, "srv"}}));

  // The rows keep their button targets with the fuller pane and without it, in both sections,
  // for their menus; only the fuller pane shows the buttons on the rows themselves. The mapped
  // drive under This PC shows the mapped-drive art.
  places.network = {connected, mapped};
  places.network_mounts = {{true, false, true}, {true, true, true}};
  places.network_servers = build_network_pane_servers({}, places.network, {"nas"}, {}, false);
  for (const bool more : {true, false}) {
    places.more_items = more;
    std::vector<std::string> buttons;
    int shown = 0;
    for (const SidebarEntry& row : root_section_rows(env, places)) {
      if (row.place != SidebarPlaceKind::NetworkPlace || !row.button_target) continue;
      buttons.push_back(row.button_tooltip);
      GtkWidget* widget = g_object_ref_sink(sidebar_entry_row(row, 16, false, more));
      for (GtkWidget* button : collect_child_buttons(widget)) shown += gtk_widget_has_css_class(button, "side-eject");
      g_object_unref(widget);
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{"Eject", "Disconnect"})) << more;
    EXPECT_EQ(shown, more ? 2 : 0) << more;
  }
  const auto rows_now = root_section_rows(env, places);
  const auto projects = std::ranges::find(rows_now, std::string("Projects"), &SidebarEntry::name);
  ASSERT_NE(projects, rows_now.end());
  EXPECT_EQ(projects->art, art_code(ArtKind::NetworkTile, 0, kMappedDriveArt));
}

// A pin on a share shows the network-location art, even when it is a known folder: the art of
// the window's place at that address when there is one, else a share's.
TEST(NetworkRows, APinOnAShareShowsTheNetworkArtEvenAsAKnownFolder) {
  const Environment env{};
  const std::vector<NetworkPlaceRecord> places = {{"smb://nas/media", "Media (M:)", true, false, NetworkPlaceKind::Place}};
  const SidebarEntry known = pin_row(env, {"Documents", "smb://nas/docs", 2, false}, places);
  EXPECT_EQ(known.art, art_code(ArtKind::NetworkTile, 0, kShareArt));
  EXPECT_TRUE(known.pinned);
  const SidebarEntry mapped = pin_row(env, {"Media", "smb://nas/media", -1, true}, places);
  EXPECT_EQ(mapped.art, art_code(ArtKind::NetworkTile, 1, kMappedDriveArt));
  const SidebarEntry local = pin_row(env, {"Documents", "file:///home/u/Documents", 2, false}, places);
  EXPECT_EQ(local.art, art_code(ArtKind::TintedKnownFolder, 2, 65));
  // A folder under a CIFS or NFS mount is a path here, but its pin is drawn as the network place it is.
  const SidebarEntry mounted = pin_row(env, {"Projects", "file:///mnt/nas/projects", -1, true, true}, places);
  EXPECT_EQ(mounted.art, art_code(ArtKind::NetworkTile, 0, 8));
  EXPECT_EQ(mounted.glyph, "Network");
}

// The servers of the Network tree as rows: each toggles through `toggle-computer`, and an expanded
// one shows its shares and places below it, a place with its own status and mount button.
TEST(NetworkRows, ServersAndTheirSharesUnderTheHeading) {
  const Environment env{};
  const NetworkPlaceRecord films{"smb://nas/films", "Films (Z:)", true, false, NetworkPlaceKind::Place};
  const NetworkPlaceRecord docs{"smb://nas/docs", "docs", false, true, NetworkPlaceKind::Place};
  const NetworkComputer box{"Box", "smb://box/", "box", {}, true};
  const ServerShares shares = {{"nas", {{"films", "smb://nas/films", false, false}, {"music", "smb://nas/music", false, false}}}};
  const std::vector<NetworkPlaceRecord> places = {films, docs};
  const auto servers = build_network_pane_servers({box}, places, {"nas"}, shares, false);
  const std::vector<PlaceMount> mounts = {{}, {true, false, true}};
  const auto rows = network_tree_rows(env, servers, 1, places, mounts, false);
  const auto art = [](std::uint8_t connection, std::uint8_t place) {
    return art_code(ArtKind::NetworkTile, connection, place);
  };
  struct Row {
    std::string name, address;
    std::uint8_t kind;
    std::optional<std::string> expander;
    bool expanded;
    std::uint32_t art;
    std::string button;
    SidebarPlaceKind place;
  };
  const Row expected[] = {
      {"Box", "smb://box/", 2, "smb://box/", false, art(0, kComputerArt), "", SidebarPlaceKind::None},
      {"nas", "smb://nas/", 2, "smb://nas/", true, art(0, kServerArt), "", SidebarPlaceKind::None},
      // A listed share that a place stands at takes the place's art and status.
      {"films", "smb://nas/films", 3, std::nullopt, false, art(1, kMappedDriveArt), "", SidebarPlaceKind::NetworkPlace},
      {"music", "smb://nas/music", 3, std::nullopt, false, art(0, kShareArt), "", SidebarPlaceKind::None},
      // A place on the server that no share stands for comes after the shares.
      {"docs", "smb://nas/docs", 3, std::nullopt, false, art(0, kShareArt), "Disconnect", SidebarPlaceKind::NetworkPlace},
  };
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SidebarEntry& row = rows[i];
    const Row& want = expected[i];
    EXPECT_EQ(row.name, want.name) << i;
    ASSERT_NE(row.address(), nullptr) << i;
    EXPECT_EQ(*row.address(), want.address) << i;
    EXPECT_EQ(row.section, SidebarSection::Network) << i;
    EXPECT_EQ(row.kind, want.kind) << i;
    EXPECT_EQ(row.expander_key, want.expander) << i;
    EXPECT_FALSE(row.expander_is_folder) << i;
    EXPECT_EQ(row.expanded, want.expanded) << i;
    EXPECT_EQ(row.art, want.art) << i;
    EXPECT_EQ(row.button_tooltip, want.button) << i;
    EXPECT_EQ(row.place, want.place) << i;
  }
  EXPECT_TRUE(rows[2].description.ends_with(" · Saved · connect on open")) << rows[2].description;
  EXPECT_EQ(rows[3].description.find(" · "), std::string::npos) << rows[3].description;
}

}  // namespace
}  // namespace tw
