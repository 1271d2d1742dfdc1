// smbd as root on 127.0.0.1, a high port, NetBIOS off, signing required; "versions" keeps its
// snapshots in .snapshots, "many" has 2,000 of them, "plain" offers none. Shared by the
// shadow-copy tests and their benchmark.
#pragma once

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

// A listening socket that takes connections and never says a word.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(fd_); }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class SambaShare {
 public:
  static inline std::uint16_t kPort = 0;  // a free one, found at start
  static constexpr const char* kUser = "twtest";
  static constexpr const char* kPassword = "Sh4dow-pass";

  // Serves the shares; a server that cannot start leaves root_ empty or not running.
  static void start() {
    if (geteuid() != 0 || !g_find_program_in_path("smbd") || !g_find_program_in_path("smbpasswd")) return;
    kPort = SilentServer().port();
    char* dir = g_dir_make_tmp("tw-samba-XXXXXX", nullptr);
    root_ = dir;
    g_free(dir);
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec | std::filesystem::perms::others_exec);
    for (const char* sub : {"priv", "lock", "state", "cache", "pid", "log", "ncalrpc"}) std::filesystem::create_directories(root_ / sub);
    const std::filesystem::path versions = root_ / "versions", many = root_ / "many";
    for (const char* name : {"@GMT-2024.01.02-03.04.05", "@GMT-2025.06.07-08.09.10", "@GMT-2023.01.01-00.00.00"})
      std::filesystem::create_directories(versions / ".snapshots" / name / "docs");
    std::filesystem::create_directories(versions / "docs");
    std::ofstream(versions / "docs" / "a.txt") << "now";
    std::filesystem::create_directories(many / "docs");
    for (int i = 0; i < 2000; ++i)
      std::filesystem::create_directories(many / ".snapshots" / std::format("@GMT-2020.01.01-{:02}.{:02}.{:02}", i / 3600, i / 60 % 60, i % 60));
    std::ofstream(root_ / "smb.conf") << std::format(R"([global]
  disable netbios = yes
  netbios name = TWTEST
  smb ports = {1}
  interfaces = 127.0.0.1
  bind interfaces only = yes
  private dir = {0}/priv
  lock directory = {0}/lock
  state directory = {0}/state
  cache directory = {0}/cache
  pid directory = {0}/pid
  ncalrpc dir = {0}/ncalrpc
  log file = {0}/log/%m.log
  passdb backend = tdbsam:{0}/priv/passdb.tdb
  server signing = mandatory
  server role = standalone server
  map to guest = never
  include = {0}/extra.conf
[versions]
  path = {0}/versions
  read only = yes
  vfs objects = shadow_copy2
  shadow:snapdir = .snapshots
  shadow:mountpoint = {0}/versions
  shadow:format = @GMT-%Y.%m.%d-%H.%M.%S
[many]
  path = {0}/many
  read only = yes
  vfs objects = shadow_copy2
  shadow:snapdir = .snapshots
  shadow:mountpoint = {0}/many
  shadow:format = @GMT-%Y.%m.%d-%H.%M.%S
[plain]
  path = {0}/versions
  read only = yes
)",
                                                     root_.string(), kPort);
    std::ofstream(root_ / "extra.conf") << "";
    const std::string conf = (root_ / "smb.conf").string();
    const std::string add = std::format("(echo '{0}'; echo '{0}') | smbpasswd -c '{1}' -a -s {2} >/dev/null", kPassword, conf, kUser);
    // Each sign-in makes smbd look up its own host name; in a host namespace named localhost
    // that is answered from /etc/hosts, not by a name server that may drop a query (a 5 s retry).
    const std::string serve = std::format("smbd -s '{}' -D", conf);
    const std::string serve_local = std::format("unshare --uts sh -c \"hostname localhost && exec {}\"", serve);
    g_autofree gchar* unshare = g_find_program_in_path("unshare");
    const bool own_name = unshare != nullptr;
    if (std::system(add.c_str()) != 0 || std::system((own_name ? serve_local : serve).c_str()) != 0) return;
    for (int i = 0; i < 100 && !running(); ++i) g_usleep(50000);
  }
  static void stop() {
    if (root_.empty()) return;
    std::ifstream pid_file(root_ / "pid" / "smbd.pid");
    if (pid_t pid = 0; pid_file >> pid) kill(pid, SIGTERM);
    for (int i = 0; i < 100 && std::filesystem::exists(root_ / "pid" / "smbd.pid"); ++i) g_usleep(50000);
    std::filesystem::remove_all(root_);
  }
  static bool running() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return up;
  }
  static bool set_password(std::string_view password) {
    const std::string command = std::format("(echo '{0}'; echo '{0}') | smbpasswd -c '{1}' -s {2} >/dev/null", password,
                                            (root_ / "smb.conf").string(), kUser);
    return std::system(command.c_str()) == 0;
  }
  // Serves with these further global settings (none: as started) once smbd has reloaded, which
  // smbclient, asking for SMB 3 or later, sees when it can or cannot connect.
  static bool reconfigure(std::string_view settings) {
    std::ofstream(root_ / "extra.conf") << settings;
    std::ifstream pid_file(root_ / "pid" / "smbd.pid");
    pid_t pid = 0;
    if (!(pid_file >> pid) || kill(pid, SIGHUP) != 0) return false;
    const bool smb3 = settings.find("server max protocol = SMB2") == std::string_view::npos;
    const std::string probe = std::format("smbclient -p {} '//127.0.0.1/versions' -U '{}%{}' --option='client min protocol=SMB3' -c quit >/dev/null 2>&1",
                                          kPort, kUser, kPassword);
    for (int i = 0; i < 100; ++i) {
      if ((std::system(probe.c_str()) == 0) == smb3) return true;
      g_usleep(50000);
    }
    return false;
  }
  // The tokens smbclient's allinfo lists for the item.
  static std::set<std::string> smbclient_tokens(std::string_view share, std::string_view path) {
    const std::string command = std::format("smbclient -p {} '//127.0.0.1/{}' -U '{}%{}' -c 'allinfo \"{}\"' 2>/dev/null",
                                            kPort, share, kUser, kPassword, path);
    std::set<std::string> tokens;
    if (FILE* out = popen(command.c_str(), "r")) {
      char line[512];
      while (fgets(line, sizeof line, out) != nullptr)
        if (std::string_view text(line); text.starts_with("@GMT-")) tokens.emplace(text.substr(0, 24));
      pclose(out);
    }
    return tokens;
  }

  static inline std::filesystem::path root_;
};

}  // namespace tw
