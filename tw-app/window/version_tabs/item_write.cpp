#include "tw-app/window/version_tabs/item_write.hpp"

#include "tw-app/window/browser_window.hpp"

namespace tw {

ItemWriteGuard::ItemWriteGuard(BrowserWindow& window) : window_(window.widget()) { ++window.item_writes; }

ItemWriteGuard::~ItemWriteGuard() {
  if (Ref<TwBrowserWindow> alive = window_.lock()) --BrowserWindow::of(alive.get()).item_writes;
}

std::expected<std::unique_ptr<ItemWriteGuard>, std::string> begin_item_write(BrowserWindow& window) {
  if (auto reason = window.writes_blocked_reason()) return std::unexpected(*reason);
  return std::make_unique<ItemWriteGuard>(window);
}

}  // namespace tw
