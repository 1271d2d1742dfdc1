// Pictures, renames and rotation against the obvious other ways, interleaved rounds, medians:
// - 100 JPEGs of 12 MP into a 256 px box through one decoder helper stream (the batch road)
//   against an in-process gdk_pixbuf_new_from_file_at_scale loop;
// - 60 of the pictures one by one through the decoder pool against gdk-pixbuf-thumbnailer run per
//   file (both pay per file, so fewer do);
// - 48 gallery tiles of 300 × 200 px given their sharp pictures as the gallery does (each decoded
//   at twice the covering size and cropped, in the views' slots) against gdk-pixbuf-thumbnailer
//   -s 300 run per file, one after the other;
// - 60 SVGs through the vector helper against rsvg-convert run per file;
// - a bulk rename of 10,000 files holding 100 swaps against perl's rename moving as many files
//   (it cannot swap) and against a plain renameat2 loop making the same moves (a swap through a
//   spare name);
// - a quarter turn of a 24 MP JPEG on tmpfs against exiv2 setting the orientation, and of a 3 MP
//   PNG against ImageMagick's -rotate 90 (both write the PNG anew, a second and more a side).
// Sizes: TW_BENCH_PICTURES (100: the stream starts its helper once, about a twentieth of a
// second, which fewer pictures would weigh), TW_BENCH_SVGS (60), TW_BENCH_RENAMES (10000), TW_BENCH_RUNS (5; the renames and tiles
// take the same count, the pool, the vector helper and the rotations 3);
// the folder is TW_BENCH_DIR (/tmp), the rotations' TW_BENCH_TMPFS (/dev/shm).
// TW_BENCH_PICTURE_ROWS picks rows by name (stream, pool, tiles, vector, rename, rotate; all by
// default).
// Needs TW_PROGRAM: the built executable, which serves the helper modes.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "bench/shell.hpp"
#include "tw-app/photo_rotate/photo_rotate.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/picture_batch.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/thumbnails/generate.hpp"
#include "tw-app/thumbnails/slots.hpp"
#include "tw-app/thumbnails/worker.hpp"
#include "tw-core/ops/bulk_rename.hpp"
#include "tw-core/transfer/context.hpp"

namespace fs = std::filesystem;

namespace {

using bench::env_number;
using bench::quoted;
using bench::seconds;
using bench::sh;

// A noisy picture, so that the encoders cannot shrink it to nothing.
void write_picture(const fs::path& path, int width, int height, const char* type, guint32 seed) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guint32 state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) {
      state = state * 1664525u + 1013904223u;
      pixels[y * stride + x] = guchar((x / 3 + y) / 8 + ((state >> 28) & 7));
    }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error->message);
    std::exit(1);
  }
  g_object_unref(pixbuf);
}

std::vector<unsigned char> read_file(const fs::path& path) {
  std::vector<unsigned char> bytes(fs::file_size(path));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

void helper_stream(const std::vector<fs::path>& jpegs, std::size_t runs) {
  std::vector<double> ours, bare;
  for (std::size_t round = 0; round < runs; ++round) {
    bare.push_back(seconds([&] {
      for (const fs::path& p : jpegs) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(p.c_str(), 256, 256, TRUE, nullptr);
        if (pixbuf == nullptr) std::exit(1);
        g_object_unref(pixbuf);
      }
    }));
    std::size_t decoded = 0;
    ours.push_back(seconds([&] {
      std::vector<tw::PictureBytes> list;
      for (const fs::path& p : jpegs) list.push_back(read_file(p));
      tw::decode_picture_batch(std::move(list), 256, 256, tw::kPictureLimits, nullptr,
                               [&](std::size_t, tw::PictureResult result) { decoded += result ? 1 : 0; });
    }));
    if (decoded != jpegs.size()) {
      std::fprintf(stderr, "the helper stream decoded %zu of %zu\n", decoded, jpegs.size());
      std::exit(1);
    }
    std::printf("round %zu: helper stream %.3f s, in-process loop %.3f s\n", round, ours.back(), bare.back());
  }
  bench::paired_ratio_row(std::format("{} JPEGs of 12 MP to 256 px, one helper stream / in-process loop", jpegs.size()),
                          ours, bare, "<=1.15");
}

void pool_per_file(const std::vector<fs::path>& jpegs, const fs::path& scratch, std::size_t runs) {
  std::vector<double> ours, theirs;
  const fs::path out = scratch / "thumbnailer.png";
  for (std::size_t round = 0; round < runs; ++round) {
    theirs.push_back(seconds([&] {
      for (const fs::path& p : jpegs)
        if (!sh("gdk-pixbuf-thumbnailer -s 256 " + quoted(p) + " " + quoted(out))) std::exit(1);
    }));
    ours.push_back(seconds([&] {
      for (const fs::path& p : jpegs) {
        GFile* file = g_file_new_for_path(p.c_str());
        auto result = tw::decode_picture(tw::PictureSource::file(file), 256, 256, tw::kPictureLimits, nullptr);
        g_object_unref(file);
        if (!result) std::exit(1);
      }
    }));
    std::printf("round %zu: decoder pool %.3f s, gdk-pixbuf-thumbnailer %.3f s\n", round, ours.back(), theirs.back());
  }
  bench::paired_ratio_row(std::format("{} JPEGs of 12 MP to 256 px, decoder pool / gdk-pixbuf-thumbnailer per file",
                                      jpegs.size()),
                          ours, theirs, "<=0.7");
}

void gallery_tiles(const std::vector<fs::path>& jpegs, const fs::path& scratch, std::size_t runs) {
  constexpr int kWidth = 300, kHeight = 200;
  // The long side of a 4:3 picture covering 300 × 200 is 300; a JPEG decodes within twice that.
  constexpr int kBound = 600;
  const std::vector<fs::path> tiles(jpegs.begin(), jpegs.begin() + std::min<std::size_t>(48, jpegs.size()));
  std::vector<double> ours, theirs;
  const fs::path out = scratch / "tile.png";
  for (std::size_t round = 0; round < runs; ++round) {
    theirs.push_back(seconds([&] {
      for (const fs::path& p : tiles)
        if (!sh("gdk-pixbuf-thumbnailer -s 300 " + quoted(p) + " " + quoted(out))) std::exit(1);
    }));
    std::size_t sharp = 0, ended = 0;
    ours.push_back(seconds([&] {
      for (const fs::path& p : tiles) {
        tw::ThumbnailSlots::acquire([] { return true; }, nullptr, [&, uri = p.string()](tw::ThumbnailSlot slot) {
          tw::run_worker<tw::Ref<GdkPixbuf>>(
              nullptr,
              [uri](GCancellable* cancellable) -> tw::Ref<GdkPixbuf> {
                GFile* file = g_file_new_for_path(uri.c_str());
                tw::PictureResult decoded =
                    tw::decode_picture(tw::PictureSource::file(file), kBound, kBound, tw::kPictureLimits, cancellable);
                g_object_unref(file);
                if (!decoded || !decoded->pixbuf) return {};
                return tw::cover_crop_pixbuf(decoded->pixbuf.get(), kWidth, kHeight);
              },
              [&, slot](tw::Ref<GdkPixbuf> pixbuf) {
                sharp += pixbuf ? 1 : 0;
                ++ended;
              });
        });
      }
      while (ended < tiles.size()) g_main_context_iteration(nullptr, TRUE);
    }));
    if (sharp != tiles.size()) {
      std::fprintf(stderr, "%zu of %zu tiles got their sharp picture\n", sharp, tiles.size());
      std::exit(1);
    }
    std::printf("round %zu: %zu tiles sharp %.3f s, gdk-pixbuf-thumbnailer %.3f s\n", round, tiles.size(), ours.back(),
                theirs.back());
  }
  bench::paired_ratio_row(std::format("{} gallery tiles sharp / gdk-pixbuf-thumbnailer -s 300 one after the other",
                                      tiles.size()),
                          ours, theirs, "<=1.2");
}

void vector_pictures(std::size_t count, const fs::path& scratch, std::size_t runs) {
  std::vector<fs::path> svgs;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path path = scratch / std::format("drawing_{:03}.svg", i);
    std::ofstream svg(path);
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\" viewBox=\"0 0 640 480\">";
    for (int k = 0; k < 40; ++k)
      svg << std::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"#{:06x}\" stroke=\"#202020\"/>", (k * 37 + i) % 640,
                         (k * 53 + i * 7) % 480, 10 + k % 30, (k * 0x2f1b3 + i * 0x101) & 0xffffff);
    svg << "<path d=\"M10 10 C 200 400, 400 -200, 630 470\" fill=\"none\" stroke=\"#0060a0\" stroke-width=\"6\"/></svg>\n";
    svgs.push_back(path);
  }
  std::vector<double> ours, theirs;
  const fs::path out = scratch / "rsvg.png";
  for (std::size_t round = 0; round < runs; ++round) {
    theirs.push_back(seconds([&] {
      for (const fs::path& p : svgs)
        if (!sh("rsvg-convert -a -w 256 -h 256 -o " + quoted(out) + " " + quoted(p))) std::exit(1);
    }));
    ours.push_back(seconds([&] {
      for (const fs::path& p : svgs) {
        GFile* file = g_file_new_for_path(p.c_str());
        auto result = tw::decode_picture(tw::PictureSource::file(file), 256, 256, tw::kPictureLimits, nullptr);
        g_object_unref(file);
        if (!result) {
          std::fprintf(stderr, "the vector helper refused %s\n", p.c_str());
          std::exit(1);
        }
      }
    }));
    std::printf("round %zu: vector helper %.3f s, rsvg-convert %.3f s\n", round, ours.back(), theirs.back());
  }
  bench::paired_ratio_row(std::format("{} SVGs to 256 px, vector helper / rsvg-convert per file", count), ours, theirs,
                          "<=1.3");
  for (const fs::path& p : svgs) fs::remove(p);
}

// Files a_00000 ... ; the last 200 swap names in pairs, the others become b_NNNNN.
struct RenameSet {
  std::vector<std::pair<std::string, std::string>> moves;  // old name, new name
};

RenameSet rename_set(std::size_t count) {
  RenameSet set;
  const std::size_t swapped = std::min<std::size_t>(200, count - count % 2);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = std::format("a_{:05}", i);
    if (i < count - swapped) {
      set.moves.emplace_back(name, std::format("b_{:05}", i));
    } else {
      const std::size_t partner = (i - (count - swapped)) % 2 == 0 ? i + 1 : i - 1;
      set.moves.emplace_back(name, std::format("a_{:05}", partner));
    }
  }
  return set;
}

void make_rename_folder(const fs::path& folder, const RenameSet& set) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [from, to] : set.moves) std::ofstream(folder / from) << from;
}

void bulk_renames(std::size_t count, const fs::path& scratch, std::size_t runs) {
  const RenameSet set = rename_set(count);
  const fs::path folder = scratch / "renames";
  std::vector<double> ours, perl, loop;
  for (std::size_t round = 0; round < runs; ++round) {
    make_rename_folder(folder, set);
    // perl's rename cannot swap two names: it makes the same number of moves, each to a free name.
    perl.push_back(seconds([&] {
      if (!sh("cd " + quoted(folder) + " && rename 's/^a_/b_/' a_*")) std::exit(1);
    }));
    make_rename_folder(folder, set);
    loop.push_back(seconds([&] {
      const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const std::size_t swapped_from = count - std::min<std::size_t>(200, count - count % 2);
      for (std::size_t i = 0; i < set.moves.size(); ++i) {
        const auto& [from, to] = set.moves[i];
        if (i < swapped_from) {
          if (syscall(SYS_renameat2, dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) != 0) std::exit(1);
        } else if ((i - swapped_from) % 2 == 0) {
          const std::string spare = from + ".spare";
          if (syscall(SYS_renameat2, dir, from.c_str(), dir, spare.c_str(), RENAME_NOREPLACE) != 0 ||
              syscall(SYS_renameat2, dir, to.c_str(), dir, from.c_str(), RENAME_NOREPLACE) != 0 ||
              syscall(SYS_renameat2, dir, spare.c_str(), dir, to.c_str(), RENAME_NOREPLACE) != 0)
            std::exit(1);
        }
      }
      ::close(dir);
    }));
    make_rename_folder(folder, set);
    ours.push_back(seconds([&] {
      std::vector<tw::RenameRequest> requests;
      gchar* base = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
      const std::string folder_uri = base;
      g_free(base);
      for (const auto& [from, to] : set.moves) requests.push_back({folder_uri + "/" + from, from, to});
      tw::OperationContext context;
      auto done = tw::run_bulk_rename(requests, context);
      if (!done) {
        std::fprintf(stderr, "the bulk rename failed\n");
        std::exit(1);
      }
    }));
    const std::vector<unsigned char> swapped = read_file(folder / std::format("a_{:05}", count - 1));
    if (!fs::exists(folder / std::format("b_{:05}", 0)) ||
        std::string(swapped.begin(), swapped.end()) != std::format("a_{:05}", count - 2)) {
      std::fprintf(stderr, "the bulk rename left other names\n");
      std::exit(1);
    }
    std::printf("round %zu: bulk rename %.3f s, perl rename %.3f s, renameat2 loop %.3f s\n", round, ours.back(),
                perl.back(), loop.back());
  }
  bench::paired_ratio_row(std::format("bulk rename of {} files with 100 swaps / perl rename", count), ours, perl, "<=1.5");
  bench::paired_ratio_row(std::format("bulk rename of {} files with 100 swaps / renameat2 loop", count), ours, loop,
                          "<=3");
  fs::remove_all(folder);
}

void rotations(const fs::path& scratch, std::size_t runs) {
  fs::create_directories(scratch);
  const fs::path jpeg = scratch / "photo.jpg", png = scratch / "photo.png";
  write_picture(jpeg, 6000, 4000, "jpeg", 7);
  // An orientation tag to change, as a camera writes it.
  if (!sh("exiv2 -q -M'set Exif.Image.Orientation Short 1' " + quoted(jpeg))) std::exit(1);
  write_picture(png, 2000, 1500, "png", 9);
  const fs::path jpeg_copy = scratch / "photo-copy.jpg", png_copy = scratch / "photo-copy.png";
  const fs::path magick_out = scratch / "turned.png";
  std::vector<double> ours_jpeg, exiv2, ours_png, magick;
  for (std::size_t round = 0; round < runs; ++round) {
    fs::copy_file(jpeg, jpeg_copy, fs::copy_options::overwrite_existing);
    exiv2.push_back(seconds([&] {
      if (!sh("exiv2 -q -M'set Exif.Image.Orientation Short 6' " + quoted(jpeg_copy))) std::exit(1);
    }));
    fs::copy_file(jpeg, jpeg_copy, fs::copy_options::overwrite_existing);
    ours_jpeg.push_back(seconds([&] {
      if (!std::holds_alternative<tw::PhotoRotateDone>(tw::photo_rotate(jpeg_copy.string(), true))) std::exit(1);
    }));
    magick.push_back(seconds([&] {
      if (!sh("convert " + quoted(png) + " -rotate 90 " + quoted(magick_out))) std::exit(1);
    }));
    fs::copy_file(png, png_copy, fs::copy_options::overwrite_existing);
    ours_png.push_back(seconds([&] {
      if (!std::holds_alternative<tw::PhotoRotateDone>(tw::photo_rotate(png_copy.string(), true))) std::exit(1);
    }));
    std::printf("round %zu: JPEG turn %.3f s, exiv2 %.3f s; PNG turn %.3f s, convert %.3f s\n", round,
                ours_jpeg.back(), exiv2.back(), ours_png.back(), magick.back());
  }
  bench::paired_ratio_row("quarter turn of a 24 MP JPEG / exiv2 -M orientation", ours_jpeg, exiv2, "<=1.5");
  bench::paired_ratio_row("quarter turn of a 3 MP PNG / convert -rotate 90", ours_png, magick, "<=1.2");
}

}  // namespace

int main() {
  const char* program = std::getenv("TW_PROGRAM");
  if (program == nullptr) {
    std::fprintf(stderr, "TW_PROGRAM must name the built executable\n");
    return 1;
  }
  tw::use_helper_program(program);
  const std::size_t runs = env_number("TW_BENCH_RUNS", 5);
  const char* dir = std::getenv("TW_BENCH_DIR");
  const fs::path scratch =
      fs::path(dir != nullptr && *dir != '\0' ? dir : "/tmp") / std::format("tw-bench-pictures-{}", ::getpid());
  fs::create_directories(scratch);
  const std::string rows = bench::env_text("TW_BENCH_PICTURE_ROWS", "stream,pool,tiles,vector,rename,rotate");
  auto wanted = [&](std::string_view row) { return rows.find(row) != std::string::npos; };
  std::vector<fs::path> jpegs;
  const std::size_t pictures =
      wanted("stream") || wanted("pool") || wanted("tiles") ? std::max<std::size_t>(env_number("TW_BENCH_PICTURES", 100), 48)
                                                            : 0;
  // A few distinct photos, each copied under many names: writing 100 noisy 12 MP JPEGs would
  // take longer than the whole benchmark.
  for (std::size_t i = 0; i < pictures; ++i) {
    const fs::path path = scratch / std::format("photo_{:03}.jpg", i);
    if (i < 4) write_picture(path, 4000, 3000, "jpeg", guint32(i));
    else fs::copy_file(jpegs[i % 4], path);
    jpegs.push_back(path);
  }
  if (wanted("stream")) helper_stream(jpegs, runs);
  constexpr std::size_t kPoolPictures = 60;
  if (wanted("pool"))
    pool_per_file({jpegs.begin(), jpegs.begin() + std::min(jpegs.size(), kPoolPictures)}, scratch,
                  std::max<std::size_t>(runs / 2, 3));
  if (wanted("tiles")) gallery_tiles(jpegs, scratch, runs);
  for (const fs::path& p : jpegs) fs::remove(p);
  if (wanted("vector")) vector_pictures(env_number("TW_BENCH_SVGS", 60), scratch, std::max<std::size_t>(runs / 2, 3));
  if (wanted("rename")) bulk_renames(env_number("TW_BENCH_RENAMES", 10'000), scratch, runs);
  const fs::path tmpfs = fs::path(bench::env_text("TW_BENCH_TMPFS", "/dev/shm")) / scratch.filename();
  if (wanted("rotate")) rotations(tmpfs, std::max<std::size_t>(runs / 2, 3));
  fs::remove_all(tmpfs);
  fs::remove_all(scratch);
  return 0;
}
