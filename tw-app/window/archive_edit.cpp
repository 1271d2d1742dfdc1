#include "tw-app/window/archive_edit.hpp"

#include "tw-app/dialog/frame.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

using EditResult = std::expected<ArchiveEditOutcome, ArchiveError>;

bool shows_archive(BrowserWindow& window, const std::string& archive) {
  auto shown = parse_zip_location(window.current_location());
  return shown && *shown && (*shown)->archive == archive;
}

}  // namespace

void edit_archive_and_report(BrowserWindow& window, std::string archive, ArchiveEdit edit,
                             std::function<void(BrowserWindow&, const ArchiveEditOutcome&)> done) {
  const auto path = GioNode::from_uri(archive).local_path();
  if (!path) return window.show_toast(ArchiveError::of(ArchiveError::Kind::EditUnsupported).message());
  run_window_job<EditResult>(
      window, translate("Updating the archive…"),
      [path = *path, edit = std::move(edit)](OperationContext& context,
                                             const ProgressSender&) -> std::expected<EditResult, FileOpError> {
        return edit_local_archive(path, edit, context.cancellable.get());
      },
      [archive, done = std::move(done)](BrowserWindow& w, std::expected<EditResult, FileOpError> end) {
        if (!end) return show_failure(w, end.error());
        if (!*end) {
          if (end->error().is_cancellation()) return;
          return DialogFrame::with_message(GTK_WINDOW(w.widget()), translate("The archive was not changed"),
                                           end->error().message());
        }
        const ArchiveEditOutcome& outcome = **end;
        if (outcome.previous_copy)
          w.show_toast(translate_format(
              "The archive was changed, but its previous copy could not be removed from {location}.",
              {{"location", *outcome.previous_copy}}));
        if (shows_archive(w, archive)) refresh(w);
        if (done) done(w, outcome);
      });
}

}  // namespace tw
