// Reading 256 service menus of 64 KiB each: the program's catalogue scan (guarded reads, the
// SHA-256 of every file for its id, the key-file parse and the action checks) against
// `sha256sum` over the same files plus g_key_file_load_from_data of each (target at most 1.5x,
// ten rounds taken in turn in one run). Then the scan as the window runs it, on its worker,
// with the longest main-loop turn meanwhile (target at most 16 ms). It fails only when the scan
// finds fewer actions than the menus hold.
// Sizes: TW_BENCH_SERVICE_MENUS (default 256).
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_shell.hpp"
#include "bench/main_loop_gaps.hpp"
#include "bench/ratio.hpp"
#include "tw-core/service_actions/catalogue.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
constexpr std::size_t kMenuBytes = 64 * 1024 - 1;  // just inside the file limit

// A menu of two actions, padded with comments to its size as large generated menus are.
std::string menu_text(std::size_t n) {
  std::string text = "[Desktop Entry]\nType=Service\nMimeType=text/plain;image/png;\nActions=first;second;\n"
                     "X-KDE-Submenu=Menu " + std::to_string(n) + "\n\n"
                     "[Desktop Action first]\nName=First " + std::to_string(n) + "\nExec=/usr/bin/true %F\n\n"
                     "[Desktop Action second]\nName=Second " + std::to_string(n) + "\nExec=/usr/bin/true %U\n";
  const std::string pad = "# generated entry padding to keep the menu as large as real ones\n";
  while (text.size() + pad.size() <= kMenuBytes) text += pad;
  text.append(kMenuBytes - text.size() - 1, '#');
  text += '\n';
  return text;
}

double ms_of(const auto& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const char* size = g_getenv("TW_BENCH_SERVICE_MENUS");
  const std::size_t menus = size != nullptr ? std::strtoull(size, nullptr, 10) : 256;
  std::string folder = (fs::temp_directory_path() / "tw-bench-menus-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 2;
  const fs::path data = fs::path(folder) / "data";
  const fs::path menu_folder = data / "kio" / "servicemenus";
  const fs::path scripts = fs::path(folder) / "scripts";
  // The window's scan reads the user's data folder from the environment, once per process.
  g_setenv("XDG_DATA_HOME", data.c_str(), TRUE);
  g_setenv("XDG_DATA_DIRS", (fs::path(folder) / "none").c_str(), TRUE);
  fs::create_directories(menu_folder);
  fs::create_directories(scripts);
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < menus; ++i) {
    files.push_back(menu_folder / ("menu-" + std::to_string(i) + ".desktop"));
    std::ofstream(files.back(), std::ios::binary) << menu_text(i);
    fs::permissions(files.back(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
  }
  if (!bench::has_program("sha256sum")) {
    std::fprintf(stderr, "sha256sum is not installed\n");
    return 77;
  }
  std::string hash_command = "sha256sum";
  for (const fs::path& file : files) hash_command += " " + bench::quoted(file);
  hash_command += " > /dev/null";

  const std::vector<std::string> folders{data.string()};
  std::size_t found = 0;
  const auto ours = [&] { found = tw::collect_service_actions(folders, scripts.string()).size(); };
  const auto theirs = [&] {
    bench::shell(hash_command);
    for (const fs::path& file : files) {
      gchar* text = nullptr;
      gsize length = 0;
      if (!g_file_get_contents(file.c_str(), &text, &length, nullptr)) continue;
      GKeyFile* keys = g_key_file_new();
      g_key_file_load_from_data(keys, text, length, G_KEY_FILE_NONE, nullptr);
      g_key_file_free(keys);
      g_free(text);
    }
  };
  std::vector<double> program, peer;
  for (int round = 0; round < kRounds; ++round) {
    peer.push_back(ms_of(theirs));
    program.push_back(ms_of(ours));
  }
  std::printf("%zu service menus of %zu bytes: ours %.1f ms, sha256sum + key files %.1f ms (medians of %d rounds)\n",
              menus, kMenuBytes, bench::median_of(program), bench::median_of(peer), kRounds);
  bench::paired_ratio_row("service menus / sha256sum + g_key_file_load_from_data", program, peer, "<=1.5");

  bool scanning = false;
  std::size_t scanned = 0;
  const double gap = bench::longest_main_loop_gap(
      [&] {
        scanning = true;
        tw::scan_service_actions([&](std::vector<tw::ServiceAction> actions) {
          scanned = actions.size();
          scanning = false;
        });
      },
      [&] { return scanning; });
  std::printf("longest main-loop turn during a scan: %.1f ms (%zu actions)\n", gap, scanned);
  bench::ratio_row("service menus: longest main-loop turn in ms", gap, "<=16");
  fs::remove_all(folder);
  const std::size_t wanted = std::min<std::size_t>(2 * menus, tw::kServiceActionsKept);
  if (found < wanted) {
    std::fprintf(stderr, "found %zu actions of %zu\n", found, wanted);
    return 1;
  }
  return 0;
}
