#include "tw-app/window/file_ops/archive_member_rename.hpp"

#include "tw-app/window/archive_edit.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/archive/edit/edit.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

void rename_in_archive(BrowserWindow& window, const std::string& member, const std::string& new_name,
                       std::function<void(std::expected<std::string, std::string>)> done) {
  auto location = parse_zip_location(member);
  if (!location || !*location) return done(std::unexpected(location && !*location ? location->error() : std::string()));
  ZipLocation at = **location;
  std::string path = at.member;
  while (path.ends_with('/')) path.pop_back();
  const auto archive_path = GioNode::from_uri(at.archive).local_path();
  if (path.empty() || !archive_path)
    return done(std::unexpected(ArchiveError::of(ArchiveError::Kind::EditUnsupported).message()));
  ArchiveEdit edit{EditKind::Rename, {path}, new_name};
  // The renamed member's address: the same folder of the archive, the new name.
  const std::size_t slash = path.rfind('/');
  ZipLocation renamed = at;
  renamed.member = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + new_name +
                   (at.member.ends_with('/') ? "/" : "");
  const std::string renamed_address = collapse_slashes(renamed);
  using EditResult = std::expected<ArchiveEditOutcome, ArchiveError>;
  run_window_job<EditResult>(
      window, translate("Updating the archive…"),
      [archive_path = *archive_path, edit = std::move(edit)](OperationContext& context,
                                                             const ProgressSender&) -> std::expected<EditResult, FileOpError> {
        return edit_local_archive(archive_path, edit, context.cancellable.get());
      },
      [done = std::move(done), renamed_address, archive = at.archive](BrowserWindow& w,
                                                                    std::expected<EditResult, FileOpError> end) {
        if (!end) return done(std::unexpected(end.error().message()));
        reload_other_archive_panes(w, archive);
        if (!*end) return done(std::unexpected(end->error().message()));
        done(renamed_address);
      });
}

void select_after_reload(BrowserWindow& window, std::vector<std::string> addresses) {
  load_location(window, true);
  reveal_items(window, window.current_location(), std::move(addresses));
}

}  // namespace tw
