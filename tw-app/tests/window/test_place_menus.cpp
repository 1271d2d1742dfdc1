// Place menus and the sidebar's menus: the entries each kind of place gets in both styles,
// and a real sidebar's background, head-row and hidden-place menus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/place_menus.hpp"
#include "tw-app/window/place_popup/place_popup.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"

namespace tw {
namespace {

using SidebarMenus = WindowFixture;

std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& i : items) out.push_back(i.separator ? "-" : i.label);
  return out;
}

bool has(const std::vector<MenuItem>& items, const std::string& label) {
  return std::ranges::any_of(items, [&](const MenuItem& i) { return i.label == label; });
}

TEST(PlaceMenus, EntriesByKindOfPlace) {
  PlaceMenuFacts facts;
  // An empty bin: the clearing entry is there, dimmed.
  auto bin = place_menu(place_target::RecycleBin{false}, facts, true);
  EXPECT_EQ(labels(bin.items), (std::vector<std::string>{"Open", "Open in new tab", "Open in new window", "-", "Empty Recycle Bin"}));
  EXPECT_EQ(bin.items.back().availability, MenuAvailability::Refused);

  place_target::Drive drive{.address = "file:///media/usb", .can_eject = true, .can_stop = true, .removable = true};
  facts.own_commands = false;
  auto plain = eject_entries(drive, false);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].action, "win.eject");
  auto both = eject_entries(drive, true);
  EXPECT_EQ(labels(both), (std::vector<std::string>{"Eject", "Safely remove"}));
  place_target::Drive stop_only{.address = "file:///media/x", .can_stop = true};
  auto stop = eject_entries(stop_only, false);
  ASSERT_EQ(stop.size(), 1u);
  EXPECT_EQ(stop[0].label, "Eject");
  EXPECT_EQ(stop[0].action, "win.safely-remove");

  // A phone: "Disconnect device", and the compact strip's Copy is refused with the reason.
  place_target::Drive phone{.address = "mtp://phone/", .can_disconnect = true, .drive_kind = 1};
  auto phone_menu = place_menu(phone, facts, true);
  EXPECT_TRUE(has(phone_menu.items, "Disconnect device"));
  EXPECT_EQ(phone_menu.strip[0].refusal, "A phone or camera cannot be copied. Open it and select what to copy.");
  EXPECT_FALSE(has(phone_menu.items, "Format\u2026"));

  // Classic removable drive with a disk tool: Format once, then Open in Disks, then ejecting.
  facts.own_commands = true;
  drive.has_disk_tool = true;
  auto classic = labels(place_menu(drive, facts, false).items);
  EXPECT_EQ(std::ranges::count(classic, std::string("Format\u2026")), 1);
  const auto format = std::ranges::find(classic, std::string("Format\u2026"));
  ASSERT_NE(format, classic.end());
  EXPECT_EQ(*(format - 1), "-");
  EXPECT_EQ(*(format + 1), "Open in Disks");
  EXPECT_EQ(*(format + 2), "Eject");

  EXPECT_EQ(labels(place_menu(place_target::UnmountedVolume{"vol-1"}, facts, true).items),
            (std::vector<std::string>{"Mount volume"}));
  // A pinned folder at an SMB share has no Copy anywhere.
  auto share = place_menu(place_target::PinnedFolder{"smb://nas/share"}, facts, true);
  EXPECT_TRUE(share.strip.empty());
  EXPECT_FALSE(has(share.items, "Copy"));
  // A saved location without own commands and no disconnect address ends with Remove.
  facts.own_commands = false;
  auto saved = place_menu(place_target::SavedNetworkLocation{"smb://nas/share", std::nullopt}, facts, true);
  EXPECT_EQ(saved.items.back().label, "Remove saved location");
  EXPECT_EQ(labels(favorites_menu("file:///f.txt", true, false).items).size(), 13u);
}

TEST_F(SidebarMenus, BackgroundHeadAndHiddenPlaceMenus) {
  AppContext& context = build([](Preferences& prefs) { prefs.hidden_sidebar_places = {"tw:gallery"}; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  g_action_group_activate_action(G_ACTION_GROUP(window), "sidebar-show-all", nullptr);
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  GtkListBox* list = Sidebar::list(sidebar);
  auto y_of = [&](std::size_t index) {
    GtkWidget* row = GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(index)));
    graphene_rect_t b;
    EXPECT_TRUE(gtk_widget_compute_bounds(row, GTK_WIDGET(list), &b));
    return double(b.origin.y + b.size.height / 2);
  };
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));

  const auto background = sidebar_menu(sidebar, true, 1, 1e6);
  ASSERT_TRUE(background);
  EXPECT_EQ(background->items[0].label, "Show This PC");
  EXPECT_TRUE(background->items[0].checked);
  EXPECT_TRUE(has(background->items, "Show all entries"));

  const auto& entries = Sidebar::entries(sidebar);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].address() != nullptr && *entries[i].address() == "tw:gallery") {
      ASSERT_EQ(Sidebar::hidden_states(sidebar)[i], 1);
      const auto shown = sidebar_menu(sidebar, true, 1, y_of(i));
      ASSERT_TRUE(shown);
      EXPECT_EQ(labels(shown->items), (std::vector<std::string>{"Show"}));
    }
    if (entries[i].kind == 1 && entries[i].section == SidebarSection::ThisPc) {
      const auto head = sidebar_menu(sidebar, false, 1, y_of(i));
      ASSERT_TRUE(head);
      EXPECT_EQ(head->items[0].label, "Collapse");
      EXPECT_TRUE(has(head->items, "Add a network location"));
      EXPECT_EQ(head->items.back().label, "Hide section \u201cThis PC\u201d");
    }
  }
  EXPECT_NE(show_sidebar_menu(sidebar, 1, 1e6), nullptr);

  // A middle click on a place row opens it in a background tab; off the rows, nothing.
  const std::size_t tabs = browser.tabs().size();
  const std::string shown = browser.current_location();
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].address() != nullptr && *entries[i].address() == "tw:pc") {
      EXPECT_TRUE(sidebar_middle_click_open(sidebar, y_of(i), GdkModifierType(0)));
      break;
    }
  // The tab actions decide how the place opens; it opens.
  EXPECT_TRUE(browser.tabs().size() == tabs + 1 || browser.current_location() != shown);
  EXPECT_FALSE(sidebar_middle_click_open(sidebar, 1e6, GdkModifierType(0)));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST_F(SidebarMenus, PlaceMenusPopUpAtThePointWithTheWindowsFacts) {
  AppContext& context = build([](Preferences& prefs) { prefs.disk_usage_analyzer = true; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  const PlaceMenuTarget drive = place_target::Drive{.address = "file:///media/usb", .removable = true};
  GtkWidget* sidebar = GTK_WIDGET(browser.parts().sidebar);

  EXPECT_TRUE(place_menu_flags(drive, sidebar).disk_usage) << "a local drive in a browser window";
  GtkWidget* loose = gtk_label_new("outside");
  g_object_ref_sink(loose);
  const PlaceMenuFacts outside = place_menu_flags(drive, loose);
  EXPECT_FALSE(outside.disk_usage);
  EXPECT_TRUE(outside.own_commands);
  EXPECT_EQ(outside.cache_state, 2);
  g_object_unref(loose);

  // The modern look ends with "Show more options"; the classic one does not.
  TwMenuPopover* modern = popup_place_menu(drive, sidebar, true, nullptr, 10.6, 20.2);
  ASSERT_NE(modern, nullptr);
  EXPECT_EQ(MenuPopover::of(modern).items().back().label, "Show more options");
  GdkRectangle at{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(modern), &at));
  EXPECT_EQ((std::array{at.x, at.y, at.width, at.height}), (std::array{10, 20, 1, 1}));
  gtk_popover_popdown(GTK_POPOVER(modern));
  TwMenuPopover* classic = popup_place_menu(drive, sidebar, false, nullptr, 0, 0);
  ASSERT_NE(classic, nullptr);
  EXPECT_NE(MenuPopover::of(classic).items().back().label, "Show more options");
  gtk_popover_popdown(GTK_POPOVER(classic));

  // From a widget inside a pane, the menu hangs on the pane at the converted point.
  GtkWidget* pane = GTK_WIDGET(browser.parts().folder_pane);
  GtkWidget* inner = GTK_WIDGET(FolderPane::of(browser.parts().folder_pane).overlay());
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(inner); }, 5000));
  graphene_point_t from = GRAPHENE_POINT_INIT(5, 7), expected;
  ASSERT_TRUE(gtk_widget_compute_point(inner, pane, &from, &expected));
  TwMenuPopover* in_pane = popup_place_menu_at(drive, inner, true, 5, 7);
  ASSERT_NE(in_pane, nullptr);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(in_pane)), pane);
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(in_pane), &at));
  EXPECT_EQ(at.x, int(expected.x));
  EXPECT_EQ(at.y, int(expected.y));
  gtk_popover_popdown(GTK_POPOVER(in_pane));
}

}  // namespace
}  // namespace tw
