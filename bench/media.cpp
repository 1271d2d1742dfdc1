// Media details of 50 files (Ogg Vorbis, FLAC and WebM made by gst-launch-1.0) read through
// the program's helper mode, one helper per file as the application runs it, against a
// discoverer-only program doing the same per file (gst-discoverer-1.0 is not installed here;
// this program's --discover mode is the same library call in a process of its own).
// Then 10 JPEGs with Exif (made by convert and exiftool) through the helper's picture mode,
// against `exiftool -fast2` per file. Ten interleaved rounds, medians.
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <functional>
#include <string>
#include <vector>

#include "bench/ratio.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 10;
// Files of each part: a round of 50 media files takes seconds; exiftool's own start takes about
// 0.13 s a file, so the pictures are fewer.
constexpr int kFiles = 50;
// exiftool starts a Perl of its own per file, about a sixth of a second: ten files still take
// it over a second and a half a round, and the helper a quarter of one.
constexpr int kPictures = 10;

int discover(const char* uri) {
  gst_init(nullptr, nullptr);
  GstDiscoverer* discoverer = gst_discoverer_new(4 * GST_SECOND, nullptr);
  if (discoverer == nullptr) return 1;
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, nullptr);
  std::printf("%llu\n", info ? (unsigned long long)gst_discoverer_info_get_duration(info) : 0ull);
  if (info) g_object_unref(info);
  g_object_unref(discoverer);
  return 0;
}

bool run(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gint status = 1;
  gchar* out = nullptr;
  const bool ok = g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr,
                               GSpawnFlags(G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_SEARCH_PATH), nullptr,
                               nullptr, &out, nullptr, &status, nullptr);
  g_free(out);
  return ok && status == 0;
}

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--discover") return discover(argv[2]);
  const char* program = std::getenv("TW_PROGRAM");
  if (program == nullptr) return 1;
  gchar* made = g_dir_make_tmp("tw-bench-media-XXXXXX", nullptr);
  const fs::path dir = made;
  g_free(made);
  const char* pipelines[] = {
      "audiotestsrc num-buffers=100 ! taginject tags=\"title=Bench,artist=Tide\" ! audioconvert ! vorbisenc ! oggmux",
      "audiotestsrc num-buffers=100 ! taginject tags=\"title=Bench\" ! audioconvert ! flacenc",
      "videotestsrc num-buffers=30 ! video/x-raw,width=320,height=240 ! vp8enc ! webmmux",
  };
  const char* extensions[] = {"ogg", "flac", "webm"};
  std::vector<std::string> uris;
  for (int kind = 0; kind < 3; ++kind) {
    const fs::path first = dir / (std::string("m0.") + extensions[kind]);
    const std::string make = std::string("gst-launch-1.0 -q ") + pipelines[kind] + " ! filesink location=" + first.string();
    if (system(make.c_str()) != 0) return 1;
    for (int i = kind; i < kFiles; i += 3) {
      const fs::path path = dir / ("m" + std::to_string(i) + "." + extensions[kind]);
      if (i != 0) fs::copy_file(first, path, fs::copy_options::overwrite_existing);
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      uris.emplace_back(uri);
      g_free(uri);
    }
  }
  const std::string self = fs::read_symlink("/proc/self/exe");
  auto helper = [&] {
    for (const std::string& uri : uris) run({program, "--tw-read-media-details", "audio", uri, ""});
  };
  auto peer = [&] {
    for (const std::string& uri : uris) run({self, "--discover", uri});
  };
  helper();
  peer();
  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    theirs.push_back(seconds_of(peer));
    ours.push_back(seconds_of(helper));
  }
  std::printf("%-52s %8.3f s\n", std::format("media details of {} files, helper mode", kFiles).c_str(), bench::median_of(ours));
  std::printf("%-52s %8.3f s\n", "the same files, discoverer process per file", bench::median_of(theirs));
  bench::paired_ratio_row(std::format("media details of {} Ogg, FLAC and WebM files / discoverer per file", kFiles), ours,
                          theirs, "<=1.5");

  // Pictures: one JPEG with camera facts and texts, copied kPictures times.
  const fs::path photo = dir / "p0.jpg";
  const std::string make_photo = "convert -size 1600x1200 plasma:fractal -quality 85 " + photo.string() +
                                 " && exiftool -q -overwrite_original -Make=Tidecam -Model=TW -FNumber=2.8 "
                                 "-ExposureTime=1/250 -ISO=400 '-DateTimeOriginal=2024:05:06 07:08:09' "
                                 "'-XPTitle=Lake at dawn' -Artist=Ann " + photo.string();
  if (system(make_photo.c_str()) != 0) return 1;
  std::vector<std::string> photos;
  for (int i = 0; i < kPictures; ++i) {
    const fs::path path = dir / ("p" + std::to_string(i) + ".jpg");
    if (i != 0) fs::copy_file(photo, path, fs::copy_options::overwrite_existing);
    photos.push_back(path.string());
  }
  auto picture_helper = [&] {
    for (const std::string& path : photos) {
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      run({program, "--tw-read-media-details", "picture", uri, ""});
      g_free(uri);
    }
  };
  auto exiftool = [&] {
    for (const std::string& path : photos) run({"exiftool", "-fast2", path});
  };
  if (!run({"exiftool", "-fast2", photos.front()})) {
    std::fprintf(stderr, "exiftool did not run\n");
    return 1;
  }
  picture_helper();
  exiftool();
  std::vector<double> our_pictures, exiftool_pictures;
  for (int round = 0; round < kRounds; ++round) {
    exiftool_pictures.push_back(seconds_of(exiftool));
    our_pictures.push_back(seconds_of(picture_helper));
  }
  std::printf("%-52s %8.3f s\n", std::format("media details of {} JPEGs, helper mode", kPictures).c_str(),
              bench::median_of(our_pictures));
  std::printf("%-52s %8.3f s\n", "the same JPEGs, exiftool -fast2 per file", bench::median_of(exiftool_pictures));
  bench::paired_ratio_row(std::format("media details of {} JPEGs / exiftool -fast2 per file", kPictures), our_pictures,
                          exiftool_pictures,
                          "<=0.5");
  fs::remove_all(dir);
  return 0;
}
