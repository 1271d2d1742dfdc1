// Settings transactions (lock, reload, change, save) on a large settings.json against a shell
// loop that takes the same lock and rewrites and renames the same file; and reading and writing
// settings.json against nlohmann-json's plain parse and dump of the same text.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace {

namespace fs = std::filesystem;

// The settings folder, a subfolder of a fresh temporary one. It and g_text are filled by prepare()
// before a benchmark runs; the transaction and shell benchmarks both work on the files in it.
fs::path g_dir;
// Text of the document as first saved. The parse and dump benchmarks take it from memory, so what
// the transactions change on disk does not reach them.
std::string g_text;

// Builds the same document on every call, so prepare() and the write benchmark work on equal data.
tw::SettingsData big_document() {
    tw::SettingsData d;
    for (int i = 0; i < 200; ++i) {
        d.pins.push_back({"file:///home/bench/pin-" + std::to_string(i), "Pin " + std::to_string(i)});
        d.shares.push_back({"smb://nas/share-" + std::to_string(i), "Share " + std::to_string(i)});
        d.hidden_quick.push_back("file:///home/bench/hidden-" + std::to_string(i));
    }
    for (int i = 0; i < 400; ++i) d.quick_order.push_back("file:///home/bench/order-" + std::to_string(i));
    for (int i = 0; i < 30; ++i)
        d.recent.push_back(tw::RecentEntry::create("file:///home/bench/recent-" + std::to_string(i) + ".txt",
                                                   "recent.txt", "Text", 1000, 1700000000, 1700000000));
    auto& p = d.preferences;
    for (int i = 0; i < 500; ++i) {
        tw::ViewProperties v;
        // Odd folders get icons and even ones details, so both modes occur 250 times.
        v.mode = i % 2 ? "icons" : "details";
        v.details_columns = tw::TextList{"name", "modified", "size"};
        v.column_widths = tw::ColumnWidths{};
        v.column_widths->name = 300;
        // Only multiples of five carry a subfolder style: 0, 5, up to 495, which makes 100 of the
        // 500 folders.
        p.folder_views.push_back({"file:///home/bench/folder-" + std::to_string(i), v,
                                  i % 5 ? std::nullopt : std::optional<tw::SubfolderStyle>(tw::SubfolderStyle{v, {}}),
                                  std::nullopt});
        p.favorites.push_back("file:///home/bench/fav-" + std::to_string(i));
    }
    for (int i = 0; i < 64; ++i) p.gallery_folders.push_back("file:///home/bench/gallery-" + std::to_string(i));
    return d;
}

// Saves the document and keeps its text. False when the temporary folder cannot be made or the
// save fails, and main then runs no benchmark.
bool prepare() {
    char* dir = g_dir_make_tmp("tw-bench-settings-XXXXXX", nullptr);
    if (!dir) return false;
    g_dir = fs::path(dir) / "orvalend";
    g_free(dir);
    tw::Settings s;
    s.directory = g_dir;
    s.data = big_document();
    if (!tw::SettingsData::save(s)) return false;
    g_text = tw::SettingsData::to_file_text(s.data);
    return true;
}

// Each iteration is one whole transaction on the file in g_dir; opening the settings stays outside
// the timed loop.
void BM_settings_transaction(benchmark::State& state) {
    tw::Settings s = tw::Settings::open_in(g_dir);
    bool on = false;
    for (auto _ : state) {
        tw::PreferencesPatch patch;
        // Flips on every round (true, false, true), so no two patches in a row ask for the same
        // value.
        patch.show_hidden = on = !on;
        auto r = tw::Settings::apply_patch(s, patch);
        if (!r) state.SkipWithError("transaction failed");
    }
    state.SetItemsProcessed(state.iterations());
}
// Real time counts the waits for lock and disk, and adds the "/real_time" suffix that main looks
// the row up by.
BENCHMARK(BM_settings_transaction)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same lock, a rewrite flushed to disk and a rename, from a shell loop; items are rounds.
void BM_shell_flock_rewrite_rename(benchmark::State& state) {
    constexpr int kRounds = 20;
    const std::string d = g_dir.string();
    // Each round starts flock, a shell, cat, sync and mv, and their start is part of the time. The
    // copy lies in the same folder, so mv is a plain rename, and the content stays as it was.
    const std::string command = "cd '" + d + "' && for i in $(seq " + std::to_string(kRounds) +
                                "); do flock settings.lock sh -c 'cat settings.json > .bench-tmp && "
                                "sync .bench-tmp && mv .bench-tmp settings.json'; done";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("shell loop failed");
    }
    // One iteration runs 20 rounds, so 3 iterations count as 60 items; a transaction iteration
    // counts as one.
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_shell_flock_rewrite_rename)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parse is inside the timing, so the ratio to BM_nlohmann_parse shows what filling
// SettingsData adds to it.
void BM_read_settings_json(benchmark::State& state) {
    for (auto _ : state) {
        tw::SettingsData data;
        auto r = tw::SettingsData::read_json(tw::Json::parse(g_text), data);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_text.size()));
}
BENCHMARK(BM_read_settings_json)->Unit(benchmark::kMicrosecond);

void BM_nlohmann_parse(benchmark::State& state) {
    for (auto _ : state) {
        auto json = tw::Json::parse(g_text);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_text.size()));
}
BENCHMARK(BM_nlohmann_parse)->Unit(benchmark::kMicrosecond);

void BM_write_settings_json(benchmark::State& state) {
    tw::SettingsData data = big_document();
    for (auto _ : state) {
        std::string text = tw::SettingsData::to_file_text(data);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_text.size()));
}
BENCHMARK(BM_write_settings_json)->Unit(benchmark::kMicrosecond);

// The value is parsed once outside the loop, so only the dump is timed, with an indent of two.
void BM_nlohmann_dump(benchmark::State& state) {
    tw::OrderedJson json = tw::OrderedJson::parse(g_text);
    for (auto _ : state) {
        std::string text = json.dump(2);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_text.size()));
}
BENCHMARK(BM_nlohmann_dump)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!prepare()) {
        std::fprintf(stderr, "bench-settings: could not prepare the settings folder\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioCollector collected;
    benchmark::RunSpecifiedBenchmarks(&collected);
    benchmark::Shutdown();
    // Rows are found by full benchmark name, so renaming a benchmark or dropping its UseRealTime
    // means changing its name here too.
    bench::print_ratios(collected,
                        {{"settings transaction / shell flock, rewrite and rename", "BM_settings_transaction/real_time",
                          "BM_shell_flock_rewrite_rename/real_time", ""},
                         {"settings.json read / nlohmann-json parse", "BM_read_settings_json", "BM_nlohmann_parse", ""},
                         {"settings.json write / nlohmann-json dump", "BM_write_settings_json", "BM_nlohmann_dump", ""}});
    std::error_code ec;
    // The parent is the temporary folder itself; removing g_dir alone would leave it behind. With
    // the error code, a failed removal does not throw.
    fs::remove_all(g_dir.parent_path(), ec);
    return 0;
}
