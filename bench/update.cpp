// The self-update's own work against the usual tools, interleaved rounds, medians:
// - the build digest of the built program (its executable and its two modules) against sha256sum
//   of the same files;
// - an installer saved from a stream into a fresh private release folder while its size and
//   SHA-256 are checked, and flushed to disk, against cat into a file, sha256sum and sync of it;
// - the same installer downloaded over HTTPS from the loopback release host the update tests
//   use (in a namespace of its own), checked and flushed, against curl, sha256sum and sync.
// Sizes: TW_BENCH_INSTALLER_MIB (100), TW_BENCH_RUNS (10); the folder is TW_BENCH_DIR (/tmp).
// Needs TW_PROGRAM: the built executable.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <string>
#include <vector>

#include <glib.h>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "bench/shell.hpp"
#include "tw-core/tests/update/feed_host.hpp"
#include "tw-core/update/download.hpp"
#include "tw-core/update/identity.hpp"

namespace fs = std::filesystem;

namespace {

using bench::env_number;
using bench::quoted;
using bench::seconds;
using bench::sh;

// The body of a download as the fetcher hands it over, here from a file.
class FileBody final : public tw::BodyReader {
 public:
  explicit FileBody(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileBody() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::expected<std::size_t, tw::IoError> read(std::span<char> buffer) override {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(tw::IoError::last_os_error());
    return std::size_t(n);
  }

 private:
  int fd_;
};

// `mib` MiB of noise at `source` (so that no layer below can shortcut zeros), as a release.
tw::Release noise_release(const fs::path& source, std::size_t mib) {
  std::vector<guint32> chunk((1u << 20) / sizeof(guint32));
  GRand* rand = g_rand_new_with_seed(7);
  FILE* out = std::fopen(source.c_str(), "wb");
  for (std::size_t i = 0; i < mib; ++i) {
    for (guint32& word : chunk) word = g_rand_int(rand);
    std::fwrite(chunk.data(), sizeof(guint32), chunk.size(), out);
  }
  std::fclose(out);
  g_rand_free(rand);
  tw::Release release;
  release.asset_name = "tidewell_9.9.9_all.deb";
  release.size = fs::file_size(source);
  release.version = tw::Version{9, 9, 9};
  GMappedFile* mapped = g_mapped_file_new(source.c_str(), FALSE, nullptr);
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                              reinterpret_cast<const guchar*>(g_mapped_file_get_contents(mapped)),
                                              g_mapped_file_get_length(mapped));
  release.digest = digest;
  g_free(digest);
  g_mapped_file_unref(mapped);
  return release;
}

void identity(const fs::path& program, std::size_t runs) {
  const std::string files = quoted(program);
  const std::uintmax_t bytes = fs::file_size(program);
  std::vector<double> ours, theirs;
  for (std::size_t round = 0; round < runs; ++round) {
    theirs.push_back(seconds([&] {
      if (!sh("sha256sum " + files + " > /dev/null")) std::exit(1);
    }));
    ours.push_back(seconds([&] {
      if (!tw::RuntimeIdentity::of_file(program, "0.0.0")) std::exit(1);
    }));
    std::printf("round %zu: build digest %.3f s, sha256sum %.3f s\n", round, ours.back(), theirs.back());
  }
  bench::paired_ratio_row(std::format("build digest of the program's {} MiB / sha256sum", bytes >> 20), ours, theirs,
                          "<=2");
}

void installer(const fs::path& scratch, std::size_t mib, std::size_t runs) {
  const fs::path source = scratch / "source.deb", copy = scratch / "copy.deb";
  const tw::Release release = noise_release(source, mib);
  const fs::path downloads = scratch / "updates";
  std::vector<double> ours, theirs;
  for (std::size_t round = 0; round < runs; ++round) {
    theirs.push_back(seconds([&] {
      if (!sh("cat " + quoted(source) + " > " + quoted(copy) + " && sha256sum " + quoted(copy) +
              " > /dev/null && sync " + quoted(copy)))
        std::exit(1);
    }));
    fs::remove(copy);
    ours.push_back(seconds([&] {
      FileBody body(source);
      auto saved = tw::save_installer(body, release, downloads, nullptr);
      if (!saved) {
        std::fprintf(stderr, "the installer was refused: %s\n", saved.error().message().c_str());
        std::exit(1);
      }
    }));
    std::printf("round %zu: installer saved and checked %.3f s, cat, sha256sum and sync %.3f s\n", round,
                ours.back(), theirs.back());
  }
  bench::paired_ratio_row(std::format("{} MiB installer saved and checked / cat, sha256sum and sync", mib), ours,
                          theirs, "<=1.3");
}

// Inside the namespace: the installer fetched from the loopback release host over HTTPS,
// checked and flushed, against curl into a file, sha256sum and sync of it.
int download(std::size_t mib, std::size_t runs) {
  tw::feed_host::FeedHost host;
  if (!host.ok()) {
    std::fprintf(stderr, "the loopback release host did not start\n");
    return 1;
  }
  tw::Release release = noise_release(host.dir() / "www/blob/tidewell_9.9.9_all.deb", mib);
  const std::string address = "https://objects.example.net/blob/tidewell_9.9.9_all.deb";
  auto url = tw::parse_trusted_url(address, tw::feed_host::kSources);
  if (!url) return 1;
  release.download = *url;
  const tw::HttpFetcher fetcher("Tidewell/0.0.0", tw::feed_host::kSources);
  const fs::path copy = host.dir() / "copy.deb", downloads = host.dir() / "cache/updates";
  std::vector<double> ours, theirs;
  for (std::size_t round = 0; round < runs; ++round) {
    theirs.push_back(seconds([&] {
      if (!sh("curl -sSf -o " + quoted(copy) + " " + address + " && sha256sum " + quoted(copy) + " > /dev/null && sync " +
              quoted(copy)))
        std::exit(1);
    }));
    fs::remove(copy);
    ours.push_back(seconds([&] {
      auto saved = tw::download_installer(fetcher, release, downloads, nullptr);
      if (!saved) {
        std::fprintf(stderr, "the download was refused: %s\n", saved.error().debug_text().c_str());
        std::exit(1);
      }
    }));
    std::printf("round %zu: installer downloaded and checked %.3f s, curl, sha256sum and sync %.3f s\n", round,
                ours.back(), theirs.back());
    std::fflush(stdout);
  }
  bench::paired_ratio_row(std::format("{} MiB installer from the loopback HTTPS host, checked / curl, sha256sum and sync",
                                      mib),
                          ours, theirs, "<=1.3");
  return 0;
}

}  // namespace

int main() {
  const char* program = std::getenv("TW_PROGRAM");
  if (program == nullptr) {
    std::fprintf(stderr, "TW_PROGRAM must name the built executable\n");
    return 1;
  }
  const std::size_t runs = env_number("TW_BENCH_RUNS", 10);
  const std::size_t mib = env_number("TW_BENCH_INSTALLER_MIB", 100);
  if (tw::feed_host::inside()) return download(mib, runs);
  const fs::path scratch =
      fs::path(bench::env_text("TW_BENCH_DIR", "/tmp")) / std::format("tw-bench-update-{}", ::getpid());
  fs::create_directories(scratch);
  identity(program, runs);
  installer(scratch, mib, runs);
  fs::remove_all(scratch);
  if (!tw::feed_host::namespaces_available() || !sh("command -v curl > /dev/null")) {
    std::fprintf(stderr, "no download row: it needs user namespaces and curl\n");
    return 0;
  }
  // Its own namespace, where the trusted names lead to the loopback host.
  return tw::feed_host::run_inside("") == 0 ? 0 : 1;
}
