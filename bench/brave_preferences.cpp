// Pointing a Brave profile with a 30 MB Preferences file at another download folder (read,
// backup, check, rewrite, each write synced and renamed) against `jq -cS`, sync and mv on the
// same file, interleaved, medians of 10.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-core/integration/brave_downloads.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 10;
constexpr std::size_t kSize = 30u << 20;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A Preferences object of about `size` bytes: many small sections, as Brave's own grow.
std::string preferences_text(std::size_t size) {
  std::string out = "{\"download\":{\"default_directory\":\"/old\"},\"profile\":{\"name\":\"Bench\"},\"sites\":{";
  for (std::size_t i = 0; out.size() < size; ++i) {
    if (i) out += ",";
    out += "\"https://site" + std::to_string(i) + ".example\":{\"visits\":" + std::to_string(i * 7 % 1000) +
           ",\"zoom\":1.25,\"allowed\":true,\"tag\":\"abcdefghijklmnopqrstuvwxyz\"}";
  }
  return out + "}}";
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("tw-bench-brave-" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path profile = root / "config" / "BraveSoftware" / "Brave-Browser" / "Default";
  fs::create_directories(profile);
  fs::create_directories(root / "proc");
  fs::create_directories(root / "down-a");
  fs::create_directories(root / "down-b");
  const fs::path prefs = profile / "Preferences";
  std::ofstream(prefs, std::ios::binary) << preferences_text(kSize);

  tw::BraveIntegration brave;
  brave.home = (root / "home").string();
  brave.config_home = (root / "config").string();
  brave.backups = (root / "backups").string();
  brave.process_root = (root / "proc").string();
  brave.uid = getuid();

  const std::string peer = "jq -cS . '" + prefs.string() + "' > '" + prefs.string() + ".jq' && sync '" +
                           prefs.string() + ".jq' && mv '" + prefs.string() + ".jq' '" + prefs.string() + "'";
  // Without jq the peer cannot run: our own figures only, and no ratio.
  const bool with_peer = std::system("command -v jq >/dev/null 2>&1") == 0;
  if (!with_peer) std::printf("bench-brave-preferences: jq is not installed; no ratio\n");
  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    double t0 = now();
    if (with_peer) {
      if (std::system(peer.c_str()) != 0) {
        std::fprintf(stderr, "bench-brave-preferences: jq failed\n");
        return 1;
      }
      theirs.push_back(now() - t0);
    }
    const fs::path folder = root / (round % 2 ? "down-a" : "down-b");
    t0 = now();
    auto applied = tw::apply_brave_downloads(brave, {"Brave-Browser:Default"}, folder.string(), false, true);
    ours.push_back(now() - t0);
    if (!applied || !applied->failures.empty()) {
      std::fprintf(stderr, "bench-brave-preferences: %s\n",
                   applied ? applied->failures.front().second.message().c_str() : applied.error().message().c_str());
      return 1;
    }
    // Each apply keeps a backup; they are not what is measured.
    for (const auto& entry : fs::directory_iterator(brave.backups))
      if (entry.path().extension() == ".bak") fs::remove(entry.path());
  }
  std::printf("30 MB Preferences: ours %.3f s, jq -cS + sync + mv %.3f s (medians)\n", bench::median_of(ours),
              bench::median_of(theirs));
  if (with_peer) bench::paired_ratio_row("brave_preferences_rewrite", ours, theirs, "<=1.5");
  fs::remove_all(root);
  return 0;
}
