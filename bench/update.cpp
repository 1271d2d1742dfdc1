// The self-update's own work against the usual tools, interleaved rounds, medians:
// - the build digest of the built program (its executable and its two modules) against sha256sum
//   of the same files;
// - an installer saved from a stream into a fresh private release folder while its size and
//   SHA-256 are checked, and flushed to disk, against cat into a file, sha256sum and sync of it.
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

void identity(const fs::path& program, std::size_t runs) {
  const std::vector<fs::path> modules{program.parent_path() / "libtidewell-app.so",
                                      program.parent_path() / "libtidewell-media.so"};
  std::string files = quoted(program);
  std::uintmax_t bytes = fs::file_size(program);
  for (const fs::path& module : modules) {
    files += " " + quoted(module);
    bytes += fs::file_size(module);
  }
  std::vector<double> ours, theirs;
  for (std::size_t round = 0; round < runs; ++round) {
    theirs.push_back(seconds([&] {
      if (!sh("sha256sum " + files + " > /dev/null")) std::exit(1);
    }));
    ours.push_back(seconds([&] {
      if (!tw::RuntimeIdentity::of_program(program, modules, "0.0.0")) std::exit(1);
    }));
    std::printf("round %zu: build digest %.3f s, sha256sum %.3f s\n", round, ours.back(), theirs.back());
  }
  bench::paired_ratio_row(std::format("build digest of the program's {} MiB / sha256sum", bytes >> 20), ours, theirs,
                          "<=2");
}

void installer(const fs::path& scratch, std::size_t mib, std::size_t runs) {
  const fs::path source = scratch / "source.deb", copy = scratch / "copy.deb";
  {
    // Noise, so that no layer below can shortcut zeros.
    std::vector<guint32> chunk((1u << 20) / sizeof(guint32));
    GRand* rand = g_rand_new_with_seed(7);
    FILE* out = std::fopen(source.c_str(), "wb");
    for (std::size_t i = 0; i < mib; ++i) {
      for (guint32& word : chunk) word = g_rand_int(rand);
      std::fwrite(chunk.data(), sizeof(guint32), chunk.size(), out);
    }
    std::fclose(out);
    g_rand_free(rand);
  }
  tw::Release release;
  release.asset_name = "tidewell_9.9.9_all.deb";
  release.size = fs::file_size(source);
  release.version = tw::Version{9, 9, 9};
  {
    GMappedFile* mapped = g_mapped_file_new(source.c_str(), FALSE, nullptr);
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                                reinterpret_cast<const guchar*>(g_mapped_file_get_contents(mapped)),
                                                g_mapped_file_get_length(mapped));
    release.digest = digest;
    g_free(digest);
    g_mapped_file_unref(mapped);
  }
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

}  // namespace

int main() {
  const char* program = std::getenv("TW_PROGRAM");
  if (program == nullptr) {
    std::fprintf(stderr, "TW_PROGRAM must name the built executable\n");
    return 1;
  }
  const std::size_t runs = env_number("TW_BENCH_RUNS", 10);
  const fs::path scratch =
      fs::path(bench::env_text("TW_BENCH_DIR", "/tmp")) / std::format("tw-bench-update-{}", ::getpid());
  fs::create_directories(scratch);
  identity(program, runs);
  installer(scratch, env_number("TW_BENCH_INSTALLER_MIB", 100), runs);
  fs::remove_all(scratch);
  return 0;
}
