/*
 * Checks a new name, has a changed extension confirmed, then runs the rename on a worker and
 * reports through `done`. Control passes from rename_from_properties_task through the question's
 * callback to rename_now and on to the worker's callback. Each of these steps can end the chain by
 * calling `done` itself and returning, so one call is made per path. The browser window is held
 * weakly across both waits, because it can close during either.
 */
#include "tw-app/window/file_ops/rename_from_properties.hpp"

#include <memory>

#include "tw-app/player/busy_files.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/extension_confirm.hpp"
#include "tw-app/window/file_ops/rename.hpp"
#include "tw-app/window/version_tabs/item_write.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/file_name.hpp"

namespace tw {

namespace {

// The properties window's question is a warning box.
constexpr std::string_view kWarningGlyph = "tw-warning-32-color";

PropertiesRenameResult failed(std::string text) {
  return {PropertiesRenameResult::Kind::Failed, false, std::move(text)};
}

void rename_now(BrowserWindow& window, std::string address, std::string new_name,
                std::function<void(PropertiesRenameResult)> done) {
  // The write guard is taken before the worker starts; a refusal carries its own text, which
  // becomes the failure shown.
  auto guard = begin_item_write(window);
  if (!guard) return done(failed(guard.error()));
  // The rename worker has players let go of the file first, giving up on a helper that does not
  // quit in time.
  std::shared_ptr<ItemWriteGuard> held = std::move(*guard);
  run_rename_worker(std::move(address), std::move(new_name), held->context,
                    [held, weak = WeakObject<TwBrowserWindow>(window.widget()),
                     done = std::move(done)](std::expected<RenameOutcome, FileOpError> renamed) mutable {
                      // The guard is let go before any result is handled, so finish_rename and
                      // `done` run with this write already over.
                      held.reset();
                      if (!renamed) return done(failed(renamed.error().message()));
                      // With the window gone only its own follow-up is skipped; the file has been
                      // renamed, so `done` still says so.
                      if (Ref<TwBrowserWindow> alive = weak.lock()) finish_rename(BrowserWindow::of(alive.get()), *renamed);
                      done({PropertiesRenameResult::Kind::Done, true, {}});
                    },
                    true);
}

}  // namespace

void rename_from_properties_task(BrowserWindow& window, GtkWindow* parent, std::string address, std::string old_name,
                                 std::string new_name, bool skip_extension_check,
                                 std::function<void(PropertiesRenameResult)> done) {
  if (auto valid = validate_file_name(new_name); !valid) return done(failed(valid.error()));
  WeakObject<TwBrowserWindow> weak(window.widget());
  // Copies for the question: the closure in the same call moves `new_name` away, and C++ doesn't
  // fix which argument is evaluated first.
  const std::string shown_old = old_name, shown_new = new_name;
  extension_confirm(shown_old, shown_new, parent, skip_extension_check, kWarningGlyph,
                    [weak, address = std::move(address), new_name = std::move(new_name),
                     done = std::move(done)](bool yes) mutable {
                      // Declining isn't a failure: the result is Done with renamed false and no
                      // text.
                      if (!yes) return done({PropertiesRenameResult::Kind::Done, false, {}});
                      Ref<TwBrowserWindow> alive = weak.lock();
                      // The browser window went while the question was open: say so, as the
                      // properties window does when it finds it gone.
                      if (!alive) {
                        g_debug("Failed to upgrade `window`");
                        return done(failed(translate("The window that opened these properties is closed.")));
                      }
                      rename_now(BrowserWindow::of(alive.get()), std::move(address), std::move(new_name), std::move(done));
                    });
}

}  // namespace tw
