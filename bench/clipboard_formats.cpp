// 100,000 copied addresses: the record built and claimed, and the three file-list formats made
// as they are read and parsed back, against xclip carrying the URI list through the X11 clipboard plus
// g_uri_list_extract_uris and nlohmann-json reading the lists. TW_BENCH_RUNS (5) interleaved rounds.
#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "tw-core/clipboard/clipboard_payload.hpp"

namespace {

constexpr std::size_t kItems = 100'000;

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Hands the text to xclip and reads it back through the X server.
bool xclip_round_trip(const std::string& text) {
  const char* in[] = {"xclip", "-selection", "clipboard", "-t", "text/uri-list", nullptr};
  GSubprocess* put = g_subprocess_newv(in, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                            G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                            G_SUBPROCESS_FLAGS_STDERR_SILENCE), nullptr);
  if (put == nullptr) return false;
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  const bool given = g_subprocess_communicate(put, bytes, nullptr, nullptr, nullptr, nullptr);
  g_bytes_unref(bytes);
  g_object_unref(put);
  const char* out[] = {"xclip", "-selection", "clipboard", "-o", "-t", "text/uri-list", nullptr};
  GSubprocess* get = g_subprocess_newv(out, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  if (get == nullptr) return false;
  GBytes* read = nullptr;
  const bool got = g_subprocess_communicate(get, nullptr, nullptr, &read, nullptr, nullptr);
  const bool same = got && read != nullptr && g_bytes_get_size(read) == text.size();
  if (read != nullptr) g_bytes_unref(read);
  g_object_unref(get);
  return given && same;
}

}  // namespace

int main() {
  std::vector<std::string> addresses;
  addresses.reserve(kItems);
  for (std::size_t i = 0; i < kItems; ++i)
    addresses.push_back("file:///tmp/bench/folder%20" + std::to_string(i / 1000) + "/item-" + std::to_string(i) + ".txt");
  const tw::Environment env;
  const std::size_t rounds = bench::env_number("TW_BENCH_RUNS", 5);

  std::vector<double> program, peer;
  for (std::size_t round = 0; round < rounds; ++round) {
    // The peer: the URI list through xclip, then read as URIs and as JSON.
    const std::string list = tw::uri_list_text(addresses);
    const std::string json = nlohmann::json(addresses).dump();
    double start = now_ms();
    if (!xclip_round_trip(list)) {
      std::fprintf(stderr, "bench-clipboard-formats: xclip could not carry the list (no X server?)\n");
      return 0;
    }
    gchar** uris = g_uri_list_extract_uris(list.c_str());
    const std::size_t count = g_strv_length(uris);
    g_strfreev(uris);
    const auto parsed = nlohmann::json::parse(json);
    peer.push_back(now_ms() - start);
    if (count != kItems || parsed.size() != kItems) return 1;

    // The program: the record and its offer, then each file-list format read back.
    start = now_ms();
    auto payload = tw::ClipboardPayload::build(tw::ClipboardMode::Copy, addresses, env);
    if (!payload) return 1;
    // The claim settles what is offered; each format is made when it is read, as another program would.
    tw::ClipboardOffer offer(*payload, env, true, false);
    std::size_t read_back = 0;
    for (const auto& [flavour, mime] : {std::pair{tw::ClipboardFlavour::Own, tw::kOwnClipboardMime},
                                        std::pair{tw::ClipboardFlavour::GnomeCopiedFiles, tw::kGnomeCopiedFilesMime},
                                        std::pair{tw::ClipboardFlavour::UriList, tw::kUriListMime}}) {
      const std::string* bytes = offer.bytes(mime);
      if (bytes == nullptr) return 1;
      if (auto again = tw::parse_clipboard_flavour(flavour, *bytes, "0")) read_back += again->uris.size();
    }
    program.push_back(now_ms() - start);
    if (read_back != 3 * kItems) return 1;
  }
  std::printf("clipboard formats, 100,000 addresses: %.1f ms, xclip and the parsers %.1f ms (medians)\n",
              bench::median_of(program), bench::median_of(peer));
  bench::paired_ratio_row("clipboard: 100,000 URIs in six formats and read back / xclip + parsers", program, peer,
                          "<=2");
  return 0;
}
