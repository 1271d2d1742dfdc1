// Network places as sidebar rows: mapped drives under This PC, the others under Network, each
// with its status and the button its mount allows.
#include <gtest/gtest.h>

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

  SidebarPlaces places;
  places.network = {saved, opened, mapped};
  const auto rows = root_section_rows(env, places);
  std::vector<std::pair<SidebarSection, std::string>> network_rows;
  for (const SidebarEntry& row : rows)
    if (row.place == SidebarPlaceKind::NetworkPlace) network_rows.emplace_back(row.section, row.name);
  EXPECT_EQ(network_rows, (std::vector<std::pair<SidebarSection, std::string>>{
                              {SidebarSection::ThisPc, "media"},
                              {SidebarSection::ThisPc, "Projects"},
                              {SidebarSection::Network, "media"},
                              {SidebarSection::Network, "srv"}}));

  // The rows' buttons only show in the fuller pane, in both sections.
  places.network = {connected, mapped};
  places.network_mounts = {{true, false, true}, {true, true, true}};
  for (const bool more : {true, false}) {
    places.more_items = more;
    std::size_t buttons = 0;
    for (const SidebarEntry& row : root_section_rows(env, places))
      if (row.place == SidebarPlaceKind::NetworkPlace) buttons += row.button_target.has_value();
    EXPECT_EQ(buttons, more ? 2u : 0u) << more;
  }
}

}  // namespace
}  // namespace tw
