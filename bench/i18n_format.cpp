// The catalogue against the C library's gettext on the same .mo file, and size texts against
// GLib's g_format_size.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <libintl.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace {

// Each message yields two entries, one plain and one in context, so the catalogue holds 4000
// besides its header.
constexpr int kMessages = 2000;

// Filled by prepare only after both msgfmt runs succeed. The benchmarks take an index modulo its
// size, so it must not be empty when they run; main returns early if prepare fails.
std::vector<std::string> g_ids;

std::string message_id(int i) { return "Message number " + std::to_string(i) + " of the bench"; }

// Nothing is escaped: the text must hold no quote, backslash or line break, which is true of the
// generated messages.
std::string po_quote(const std::string& text) { return "\"" + text + "\""; }

// Writes a catalogue of kMessages entries (plus contexts) with msgfmt, under both text domains.
bool prepare(const std::string& root) {
  // The entry with the empty msgid is the catalogue's header, which names the charset. The doubled
  // backslash leaves a literal \n in the .po text for msgfmt to read.
  std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  for (int i = 0; i < kMessages; ++i) {
    po += "msgid " + po_quote(message_id(i)) + "\nmsgstr " +
          po_quote("Nachricht Nummer " + std::to_string(i)) + "\n\n";
    // The same msgid as the plain entry; only the msgctxt keeps msgfmt from rejecting it as a
    // duplicate. Message 5 is "Nachricht Nummer 5" alone and "Kontext 5" in context.
    po += "msgctxt \"bench\"\nmsgid " + po_quote(message_id(i)) + "\nmsgstr " +
          po_quote("Kontext " + std::to_string(i)) + "\n\n";
  }
  // gettext looks for <bound folder>/<language>/LC_MESSAGES/<domain>.mo, so this path has to agree
  // with LANGUAGE and the folder bound in main.
  const std::string dir = root + "/locale/de/LC_MESSAGES";
  g_mkdir_with_parents(dir.c_str(), 0700);
  const std::string po_path = root + "/bench.po";
  if (!g_file_set_contents(po_path.c_str(), po.data(), static_cast<gssize>(po.size()), nullptr))
    return false;
  for (const char* domain : {"tidewell", "tw-bench"}) {
    const std::string mo = dir + "/" + domain + ".mo";
    const std::string command = "msgfmt -o '" + mo + "' '" + po_path + "'";
    if (std::system(command.c_str()) != 0) return false;
  }
  // Built ahead, so that the timed loops don't pay for putting the ids together.
  for (int i = 0; i < kMessages; ++i) g_ids.push_back(message_id(i));
  return true;
}

void BM_translate(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    // Walks through all the ids in turn: 0 to 1999, then 2000 % 2000 starts again at 0.
    std::string text = tw::translate(g_ids[i++ % g_ids.size()]);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_translate);

// dgettext gives a pointer into its mapping; copy it as callers of translate get a copy.
void BM_dgettext(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = dgettext("tw-bench", g_ids[i++ % g_ids.size()].c_str());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_dgettext);

void BM_translate_missing(benchmark::State& state) {
  const std::string id = "A text that no catalogue has";
  for (auto _ : state) {
    std::string text = tw::translate(id);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_translate_missing);

void BM_dgettext_missing(benchmark::State& state) {
  const std::string id = "A text that no catalogue has";
  for (auto _ : state) {
    // For an unknown id dgettext returns the pointer it was given, so the copy made here is of the
    // id itself.
    std::string text = dgettext("tw-bench", id.c_str());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_dgettext_missing);

void BM_translate_in_context_view(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    // No std::string is made from the result, to match the bare pointer that g_dpgettext2 returns.
    benchmark::DoNotOptimize(tw::translate_in_context_view("bench", g_ids[i++ % g_ids.size()]));
  }
}
BENCHMARK(BM_translate_in_context_view);

void BM_g_dpgettext2(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_dpgettext2("tw-bench", "bench", g_ids[i++ % g_ids.size()].c_str()));
  }
}
BENCHMARK(BM_g_dpgettext2);

// Values on and around the steps of 1024: 1023 stays below 1 KiB, 1536 is 1.5 KiB, 102399 is one
// byte short of 100 KiB, and the last is the largest 64-bit value.
constexpr std::uint64_t kSizes[] = {0, 1, 1023, 1536, 102399, 1048576, 123456789,
                                    5368709120, 1099511627776, 18446744073709551615u};

void BM_format_size(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = tw::format_size(kSizes[i++ % std::size(kSizes)]);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_format_size);

void BM_g_format_size(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    // GLib counts in powers of 1000 unless told otherwise; this flag selects 1024 and units such
    // as KiB. Freeing the text is timed too, as the string's destructor is in BM_format_size.
    gchar* text = g_format_size_full(kSizes[i++ % std::size(kSizes)], G_FORMAT_SIZE_IEC_UNITS);
    benchmark::DoNotOptimize(text);
    g_free(text);
  }
}
BENCHMARK(BM_g_format_size);

// Has no row among the ratios in main, as nothing here is its counterpart.
void BM_format_size_compact(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = tw::format_size_compact(kSizes[i++ % std::size(kSizes)]);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_format_size_compact);

}  // namespace

int main(int argc, char** argv) {
  gchar* root = g_dir_make_tmp("tw-bench-XXXXXX", nullptr);
  // The null test must come first: prepare takes a std::string, which can't be built from null.
  if (root == nullptr || !prepare(root)) {
    std::fprintf(stderr, "could not prepare the bench catalogue (is msgfmt installed?)\n");
    return 1;
  }
  // Both translators read the same German file: ours through the data folders, the C
  // library's through a bound domain (which needs a locale other than C).
  g_setenv("XDG_DATA_HOME", root, TRUE);
  // Keeps an installed catalogue of the same name in the system's data folders from being picked
  // up.
  g_setenv("XDG_DATA_DIRS", "/nonexistent", TRUE);
  g_setenv("LANGUAGE", "de", TRUE);
  // A failed setlocale returns null and changes nothing, hence the second try where the German
  // locale isn't installed.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");  // the benchmark library reads and writes plain numbers
  bindtextdomain("tw-bench", (std::string(root) + "/locale").c_str());
  bind_textdomain_codeset("tw-bench", "UTF-8");
  // The order matters: the catalogue is installed before translate is asked, and the texts are
  // compared by content.
  if (!tw::install_catalogue("tidewell") || tw::translate(g_ids[5]) != dgettext("tw-bench", g_ids[5].c_str())) {
    std::fprintf(stderr, "the two translators do not read the same catalogue\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioCollector collected;
  benchmark::RunSpecifiedBenchmarks(&collected);
  benchmark::Shutdown();
  // The rows find their results by the names that BENCHMARK registers, so renaming a benchmark
  // function means changing its row.
  bench::print_ratios(collected, {{"catalogue, a translated text / dgettext", "BM_translate", "BM_dgettext", ""},
                                  {"catalogue, a missing text / dgettext", "BM_translate_missing", "BM_dgettext_missing", ""},
                                  {"catalogue, a text in context / g_dpgettext2", "BM_translate_in_context_view",
                                   "BM_g_dpgettext2", ""},
                                  {"size text / g_format_size", "BM_format_size", "BM_g_format_size", ""}});
  const std::string command = std::string("rm -rf '") + root + "'";
  // A failed removal only warns, since the results are already printed. The message still needs
  // root, so it is freed afterwards.
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root);
  g_free(root);
  return 0;
}
