/*
 * Counts a window's writes outside its jobs for as long as a guard object lives, and gives such a
 * write the context it runs with.
 */
#include "tw-app/window/version_tabs/item_write.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/location/previous_version.hpp"

namespace tw {

ItemWriteGuard::ItemWriteGuard(BrowserWindow& window) : window_(window.widget()) { ++window.item_writes; }

ItemWriteGuard::~ItemWriteGuard() {
  // The window can be destroyed while a write still runs; its count goes with it, so there is
  // nothing left to lower.
  if (Ref<TwBrowserWindow> alive = window_.lock()) --BrowserWindow::of(alive.get()).item_writes;
}

std::shared_ptr<const OperationContext::WriteGuard> snapshot_write_guard(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) return PreviousVersions::write_guard(nullptr);
  return PreviousVersions::write_guard(std::shared_ptr<const VersionsService>(AppContext::of(context).versions));
}

std::expected<std::unique_ptr<ItemWriteGuard>, std::string> begin_item_write(BrowserWindow& window) {
  if (auto reason = window.writes_blocked_reason()) return std::unexpected(*reason);
  // Made only after the block check, so a refusal leaves item_writes as it was.
  auto guard = std::make_unique<ItemWriteGuard>(window);
  // A rename or paste asks it like every other write does.
  guard->context.write_guard = snapshot_write_guard(window);
  return guard;
}

}  // namespace tw
