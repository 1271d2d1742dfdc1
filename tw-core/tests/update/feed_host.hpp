// A release host over real HTTPS on the loopback of a user, network and mount namespace of
// its own: a python3 host with a certificate from a throwaway CA listens on 127.0.0.1:443, the
// trusted host names point there through a bound /etc/hosts, and the CA joins the system
// bundle. The update tests and the update benchmark both run in it.
#pragma once

#include <gio/gio.h>
#include <glib.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tw-core/base/gobject.hpp"
#include "tw-core/update/release.hpp"

namespace tw::feed_host {

namespace fs = std::filesystem;

// Set in the run inside the namespace.
inline constexpr const char* kInsideVariable = "TW_UPDATE_NAMESPACE";

// The feed and the hosts the host's certificate names.
inline const UpdateSources kSources{
    "https://api.example.org/repos/owner/tidewell/releases/latest",
    {"https://code.example.org/owner/tidewell", "https://code.example.org/former/tidewell"},
    {"code.example.org", "api.example.org", "assets.example.net", "objects.example.net"},
};

inline std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

[[nodiscard]] inline bool inside() { return std::getenv(kInsideVariable) != nullptr; }
[[nodiscard]] inline bool namespaces_available() { return run("unshare -rnm true 2>/dev/null"); }

// This program run again inside a namespace of its own with `arguments`; its exit status.
inline int run_inside(const std::string& arguments) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  return std::system((std::string(kInsideVariable) + "=1 unshare -rnm " + self + " " + arguments).c_str());
}

// Inside the namespace: loopback up, names and CA bound in, the host started.
class FeedHost {
 public:
  FeedHost() {
    char pattern[] = "/tmp/tw-feed-XXXXXX";
    dir_ = g_mkdtemp(pattern);
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    request.ifr_flags = IFF_UP | IFF_RUNNING;
    ok_ = ioctl(s, SIOCSIFFLAGS, &request) == 0;
    close(s);
    const std::string d = dir_.string();
    std::ofstream(dir_ / "ext") << "subjectAltName=DNS:code.example.org,DNS:api.example.org,DNS:assets.example.net,"
                                   "DNS:objects.example.net\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    ok_ = ok_ && run("cd " + d + " && openssl req -x509 " + ec + " -keyout ca.key -out ca.pem -days 2 -subj /CN=TwTestCA " +
                     "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1" +
                     " && openssl req " + ec + " -keyout srv.key -out srv.csr -subj /CN=api.example.org >/dev/null 2>&1" +
                     " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 " +
                     "-extfile ext >/dev/null 2>&1");
    std::ofstream(dir_ / "hosts") << "127.0.0.1 localhost code.example.org api.example.org assets.example.net "
                                     "objects.example.net\n";
    std::ofstream(dir_ / "bundle.crt") << text_of("/etc/ssl/certs/ca-certificates.crt") << text_of(dir_ / "ca.pem");
    ok_ = ok_ && mount((dir_ / "hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 &&
          mount((dir_ / "bundle.crt").c_str(), "/etc/ssl/certs/ca-certificates.crt", nullptr, MS_BIND, nullptr) == 0;
    fs::create_directories(dir_ / "www/repos/owner/tidewell/releases");
    fs::create_directories(dir_ / "www/blob");
    const std::string script = std::string(std::getenv("TW_SOURCE_ROOT")) + "/tw-core/tests/update/data/feed_server.py";
    GError* error = nullptr;
    server_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "/usr/bin/python3", script.c_str(),
                               (dir_ / "www").c_str(), (dir_ / "srv.pem").c_str(), (dir_ / "srv.key").c_str(),
                               (dir_ / "requests.log").c_str(), nullptr);
    if (server_ == nullptr) {
      g_error_free(error);
      ok_ = false;
      return;
    }
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(server_));
    GLibPtr<char> first{g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr)};
    g_object_unref(lines);
    ok_ = ok_ && first && std::string_view(first.get()) == "ready";
  }
  ~FeedHost() {
    if (server_ != nullptr) {
      g_subprocess_force_exit(server_);
      g_subprocess_wait(server_, nullptr, nullptr);
      g_object_unref(server_);
    }
    fs::remove_all(dir_);
  }
  bool ok() const { return ok_; }
  void put(const std::string& path, const std::string& bytes) { std::ofstream(dir_ / "www" / path, std::ios::binary) << bytes; }
  std::string requests() { return text_of(dir_ / "requests.log"); }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  GSubprocess* server_ = nullptr;
  bool ok_ = false;
};

}  // namespace tw::feed_host
