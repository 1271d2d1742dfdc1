// The archive readers against the tools people compare them with, in one run, interleaved, ten
// rounds each on a warm cache (three for the figures without a target): listing a ZIP of 100,000 members (unzip -Z1), reading a large
// deflated member (unzip -p), listing a compressed TAR and reading its last member (bsdtar),
// BZip2 and LZMA ZIP members and a solid LZMA2 7z read whole (7z x -so), listing an ISO image of
// 50,000 files (isoinfo), and reading a stored RAR member through the sandboxed bsdtar (bsdtar
// -xOf, and its own bsdtar pax stream read through a pipe). The inputs are small enough for one run of `make bench`: a 16 MB member, a 16 MB TAR of
// 2,000 members, a 64 MB RAR member (the sandbox's start would otherwise weigh on its row);
// TW_BENCH_FULL=1 takes 256 MiB members, a 1 GiB TAR of 10,000 members and 1 GiB of solid 7z.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/archive_tools.hpp"
#include "bench/ratio.hpp"
#include "tw-core/archive/opened_archive.hpp"
#include "tw-core/archive/rar.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 10;

using bench::seconds_of;
using bench::shell;
using bench::uri_of;

constexpr const char* kEveryMember = "*";

// Writes the full-size TAR to standard output, never to the disk: the folder t/ and 10,000
// members of 107,374 bytes, slices of big.bin at different places (1 GiB in all).
constexpr const char* kFullTar =
    "import io, sys, tarfile\n"
    "size = 107374\n"
    "data = open('big.bin', 'rb').read()\n"
    "with tarfile.open(fileobj=sys.stdout.buffer, mode='w|', format=tarfile.GNU_FORMAT) as out:\n"
    "  folder = tarfile.TarInfo('t')\n"
    "  folder.type, folder.mode, folder.mtime = tarfile.DIRTYPE, 0o755, 1640000000\n"
    "  out.addfile(folder)\n"
    "  for i in range(10000):\n"
    "    at = i * size % (len(data) - size)\n"
    "    member = tarfile.TarInfo('t/m%05d.bin' % (i + 1))\n"
    "    member.size, member.mode, member.mtime = size, 0o644, 1640000000\n"
    "    out.addfile(member, io.BytesIO(data[at:at + size]))\n";

// Writes big.rar: a RAR 5 main header, one stored file header for big.bin, its bytes, and the
// end header; every header led by the CRC-32 of its size and body.
constexpr const char* kStoredRar5 =
    "import os, struct, zlib\n"
    "def vint(n):\n"
    "  out = b''\n"
    "  while True:\n"
    "    out += bytes([(n & 0x7F) | (0x80 if n >> 7 else 0)])\n"
    "    n >>= 7\n"
    "    if not n: return out\n"
    "def header(kind, flags, body, data_size=None):\n"
    "  rest = vint(kind) + vint(flags) + (vint(data_size) if data_size is not None else b'') + body\n"
    "  sized = vint(len(rest)) + rest\n"
    "  return struct.pack('<I', zlib.crc32(sized)) + sized\n"
    "size = os.path.getsize('big.bin')\n"
    "crc = 0\n"
    "with open('big.bin', 'rb') as f:\n"
    "  for piece in iter(lambda: f.read(1 << 20), b''): crc = zlib.crc32(piece, crc)\n"
    "name = b'big.bin'\n"
    "body = vint(0x2 | 0x4) + vint(size) + vint(0o100644) + struct.pack('<II', 1640000000, crc) + vint(0) + vint(1) + vint(len(name)) + name\n"
    "with open('big.rar', 'wb') as out, open('big.bin', 'rb') as f:\n"
    "  out.write(b'Rar!\\x1a\\x07\\x01\\x00' + header(1, 0, vint(0)) + header(2, 2, body, size))\n"
    "  for piece in iter(lambda: f.read(1 << 20), b''): out.write(piece)\n"
    "  out.write(header(5, 0, vint(0)))\n";

std::optional<tw::OpenedArchive> opened_or_stop(const fs::path& archive, const std::string& wanted = "") {
  auto opened =
      tw::sniff_archive_kind(tw::location_archive_source(), uri_of(archive), tw::adopt(g_cancellable_new()), wanted);
  if (!opened) g_error("%s: %s", archive.c_str(), opened.error().message().c_str());  // a figure of a failure is no figure
  return std::move(*opened);
}

void read_whole(tw::OpenedArchive& opened, std::size_t index) {
  auto reader = tw::open_archive_reader(opened, index, std::nullopt);
  std::vector<std::uint8_t> buffer(65536);
  while (reader) {
    auto n = reader->read(buffer);
    if (!n || *n == 0) break;
  }
}

// Opens the archive and reads one member whole (every member, in order, for kEveryMember), or
// only lists it when `member` is empty. One member is named at opening, as a preview does.
void ours(const fs::path& archive, const std::string& member) {
  auto opened = opened_or_stop(archive, member == kEveryMember ? "" : member);
  if (member.empty()) return;
  const auto& members = opened->members();
  for (std::size_t i = 0; i < members.size(); ++i)
    if (member == kEveryMember || members[i].path == member) read_whole(*opened, i);
}

// Reads one member of an archive listed beforehand without naming it: the read alone is timed.
double member_read_seconds(const fs::path& archive, const std::string& member) {
  auto opened = opened_or_stop(archive);
  const auto& members = opened->members();
  for (std::size_t i = 0; i < members.size(); ++i)
    if (members[i].path == member) return seconds_of([&] { read_whole(*opened, i); });
  g_error("%s: no member %s", archive.c_str(), member.c_str());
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

void compare(const std::string& name, const fs::path& dir, const std::string& peer,
             const std::function<double()>& program_seconds, const std::string& target) {
  if (!wanted(name)) return;
  // A figure without a target only shows where a row stands: three rounds do, and the BZip2 ones
  // decode the whole member a side each round.
  const int rounds = target.empty() ? 3 : kRounds;
  std::vector<double> program, tool;
  for (int round = 0; round < rounds + 1; ++round) {
    const double t = seconds_of([&] { shell(dir, peer); });
    const double p = program_seconds();
    if (round == 0) continue;  // the first round warms the cache
    tool.push_back(t);
    program.push_back(p);
  }
  bench::paired_ratio_row(name, program, tool, target);
}

void compare(const std::string& name, const fs::path& dir, const std::string& peer, const fs::path& archive,
             const std::string& member, const std::string& target) {
  compare(name, dir, peer, [&] { return seconds_of([&] { ours(archive, member); }); }, target);
}

}  // namespace

int main(int argc, char** argv) {
  // `bench-archives ARCHIVE [MEMBER]` runs our side once, for a profiler.
  if (argc > 1) {
    ours(fs::absolute(argv[1]), argc > 2 ? argv[2] : "");
    return 0;
  }
  const bool full = g_strcmp0(g_getenv("TW_BENCH_FULL"), "1") == 0;
  char* made = g_dir_make_tmp("tw-bench-archives-XXXXXX", nullptr);
  const fs::path dir = made;
  g_free(made);
  if (fixture_wanted("zip 100,000"))
    shell(dir, "python3 -c \"import zipfile\nwith zipfile.ZipFile('many.zip', 'w') as z:\n"
             "    [z.writestr('d%03d/f%06d.txt' % (i % 997, i), b'') for i in range(100000)]\"");
  // Words of 8 bytes: 2,000,000 of them for 16 MB, 33,554,432 for 256 MiB, written in pieces of
  // 8,000,000 (the same random sequence either way).
  shell(dir, "python3 -c \"import random\nr = random.Random(1)\nwords = [bytes(r.choices(b'abcdefghij', k=7)) for _ in range(5000)]\n"
             "left = " + std::string(full ? "33554432" : "2000000") + "\n"
             "with open('big.bin', 'wb') as f:\n"
             "  while left:\n"
             "    k = min(left, 8000000)\n"
             "    f.write((b' ' if f.tell() else b'') + b' '.join(r.choices(words, k=k)))\n"
             "    left -= k\" && zip -q big.zip big.bin");
  // Names padded and stored sorted, so that the highest number is the archive's last member.
  const std::string last_member = full ? "t/m10000.bin" : "t/m2000.bin";
  if (!full && (fixture_wanted("tar.") || fixture_wanted("7z")))
    // Each member its own slice of big.bin: 2,000 copies of one slice pack so tightly under xz that
    // the reader refuses the archive as a decompression bomb. xz at -1, for the reason the LZMA
    // member below is packed fast: at -3 these words took half a minute to pack, longer than all
    // the TAR rows, and read back as fast.
    shell(dir, "python3 -c \"import os\nos.makedirs('t', exist_ok=True)\nb = open('big.bin', 'rb').read(2000 * 8000)\n"
               "for i in range(2000): open('t/m%04d.bin' % (i + 1), 'wb').write(b[i * 8000:(i + 1) * 8000])\" && "
               "tar --sort=name -cf t.tar t && gzip -k t.tar && xz -T1 -1 -k t.tar && zstd -q t.tar");
  compare("zip 100,000 members listed / unzip -Z1", dir, "unzip -Z1 many.zip", dir / "many.zip", "", "<=1.5");
  compare("zip deflated member / unzip -p", dir, "unzip -p big.zip big.bin", dir / "big.zip", "big.bin", "<=1.15");
  for (const auto& [kind, pack] : {std::pair{"gz", "gzip"}, std::pair{"xz", "xz -T4"}, std::pair{"zst", "zstd -q"}}) {
    const std::string archive = std::string("t.tar.") + kind;
    // One full TAR at a time: the disk may not hold all three.
    if (full && fixture_wanted(std::string("tar.") + kind))
      shell(dir, std::string("(python3 -c \"") + kFullTar + "\" | " + pack + " > " + archive + ")");  // shell() sends output away
    compare(std::string("tar.") + kind + " listed / bsdtar -tf", dir, "bsdtar -tf " + archive, dir / archive, "",
            "<=1.2");
    compare(std::string("tar.") + kind + " last member / bsdtar -xOf", dir, "bsdtar -xOf " + archive + " " + last_member,
            dir / archive, last_member, "<=1.2");
    if (full) fs::remove(dir / archive);
  }
  // LZMA at 7z's fastest level: a decoder's speed barely follows the level, and the default one
  // packed the member for longer than every row that reads it.
  if (fixture_wanted("zip bzip2") || fixture_wanted("zip lzma"))
    shell(dir, "7z a -bd -tzip -mm=BZip2 bz.zip big.bin && 7z a -bd -tzip -mm=LZMA -mx=1 lzma.zip big.bin");
  compare("zip bzip2 member / 7z x -so", dir, "7z x -so bz.zip big.bin", dir / "bz.zip", "big.bin", "<=1.3");
  // Where the BZip2 row stands, with no target: our reader against libbz2's own tool on the
  // member's stream, and the peer on one thread against the peer as it runs by default.
  if (fixture_wanted("zip bzip2"))
    shell(dir, "python3 -c \"import struct, zipfile\nm = zipfile.ZipFile('bz.zip').getinfo('big.bin')\n"
               "f = open('bz.zip', 'rb')\nf.seek(m.header_offset)\nh = f.read(30)\n"
               "f.seek(m.header_offset + 30 + sum(struct.unpack('<HH', h[26:30])))\n"
               "open('member.bz2', 'wb').write(f.read(m.compress_size))\"");
  compare("zip bzip2 member / bzip2 -dc of its stream", dir, "bzip2 -dc member.bz2", dir / "bz.zip", "big.bin", "");
  compare("zip bzip2: 7z x -so -mmt1 / 7z x -so", dir, "7z x -so bz.zip big.bin",
          [&] { return seconds_of([&] { shell(dir, "7z x -so -mmt1 bz.zip big.bin"); }); }, "");
  compare("zip lzma member / 7z x -so", dir, "7z x -so lzma.zip big.bin", dir / "lzma.zip", "big.bin", "<=1.3");
  // A solid block of many members read in order: one decoding of the block.
  // The full one holds big.bin four times over (links to it, so the disk holds it once; 7z
  // stores each whole, further apart than LZMA2's dictionary reaches): 1 GiB. Both are packed at
  // the fastest level: at the default one 7z took minutes on one thread for the small one alone.
  if (fixture_wanted("7z solid"))
    shell(dir, full ? "mkdir -p t7 && for i in 1 2 3 4; do ln big.bin t7/part$i.bin; done && "
                      "7z a -bd -ms=on -m0=LZMA2 -mx=1 -mmt4 solid.7z t7"
                    : "7z a -bd -ms=on -m0=LZMA2 -mx=1 -mmt1 solid.7z t big.bin");
  compare("7z solid lzma2 every member / 7z x -so -mmt1", dir, "7z x -so -mmt1 solid.7z", dir / "solid.7z",
          kEveryMember, "<=1.5");
  if (fixture_wanted("iso"))
    shell(dir, "mkdir -p iso && cd iso && python3 -c \"import os\nfor d in range(50):\n  os.mkdir('d%02d' % d)\n"
             "  [open('d%02d/f%04d' % (d, i), 'w').close() for i in range(1000)]\" && cd .. && "
             "genisoimage -quiet -R -o many.iso iso");
  compare("iso 50,000 files listed / isoinfo -R -f", dir, "isoinfo -R -f -i many.iso", dir / "many.iso", "", "<=1.5");
  // No program here writes RAR: a stored RAR 5 archive of big.bin, written as the format lays it out;
  // in a folder of its own, where big.bin is four of the others' (the full run's is large enough).
  const fs::path rar_dir = full ? dir : dir / "rar";
  if (fixture_wanted("rar")) {
    // In a subshell: shell()'s own "> /dev/null" would otherwise take cat's output.
    if (!full) shell(dir, "mkdir -p rar && (cat big.bin big.bin big.bin big.bin > rar/big.bin)");
    shell(rar_dir, std::string("python3 -c \"") + kStoredRar5 + "\"");
  }
  // Opening a member as a preview does: the archive listed (bsdtar's pax stream read to its end,
  // the member kept on the way), then the member read; and, with no target, the read alone of a
  // member not named at opening (bsdtar run again from the start).
  compare("rar stored member / bsdtar -xOf", rar_dir, "bsdtar -xOf big.rar big.bin", rar_dir / "big.rar", "big.bin",
          "<=1.3");
  // The reader's own tool step alone: the same bsdtar command line (limits and sandbox as the
  // reader starts it) writing the pax stream into a pipe that a second process reads to its end.
  if (auto bsdtar = tw::canonical_tool_path("bsdtar")) {
    std::string stream;
    for (const std::string& word : tw::sandboxed_tool_command(*bsdtar, {"-c", "-P", "-f", "-", "--format", "pax", "@-"})) {
      char* quoted = g_shell_quote(word.c_str());
      stream += std::string(quoted) + " ";
      g_free(quoted);
    }
    compare("rar stored member / its bsdtar pax stream read through a pipe", rar_dir,
            stream + "< big.rar | cat > /dev/null", rar_dir / "big.rar", "big.bin", "<=1.2");
  }
  compare("rar stored member, read alone / bsdtar -xOf", rar_dir, "bsdtar -xOf big.rar big.bin",
          [&] { return member_read_seconds(rar_dir / "big.rar", "big.bin"); }, "");
  fs::remove_all(dir);
  return 0;
}
