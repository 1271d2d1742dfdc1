// Places named by another program through Show in folder: a server that is not mounted is not
// contacted until the user agrees in the window's own question, and a file is chosen in its
// folder, never opened.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tw-app/integration/desktop_integration.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/navigation/show_in_folder_call.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/user_dirs_file.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <gdk/x11/gdkx.h>

namespace tw {
namespace {

// A TCP port on the loopback that counts who connects, and hangs up on them at once.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
      ADD_FAILURE() << "no listener";
    port_ = ntohs(at.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  int accepted() {
    for (int peer; (peer = accept(fd_, nullptr, nullptr)) >= 0;) {
      close(peer);
      ++accepted_;
    }
    return accepted_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int accepted_ = 0;
};

class OutsidePlaces : public WindowFixture {
 protected:
  void call(const char* method, const std::string& address, const char* startup_id = "") {
    std::string error;
    ASSERT_TRUE(testing::call_show_in_folder(peer_, method, {address}, error, startup_id));
    EXPECT_EQ(error, "");
  }
  // The start-up id the window tells the X server, "" for none.
  static std::string startup_id_of(GtkWindow* window) {
    // GTK marks its X11 calls old; they are what reads the X server's view of the window.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GdkDisplay* display = gdk_surface_get_display(surface);
    Display* x = gdk_x11_display_get_xdisplay(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string id;
    if (XGetWindowProperty(x, gdk_x11_surface_get_xid(surface), gdk_x11_get_xatom_by_name_for_display(display, "_NET_STARTUP_ID"),
                           0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      id.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return id;
  }
  // The shown questions whose texts name the address.
  static std::vector<TwDialog*> questions_naming(const std::string& address) {
    std::vector<TwDialog*> found;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr; l = l->next)
      if (TW_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          testing::texts_of(TW_DIALOG(l->data)).find("An application asks to open " + address + "\n") != std::string::npos)
        found.push_back(TW_DIALOG(l->data));
    g_list_free(all);
    return found;
  }
  static TwDialog* question_naming(const std::string& address) {
    const auto found = questions_naming(address);
    return found.empty() ? nullptr : found.back();
  }
  static bool press(TwDialog* dialog, const char* label) {
    GtkWidget* button = testing::button_labelled(GTK_WIDGET(dialog), label);
    if (button == nullptr || !gtk_widget_get_mapped(button) || !gtk_widget_is_sensitive(button)) return false;
    return testing::xdotool("mousemove " + testing::screen_centre(button) + " click 1");
  }
};

TEST_F(OutsidePlaces, AServerNamedByAnotherProgramIsContactedOnlyOnceTheUserAgrees) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "needs xdotool";
  AppContext& context = build([](Preferences& prefs) { prefs.external_folders_in_new_window = false; });
  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  DesktopIntegration& hub = context.desktop_integration();
  ASSERT_TRUE(hub.start_file_manager_service());
  ASSERT_TRUE(wait_until([&] { return hub.file_manager_name_owned(); }));

  struct Case {
    const char* method;
    const char* scheme;
    const char* path;  // after the host and port
    const char* shown;  // the place the question names, after the host and port
    bool agree;
  } cases[] = {
      {"ShowFolders", "smb", "/share/", "/share", false},
      {"ShowFolders", "davs", "/dav/", "/dav", false},
      {"ShowItems", "ftp", "/pub/readme.txt", "/pub", false},
      {"ShowItemProperties", "sftp", "/srv/notes.txt", "/srv", false},
      {"ShowFolders", "sftp", "/home/", "/home", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.scheme);
    Listener server;
    const std::string host = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(server.port());
    ASSERT_NO_FATAL_FAILURE(call(c.method, host + c.path));
    TwDialog* question = nullptr;
    ASSERT_TRUE(wait_until([&] { return (question = question_naming(host + c.shown)) != nullptr; }, 10000))
        << "no question; the server had " << server.accepted() << " connection(s); shown: " << [&] {
             std::string out;
             if (TwDialog* any = testing::shown_dialog()) out = testing::texts_of(any);
             for (const auto& tab : BrowserWindow::of(window).tab_locations()) out += " tab " + tab;
             return out + " toast " + BrowserWindow::of(window).last_toast();
           }();
    // The question waits; nothing has gone out to the server meanwhile.
    wait_until([] { return false; }, 1500);
    EXPECT_EQ(server.accepted(), 0) << "contacted before the user agreed";
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(question)); }));
    ASSERT_TRUE(press(question, c.agree ? "Connect" : "Cancel"));
    ASSERT_TRUE(wait_until([&] { return question_naming(host + c.shown) == nullptr; }));
    if (c.agree) {
      EXPECT_TRUE(wait_until([&] { return server.accepted() > 0; }, 15000)) << "Connect reached the server";
    } else {
      wait_until([] { return false; }, 1500);
      EXPECT_EQ(server.accepted(), 0) << "contacted after Cancel";
    }
  }
  hub.stop_file_manager_service();
}

// A new window that begins in split view shows the place another program named on both sides:
// both wait for the one question, and the server hears nothing before the answer.
TEST_F(OutsidePlaces, ASplitWindowForAServerAsksOnceAndConnectsOnlyOnceTheUserAgrees) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "needs xdotool";
  AppContext& context = build([](Preferences& prefs) {
    prefs.external_folders_in_new_window = true;
    prefs.begin_in_split_view = true;
    prefs.offer_split_view = true;
  });
  TwBrowserWindow* first = context.new_window(app_, uri_of(folder_));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(first)));
  DesktopIntegration& hub = context.desktop_integration();
  ASSERT_TRUE(hub.start_file_manager_service());
  ASSERT_TRUE(wait_until([&] { return hub.file_manager_name_owned(); }));
  for (const bool agree : {false, true}) {
    SCOPED_TRACE(agree ? "Connect" : "Cancel");
    Listener server;
    const std::string host = "davs://127.0.0.1:" + std::to_string(server.port());
    ASSERT_NO_FATAL_FAILURE(call("ShowFolders", host + "/dav/"));
    ASSERT_TRUE(wait_until([&] { return question_naming(host + "/dav") != nullptr; }, 10000))
        << "no question; the server had " << server.accepted() << " connection(s)";
    // The window made for the request shows the place on both sides.
    TwBrowserWindow* made = nullptr;
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
      if (TwBrowserWindow* browser = BrowserWindow::from(GTK_WINDOW(l->data));
          browser != nullptr && BrowserWindow::of(browser).current_location().starts_with(host))
        made = browser;
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, first);
    const TabState* tab = BrowserWindow::of(made).tabs().active_tab();
    ASSERT_TRUE(tab != nullptr && tab->other_side != nullptr) << "not split";
    EXPECT_EQ(tab->history.current().address, tab->other_side->history.current().address);
    wait_until([] { return false; }, 1500);
    EXPECT_EQ(server.accepted(), 0) << "contacted before the user agreed";
    EXPECT_EQ(questions_naming(host + "/dav").size(), 1u) << "asked more than once";
    TwDialog* question = question_naming(host + "/dav");
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(question)); }));
    ASSERT_TRUE(press(question, agree ? "Connect" : "Cancel"));
    ASSERT_TRUE(wait_until([&] { return question_naming(host + "/dav") == nullptr; }));
    // The other side took the same answer: no second question follows.
    wait_until([] { return false; }, 1500);
    EXPECT_EQ(question_naming(host + "/dav"), nullptr) << "asked again";
    if (agree) {
      EXPECT_TRUE(wait_until([&] { return server.accepted() > 0; }, 15000)) << "Connect reached the server";
    } else {
      EXPECT_EQ(server.accepted(), 0) << "contacted after Cancel";
    }
  }
  hub.stop_file_manager_service();
}

// A file that another program names through ShowFolders is chosen in its folder and never
// opened: a plain file, a script and a launcher alike. The recorder is the default application
// of all three types; the script and the launcher would each leave a mark if they ran.
TEST_F(OutsidePlaces, AFileNamedByAnotherProgramIsChosenInItsFolderNeverOpened) {
  namespace fs = std::filesystem;
  AppContext& context = build([](Preferences& prefs) { prefs.external_folders_in_new_window = false; });
  const fs::path named = folder_ / "named", marks = folder_ / "marks";
  fs::create_directories(named);
  fs::create_directories(marks);
  const fs::path log = marks / "opened.log";
  const fs::path data = g_get_user_data_dir(), config = g_get_user_config_dir();
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  const fs::path recorder = marks / "recorder.sh";
  std::ofstream(recorder) << "#!/bin/sh\necho \"$@\" >> '" << log.string() << "'\n";
  fs::permissions(recorder, fs::perms::owner_all);
  const char* types[] = {"text/plain", "application/x-shellscript", "application/x-desktop"};
  std::string listed, defaults = "[Default Applications]\n";
  for (const char* type : types) {
    listed += std::string(type) + ";";
    defaults += std::string(type) + "=tw-outside-recorder.desktop\n";
  }
  std::ofstream(data / "applications" / "tw-outside-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string() << " %u\nMimeType=" << listed
      << "\n";
  std::ofstream(config / "mimeapps.list") << defaults;
  std::ofstream(named / "notes.txt") << "text\n";
  std::ofstream(named / "run.sh") << "#!/bin/sh\ntouch '" << (marks / "script-ran").string() << "'\n";
  std::ofstream(named / "start.desktop") << "[Desktop Entry]\nType=Application\nName=Start\nExec=touch "
                                         << (marks / "launcher-ran").string() << "\n";
  for (const char* name : {"run.sh", "start.desktop"}) fs::permissions(named / name, fs::perms::owner_all);

  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  BrowserWindow& w = BrowserWindow::of(window);
  DesktopIntegration& hub = context.desktop_integration();
  ASSERT_TRUE(hub.start_file_manager_service());
  ASSERT_TRUE(wait_until([&] { return hub.file_manager_name_owned(); }));
  for (const char* name : {"notes.txt", "run.sh", "start.desktop"}) {
    SCOPED_TRACE(name);
    const std::string file = uri_of(named / name);
    ASSERT_NO_FATAL_FAILURE(call("ShowFolders", file));
    EXPECT_TRUE(wait_until(
        [&] {
          FolderPane& pane = FolderPane::of(active_pane(w));
          return w.current_location() == uri_of(named) && pane.listed_address() == uri_of(named) &&
                 pane.selected_uris() == std::vector<std::string>{file};
        },
        10000))
        << "at " << w.current_location() << ", chosen: " << [&] {
             std::string out;
             for (const std::string& uri : FolderPane::of(active_pane(w)).selected_uris()) out += uri + " ";
             return out;
           }();
    // Whatever would have opened it has had its time.
    wait_until([] { return false; }, 2000);
    EXPECT_FALSE(fs::exists(log)) << "opened in its application";
    EXPECT_EQ(testing::shown_dialog(), nullptr) << "a question about opening it";
  }
  EXPECT_FALSE(fs::exists(marks / "script-ran"));
  EXPECT_FALSE(fs::exists(marks / "launcher-ran"));
  hub.stop_file_manager_service();
}

// Properties that another program asks for open for the item as it stands, named as the window
// names it: a file without its extension, a link to a folder as the link with its whole name,
// a standard folder by its standard name, the file system's root as the drive, an item that
// cannot be read by its place's title; and a folder on a server that is not mounted opens once
// the server is mounted, as the folder it is.
TEST_F(OutsidePlaces, PropertiesAskedForByAnotherProgramOpenForTheItemAsItStands) {
  namespace fs = std::filesystem;
  const testing::UserDirsFile dirs("XDG_DOCUMENTS_DIR", "Papers");
  AppContext& context = build([](Preferences& prefs) {
    prefs.external_folders_in_new_window = false;
    prefs.connect_external_shares = true;
  });
  ASSERT_TRUE(dirs.read_by(context)) << "the standard folders were not read";
  fs::create_directories(folder_ / "real");
  fs::create_directory_symlink(folder_ / "real", folder_ / "shelf");
  std::ofstream(folder_ / "notes.txt") << "text\n";
  fs::create_directories(folder_ / "remote" / "albums");
  show_sftp_through_localtest();
  unmount_localtest();
  ASSERT_FALSE(localtest_mounted());

  TwBrowserWindow* window = context.new_window(app_, uri_of(folder_));
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_FALSE(BrowserWindow::of(window).extensions_shown());
  DesktopIntegration& hub = context.desktop_integration();
  ASSERT_TRUE(hub.start_file_manager_service());
  ASSERT_TRUE(wait_until([&] { return hub.file_manager_name_owned(); }));
  const std::string server = "sftp://tw-staging" + (folder_ / "remote" / "albums").string();
  const struct {
    std::string address;
    const char* title;
    bool details_page;  // a folder has none
    std::uint8_t kind;  // 1 for a drive
  } cases[] = {
      {uri_of(folder_ / "notes.txt"), "notes Properties", true, 0},
      {uri_of(folder_ / "shelf"), "shelf Properties", true, 0},
      {uri_of(dirs.folder()), "Documents Properties", false, 0},
      {"file:///", "Local Disk Properties", false, 1},
      {uri_of(folder_ / "gone.txt"), "gone.txt Properties", true, 0},
      {server, "albums Properties", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    ASSERT_NO_FATAL_FAILURE(call("ShowItemProperties", c.address));
    GtkWindow* shown = nullptr;
    ASSERT_TRUE(wait_until([&] { return (shown = testing::shown_properties_window()) != nullptr; }, 15000))
        << "toast: " << BrowserWindow::of(window).last_toast();
    EXPECT_EQ(std::string(gtk_window_get_title(shown)), c.title);
    EXPECT_EQ(std::string(gtk_widget_get_name(GTK_WIDGET(shown))), c.address);
    EXPECT_EQ(PropertiesWindow::kind(shown), c.kind);
    EXPECT_EQ(PropertiesWindow::select_tab(shown, "details"), c.details_page);
    gtk_window_destroy(shown);
    ASSERT_TRUE(wait_until([&] { return testing::shown_properties_window() == nullptr; }));
  }
  EXPECT_TRUE(localtest_mounted());

  // The start-up id of the asking program's launch goes to the Properties window it asked for,
  // and to none after it.
  for (const char* id : {"tw-outside-asks_TIME100", ""}) {
    SCOPED_TRACE(id);
    ASSERT_NO_FATAL_FAILURE(call("ShowItemProperties", uri_of(folder_ / "notes.txt"), id));
    GtkWindow* shown = nullptr;
    ASSERT_TRUE(wait_until([&] { return (shown = testing::shown_properties_window()) != nullptr; }, 15000));
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(shown)); }));
    EXPECT_EQ(startup_id_of(shown), id);
    gtk_window_destroy(shown);
    ASSERT_TRUE(wait_until([&] { return testing::shown_properties_window() == nullptr; }));
  }
  hub.stop_file_manager_service();
  unmount_localtest();
}

}  // namespace
}  // namespace tw
