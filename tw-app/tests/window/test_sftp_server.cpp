// A real SFTP server on 127.0.0.1 at a port of its own, reached through GVfs: the window
// mounts an address with a user name and a port, and its crumbs lead back to that same server.
// A program of its own: the search path for GVfs's ssh is set before anything starts GVfs on
// the test's bus.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-core/archive/extract/job.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

bool run_tool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int status = -1;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                    &error)) {
    g_error_free(error);
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

std::string first_two_fields(const fs::path& file) {
  std::ifstream in(file);
  std::string kind, key;
  in >> kind >> key;
  return kind + " " + key;
}

// Where the test puts its ssh for GVfs; on the bus's search path before GVfs starts.
fs::path wrapper_folder() { return fs::path(g_get_tmp_dir()) / "tw-sftp-bin"; }

// sshd as the test user, with its own host key; GVfs's ssh finds a wrapper first on the
// search path that brings the user's key and the known host (ssh reads the password
// database's home, never $HOME, so the files cannot live in the test's home).
class SftpServer {
 public:
  bool start() {
    char* made = g_dir_make_tmp("tw-sftp-XXXXXX", nullptr);
    dir_ = made;
    g_free(made);
    if (!run_tool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir_ / "host_key").string()}) ||
        !run_tool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir_ / "id").string()}))
      return false;
    fs::copy_file(dir_ / "id.pub", dir_ / "authorized_keys");
    port_ = free_port();
    std::ofstream(dir_ / "sshd_config") << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey "
                                        << (dir_ / "host_key").string() << "\nPidFile " << (dir_ / "sshd.pid").string()
                                        << "\nAuthorizedKeysFile " << (dir_ / "authorized_keys").string()
                                        << "\nUsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                                           "KbdInteractiveAuthentication no\nSubsystem sftp internal-sftp\n"
                                           "LogLevel ERROR\n";
    std::ofstream(dir_ / "known_hosts") << "[127.0.0.1]:" << port_ << " " << first_two_fields(dir_ / "host_key.pub")
                                        << "\n";
    fs::create_directories(wrapper_folder());
    const fs::path wrapper = wrapper_folder() / "ssh";
    // Each call is logged: a failing test shows whether GVfs reached the server at all.
    std::ofstream(wrapper) << "#!/bin/sh\necho \"$@\" >> " << (dir_ / "ssh.log").string()
                           << "\nexec /usr/bin/ssh -o IdentityFile=" << (dir_ / "id").string()
                           << " -o UserKnownHostsFile=" << (dir_ / "known_hosts").string()
                           << " -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    const char* argv[] = {"/usr/sbin/sshd", "-D", "-e", "-f", nullptr, nullptr};
    const std::string config = (dir_ / "sshd_config").string();
    argv[4] = config.c_str();
    process_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDERR_SILENCE, nullptr);
    if (process_ == nullptr) return false;
    return testing::wait_for([&] { return accepts(port_); }, 10000);
  }
  ~SftpServer() {
    if (process_ != nullptr) {
      g_subprocess_force_exit(process_);
      g_subprocess_wait(process_, nullptr, nullptr);
      g_object_unref(process_);
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  int port() const { return port_; }

 private:
  fs::path dir_;
  int port_ = 0;
  GSubprocess* process_ = nullptr;
};

// GVfs is started by the bus with the bus's activation environment.

bool put_first_on_gvfs_search_path(const fs::path& bin) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  const std::string path = bin.string() + ":" + g_getenv("PATH");
  GVariantBuilder environment;
  g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&environment, "{ss}", "PATH", path.c_str());
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "UpdateActivationEnvironment",
                                                g_variant_new("(a{ss})", &environment), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

using SftpCrumbs = WindowFixture;

TEST_F(SftpCrumbs, CrumbsOfAServerWithAUserAndAPortLeadBackToThatServer) {
  if (!g_file_test("/usr/sbin/sshd", G_FILE_TEST_IS_EXECUTABLE) ||
      !g_file_test("/usr/libexec/gvfsd-sftp", G_FILE_TEST_IS_EXECUTABLE))
    GTEST_SKIP() << "needs an SSH server and GVfs's SFTP back end";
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

using SftpExtraction = WindowFixture;

// An archive extracted onto the server goes through GIO all the way: files, folders and links
// are made there, the folder appears whole under its name, and a taken name is never replaced.
TEST_F(SftpExtraction, AnArchiveComesOutWholeOnTheServerAndReplacesNothing) {
  if (!g_file_test("/usr/sbin/sshd", G_FILE_TEST_IS_EXECUTABLE) ||
      !g_file_test("/usr/libexec/gvfsd-sftp", G_FILE_TEST_IS_EXECUTABLE))
    GTEST_SKIP() << "needs an SSH server and GVfs's SFTP back end";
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
