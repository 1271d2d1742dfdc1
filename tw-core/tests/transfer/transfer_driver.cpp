// A small program that runs one transfer, for tests that watch or kill a real process:
//   transfer-driver copy|move off|quick|full DESTINATION ITEM...
// Paths or URIs. A move across devices is done by copying. Failures go to stderr; the exit
// status is 0 only when everything was transferred.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tw-core/transfer/execution.hpp"

namespace {

std::string as_uri(const char* text) {
  if (std::strstr(text, "://") != nullptr) return text;
  return tw::GioNode::from_path(text).uri();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s copy|move off|quick|full DESTINATION ITEM...\n", argv[0]);
    return 2;
  }
  using namespace tw;
  const std::string mode = argv[1];
  const std::string level = argv[2];
  const CopyVerify verify = level == "full"    ? CopyVerify::Full
                            : level == "quick" ? CopyVerify::Quick
                                               : CopyVerify::Off;
  TransferRun run;
  run.options = CopyOptions::create(0, verify);
  run.move_question = [](const std::string&, const std::string&) -> std::uint8_t { return 1; };
  std::vector<std::string> items;
  for (int i = 4; i < argc; ++i) items.push_back(as_uri(argv[i]));
  auto result = transfer_items(
      run, {mode == "move" ? TransferMode::Move : TransferMode::Copy, ExistingItemPolicy::Skip,
            as_uri(argv[3])},
      items);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message().c_str());
    return 1;
  }
  for (const std::string& line : result->report.failures) std::fprintf(stderr, "%s\n", line.c_str());
  for (const std::string& line : result->notices) std::fprintf(stderr, "notice: %s\n", line.c_str());
  return result->report.failures.empty() && !result->report.cancelled ? 0 : 1;
}
