// An SMB item's shadow copies listed by the program's own client, against smbclient's allinfo,
// from Samba as root on a private port: a share with 3 snapshots and one with 2,000. Skips with
// its reason without root, smbd or smbpasswd.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <format>
#include <memory>
#include <string>

#include "bench/benchmark_ratios.hpp"
#include "tw-core/network/shadow_copies.hpp"
#include "tw-core/tests/network/memory_store.hpp"
#include "tw-core/tests/network/samba_share.hpp"

namespace {

using tw::SambaShare;

struct Case {
  const char* share;
  const char* path;
  std::size_t snapshots;
};
constexpr Case kCases[] = {{"versions", "docs", 3}, {"many", "docs", 2000}};

tw::SmbShadowCopies own_client() {
  auto store = std::make_shared<tw::MemoryStore>();
  const tw::ServerKey server{"127.0.0.1", SambaShare::kPort};
  store->items.push_back({tw::credential_attributes(server, tw::CredentialScope::Permanent),
                          tw::credential_secret_text({SambaShare::kUser, "", SambaShare::kPassword, true}), false});
  return tw::SmbShadowCopies(std::make_shared<tw::CredentialService>(store));
}

void OwnClient(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const std::string address = std::format("smb://127.0.0.1:{}/{}/{}", SambaShare::kPort, c.share, c.path);
  auto copies = own_client();
  for (auto _ : state) {
    auto listed = copies.list(address, nullptr);
    if (!listed || listed->names.size() != c.snapshots) return state.SkipWithError("the snapshots are not listed");
    benchmark::DoNotOptimize(listed);
  }
}
// Set counts a round: smbclient takes seconds a run here, so letting the library pick the
// iterations of each of the forty rounds ran for many minutes.
BENCHMARK(OwnClient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// smbclient here lists none of the 2,000 (its answer buffer is smaller than the server's list);
// its time still counts, and the counter says how many it listed.
void SmbclientAllinfo(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  std::size_t listed = 0;
  for (auto _ : state) {
    auto tokens = SambaShare::smbclient_tokens(c.share, c.path);
    listed = tokens.size();
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(SmbclientAllinfo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  SambaShare::start();
  if (SambaShare::root_.empty() || !SambaShare::running()) {
    std::printf("skipped: needs root, smbd and smbpasswd to serve a private share\n");
    SambaShare::stop();
    return 0;
  }
  // Medians of ten shuffled rounds, the figures taken in turn.
  const int status = bench::run_with_ratios(argc, argv,
                                            {{"Shadow copies, 3 snapshots / smbclient allinfo", "OwnClient/0/iterations:5",
                                              "SmbclientAllinfo/0/iterations:1", "<=1.5"},
                                             {"Shadow copies, 2,000 snapshots / smbclient allinfo", "OwnClient/1/iterations:5",
                                              "SmbclientAllinfo/1/iterations:1", "<=1.5"}},
                                            10);
  SambaShare::stop();
  return status;
}
