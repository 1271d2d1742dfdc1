#include "tw-core/integration/default_apps.hpp"

#include <glib.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "tw-core/base/sandbox.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/host_command.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {

using Kind = DefaultExplorerError::Kind;

constexpr std::chrono::seconds kXdgMimeLimit{8};
constexpr std::int64_t kSnoozeSpan = 1'209'600;  // 14 days
constexpr std::uint64_t kRecordLimit = 65'536;

DefaultExplorerError error_of(Kind kind) { return DefaultExplorerError{kind, {}, {}}; }

DefaultExplorerError host_error(const HostCommandError& error) {
  switch (error.kind) {
    case HostCommandError::Kind::Missing: return error_of(Kind::ToolMissing);
    case HostCommandError::Kind::Failed: return error_of(Kind::Rejected);
    case HostCommandError::Kind::TimedOut: return error_of(Kind::TimedOut);
    case HostCommandError::Kind::Io: break;
  }
  return DefaultExplorerError{Kind::ToolFailed, error.io, {}};
}

DefaultExplorerError record_error(const PrivateStorageError& error) {
  DefaultExplorerError out{Kind::RecordFailed, {}, error.path()};
  if (const auto* system = std::get_if<PrivateStorageError::System>(&error.value)) out.io = system->error;
  else out.io = IoError::with_text(IoErrorKind::Other, error.message());
  return out;
}

DefaultResult<std::string> run_xdg_mime(const XdgMime& mime, std::initializer_list<std::string_view> args) {
  HostCommand command("xdg-mime");
  for (std::string_view a : args) command.arg(a);
  auto ran = run_host_command(command, mime.in_flatpak, kXdgMimeLimit);
  if (!ran) return std::unexpected(host_error(ran.error()));
  return std::move(*ran);
}

std::optional<MimeKind> kind_of_type(std::string_view type) {
  for (MimeKind kind : kMimeKinds)
    if (mime_kind_type(kind) == type) return kind;
  return std::nullopt;
}

}  // namespace

std::string_view mime_kind_type(MimeKind kind) {
  switch (kind) {
    case MimeKind::Directory: return "inode/directory";
    case MimeKind::SmbScheme: return "x-scheme-handler/smb";
    case MimeKind::Zip: return "application/zip";
    case MimeKind::XZip: return "application/x-zip";
    case MimeKind::XZipCompressed: return "application/x-zip-compressed";
  }
  return {};
}

bool is_zip_kind(MimeKind kind) { return kind != MimeKind::Directory && kind != MimeKind::SmbScheme; }

std::string DefaultExplorerError::message() const {
  switch (kind) {
    case Kind::ToolMissing: return translate("Install xdg-utils to manage the default file explorer.");
    case Kind::Rejected: return translate("The desktop did not accept the file-association change.");
    case Kind::TimedOut: return translate("The desktop took too long to update the default. Try again.");
    case Kind::ToolFailed: {
      const std::string error = io.description();
      return translate_format("xdg-mime could not be run: {error}", {{"error", error}});
    }
    case Kind::UnsafeHandler: return translate("The current desktop handler cannot be safely recorded.");
    case Kind::NotConfirmed:
      return translate(
          "The desktop did not confirm all requested defaults. Check your system’s Default Applications settings.");
    case Kind::NoPrevious: return translate("No previous handler was recorded. Choose one in your desktop settings.");
    case Kind::RecordFailed: return io.description() + ": " + path_display_text(path);
  }
  return {};
}

DefaultResult<std::string> query_default(const XdgMime& mime, MimeKind kind) {
  return run_xdg_mime(mime, {"query", "default", mime_kind_type(kind)});
}

DefaultResult<void> set_default(const XdgMime& mime, std::string_view desktop_id, MimeKind kind) {
  auto ran = run_xdg_mime(mime, {"default", desktop_id, mime_kind_type(kind)});
  if (!ran) return std::unexpected(std::move(ran.error()));
  return {};
}

bool should_ask_to_make_default(bool ask, std::uint64_t snooze_until, std::int64_t now) {
  if (!ask) return false;
  // In wider arithmetic: the snooze time comes from the settings file.
  const __int128 until = snooze_until;
  return now >= until || until - now > kSnoozeSpan;
}

bool is_recordable_desktop_id(std::string_view id) {
  constexpr std::string_view kSuffix = ".desktop";
  if (!id.ends_with(kSuffix) || id.size() == kSuffix.size()) return false;
  for (char c : id.substr(0, id.size() - kSuffix.size()))
    if (!g_ascii_isalnum(c) && c != '_' && c != '.' && c != '@' && c != '+' && c != '-') return false;
  return true;
}

PreviousDefaults read_previous_defaults(const std::filesystem::path& record) {
  PreviousDefaults previous;
  auto opened = open_private_file(record, {});
  if (!opened) return previous;
  auto text = read_private_file(std::move(*opened), record, kRecordLimit);
  if (!text) return previous;
  const nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return previous;
  for (const auto& [type, value] : parsed.items()) {
    std::optional<MimeKind> kind = kind_of_type(type);
    if (!kind || !value.is_string()) continue;
    const std::string id = value.get<std::string>();
    if (id.empty()) previous[*kind] = std::nullopt;
    else if (is_recordable_desktop_id(id)) previous[*kind] = id;
  }
  return previous;
}

DefaultResult<void> write_previous_defaults(const PreviousDefaults& previous, const std::filesystem::path& record) {
  if (record.has_parent_path())
    if (auto made = ensure_private_folder(record.parent_path()); !made) return std::unexpected(record_error(made.error()));
  nlohmann::json object = nlohmann::json::object();  // sorted keys
  for (const auto& [kind, id] : previous) object[std::string(mime_kind_type(kind))] = id.value_or("");
  if (auto written = write_data_file_atomically(record, ".defaults-", object.dump()); !written)
    return std::unexpected(record_error(written.error()));
  return {};
}

namespace {

bool all_ours(const DefaultHandlers& handlers, std::initializer_list<MimeKind> kinds) {
  for (MimeKind kind : kinds)
    if (auto found = handlers.find(kind); found == handlers.end() || found->second != kOwnDesktopId) return false;
  return true;
}

}  // namespace

bool is_default_explorer(const DefaultHandlers& handlers) {
  return all_ours(handlers, {MimeKind::Directory, MimeKind::SmbScheme});
}

bool zip_is_default(const DefaultHandlers& handlers) {
  return all_ours(handlers, {MimeKind::Zip, MimeKind::XZip, MimeKind::XZipCompressed});
}

std::string handler_name(const HandlerFacts& facts, MimeKind kind) {
  auto found = facts.handlers.find(kind);
  if (found == facts.handlers.end() || found->second.empty()) return translate("Not set");
  const std::string& id = found->second;
  if (id == kOwnDesktopId) return translate("Tidewell");
  if (auto name = facts.app_names.find(id); name != facts.app_names.end() && !name->second.empty()) return name->second;
  return id;
}

std::string zip_line(const HandlerFacts& facts) {
  if (zip_is_default(facts.handlers)) return translate("ZIP opening: Tidewell. This is separate from folder defaults.");
  if (auto zip = facts.handlers.find(MimeKind::Zip); zip != facts.handlers.end() && !zip->second.empty()) {
    const std::string handler = handler_name(facts, MimeKind::Zip);
    return translate_format("ZIP opening uses {handler}. Opening a download is not Show in folder.",
                            {{"handler", handler}});
  }
  return translate("ZIP opening uses the desktop choice. Opening a download is not Show in folder.");
}

std::string show_in_folder_line(const ShowInFolderState& state) {
  if (state.owned)
    return translate("Show in folder: Tidewell owns FileManager1. Browser portal routing is a separate check.");
  if (state.enabled) {
    const std::string owner = state.owner_name.empty() ? translate("the current file manager") : state.owner_name;
    return translate_format(
        "Show in folder: enabled, waiting for {owner}. Close other file managers or log out and back in.",
        {{"owner", owner}});
  }
  return translate("Show in folder: not enabled. Folder associations alone do not control every browser route.");
}

DefaultResult<DefaultHandlers> DefaultApps::collect_status() const {
  DefaultHandlers handlers;
  for (MimeKind kind : kMimeKinds) {
    auto handler = query_default(mime_defaults, kind);
    if (!handler) return std::unexpected(std::move(handler.error()));
    handlers[kind] = std::move(*handler);
  }
  return handlers;
}

DefaultResult<IntegrationStatus> DefaultApps::integration_status() const {
  auto current = collect_status();
  if (!current) return std::unexpected(std::move(current.error()));
  IntegrationStatus status{std::move(*current)};
  for (const auto& [kind, handler] : read_previous_defaults(record)) {
    if (!handler) continue;
    status.can_restore = true;
    if (is_zip_kind(kind)) status.can_restore_zip = true;
  }
  return status;
}

DefaultResult<DefaultHandlers> DefaultApps::make_default(const std::vector<MimeKind>& kinds) const {
  auto before = collect_status();
  if (!before) return before;
  PreviousDefaults previous = read_previous_defaults(record);
  for (MimeKind kind : kinds) {
    auto found = before->find(kind);
    const std::string handler = found != before->end() ? found->second : std::string();
    // Already ours: the handler recorded at the first take-over stays.
    if (handler == kOwnDesktopId) continue;
    if (handler.empty()) {
      previous[kind] = std::nullopt;
      continue;
    }
    if (!is_recordable_desktop_id(handler)) return std::unexpected(error_of(Kind::UnsafeHandler));
    previous[kind] = handler;
  }
  if (auto written = write_previous_defaults(previous, record); !written) return std::unexpected(written.error());
  for (MimeKind kind : kinds)
    if (auto set = set_default(mime_defaults, kOwnDesktopId, kind); !set) return std::unexpected(set.error());
  auto after = collect_status();
  if (!after) return after;
  for (MimeKind kind : kinds)
    if (auto found = after->find(kind); found == after->end() || found->second != kOwnDesktopId)
      return std::unexpected(error_of(Kind::NotConfirmed));
  return after;
}

DefaultResult<DefaultHandlers> DefaultApps::restore_previous(bool zip_only) const {
  PreviousDefaults previous = read_previous_defaults(record);
  if (zip_only) std::erase_if(previous, [](const auto& entry) { return !is_zip_kind(entry.first); });
  if (std::ranges::none_of(previous, [](const auto& entry) { return entry.second.has_value(); }))
    return std::unexpected(error_of(Kind::NoPrevious));
  for (const auto& [kind, id] : previous) {
    if (!id) continue;
    auto current = query_default(mime_defaults, kind);
    if (!current) return std::unexpected(std::move(current.error()));
    // A handler the user chose meanwhile is theirs.
    if (*current != kOwnDesktopId) continue;
    if (auto set = set_default(mime_defaults, *id, kind); !set) return std::unexpected(set.error());
  }
  return collect_status();
}

}  // namespace tw
