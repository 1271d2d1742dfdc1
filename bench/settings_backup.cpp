// Exporting and importing a settings document of nearly 4 MiB (the import's limit): the export
// written and synced, then read back and imported in one transaction that saves settings.json, against
// `jq . < in > out && sync` on the same export, interleaved, medians of 10.
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_shell.hpp"
#include "bench/ratio.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 10;
// This comes to 4,128,768 bytes, 64 KiB short of 4 MiB.
constexpr std::size_t kWanted = 4 * 1024 * 1024 - 64 * 1024;

// Seconds on a monotonic clock with an arbitrary start, so only the difference between two calls
// means anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Folder views make up most of a large settings file; add them until the export nears the limit.
tw::SettingsData large_document() {
  tw::SettingsData d;
  for (int i = 0; i < 200; ++i) d.pins.push_back({"file:///home/bench/pin-" + std::to_string(i), "Pin " + std::to_string(i)});
  auto& p = d.preferences;
  for (int i = 0;; ++i) {
    tw::ViewProperties v;
    v.mode = i % 2 ? "icons" : "details";
    v.details_columns = tw::TextList{"name", "modified", "size", "type"};
    // The optional has to hold a value before the next line writes through it.
    v.column_widths = tw::ColumnWidths{};
    v.column_widths->name = 300;
    p.folder_views.push_back({"file:///home/bench/projects/folder-with-a-longer-name-" + std::to_string(i), v,
                              std::nullopt, std::nullopt});
    // Measuring the size takes a whole export, so it is done once per 256 views, first at i = 255.
    // The document can therefore pass kWanted by part of a batch.
    if (i % 256 == 255 && tw::SettingsData::export_settings(d).size() >= kWanted) break;
  }
  return d;
}

// True only if the whole text was written, synced and closed. A short write counts as a failure
// and is not retried.
bool write_synced(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The call stands left of && ok so that it runs even after a failed write; the close below is
  // ordered the same way, so the descriptor is released on every path.
  ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main() {
  gchar* made = g_dir_make_tmp("tw-bench-settings-backup-XXXXXX", nullptr);
  if (made == nullptr) return 1;
  const fs::path root = made;
  g_free(made);
  const tw::SettingsData document = large_document();
  const fs::path exported = root / "Tidewell settings.json";
  const std::string text = tw::SettingsData::export_settings(document);
  // The file must exist before the loop, because jq goes first in each round and reads it.
  if (!write_synced(exported, text)) return 1;
  std::printf("export: %zu bytes, %zu folder views\n", text.size(), document.preferences.folder_views.size());

  tw::Settings settings = tw::Settings::open_in(root / "orvalend");
  // Each round exports what the settings hold, so they start out holding the document.
  if (auto first = tw::Settings::import_settings(settings, text); !first) {
    std::fprintf(stderr, "bench-settings-backup: %s\n", first.error().display_text().c_str());
    return 1;
  }
  // The exported name contains a space, so the shell needs the paths quoted. The sync runs only if
  // jq succeeds.
  const std::string peer = "jq . < " + bench::quoted(exported) + " > " + bench::quoted(root / "jq-out.json") + " && sync";
  const bool with_peer = bench::has_program("jq");
  if (!with_peer) std::printf("bench-settings-backup: jq is not installed; no ratio\n");
  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    double t0 = now();
    if (with_peer) {
      if (!bench::shell(peer)) return 1;
      theirs.push_back(now() - t0);
    }
    t0 = now();
    if (!write_synced(exported, tw::SettingsData::export_settings(settings.data))) return 1;
    auto imported = tw::Settings::import_settings(settings, read_file(exported));
    ours.push_back(now() - t0);
    // Checked after the clock has stopped, so error handling stays out of the measured time.
    if (!imported) {
      std::fprintf(stderr, "bench-settings-backup: %s\n", imported.error().display_text().c_str());
      return 1;
    }
  }
  std::printf("4 MiB export and import: ours %.3f s, jq . + sync %.3f s (medians)\n", bench::median_of(ours),
              bench::median_of(theirs));
  // Entries pair up by round, which holds only when jq ran in each one.
  if (with_peer) bench::paired_ratio_row("settings_export_import", ours, theirs, "<=1");
  // With an error code, a failed cleanup neither throws nor changes the exit status.
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
