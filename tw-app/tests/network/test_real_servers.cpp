// Connecting, signing in and the mount errors against real servers that the tests start on
// 127.0.0.1 (FTP by python3-pyftpdlib, WebDAV by rclone, SMB by Samba), reached through GVfs's own back ends: the
// window's connect step mounts with the sign-in window's answer, the mounted place lists what
// the server holds, and what goes wrong reads as the person is told it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tw-app/tests/window/held_copy.hpp"
#include "tw-app/dialog/frame.hpp"
#include "tw-app/network/connect.hpp"
#include "tw-app/tests/support/sign_in_window.hpp"
#include "tw-app/tests/window/navigation/dialogs.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/mounting.hpp"
#include "tw-core/tests/support/child_process.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The FTP and WebDAV tests put this user into the address, so the sign-in window has no name to
// fill in. The SMB test signs in as the account running the tests instead. The password is the
// right one on all three servers.
constexpr const char* kUser = "alice";
constexpr const char* kPassword = "open sesame";

// A server program started for one test; it prints the port it listens on as its first line.
class Peer {
 public:
  // Reads until a newline arrives, the server closes its output or 15 seconds pass. A first line
  // of "41873" gives port 41873; a server that dies early leaves an empty line, which atoi turns
  // into 0, the value for not started.
  explicit Peer(std::vector<const char*> argv) {
    int out = -1;
    pid_ = testing_support::spawn(std::move(argv), &out);
    if (pid_ <= 0 || out < 0) return;
    std::string line;
    const gint64 until = g_get_monotonic_time() + 15 * G_USEC_PER_SEC;
    while (line.find('\n') == std::string::npos && g_get_monotonic_time() < until) {
      // Waits in slices of 200 ms, so that a silent server cannot hold the loop past its deadline.
      // An interrupted poll also just goes round again.
      pollfd ready{out, POLLIN, 0};
      if (poll(&ready, 1, 200) <= 0) continue;
      char buffer[64];
      const ssize_t got = read(out, buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, static_cast<std::size_t>(got));
    }
    // Only the port is wanted from the pipe, so this end is closed as soon as the reading stops.
    close(out);
    port_ = std::atoi(line.c_str());
  }
  // A server told its port: ready once it takes a connection there.
  Peer(std::vector<const char*> argv, int port) {
    // Nothing is read from this server. It is tried every 100 ms for up to 20 seconds, and port_
    // stays 0 until a connection succeeds, so port() means the same after either constructor.
    pid_ = testing_support::spawn(std::move(argv));
    if (pid_ <= 0) return;
    GSocketClient* client = g_socket_client_new();
    const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (port_ == 0 && g_get_monotonic_time() < until) {
      if (GSocketConnection* connection = g_socket_client_connect_to_host(client, "127.0.0.1", port, nullptr, nullptr)) {
        port_ = port;
        g_object_unref(connection);
      } else {
        g_usleep(100'000);
      }
    }
    g_object_unref(client);
  }
  ~Peer() { testing_support::stop(pid_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  // 0 when the server did not start.
  [[nodiscard]] int port() const { return port_; }

 private:
  // Stays 0 until a spawn has been tried; the destructor hands it to stop() whether or not the
  // server became ready.
  GPid pid_ = 0;
  int port_ = 0;
};

// A port nothing listens on: taken from the system, then let go.
int closed_port() {
  // The socket is bound but never listens. Besides the address with nobody behind it, the tests
  // take from here the port they tell rclone and smbd to use.
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 asks the system to pick a free one, which is then read back from the bound socket. If
  // no address can be read, the result is 1.
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  g_socket_bind(socket, any, FALSE, nullptr);
  GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
  const int port = bound != nullptr ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 1;
  if (bound != nullptr) g_object_unref(bound);
  g_object_unref(any);
  g_object_unref(loopback);
  g_socket_close(socket, nullptr);
  g_object_unref(socket);
  return port;
}

// Run with python3 -c, so sys.argv[1] is the folder to serve, [2] the user and [3] the password.
// Binding to port 0 lets the system choose, and the printed line tells Peer the choice. The flush
// is needed because output to a pipe is buffered and serve_forever does not return.
constexpr const char* kFtpServer = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
users = DummyAuthorizer()
users.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elradfmwMT')
FTPHandler.authorizer = users
server = FTPServer(('127.0.0.1', 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
)";

void unmount_all_of(const std::string& prefix) {
  GVolumeMonitor* monitor = g_volume_monitor_get();
  GList* mounts = g_volume_monitor_get_mounts(monitor);
  for (GList* l = mounts; l != nullptr; l = l->next) {
    GMount* mount = G_MOUNT(l->data);
    GFile* root = g_mount_get_root(mount);
    GLibPtr<char> uri{g_file_get_uri(root)};
    g_object_unref(root);
    if (!std::string(uri.get()).starts_with(prefix)) continue;
    bool done = false;
    // Forced, because the test's server has already been stopped when TearDown gets here: the Peer
    // is a local of the test body and goes first. The callback sets done whether the unmount
    // worked or not, so a failed one does not use up the 15 seconds.
    g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_FORCE, nullptr, nullptr,
                                   +[](GObject* source, GAsyncResult* result, gpointer data) {
                                     g_mount_unmount_with_operation_finish(G_MOUNT(source), result, nullptr);
                                     *static_cast<bool*>(data) = true;
                                   },
                                   &done);
    testing::wait_for([&] { return done; }, 15000);
  }
  // The monitor hands over the list together with a reference to each mount, so both are released
  // here, after the last use of any mount.
  g_list_free_full(mounts, g_object_unref);
  g_object_unref(monitor);
}

// The names directly inside the folder, as a set, so the order in which the server lists them does
// not matter. A folder that cannot be listed fails the test and gives an empty set.
std::set<std::string> names_in(const std::string& address) {
  std::set<std::string> names;
  GFile* folder = g_file_new_for_uri(address.c_str());
  GError* error = nullptr;
  GFileEnumerator* children =
      g_file_enumerate_children(folder, G_FILE_ATTRIBUTE_STANDARD_NAME, G_FILE_QUERY_INFO_NONE, nullptr, &error);
  if (children == nullptr) {
    ADD_FAILURE() << address << ": " << error->message;
    g_error_free(error);
  } else {
    // Null ends the loop both at the last entry and on an error; a listing cut short shows up as
    // missing names when the caller compares.
    while (GFileInfo* info = g_file_enumerator_next_file(children, nullptr, nullptr)) {
      names.insert(g_file_info_get_name(info));
      g_object_unref(info);
    }
    g_object_unref(children);
  }
  g_object_unref(folder);
  return names;
}

class RealServers : public WindowFixture {
 protected:
  // The mounts go before the fixture's own teardown. The prefixes are those the test recorded once
  // its server was up.
  void TearDown() override {
    for (const std::string& prefix : servers_) unmount_all_of(prefix);
    WindowFixture::TearDown();
  }
  // What the connect step of a dialog ends with: the label it connected under, or the error
  // line's text. A sign-in question is answered with `password` (none: cancelled); `asked`
  // counts the questions.
  struct Connected {
    // Set only by the callback of a successful connect, so an empty label is how callers recognise
    // a failure; error is filled only then.
    std::optional<std::string> label;
    std::string error;
    int asked = 0;
  };
  // Runs one whole connect in a dialog of its own, playing the person at each sign-in window.
  // Passwords are used in order: with {"wrong", kPassword} the first question gets "wrong", the
  // second the right one, and a third would be cancelled. An empty list cancels the first
  // question.
  Connected connect(TwBrowserWindow* window, const std::string& address, bool fresh,
                    std::vector<std::optional<std::string>> passwords) {
    TwDialog* dialog = Dialog::create(GTK_WINDOW(window), "Connect", "");
    Dialog& d = Dialog::of(dialog);
    d.add_response("Connect", DialogButtonStyle::Accent);
    Connected out;
    ConnectionRequest request{address, "", std::nullopt, true, fresh};
    // The step reports success through this callback and failure through the dialog's error line,
    // so both are watched below. The callback writes into out, which lives until the dialog has
    // been destroyed.
    connect_network_location(GTK_WINDOW(window), dialog, request, window_network(BrowserWindow::of(window)),
                             [&](GtkWindow*, TwDialog*, const std::string&, const std::string& label, bool) {
                               out.label = label;
                             });
    GtkLabel* error = d.frame_state().error_label();
    // The sign-in window last acted on. It may still be showing while its answer is worked on, and
    // without this it would be answered and counted a second time.
    TwSignInDialog* answered = nullptr;
    const auto over = [&] { return out.label.has_value() || gtk_widget_get_visible(GTK_WIDGET(error)); };
    // One limit of 60 seconds for the whole connect, questions included. Each wait gets only what
    // is left: after 20 seconds, 40000 ms.
    const gint64 until = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    bool ended = false;
    while (!ended && g_get_monotonic_time() < until) {
      TwSignInDialog* sign_in = nullptr;
      testing::wait_for(
          [&] {
            sign_in = shown_sign_in();
            // Once no window is showing, the old pointer is forgotten, because a later window may
            // be created at the same memory address and would then be taken for the answered one.
            if (sign_in == nullptr) answered = nullptr;
            return over() || (sign_in != nullptr && sign_in != answered);
          },
          int((until - g_get_monotonic_time()) / 1000));
      // Checked before any answering, so a connect that has ended is not given another password
      // even if a sign-in window is still found.
      if (over()) {
        ended = true;
        break;
      }
      // The wait ran out with nothing new to answer; the loop condition then ends the run.
      if (sign_in == nullptr || sign_in == answered) continue;
      // Answered as a person does, in the window on the screen.
      answered = sign_in;
      const std::size_t turn = static_cast<std::size_t>(out.asked++);
      const std::optional<std::string> password = turn < passwords.size() ? passwords[turn] : std::nullopt;
      if (password) {
        GtkEditable* user = GTK_EDITABLE(sign_in_part<GtkEntry>(sign_in, "username_entry"));
        // A name is typed only if the test set one and the field is shown empty, so a user taken
        // from the address is left as it stands.
        if (!user_.empty() && gtk_widget_get_visible(GTK_WIDGET(user)) && *gtk_editable_get_text(user) == '\0') {
          EXPECT_TRUE(testing::type_into(GTK_WIDGET(user), user_));
        }
        // Unticked on every answer, whatever the box showed at first, since later steps count how
        // often the password is asked for.
        EXPECT_TRUE(testing::set_ticked(GTK_WIDGET(sign_in_part<GtkCheckButton>(sign_in, "remember_check")), false));
        EXPECT_TRUE(testing::type_into(GTK_WIDGET(sign_in_part<GtkEntry>(sign_in, "password_entry")), *password));
        EXPECT_TRUE(testing::press(GTK_WIDGET(sign_in_part<GtkButton>(sign_in, "connect_button"))));
      } else {
        EXPECT_TRUE(testing::press(GTK_WIDGET(sign_in_part<GtkButton>(sign_in, "cancel_button"))));
      }
    }
    EXPECT_TRUE(ended) << address << " did not end";
    // Copied before the dialog is destroyed, as the text belongs to its label. After a timeout
    // this is whatever the line holds, and the failure above has already been recorded.
    if (!out.label) out.error = gtk_label_get_text(error);
    gtk_window_destroy(GTK_WINDOW(dialog));
    return out;
  }
  void signs_in_and_fails_as_told(TwBrowserWindow* window, const std::string& host, const std::string& nobody);
  // Address prefixes for TearDown to unmount. Each test adds its own after its server has started
  // and before the first connect, so mounts are ended even when a check stops the test early.
  std::vector<std::string> servers_;
  std::string user_;  // typed into an empty user field of the sign-in window
};

// The same road on every server: a wrong password is asked again and the right one mounts;
// the place lists the server's files; a file, other credentials while mounted and a port with
// nobody behind it each end in their sentence; a mounted folder connects without a question.
void RealServers::signs_in_and_fails_as_told(TwBrowserWindow* window, const std::string& host,
                                             const std::string& nobody) {
  // The cases below depend on this mount. A failed ASSERT leaves only this function, not the test
  // that called it, which is why the SMB test checks for its mount again afterwards.
  Connected signed_in = connect(window, host + "/", false, {"wrong", kPassword});
  ASSERT_TRUE(signed_in.label) << signed_in.error;
  EXPECT_EQ(signed_in.asked, 2);
  // Must match what fill_served creates.
  EXPECT_EQ(names_in(host + "/"), (std::set<std::string>{"docs", "notes.txt"}));

  struct Case {
    const char* what;
    std::string address;
    bool fresh;
    std::string error;
  };
  // No passwords are given, so a question in any of these cases would be cancelled and show as
  // asked 1 instead of 0. The first two rely on the server being mounted already.
  const std::vector<Case> cases = {
      {"a file", host + "/notes.txt", false, "This location is not a folder."},
      {"other credentials while mounted", host + "/docs", true,
       "Multiple connections to a server or shared resource by the same user, using more than one user name, are "
       "not allowed. Disconnect all previous connections to the server or shared resource and try again."},
      {"nobody listening", nobody, false, "The network name cannot be found."},
  };
  for (const Case& c : cases) {
    Connected got = connect(window, c.address, c.fresh, {});
    EXPECT_FALSE(got.label) << c.what;
    EXPECT_EQ(got.error, c.error) << c.what;
    EXPECT_EQ(got.asked, 0) << c.what;
  }
  // The same folder as in the case with other credentials, but with fresh false: that flag alone
  // decides between the refusal and a connect without a question.
  Connected again = connect(window, host + "/docs", false, {});
  EXPECT_TRUE(again.label) << again.error;
  EXPECT_EQ(again.asked, 0);
}

// The folder a server offers: a folder and a file.
fs::path fill_served(const fs::path& folder) {
  const fs::path served = folder / "served";
  fs::create_directories(served / "docs");
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // server starts.
  std::ofstream(served / "notes.txt") << "notes";
  return served;
}

TEST_F(RealServers, Ftp) {
  if (!g_file_test("/usr/libexec/gvfsd-ftp", G_FILE_TEST_IS_EXECUTABLE))
    TW_SKIP_UNLESS_IN_ROOT("GVfs's FTP back end (gvfs-backends) is not installed");
  const fs::path served = fill_served(folder_);
  // served is a named local because argv holds bare pointers into its text, which must stay valid
  // until the server has been spawned.
  Peer server({"python3", "-c", kFtpServer, served.c_str(), kUser, kPassword});
  if (server.port() == 0) TW_SKIP_UNLESS_IN_ROOT("the FTP server (python3-pyftpdlib) did not start");
  servers_.push_back("ftp://");
  signs_in_and_fails_as_told(open_window(), "ftp://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(server.port()),
                             "ftp://127.0.0.1:" + std::to_string(closed_port()) + "/");
}

TEST_F(RealServers, WebDav) {
  if (!g_file_test("/usr/libexec/gvfsd-dav", G_FILE_TEST_IS_EXECUTABLE))
    TW_SKIP_UNLESS_IN_ROOT("GVfs's WebDAV back end (gvfs-backends) is not installed");
  GLibPtr<char> rclone{g_find_program_in_path("rclone")};
  if (!rclone) TW_SKIP_UNLESS_IN_ROOT("rclone is not installed");
  const fs::path served = fill_served(folder_);
  // rclone is told its port rather than printing one, so the port is chosen first and Peer's
  // second constructor waits until it takes connections.
  const int port = closed_port();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const std::string config = (folder_ / "rclone.conf").string();
  // An empty configuration in the test's folder, so that rclone does not read the one of the
  // person running the tests.
  std::ofstream(config) << "";
  Peer server({rclone.get(), "serve", "webdav", "--config", config.c_str(), "--addr", address.c_str(), "--user", kUser,
               "--pass", kPassword, served.c_str()},
              port);
  if (server.port() == 0) TW_SKIP_UNLESS_IN_ROOT("the WebDAV server (rclone serve webdav) did not start");
  servers_.push_back("dav://");
  signs_in_and_fails_as_told(open_window(), "dav://" + std::string(kUser) + "@" + address,
                             "dav://127.0.0.1:" + std::to_string(closed_port()) + "/");
}


// Asks the volume monitor anew on each call, so it can serve as the condition of a wait. The loop
// runs through the whole list even after a match.
bool mounted_under(const std::string& prefix) {
  bool found = false;
  GVolumeMonitor* monitor = g_volume_monitor_get();
  GList* mounts = g_volume_monitor_get_mounts(monitor);
  for (GList* l = mounts; l != nullptr; l = l->next) {
    GFile* root = g_mount_get_root(G_MOUNT(l->data));
    GLibPtr<char> uri{g_file_get_uri(root)};
    g_object_unref(root);
    found = found || std::string(uri.get()).starts_with(prefix);
  }
  g_list_free_full(mounts, g_object_unref);
  g_object_unref(monitor);
  return found;
}

// Samba's server as this user, on a port of its own, with one share and this user's password
// in its own account database.
std::optional<std::vector<std::string>> samba_setup(const fs::path& folder, const fs::path& share, int port) {
  const fs::path state = folder / "samba";
  // The directories named in the configuration below. They lie in the test's folder because
  // Samba's usual ones belong to the system and an ordinary user cannot write there.
  for (const char* d : {"lock", "state", "cache", "pid", "private", "ncalrpc", "binddns"})
    fs::create_directories(state / d);
  const std::string conf = (state / "smb.conf").string();
  // With "map to guest = never" a wrong password is refused instead of being let in as a guest;
  // the shared steps need that refusal to be asked a second time.
  std::ofstream(conf) << "[global]\n"
                      << "  smb ports = " << port << "\n"
                      << "  interfaces = 127.0.0.1\n  bind interfaces only = yes\n"
                      << "  lock directory = " << (state / "lock").string() << "\n"
                      << "  state directory = " << (state / "state").string() << "\n"
                      << "  cache directory = " << (state / "cache").string() << "\n"
                      << "  pid directory = " << (state / "pid").string() << "\n"
                      << "  private dir = " << (state / "private").string() << "\n"
                      << "  ncalrpc dir = " << (state / "ncalrpc").string() << "\n"
                      << "  binddns dir = " << (state / "binddns").string() << "\n"
                      << "  log file = " << (state / "log.%m").string() << "\n"
                      << "  passdb backend = tdbsam:" << (state / "private" / "passdb.tdb").string() << "\n"
                      << "  server role = standalone server\n  map to guest = never\n"
                      << "  load printers = no\n  printing = bsd\n  printcap name = /dev/null\n"
                      << "  disable spoolss = yes\n  server min protocol = SMB2\n"
                      << "[share]\n  path = " << share.string() << "\n  read only = no\n";
  // With -t pdbedit reads the password and its repetition from standard input, hence the two
  // lines. The quotes keep "open sesame" one argument. The account is the user running the tests,
  // since Samba's accounts need a system user of the same name.
  const std::string add = std::string("printf '%s\\n%s\\n' '") + kPassword + "' '" + kPassword + "' | pdbedit -s '" +
                          conf + "' -a -t -u '" + g_get_user_name() + "'";
  const char* argv[] = {"sh", "-c", add.c_str(), nullptr};
  gint status = 0;
  // Two separate failures: the shell could not be started, or it ended with an error. The status
  // of a pipeline is that of its last command, here pdbedit.
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                    nullptr, nullptr, nullptr, &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr))
    return std::nullopt;
  // As a daemon: in the foreground smbd ends once its standard input does.
  return std::vector<std::string>{"smbd", "--daemon", "--configfile=" + conf};
}

// The secret service's name on the private bus, taken from the keyring the bus started (which
// lets it go only by ending): every call waits until refused, as a keyring that cannot serve.
class RefusingKeyring {
 public:
  static constexpr const char* kName = "org.freedesktop.secrets";
  RefusingKeyring() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // Only OpenSession is declared, the call a client begins with. GDBus itself answers a call to
    // any other method with an error, so held_ holds nothing but OpenSession calls.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.Secret.Service'><method name='OpenSession'>"
        "<arg type='s' direction='in'/><arg type='v' direction='in'/>"
        "<arg type='v' direction='out'/><arg type='o' direction='out'/></method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
            GDBusMethodInvocation* invocation, gpointer self) {
          auto* keyring = static_cast<RefusingKeyring*>(self);
          // The handler owns the invocation until it is answered, so keeping it here leaves the
          // caller waiting. Once refusing_ is set, the call is stored and refused straight away by
          // the same path.
          keyring->held_.push_back(invocation);
          if (keyring->refusing_) keyring->refuse();
        },
        nullptr, nullptr, {}};
    // Registered before the name is requested, so that a call arriving the moment the name passes
    // over finds the object.
    object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/secrets", node->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    const std::string self = g_dbus_connection_get_unique_name(bus_);
    // Next in line, so that the name passes straight to us and nothing starts another keyring.
    constexpr guint32 kReplace = 2;
    // Flag 2 asks to replace the present owner. The flag against queueing is left out, so if the
    // owner does not allow replacement the request stays in the queue.
    if (GVariant* queued = to_bus("RequestName", g_variant_new("(su)", kName, kReplace)))
      g_variant_unref(queued);
    // Nobody is ended if the name is free or already ours. Otherwise the bus tells the owner's
    // process, and the check against getpid keeps the test from ending itself.
    if (const std::string keyring = owner(); !keyring.empty() && keyring != self) {
      if (GVariant* pid = to_bus("GetConnectionUnixProcessID", g_variant_new("(s)", keyring.c_str()))) {
        guint32 number = 0;
        g_variant_get(pid, "(u)", &number);
        g_variant_unref(pid);
        if (number > 0 && static_cast<pid_t>(number) != getpid()) kill(static_cast<pid_t>(number), SIGTERM);
      }
    }
    // The name moves only when the old owner's connection is gone, which takes time after the
    // signal. Tests must check taken() before relying on this object.
    taken_ = testing::wait_for([&] { return owner() == self; }, 10000);
  }
  ~RefusingKeyring() {
    // Calls still held are answered first, so no caller is left waiting; then the name is given up
    // and the object removed while the connection is still there.
    refuse();
    if (GVariant* released = to_bus("ReleaseName", g_variant_new("(s)", kName))) g_variant_unref(released);
    if (object_ != 0) g_dbus_connection_unregister_object(bus_, object_);
    g_object_unref(bus_);
  }
  RefusingKeyring(const RefusingKeyring&) = delete;
  RefusingKeyring& operator=(const RefusingKeyring&) = delete;
  [[nodiscard]] bool taken() const { return taken_; }
  [[nodiscard]] std::size_t waiting() const { return held_.size(); }
  // Every waiting call is refused, and every later one at once.
  void refuse() {
    refusing_ = true;
    for (GDBusMethodInvocation* invocation : held_)
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "The keyring is not running.");
    held_.clear();
  }

 private:
  // A call to the bus itself, with a limit of 5 seconds. Returns null on failure; otherwise the
  // caller must release the reply.
  GVariant* to_bus(const char* method, GVariant* parameters) {
    return g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  }
  // The unique name of the connection holding the service's name, or empty when nobody does, as
  // the bus then answers with an error. The text points into the reply and is copied before that
  // is released.
  std::string owner() {
    GVariant* reply = to_bus("GetNameOwner", g_variant_new("(s)", kName));
    if (reply == nullptr) return "";
    const char* name = nullptr;
    g_variant_get(reply, "(&s)", &name);
    std::string out = name;
    g_variant_unref(reply);
    return out;
  }
  GDBusConnection* bus_ = nullptr;
  guint object_ = 0;
  bool taken_ = false;
  bool refusing_ = false;
  std::vector<GDBusMethodInvocation*> held_;
};

// Signing out of the server ends its mounts in the session, takes the window to the network,
// and forgets the password: the next connect asks for it again. A sign-out while a file
// operation runs leaves the mount; one whose keyring fails still ends the mounts and the
// password and says what it could not do; a second one, or a connect, while it runs is refused.
TEST_F(RealServers, SmbAndSigningOut) {
  if (!g_file_test("/usr/libexec/gvfsd-smb", G_FILE_TEST_IS_EXECUTABLE))
    TW_SKIP_UNLESS_IN_ROOT("GVfs's SMB back end (gvfs-backends) is not installed");
  GLibPtr<char> smbd{g_find_program_in_path("smbd")};
  GLibPtr<char> pdbedit{g_find_program_in_path("pdbedit")};
  if (!smbd || !pdbedit) TW_SKIP_UNLESS_IN_ROOT("Samba (smbd, pdbedit) is not installed");
  const fs::path served = fill_served(folder_);
  const int port = closed_port();
  const auto command = samba_setup(folder_, served, port);
  if (!command) TW_SKIP_UNLESS_IN_ROOT("Samba's account database could not be made");
  std::vector<const char*> argv;
  // The pointers refer to the strings in command, which stays unchanged until the test ends.
  for (const std::string& part : *command) argv.push_back(part.c_str());
  // The daemon goes with the test, by the pid it wrote.
  struct Daemon {
    fs::path pid_file;
    ~Daemon() {
      std::ifstream in(pid_file);
      pid_t pid = 0;
      if (in >> pid && pid > 0) kill(pid, SIGTERM);
    }
  } daemon{folder_ / "samba" / "pid" / "smbd.pid"};
  Peer server(argv, port);
  if (server.port() == 0) TW_SKIP_UNLESS_IN_ROOT("the SMB server (smbd) did not start");
  servers_.push_back("smb://");
  // An SMB address carries no user: the sign-in window asks for it.
  const std::string host = "smb://127.0.0.1:" + std::to_string(port) + "/share";
  // The name samba_setup put into the account database; connect types it into the empty user
  // field.
  user_ = g_get_user_name();
  TwBrowserWindow* window = open_window();
  signs_in_and_fails_as_told(window, host, "smb://127.0.0.1:" + std::to_string(closed_port()) + "/share");
  ASSERT_TRUE(mounted_under("smb://"));

  // Starts a sign-out from a folder below the share and confirms it, without waiting for the
  // result. A failed ASSERT in here leaves only the lambda.
  const auto sign_out = [&] {
    activate_text(window, "sign-out", host + "/docs");
    TwDialog* confirm = nullptr;
    ASSERT_TRUE(testing::wait_for([&] { return (confirm = shown_dialog()) != nullptr; }, 10000));
    answer(confirm, "Sign out");
  };
  // The texts of the alert that says `detail`, which is then closed.
  const auto alert_texts = [](const std::string& detail) {
    GtkWindow* alert = nullptr;
    if (!testing::wait_for([&] { return (alert = testing::alert_saying(detail)) != nullptr; }, 30000)) {
      ADD_FAILURE() << "no alert says \"" << detail << "\"";
      return std::string();
    }
    std::string texts;
    testing::collect_texts(GTK_WIDGET(alert), texts);
    // Closed so that a later search for the same words finds a new alert and not this one.
    gtk_window_destroy(alert);
    return texts;
  };
  constexpr const char* kStopped = "Sign-out did not fully finish";

  sign_out();
  BrowserWindow& w = BrowserWindow::of(window);
  // Both must hold at the same moment: the mounts are gone and the window has moved to the
  // network.
  EXPECT_TRUE(testing::wait_for([&] { return !mounted_under("smb://") && w.current_location() == "network:///"; },
                                60000))
      << w.current_location();
  EXPECT_EQ(testing::alert_saying(kStopped), nullptr) << "the sign-out finished";

  // The right password is offered once. Being asked exactly once shows both that it was no longer
  // known and that the server can be mounted again.
  Connected again = connect(window, host + "/", false, {kPassword});
  EXPECT_TRUE(again.label) << again.error;
  EXPECT_EQ(again.asked, 1) << "the password was forgotten";
  ASSERT_TRUE(mounted_under("smb://"));

  {
    TwBrowserWindow* other = AppContext::of(w.context()).new_window(app_, std::nullopt);
    ASSERT_NE(other, nullptr);
    // The running copy belongs to a second window while the sign-out starts in the first, so this
    // covers the rule that operations in every window count.
    ASSERT_TRUE(testing::start_held_copy(BrowserWindow::of(other), std::filesystem::path(g_get_home_dir()) / "held"));
    sign_out();
    const std::string texts =
        alert_texts("Finish active file operations in every Tidewell window before signing out.");
    EXPECT_NE(texts.find(kStopped), std::string::npos) << texts;
    // The copy is let go before its window is destroyed, and the mount is checked after both.
    EXPECT_TRUE(testing::release_held_copies(BrowserWindow::of(other)));
    gtk_window_destroy(GTK_WINDOW(other));
    EXPECT_TRUE(mounted_under("smb://")) << "the mount stays while an operation runs";
  }

  {
    RefusingKeyring keyring;
    ASSERT_TRUE(keyring.taken()) << "the secret service's name could not be taken from the keyring";
    sign_out();
    // The keyring is asked only once the mounts are gone; it answers when the test says.
    EXPECT_TRUE(testing::wait_for([&] { return keyring.waiting() > 0 && !mounted_under("smb://"); }, 60000))
        << "asked " << keyring.waiting();
    // The sign-out is now held at the unanswered keyring call. The password is on offer, but the
    // refusal must come before any question, hence asked 0.
    Connected during = connect(window, host + "/", false, {kPassword});
    EXPECT_FALSE(during.label);
    EXPECT_EQ(during.error, "Sign-out is in progress. Reconnect after it finishes.");
    EXPECT_EQ(during.asked, 0);
    // The second sign-out is confirmed like the first and only then refused. Its alert is closed
    // before the first one is allowed to go on.
    sign_out();
    const std::string twice = alert_texts("Sign-out is already in progress for this server.");
    EXPECT_NE(twice.find(kStopped), std::string::npos) << twice;
    // Lets the first sign-out finish with its error. The mounts ended before the keyring was
    // asked, and the failure must not bring them back.
    keyring.refuse();
    const std::string texts = alert_texts(
        "Disconnected, but saved credentials could not be removed. Make sure the system keyring is running and try "
        "Sign out again.");
    EXPECT_NE(texts.find(kStopped), std::string::npos) << texts;
    EXPECT_FALSE(mounted_under("smb://"));
  }
  Connected after = connect(window, host + "/", false, {kPassword});
  EXPECT_TRUE(after.label) << after.error;
  EXPECT_EQ(after.asked, 1) << "the password was forgotten though the keyring failed";
}

}  // namespace
}  // namespace tw

// A main of its own, because GTK must be initialised before any test opens a window. GoogleTest
// goes first and takes its own options out of the arguments.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}
