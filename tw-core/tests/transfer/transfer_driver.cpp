// A small program that runs one transfer, for tests that watch or kill a real process:
//   transfer-driver [--journal] [--resume] copy|move off|quick|full DESTINATION ITEM...
// Paths or URIs. A move across devices is done by copying. --journal keeps the transfer's
// journal; --resume first takes over the unfinished transfer the journal folder holds (exit 3
// when there is none). Failures go to stderr; the exit status is 0 only when everything was
// transferred.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/execution.hpp"
#include "tw-core/transfer/journal.hpp"
#include "tw-core/transfer/unfinished.hpp"

namespace {

std::string as_uri(const char* text) {
  if (std::strstr(text, "://") != nullptr) return text;
  return tw::GioNode::from_path(text).uri();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tw;
  bool journal = false;
  bool resume = false;
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    journal |= std::strcmp(argv[first], "--journal") == 0;
    resume |= std::strcmp(argv[first], "--resume") == 0;
  }
  if (argc - first < 4) {
    std::fprintf(stderr, "usage: %s [--journal] [--resume] copy|move off|quick|full DESTINATION ITEM...\n",
                 argv[0]);
    return 2;
  }
  const std::string mode_text = argv[first];
  const std::string level = argv[first + 1];
  const TransferMode mode = mode_text == "move" ? TransferMode::Move : TransferMode::Copy;
  const std::string destination = as_uri(argv[first + 2]);
  std::vector<std::string> items;
  for (int i = first + 3; i < argc; ++i) items.push_back(as_uri(argv[i]));

  OperationContext context;
  context.verify = level == "full" ? CopyVerify::Full : level == "quick" ? CopyVerify::Quick : CopyVerify::Off;
  context.confirm = std::make_shared<const OperationContext::Confirm>(
      [](std::string_view, std::string_view) { return true; });
  std::optional<TransferJournalGuard> guard;
  if (resume) {
    auto unfinished = load_unfinished_transfers(transfer_journal_dir());
    if (unfinished.empty()) return 3;
    UnfinishedTransfer& found = unfinished.front();
    context.resume = found.resume_point();
    if (context.resume) resume_first(items, *context.resume);
    context.journal = std::move(found).adopt(items);
    guard.emplace(context.journal);
  } else if (journal) {
    context.journal = create_transfer_journal(mode, destination, items);
    guard.emplace(context.journal);
  }
  TransferRun run = transfer_run_from_context(context);
  auto result = transfer_items(run, {mode, ExistingItemPolicy::Skip, destination}, items);
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message().c_str());
    return 1;
  }
  for (const std::string& line : result->report.failures) std::fprintf(stderr, "%s\n", line.c_str());
  for (const std::string& line : result->notices) std::fprintf(stderr, "notice: %s\n", line.c_str());
  return result->report.failures.empty() && !result->report.cancelled ? 0 : 1;
}
