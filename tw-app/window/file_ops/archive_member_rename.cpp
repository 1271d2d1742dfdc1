#include "tw-app/window/file_ops/archive_member_rename.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

void rename_in_archive(BrowserWindow&, const std::string&, const std::string&,
                       std::function<void(std::expected<std::string, std::string>)> done) {
  // Archives are not rewritten in place yet: nothing is touched.
  done(std::unexpected(translate("Items inside this archive can't be renamed.")));
}

void select_after_reload(BrowserWindow& window, std::vector<std::string> addresses) {
  load_location(window, true);
  reveal_items(window, window.current_location(), std::move(addresses));
}

}  // namespace tw
