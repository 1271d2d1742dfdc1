// The preview readers on large inputs, ten rounds each on a warm cache, medians in
// milliseconds: a 1 MiB C++ file of short lines and one of a single line through the code
// reader, a 4 MiB CSV through the table reader, the text reader on 1 MiB, and a font sample
// at 800 device pixels against pango-view drawing the same lines, in turn (a row without a
// target). The code reader only reads and cuts the text (the card's source view colours it, held
// to source-highlight by the code colouring benchmark), and no tool does the readers' own work,
// so their figures carry no ratio.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-core/preview/code_text.hpp"
#include "tw-core/preview/font_sample.hpp"
#include "tw-core/preview/table_text.hpp"
#include "tw-core/preview/text_preview.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 10;

double ms_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void figure(const char* name, const std::function<void()>& work) {
  std::vector<double> times;
  work();  // warm
  for (int i = 0; i < kRounds; ++i) times.push_back(ms_of(work));
  std::printf("%-40s %9.2f ms\n", name, bench::median_of(times));
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

int main() {
  gchar* made = g_dir_make_tmp("tw-bench-previews-XXXXXX", nullptr);
  const fs::path dir = made;
  g_free(made);
  std::string code;
  while (code.size() < 1'048'576) code += "int value_" + std::to_string(code.size()) + " = compute(a, b) + 42; // note\n";
  write(dir / "big.cpp", code);
  write(dir / "one.js", std::string(1'048'576, 'x'));
  std::string csv;
  while (csv.size() < 4'194'304) csv += "alpha,\"beta, gamma\",12345,6.789,\"quoted \"\"text\"\"\"\n";
  write(dir / "big.csv", csv);

  figure("code reader, 1 MiB of short lines", [&] { (void)tw::show_code_preview(dir / "big.cpp", "cpp", false, nullptr); });
  figure("code reader, one 1 MiB line", [&] { (void)tw::show_code_preview(dir / "one.js", "js", false, nullptr); });
  figure("table reader, 4 MiB CSV", [&] { (void)tw::read_table_preview(dir / "big.csv", ',', nullptr); });
  figure("text reader, 1 MiB", [&] { (void)tw::read_text_preview(dir / "big.cpp", false, nullptr); });

  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (fs::exists(dejavu)) {
    std::vector<double> ours, peer;
    const std::string lines =
        "DejaVu Sans\nABCDEFGHIJKLMNOPQRSTUVWXYZ\nabcdefghijklmnopqrstuvwxyz\n0123456789 .,:;!?&@#%()[]\n"
        "The quick brown fox jumps over the lazy dog.";
    const std::string command = "pango-view -q --font='DejaVu Sans 22' --width=800 -o '" + (dir / "p.png").string() +
                                "' --text='" + lines + "'";
    for (int i = 0; i < kRounds + 1; ++i) {
      const double p = ms_of([&] { (void)std::system(command.c_str()); });
      const double o = ms_of([&] { (void)tw::render_font_preview(dejavu, 400, 2, 0, nullptr); });
      if (i == 0) continue;
      peer.push_back(p);
      ours.push_back(o);
    }
    std::printf("%-40s %9.2f ms\n", "font sample, 800 px", bench::median_of(ours));
    std::printf("%-40s %9.2f ms\n", "pango-view of the same lines", bench::median_of(peer));
    bench::paired_ratio_row("font sample, 800 px / pango-view", ours, peer, "");
  }
  fs::remove_all(dir);
  return 0;
}
