// What a tab knows of the Git status of its shown folder: the latest report with the address
// it was made for, the address of the last run and that run's cancel flag. Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tw-core/git/git_status.hpp"

namespace tw {

struct TabGitState {
  std::optional<std::pair<std::string, std::shared_ptr<const GitFolderReport>>> report;
  std::optional<std::string> requested_address;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::uint64_t generation = 0;

  // Stops a run in flight (its result is dropped when it comes back) and forgets the report.
  void clear() {
    if (cancel) cancel->store(true);
    cancel.reset();
    report.reset();
    requested_address.reset();
    ++generation;
  }
  // The report when it was made for this address.
  [[nodiscard]] const GitFolderReport* report_for(const std::string& address) const {
    return report && report->first == address ? report->second.get() : nullptr;
  }
};

}  // namespace tw
