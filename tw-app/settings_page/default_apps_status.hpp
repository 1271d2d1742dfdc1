// What the Default apps page knows of the desktop: one read of who answers folders, SMB links,
// ZIP files, Show in folder, other apps' file dialogs and Super+E, the sentences it shows for
// them, and the work it asks of the desktop integration with the outcome of each.
#pragma once

#include <glib-object.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tw-core/base/gobject.hpp"
#include "tw-core/integration/brave_downloads.hpp"
#include "tw-core/integration/default_apps.hpp"
#include "tw-core/integration/launch_shortcut.hpp"
#include "tw-core/integration/reveal.hpp"

namespace tw {

struct AssociationDefaults {
  HandlerFacts facts;  // the handlers of folders, SMB links and the ZIP types
  bool previous_recorded = false;
  bool previous_zip_recorded = false;
};

struct FileDialogsState {
  bool available = false;
  bool ours = false;
  int gtk3 = 0;  // 0-4
  int kde = 0;   // 0-4
  std::optional<std::string> backend;
};

struct DefaultAppsStatus {
  LaunchShortcutStatus launch_shortcut;
  ShowInFolderState show_in_folder;
  FileDialogsState dialogs;
  std::expected<AssociationDefaults, std::string> defaults;
};

[[nodiscard]] std::string file_dialogs_status_text(const FileDialogsState& state, bool packaged_image);
// The note under the Super+E switch: a failed read gives its own words, untranslated.
[[nodiscard]] std::string launch_shortcut_note(const LaunchShortcutStatus& status);

enum class DefaultAppsTask : std::uint8_t {
  MakeDefault,
  RestorePrevious,
  UseForZips,
  RestoreZipHandler,
  TestShowInFolder,
  EnableShowInFolder,
  DisableShowInFolder,
  EnableFileDialogs,
  ApplyFileDialogs,
  RestoreFileDialogs,
  TakeLaunchShortcut,
  GiveBackLaunchShortcut,
};

struct MakeDefaultRequest {
  bool zip = false;
  bool show_in_folder = false;
  bool dialogs = false;
};

// Which GTK 3 and KDE apps follow only after the next login.
enum class ToolkitNote : std::uint8_t { None, Gtk3, Kde, Gtk3AndKde };

// What a task's work reports. `code` picks the variant of tasks that have several (the enums
// below); `detail` carries a note or an error sentence where the variant has one.
struct DefaultAppsReply {
  int code = 0;
  ToolkitNote toolkit = ToolkitNote::None;
  std::string detail;
};
// A failed work gives the sentence to show.
using DefaultAppsResult = std::expected<DefaultAppsReply, std::string>;

enum class MakeDefaultNotice : int { Done, ShowInFolderFailed, HandlersUpdated, DialogsNeedApply, DialogsFailed };
enum class RestoreDialogsReply : int { GivenBack, LineRemoved, NotOurs };
enum class GiveBackReply : int { PreviousRestored, TakenAway, NothingToDo };

enum class DefaultAppsSignal : std::uint8_t { None, Message, Finished };
struct DefaultAppsOutcome {
  DefaultAppsSignal signal = DefaultAppsSignal::None;
  std::string text;
  // Every page listening to the integration reads its status again.
  bool changed = false;
  friend bool operator==(const DefaultAppsOutcome&, const DefaultAppsOutcome&) = default;
};

// What the user is told after a task's work succeeded with that reply.
[[nodiscard]] DefaultAppsOutcome task_outcome(DefaultAppsTask task, const DefaultAppsReply& reply);

// The desktop integration as the page reaches it. Every call returns at once; its completion
// runs later on the main context.
// The words of a failed Show in folder registration change.
[[nodiscard]] std::string reveal_error_text(const RevealError& error);

struct DefaultAppsService {
  // The object whose "changed" signal (no arguments) makes the page read the status again.
  Ref<GObject> changes;
  std::function<void()> emit_changed;
  std::function<void(std::function<void(DefaultAppsStatus)>)> read_status;
  std::function<void(DefaultAppsTask, MakeDefaultRequest, std::function<void(DefaultAppsResult)>)> run;
  bool packaged_image = false;
  // What the Brave dialog works with: the user's folders and whether the program is sandboxed.
  std::function<BraveIntegration()> brave;
};

}  // namespace tw
