// Named tab sessions in tab-sessions.json beside settings.json: the tolerant reader, the bounded
// writer and the four changes, each a complete read-change-write of the file. Every call blocks;
// the tab sessions service runs them on a worker, one at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-core/session/tab/tab_record.hpp"

namespace tw {

inline constexpr std::size_t kNamedSessionLimit = 50;
inline constexpr std::size_t kSessionNameLimit = 100;
inline constexpr std::size_t kSessionIdLimit = 64;
inline constexpr std::size_t kNamedSessionsFileLimit = 4194304;
inline constexpr const char* kNamedSessionsFile = "tab-sessions.json";
// What a change that drops entries the reader skipped keeps of the file it replaced.
inline constexpr const char* kNamedSessionsBackup = "tab-sessions.json.bak";

struct NamedSession {
  std::string id;
  std::string name;
  WindowSession session;
  std::uint64_t saved_at = 0;

  [[nodiscard]] nlohmann::json to_json() const;
};

struct NamedSessionError {
  enum class Kind : std::uint8_t {
    Storage,
    EmptyName,
    InvalidName,
    DuplicateName,
    TooMany,
    TooLarge,
    NotFound,
    CannotEncode,
    Unreadable,
  };
  Kind kind = Kind::Storage;
  std::string storage_text;  // the private-file error's own text, for Storage

  [[nodiscard]] std::string message() const;
  friend bool operator==(const NamedSessionError& a, const NamedSessionError& b) { return a.kind == b.kind; }
};

using NamedSessions = std::vector<NamedSession>;
template <typename T>
using NamedResult = std::expected<T, NamedSessionError>;

NamedResult<NamedSessions> load_named_sessions(const std::filesystem::path& folder);
NamedResult<void> save_named_sessions(const std::filesystem::path& folder, const NamedSessions& sessions);
NamedResult<NamedSessions> add_named_session(const std::filesystem::path& folder, std::string_view name,
                                             const WindowSession& session, std::uint64_t saved_at);
NamedResult<NamedSessions> update_named_session(const std::filesystem::path& folder, std::string_view id,
                                                const WindowSession& session, std::uint64_t saved_at);
NamedResult<NamedSessions> rename_named_session(const std::filesystem::path& folder, std::string_view id,
                                                std::string_view name);
NamedResult<NamedSessions> delete_named_session(const std::filesystem::path& folder, std::string_view id);

// The trimmed name, or EmptyName / InvalidName.
NamedResult<std::string> validate_session_name(std::string_view text);
// Equal after the full Unicode lower-case mapping.
bool session_names_equal(std::string_view a, std::string_view b);
// The session as it reads back from its file form; CannotEncode when nothing of it would.
NamedResult<WindowSession> normalise_session_for_saving(const WindowSession& session);
// The whole file text: compact, keys sorted, "version" 1.
std::string named_sessions_text(const NamedSessions& sessions);

}  // namespace tw
