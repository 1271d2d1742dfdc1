// Thumbnail speed against the obvious other ways, in one run, interleaved rounds, medians:
// - looking up 10,000 cached thumbnails (read and checked) against GIO's
//   "thumbnail::path,thumbnail::is-valid" query of the same files;
// - 5,000 cached thumbnails through the batched reads against a loop decoding each PNG with
//   gdk_pixbuf_new_from_file_at_scale;
// - 25 JPEGs through gdk-pixbuf-thumbnailer in the sandbox against the program run bare, and
//   against the program run under the sandbox's limits prefix alone (prlimit, nice), which
//   splits bubblewrap's own start-up from the lower priority; and `true` (the detection's
//   probe) in the same sandbox against `true` run bare, which leaves the sandbox's own cost
//   per run: the row cannot go below (bare + that) / bare. The row's target is held against
//   the least sandbox there is, `bwrap --bind / / true` run before each bare thumbnailer run,
//   in the same rounds; and against the bare run inside bubblewrap with the very arguments the
//   sandbox gives it, started as the bare run is, with no limits prefix.
// Sizes: TW_BENCH_LOOKUPS (10000), TW_BENCH_CACHED (5000), TW_BENCH_JPEGS (25: each JPEG costs
// about 90 ms a round over the six roads, and every road pays per run, so fewer keep the
// ratios), TW_BENCH_RUNS (10, the thumbnailer runs too; the figures beside its row take the
// first three rounds only).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <format>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "tw-app/thumbnails/cache_index.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/sandbox/sandbox.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace {

using namespace tw;

double seconds(const std::function<void()>& work) {
  const gint64 start = g_get_monotonic_time();
  work();
  return double(g_get_monotonic_time() - start) / 1e6;
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

std::string uri_of(const std::string& path) {
  char* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(u);
  g_free(u);
  return out;
}

struct Item {
  std::string path, uri;
  std::int64_t mtime;
};

std::vector<Item> make_items(const std::string& dir, int count, int side, bool thumbnails) {
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side));
  gdk_pixbuf_fill(pixbuf.get(), 0x4080c0ff);
  const std::string cache = g_get_user_cache_dir();
  std::vector<Item> items;
  for (int i = 0; i < count; ++i) {
    Item item;
    item.path = dir + "/p" + std::to_string(i) + ".png";
    gdk_pixbuf_save(pixbuf.get(), item.path.c_str(), "png", nullptr, nullptr);
    GStatBuf st;
    g_stat(item.path.c_str(), &st);
    item.mtime = st.st_mtime;
    item.uri = uri_of(item.path);
    if (thumbnails) {
      const std::string thumb = cached_thumbnail_path(cache, item.uri, ThumbnailSizeClass::Normal);
      g_mkdir_with_parents(thumb.substr(0, thumb.rfind('/')).c_str(), 0700);
      const std::string mtime = std::to_string(item.mtime);
      gdk_pixbuf_save(pixbuf.get(), thumb.c_str(), "png", nullptr, "tEXt::Thumb::URI", item.uri.c_str(),
                      "tEXt::Thumb::MTime", mtime.c_str(), nullptr);
    }
    items.push_back(std::move(item));
  }
  return items;
}

void lookups(const std::vector<Item>& items, int rounds) {
  const std::string cache = g_get_user_cache_dir();
  std::vector<double> ours, gio;
  std::size_t found = 0, valid = 0;
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(seconds([&] {
      for (const Item& i : items)
        found += find_valid_cached_thumbnail(cache, {i.uri, std::uint64_t(i.mtime), std::nullopt}, ThumbnailSizeClass::Normal).has_value();
    }));
    gio.push_back(seconds([&] {
      for (const Item& i : items) {
        GFile* f = g_file_new_for_path(i.path.c_str());
        GFileInfo* info = g_file_query_info(f, "thumbnail::path,thumbnail::is-valid", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        if (info != nullptr) valid += g_file_info_get_attribute_boolean(info, "thumbnail::is-valid");
        g_clear_object(&info);
        g_object_unref(f);
      }
    }));
  }
  std::printf("lookup of %zu cached thumbnails: ours %.4f s, GIO query %.4f s, ratio %.2f (found %zu, GIO valid %zu)\n",
              items.size(), median(ours), median(gio), median(ours) / median(gio), found / rounds, valid / rounds);
  bench::paired_ratio_row(std::format("lookup of {} cached thumbnails / GIO thumbnail query", items.size()), ours, gio,
                          "<=1");
}

void cached_reads(const std::vector<Item>& items, int rounds) {
  const std::string cache = g_get_user_cache_dir();
  std::vector<double> ours, loop;
  std::size_t shown = 0;
  for (int r = 0; r < rounds; ++r) {
    ours.push_back(seconds([&] {
      std::size_t answered = 0;
      for (const Item& i : items) {
        CachedThumbnailRead read;
        read.uri = i.uri;
        read.modified = std::uint64_t(i.mtime);
        read.pixel_size = 96;
        read.size_class = ThumbnailSizeClass::Normal;
        read_cached_thumbnail(cache, std::move(read), nullptr, [&](CachedReadReply reply) {
          ++answered;
          shown += reply.kind == CachedReadReply::Kind::Thumbnail;
        });
      }
      while (answered < items.size()) g_main_context_iteration(nullptr, TRUE);
    }));
    loop.push_back(seconds([&] {
      for (const Item& i : items) {
        const std::string thumb = cached_thumbnail_path(cache, i.uri, ThumbnailSizeClass::Normal);
        GdkPixbuf* p = gdk_pixbuf_new_from_file_at_scale(thumb.c_str(), 96, 96, TRUE, nullptr);
        if (p != nullptr) g_object_unref(p);
      }
    }));
  }
  std::printf("%zu cached thumbnails read and decoded: ours %.4f s, pixbuf loop %.4f s, ratio %.2f (shown %zu)\n",
              items.size(), median(ours), median(loop), median(ours) / median(loop), shown / rounds);
  bench::paired_ratio_row(std::format("{} cached thumbnails shown / pixbuf loop", items.size()), ours, loop, "<=2");
}

void sandboxed(const std::string& dir, int count, int rounds) {
  auto runner = detect_thumbnailer_sandbox();
  char* program = g_find_program_in_path("gdk-pixbuf-thumbnailer");
  char* nothing = g_find_program_in_path("true");
  if (!runner || program == nullptr || nothing == nullptr) {
    std::printf("sandboxed thumbnailer: no sandbox or no gdk-pixbuf-thumbnailer here\n");
    g_free(program);
    g_free(nothing);
    return;
  }
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2000, 1500));
  gdk_pixbuf_fill(pixbuf.get(), 0x806040ff);
  std::vector<std::string> jpegs;
  for (int i = 0; i < count; ++i) {
    jpegs.push_back(dir + "/j" + std::to_string(i) + ".jpg");
    gdk_pixbuf_save(pixbuf.get(), jpegs.back().c_str(), "jpeg", nullptr, "quality", "90", nullptr);
  }
  std::vector<double> inside, bare, limited, empty, empty_bare, least, wrapped;
  const std::size_t prefix_words = limits_prefix(runner->limits).size();
  // The row's two sides run every round; the figures beside it (the bare run, the limits
  // prefix, `true` in the sandbox and bare) only in the first three.
  constexpr int kSideRounds = 3;
  for (int r = 0; r < rounds; ++r) {
    const bool side_figures = r < kSideRounds;
    inside.push_back(seconds([&] {
      for (const std::string& j : jpegs) {
        auto tmp = make_private_temp_dir();
        auto argv = build_sandboxed_command(*runner, {program, "-s", "%s", "%u", "%o"}, j, tmp->path(), 256);
        (void)run_thumbnailer_command(argv, runner->pass_runtime_dir(), nullptr, 30);
      }
    }));
    if (side_figures) bare.push_back(seconds([&] {
      for (const std::string& j : jpegs) {
        auto tmp = make_private_temp_dir();
        (void)run_thumbnailer_command({program, "-s", "256", uri_of(j), tmp->path() + "/out.png"}, false, nullptr, 30);
      }
    }));
    if (side_figures) limited.push_back(seconds([&] {
      for (const std::string& j : jpegs) {
        auto tmp = make_private_temp_dir();
        std::vector<std::string> argv = limits_prefix(runner->limits);
        argv.insert(argv.end(), {program, "-s", "256", uri_of(j), tmp->path() + "/out.png"});
        (void)run_thumbnailer_command(argv, runner->pass_runtime_dir(), nullptr, 30);
      }
    }));
    if (side_figures) empty.push_back(seconds([&] {
      for (const std::string& j : jpegs) {
        auto tmp = make_private_temp_dir();
        auto argv = build_sandboxed_command(*runner, {nothing}, j, tmp->path(), 256);
        (void)run_thumbnailer_command(argv, runner->pass_runtime_dir(), nullptr, 30);
      }
    }));
    least.push_back(seconds([&] {
      for (const std::string& j : jpegs) {
        auto tmp = make_private_temp_dir();
        (void)run_thumbnailer_command({runner->bwrap, "--bind", "/", "/", nothing}, false, nullptr, 30);
        (void)run_thumbnailer_command({program, "-s", "256", uri_of(j), tmp->path() + "/out.png"}, false, nullptr, 30);
      }
    }));
    wrapped.push_back(seconds([&] {
      for (const std::string& j : jpegs) {
        auto tmp = make_private_temp_dir();
        auto argv = build_sandboxed_command(*runner, {program, "-s", "%s", "%u", "%o"}, j, tmp->path(), 256);
        argv.erase(argv.begin(), argv.begin() + std::ptrdiff_t(prefix_words));
        (void)run_thumbnailer_command(argv, false, nullptr, 30);
      }
    }));
    if (side_figures) empty_bare.push_back(seconds([&] {
      for (std::size_t i = 0; i < jpegs.size(); ++i) {
        auto tmp = make_private_temp_dir();  // the same folder work as in the sandboxed round
        (void)run_thumbnailer_command({nothing}, false, nullptr, 30);
      }
    }));
  }
  // The side figures hold against the sandboxed runs of their own rounds.
  const std::vector<double> inside_early(inside.begin(), inside.begin() + std::ssize(bare));
  std::printf("%d JPEGs through gdk-pixbuf-thumbnailer: sandboxed %.3f s, bare %.3f s, ratio %.2f\n", count,
              median(inside), median(bare), median(inside_early) / median(bare));
  std::printf("  the least sandbox (bwrap --bind / / true, then the bare run) %.3f s\n", median(least));
  bench::paired_ratio_row(
      std::format("{} JPEGs through the sandboxed gdk-pixbuf-thumbnailer / bwrap --bind / / true + run bare", count),
      inside, least, "<=1.15");
  std::printf("  the bare run in bubblewrap with the sandbox's own arguments %.3f s (limits prefix of %zu words "
              "left out)\n",
              median(wrapped), prefix_words);
  bench::paired_ratio_row(
      std::format("{} JPEGs through the sandboxed gdk-pixbuf-thumbnailer / its bwrap arguments around the bare run",
                  count),
      inside, wrapped, "<=1.1");
  bench::paired_ratio_row(std::format("{} JPEGs through the sandboxed gdk-pixbuf-thumbnailer / run bare", count), inside_early,
                          bare, "");
  std::printf("  the same under the limits prefix alone %.3f s: bubblewrap's share %.2f, the limits' %.2f\n",
              median(limited), median(inside_early) / median(limited), median(limited) / median(bare));
  const double own = std::max(0.0, median(empty) - median(empty_bare));
  std::printf("  the sandbox's own cost (true in it / bare) %.2f ms a run: no ratio below %.2f\n",
              own * 1e3 / count, (median(bare) + own) / median(bare));
  g_free(program);
  g_free(nothing);
}

}  // namespace

int main() {
  gtk_init();
  char tmpl[] = "/tmp/tw-bench-thumbs-XXXXXX";
  const std::string dir = g_mkdtemp(tmpl);
  const int rounds = int(bench::env_number("TW_BENCH_RUNS", 10));
  auto items = make_items(dir, int(bench::env_number("TW_BENCH_LOOKUPS", 10'000)), 64, true);
  lookups(items, rounds);
  items.resize(std::min(items.size(), bench::env_number("TW_BENCH_CACHED", 5'000)));
  cached_reads(items, rounds);
  sandboxed(dir, int(bench::env_number("TW_BENCH_JPEGS", 25)), rounds);
  (void)!system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
