// The program as the desktop's default file explorer: the handlers of folders, SMB links and ZIP
// archives read and set through xdg-mime, and the handlers it took over recorded in
// previous-defaults.json so that they can be given back.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/system_error/io_error.hpp"

namespace tw {

enum class MimeKind : std::uint8_t { Directory, SmbScheme, Zip, XZip, XZipCompressed };
inline constexpr std::array kMimeKinds{MimeKind::Directory, MimeKind::SmbScheme, MimeKind::Zip, MimeKind::XZip,
                                       MimeKind::XZipCompressed};
inline constexpr std::array kFolderKinds{MimeKind::Directory, MimeKind::SmbScheme};
[[nodiscard]] std::string_view mime_kind_type(MimeKind kind);
[[nodiscard]] bool is_zip_kind(MimeKind kind);

inline constexpr std::string_view kOwnDesktopId = "io.orvalend.Development.desktop";

struct DefaultExplorerError {
  enum class Kind : std::uint8_t {
    ToolMissing,
    Rejected,
    TimedOut,
    ToolFailed,
    UnsafeHandler,
    NotConfirmed,
    NoPrevious,
    RecordFailed,
  };
  Kind kind = Kind::ToolFailed;
  IoError io;                  // ToolFailed, RecordFailed
  std::filesystem::path path;  // RecordFailed

  [[nodiscard]] std::string message() const;
};

template <typename T>
using DefaultResult = std::expected<T, DefaultExplorerError>;

// The association back end: xdg-mime on the host, through flatpak-spawn when sandboxed.
struct XdgMime {
  bool in_flatpak = false;
};
// The type's handler, empty when it has none. Blocks up to 8 s.
[[nodiscard]] DefaultResult<std::string> query_default(const XdgMime& mime, MimeKind kind);
[[nodiscard]] DefaultResult<void> set_default(const XdgMime& mime, std::string_view desktop_id, MimeKind kind);

// Whether the program may ask to become the default explorer now. A snooze more than 14 days
// ahead comes from a clock that went back and does not count.
[[nodiscard]] bool should_ask_to_make_default(bool ask, std::uint64_t snooze_until, std::int64_t now);

// The record's name in the settings folder.
inline constexpr std::string_view kPreviousDefaultsFile = "previous-defaults.json";
// The handler each kind had when it was taken over; none: it had no handler.
using PreviousDefaults = std::map<MimeKind, std::optional<std::string>>;
[[nodiscard]] bool is_recordable_desktop_id(std::string_view id);
// Empty when the record is missing, unsafe to read or damaged.
[[nodiscard]] PreviousDefaults read_previous_defaults(const std::filesystem::path& record);
[[nodiscard]] DefaultResult<void> write_previous_defaults(const PreviousDefaults& previous,
                                                         const std::filesystem::path& record);

// The current handler of each kind, as the Default apps settings show it.
using DefaultHandlers = std::map<MimeKind, std::string>;

// The desktop's handler of each kind, and whether a take-over recorded anything to give back:
// a handler of any kind, and one of the ZIP kinds (ZIP opening).
struct IntegrationStatus {
  DefaultHandlers current;
  bool can_restore_zip = false;
  bool can_restore = false;
};

// What the Default apps settings say about the handlers.
struct HandlerFacts {
  DefaultHandlers handlers;
  std::map<std::string, std::string> app_names;  // desktop id to display name
};
[[nodiscard]] bool is_default_explorer(const DefaultHandlers& handlers);
[[nodiscard]] bool zip_is_default(const DefaultHandlers& handlers);
[[nodiscard]] std::string handler_name(const HandlerFacts& facts, MimeKind kind);
[[nodiscard]] std::string zip_line(const HandlerFacts& facts);

struct ShowInFolderState {
  std::string owner_name;  // of whoever owns org.freedesktop.FileManager1, possibly empty
  bool enabled = false;    // the registration is installed
  bool owned = false;      // this program holds the name
};
[[nodiscard]] std::string show_in_folder_line(const ShowInFolderState& state);

struct DefaultApps {
  std::filesystem::path record;  // previous-defaults.json in the settings folder
  XdgMime mime_defaults;

  [[nodiscard]] DefaultResult<DefaultHandlers> collect_status() const;
  // The handlers with what the record can give back; a missing or unreadable record gives
  // nothing. The first failed query is the result. Blocks up to 8 s a kind.
  [[nodiscard]] DefaultResult<IntegrationStatus> integration_status() const;
  // Records the kinds' handlers, then takes them over. Blocks: run it on a worker.
  [[nodiscard]] DefaultResult<DefaultHandlers> make_default(const std::vector<MimeKind>& kinds) const;
  // Gives recorded handlers back where the program still handles the kind.
  [[nodiscard]] DefaultResult<DefaultHandlers> restore_previous(bool zip_only) const;
};

}  // namespace tw
