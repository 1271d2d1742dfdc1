// The drives fixture: a real window over the scripted volume monitor of tests/support, whose
// script and log main() sets before GIO loads its modules.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <algorithm>
#include <filesystem>
#include <format>
#include <fstream>
#include <sstream>
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/network/discovery.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/root_places_probe.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/window/actions/properties.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/disk_tools/removed_mounts.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_drop/program_drop.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/unmounting.hpp"
#include "tw-app/window/place_menus.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_sections.hpp"
#include "tw-app/window/this_pc/this_pc_page.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-core/drives/busy_drives.hpp"

namespace tw {


namespace fs = std::filesystem;

inline fs::path scripts;  // the script and its log, set by main before GIO loads its modules

// smb://tw-nas/projects/docs as a share would list it, from a local folder; the share's root
// stays the scripted mount's.
inline std::string served_docs;
inline void serve_docs_of_tw_nas() {
  static const bool registered = g_vfs_register_uri_scheme(
      g_vfs_get_default(), "smb",
      [](GVfs*, const char* identifier, gpointer) -> GFile* {
        constexpr std::string_view kDocs = "smb://tw-nas/projects/docs";
        const std::string_view text = identifier;
        if (!text.starts_with(kDocs)) return nullptr;
        return g_file_new_for_uri((served_docs + std::string(text.substr(kDocs.size()))).c_str());
      },
      nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(registered);
}

using testing::alert_saying;

class SidebarDrives : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    fs::remove(scripts / "drives.log");
    for (const char* name : {"usb", "dvd", "data", "spare"})
      fs::create_directories(folder_ / name / "inside");
  }
  void TearDown() override {
    write_script("");
    settle([] { return monitor_drives().empty(); });
    WindowFixture::TearDown();
  }
  // Replaces the script at once, as a drive plugged in or pulled out.
  static void write_script(const std::string& text) {
    ASSERT_TRUE(g_file_set_contents((scripts / "drives.ini").c_str(), text.c_str(), -1, nullptr));
  }
  static bool settle(const std::function<bool()>& done) { return wait_until(done, 10000); }
  std::string drive(const char* id, const char* name, const char* kind, const std::string& root,
                    const std::string& extra) {
    return std::string("[") + id + "]\nname=" + name + "\nkind=" + kind + "\nroot=" + root + "\n" +
           extra + "\n";
  }
  std::string standard_drives() {
    return drive("usb", "Backup Stick", "removable", (folder_ / "usb").string(),
                 "can-eject=true\ncan-stop=true\nuuid=U-1\ndevice=/dev/sdb1") +
           drive("dvd", "Holiday DVD", "optical", (folder_ / "dvd").string(),
                 "can-eject=true\ndevice=/dev/sr0") +
           drive("phone", "Pixel", "phone", "mtp://Pixel_123/", "can-unmount=true") +
           drive("data", "Data", "internal", (folder_ / "data").string(),
                 "can-unmount=false\ndevice=/dev/sda2") +
           drive("spare", "Spare", "removable", (folder_ / "spare").string(),
                 "mounted=false\nuuid=SPARE-1\ncan-eject=true");
  }
  static std::string actions() {
    std::ifstream in(scripts / "drives.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static const SidebarEntry* row(TwSidebar* sidebar, const std::string& name) {
    for (const SidebarEntry& entry : Sidebar::entries(sidebar))
      if (entry.section == SidebarSection::ThisPc && entry.name == name) return &entry;
    return nullptr;
  }
  static std::vector<std::string> labels(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& item : items)
      if (!item.separator) out.push_back(item.label);
    return out;
  }
  // The Network page shown after a disconnect or a sign-out browses nothing here.
  static void browse_nothing(BrowserWindow& browser) {
    auto runner = std::make_shared<DiscoveryRunner>();
    runner->probe = [](std::function<void(DiscoverySupport)> done) { done({false, false, false}); };
    set_discovery_runner(G_OBJECT(browser.context()), runner);
  }
  // Confirms the sign-out with saved sign-ins kept: no keyring runs here to remove them from.
  static void confirm_sign_out_keeping_credentials(TwDialog* dialog) {
    std::function<void(GtkWidget*)> untick = [&](GtkWidget* at) {
      if (GTK_IS_CHECK_BUTTON(at) &&
          g_strcmp0(gtk_check_button_get_label(GTK_CHECK_BUTTON(at)), "Forget saved credentials for this server") == 0)
        gtk_check_button_set_active(GTK_CHECK_BUTTON(at), FALSE);
      for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) untick(c);
    };
    untick(GTK_WIDGET(dialog));
    answer(dialog, "Sign out");
  }
  // Each This PC tile the active pane shows, in order, with the section that holds it.
  static void each_this_pc_tile(BrowserWindow& browser,
                                const std::function<void(GtkFlowBox* section, const DriveTile& tile)>& visit) {
    FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(pane.landing())); c; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_FLOW_BOX(c))
        for (int i = 0; GtkFlowBoxChild* tile = gtk_flow_box_get_child_at_index(GTK_FLOW_BOX(c), i); ++i)
          if (const DriveTile* record = drive_tile_of(tile)) visit(GTK_FLOW_BOX(c), *record);
  }
  // The names of the This PC tiles the active pane shows, in order.
  static std::vector<std::string> this_pc_tile_names(BrowserWindow& browser) {
    std::vector<std::string> names;
    each_this_pc_tile(browser, [&](GtkFlowBox*, const DriveTile& tile) { names.push_back(tile.name); });
    return names;
  }
  // A window at This PC with no drive plugged, once the page is shown: its page.
  GtkBox* this_pc_without_drives(TwBrowserWindow*& window) {
    write_script("");
    window = open_window();
    BrowserWindow& browser = BrowserWindow::of(window);
    EXPECT_EQ(browser.navigate_to("tw:pc"), std::nullopt);
    GtkBox* landing = FolderPane::of(browser.parts().folder_pane).landing();
    EXPECT_TRUE(settle([&] { return gtk_widget_has_css_class(GTK_WIDGET(landing), "this-pc"); }));
    return landing;
  }
  // The copy's question maps at 0,0 like the others: moved below the dialogs, it covers nothing.
  static void move_progress_window_aside(TwBrowserWindow* window) {
    TwProgressWindow* progress = ProgressWindow::for_browser_window(GTK_WINDOW(window));
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(settle([&] { return gtk_widget_get_mapped(GTK_WIDGET(progress)); }));
    ASSERT_TRUE(testing::xdotool("windowmove " +
                                 std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(progress)))) +
                                 " 0 900"));
    testing::wait_for([] { return false; }, 300);
  }
  static std::string toast_text(BrowserWindow& browser) {
    TwToast* toast = browser.parts().toast;
    return gtk_widget_get_visible(GTK_WIDGET(toast)) ? gtk_label_get_text(Toast::of(toast).label())
                                                     : "";
  }
};

}  // namespace tw
