// The hold a window takes for one write to an item outside its jobs (a rename): refused while
// writes are blocked; while held the window counts as busy.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/transfer/context.hpp"

typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

class BrowserWindow;

class ItemWriteGuard {
 public:
  explicit ItemWriteGuard(BrowserWindow& window);
  ~ItemWriteGuard();
  ItemWriteGuard(const ItemWriteGuard&) = delete;
  ItemWriteGuard& operator=(const ItemWriteGuard&) = delete;

  // A fresh cancellable; the worker gets a clone.
  OperationContext context;

 private:
  WeakObject<TwBrowserWindow> window_;
};

// Every write of the window refuses previous versions and cloud drives.
[[nodiscard]] std::shared_ptr<const OperationContext::WriteGuard> snapshot_write_guard(BrowserWindow& window);

// The guard, or the refusal message of blocked writes; its context carries the write guard.
[[nodiscard]] std::expected<std::unique_ptr<ItemWriteGuard>, std::string> begin_item_write(BrowserWindow& window);

}  // namespace tw
