// The archive readers against the tools people compare them with, in one run, interleaved, ten
// rounds each on a warm cache: listing a ZIP of 100,000 members (unzip -Z1), reading a large
// deflated member (unzip -p), and listing a compressed TAR and reading its last member (bsdtar).
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/archive_tools.hpp"
#include "bench/ratio.hpp"
#include "tw-core/archive/opened_archive.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 10;

using bench::seconds_of;
using bench::shell;
using bench::uri_of;

// Opens the archive and reads one member whole, or only lists it when `member` is empty.
void ours(const fs::path& archive, const std::string& member) {
  auto opened = tw::sniff_archive_kind(tw::location_archive_source(), uri_of(archive), tw::adopt(g_cancellable_new()));
  if (!opened || member.empty()) return;
  const auto& members = opened->members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].path != member) continue;
    auto reader = tw::open_archive_reader(*opened, i, std::nullopt);
    std::vector<std::uint8_t> buffer(65536);
    while (reader) {
      auto n = reader->read(buffer);
      if (!n || *n == 0) break;
    }
  }
}

void compare(const std::string& name, const fs::path& dir, const std::string& peer, const fs::path& archive,
             const std::string& member, const std::string& target) {
  std::vector<double> program, tool;
  for (int round = 0; round < kRounds + 1; ++round) {
    const double t = seconds_of([&] { shell(dir, peer); });
    const double p = seconds_of([&] { ours(archive, member); });
    if (round == 0) continue;  // the first round warms the cache
    tool.push_back(t);
    program.push_back(p);
  }
  bench::paired_ratio_row(name, program, tool, target);
}

}  // namespace

int main() {
  char* made = g_dir_make_tmp("tw-bench-archives-XXXXXX", nullptr);
  const fs::path dir = made;
  g_free(made);
  shell(dir, "python3 -c \"import zipfile\nwith zipfile.ZipFile('many.zip', 'w') as z:\n"
             "    [z.writestr('d%03d/f%06d.txt' % (i % 997, i), b'') for i in range(100000)]\"");
  shell(dir, "python3 -c \"import random\nr = random.Random(1)\nwords = [bytes(r.choices(b'abcdefghij', k=7)) for _ in range(5000)]\n"
             "open('big.bin', 'wb').write(b' '.join(r.choices(words, k=8000000)))\" && zip -q big.zip big.bin");
  shell(dir, "mkdir -p t && for i in $(seq 1 2000); do head -c 20000 big.bin > t/m$i.bin; done && "
             "tar -cf t.tar t && gzip -k t.tar && xz -T1 -k t.tar && zstd -q t.tar");
  compare("zip 100,000 members listed / unzip -Z1", dir, "unzip -Z1 many.zip", dir / "many.zip", "", "<=1.5");
  compare("zip deflated member / unzip -p", dir, "unzip -p big.zip big.bin", dir / "big.zip", "big.bin", "<=1.15");
  for (const char* kind : {"gz", "xz", "zst"}) {
    const std::string archive = std::string("t.tar.") + kind;
    compare(std::string("tar.") + kind + " listed / bsdtar -tf", dir, "bsdtar -tf " + archive, dir / archive, "",
            "<=1.2");
    compare(std::string("tar.") + kind + " last member / bsdtar -xOf", dir, "bsdtar -xOf " + archive + " t/m2000.bin",
            dir / archive, "t/m2000.bin", "<=1.2");
  }
  fs::remove_all(dir);
  return 0;
}
