// Places named by another program through Show in folder: a server that is not mounted is not
// contacted until the user agrees in the window's own question.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tw-app/integration/desktop_integration.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/navigation/show_in_folder_call.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-core/base/gobject.hpp"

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
  void call(const char* method, const std::string& address) {
    std::string error;
    ASSERT_TRUE(testing::call_show_in_folder(peer_, method, {address}, error));
    EXPECT_EQ(error, "");
  }
  // The shown question whose texts name the address.
  static TwDialog* question_naming(const std::string& address) {
    TwDialog* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr; l = l->next)
      if (TW_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
          testing::texts_of(TW_DIALOG(l->data)).find("An application asks to open " + address + "\n") != std::string::npos)
        found = TW_DIALOG(l->data);
    g_list_free(all);
    return found;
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

}  // namespace
}  // namespace tw
