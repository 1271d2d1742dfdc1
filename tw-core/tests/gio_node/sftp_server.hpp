// A real SFTP server on 127.0.0.1 at a port of its own for GVfs to reach: sshd as the test
// user with its own keys, and an ssh wrapper that GVfs finds first on the bus's search path.
// Call put_first_on_gvfs_search_path(wrapper_folder()) before anything starts GVfs.
#pragma once

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tw {

inline bool run_tool(const std::vector<std::string>& args) {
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

inline int free_port() {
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

inline bool accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

inline std::string first_two_fields(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string kind, key;
  in >> kind >> key;
  return kind + " " + key;
}

// Whether sshd and GVfs's SFTP back end are installed (the build root has both).
inline bool have_sftp_tools() {
  return g_file_test("/usr/sbin/sshd", G_FILE_TEST_IS_EXECUTABLE) &&
         g_file_test("/usr/libexec/gvfsd-sftp", G_FILE_TEST_IS_EXECUTABLE);
}
inline constexpr const char* kNoSftpTools = "needs an SSH server and GVfs's SFTP back end";

// Where the test puts its ssh for GVfs; on the bus's search path before GVfs starts.
inline std::filesystem::path wrapper_folder() { return std::filesystem::path(g_get_tmp_dir()) / "tw-sftp-bin"; }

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
    std::filesystem::copy_file(dir_ / "id.pub", dir_ / "authorized_keys");
    port_ = free_port();
    std::ofstream(dir_ / "sshd_config") << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey "
                                        << (dir_ / "host_key").string() << "\nPidFile " << (dir_ / "sshd.pid").string()
                                        << "\nAuthorizedKeysFile " << (dir_ / "authorized_keys").string()
                                        << "\nUsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                                           "KbdInteractiveAuthentication no\nSubsystem sftp internal-sftp\n"
                                           "LogLevel ERROR\n";
    std::ofstream(dir_ / "known_hosts") << "[127.0.0.1]:" << port_ << " " << first_two_fields(dir_ / "host_key.pub")
                                        << "\n";
    std::filesystem::create_directories(wrapper_folder());
    const std::filesystem::path wrapper = wrapper_folder() / "ssh";
    // Each call is logged: a failing test shows whether GVfs reached the server at all.
    std::ofstream(wrapper) << "#!/bin/sh\necho \"$@\" >> " << (dir_ / "ssh.log").string()
                           << "\nexec /usr/bin/ssh -o IdentityFile=" << (dir_ / "id").string()
                           << " -o UserKnownHostsFile=" << (dir_ / "known_hosts").string()
                           << " -o StrictHostKeyChecking=yes -o IdentitiesOnly=yes \"$@\"\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    const char* argv[] = {"/usr/sbin/sshd", "-D", "-e", "-f", nullptr, nullptr};
    const std::string config = (dir_ / "sshd_config").string();
    argv[4] = config.c_str();
    process_ = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDERR_SILENCE, nullptr);
    if (process_ == nullptr) return false;
    for (int i = 0; i < 1000; ++i) {
      if (accepts(port_)) return true;
      g_usleep(10000);
    }
    return false;
  }
  ~SftpServer() {
    if (process_ != nullptr) {
      g_subprocess_force_exit(process_);
      g_subprocess_wait(process_, nullptr, nullptr);
      g_object_unref(process_);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }
  int port() const { return port_; }

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  GSubprocess* process_ = nullptr;
};

// GVfs is started by the bus with the bus's activation environment.

inline bool put_first_on_gvfs_search_path(const std::filesystem::path& bin) {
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

}  // namespace tw
