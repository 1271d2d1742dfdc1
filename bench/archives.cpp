// The archive readers against the tools people compare them with, in one run, interleaved, ten
// rounds each on a warm cache: listing a ZIP of 100,000 members (unzip -Z1), reading a large
// deflated member (unzip -p), listing a compressed TAR and reading its last member (bsdtar),
// BZip2 and LZMA ZIP members and a solid LZMA2 7z read whole (7z x -so), and listing an ISO
// image of 50,000 files (isoinfo).
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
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

constexpr const char* kEveryMember = "*";

// Opens the archive and reads one member whole (every member, in order, for kEveryMember), or
// only lists it when `member` is empty.
void ours(const fs::path& archive, const std::string& member) {
  auto opened = tw::sniff_archive_kind(tw::location_archive_source(), uri_of(archive), tw::adopt(g_cancellable_new()));
  if (!opened) g_error("%s: %s", archive.c_str(), opened.error().message().c_str());  // a figure of a failure is no figure
  if (member.empty()) return;
  const auto& members = opened->members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (member != kEveryMember && members[i].path != member) continue;
    auto reader = tw::open_archive_reader(*opened, i, std::nullopt);
    std::vector<std::uint8_t> buffer(65536);
    while (reader) {
      auto n = reader->read(buffer);
      if (!n || *n == 0) break;
    }
  }
}

// TW_BENCH_ROWS=TEXT runs only the rows whose names hold TEXT.
bool wanted(const std::string& name) {
  const char* rows = g_getenv("TW_BENCH_ROWS");
  return rows == nullptr || name.find(rows) != std::string::npos;
}

// Whether a fixture is needed: some wanted row's name starts with `kind`.
bool fixture_wanted(const std::string& kind) {
  const char* rows = g_getenv("TW_BENCH_ROWS");
  return wanted(kind) || std::string_view(rows).starts_with(kind);
}

void compare(const std::string& name, const fs::path& dir, const std::string& peer, const fs::path& archive,
             const std::string& member, const std::string& target) {
  if (!wanted(name)) return;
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

int main(int argc, char** argv) {
  // `bench-archives ARCHIVE [MEMBER]` runs our side once, for a profiler.
  if (argc > 1) {
    ours(fs::absolute(argv[1]), argc > 2 ? argv[2] : "");
    return 0;
  }
  char* made = g_dir_make_tmp("tw-bench-archives-XXXXXX", nullptr);
  const fs::path dir = made;
  g_free(made);
  if (fixture_wanted("zip 100,000"))
    shell(dir, "python3 -c \"import zipfile\nwith zipfile.ZipFile('many.zip', 'w') as z:\n"
             "    [z.writestr('d%03d/f%06d.txt' % (i % 997, i), b'') for i in range(100000)]\"");
  shell(dir, "python3 -c \"import random\nr = random.Random(1)\nwords = [bytes(r.choices(b'abcdefghij', k=7)) for _ in range(5000)]\n"
             "open('big.bin', 'wb').write(b' '.join(r.choices(words, k=8000000)))\" && zip -q big.zip big.bin");
  // Names padded and stored sorted, so that t/m2000.bin is the archive's last member.
  if (fixture_wanted("tar.") || fixture_wanted("7z"))
    shell(dir, "mkdir -p t && for i in $(seq -w 1 2000); do head -c 20000 big.bin > t/m$i.bin; done && "
               "tar --sort=name -cf t.tar t && gzip -k t.tar && xz -T1 -k t.tar && zstd -q t.tar");
  compare("zip 100,000 members listed / unzip -Z1", dir, "unzip -Z1 many.zip", dir / "many.zip", "", "<=1.5");
  compare("zip deflated member / unzip -p", dir, "unzip -p big.zip big.bin", dir / "big.zip", "big.bin", "<=1.15");
  for (const char* kind : {"gz", "xz", "zst"}) {
    const std::string archive = std::string("t.tar.") + kind;
    compare(std::string("tar.") + kind + " listed / bsdtar -tf", dir, "bsdtar -tf " + archive, dir / archive, "",
            "<=1.2");
    compare(std::string("tar.") + kind + " last member / bsdtar -xOf", dir, "bsdtar -xOf " + archive + " t/m2000.bin",
            dir / archive, "t/m2000.bin", "<=1.2");
  }
  if (fixture_wanted("zip bzip2") || fixture_wanted("zip lzma"))
    shell(dir, "7z a -bd -tzip -mm=BZip2 bz.zip big.bin && 7z a -bd -tzip -mm=LZMA lzma.zip big.bin");
  compare("zip bzip2 member / 7z x -so", dir, "7z x -so bz.zip big.bin", dir / "bz.zip", "big.bin", "<=1.3");
  compare("zip lzma member / 7z x -so", dir, "7z x -so lzma.zip big.bin", dir / "lzma.zip", "big.bin", "<=1.3");
  // A solid block of many members read in order: one decoding of the block.
  if (fixture_wanted("7z solid")) shell(dir, "7z a -bd -ms=on -m0=LZMA2 -mmt1 solid.7z t big.bin");
  compare("7z solid lzma2 every member / 7z x -so -mmt1", dir, "7z x -so -mmt1 solid.7z", dir / "solid.7z",
          kEveryMember, "<=1.5");
  if (fixture_wanted("iso"))
    shell(dir, "mkdir -p iso && cd iso && python3 -c \"import os\nfor d in range(50):\n  os.mkdir('d%02d' % d)\n"
             "  [open('d%02d/f%04d' % (d, i), 'w').close() for i in range(1000)]\" && cd .. && "
             "genisoimage -quiet -R -o many.iso iso");
  compare("iso 50,000 files listed / isoinfo -R -f", dir, "isoinfo -R -f -i many.iso", dir / "many.iso", "", "<=1.5");
  fs::remove_all(dir);
  return 0;
}
