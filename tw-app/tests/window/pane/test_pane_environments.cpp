// The pages that follow the kind of each side's location, and the network place rows.
#include <filesystem>

#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/home_page/home_page.hpp"
#include "tw-app/window/loading_controls/loading_controls.hpp"
#include "tw-app/window/pages/pane_environment.hpp"

namespace tw {
namespace {

class PaneEnvironments : public PaneWindowTest {};

TEST(PaneEnvironment, FollowsTheKindOfTheAddress) {
  const std::pair<const char*, PaneEnvironment> cases[] = {
      {"tw:home", PaneEnvironment::Home}, {"home:", PaneEnvironment::Home}, {"tw:pc", PaneEnvironment::ThisPc},
      {"file:///tmp", PaneEnvironment::Folder}, {"trash:///", PaneEnvironment::Folder}};
  for (auto [address, environment] : cases) EXPECT_EQ(pane_environment_of(address), environment) << address;
}

TEST_F(PaneEnvironments, TheHomePageFollowsTheDensityAndAListingStaysAsItIs) {
  TwBrowserWindow* window = open_window([](Preferences& p) { p.home_quick_access = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  AppContext::of(w.context()).known_folders.push_back({"Shelf", folder_.string(), -1});
  ASSERT_EQ(w.navigate_to("tw:home"), std::nullopt);
  GtkBox* landing = pane(window).landing();
  ASSERT_TRUE(wait_until([&] { return !home_page_tiles(landing).empty(); }));
  auto tile_height = [&] {
    GtkWidget* row = gtk_flow_box_child_get_child(home_page_tiles(landing).front().child);
    int height = 0;
    gtk_widget_get_size_request(row, nullptr, &height);
    return height;
  };
  const int roomy = tile_height();
  activate(window, "compact-density");
  ASSERT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(window), "compact-density"));
  EXPECT_LT(tile_height(), roomy) << "the tiles are drawn again for the compact density";
  activate(window, "compact-density");
  EXPECT_EQ(tile_height(), roomy);

  // A pane that lists a folder keeps its listing.
  ASSERT_EQ(w.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return pane(window).state() == PaneState::Listing; }));
  update_pane_environments(w);
  EXPECT_EQ(pane(window).state(), PaneState::Listing);
}

TEST(NetworkPlaceRows, SavedOrConnectedPlacesThenMappedDrives) {
  using K = NetworkPlaceKind;
  const std::vector<NetworkPlaceRecord> places{
      {"smb://nas/music", "music", true, false, K::Place},
      {"smb://nas/", "nas", false, false, K::Server},           // neither saved nor connected
      {"sftp://host/", "host", false, true, K::Server},
      {"", "nowhere", true, true, K::Place},                    // no address
      {"smb://nas/data", "Data (E:)", true, true, K::Place},    // a drive by its title
      {"smb://nas/z", "Projects (Z:)", false, false, K::MappedDrive},
      {"smb://nas/plain", "Plain", false, false, K::MappedDrive},
  };
  const std::vector<NetworkPlaceRow> hidden_letters{
      {"music", "smb://nas/music", 0}, {"host", "sftp://host/", 0}, {"Data", "smb://nas/data", 1},
      {"Projects", "smb://nas/z", 1},  {"Plain", "smb://nas/plain", 1}};
  EXPECT_EQ(network_place_rows(places, false), hidden_letters);
  const auto shown = network_place_rows(places, true);
  ASSERT_EQ(shown.size(), hidden_letters.size());
  EXPECT_EQ(shown[2].name, "Data (E:)");
  EXPECT_EQ(shown[3].name, "Projects (Z:)");
}

}  // namespace
}  // namespace tw
