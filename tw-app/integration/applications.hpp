// The applications that can open an item, for the Open with dialog, and commands the user
// types there, with the %f and %u placeholders. The listing and the item's facts are blocking
// steps for a worker; starting a command never waits for it.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct OpenWithError {
  enum class Kind : std::uint8_t {
    Query = 0,  // kinds 0 to 9: the query's own failure
    Message = 10,
    Link = 11,
    Unavailable = 12,
    Uninstalled = 13,
    StartFailed = 14,
    DefaultNotChanged = 15,
    ListUnreadable = 16,
  };
  Kind kind = Kind::Query;
  ActionError query;
  std::string text;  // Message
  [[nodiscard]] std::string message() const;
};

struct AppChoice {
  std::string id;
  std::string name;
  std::optional<std::string> icon;  // a serialised GIcon
  bool is_default = false;
  bool recommended = false;  // registered for the item's type
  bool can_open = false;     // the item has a local path, or the application takes addresses
  friend bool operator==(const AppChoice&, const AppChoice&) = default;
};

// Whether Always may make an application the default: not for folders or names without a usable
// extension; a type the desktop does not know is registered from the extension first.
struct DefaultSupport {
  enum class Kind : std::uint8_t { Unsupported, KnownType, UnknownType };
  Kind kind = Kind::Unsupported;
  std::string type_text;  // the content type, or the extension in lower case
  friend bool operator==(const DefaultSupport&, const DefaultSupport&) = default;
};
// `content_type` is the item's own type, taken when the name alone leaves its type uncertain.
[[nodiscard]] DefaultSupport default_support_for(std::string_view name, bool is_folder, std::string_view content_type);

struct AppListing {
  std::string content_type;
  bool is_folder = false;
  std::vector<AppChoice> apps;  // default first, then recommended, then by name
  DefaultSupport support;
};

// Blocking. Every installed application when include_all is set or the item is a folder, else
// those registered for its type; never this program's launcher or a URL handler. Launchers of
// one name (case and spacing aside) give one row.
[[nodiscard]] std::expected<AppListing, OpenWithError> list_open_with_apps(const std::string& uri, bool include_all,
                                                                           GCancellable* cancellable);

// What a chosen application opens: the item's local path, or its address when it has none.
struct ResolvedChoice {
  AppChoice app;
  std::string file;
  bool local = false;
  std::string content_type;
  bool is_folder = false;
  DefaultSupport support;
};
// Blocking. Unavailable when the application is not listed for the item or cannot open it.
[[nodiscard]] std::expected<ResolvedChoice, OpenWithError> resolve_app_choice(const std::string& uri,
                                                                              const std::string& desktop_id,
                                                                              GCancellable* cancellable);

// Makes the application the desktop's default for the item's type; a type the desktop does not
// know is first registered from the extension as application/x-extension-EXT. Gives the
// application's display name. Blocking.
[[nodiscard]] std::expected<std::string, OpenWithError> set_default_app(const std::string& desktop_id,
                                                                        const ResolvedChoice& choice);

// Starts the resolved application on the item with the display's launch context; with `always`
// it then becomes the type's default, on a worker. `done` gets the message to show, if any.
void launch_app_choice(GtkWidget* widget, const ResolvedChoice& choice, bool always,
                       std::function<void(std::expected<std::optional<std::string>, OpenWithError>)> done);

// What a file chosen with "Choose an app on your PC" is: the launcher of an installed
// application, a program to run on the item (its path quoted for a command line), or neither.
struct ProgramChoice {
  enum class Kind : std::uint8_t { Installed, Program, Refused };
  Kind kind = Kind::Refused;
  std::string text;  // the desktop id, the command or the sentence
  friend bool operator==(const ProgramChoice&, const ProgramChoice&) = default;
};
// Blocking (reads the file's facts).
[[nodiscard]] ProgramChoice classify_program_file(const std::string& path);

// One application of a content type, for the type's applications window.
struct TypeAppRow {
  std::string id;
  std::string name;
  bool is_default = false;
  bool added_by_user = false;  // among the type's added associations of the user's mimeapps.list
  friend bool operator==(const TypeAppRow&, const TypeAppRow&) = default;
};
struct OtherApp {
  std::string id;
  std::string name;
  friend bool operator==(const OtherApp&, const OtherApp&) = default;
};
// Blocking. The type's applications, the default first, then by name; never this program.
[[nodiscard]] std::vector<TypeAppRow> list_type_apps(const std::string& content_type);
// Blocking. The installed applications that are not among the type's, by name.
[[nodiscard]] std::vector<OtherApp> list_other_apps(const std::string& content_type);

struct TypeAction {
  enum class Kind : std::uint8_t { SetDefault, Add, Remove, Reset };
  Kind kind = Kind::Reset;
  std::string id;  // none for Reset
};
// Changes the user's own associations of the type; the sentence when nothing was changed.
// Folders, SMB and ZIP are left to the Default apps settings.
[[nodiscard]] std::optional<std::string> apply_type_action(const std::string& content_type, const TypeAction& action);

struct CustomCommand {
  std::string command;
  bool in_terminal = false;
  bool keep_open = false;
};
struct CommandSubject {
  std::string file;  // the local path, or the address when there is none
  bool local = false;
  std::string content_type;
  bool is_folder = false;
};
// Blocking: the item's facts for a typed command.
[[nodiscard]] std::expected<CommandSubject, OpenWithError> command_subject(const std::string& uri,
                                                                           GCancellable* cancellable);

struct PlannedCommand {
  std::vector<std::string> argv;
  std::string folder;
  friend bool operator==(const PlannedCommand&, const PlannedCommand&) = default;
};
// The argument list with %f/%F and %u/%U replaced (the item appended when none is there) and
// the folder it runs in; the sentence when it cannot run.
[[nodiscard]] std::expected<PlannedCommand, std::string> plan_custom_command(const CustomCommand& command,
                                                                            const CommandSubject& subject);
// Starts the planned command, in a terminal when asked; nothing is waited for.
[[nodiscard]] std::expected<void, std::string> launch_custom_command(const CustomCommand& command,
                                                                     const CommandSubject& subject, bool sandboxed);

}  // namespace tw
