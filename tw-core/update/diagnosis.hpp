// The diagnosis report: which build runs the command and which the running instance, and how
// the program stands with the desktop (default handlers, Show in folder). Nothing is changed.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tw-core/integration/default_apps.hpp"
#include "tw-core/integration/reveal.hpp"
#include "tw-core/update/identity.hpp"

namespace tw {

struct ManagedFolders {
  std::string app_config;
  std::string user_config;
  std::string user_data;
};

[[nodiscard]] ManagedFolders managed_folders(std::string app_config);

// The integration status (DefaultApps::integration_status) of the record in the folder given.
[[nodiscard]] DefaultResult<IntegrationStatus> collect_integration_status(const std::filesystem::path& record,
                                                                          bool in_flatpak);

struct StatusWithNames {
  IntegrationStatus status;
  std::map<std::string, std::string> app_names;  // desktop id to display name, only installed ones
};
[[nodiscard]] DefaultResult<StatusWithNames> integration_status_with_names(const std::filesystem::path& record,
                                                                           bool in_flatpak);

struct AssociationReport {
  std::optional<std::string> error;  // set: the facts could not be gathered, nothing else counts
  DefaultHandlers current;
  bool is_default = false;
  bool all_default = false;
  bool zip_default = false;
  bool can_restore_zip = false;
  bool can_restore = false;
};

[[nodiscard]] AssociationReport association_report(const IntegrationStatus& status);
[[nodiscard]] AssociationReport association_report(const DefaultResult<IntegrationStatus>& gathered);

struct ShowInFolderReport {
  std::optional<std::string> owner;  // of org.freedesktop.FileManager1
  std::string owner_label;
  bool owned_by_tidewell = false;
  bool enabled = false;
};

struct IntegrationReport {
  RuntimeIdentity installed;
  std::optional<std::string> owner;  // of the application id on the session bus
  std::optional<RuntimeIdentity> running;
  std::optional<bool> matches;
  bool legacy_process = false;
  AssociationReport associations;
  ShowInFolderReport show_in_folder;
};

// Fills in "matches" (none without an owner; same version, build and protocol) and
// "legacyProcess" (an owner that publishes no identity).
[[nodiscard]] IntegrationReport build_integration_report(RuntimeIdentity installed, std::optional<std::string> owner,
                                                         std::optional<RuntimeIdentity> running,
                                                         AssociationReport associations, ShowInFolderReport show);
// Pretty-printed with two spaces, members in their fixed order.
[[nodiscard]] std::string write_integration_report(const IntegrationReport& report);

}  // namespace tw
