// A share of the application's count of running file operations: the count stays raised while
// a share is held. Disk, network and sign-out actions wait while the count is not zero.
#pragma once

#include <atomic>
#include <memory>

namespace tw {

using OperationCount = std::shared_ptr<std::atomic<int>>;

class OperationShare {
 public:
  explicit OperationShare(OperationCount count) : count_(std::move(count)) {
    if (count_) count_->fetch_add(1);
  }
  OperationShare(const OperationShare&) = delete;
  OperationShare& operator=(const OperationShare&) = delete;
  ~OperationShare() {
    if (count_) count_->fetch_sub(1);
  }

 private:
  OperationCount count_;
};

}  // namespace tw
