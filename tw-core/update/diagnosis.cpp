/*
 * Gathers how the program is tied into the desktop and writes it as a JSON report. The default-app
 * status is read first and reduced to an AssociationReport, which build_integration_report joins
 * with the installed and running identities; write_integration_report turns the result into text.
 * A failure to read the associations becomes an error entry, so the rest of the report is still
 * written.
 */
#include "tw-core/update/diagnosis.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tw {

ManagedFolders managed_folders(std::string app_config) {
  return ManagedFolders{std::move(app_config), g_get_user_config_dir(), g_get_user_data_dir()};
}

DefaultResult<IntegrationStatus> collect_integration_status(const std::filesystem::path& record, bool in_flatpak) {
  return DefaultApps{record, XdgMime{in_flatpak}}.integration_status();
}

// Adds display names by walking the installed apps and keeping those that are a current default. A
// default whose app is not in that list gets no name, so callers must cope with a missing entry.
DefaultResult<StatusWithNames> integration_status_with_names(const std::filesystem::path& record, bool in_flatpak) {
  auto status = collect_integration_status(record, in_flatpak);
  if (!status) return std::unexpected(std::move(status.error()));
  StatusWithNames named{std::move(*status), {}};
  GList* apps = g_app_info_get_all();
  for (GList* item = apps; item != nullptr; item = item->next) {
    auto* app = G_APP_INFO(item->data);
    const char* id = g_app_info_get_id(app);
    if (id == nullptr) continue;
    const bool named_default =
        std::ranges::any_of(named.status.current, [id](const auto& entry) { return entry.second == id; });
    if (named_default) named.app_names[id] = g_app_info_get_display_name(app);
  }
  // The list holds a reference to each app, and the id and name strings belong to the apps, so
  // this must come after the loop.
  g_list_free_full(apps, g_object_unref);
  return named;
}

AssociationReport association_report(const IntegrationStatus& status) {
  // A type with no entry counts as not ours.
  const auto own = [&](MimeKind kind) {
    auto found = status.current.find(kind);
    return found != status.current.end() && found->second == kOwnDesktopId;
  };
  return AssociationReport{std::nullopt,
                           status.current,
                           own(MimeKind::Directory),
                           is_default_explorer(status.current),
                           zip_is_default(status.current),
                           status.can_restore_zip,
                           status.can_restore};
}

// On failure only the error is filled in; the other fields keep their defaults, and the writer
// leaves them out.
AssociationReport association_report(const DefaultResult<IntegrationStatus>& gathered) {
  if (gathered) return association_report(*gathered);
  AssociationReport failed;
  failed.error = gathered.error().message();
  return failed;
}

IntegrationReport build_integration_report(RuntimeIdentity installed, std::optional<std::string> owner,
                                           std::optional<RuntimeIdentity> running, AssociationReport associations,
                                           ShowInFolderReport show) {
  IntegrationReport report{std::move(installed), std::move(owner), std::move(running), std::nullopt, false,
                           std::move(associations), std::move(show)};
  // Without an owner, matches stays unset and legacy_process false. An owner that gave no identity
  // is a legacy process and matches is false. Otherwise version, build and protocol must all
  // agree: the same version with another build is no match.
  if (report.owner) {
    report.legacy_process = !report.running;
    report.matches = report.running && report.running->version == report.installed.version &&
                     report.running->build == report.installed.build &&
                     report.running->protocol == report.installed.protocol;
  }
  return report;
}

// Uses ordered_json so that the keys come out in the order they are set here.
std::string write_integration_report(const IntegrationReport& report) {
  using json = nlohmann::ordered_json;
  const auto identity = [](const RuntimeIdentity& id) {
    json value;
    value["version"] = id.version;
    value["protocol"] = id.protocol;
    value["build"] = id.build;
    return value;
  };
  const auto text_or_null = [](const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); };
  json out;
  out["installed"] = identity(report.installed);
  out["owner"] = text_or_null(report.owner);
  out["running"] = report.running ? identity(*report.running) : json(nullptr);
  out["matches"] = report.matches ? json(*report.matches) : json(nullptr);
  out["legacyProcess"] = report.legacy_process;
  json associations;
  const AssociationReport& facts = report.associations;
  if (facts.error) {
    associations["error"] = *facts.error;
  } else {
    std::map<std::string, std::string> current;  // in the bytes' order of the types
    // Every known type gets an entry; an empty string means that it has no default.
    for (MimeKind kind : kMimeKinds) {
      auto found = facts.current.find(kind);
      current[std::string(mime_kind_type(kind))] = found != facts.current.end() ? found->second : std::string();
    }
    // Set explicitly so that an empty map would be written as {} and not as null.
    associations["current"] = json::object();
    for (const auto& [type, id] : current) associations["current"][type] = id;
    associations["isDefault"] = facts.is_default;
    associations["allDefault"] = facts.all_default;
    associations["zipDefault"] = facts.zip_default;
    associations["canRestoreZip"] = facts.can_restore_zip;
    associations["canRestore"] = facts.can_restore;
    associations["appId"] = kOwnDesktopId;
  }
  out["associations"] = associations;
  json show;
  show["owner"] = text_or_null(report.show_in_folder.owner);
  show["ownerLabel"] = report.show_in_folder.owner_label;
  show["ownedByTidewell"] = report.show_in_folder.owned_by_tidewell;
  show["enabled"] = report.show_in_folder.enabled;
  out["showInFolder"] = show;
  // Bytes that are not valid UTF-8, for example in an owner's label, are replaced; by default dump
  // would throw and the whole report would be lost.
  return out.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace tw
