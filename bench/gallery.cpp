// The gallery's reader listing a folder tree of Exif JPEGs of 12 MP against exiv2 printing the
// date taken and the orientation of the same files, interleaved rounds, medians:
// - cold: every file's pages dropped from the cache (posix_fadvise) and its times touched, so
//   that the reader's facts cache, keyed by them, cannot answer either;
// - warm: the same again with the pages cached and the times kept, against exiv2 on cached pages.
// The dentries and inodes stay cached in both (dropping them needs root).
// - arriving: 1,000 more photos copied into the tree under the gallery's watch, each change
//   listing the gallery again (a new read replacing the running one, as the window reloads),
//   until a read lists them all, against the same copy unwatched plus one warm listing after it
//   (no target: the first three rounds only).
// Sizes: TW_BENCH_PHOTOS (5,000), TW_BENCH_RUNS (10); the folder is TW_BENCH_DIR (/tmp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "bench/shell.hpp"
#include "tw-app/gallery/gallery_loading.hpp"
#include "tw-app/gallery/gallery_reader.hpp"

namespace fs = std::filesystem;

namespace {

using bench::env_number;
using bench::quoted;
using bench::seconds;
using bench::sh;

constexpr std::size_t kPerFolder = 500;

// One 4000 × 3000 JPEG with a date taken and a quarter-turn orientation, copied `count` times
// into folders of 500.
std::vector<fs::path> make_photos(const fs::path& root, std::size_t count) {
  const fs::path model = root / "model.jpg";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4000, 3000);
  gdk_pixbuf_fill(pixbuf, 0x6080a0ff);
  if (!gdk_pixbuf_save(pixbuf, model.c_str(), "jpeg", nullptr, "quality", "90", nullptr)) std::exit(1);
  g_object_unref(pixbuf);
  if (!sh("exiv2 -q -M'set Exif.Photo.DateTimeOriginal Ascii 2024:07:01 10:00:00' "
          "-M'set Exif.Image.Orientation Short 6' " +
          quoted(model)))
    std::exit(1);
  std::vector<fs::path> photos;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path folder = root / "photos" / std::format("{:03}", i / kPerFolder);
    if (i % kPerFolder == 0) fs::create_directories(folder);
    photos.push_back(folder / std::format("IMG_{:05}.jpg", i));
    fs::copy_file(model, photos.back());
  }
  fs::remove(model);
  return photos;
}

// Out of the page cache, and with new times when `touch` is set.
void make_cold(const std::vector<fs::path>& photos, bool touch) {
  ::sync();
  for (const fs::path& photo : photos) {
    const int fd = ::open(photo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::exit(1);
    if (touch && ::futimens(fd, nullptr) != 0) std::exit(1);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

void list_with_reader(const fs::path& folder, std::size_t expected) {
  std::size_t photos = 0;
  bool done = false;
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  std::vector<std::string> folders{uri};
  g_free(uri);
  auto read = tw::GalleryRead::start(
      std::move(folders), true,
      [&](std::vector<tw::Entry> batch) {
        for (const tw::Entry& entry : batch)
          if (entry.meta.taken) ++photos;
      },
      [&](tw::ListingResult) { done = true; });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  if (photos != expected) {
    std::fprintf(stderr, "the reader listed %zu photos with their dates, not %zu\n", photos, expected);
    std::exit(1);
  }
}

constexpr std::size_t kArriving = 1000;
constexpr std::size_t kArrivingRounds = 3;

void copy_arrivals(const fs::path& model, const fs::path& folder) {
  for (std::size_t i = 0; i < kArriving; ++i) fs::copy_file(model, folder / std::format("NEW_{:05}.jpg", i));
}

// The arrivals under the watch until one read lists every photo, and the number of reads.
std::pair<double, std::size_t> list_while_arriving(const fs::path& root, const fs::path& model,
                                                   const fs::path& arriving, std::size_t total) {
  gchar* uri = g_filename_to_uri(root.c_str(), nullptr, nullptr);
  const std::string root_uri = uri;
  g_free(uri);
  std::unique_ptr<tw::GalleryRead> read;
  std::size_t reads = 0;
  bool done = false;
  auto relist = [&] {
    ++reads;
    auto photos = std::make_shared<std::size_t>(0);
    read = tw::GalleryRead::start(
        {root_uri}, true,
        [photos](std::vector<tw::Entry> batch) {
          for (const tw::Entry& entry : batch)
            if (entry.meta.taken) ++*photos;
        },
        [&done, photos, total](tw::ListingResult) { done = done || *photos == total; });
  };
  auto watch = std::make_unique<tw::GalleryWatch>(relist);
  watch->restart({root_uri});
  // The watch registers its folders on a thread of its own.
  const gint64 settle = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  const double taken = seconds([&] {
    std::thread copier(copy_arrivals, model, arriving);
    // The watch ticks every 400 ms, so the loop wakes to see the limit.
    const gint64 limit = g_get_monotonic_time() + 300 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < limit) g_main_context_iteration(nullptr, TRUE);
    copier.join();
    if (!done) {
      std::fprintf(stderr, "no read listed the arrived photos within 5 minutes\n");
      std::exit(1);
    }
  });
  watch.reset();
  read.reset();
  return {taken, reads};
}

}  // namespace

int main() {
  const std::size_t count = env_number("TW_BENCH_PHOTOS", 5000);
  const std::size_t runs = env_number("TW_BENCH_RUNS", 10);
  const fs::path scratch =
      fs::path(bench::env_text("TW_BENCH_DIR", "/tmp")) / std::format("tw-bench-gallery-{}", ::getpid());
  fs::create_directories(scratch);
  const std::vector<fs::path> photos = make_photos(scratch, count);
  const fs::path folder = scratch / "photos";
  const std::string exiv2 = "find " + quoted(folder) +
                            " -name '*.jpg' -print0 | xargs -0 exiv2 -q -Pv -g Exif.Photo.DateTimeOriginal "
                            "-g Exif.Image.Orientation > /dev/null";
  std::vector<double> ours_cold, theirs_cold, ours_warm, theirs_warm, ours_arriving, theirs_arriving;
  const fs::path arriving = folder / "arriving";
  for (std::size_t round = 0; round < runs; ++round) {
    make_cold(photos, false);
    theirs_cold.push_back(seconds([&] {
      if (!sh(exiv2)) std::exit(1);
    }));
    make_cold(photos, true);
    ours_cold.push_back(seconds([&] { list_with_reader(folder, count); }));
    theirs_warm.push_back(seconds([&] {
      if (!sh(exiv2)) std::exit(1);
    }));
    ours_warm.push_back(seconds([&] { list_with_reader(folder, count); }));
    std::printf("round %zu: cold reader %.3f s, exiv2 %.3f s; warm reader %.3f s, exiv2 %.3f s", round,
                ours_cold.back(), theirs_cold.back(), ours_warm.back(), theirs_warm.back());
    // The arrivals' row has no target: it runs in the first rounds only, where its copies, its
    // removals and the watch's settling took as long as the measured rows of a round.
    if (round < kArrivingRounds) {
      fs::create_directories(arriving);
      theirs_arriving.push_back(seconds([&] {
        copy_arrivals(photos.front(), arriving);
        list_with_reader(folder, count + kArriving);
      }));
      fs::remove_all(arriving);
      fs::create_directories(arriving);
      const auto [taken, reads] = list_while_arriving(folder, photos.front(), arriving, count + kArriving);
      ours_arriving.push_back(taken);
      fs::remove_all(arriving);
      std::printf("; arriving watched %.3f s (%zu reads), unwatched and listed %.3f s", taken, reads,
                  theirs_arriving.back());
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  bench::paired_ratio_row(std::format("gallery of {} Exif JPEGs of 12 MP listed cold / exiv2 -Pv date and orientation",
                                      count),
                          ours_cold, theirs_cold, "<=1.5");
  bench::paired_ratio_row(std::format("gallery of {} Exif JPEGs listed warm / exiv2 -Pv on cached files", count),
                          ours_warm, theirs_warm, "<=0.25");
  bench::paired_ratio_row(std::format("gallery of {} re-walked while {} photos arrive, until all listed / the copy "
                                      "unwatched and one warm listing",
                                      count, kArriving),
                          ours_arriving, theirs_arriving, "");
  fs::remove_all(scratch);
  return 0;
}
