// Paste's read of 100,000 URIs that another program (xclip) holds on the X11 clipboard, through
// a browser window, against `xclip -o` of the same list plus nlohmann-json parsing it, with the
// longest gap of the main loop while the window reads. TW_BENCH_RUNS (5) interleaved rounds.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <format>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/bench_shell.hpp"
#include "bench/bench_window.hpp"
#include "bench/main_loop_gaps.hpp"
#include "bench/ratio.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/clipboard_read.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kItems = 100000;

using bench::steady_ms;
constexpr auto now_ms = steady_ms;

}  // namespace

int main() {
  gtk_init();
  const std::size_t runs = bench::env_number("TW_BENCH_RUNS", 5);
  gchar* dir = g_dir_make_tmp("tw-bench-paste-XXXXXX", nullptr);
  const fs::path base = dir;
  g_free(dir);
  std::string list;
  nlohmann::json array = nlohmann::json::array();
  for (std::size_t i = 0; i < kItems; ++i) {
    const std::string uri = std::format("file:///tmp/bench/folder%20{}/item-{}.txt", i / 1000, i);
    list += uri + "\r\n";
    array.push_back(uri);
  }
  const fs::path list_file = base / "list";
  std::ofstream(list_file, std::ios::binary) << list;
  // Dumped once, before any round, so the peer's time holds the parsing but not the writing of the
  // JSON.
  const std::string json = array.dump();

  bench::BenchWindow shown = bench::open_bench_window(base / "settings", base.string());
  if (shown.window == nullptr) return 1;
  TwBrowserWindow* window = shown.window;
  tw::BrowserWindow& browser = shown.browser();

  // xclip holds the list until the next program takes the clipboard.
  if (!bench::shell("xclip -selection clipboard -t text/uri-list -i " + bench::quoted(list_file))) return 0;
  // The window hears of the new owner through the X server.
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window));
  // The loop below polls without blocking, so the deadline is checked even when no event arrives.
  // After ten seconds it simply goes on, and the count check in the first round decides.
  const gint64 deadline = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
  while (!gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "text/uri-list") &&
         g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  std::vector<double> program, peer, gaps;
  for (std::size_t round = 0; round < runs; ++round) {
    double start = now_ms();
    gchar* out = nullptr;
    const char* argv[] = {"xclip", "-selection", "clipboard", "-o", "-t", "text/uri-list", nullptr};
    // No exit status is asked for: a failed start returns FALSE here, while an xclip that starts
    // and then fails shows up as a wrong length below.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                      nullptr, nullptr))
      return 1;
    const std::size_t got = out != nullptr ? std::string_view(out).size() : 0;
    g_free(out);
    const auto parsed = nlohmann::json::parse(json);
    peer.push_back(now_ms() - start);
    // Checked after the clock is read, so it costs the peer nothing. The byte count must equal the
    // whole list, line endings included.
    if (got != list.size() || parsed.size() != kItems) return 1;

    // The callback sets done whatever content arrives, so a read that yields no payload still ends
    // the loop; read then stays 0 and the check below stops the program.
    bool done = false;
    std::size_t read = 0;
    gaps.push_back(bench::longest_main_loop_gap(
        [&] {
          // The clock restarts as the read is launched, which keeps the setup of the gap
          // measurement out of the program's time.
          start = now_ms();
          tw::read_clipboard_for_paste(browser, [&](tw::BrowserWindow&, tw::ClipboardContent content) {
            if (const auto* payload = std::get_if<tw::ClipboardPayload>(&content)) read = payload->uris.size();
            done = true;
          });
        },
        [&] { return !done; }));
    program.push_back(now_ms() - start);
    if (read != kItems) {
      std::fprintf(stderr, "read %zu of %zu addresses\n", read, kItems);
      return 1;
    }
  }
  std::printf("paste read of 100,000 URIs: %.1f ms, xclip -o and the parser %.1f ms, longest stall %.1f ms (medians)\n",
              bench::median_of(program), bench::median_of(peer), bench::median_of(gaps));
  // Each finished round adds one value to both vectors and a failed one returns early, so equal
  // indexes belong to the same round.
  bench::paired_ratio_row("paste read of 100,000 URIs / xclip -o + nlohmann-json", program, peer, "<=1.5");
  bench::ratio_row("paste read longest main-loop stall (ms)", bench::median_of(gaps), "<=16", bench::spread_of(gaps));
  gtk_window_destroy(GTK_WINDOW(window));
  shown.state.reset();
  fs::remove_all(base);
  return 0;
}
