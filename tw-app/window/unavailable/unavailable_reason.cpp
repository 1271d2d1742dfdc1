/*
 * Finds the one sentence that explains why a window action cannot be used, by asking several
 * sources in a fixed order. File commands come first and their answer is final, then the archive
 * states, the folder size scan, and last the fixed sentences kept here. After the file commands, a
 * source that stays silent passes the question on. Everything is looked up by the action's name,
 * and nothing is remembered between calls.
 */
#include "tw-app/window/unavailable/unavailable_reason.hpp"

#include <string_view>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/archive_availability.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-app/window/folder_size_scan/folder_size_scan.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

// The file command group an action belongs to, if any.
std::optional<FileCommand> file_command_of(std::string_view name) {
  struct Group {
    std::string_view action;
    FileCommand command;
  };
  using C = FileCommand;
  // Several names may share one command: "rename-items" and "bulk-rename" both give C::Rename and
  // so get the same refusal. A name listed here never reaches the later rules, so adding one also
  // cuts it off from them.
  static constexpr Group kGroups[] = {
      {"new-folder", C::New}, {"new-link", C::New}, {"new-bitmap-image", C::New},
      {"new-rich-text-document", C::New}, {"new-text-document", C::New}, {"new-compressed-folder", C::New},
      {"new-opendocument", C::New}, {"new-from-user-template", C::New}, {"show-new-menu", C::New},
      {"new-folder-with-selection", C::NewFolderWithSelection}, {"cut", C::Cut}, {"copy", C::Copy},
      {"paste", C::Paste}, {"paste-into", C::PasteInto}, {"rename", C::Rename}, {"rename-items", C::Rename},
      {"bulk-rename", C::Rename}, {"trash", C::Recycle}, {"delete-permanently", C::DeletePermanently},
      {"duplicate", C::Duplicate}, {"undo", C::Undo}, {"redo", C::Redo}, {"restore", C::Restore},
      {"restore-all-items", C::RestoreAll}, {"empty-recycle-bin", C::EmptyRecycleBin},
      {"cancel-operation", C::CancelOperation},
  };
  for (const Group& group : kGroups)
    if (group.action == name) return group.command;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unavailable_reason(BrowserWindow& window, WindowAction action) {
  const std::string_view name = window_action_name(action);
  // The file commands word their own refusals; whatever they say (nothing included) stands.
  if (auto command = file_command_of(name))
    return FileCommandState::refusal_message(FileCommandState::with_jobs(command_context(window), *command,
                                                                         running_job_count(window)),
                                             *command);
  // The archive actions say why when they have a sentence; without one the later rules are asked.
  for (const auto& [archive_action, refusal] : archive_action_states(window))
    if (archive_action == action && refusal) return refusal;
  if (auto reason = size_scan_unavailable_reason(window, name)) return reason;
  // The scan alone speaks for this action, so its silence is the final answer.
  if (name == "calculate-folder-sizes") return std::nullopt;
  struct Row {
    std::string_view action;
    const char* reason;
  };
  // The table is built at compile time, so it can hold only the marked source text; the
  // translation happens at lookup, in the loop below.
  static constexpr Row kRows[] = {
      {"cache-folder", mark_translatable("Only a folder on a drive or share can be cached for search.")},
      {"open-file-location", mark_translatable("Only a search result or a recent file has a file location to open.")},
      {"open-with", mark_translatable("Select one item at a time.")},
      {"open-in-terminal", mark_translatable("Select one item at a time.")},
      {"open-in-editor", mark_translatable("Select one item at a time.")},
      {"open", mark_translatable("Select exactly one item.")},
      {"pin-selected", mark_translatable("Select exactly one item.")},
      {"pin-folder", mark_translatable("Only a folder can be pinned to Quick access.")},
      {"share", mark_translatable("Only files can be attached to an email.")},
  };
  // These two need the current place as well as the name, so they cannot be rows of the table. On
  // the Home page the answer is that such pages have no properties; in an ordinary folder it is
  // the request to select one item.
  if (name == "properties" || name == "previous-versions") {
    const std::string here = window.current_location();
    // An empty location counts as a folder and is not classified.
    switch (here.empty() ? PageKind::Folder : classify_location_text(here)) {
      case PageKind::Home:
      case PageKind::ThisPc:
      case PageKind::Network:
      case PageKind::Settings:
        if (!here.empty()) return translate("Pages such as This PC have no properties.");
        break;
      default: break;
    }
    return translate("Select exactly one item.");
  }
  for (const Row& row : kRows)
    if (row.action == name) return translate(row.reason);
  return std::nullopt;
}

}  // namespace tw
