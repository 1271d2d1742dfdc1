// A real SFTP server on 127.0.0.1 at a port of its own, reached through GVfs: the window
// mounts an address with a user name and a port, and its crumbs lead back to that same server.
// A program of its own: the search path for GVfs's ssh is set before anything starts GVfs on
// the test's bus.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tw-app/tests/support/have_xdotool.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/command_bar_state.hpp"
#include "tw-app/window/details_pane/details_request.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-core/archive/extract/job.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"
#include "tw-core/tests/gio_node/sftp_server.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

using SftpCrumbs = WindowFixture;

TEST_F(SftpCrumbs, CrumbsOfAServerWithAUserAndAPortLeadBackToThatServer) {
  if (!have_sftp_tools()) TW_SKIP_UNLESS_IN_ROOT(kNoSftpTools);
  SftpServer server;
  ASSERT_TRUE(server.start());
  fs::create_directories(server.dir() / "srv" / "a" / "b");
  std::ofstream(server.dir() / "srv" / "a" / "b" / "one.txt") << "1";
  std::ofstream(server.dir() / "srv" / "a" / "b" / "two.txt") << "2";

  const std::string server_address =
      std::string("sftp://") + g_get_user_name() + "@127.0.0.1:" + std::to_string(server.port());
  const std::string deep = server_address + (server.dir() / "srv" / "a" / "b").string();
  const std::string middle = server_address + (server.dir() / "srv" / "a").string();

  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& browser = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
  auto listed = [&](const std::string& address, guint count) {
    return testing::wait_for(
        [&] {
          return browser.current_location() == address && pane.listed_address() == address &&
                 pane.item_count() == count;
        },
        30000);
  };

  // Typed in, the address is mounted with the server's key and listed.
  browser.navigate_to(deep);
  ASSERT_TRUE(listed(deep, 2)) << pane.listed_address() << " at " << browser.current_location() << " ssh: " << [&] {
    std::ifstream in(server.dir() / "ssh.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }();

  // Every crumb stays on this user's server at this port; the one for "a" lists "b".
  GtkWidget* crumb_a = nullptr;
  for (GtkWidget* crumb : AddressBar::crumb_buttons(browser.parts().address_bar)) {
    const std::string target =
        g_variant_get_string(gtk_actionable_get_action_target_value(GTK_ACTIONABLE(crumb)), nullptr);
    EXPECT_TRUE(target.starts_with(server_address + "/")) << target;
    if (target == middle || target == middle + "/") crumb_a = crumb;
  }
  ASSERT_NE(crumb_a, nullptr);
  gtk_widget_activate(crumb_a);
  ASSERT_TRUE(listed(middle, 1)) << browser.current_location() << " " << pane.listed_address();
  EXPECT_EQ(pane.entry_at(0)->name, "b");
}

// A window test with a running SFTP server of its own.
class SftpWatch : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (!have_sftp_tools()) TW_SKIP_UNLESS_IN_ROOT(kNoSftpTools);
    ASSERT_TRUE(server.start());
  }
  SftpServer server;
};

// F2 and a new name typed rename an item on a server that stops answering once the name field
// is open: from Enter on, while the folder is read for the new name, the window counts the rename
// as its own operation (a format waits for it there) and another window does not; the item takes
// its new name once the server answers again.
TEST_F(SftpWatch, AnItemRenamedByF2OnASlowServerKeepsOnlyItsWindowBusy) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path far = server.dir() / "far";
  fs::create_directories(far);
  std::ofstream(far / "notes.txt") << "n";
  const std::string address = std::string("sftp://") + g_get_user_name() + "@127.0.0.1:" +
                              std::to_string(server.port()) + far.string();
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  TwBrowserWindow* other_window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  BrowserWindow& other = BrowserWindow::of(other_window);
  gtk_window_set_title(GTK_WINDOW(other_window), "tw-slow-rename");
  gtk_window_set_default_size(GTK_WINDOW(other_window), 1000, 700);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(other_window)));
  ASSERT_TRUE(testing::xdotool("search --sync --name '^tw-slow-rename$' windowfocus --sync"));
  FolderPane& pane = FolderPane::of(other.parts().folder_pane);
  ASSERT_EQ(other.navigate_to(address), std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return pane.listed_address() == address && pane.item_count() == 1; }, 30000));
  const std::string notes = pane.entry_at(0)->uri;
  ASSERT_TRUE(testing::xdotool("mousemove " + testing::cell_point(other_window, notes) + " click 1"));
  ASSERT_TRUE(testing::wait_for([&] { return pane.selected_positions().size() == 1; }, 5000));
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("key --clearmodifiers F2"));
  GtkWidget* field = nullptr;
  ASSERT_TRUE(testing::wait_for([&] {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(other_window));
    field = focus != nullptr && GTK_IS_TEXT(focus) ? focus : nullptr;
    return field != nullptr && gtk_widget_get_mapped(field);
  }, 5000)) << "F2 opened no name field; " << other.last_toast();
  {
    LocaltestHold hold(std::chrono::seconds(30), "sftp");
    ASSERT_TRUE(hold.holds());
    ASSERT_TRUE(testing::xdotool("type --delay 30 plans"));
    ASSERT_TRUE(testing::xdotool("key Return"));
    ASSERT_TRUE(testing::wait_for([&] { return other.file_operations_running(); }, 5000)) << other.last_toast();
    g_action_group_activate_action(G_ACTION_GROUP(other_window), "format-drive", g_variant_new_string("file:///"));
    EXPECT_EQ(other.last_toast(), "Finish the current operation before formatting.");
    g_action_group_activate_action(G_ACTION_GROUP(window), "format-drive", g_variant_new_string("file:///"));
    EXPECT_EQ(browser.last_toast(), "This drive cannot be formatted.");
    EXPECT_TRUE(fs::exists(far / "notes.txt"));
  }
  EXPECT_TRUE(testing::wait_for([&] { return fs::exists(far / "plans.txt"); }, 30000)) << other.last_toast();
  EXPECT_FALSE(fs::exists(far / "notes.txt"));
  EXPECT_TRUE(testing::wait_for([&] { return !other.file_operations_running(); }, 10000));
}

// GVfs's SFTP back end offers no folder monitor: the folder is listed again at the user's
// interval, and the status bar says "Not updated live" with that interval, until the window
// shows a folder that is watched live again.
TEST_F(SftpWatch, AFolderWithoutLiveWatchingIsPolledAndSaysSo) {
  const fs::path srv = server.dir() / "polled";
  fs::create_directories(srv);
  std::ofstream(srv / "one.txt") << "1";
  const std::string address = std::string("sftp://") + g_get_user_name() + "@127.0.0.1:" +
                              std::to_string(server.port()) + srv.string();

  AppContext& context = build([](Preferences& p) { p.network_interval = 2; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& browser = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
  GtkWidget* notice = GTK_WIDGET(StatusBar::watch_state(browser.parts().status_bar));
  EXPECT_FALSE(gtk_widget_get_visible(notice)) << "a local folder is watched live";

  browser.navigate_to(address);
  ASSERT_TRUE(testing::wait_for([&] { return pane.listed_address() == address && pane.item_count() == 1; }, 30000));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(notice); }, 10000));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(notice)), "Not updated live");
  const char* tip = gtk_widget_get_tooltip_text(notice);
  ASSERT_NE(tip, nullptr);
  EXPECT_NE(std::string(tip).find("lists this folder again every 2 seconds;"), std::string::npos) << tip;

  // A file made on the server shows at the next poll.
  std::ofstream(srv / "two.txt") << "2";
  EXPECT_TRUE(testing::wait_for([&] { return pane.item_count() == 2; }, 10000));

  // This PC is no folder: nothing is polled behind it, and the notice goes.
  browser.navigate_to("tw:pc");
  ASSERT_TRUE(testing::wait_for([&] { return !gtk_widget_get_visible(notice); }, 5000));
  std::ofstream(srv / "three.txt") << "3";
  testing::wait_for([] { return false; }, 5000);
  EXPECT_EQ(pane.item_count(), 2u) << "the folder left behind is not listed again";
}

// A server named without a folder opens at the home folder its mount gives, and that folder's
// address is what the tab's history and the address bar hold, not the server's root.
TEST_F(SftpWatch, AServerWithoutAFolderOpensAtItsHomeFolder) {
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  const std::string home = account->pw_dir;
  if (home.empty() || home == "/" || !g_file_test(home.c_str(), G_FILE_TEST_IS_DIR))
    GTEST_SKIP() << "the test user has no home folder of its own";
  const std::string server_address =
      std::string("sftp://") + g_get_user_name() + "@127.0.0.1:" + std::to_string(server.port());
  const auto normal = normalise_location(server_address + home);
  ASSERT_TRUE(normal);
  const std::string expected = *normal;

  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& browser = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
  ASSERT_EQ(browser.navigate_to(server_address + "/"), std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return pane.listed_address() == expected; }, 30000)) << pane.listed_address();
  EXPECT_EQ(browser.current_location(), expected);
  const TabState* tab = browser.tabs().active_tab();
  ASSERT_NE(tab, nullptr);
  for (const HistoryEntry& entry : tab->history.entries())
    EXPECT_NE(normalise_location(entry.address).value_or(entry.address), *normalise_location(server_address + "/"))
        << "the home folder takes the server's entry";
  const std::vector<GtkWidget*> crumbs = AddressBar::crumb_buttons(browser.parts().address_bar);
  ASSERT_FALSE(crumbs.empty());
  const std::string last =
      g_variant_get_string(gtk_actionable_get_action_target_value(GTK_ACTIONABLE(crumbs.back())), nullptr);
  EXPECT_EQ(normalise_location(last).value_or(last), expected) << "the crumbs end at the home folder";
}

// The window's network places hear of every listing of a server folder, refreshes too: a server
// forgotten (signed out of) while its folder stays shown is known again after F5.
TEST_F(SftpWatch, ARefreshOfAServerFolderMakesTheServerKnownAgain) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(server.dir() / "srv" / "docs");
  std::ofstream(server.dir() / "srv" / "docs" / "one.txt") << "1";
  const std::string server_address =
      std::string("sftp://") + g_get_user_name() + "@127.0.0.1:" + std::to_string(server.port());
  const std::string folder = server_address + (server.dir() / "srv" / "docs").string();

  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  BrowserWindow& browser = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
  auto known = [&] {
    return std::ranges::any_of(context.network_locations(), [&](const NetworkLocation& place) {
      return place.address.find("127.0.0.1:" + std::to_string(server.port())) != std::string::npos;
    });
  };
  ASSERT_EQ(browser.navigate_to(folder), std::nullopt);
  ASSERT_TRUE(testing::wait_for(
      [&] {
        return pane.listed_address() == folder && pane.item_count() == 1 &&
               pane.loading()->state() == LoadState::Settled;
      },
      30000))
      << pane.listed_address();
  auto places = [&] {
    std::string out;
    for (const NetworkLocation& place : context.network_locations()) out += " " + place.address;
    return out;
  };
  ASSERT_TRUE(known()) << "the first listing makes the server known:" << places();

  context.begin_server_sign_out("127.0.0.1");
  ASSERT_FALSE(known());
  const std::uint64_t before = pane.loading()->generation();
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_window_is_active(GTK_WINDOW(window)) != FALSE; }, 5000));
  pane.focus_items();
  ASSERT_TRUE(testing::press_keys("F5"));
  ASSERT_TRUE(testing::wait_for(
      [&] { return pane.loading()->generation() != before && pane.loading()->state() == LoadState::Settled; }, 30000));
  EXPECT_EQ(pane.listed_address(), folder);
  EXPECT_TRUE(known()) << "the refreshed listing makes the server known again:" << places();
}

// The details of an SMB location name the window's mapped network drives (here an SFTP
// server mounted as one); a local folder's never do.
TEST_F(SftpWatch, AnSmbLocationsDetailsNameTheMappedDrives) {
  const std::string drive = std::string("sftp://") + g_get_user_name() + "@127.0.0.1:" + std::to_string(server.port()) + "/";
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  gtk_window_present(GTK_WINDOW(window));
  BrowserWindow& browser = BrowserWindow::of(window);
  FolderPane& pane = FolderPane::of(browser.parts().folder_pane);
  const std::string served = drive + server.dir().relative_path().string();
  browser.navigate_to(served);
  ASSERT_TRUE(testing::wait_for([&] { return pane.listed_address() == served; }, 30000));
  const auto mapped = [&] {
    rebuild_network_drive_commands(browser);
    auto request = details_request_for_selection(browser);
    return request ? request->mapped_drives : std::vector<std::string>{"no request"};
  };
  EXPECT_TRUE(mapped().empty()) << "an SFTP folder is no SMB location";

  // Nothing answers on this port: the share's page fails, and the location stays.
  TwBrowserWindow* smb = context.new_window(app_, "smb://127.0.0.1:9/share");
  BrowserWindow& share = BrowserWindow::of(smb);
  ASSERT_TRUE(testing::wait_for([&] { return share.current_location().starts_with("smb://"); }, 10000));
  // The window learns of the mount from the volume monitor.
  const std::string port = ":" + std::to_string(server.port());
  // Servers mounted by earlier tests stay mounted on the bus; this one is among the drives.
  std::optional<DetailsRequest> request;
  const auto names_this_server = [&] {
    return request && std::ranges::any_of(request->mapped_drives, [&](const std::string& address) {
             return address.starts_with("sftp://") && address.find(port) != std::string::npos;
           });
  };
  testing::wait_for([&] {
    rebuild_network_drive_commands(share);
    request = details_request_for_selection(share);
    return names_this_server();
  }, 10000);
  ASSERT_TRUE(request);
  EXPECT_TRUE(names_this_server()) << [&] {
    std::string all;
    for (const std::string& address : request->mapped_drives) all += address + " ";
    return all + "for " + port;
  }();
}

using SftpExtraction = WindowFixture;

// An archive extracted onto the server goes through GIO all the way: files, folders and links
// are made there, the folder appears whole under its name, and a taken name is never replaced.
TEST_F(SftpExtraction, AnArchiveComesOutWholeOnTheServerAndReplacesNothing) {
  if (!have_sftp_tools()) TW_SKIP_UNLESS_IN_ROOT(kNoSftpTools);
  SftpServer server;
  ASSERT_TRUE(server.start());
  const fs::path srv = server.dir() / "srv";
  fs::create_directories(srv / "taken");
  std::ofstream(srv / "taken" / "mine.txt") << "mine";
  const fs::path archive = server.dir() / "a.tar";
  ASSERT_TRUE(run_tool({"python3", "-c",
                        "import tarfile,io,sys\nt=tarfile.open(sys.argv[1],'w')\n"
                        "for n,d in (('docs/a.txt',b'alpha'),('top.txt',b'x'*200000)):\n"
                        "  i=tarfile.TarInfo(n);i.size=len(d);i.mtime=1000000000;t.addfile(i,io.BytesIO(d))\n"
                        "i=tarfile.TarInfo('docs/l');i.type=tarfile.SYMTYPE;i.linkname='a.txt';t.addfile(i)\nt.close()",
                        archive.string()}));
  const std::string server_address =
      std::string("sftp://") + g_get_user_name() + "@127.0.0.1:" + std::to_string(server.port());
  ASSERT_TRUE(mount_enclosing_volume((server_address + "/").c_str()));
  GFile* local_archive = g_file_new_for_path(archive.c_str());
  char* archive_uri = g_file_get_uri(local_archive);
  g_object_unref(local_archive);
  const std::string destination = server_address + srv.string();

  auto made = extract_archive({archive_uri, destination, "fresh"}, {}, nullptr);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->folder_uri, destination + "/fresh");
  EXPECT_EQ(made->links, 1u);
  std::ifstream in(srv / "fresh" / "docs" / "a.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "alpha");
  EXPECT_EQ(fs::file_size(srv / "fresh" / "top.txt"), 200000u);
  EXPECT_TRUE(fs::is_symlink(srv / "fresh" / "docs" / "l"));
  EXPECT_EQ(fs::read_symlink(srv / "fresh" / "docs" / "l"), "a.txt");
  struct stat st{};
  ASSERT_EQ(::stat((srv / "fresh" / "top.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000) << "the member's time, set through GIO";

  auto refused = extract_archive({archive_uri, destination, "taken"}, {}, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ArchiveError::Kind::DestinationExists) << refused.error().message();
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(srv)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"fresh", "taken"})) << "no staging folder is left on the server";
  std::ifstream mine(srv / "taken" / "mine.txt");
  std::string kept;
  mine >> kept;
  EXPECT_EQ(kept, "mine");
  g_free(archive_uri);
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!tw::put_first_on_gvfs_search_path(tw::wrapper_folder())) g_error("the bus's activation environment");
  gtk_init();
  return RUN_ALL_TESTS();
}
