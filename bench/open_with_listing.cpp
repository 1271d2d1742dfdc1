// The Open with listing of every application for a text file, 300 launchers installed, beside
// the same GIO calls made plainly (the listing's query, the type's and every application with
// their ids, names, icons and what they take).
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/benchmark_ratios.hpp"
#include "tw-app/integration/applications.hpp"

namespace {

namespace fs = std::filesystem;

std::string g_item;

// 300 launchers for text files in a private data folder, as update-desktop-database leaves them.
void install_launchers() {
  char* made = g_dir_make_tmp("tw-bench-open-with-XXXXXX", nullptr);
  const fs::path root = made;
  g_free(made);
  const fs::path apps = root / "data" / "applications";
  fs::create_directories(apps);
  std::ofstream cache(apps / "mimeinfo.cache");
  cache << "[MIME Cache]\ntext/plain=";
  for (int i = 0; i < 300; ++i) {
    const std::string id = "bench-app-" + std::to_string(i) + ".desktop";
    std::ofstream(apps / id) << "[Desktop Entry]\nType=Application\nName=Bench App " << i
                             << "\nIcon=text-x-generic\nExec=/bin/true %f\nMimeType=text/plain;\n";
    cache << id << ';';
  }
  cache << '\n';
  g_setenv("XDG_DATA_HOME", (root / "data").c_str(), TRUE);
  g_setenv("XDG_DATA_DIRS", (root / "none").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (root / "config").c_str(), TRUE);
  std::ofstream(root / "notes.txt") << "text\n";
  g_item = "file://" + (root / "notes.txt").string();
}

void OpenWithListing(benchmark::State& state) {
  for (auto _ : state) {
    auto listing = tw::list_open_with_apps(g_item, true, nullptr);
    if (!listing || listing->apps.size() != 300) state.SkipWithError("the 300 launchers are not listed");
    benchmark::DoNotOptimize(listing);
  }
}
BENCHMARK(OpenWithListing)->Unit(benchmark::kMillisecond);

void PlainGioCalls(benchmark::State& state) {
  for (auto _ : state) {
    GFile* file = g_file_new_for_uri(g_item.c_str());
    GFileInfo* info = g_file_query_info(file, "standard::*", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    const char* type = info != nullptr ? g_file_info_get_content_type(info) : "text/plain";
    GList* for_type = g_app_info_get_all_for_type(type);
    GAppInfo* fallback = g_app_info_get_default_for_type(type, FALSE);
    GList* all = g_app_info_get_all();
    std::size_t kept = 0;
    for (GList* it = all; it != nullptr; it = it->next) {
      GAppInfo* app = G_APP_INFO(it->data);
      if (g_app_info_get_id(app) == nullptr || !g_app_info_should_show(app)) continue;
      if (!g_app_info_supports_uris(app) && !g_app_info_supports_files(app)) continue;
      benchmark::DoNotOptimize(g_app_info_get_display_name(app));
      if (GIcon* icon = g_app_info_get_icon(app)) {
        GVariant* value = g_icon_serialize(icon);
        gchar* text = g_variant_print(value, TRUE);
        g_free(text);
        g_variant_unref(value);
      }
      ++kept;
    }
    benchmark::DoNotOptimize(kept);
    g_list_free_full(all, g_object_unref);
    g_clear_object(&fallback);
    g_list_free_full(for_type, g_object_unref);
    g_clear_object(&info);
    g_object_unref(file);
  }
}
BENCHMARK(PlainGioCalls)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  install_launchers();
  // Medians of ten shuffled rounds, the two figures taken in turn; a tenth of a second a round
  // holds five listings of some 20 ms.
  return bench::run_with_ratios(
      argc, argv, {{"Open with listing, 300 apps / the same GIO calls", "OpenWithListing", "PlainGioCalls", "<=1.3"}}, 10,
      0.1);
}
