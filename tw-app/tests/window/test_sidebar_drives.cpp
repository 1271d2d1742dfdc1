// Drives in a real window, served by the scripted volume monitor of tests/support: the This PC
// rows of each kind of drive, their menus, the root places, plugging and pulling drives, the
// eject, stop and disconnect commands, signing out of a server, and "up" from a drive's root.
#include "tw-app/tests/window/sidebar_drives_fixture.hpp"

namespace tw {
namespace {

TEST_F(SidebarDrives, EachKindOfDriveGetsItsRowMenuAndRootPlace) {
  write_script(standard_drives());
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 5; }));
  TwBrowserWindow* window = open_window();
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  // The window starts the shared monitor; until it is ready nothing reads drives from it.
  ASSERT_TRUE(settle([] { return volume_monitor_phase() == VolumeMonitorPhase::Ready; }));

  struct Case {
    const char* name;
    const char* glyph;
    std::uint32_t art;    // removable drives of either medium, else the drive's glyph
    std::string address;  // "" for a volume that waits to be mounted
    const char* button;   // "" for none
    bool ejects;
  };
  const auto glyph = [](std::uint8_t icon) { return art_code(ArtKind::ProgramIcon, icon); };
  const Case cases[] = {
      {"Backup Stick", "DriveRemovable", art_code(ArtKind::DriveVariant, 0), uri_of(folder_ / "usb"), "Eject", true},
      {"Holiday DVD", "DriveOptical", art_code(ArtKind::DriveVariant, 1), uri_of(folder_ / "dvd"), "Eject", true},
      {"Pixel", "Phone", glyph(116), "mtp://Pixel_123/", "Disconnect device", false},
      {"Data", "HardDrive", glyph(82), uri_of(folder_ / "data"), "", false},
      {"Spare", "HardDrive", glyph(82), "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SidebarEntry* entry = row(sidebar, c.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->glyph, c.glyph);
    EXPECT_EQ(entry->art, c.art);
    EXPECT_EQ(entry->kind, 2);
    if (c.address.empty()) {
      EXPECT_EQ(entry->target, SidebarTarget(sidebar_target::Volume{"SPARE-1"}));
      EXPECT_EQ(entry->place, SidebarPlaceKind::UnmountedDrive);
    } else {
      ASSERT_NE(entry->address(), nullptr);
      EXPECT_EQ(*entry->address(), c.address);
    }
    EXPECT_EQ(entry->button_target.has_value(), *c.button != '\0');
    EXPECT_EQ(entry->button_tooltip, c.button);
    EXPECT_EQ(entry->button_ejects, c.ejects);
  }

  // The menus read the monitor's facts: a stick that ejects and stops offers both only with
  // the program's own commands; a phone disconnects as a device.
  const auto eject_labels = [&](const char* name, bool own) {
    std::optional<PlaceMenuTarget> target = sidebar_place_target(sidebar, *row(sidebar, name));
    EXPECT_TRUE(target && std::holds_alternative<place_target::Drive>(*target));
    if (!target) return std::vector<std::string>{};
    std::vector<std::string> out;
    for (const MenuItem& item : eject_entries(std::get<place_target::Drive>(*target), own))
      out.push_back(item.label);
    return out;
  };
  EXPECT_EQ(eject_labels("Backup Stick", false), (std::vector<std::string>{"Disconnect", "Eject"}));
  EXPECT_EQ(eject_labels("Backup Stick", true),
            (std::vector<std::string>{"Disconnect", "Eject", "Safely remove"}));
  EXPECT_EQ(eject_labels("Pixel", false), (std::vector<std::string>{"Disconnect device"}));
  EXPECT_EQ(eject_labels("Data", true), (std::vector<std::string>{}));

  // The chevron's root places: only the drives one takes out, between This PC and Network; not
  // the phone, the internal disk or the volume that waits.
  if (testing::have_xdotool()) {
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
    const std::vector<std::string> roots = testing::chevron_root_places(BrowserWindow::of(window));
    const auto pc = std::ranges::find(roots, "This PC");
    const auto network = std::ranges::find(roots, "Network");
    ASSERT_TRUE(pc != roots.end() && network != roots.end() && pc < network);
    std::vector<std::string> between(pc + 1, network);
    std::ranges::sort(between);
    EXPECT_EQ(between, (std::vector<std::string>{"Backup Stick", "Holiday DVD"}));
  }
  // A drive's root, with or without its last "/", is that drive for a paste or a drop; a
  // folder inside it is not.
  const std::string usb = uri_of(folder_ / "usb");
  const PlaceSplit split = destination_place_name(BrowserWindow::of(window), std::vector<std::string>{usb + "/", uri_of(folder_ / "usb" / "inside"), "mtp://Pixel_123"});
  ASSERT_EQ(split.places.size(), 2u);
  EXPECT_EQ(split.places[0].name, "Backup Stick");
  EXPECT_EQ(split.places[1].name, "Pixel");
  EXPECT_EQ(split.others, std::vector<std::string>{uri_of(folder_ / "usb" / "inside")});
}

TEST_F(SidebarDrives, PluggedAndPulledDrivesFollowInTheSidebar) {
  write_script("");
  TwBrowserWindow* window = open_window();
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  EXPECT_EQ(row(sidebar, "Backup Stick"), nullptr);
  write_script(
      drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  EXPECT_TRUE(settle([&] { return row(sidebar, "Backup Stick") != nullptr; }));
  // A changed drive is pulled out and comes back as it is now.
  write_script(
      drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=false"));
  EXPECT_TRUE(settle([&] {
    return row(sidebar, "Backup Stick") != nullptr && !row(sidebar, "Backup Stick")->button_ejects;
  }));
  write_script("");
  EXPECT_TRUE(settle([&] { return row(sidebar, "Backup Stick") == nullptr; }));
}

// A mounted cloud drive is a drive of This PC, never a network place.
TEST_F(SidebarDrives, AMountedCloudDriveStaysOnThisPc) {
  write_script(drive("cloud", "Ann's Drive", "internal", "google-drive://ann@example.com/", "can-unmount=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;
  EXPECT_TRUE(settle([&] { return row(sidebar, "Ann's Drive") != nullptr; })) << "the cloud drive left This PC";
  const auto places = browser.network_places();
  EXPECT_TRUE(std::ranges::none_of(places, [](const NetworkPlaceRecord& p) { return p.address.starts_with("google-drive:"); }))
      << "the cloud drive was taken for a network place";
}

// The program's start with a slow monitor: the window is built without waiting on the main
// thread for the monitor its own thread is making, lists no drive meanwhile, and shows them once
// the monitor is ready. Only the first monitor of a process is made slowly: the test has a run of
// its own (app-window-drives-warm-up).
TEST_F(SidebarDrives, AWindowBuiltBeforeASlowMonitorIsReadyDoesNotWaitForIt) {
  if (volume_monitor_phase() != VolumeMonitorPhase::NotStarted || g_getenv("TW_DRIVES_WARM_UP") == nullptr)
    GTEST_SKIP() << "runs alone, before any monitor of the process is made";
  write_script(drive("data", "Data", "internal", (folder_ / "data").string(), "can-unmount=false"));
  g_setenv("TW_SCRIPTED_DRIVES_START_MS", "1500", TRUE);
  shared_volume_monitor();
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  TwSidebar* sidebar = w.parts().sidebar;
  ASSERT_EQ(volume_monitor_phase(), VolumeMonitorPhase::Pending);
  EXPECT_TRUE(location_environment(w).drives.empty()) << "the main thread waited for the monitor";
  EXPECT_EQ(row(sidebar, "Data"), nullptr);
  ASSERT_TRUE(settle([] { return volume_monitor_phase() == VolumeMonitorPhase::Ready; }));
  EXPECT_TRUE(settle([&] { return row(sidebar, "Data") != nullptr; }));
  EXPECT_EQ(location_environment(w).drives.size(), 1u);
}

// As the program starts: the shared monitor is made on its own thread while the window is built,
// and the window watches it once it is ready (every later test runs this way too).
TEST_F(SidebarDrives, AWindowBuiltWhileTheMonitorIsMadeFollowsItsDrives) {
  write_script(drive("data", "Data", "internal", (folder_ / "data").string(), "can-unmount=false"));
  shared_volume_monitor();
  TwBrowserWindow* window = open_window();
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  ASSERT_TRUE(settle([] { return volume_monitor_phase() == VolumeMonitorPhase::Ready; }));
  EXPECT_TRUE(settle([&] { return row(sidebar, "Data") != nullptr; }));
  write_script(drive("data", "Data", "internal", (folder_ / "data").string(), "can-unmount=false") +
               drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  EXPECT_TRUE(settle([&] { return row(sidebar, "Backup Stick") != nullptr; }));
  write_script("");
  EXPECT_TRUE(settle([&] { return row(sidebar, "Backup Stick") == nullptr && row(sidebar, "Data") == nullptr; }));
}

// The window keeps the drives it gathered: reading them costs no new look at the monitor, and a
// plugged drive is gathered once for its signals.
TEST_F(SidebarDrives, TheWindowGathersItsDrivesOncePerChange) {
  write_script("");
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  auto has_stick = [&] {
    const Environment env = location_environment(w);
    return std::ranges::any_of(env.drives, [](const DriveName& d) { return d.display_name == "Backup Stick"; });
  };
  const std::uint64_t before = location_environment_gatherings(w);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(has_stick());
  EXPECT_EQ(location_environment_gatherings(w), before);
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  EXPECT_TRUE(settle([&] { return has_stick(); }));
  const std::uint64_t after = location_environment_gatherings(w);
  EXPECT_GT(after, before);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(has_stick());
  EXPECT_EQ(location_environment_gatherings(w), after);
}

// A drive plugged in gathers the local places again, and with them settings.json: what another
// program wrote there meanwhile reaches the window.
TEST_F(SidebarDrives, APluggedDrivePicksUpWhatWasWrittenIntoTheSettingsFile) {
  write_script("");
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  AppContext& context = AppContext::of(w.context());
  auto shows_hidden = [&] {
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "hidden");
    const bool on = state != nullptr && g_variant_get_boolean(state);
    if (state != nullptr) g_variant_unref(state);
    return on;
  };
  ASSERT_FALSE(shows_hidden());
  // Another process changes the file under its lock, as a second Tidewell would.
  Settings other = Settings::open_in(folder_);
  PreferencesPatch patch;
  patch.show_hidden = true;
  ASSERT_TRUE(Settings::apply_patch(other, patch));
  (void)wait_until([] { return false; }, 300);
  EXPECT_FALSE(context.preferences_copy().show_hidden) << "read before any gathering";
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  EXPECT_TRUE(settle([&] { return context.preferences_copy().show_hidden; }));
  EXPECT_TRUE(settle(shows_hidden));
}

// A change of a drive that only its look shows (a removable drive now fixed) draws its row
// again, though the names, addresses and mount flags stayed the same.
TEST_F(SidebarDrives, ADriveChangedOnlyInKindIsShownAgain) {
  write_script(drive("data", "Data", "removable", (folder_ / "data").string(), ""));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  TwBrowserWindow* window = open_window();
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  ASSERT_TRUE(settle([&] { return row(sidebar, "Data") != nullptr; }));
  EXPECT_EQ(row(sidebar, "Data")->glyph, "DriveRemovable");
  write_script(drive("data", "Data", "internal", (folder_ / "data").string(), ""));
  EXPECT_TRUE(settle([&] { return row(sidebar, "Data") != nullptr && row(sidebar, "Data")->glyph == "HardDrive"; }))
      << row(sidebar, "Data")->glyph;
}

// This PC shows a tile per drive and follows plugging and pulling while it is shown.
TEST_F(SidebarDrives, ThisPcTilesFollowPluggedAndPulledDrives) {
  write_script("");
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_EQ(browser.navigate_to("tw:pc"), std::nullopt);
  auto tile_names = [&] { return this_pc_tile_names(browser); };
  ASSERT_TRUE(settle([&] { return tile_names().size() == 1; }));  // the file system root alone
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  EXPECT_TRUE(settle([&] { return tile_names().size() == 2 && tile_names().back() == "Backup Stick"; }));
  write_script("");
  EXPECT_TRUE(settle([&] { return tile_names().size() == 1; }));
}

// The tiles are sized for the text size when the page is built: a larger text while the page is
// shown gives wider tiles (a tile 254 pixels wide at 100 % is 381 at 150 %, its box 20 less).
TEST_F(SidebarDrives, ThisPcTilesFollowTheTextSize) {
  write_script("");
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_EQ(browser.navigate_to("tw:pc"), std::nullopt);
  ASSERT_TRUE(settle([&] { return this_pc_tile_names(browser).size() == 1; }));
  auto tile_width = [&] {
    GtkBox* landing = FolderPane::of(browser.parts().folder_pane).landing();
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(landing)); c; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_FLOW_BOX(c))
        if (GtkFlowBoxChild* tile = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(c), 0)) {
          int width = 0;
          gtk_widget_get_size_request(gtk_flow_box_child_get_child(tile), &width, nullptr);
          return width;
        }
    return -1;
  };
  ASSERT_EQ(tile_width(), 234);
  for (int i = 0; i < 3; ++i) activate(window, "text-larger");  // 110, 125, 150 %
  EXPECT_TRUE(settle([&] { return tile_width() == 361; })) << tile_width();
}

// A drive's tile on This PC, chosen with the pointer, offers "Pin to Quick access" in the menu
// that Shift+F10 opens on it, which pins the drive's folder; a volume that is not mounted offers only to mount it, nothing to pin.
TEST_F(SidebarDrives, ADriveTilesMenuPinsTheDrivesFolder) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write_script(standard_drives());
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 5; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(settle([] { return volume_monitor_phase() == VolumeMonitorPhase::Ready; }));
  ASSERT_EQ(browser.navigate_to("tw:pc"), std::nullopt);
  auto tile_named = [&](const std::string& name) -> GtkWidget* {
    GtkBox* landing = FolderPane::of(browser.parts().folder_pane).landing();
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(landing)); c; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_FLOW_BOX(c))
        for (int i = 0; GtkFlowBoxChild* tile = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(c), i); ++i)
          if (const DriveTile* record = drive_tile_of(tile); record != nullptr && record->name == name)
            return GTK_WIDGET(tile);
    return nullptr;
  };
  ASSERT_TRUE(settle([&] { return tile_named("Data") != nullptr && tile_named("Spare") != nullptr; }));
  gtk_window_set_title(GTK_WINDOW(window), "tw-pin-drive");
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(settle([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-pin-drive$' windowfocus --sync"));
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(browser.parts().folder_pane), "place-menu");
  auto open_menu_of = [&](const char* tile) {
    ASSERT_TRUE(testing::press(tile_named(tile)));
    ASSERT_TRUE(settle([&] { return gtk_widget_has_focus(tile_named(tile)); }));
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers shift+F10"));
    ASSERT_TRUE(testing::wait_menu_opened(menu)) << "no menu on the tile " << tile;
  };
  AppContext& context = AppContext::of(browser.context());
  auto pinned = [&](const std::string& address) {
    return std::ranges::any_of(context.settings()->copy_data().pins, [&](const Bookmark& pin) { return pin.uri == address; });
  };

  open_menu_of("Data");
  GtkWidget* pin = testing::menu_row_labelled(menu, "Pin to Quick access");
  ASSERT_NE(pin, nullptr) << "the drive's menu offers no pin";
  ASSERT_TRUE(testing::press(pin));
  EXPECT_TRUE(settle([&] { return pinned(uri_of(folder_ / "data")); })) << toast_text(browser);
  ASSERT_TRUE(settle([&] { return !gtk_widget_get_visible(GTK_WIDGET(menu)); }));

  open_menu_of("Spare");
  EXPECT_NE(testing::menu_row_labelled(menu, "Mount volume"), nullptr);
  EXPECT_EQ(testing::menu_row_labelled(menu, "Pin to Quick access"), nullptr);
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// A drive's tile clicked on This PC shows in the details pane the tile's summary of its space and
// the facts read from the drive's file system: every row of both.
TEST_F(SidebarDrives, ADrivesSummaryAndItsReadFactsBothShow) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write_script(drive("data", "Data", "internal", (folder_ / "data").string(), "device=/dev/sda2"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  TwBrowserWindow* window = open_window([](Preferences& p) { p.show_details_pane = true; });
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(settle([] { return volume_monitor_phase() == VolumeMonitorPhase::Ready; }));
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(browser.navigate_to("tw:pc"), std::nullopt);
  GtkWidget* tile = nullptr;
  ASSERT_TRUE(settle([&] {
    GtkBox* landing = FolderPane::of(browser.parts().folder_pane).landing();
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(landing)); c && !tile; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_FLOW_BOX(c))
        for (int i = 0; GtkFlowBoxChild* t = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(c), i); ++i)
          if (const DriveTile* record = drive_tile_of(t); record != nullptr && record->name == "Data") tile = GTK_WIDGET(t);
    return tile != nullptr;
  }));
  ASSERT_TRUE(testing::press(tile));
  TwDetailsPane* details = browser.parts().details_pane;
  auto keys = [&] {
    std::vector<std::string> out;
    GtkGrid* grid = DetailsPane::parts(details).rows;
    for (int line = 0; GtkWidget* value = gtk_grid_get_child_at(grid, 1, line); ++line) out.emplace_back(gtk_widget_get_name(value));
    return out;
  };
  ASSERT_TRUE(settle([&] { return std::ranges::contains(keys(), std::string("SpaceFree")); }))
      << "the drive's facts were never read: " << ::testing::PrintToString(keys());
  EXPECT_TRUE(std::ranges::contains(keys(), std::string("Space"))) << "the tile's summary went: " << ::testing::PrintToString(keys());
}

// A drive's own label can hold a line separator or a direction override: the sidebar row and the
// This PC tile show U+FFFD there, for a mounted drive, a volume and a phone alike.
TEST_F(SidebarDrives, DriveNamesAreShownWithoutControlsOrDirectionMarks) {
  const std::string r = "\xEF\xBF\xBD";
  write_script(drive("usb", "Photos\xE2\x80\xAEgpj.exe", "removable", (folder_ / "usb").string(), "can-eject=true") +
               drive("spare", "Spare\xE2\x80\xA8X", "removable", (folder_ / "spare").string(),
                     "mounted=false\nuuid=SPARE-1") +
               drive("phone", "Pixel\xE2\x81\xA6" "7", "phone", "mtp://Pixel_123/", "can-unmount=true"));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_EQ(browser.navigate_to("tw:pc"), std::nullopt);
  TwSidebar* sidebar = browser.parts().sidebar;
  const std::vector<std::string> shown{"Photos" + r + "gpj.exe", "Spare" + r + "X", "Pixel" + r + "7"};
  for (const std::string& name : shown)
    EXPECT_TRUE(settle([&] { return row(sidebar, name) != nullptr; })) << "the sidebar row " << name;
  auto tile_names = [&] { return this_pc_tile_names(browser); };
  EXPECT_TRUE(settle([&] {
    const std::vector<std::string> names = tile_names();
    return std::ranges::find(names, shown[0]) != names.end();
  }));
  for (const std::string& name : tile_names()) {
    EXPECT_EQ(name.find("\xE2\x80\xAE"), std::string::npos) << name;
    EXPECT_EQ(name.find("\xE2\x80\xA8"), std::string::npos) << name;
  }
}

// A plugged drive draws This PC once however many signals it sends, and a signal that changes
// nothing shown draws nothing.
TEST_F(SidebarDrives, ThisPcIsDrawnOncePerChangeOfItsDrives) {
  TwBrowserWindow* window = nullptr;
  GtkBox* landing = this_pc_without_drives(window);
  ASSERT_FALSE(HasFailure());
  auto pump = [] { (void)wait_until([] { return false; }, 600); };
  pump();
  const unsigned before = this_pc_page_draws(landing);
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  ASSERT_TRUE(settle([&] { return monitor_drives().size() == 1 && this_pc_page_draws(landing) > before; }));
  pump();
  EXPECT_EQ(this_pc_page_draws(landing), before + 1);
  GVolumeMonitor* monitor = g_volume_monitor_get();
  GList* mounts = g_volume_monitor_get_mounts(monitor);
  ASSERT_NE(mounts, nullptr);
  for (int i = 0; i < 3; ++i) g_signal_emit_by_name(monitor, "mount-changed", mounts->data);
  g_list_free_full(mounts, g_object_unref);
  g_object_unref(monitor);
  pump();
  EXPECT_EQ(this_pc_page_draws(landing), before + 1) << "nothing shown changed";
}

// A drive's free space that arrives after the page was built again meanwhile (both builds
// waiting for the one answer) still takes its tile out of "Unspecified" into its section.
TEST_F(SidebarDrives, AnAnswerForAPageBuiltAgainMeanwhileMovesTheTileToItsSpaceSection) {
  TwBrowserWindow* window = nullptr;
  GtkBox* landing = this_pc_without_drives(window);
  ASSERT_FALSE(HasFailure());
  BrowserWindow& browser = BrowserWindow::of(window);
  activate(window, "group-by", g_variant_new_string("freeSpace"));
  // The header above the named tile's section.
  const auto section_of = [&](const std::string& name) {
    GtkWidget* header = nullptr;
    each_this_pc_tile(browser, [&](GtkFlowBox* section, const DriveTile& tile) {
      if (tile.name == name) header = gtk_widget_get_prev_sibling(GTK_WIDGET(section));
    });
    return header;
  };
  // Each main-loop turn is looked at: the page is built with the stick before its space is known.
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  ASSERT_TRUE(settle([&] { return section_of("Backup Stick") != nullptr; }));
  ASSERT_TRUE(gtk_widget_has_css_class(section_of("Backup Stick"), "pc-group-unspecified-header"));
  // Built again before the answer, under another grouping by space, as a menu row does it: in
  // the same main-loop turn.
  const unsigned draws = this_pc_page_draws(landing);
  g_action_group_activate_action(G_ACTION_GROUP(window), "group-by", g_variant_new_string("percentFull"));
  ASSERT_GT(this_pc_page_draws(landing), draws);
  ASSERT_TRUE(gtk_widget_has_css_class(section_of("Backup Stick"), "pc-group-unspecified-header"));
  EXPECT_TRUE(settle([&] {
    GtkWidget* header = section_of("Backup Stick");
    return header != nullptr && !gtk_widget_has_css_class(header, "pc-group-unspecified-header");
  })) << "the stick stayed under Unspecified";
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(SidebarDrives, EjectStopAndDisconnectReachTheDrive) {
  // Named as the window's drive list names it: a direction override is shown as a plain mark.
  write_script(standard_drives() + drive("stuck", "Stuck\xE2\x80\xAE", "removable",
                                         (folder_ / "data" / "inside").string(),
                                         "can-eject=true\nrefuse=eject"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 6; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;

  // Eject takes the medium out: the row goes.
  activate_text(window, "eject", uri_of(folder_ / "usb"));
  EXPECT_TRUE(settle([&] { return row(sidebar, "Backup Stick") == nullptr; }));
  // Safe removal stops the drive: one that can only eject is refused, never ejected instead.
  activate_text(window, "safely-remove", uri_of(folder_ / "dvd"));
  GtkWindow* kept = nullptr;
  ASSERT_TRUE(settle([&] { return (kept = testing::alert_saying("Could not safely remove")) != nullptr; }));
  EXPECT_NE(testing::texts_of(kept).find("This drive cannot be safely removed."), std::string::npos)
      << testing::texts_of(kept);
  gtk_window_destroy(kept);
  EXPECT_NE(row(sidebar, "Holiday DVD"), nullptr);
  // Disconnect asks first, then unmounts: the phone stays as a volume to mount.
  activate_text(window, "disconnect", "mtp://Pixel_123/");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(settle([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Disconnect");
  EXPECT_TRUE(settle([&] {
    const SidebarEntry* phone = row(sidebar, "Pixel");
    return phone != nullptr && phone->place == SidebarPlaceKind::UnmountedDrive;
  }));
  // A refusal is shown, and the drive stays. The drive is mounted inside another's folder:
  // its own mount is the one asked, not the outer one.
  activate_text(window, "eject", uri_of(folder_ / "data" / "inside"));
  GtkWindow* refused = nullptr;
  ASSERT_TRUE(settle([&] { return (refused = testing::alert_saying("Could not eject")) != nullptr; }));
  EXPECT_NE(testing::texts_of(refused).find("'Stuck\xEF\xBF\xBD' is currently in use."), std::string::npos)
      << testing::texts_of(refused);
  gtk_window_destroy(refused);
  EXPECT_NE(row(sidebar, "Stuck\xEF\xBF\xBD"), nullptr);
  EXPECT_EQ(actions(), "eject usb\nunmount phone\neject-refused stuck\n");
}

// What a drive or place cannot do is refused in an alert that says why in our sentence, and
// nothing is done in its stead.
TEST_F(SidebarDrives, EachRefusalIsAnAlertThatSaysWhy) {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/projects", "Projects"});
  std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  write_script(drive("dvd", "Holiday DVD", "optical", (folder_ / "dvd").string(), "can-eject=true") +
               drive("phone", "Pixel", "phone", "mtp://Pixel_123/", "can-unmount=true") +
               drive("data", "Data", "internal", (folder_ / "data").string(), "can-unmount=false") +
               drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(),
                     "fail=unmount\nfail-reason=Error unmounting /dev/sdc1: the disk is held by another session"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 4; }));
  TwBrowserWindow* window = open_window();
  const auto dialog_saying = [](const std::string& text) -> TwDialog* {
    TwDialog* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      Ref<GObject> each = adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      if (TW_IS_DIALOG(each.get()) && gtk_widget_get_visible(GTK_WIDGET(each.get())) &&
          testing::texts_of(TW_DIALOG(each.get())).find(text) != std::string::npos)
        found = TW_DIALOG(each.get());
    }
    return found;
  };
  const struct {
    const char* action;
    std::string address;
    const char* title;
    const char* detail;
  } cases[] = {
      {"safely-remove", uri_of(folder_ / "dvd"), "Could not safely remove", "This drive cannot be safely removed."},
      {"safely-remove", "mtp://Pixel_123/", "Could not safely remove", "This drive cannot be safely removed."},
      {"eject", uri_of(folder_ / "data"), "Could not eject", "This device cannot be ejected."},
      {"disconnect", uri_of(folder_ / "data"), "Could not disconnect",
       "The system does not permit unmounting this location."},
      {"disconnect", uri_of(folder_ / "usb"), "Could not disconnect", "Unspecified error"},
      {"eject", "smb://nas/projects", "Could not eject", "This location has no active user-session mount."},
      {"disconnect", "smb://nas/projects", "Could not disconnect", "This location has no active user-session mount."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.address);
    activate_text(window, c.action, c.address);
    if (std::string_view(c.action) == "disconnect") {
      TwDialog* asked = nullptr;
      ASSERT_TRUE(settle([&] { return (asked = dialog_saying("Disconnect this mount?")) != nullptr; }));
      answer(asked, "Disconnect");
    }
    GtkWindow* refused = nullptr;
    ASSERT_TRUE(settle([&] { return (refused = testing::alert_saying(c.title)) != nullptr; }));
    EXPECT_NE(testing::texts_of(refused).find(c.detail), std::string::npos) << testing::texts_of(refused);
    // The detail is our sentence alone, without the system's own wording.
    EXPECT_EQ(testing::texts_of(refused).find("held by another session"), std::string::npos) << testing::texts_of(refused);
    gtk_window_destroy(refused);
    ASSERT_TRUE(settle([] { return shown_dialog() == nullptr; }));
  }
  EXPECT_EQ(monitor_drives().size(), 4u);
  EXPECT_EQ(actions(), "unmount-failed usb\n");
  gtk_window_destroy(GTK_WINDOW(window));
}

// Enter answers each question with the button that has the focus: Cancel in the sign-out
// question, which then does nothing, and Disconnect in the disconnect question.
TEST_F(SidebarDrives, EnterTakesCancelForASignOutAndDisconnectForADisconnect) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write_script(drive("phone", "Pixel", "phone", "mtp://Pixel_123/", "can-unmount=true") +
               drive("nas", "projects on tw-nas", "internal", "smb://tw-nas/projects", "can-unmount=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 2; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  browse_nothing(browser);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_EQ(browser.navigate_to(uri_of(folder_)), std::nullopt);
  const auto enter_in = [](TwDialog* dialog) {
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }, 5000));
    GtkWidget* dialog_widget = GTK_WIDGET(dialog);
    ASSERT_TRUE(testing::pointer_to(dialog_widget, gtk_widget_get_width(dialog_widget) / 2.0,
                                    gtk_widget_get_height(dialog_widget) / 2.0));
    testing::wait_for([] { return false; }, 200);
    ASSERT_TRUE(testing::xdotool("key --clearmodifiers Return"));
  };

  activate_text(window, "sign-out", "smb://tw-nas/projects");
  TwDialog* asked = nullptr;
  ASSERT_TRUE(settle([&] { return (asked = shown_dialog()) != nullptr; }));
  enter_in(asked);
  ASSERT_TRUE(settle([&] { return shown_dialog() == nullptr; })) << "Enter answered the question";
  testing::wait_for([] { return false; }, 1000);
  EXPECT_EQ(actions(), "") << "nothing was signed out of";
  EXPECT_EQ(alert_saying("Sign-out did not fully finish"), nullptr);
  EXPECT_EQ(browser.current_location(), uri_of(folder_));

  // An operation that begins while the question is open stops the disconnect at its start.
  activate_text(window, "disconnect", "mtp://Pixel_123/");
  ASSERT_TRUE(settle([&] { return (asked = shown_dialog()) != nullptr; }));
  ASSERT_TRUE(testing::start_held_copy(browser, folder_ / "held"));
  ASSERT_NO_FATAL_FAILURE(move_progress_window_aside(window));
  GtkWidget* disconnect = nullptr;
  for (GtkButton* button : Dialog::of(asked).buttons())
    if (std::string_view(gtk_button_get_label(button)) == "Disconnect") disconnect = GTK_WIDGET(button);
  ASSERT_NE(disconnect, nullptr);
  ASSERT_TRUE(tw::testing::press(disconnect));
  GtkWindow* refused = nullptr;
  ASSERT_TRUE(settle([&] { return (refused = alert_saying("Could not disconnect")) != nullptr; }));
  EXPECT_NE(testing::texts_of(refused).find("Finish the active file operation first."), std::string::npos)
      << testing::texts_of(refused);
  gtk_window_destroy(refused);
  EXPECT_EQ(actions(), "") << "unmounted under a running operation";
  ASSERT_TRUE(testing::release_held_copy(browser));

  activate_text(window, "disconnect", "mtp://Pixel_123/");
  ASSERT_TRUE(settle([&] { return (asked = shown_dialog()) != nullptr; }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(asked)), "Disconnect this mount?");
  enter_in(asked);
  EXPECT_TRUE(settle([&] { return actions() == "unmount phone\n"; })) << actions();
  gtk_window_destroy(GTK_WINDOW(window));
}

// Tabs leave a drive before it is ejected (a pane listing it keeps it busy), and come back
// when the eject fails; a safe removal that works says so.
TEST_F(SidebarDrives, TabsLeaveTheDriveAndComeBackWhenEjectFails) {
  fs::create_directories(folder_ / "data" / "inside" / "docs");
  write_script(drive("stuck", "Stuck", "removable", (folder_ / "data" / "inside").string(), "can-eject=true\nrefuse=eject") +
               drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true\ncan-stop=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 2; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  const std::string stuck = uri_of(folder_ / "data" / "inside");
  const std::string docs = uri_of(folder_ / "data" / "inside" / "docs");
  GLibPtr<char> home(g_filename_to_uri(g_get_home_dir(), nullptr, nullptr));
  ASSERT_EQ(browser.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_EQ(browser.navigate_to(docs), std::nullopt);
  ASSERT_EQ(open_in_new_tab(browser, stuck, true, true), std::nullopt);
  const TabState* back = browser.tabs().tabs().back().get();
  ASSERT_NE(back, browser.tabs().active_tab());

  activate_text(window, "eject", stuck);
  GtkWindow* refused = nullptr;
  ASSERT_TRUE(settle([&] { return (refused = testing::alert_saying("Could not eject")) != nullptr; }));
  gtk_window_destroy(refused);
  EXPECT_TRUE(settle([&] { return browser.current_location() == docs; })) << browser.current_location();
  EXPECT_EQ(back->history.current().address, stuck);
  EXPECT_EQ(back->history.entries().size(), 1u);

  // A drive let go takes the tabs on it home, the background ones too.
  ASSERT_EQ(browser.navigate_to(uri_of(folder_ / "usb" / "inside")), std::nullopt);
  ASSERT_EQ(open_in_new_tab(browser, uri_of(folder_ / "usb"), true, true), std::nullopt);
  const TabState* on_usb = browser.tabs().tabs().back().get();
  activate_text(window, "safely-remove", uri_of(folder_ / "usb"));
  EXPECT_TRUE(settle([&] { return toast_text(browser).find("Safe To Remove Hardware") != std::string::npos; }))
      << toast_text(browser);
  EXPECT_NE(toast_text(browser).find("The 'Backup Stick' device can now be safely removed from the computer."),
            std::string::npos);
  EXPECT_EQ(browser.current_location(), home.get());
  EXPECT_EQ(on_usb->history.current().address, home.get());
  EXPECT_EQ(actions(), "eject-refused stuck\nstop usb\n");
  gtk_window_destroy(GTK_WINDOW(window));
}

// A disconnect that finds nothing to let go when it starts (here a copy began while its
// question was open) goes as a refused one does: the tabs leave the drive first and come back
// with the refusal.
TEST_F(SidebarDrives, TabsLeaveADriveAndComeBackWhenTheDisconnectCannotStart) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-unmount=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  const std::string root = uri_of(folder_ / "usb"), inside = uri_of(folder_ / "usb" / "inside");
  GLibPtr<char> home(g_filename_to_uri(g_get_home_dir(), nullptr, nullptr));
  ASSERT_EQ(browser.navigate_to(uri_of(folder_)), std::nullopt);
  ASSERT_EQ(browser.navigate_to(inside), std::nullopt);
  ASSERT_EQ(open_in_new_tab(browser, root, true, true), std::nullopt);
  const TabState* back = browser.tabs().tabs().back().get();
  ASSERT_NE(back, browser.tabs().active_tab());
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));

  activate_text(window, "disconnect", root);
  TwDialog* asked = nullptr;
  ASSERT_TRUE(settle([&] { return (asked = shown_dialog()) != nullptr; }));
  ASSERT_TRUE(testing::start_held_copy(browser, folder_ / "held"));
  ASSERT_NO_FATAL_FAILURE(move_progress_window_aside(window));
  GtkWidget* disconnect = testing::button_labelled(GTK_WIDGET(asked), "Disconnect");
  ASSERT_NE(disconnect, nullptr);
  ASSERT_TRUE(tw::testing::press(disconnect));
  // Every turn is looked at: where the tabs were while the refusal came.
  bool active_went_home = false, back_went_home = false;
  GtkWindow* refused = nullptr;
  ASSERT_TRUE(settle([&] {
    active_went_home = active_went_home || browser.current_location() == home.get();
    back_went_home = back_went_home || back->history.current().address == home.get();
    return (refused = testing::alert_saying("Could not disconnect")) != nullptr;
  }));
  EXPECT_NE(testing::texts_of(refused).find("Finish the active file operation first."), std::string::npos)
      << testing::texts_of(refused);
  gtk_window_destroy(refused);
  EXPECT_TRUE(active_went_home);
  EXPECT_TRUE(back_went_home);
  EXPECT_TRUE(settle([&] { return browser.current_location() == inside; })) << browser.current_location();
  EXPECT_EQ(back->history.current().address, root);
  EXPECT_EQ(back->history.entries().size(), 1u);
  ASSERT_TRUE(testing::release_held_copy(browser));
  EXPECT_EQ(actions(), "") << "unmounted under a running operation";
  gtk_window_destroy(GTK_WINDOW(window));
}

// Disconnecting a mapped network drive gives its letter back (the place stays saved) and shows
// the Network page.
TEST_F(SidebarDrives, DisconnectingAMappedDriveDropsItsLetter) {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/projects", "Projects (Z:)"});
  std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  write_script(drive("nas", "projects on nas", "internal", "smb://nas/projects", "can-unmount=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  browse_nothing(browser);
  const auto shares = [&] { return AppContext::of(browser.context()).settings()->copy_data().shares; };
  activate_text(window, "disconnect", "smb://nas/projects");
  TwDialog* dialog = nullptr;
  ASSERT_TRUE(settle([&] { return (dialog = shown_dialog()) != nullptr; }));
  answer(dialog, "Disconnect");
  ASSERT_TRUE(settle([&] { return shares().size() == 1 && shares()[0].label.find("(Z:)") == std::string::npos; }))
      << (shares().empty() ? "no share" : shares()[0].label);
  EXPECT_EQ(shares()[0].uri, "smb://nas/projects");
  EXPECT_EQ(browser.current_location(), "network:///");
  EXPECT_EQ(actions(), "unmount nas\n");
  gtk_window_destroy(GTK_WINDOW(window));
}

// After a sign-out the window's tabs on the server keep their place but show nothing of it, and
// the window goes to the Network page; a sign-out that stopped says why in an alert and leaves
// the tabs as they were.
TEST_F(SidebarDrives, ASignOutEmptiesTheServersTabsOrSaysWhyItStopped) {
  fs::create_directories(folder_ / "docs" / "reports");
  std::ofstream(folder_ / "docs" / "plan.txt") << "plan";
  served_docs = uri_of(folder_ / "docs");
  serve_docs_of_tw_nas();
  const std::string docs = "smb://tw-nas/projects/docs";
  for (const bool stops : {true, false}) {
    SCOPED_TRACE(stops ? "the share cannot be unmounted" : "the share is unmounted");
    write_script(drive("nas", "projects on tw-nas", "internal", "smb://tw-nas/projects",
                       stops ? "can-unmount=false" : "can-unmount=true"));
    ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
    TwBrowserWindow* window = open_window();
    BrowserWindow& browser = BrowserWindow::of(window);
    browse_nothing(browser);
    const auto server_pane = [&]() -> TwFolderPane* {
      for (TwFolderPane* pane : browser.panes())
        if (FolderPane::of(pane).listed_address() == docs) return pane;
      return nullptr;
    };
    ASSERT_EQ(browser.navigate_to(docs), std::nullopt);
    const TabId on_server = browser.tabs().active_tab()->id;
    ASSERT_TRUE(settle([&] { return server_pane() != nullptr && FolderPane::of(server_pane()).item_count() == 2; }));
    ASSERT_EQ(open_in_new_tab(browser, uri_of(folder_), false, true), std::nullopt);
    ASSERT_TRUE(settle([&] { return browser.current_location() == uri_of(folder_); }));

    activate_text(window, "sign-out", docs);
    TwDialog* asked = nullptr;
    ASSERT_TRUE(settle([&] { return (asked = shown_dialog()) != nullptr; }));
    confirm_sign_out_keeping_credentials(asked);
    if (stops) {
      GtkWindow* alert = nullptr;
      ASSERT_TRUE(settle([&] { return (alert = alert_saying("Sign-out did not fully finish")) != nullptr; }));
      std::string texts;
      testing::collect_texts(GTK_WIDGET(alert), texts);
      EXPECT_NE(texts.find("The system cannot disconnect one of this server\u2019s mounts."), std::string::npos)
          << texts;
      gtk_window_destroy(alert);
      EXPECT_EQ(browser.current_location(), uri_of(folder_));
      ASSERT_NE(server_pane(), nullptr);
      EXPECT_EQ(FolderPane::of(server_pane()).item_count(), 2u) << "the tab keeps what it showed";
      EXPECT_EQ(actions(), "");
    } else {
      ASSERT_TRUE(settle([&] { return browser.current_location() == "network:///"; })) << browser.current_location();
      ASSERT_NE(browser.tabs().find(on_server), nullptr);
      EXPECT_EQ(browser.tabs().find(on_server)->history.current().address, docs);
      TwFolderPane* pane = server_pane();
      ASSERT_NE(pane, nullptr);
      EXPECT_EQ(FolderPane::of(pane).item_count(), 0u);
      const LoadState state = FolderPane::of(pane).loading()->state();
      EXPECT_TRUE(state != LoadState::Loading && state != LoadState::LoadingKept);
      EXPECT_EQ(alert_saying("Sign-out did not fully finish"), nullptr);
      EXPECT_EQ(actions(), "unmount nas\n");
    }
    gtk_window_destroy(GTK_WINDOW(window));
    fs::remove(scripts / "drives.log");
  }
}

// Only the window's own operation refuses a sign-out before its question; one that runs in
// another window is refused by the sign-out itself, after the question, in its alert.
TEST_F(SidebarDrives, AnOperationElsewhereRefusesTheSignOutAfterItsQuestion) {
  write_script(drive("nas", "projects on tw-nas", "internal", "smb://tw-nas/projects", "can-unmount=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  TwBrowserWindow* window = open_window();
  TwBrowserWindow* other = AppContext::of(BrowserWindow::of(window).context()).new_window(app_, std::nullopt);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(testing::start_held_copy(BrowserWindow::of(other), fs::path(g_get_home_dir()) / "held"));

  activate_text(other, "sign-out", "smb://tw-nas/projects");
  EXPECT_EQ(BrowserWindow::of(other).last_toast(), "Finish the current file operation before signing out.");
  EXPECT_EQ(shown_dialog(), nullptr);

  activate_text(window, "sign-out", "smb://tw-nas/projects");
  TwDialog* asked = nullptr;
  ASSERT_TRUE(settle([&] { return (asked = shown_dialog()) != nullptr; })) << BrowserWindow::of(window).last_toast();
  confirm_sign_out_keeping_credentials(asked);
  GtkWindow* alert = nullptr;
  ASSERT_TRUE(settle([&] { return (alert = alert_saying("Sign-out did not fully finish")) != nullptr; }));
  std::string texts;
  testing::collect_texts(GTK_WIDGET(alert), texts);
  EXPECT_NE(texts.find("Finish active file operations in every Tidewell window before signing out."),
            std::string::npos)
      << texts;
  gtk_window_destroy(alert);
  EXPECT_EQ(actions(), "") << "nothing was unmounted";
  EXPECT_TRUE(testing::release_held_copies(BrowserWindow::of(other)));
}

// With "return to the previous folder" on, a tab leaves a drive for its newest earlier step off
// the drive, else the start location, else home, else This PC.
TEST(UnmountFallback, TheNewestStepOffTheDriveThenStartHomeAndThisPc) {
  const std::string stick = "file:///media/stick";
  TabState walked(1, "file:///home/u");
  walked.history.visit(stick);
  walked.history.visit(stick + "/docs");
  TabState direct(2, stick + "/docs");
  const struct {
    const TabState* tab;
    std::string start, home, expected;
  } cases[] = {
      {&walked, "file:///srv", "file:///home/u", "file:///home/u"},
      {&direct, "file:///srv", "file:///home/u", "file:///srv"},
      {&direct, stick + "/start", "file:///home/u", "file:///home/u"},
      {&direct, stick + "/start", stick + "/home", "tw:pc"},
      {&direct, "file:///media/stick2", "file:///home/u", "file:///media/stick2"},  // a name that only begins alike
  };
  for (const auto& c : cases)
    EXPECT_EQ(fallback_address(*c.tab, stick, c.start, c.home), c.expected) << c.start << " " << c.home;
  EXPECT_TRUE(is_same_or_under(stick, stick + "/"));
  EXPECT_FALSE(is_same_or_under("file:///media/stickers", stick));
}

// While programs hold the drive the window asks; "Try Again" never forces (GVfs reads choice 0
// as "Unmount Anyway"): it aborts and asks once more. Only "Continue" forces, and Cancel quietly
// leaves the drive in place.
// A drive mounted again under another name (after a rename) takes every tab on it along, the
// background ones too; tabs elsewhere stay.
TEST_F(SidebarDrives, TabsFollowADriveMountedAgainElsewhere) {
  const std::string usb = uri_of(folder_ / "usb");
  const std::string photos = uri_of(folder_ / "Photos");
  fs::create_directories(folder_ / "Photos" / "inside");
  const struct {
    std::string address;
    std::optional<std::string> moved;
  } cases[] = {
      {usb, photos},
      {usb + "/", photos},
      {usb + "/inside", photos + "/inside"},
      {uri_of(folder_ / "usb2"), std::nullopt},
      {uri_of(folder_), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(moved_address(c.address, usb, photos), c.moved) << c.address;

  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_EQ(browser.navigate_to(usb + "/inside"), std::nullopt);
  ASSERT_EQ(open_in_new_tab(browser, usb, true, true), std::nullopt);
  ASSERT_EQ(open_in_new_tab(browser, uri_of(folder_ / "data"), true, true), std::nullopt);
  const TabState* background = browser.tabs().tabs()[1].get();
  const TabState* elsewhere = browser.tabs().tabs()[2].get();
  follow_moved_root(browser, usb, photos);
  EXPECT_TRUE(settle([&] { return browser.current_location() == photos + "/inside"; })) << browser.current_location();
  EXPECT_EQ(background->history.current().address, photos);
  EXPECT_EQ(elsewhere->history.current().address, uri_of(folder_ / "data"));
  EXPECT_EQ(elsewhere->history.entries().size(), 1u);
  gtk_window_destroy(GTK_WINDOW(window));
}

// A drive pulled out takes every tab on it to the fallback folder, the one behind too; while a
// rename works on the drive its tabs stay and show that it was disconnected, to list it again
// once it is back.
TEST_F(SidebarDrives, APulledDriveSendsItsTabsAwayUnlessARenameWorksOnIt) {
  const std::string usb = uri_of(folder_ / "usb");
  const std::string inside = uri_of(folder_ / "usb" / "inside");
  for (const bool renaming : {false, true}) {
    SCOPED_TRACE(renaming ? "a rename works on the drive" : "no rename");
    write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
    ASSERT_TRUE(settle([] { return volume_monitor().size() == 1; }));
    TwBrowserWindow* window = open_window();
    BrowserWindow& browser = BrowserWindow::of(window);
    ASSERT_EQ(browser.navigate_to(usb), std::nullopt);
    const TabId behind = browser.tabs().active_tab()->id;
    ASSERT_EQ(open_in_new_tab(browser, inside, false, true), std::nullopt);
    ASSERT_TRUE(settle([&] { return browser.current_location() == inside; }));
    const auto listed = [&](TwFolderPane* pane) {
      PaneLoading* loading = FolderPane::of(pane).loading();
      return loading != nullptr && loading->state() == LoadState::Settled && loading->stored_outcome().has_value();
    };
    TwFolderPane* front = browser.panes().front();
    for (TwFolderPane* pane : browser.panes())
      if (FolderPane::of(pane).listed_address() == inside) front = pane;
    ASSERT_TRUE(settle([&] { return listed(front); }));
    if (renaming) busy_drives_add(usb);
    write_script("");
    const std::string fallback = window_disconnect_fallback(browser);
    if (renaming) {
      EXPECT_TRUE(settle([&] {
        PaneLoading* loading = FolderPane::of(front).loading();
        return !loading->stored_outcome().has_value() &&
               loading->stored_outcome().error().kind == ActionError::Kind::Message;
      }));
      EXPECT_EQ(browser.current_location(), inside);
      EXPECT_EQ(browser.tabs().find(behind)->history.current().address, usb);
      busy_drives_remove(usb);
    } else {
      EXPECT_TRUE(settle([&] { return browser.current_location() == fallback; })) << browser.current_location();
      EXPECT_EQ(browser.tabs().find(behind)->history.current().address, fallback);
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

// A pane emptied under its selection (its drive let go) leaves no command on the vanished items.
TEST_F(SidebarDrives, EmptiedPanesLeaveNoCommandOnTheirVanishedSelection) {
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_EQ(browser.navigate_to(uri_of(folder_)), std::nullopt);
  TwFolderPane* pane = browser.panes().front();
  ASSERT_TRUE(settle([&] { return FolderPane::of(pane).item_count() >= 4; }));
  GtkSelectionModel* selection = active_selection(browser);
  ASSERT_NE(selection, nullptr);
  gtk_selection_model_select_all(selection);
  const auto enabled = [&](const char* action) {
    return g_action_group_get_action_enabled(G_ACTION_GROUP(window), action) != FALSE;
  };
  ASSERT_TRUE(settle([&] { return enabled("open") && enabled("calculate-folder-size"); }));
  reset_panes_showing(browser, [&](const std::string& address) { return is_same_or_under(address, uri_of(folder_)); });
  EXPECT_EQ(FolderPane::of(pane).item_count(), 0u);
  EXPECT_FALSE(enabled("open"));
  EXPECT_FALSE(enabled("calculate-folder-size"));
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(SidebarDrives, TheInUseQuestionForcesOnlyOnContinue) {
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true\nin-use=eject"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  TwBrowserWindow* window = open_window();
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  // The next question, once the one answered before has gone.
  gpointer answered = nullptr;
  const auto question = [&] {
    TwDialog* dialog = nullptr;
    EXPECT_TRUE(settle([&] { return answered == nullptr && (dialog = shown_dialog()) != nullptr; }));
    answered = dialog;
    if (dialog != nullptr) g_object_add_weak_pointer(G_OBJECT(dialog), &answered);
    if (dialog != nullptr) {
      EXPECT_NE(testing::texts_of(dialog).find("'Backup Stick' is currently in use."), std::string::npos)
          << testing::texts_of(dialog);
    }
    return dialog;
  };
  activate_text(window, "eject", uri_of(folder_ / "usb"));
  TwDialog* first = question();
  ASSERT_NE(first, nullptr);
  answer(first, "Try Again");
  ASSERT_TRUE(settle([] { return actions() == "eject-aborted usb\n"; })) << actions();
  TwDialog* second = question();
  ASSERT_NE(second, nullptr);
  answer(second, "Cancel");
  ASSERT_TRUE(settle([] { return actions() == "eject-aborted usb\neject-aborted usb\n"; })) << actions();
  (void)wait_until([] { return false; }, 300);
  EXPECT_EQ(answered, nullptr);
  EXPECT_EQ(shown_dialog(), nullptr);
  EXPECT_EQ(testing::alert_saying("Could not eject"), nullptr) << "a cancelled eject shows no alert";
  EXPECT_NE(row(sidebar, "Backup Stick"), nullptr);

  activate_text(window, "eject", uri_of(folder_ / "usb"));
  TwDialog* third = question();
  ASSERT_NE(third, nullptr);
  answer(third, "Continue");
  EXPECT_TRUE(settle([&] { return row(sidebar, "Backup Stick") == nullptr; }));
  EXPECT_EQ(actions(), "eject-aborted usb\neject-aborted usb\neject-forced usb\n");
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(SidebarDrives, StopReachesADriveThatCanBeStopped) {
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(),
                     "can-eject=true\ncan-stop=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  TwBrowserWindow* window = open_window();
  activate_text(window, "safely-remove", uri_of(folder_ / "usb"));
  EXPECT_TRUE(settle([] { return monitor_drives().empty(); }));
  EXPECT_EQ(actions(), "stop usb\n");
}

TEST_F(SidebarDrives, MountingAVolumeGoesToItsRoot) {
  write_script(standard_drives() + drive("locked", "Locked", "removable", (folder_ / "usb").string(),
                                         "mounted=false\nuuid=LOCKED-1\nrefuse=mount"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 6; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;
  // The row's own action mounts it and opens it.
  const SidebarEntry* spare = row(sidebar, "Spare");
  ASSERT_NE(spare, nullptr);
  activate_text(window, "mount-volume", std::get<sidebar_target::Volume>(spare->target).id);
  EXPECT_TRUE(settle([&] { return browser.current_location() == uri_of(folder_ / "spare"); })) << browser.current_location();
  EXPECT_TRUE(settle([&] { return row(sidebar, "Spare") != nullptr && row(sidebar, "Spare")->address() != nullptr; }));
  // A mounted one is opened as it is; a refusal and a volume that went away are reported.
  activate_text(window, "mount-volume", "U-1");
  EXPECT_TRUE(settle([&] { return browser.current_location() == uri_of(folder_ / "usb"); }));
  for (const char* key : {"LOCKED-1", "GONE-1"}) {
    SCOPED_TRACE(key);
    activate_text(window, "mount-volume", key);
    GtkWindow* alert = nullptr;
    ASSERT_TRUE(settle([&] { return (alert = testing::alert_saying("Could not mount device")) != nullptr; }));
    gtk_window_destroy(alert);
    EXPECT_TRUE(settle([] { return testing::alert_saying("Could not mount device") == nullptr; }));
  }
  EXPECT_EQ(actions(), "mount spare\nmount-refused locked\n");
}

// Disks is asked for the drive's own device, found through the mount whose root the address
// names, however the address ends; a place that is no drive's root is refused.
TEST_F(SidebarDrives, DisksOpensTheDeviceOfTheMountTheAddressNames) {
  write_script(standard_drives());
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 5; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  shared_volume_monitor();  // as the application starts it
  ASSERT_TRUE(settle([] { return volume_monitor_phase() == VolumeMonitorPhase::Ready; }));
  const struct {
    std::string address;
    const char* toast;
  } cases[] = {
      {uri_of(folder_ / "usb"), "The tool is not installed."},
      {uri_of(folder_ / "usb") + "/", "The tool is not installed."},
      {(folder_ / "data").string(), "The tool is not installed."},
      {uri_of(folder_ / "usb" / "inside"), "Disks cannot open this drive."},
      {"mtp://Pixel_123/", "Disks cannot open this drive."},  // no device file
      // Empty or relative, it is no drive, though the program runs in one.
      {"", "Disks cannot open this drive."},
      {".", "Disks cannot open this drive."},
  };
  const fs::path cwd = fs::current_path();
  fs::current_path(folder_ / "usb");
  for (const auto& c : cases) {
    const std::size_t before = w.toasts().size();
    g_action_group_activate_action(G_ACTION_GROUP(window), "open-in-disks", g_variant_new_string(c.address.c_str()));
    EXPECT_TRUE(settle([&] { return w.toasts().size() > before; })) << c.address;
    EXPECT_EQ(w.last_toast(), c.toast) << c.address;
  }
  fs::current_path(cwd);
}

TEST_F(SidebarDrives, UpFromADriveRootLeadsToThisPc) {
  write_script(
      drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  for (const bool full_path : {false, true}) {
    SCOPED_TRACE(full_path);
    TwBrowserWindow* window = open_window([&](Preferences& p) { p.show_full_path = full_path; });
    BrowserWindow& w = BrowserWindow::of(window);
    activate_text(window, "go-to", uri_of(folder_ / "usb" / "inside"));
    ASSERT_TRUE(settle([&] { return w.current_location() == uri_of(folder_ / "usb" / "inside"); }));
    activate(window, "up");
    ASSERT_TRUE(settle([&] { return w.current_location() == uri_of(folder_ / "usb"); }));
    activate(window, "up");
    const std::string expected = full_path ? uri_of(folder_) : "tw:pc";
    EXPECT_TRUE(settle([&] { return w.current_location() == expected; })) << w.current_location();
    gtk_window_destroy(GTK_WINDOW(window));
    state_.reset();
  }
}

// A volume that waits to be mounted comes after every mounted drive, whatever the monitor's
// order; one that cannot be mounted is no drive to show.
TEST_F(SidebarDrives, WaitingVolumesComeAfterMountedDrivesAndLockedOnesNotAtAll) {
  write_script(drive("spare", "Spare", "removable", (folder_ / "spare").string(), "mounted=false\nuuid=SPARE-1") +
               drive("locked", "Locked", "removable", (folder_ / "spare").string(),
                     "mounted=false\ncan-mount=false\nuuid=LOCKED-1") +
               drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  auto volumes = [] {
    Ref<GVolumeMonitor> monitor = adopt(g_volume_monitor_get());
    GList* list = g_volume_monitor_get_volumes(monitor.get());
    const guint count = g_list_length(list);
    g_list_free_full(list, g_object_unref);
    return count;
  };
  ASSERT_TRUE(settle([&] { return volumes() == 3; }));
  std::vector<std::string> names;
  for (const SidebarDrive& each : monitor_drives()) names.push_back(each.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Backup Stick", "Spare"}));
}

// This PC shows the mounted drives in the monitor's order of mounts, with or without a volume,
// then the volumes that wait to be mounted.
TEST_F(SidebarDrives, ThisPcListsDrivesInMountOrderThenWaitingVolumes) {
  write_script(drive("data", "Data", "internal", (folder_ / "data").string(), "volume=false") +
               drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true") +
               drive("spare", "Spare", "removable", (folder_ / "spare").string(), "mounted=false\nuuid=SPARE-1") +
               drive("dvd", "Holiday DVD", "optical", (folder_ / "dvd").string(), "can-eject=true\ndevice=/dev/sr0"));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_EQ(browser.navigate_to("tw:pc"), std::nullopt);
  const std::vector<std::string> drives{"Data", "Backup Stick", "Holiday DVD", "Spare"};
  auto shown = [&] {
    std::vector<std::string> names;
    for (const std::string& name : this_pc_tile_names(browser))
      if (std::ranges::find(drives, name) != drives.end()) names.push_back(name);
    return names;
  };
  EXPECT_TRUE(settle([&] { return shown().size() == drives.size(); })) << shown().size();
  EXPECT_EQ(shown(), drives);
}

// Every mount that is not shadowed is a drive, named as the mount names itself (a volume's own
// name aside), network mounts without a volume too; This PC lists the local ones, the Network
// section the rest.
TEST_F(SidebarDrives, EveryMountIsADriveByItsOwnNameAndThisPcLeavesOutTheNetworkOnes) {
  write_script(drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true\nmount-name=STICK") +
               drive("data", "Data\u2028Disk", "internal", (folder_ / "data").string(), "volume=false") +
               drive("share", "films on nas", "internal", "smb://nas/films/", "volume=false") +
               drive("sftp", "host", "internal", "sftp://host/", "volume=false"));
  auto mounts = [] {
    Ref<GVolumeMonitor> monitor = adopt(g_volume_monitor_get());
    GList* list = g_volume_monitor_get_mounts(monitor.get());
    const guint count = g_list_length(list);
    g_list_free_full(list, g_object_unref);
    return count;
  };
  ASSERT_TRUE(settle([&] { return mounts() == 4; }));
  std::vector<std::string> names;
  for (const SidebarDrive& each : monitor_drives()) names.push_back(each.name);
  EXPECT_EQ(names, (std::vector<std::string>{"STICK", "Data\uFFFDDisk", "films on nas", "host"}));
  TwBrowserWindow* window = open_window();
  TwSidebar* sidebar = BrowserWindow::of(window).parts().sidebar;
  ASSERT_TRUE(settle([&] { return row(sidebar, "STICK") != nullptr; }));
  EXPECT_NE(row(sidebar, "Data\uFFFDDisk"), nullptr);
  EXPECT_EQ(row(sidebar, "Backup Stick"), nullptr) << "the volume's name stands for the mount";
  for (const char* network : {"films on nas", "host"}) EXPECT_EQ(row(sidebar, network), nullptr) << network;
}

// Properties of a mounted drive's root, with or without its slash, is a drive's window; a folder
// inside it gets a folder's.
TEST_F(SidebarDrives, PropertiesOfADrivesRootAreTheDrives) {
  write_script(
      drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(), "can-eject=true"));
  ASSERT_TRUE(settle([] { return monitor_drives().size() == 1; }));
  TwBrowserWindow* window = open_window();
  BrowserWindow& w = BrowserWindow::of(window);
  auto properties_windows = [&] {
    std::vector<GtkWindow*> out;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      Ref<GtkWindow> shown = adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
      if (PropertiesWindow::of_widget(GTK_WIDGET(shown.get())) != nullptr) out.push_back(shown.get());
    }
    return out;
  };
  const std::string root = uri_of(folder_ / "usb");
  struct Case {
    std::string address;
    std::uint8_t kind;  // 1 a drive's window, 0 a folder's
    std::size_t windows;
  } cases[] = {{root, 1, 1}, {root + "/", 1, 2}, {uri_of(folder_ / "usb" / "inside"), 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    open_properties_for_address(w, c.address, PropertiesTab::General);
    GtkWindow* shown = nullptr;
    ASSERT_TRUE(settle([&] {
      shown = nullptr;
      for (GtkWindow* each : properties_windows())
        if (c.address == gtk_widget_get_name(GTK_WIDGET(each))) shown = each;
      return shown != nullptr && properties_windows().size() == c.windows;
    })) << properties_windows().size();
    EXPECT_EQ(PropertiesWindow::kind(shown), c.kind);
  }
  for (GtkWindow* each : properties_windows()) gtk_window_destroy(each);
}

// "Copy as path" of a place on a phone names the phone as the window does, from the folder shown
// (Ctrl+Shift+C with nothing selected) and from the sidebar's entry alike.
TEST_F(SidebarDrives, CopyAsPathNamesAPhoneByItsName) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write_script(drive("phone", "Pixel", "phone", "mtp://Pixel_123/", "can-unmount=true"));
  TwBrowserWindow* window = open_window();
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(settle([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && row(browser.parts().sidebar, "Pixel"); }));
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window));
  auto clipboard_text = [&]() -> std::string {
    struct Read {
      bool done = false;
      std::string text;
    } read;
    gdk_clipboard_read_text_async(
        clipboard, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<Read*>(data);
          if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), res, nullptr)) {
            r->text = text;
            g_free(text);
          }
          r->done = true;
        },
        &read);
    (void)settle([&] { return read.done; });
    return read.text;
  };
  // A folder of the phone pinned to Quick access: its row's menu, opened with a right click, and
  // its Copy as path.
  pin_location(browser, "mtp://Pixel_123/Music");
  ASSERT_TRUE(settle([&] { return !pin_in_progress(browser); }));
  testing::press_sidebar_menu_row(window, browser.parts().sidebar, "mtp://Pixel_123/Music", "Copy as path");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(settle([&] { return clipboard_text() == "\"Pixel / Music\""; })) << clipboard_text();
  ASSERT_EQ(browser.navigate_to("mtp://Pixel_123/DCIM"), std::nullopt);
  ASSERT_TRUE(settle([&] { return browser.current_location() == "mtp://Pixel_123/DCIM"; })) << browser.current_location();
  ASSERT_TRUE(testing::press_keys("ctrl+shift+c"));
  EXPECT_TRUE(settle([&] { return clipboard_text() == "\"Pixel / DCIM\""; })) << clipboard_text();
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gchar* dir = g_dir_make_tmp("tw-drives-XXXXXX", nullptr);
  tw::scripts = dir;
  g_free(dir);
  g_setenv("GIO_EXTRA_MODULES", TW_SCRIPTED_DRIVES_DIR, TRUE);
  g_setenv("GIO_USE_VOLUME_MONITOR", "tidewell-scripted", TRUE);
  g_setenv("TW_SCRIPTED_DRIVES", (tw::scripts / "drives.ini").c_str(), TRUE);
  g_setenv("TW_SCRIPTED_DRIVES_LOG", (tw::scripts / "drives.log").c_str(), TRUE);
  g_file_set_contents((tw::scripts / "drives.ini").c_str(), "", 0, nullptr);
  gtk_init();
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(tw::scripts, ec);
  return result;
}
