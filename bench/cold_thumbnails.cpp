// 1,000 cold thumbnails through the icon view's requests against tumbler on the same pictures,
// interleaved rounds, medians. Each round copies the pictures under new names for each side, so
// neither finds a thumbnail made before; both write the shared cache's normal class.
// Sizes: TW_BENCH_THUMBNAILS (1000; fewer let tumbler's start weigh), TW_BENCH_RUNS (5: a round
// of both sides takes about half a minute under load). Needs TW_PROGRAM (the built executable,
// which serves the decoder helpers) and a session bus that can start tumbler.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <format>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"

namespace fs = std::filesystem;

namespace {

// The path must be absolute: g_filename_to_uri returns null otherwise, and std::string cannot be
// built from null.
std::string uri_of(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(uri);
  g_free(uri);
  return out;
}

// Draws a diagonal gradient with noise on top, repeatable for a given seed; different seeds give
// different noise.
void write_photo(const fs::path& path, guint32 seed) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1600, 1200);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guint32 state = seed * 2654435761u + 7;
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600 * 3; ++x) {
      state = state * 1664525u + 1013904223u;
      // x counts bytes, so x / 3 is the pixel's column and its three channels share one gradient
      // value, each with its own noise of 0 to 7. The sum reaches (1599 + 1199) / 8 + 7 = 356, and
      // the cast wraps it past 255: 356 becomes 100.
      pixels[y * stride + x] = guchar((x / 3 + y) / 8 + ((state >> 28) & 7));
    }
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, "quality", "90", nullptr)) std::exit(1);
  g_object_unref(pixbuf);
}

std::vector<std::string> copies(const std::vector<fs::path>& photos, const fs::path& folder, std::size_t count) {
  // Emptied first because copy_file throws when the target exists.
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string> uris;
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path path = folder / std::format("photo_{:04}.jpg", i);
    // Photos repeat in turn: with eight, copy 8 is photo 0 again. The list must not be empty, as
    // its size is the divisor.
    fs::copy_file(photos[i % photos.size()], path);
    uris.push_back(uri_of(path));
  }
  return uris;
}

double ours(const std::vector<std::string>& uris) {
  std::size_t answered = 0, made = 0;
  const double took = bench::seconds([&] {
    for (const std::string& uri : uris) {
      tw::ThumbnailRequest request;
      request.uri = uri;
      request.content_type = "image/jpeg";
      request.pixel_size = 96;
      GFile* file = g_file_new_for_uri(uri.c_str());
      GFileInfo* info = g_file_query_info(file, "time::modified,standard::size", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
      if (info != nullptr) {
        request.modified = g_file_info_get_attribute_uint64(info, "time::modified");
        request.size = g_file_info_get_size(info);
        g_object_unref(info);
      }
      g_object_unref(file);
      // The callback writes to locals by reference, so the loop below must hold this function
      // until each request has answered. An empty texture still counts as answered, so a failed
      // picture ends the wait and is caught by the check on made.
      tw::thumbnails::request(request, nullptr, [&](tw::Ref<GdkTexture> texture) {
        ++answered;
        made += texture ? 1 : 0;
      });
    }
    while (answered < uris.size()) g_main_context_iteration(nullptr, TRUE);
  });
  // A round with failures is not a fair time, so it ends the program instead of returning one.
  if (made != uris.size()) {
    std::fprintf(stderr, "our requests made %zu of %zu thumbnails\n", made, uris.size());
    std::exit(1);
  }
  return took;
}

double tumbler(GDBusConnection* bus, const std::vector<std::string>& uris) {
  struct Wait {
    guint32 handle = 0;
    bool finished = false;
  } wait;
  // Subscribed before the queue call, so a Finished sent right after the reply is not lost. The
  // handler runs only when the main context is iterated, which the synchronous call does not do,
  // so wait.handle is set before a signal is compared with it.
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus, nullptr, "org.freedesktop.thumbnails.Thumbnailer1", "Finished", "/org/freedesktop/thumbnails/Thumbnailer1",
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        guint32 handle = 0;
        g_variant_get(parameters, "(u)", &handle);
        // Other clients' queues send Finished too; only the handle from our reply ends the wait.
        if (handle == w->handle) w->finished = true;
      },
      &wait, nullptr);
  const double took = bench::seconds([&] {
    GVariantBuilder names, types;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&types, G_VARIANT_TYPE("as"));
    for (const std::string& uri : uris) {
      g_variant_builder_add(&names, "s", uri.c_str());
      g_variant_builder_add(&types, "s", "image/jpeg");
    }
    GError* error = nullptr;
    // Building the parameters consumes both builders, and the call takes over the floating result.
    // The ten-minute timeout covers the reply alone, not the wait for Finished.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.thumbnails.Thumbnailer1", "/org/freedesktop/thumbnails/Thumbnailer1",
        "org.freedesktop.thumbnails.Thumbnailer1", "Queue",
        g_variant_new("(asasssu)", &names, &types, "normal", "default", 0u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 600'000, nullptr, &error);
    if (reply == nullptr) {
      std::fprintf(stderr, "tumbler refused the queue: %s\n", error->message);
      std::exit(1);
    }
    g_variant_get(reply, "(u)", &wait.handle);
    g_variant_unref(reply);
    while (!wait.finished) g_main_context_iteration(nullptr, TRUE);
  });
  // The handler holds the address of wait, a local, so it has to go before the return.
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  return took;
}

}  // namespace

int main() {
  gtk_init();
  const char* program = std::getenv("TW_PROGRAM");
  if (program == nullptr) {
    std::fprintf(stderr, "TW_PROGRAM must name the built executable\n");
    return 1;
  }
  tw::use_helper_program(program);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    // Without a bus there is nothing to compare with, so the run ends as a success, not a failure.
    std::printf("cold thumbnails: no session bus here (%s)\n", error->message);
    return 0;
  }
  const std::size_t count = bench::env_number("TW_BENCH_THUMBNAILS", 1000);
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 5);
  const fs::path scratch = fs::path(g_get_tmp_dir()) / std::format("tw-bench-cold-thumbnails-{}", ::getpid());
  fs::create_directories(scratch);
  std::vector<fs::path> photos;
  for (guint32 i = 0; i < 8; ++i) {
    photos.push_back(scratch / std::format("base_{}.jpg", i));
    write_photo(photos.back(), i);
  }
  std::vector<double> program_times, tumbler_times;
  for (std::size_t round = 0; round < runs; ++round) {
    // The copies are made while the argument is evaluated, before the callee starts its clock, so
    // copying is not timed. The round number in the folder name gives each round new URIs, which
    // keeps earlier thumbnails from answering.
    tumbler_times.push_back(tumbler(bus, copies(photos, scratch / std::format("tumbler-{}", round), count)));
    program_times.push_back(ours(copies(photos, scratch / std::format("ours-{}", round), count)));
    std::printf("round %zu: icon view requests %.3f s, tumbler %.3f s\n", round, program_times.back(),
                tumbler_times.back());
    std::fflush(stdout);
  }
  // Both lists hold one time per round in the same order, so index i pairs the two sides of round
  // i.
  bench::paired_ratio_row(std::format("{} cold thumbnails, icon view requests / tumbler", count), program_times,
                          tumbler_times, "<=1.2");
  g_object_unref(bus);
  fs::remove_all(scratch);
  return 0;
}
