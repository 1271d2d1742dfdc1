// Opening a file with the application the desktop associates with its type. Choosing the
// application, normalising the address and reading the file run on a worker; the launch runs on
// the main context. The program never offers itself, and nothing in a snapshot opens.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "tw-app/integration/desktop_integration.hpp"
#include "tw-core/integration/app_records.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/system_error/operation_error.hpp"

typedef struct _GAppInfo GAppInfo;

namespace tw {

class VersionsService;

struct OpenTargetError {
  enum class Kind : std::uint8_t {
    Query = 0,  // the query's own error (kinds 0 to 9 and 15 of the wrapped failure)
    NotRegular = 10,
    NoApplication = 11,
    Folder = 12,
    Special = 13,
    NeedsLocalPath = 14,
    Address = 16,  // the normaliser's text
  };
  Kind kind = Kind::Query;
  ActionError query;
  std::string text;
  [[nodiscard]] std::string message() const;
};

struct OpenTarget {
  std::string file;  // the local path when there is one, else the address
  bool local = false;
  Entry entry;
  std::optional<std::string> app_id;  // none inside Flatpak, where the desktop chooses
};

// Blocking: call it on a worker.
[[nodiscard]] std::expected<OpenTarget, OpenTargetError> resolve_open_target(const std::string& address,
                                                                             SandboxKind sandbox,
                                                                             GCancellable* cancellable);
// Starts the application on the file with the launch context of the widget's display.
[[nodiscard]] bool launch_app_on_file(GAppInfo* app, GFile* file, GtkWidget* widget);

// The first installed application with exactly this desktop id (a new reference), or null.
[[nodiscard]] GAppInfo* installed_app_by_id(const std::string& desktop_id);

struct OpenOpened {
  OpenTarget target;
};
struct OpenDismissed {};
struct OpenFailed {
  std::string sentence;
};
using OpenOutcome = std::variant<OpenOpened, OpenDismissed, OpenFailed>;

// Opens the address with its type's application; `parent` gives the display and the chooser's
// parent. `done` runs on the main context.
void open_uri_with_default_app(std::string address, const VersionsService* versions, SandboxKind sandbox,
                               GtkWindow* parent, std::function<void(OpenOutcome)> done);

// Hands an address that is no file (a web page, a help link) to the desktop's handler of its
// scheme, with `launch` (may be null). `done` runs on the main context with the user's sentence
// when the handler cannot be started, and with none once it started or the user dismissed the
// desktop's choice of it.
void open_external_uri(const std::string& address, GAppLaunchContext* launch,
                       std::function<void(std::optional<std::string> failure)> done);

}  // namespace tw
