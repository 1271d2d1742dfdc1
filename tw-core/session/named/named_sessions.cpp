/*
 * Keeps the user's named tab sessions in one JSON file, and adds, updates, renames or deletes an
 * entry by rewriting that file whole. The four changes share change_file, which reads the list,
 * lets a small edit function alter it or refuse, backs up the old text if entries had to be left
 * out, and writes the result. No list is cached between calls; each change returns the list as
 * written. There is no lock here, so callers must not let two changes overlap, or the later write
 * would undo the earlier one.
 */
#include "tw-core/session/named/named_sessions.hpp"

#include <glib.h>

#include <algorithm>
#include <cerrno>

#include "tw-core/session/saved/saved_session.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

NamedSessionError error_of(NamedSessionError::Kind kind) { return NamedSessionError{kind, {}}; }
NamedSessionError storage_error(const PrivateStorageError& error) {
  return NamedSessionError{NamedSessionError::Kind::Storage, error.message()};
}

// A missing file has to be told apart from other storage errors: the first means an empty list,
// the others must stop a change before it writes.
bool not_found(const PrivateStorageError& error) {
  const auto* system = std::get_if<PrivateStorageError::System>(&error.value);
  return system != nullptr && system->error.kind == IoErrorKind::NotFound;
}

// The id from random_id, hexadecimal digits and hyphens, fits this character set. The limit counts
// bytes, which are characters here.
bool valid_id(const json& value) {
  if (!value.is_string()) return false;
  const std::string& id = value.get_ref<const std::string&>();
  if (id.empty() || id.size() > kSessionIdLimit) return false;
  return std::ranges::all_of(id, [](char c) { return g_ascii_isalnum(c) || c == '-'; });
}

// The parser stores a non-negative integer as unsigned; the second test accepts one held as
// signed. Negative numbers and fractions such as 1.5 give nothing.
std::optional<std::uint64_t> saved_at_of(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

struct ReadFile {
  NamedSessions sessions;
  std::string text;      // the bytes read, empty when there was no file
  bool skipped = false;  // an element was left out: the next write would lose it
};

// Faults come in two grades. If the file cannot be read, is not JSON or has no "sessions" array,
// the call fails, and change_file then leaves the file untouched. A bad element is merely left out
// and noted in `skipped`, so one damaged entry does not cost the user the rest.
NamedResult<ReadFile> read_file(const fs::path& folder) {
  const fs::path path = folder / kNamedSessionsFile;
  ReadFile out;
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) {
    if (not_found(file.error())) return out;
    return std::unexpected(storage_error(file.error()));
  }
  auto text = read_private_file(std::move(*file), path, kNamedSessionsFileLimit);
  if (!text) return std::unexpected(storage_error(text.error()));
  out.text = std::move(*text);
  // With exceptions turned off, a syntax error gives a discarded value, which the next line tests.
  const json root = json::parse(out.text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::unexpected(error_of(NamedSessionError::Kind::Unreadable));
  const auto list = root.find("sessions");
  if (list == root.end() || !list->is_array()) return std::unexpected(error_of(NamedSessionError::Kind::Unreadable));
  for (const json& element : *list) {
    // The limit counts accepted entries, not elements. Reaching it with elements still to come
    // means those are lost to the list, hence `skipped`.
    if (out.sessions.size() == kNamedSessionLimit) {
      out.skipped = true;
      break;
    }
    // A local function lets each failed check leave with one return, and the single place below
    // then sets `skipped`.
    auto accepted = [&]() -> std::optional<NamedSession> {
      if (!element.is_object()) return std::nullopt;
      const auto id = element.find("id");
      if (id == element.end() || !valid_id(*id)) return std::nullopt;
      const auto name = element.find("name");
      if (name == element.end() || !name->is_string()) return std::nullopt;
      auto trimmed = validate_session_name(name->get_ref<const std::string&>());
      if (!trimmed) return std::nullopt;
      const auto saved_at = element.find("savedAt");
      if (saved_at == element.end()) return std::nullopt;
      const auto when = saved_at_of(*saved_at);
      if (!when) return std::nullopt;
      const auto session = element.find("session");
      if (session == element.end()) return std::nullopt;
      auto window = WindowSession::from_json(*session);
      if (!window) return std::nullopt;
      // The first of two entries with the same id or name wins. Later code relies on this:
      // index_of stops at the first match, and names are meant to tell entries apart.
      for (const NamedSession& kept : out.sessions)
        if (kept.id == id->get_ref<const std::string&>() || session_names_equal(kept.name, *trimmed)) return std::nullopt;
      // The trimmed name is kept, so surrounding white space in the file disappears at the next
      // write without counting as a skipped entry.
      return NamedSession{id->get<std::string>(), std::move(*trimmed), std::move(*window), *when};
    }();
    if (accepted) {
      out.sessions.push_back(std::move(*accepted));
    } else {
      out.skipped = true;
    }
  }
  return out;
}

NamedResult<void> write_text(const fs::path& folder, const std::string& text) {
  // Tested before the folder is made, so a refused list leaves no trace on disk. read_file applies
  // the same limit, so a larger file could not be loaded again.
  if (text.size() > kNamedSessionsFileLimit) return std::unexpected(error_of(NamedSessionError::Kind::TooLarge));
  if (auto made = ensure_private_folder(folder); !made) return std::unexpected(storage_error(made.error()));
  if (auto written = write_data_file_atomically(folder / kNamedSessionsFile, ".tab-sessions.json.", text); !written)
    return std::unexpected(storage_error(written.error()));
  return {};
}

// Writes the list; when it is too large, halves the histories of the entry at `shrink` (only
// that one) while that still changes something.
NamedResult<void> write_shrinking(const fs::path& folder, NamedSessions& sessions, std::optional<std::size_t> shrink) {
  // Each pass serialises the whole list afresh, since the limit applies to the file and not to one
  // entry. The loop ends when the text fits or shrink_histories finds nothing more to cut. Without
  // a `shrink` entry an oversized text goes straight to write_text, which answers TooLarge.
  while (true) {
    const std::string text = named_sessions_text(sessions);
    if (text.size() <= kNamedSessionsFileLimit || !shrink) return write_text(folder, text);
    json window = sessions[*shrink].session.to_json();
    if (!shrink_histories(window)) return std::unexpected(error_of(NamedSessionError::Kind::TooLarge));
    auto shrunk = WindowSession::from_json(window);
    if (!shrunk) return std::unexpected(error_of(NamedSessionError::Kind::TooLarge));
    // This alters the caller's list, so change_file returns the shortened session that was really
    // written.
    sessions[*shrink].session = std::move(*shrunk);
  }
}

// One read-change-write; the callers run them one at a time. `edit` changes the list as read and names the entry
// that may be shortened to fit, or fails. Entries the reader left out are kept in the backup
// before the file that held them is replaced.
template <typename Edit>
NamedResult<NamedSessions> change_file(const fs::path& folder, bool create_folder, Edit&& edit) {
  // Only adding asks for the folder. The other changes need an existing entry, and on an empty
  // list they end with NotFound before anything is written.
  if (create_folder) {
    if (auto made = ensure_private_folder(folder); !made) return std::unexpected(storage_error(made.error()));
  }
  auto read = read_file(folder);
  if (!read) return std::unexpected(read.error());
  NamedSessions sessions = std::move(read->sessions);
  // A refused edit returns here, ahead of both the backup and the main file.
  NamedResult<std::optional<std::size_t>> shrink = edit(sessions);
  if (!shrink) return std::unexpected(shrink.error());
  // The backup must succeed before the main file is replaced, otherwise the skipped entries would
  // exist nowhere. It holds the text exactly as read, so it also keeps what `edit` has just
  // replaced or erased.
  if (read->skipped) {
    if (auto kept = write_data_file_atomically(folder / kNamedSessionsBackup, ".tab-sessions.json.bak.", read->text); !kept)
      return std::unexpected(storage_error(kept.error()));
  }
  if (auto written = write_shrinking(folder, sessions, *shrink); !written) return std::unexpected(written.error());
  return sessions;
}

// The position holds only until the list is changed, so each edit looks it up anew from the id.
std::optional<std::size_t> index_of(const NamedSessions& sessions, std::string_view id) {
  for (std::size_t i = 0; i < sessions.size(); ++i)
    if (sessions[i].id == id) return i;
  return std::nullopt;
}

// Draws again in the unlikely case that the id is taken, because a second entry with the same id
// would be dropped at the next read.
std::string random_id(const NamedSessions& sessions) {
  while (true) {
    GLibPtr<char> uuid{g_uuid_string_random()};
    std::string id = uuid.get();
    if (!index_of(sessions, id)) return id;
  }
}

}  // namespace

// read_file looks up these same four keys. Changing one here alone would make it skip each entry
// written afterwards.
json NamedSession::to_json() const {
  return {{"id", id}, {"name", name}, {"savedAt", saved_at}, {"session", session.to_json()}};
}

// Storage errors carry their own text; the other kinds are translated here. The numbers 100 and 50
// are part of the translated sentences, so a change to kSessionNameLimit or kNamedSessionLimit
// does not reach them.
std::string NamedSessionError::message() const {
  switch (kind) {
    case Kind::Storage: return storage_text;
    case Kind::EmptyName: return translate("Type a name for the session.");
    case Kind::InvalidName:
      return translate("A session name must be at most 100 characters and contain no control characters.");
    case Kind::DuplicateName: return translate("A session with this name already exists. Choose another name.");
    case Kind::TooMany: return translate("You can save up to 50 sessions. Delete one to save another.");
    case Kind::TooLarge: return translate("The saved sessions are too large. Delete one to save another.");
    case Kind::NotFound: return translate("This session no longer exists.");
    case Kind::CannotEncode: return translate("These tabs cannot be saved as a session.");
    case Kind::Unreadable: return translate("The saved sessions could not be read.");
  }
  return storage_text;
}

// The encoding is checked first because the walk below steps by lead byte and could run past the
// end of broken text. The limit counts code points, not bytes, so "é" stored as two bytes counts
// once. Control characters are looked for after trimming, and the trimmed name is returned.
NamedResult<std::string> validate_session_name(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::unexpected(error_of(NamedSessionError::Kind::InvalidName));
  const std::string_view trimmed = trim_white_space(text);
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  if (begin == end) return std::unexpected(error_of(NamedSessionError::Kind::EmptyName));
  std::size_t characters = 0;
  for (const char* p = begin; p < end; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c < 0x20 || c == 0x7F) return std::unexpected(error_of(NamedSessionError::Kind::InvalidName));
    ++characters;
  }
  if (characters > kSessionNameLimit) return std::unexpected(error_of(NamedSessionError::Kind::InvalidName));
  return std::string(begin, end);
}

// Case is ignored for the comparison alone; the stored name keeps the user's spelling.
bool session_names_equal(std::string_view a, std::string_view b) {
  return location_detail::default_lower_case(a) == location_detail::default_lower_case(b);
}

// Called before a session enters the list, so that the next read_file does not skip the entry just
// saved.
NamedResult<WindowSession> normalise_session_for_saving(const WindowSession& session) {
  // The round trip drops selection entries and tabs the reader would refuse.
  auto decoded = WindowSession::from_json(session.to_json());
  if (!decoded) return std::unexpected(error_of(NamedSessionError::Kind::CannotEncode));
  return std::move(*decoded);
}

std::string named_sessions_text(const NamedSessions& sessions) {
  json list = json::array();
  for (const NamedSession& session : sessions) list.push_back(session.to_json());
  const json root = {{"sessions", std::move(list)}, {"version", 1}};
  // Compact output without indentation. The replace handler turns invalid UTF-8 into U+FFFD, where
  // the default would throw. write_shrinking measures this same text, so what it counts is what
  // gets written.
  return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Loading never writes, so entries that were left out stay in the file until a change replaces it.
NamedResult<NamedSessions> load_named_sessions(const fs::path& folder) {
  auto read = read_file(folder);
  if (!read) return std::unexpected(read.error());
  return std::move(read->sessions);
}

// Writes the list as given: unlike change_file it does not read the old file, make a backup or
// shorten histories, so an oversized list fails with TooLarge.
NamedResult<void> save_named_sessions(const fs::path& folder, const NamedSessions& sessions) {
  return write_text(folder, named_sessions_text(sessions));
}

// Name and tabs are checked before change_file runs, so bad input does not even create the folder.
NamedResult<NamedSessions> add_named_session(const fs::path& folder, std::string_view name, const WindowSession& session,
                                             std::uint64_t saved_at) {
  auto trimmed = validate_session_name(name);
  if (!trimmed) return std::unexpected(trimmed.error());
  auto prepared = normalise_session_for_saving(session);
  if (!prepared) return std::unexpected(prepared.error());
  return change_file(folder, true, [&](NamedSessions& sessions) -> NamedResult<std::optional<std::size_t>> {
    // Names are compared before the count, so a repeated name in a full list is reported as a
    // duplicate and not as too many.
    for (const NamedSession& kept : sessions)
      if (session_names_equal(kept.name, *trimmed)) return std::unexpected(error_of(NamedSessionError::Kind::DuplicateName));
    if (sessions.size() >= kNamedSessionLimit) return std::unexpected(error_of(NamedSessionError::Kind::TooMany));
    sessions.push_back(NamedSession{random_id(sessions), std::move(*trimmed), std::move(*prepared), saved_at});
    // Names the new entry, now last, as the one whose histories may be cut; older sessions are
    // never shortened to make room for it.
    return sessions.size() - 1;
  });
}

// The entry keeps its id, name and place in the list; the tabs and the time are replaced.
NamedResult<NamedSessions> update_named_session(const fs::path& folder, std::string_view id, const WindowSession& session,
                                                std::uint64_t saved_at) {
  auto prepared = normalise_session_for_saving(session);
  if (!prepared) return std::unexpected(prepared.error());
  return change_file(folder, false, [&](NamedSessions& sessions) -> NamedResult<std::optional<std::size_t>> {
    const auto index = index_of(sessions, id);
    if (!index) return std::unexpected(error_of(NamedSessionError::Kind::NotFound));
    sessions[*index].session = std::move(*prepared);
    sessions[*index].saved_at = saved_at;
    // Should the new tabs make the file too large, this entry's histories are the ones cut.
    return index;
  });
}

NamedResult<NamedSessions> rename_named_session(const fs::path& folder, std::string_view id, std::string_view name) {
  auto trimmed = validate_session_name(name);
  if (!trimmed) return std::unexpected(trimmed.error());
  return change_file(folder, false, [&](NamedSessions& sessions) -> NamedResult<std::optional<std::size_t>> {
    const auto index = index_of(sessions, id);
    if (!index) return std::unexpected(error_of(NamedSessionError::Kind::NotFound));
    // The entry itself is passed over, so changing only the case, "work" to "Work", is not a
    // duplicate.
    for (std::size_t i = 0; i < sessions.size(); ++i)
      if (i != *index && session_names_equal(sessions[i].name, *trimmed))
        return std::unexpected(error_of(NamedSessionError::Kind::DuplicateName));
    sessions[*index].name = std::move(*trimmed);
    // An empty position is a success that allows no shortening: if the longer name pushes the file
    // over its limit, the rename fails with TooLarge and no session loses history.
    return std::optional<std::size_t>{};
  });
}

NamedResult<NamedSessions> delete_named_session(const fs::path& folder, std::string_view id) {
  return change_file(folder, false, [&](NamedSessions& sessions) -> NamedResult<std::optional<std::size_t>> {
    const auto index = index_of(sessions, id);
    if (!index) return std::unexpected(error_of(NamedSessionError::Kind::NotFound));
    sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(*index));
    // The positions after the erased entry have moved, and nothing needs shortening, so no entry
    // is named.
    return std::optional<std::size_t>{};
  });
}

}  // namespace tw
