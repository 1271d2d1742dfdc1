// Extracting and creating archives against the tools people compare them with, in one run,
// interleaved, ten rounds each after a warming round, on the folder's own file system: T1 is
// 2,500 files of 4 KiB and 5 of 4 MiB, P1 (for XZ and 7z, which pack about a megabyte a second)
// 250 files of 4 KiB and one of 1 MiB. Also the peak memory growth while extracting or creating
// M1, 10,000 files of 4 KiB and 2 of 10 MiB (a plain program: it prints its figures).
#include <glib.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/archive_tools.hpp"
#include "bench/ratio.hpp"
#include "tw-core/archive/create/new_archive.hpp"
#include "tw-core/archive/edit/edit.hpp"
#include "tw-core/archive/extract/job.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 10;
// T1's small files and large ones (MiB each): a round of its slowest row (zip -6 on both sides)
// takes about a second, and each large file is still far past any buffer the jobs hold.
constexpr const char* kT1Small = "2500";
constexpr const char* kT1BigMib = "4";

using bench::seconds_of;
using bench::shell;
using bench::uri_of;

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void extract_ours(const fs::path& dir, const std::string& archive) {
  fs::remove_all(dir / "x");
  fs::create_directory(dir / "x");
  auto done = tw::extract_archive({uri_of(dir / archive), uri_of(dir / "x"), "T1"}, {}, nullptr);
  if (!done) std::fprintf(stderr, "extraction failed: %s\n", done.error().message().c_str());
}

void create_ours(const fs::path& dir, const std::string& archive, tw::ArchiveFormat format,
                 tw::StreamCompression compression, int level = 6, const std::string& tree = "T1") {
  fs::remove(dir / archive);
  auto done = tw::write_new_archive({{tree, dir / tree}}, (dir / archive).string(), format, compression, level, nullptr);
  if (!done) std::fprintf(stderr, "creation failed: %s\n", done.error().c_str());
}

void compare(const std::string& name, const std::string& target, const std::function<void()>& peer,
             const std::function<void()>& program) {
  std::vector<double> ours, tool;
  for (int round = 0; round < kRounds + 1; ++round) {
    const double t = seconds_of(peer);
    const double p = seconds_of(program);
    if (round == 0) continue;  // the first round warms the cache
    tool.push_back(t);
    ours.push_back(p);
  }
  bench::paired_ratio_row(name, ours, tool, target);
}

std::uintmax_t size_of(const fs::path& path) {
  std::error_code error;
  return fs::file_size(path, error);
}

// The size of our archive against the tool's, as a row with the bound the format allows.
void size_row(const fs::path& dir, const std::string& name, const std::string& ours, const std::string& peer,
              const std::string& target) {
  bench::ratio_row(name, static_cast<double>(size_of(dir / ours)) / static_cast<double>(size_of(dir / peer)), target);
}

// A tree of text files like T1's: `small` files of 4 KiB and `big` files of `big_mib` MiB.
void make_tree(const fs::path& dir, const std::string& tree, const std::string& small, const std::string& big,
               const std::string& big_mib) {
  shell(dir, "mkdir -p " + tree + "/small && python3 -c \"import os,random\nr=random.Random(5)\n"
             "words=[bytes(r.choices(b'abcdefghijklmnop',k=6)) for _ in range(3000)]\n"
             "for i in range(" + small + "): open('" + tree + "/small/f%05d.txt' % i,'wb').write(b' '.join(r.choices(words,k=600))[:4096])\n"
             "for i in range(" + big + "): open('" + tree + "/big%d.bin' % i,'wb').write(b' '.join(r.choices(words,k=" + big_mib + "*150000))[:" + big_mib + "*1048576])\"");
}

// Removing one member of a 128 MiB ZIP of 5,000 members against zip -d and cp of the same archive,
// and of a .tar.gz of 1,000 members against gzip -dc | tar --delete | gzip -6, each on a fresh copy.
void edit_rows(const fs::path& dir) {
  shell(dir, "python3 -c \"import zipfile,os\nz=zipfile.ZipFile('big.zip','w',zipfile.ZIP_STORED)\n"
             "b=os.urandom(26843)\n[z.writestr('d%02d/m%05d.bin' % (i % 50, i), b) for i in range(5000)]\nz.close()\"");
  shell(dir, "mkdir -p tg && cd tg && python3 -c \"import os\nfor i in range(1000): open('m%04d.txt' % i,'w').write(('line %d ' % i) * 3000)\" "
             "&& cd .. && tar -czf big.tar.gz tg");
  const auto ours = [&](const std::string& archive, const std::string& member) {
    shell(dir, "cp " + archive + " work-" + archive);
    auto done = tw::edit_archive({}, tw::file_address_of_path((dir / ("work-" + archive)).string()).value_or(""), tw::archive_edit::Remove{{member}},
                                 nullptr);
    if (!done) std::fprintf(stderr, "edit failed: %s\n", done.error().message().c_str());
  };
  // Each figure includes the copy that both sides start from.
  compare("archive-jobs remove one member of a 128 MiB zip / zip -d", "<=1.5",
          [&] { shell(dir, "cp big.zip work-big.zip && zip -q -d work-big.zip d07/m02007.bin"); },
          [&] { ours("big.zip", "d07/m02007.bin"); });
  compare("archive-jobs remove one member of a 128 MiB zip / cp", "<=2.5",
          [&] { shell(dir, "cp big.zip work-big.zip && cp big.zip work2.zip"); }, [&] { ours("big.zip", "d07/m02007.bin"); });
  compare("archive-jobs remove one member of a tar.gz / gzip -dc | tar --delete | gzip -6", "<=1.3",
          [&] {
            shell(dir, "cp big.tar.gz work-big.tar.gz && (gzip -dc work-big.tar.gz | tar --delete tg/m0007.txt | "
                       "gzip -6 > peer.tar.gz)");
          },
          [&] { ours("big.tar.gz", "tg/m0007.txt"); });
}

// Keeps this thread, and the processes it starts, on the processor it runs on, for as long as it
// lives. On this machine's virtual processors a one-thread XZ run swings by up to 2x from run to
// run; pinned, the two sides of a round share one processor's swings: the same run against
// itself, ten rounds interleaved, read 0.95-1.20 free and 0.98-1.02 pinned.
class PinnedToOneProcessor {
 public:
  PinnedToOneProcessor() {
    held_ = sched_getaffinity(0, sizeof(saved_), &saved_) == 0;
    const int here = sched_getcpu();
    if (!held_ || here < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(here, &one);
    held_ = sched_setaffinity(0, sizeof(one), &one) == 0;
  }
  ~PinnedToOneProcessor() {
    if (held_) sched_setaffinity(0, sizeof(saved_), &saved_);
  }
  PinnedToOneProcessor(const PinnedToOneProcessor&) = delete;
  PinnedToOneProcessor& operator=(const PinnedToOneProcessor&) = delete;

 private:
  cpu_set_t saved_{};
  bool held_ = false;
};

// The slow packers: TAR through XZ preset 6 and 7z preset 5, one thread each, on `tree`, both
// sides on one processor; first the peak memory growth of one 7z creation, on this process's
// peak so far.
void packer_rows(const fs::path& dir, const std::string& tree) {
  const PinnedToOneProcessor pinned;
  const long before = peak_rss_kib();
  create_ours(dir, "ours.7z", tw::ArchiveFormat::SevenZip, tw::StreamCompression::Plain, 5, tree);
  std::printf("peak RSS growth: creating %s as 7z preset 5 %ld KiB\n", tree.c_str(), peak_rss_kib() - before);
  compare("archive-jobs create " + tree + " tar.xz / tar -cf - | xz -6 -T1", "<=1.1",
          // In a subshell: the helper's own "> /dev/null" would otherwise take xz's output.
          [&] { shell(dir, "rm -f peer.tar.xz && (tar -cf - " + tree + " | xz -6 -T1 > peer.tar.xz)"); },
          [&] { create_ours(dir, "ours.tar.xz", tw::ArchiveFormat::Tar, tw::StreamCompression::Xz, 6, tree); });
  // The size compares the compressors on the same bytes: xz over the TAR our archive holds. Of
  // this tree, XZ's output swings by about 3 % with the member order and a few header bytes, so
  // tar's archive (its listing order, GNU headers) falls either side of ours by luck.
  shell(dir, "rm -f same.tar.xz && (xz -dc ours.tar.xz | xz -6 -T1 > same.tar.xz)");
  size_row(dir, "archive-jobs create " + tree + " tar.xz, size / xz -6", "ours.tar.xz", "same.tar.xz", "<=1.01");
  std::printf("size of our tar.xz / tar -cf - | xz -6 of the folder: %.3f\n",
              static_cast<double>(size_of(dir / "ours.tar.xz")) / static_cast<double>(size_of(dir / "peer.tar.xz")));
  compare("archive-jobs create " + tree + " 7z -mx=5 / 7z a -mx=5 -ms=off -mmt=1", "<=1.5",
          [&] { shell(dir, "rm -f peer.7z && 7z a -bd -mx=5 -ms=off -mmt=1 peer.7z " + tree); },
          [&] { create_ours(dir, "ours.7z", tw::ArchiveFormat::SevenZip, tw::StreamCompression::Plain, 5, tree); });
  size_row(dir, "archive-jobs create " + tree + " 7z, size / 7z -mx=5", "ours.7z", "peer.7z", "");
}

}  // namespace

int main(int argc, char** argv) {
  // The folder to work in (default: a new one under the temporary folder); T1 needs about 0.1 GB,
  // the edit rows 0.4 GB. "--edit" runs only the edit rows, "--packers" only the XZ and 7z rows
  // on T1 (the slow ones), "--packers-small" those on P1 as the full run does, "--extract" only
  // the extraction rows and the memory figure.
  const bool extract_only = argc > 1 && std::string_view(argv[1]) == "--extract";
  const bool edit_only = argc > 1 && std::string_view(argv[1]) == "--edit";
  const bool small = argc > 1 && std::string_view(argv[1]) == "--packers-small";
  const bool packers_only = small || (argc > 1 && std::string_view(argv[1]) == "--packers");
  fs::path dir;
  if (argc > 1 && !edit_only && !packers_only && !extract_only) {
    dir = fs::path(argv[1]) / "tw-bench-archive-jobs";
    fs::create_directories(dir);
  } else {
    char* made = g_dir_make_tmp("tw-bench-archive-jobs-XXXXXX", nullptr);
    dir = made;
    g_free(made);
  }
  bench::remove_when_gone(dir);
  if (edit_only) {
    edit_rows(dir);
    fs::remove_all(dir);
    return 0;
  }
  // XZ and 7z pack about a megabyte a second: on T1 their rows alone took over twenty minutes,
  // so they pack P1 (seconds a run), unless "--packers" asks for T1.
  if (packers_only) {
    const std::string tree = small ? "P1" : "T1";
    if (small) make_tree(dir, tree, "250", "1", "1");
    else make_tree(dir, tree, kT1Small, "5", kT1BigMib);
    packer_rows(dir, tree);
    fs::remove_all(dir);
    return 0;
  }
  make_tree(dir, "T1", kT1Small, "5", kT1BigMib);
  shell(dir, "zip -q -r -6 t1.zip T1 && tar -czf t1.tar.gz T1");

  // Memory first, on a fresh process's peak, on a tree of as many files as T1 had before it
  // shrank (M1): the peak grows with the number of files, so T1's would understate it.
  make_tree(dir, "M1", "10000", "2", "10");
  shell(dir, "zip -q -r -6 m1.zip M1");
  const long before = peak_rss_kib();
  extract_ours(dir, "m1.zip");
  const long after_extract = peak_rss_kib();
  create_ours(dir, "ours.zip", tw::ArchiveFormat::Zip, tw::StreamCompression::Plain, 6, "M1");
  const long after_create = peak_rss_kib();
  std::printf("peak RSS growth: extracting M1 from ZIP %ld KiB, then creating M1 as ZIP %ld KiB (limit 32768 KiB)\n",
              after_extract - before, after_create - before);
  bench::ratio_row("archive-jobs extract+create peak RSS growth, 10,000 files (MiB)",
                   static_cast<double>(after_create - before) / 1024.0, "<=32");
  fs::remove_all(dir / "M1");
  fs::remove(dir / "m1.zip");

  compare("archive-jobs extract T1 zip / unzip -q", "<=1.5",
          [&] { shell(dir, "rm -rf u && mkdir u && cd u && unzip -q ../t1.zip"); },
          [&] { extract_ours(dir, "t1.zip"); });
  compare("archive-jobs extract T1 zip / bsdtar -xf", "",
          [&] { shell(dir, "rm -rf u && mkdir u && bsdtar -xf t1.zip -C u"); }, [&] { extract_ours(dir, "t1.zip"); });
  compare("archive-jobs extract T1 tar.gz / tar -xzf", "<=1.3",
          [&] { shell(dir, "rm -rf u && mkdir u && tar -xzf t1.tar.gz -C u"); },
          [&] { extract_ours(dir, "t1.tar.gz"); });
  if (extract_only) {
    fs::remove_all(dir);
    return 0;
  }
  compare("archive-jobs create T1 zip -6 / zip -r -q -6", "<=1.3",
          [&] { shell(dir, "rm -f peer.zip && zip -r -q -6 peer.zip T1"); },
          [&] { create_ours(dir, "ours.zip", tw::ArchiveFormat::Zip, tw::StreamCompression::Plain); });
  size_row(dir, "archive-jobs create T1 zip, size / zip -6", "ours.zip", "peer.zip", "<=1.02");
  compare("archive-jobs create T1 tar.gz / tar -czf", "<=1.2",
          [&] { shell(dir, "rm -f peer.tar.gz && tar -czf peer.tar.gz T1"); },
          [&] { create_ours(dir, "ours.tar.gz", tw::ArchiveFormat::Tar, tw::StreamCompression::Gzip); });
  make_tree(dir, "P1", "250", "1", "1");
  packer_rows(dir, "P1");
  edit_rows(dir);
  fs::remove_all(dir);
  return 0;
}
