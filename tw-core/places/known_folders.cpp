/*
 * Works out where the user's standard folders are by reading user-dirs.dirs and filling the gaps
 * with fixed names under home. FolderLocations::create picks the two paths and read_paths hands
 * them to parse_user_dirs, which loads the file whole, splits it and gives each trimmed line to
 * parse_line for a kind and an absolute path, or nothing. with_standard_defaults then completes
 * the map, so a caller of read_paths can look up any of the eight kinds. The key, name and title
 * tables are indexed by the enum's value. templates_folder_task does the same read on a worker
 * thread and delivers one path.
 */
#include "tw-core/places/known_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tw-core/base/handoff.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Indexed by StandardFolderKind, as are the two tables below: position 1 is Download in all three.
// Reordering the enum or one table alone would pair a key with the wrong folder. None has the
// value 8, one past the end, so the lookups through at() throw std::out_of_range for it.
constexpr std::array<std::string_view, kStandardFolderCount> kKeys = {
    "DESKTOP", "DOWNLOAD", "DOCUMENTS", "PICTURES", "MUSIC", "VIDEOS", "TEMPLATES", "PUBLICSHARE"};
constexpr std::array<std::string_view, kStandardFolderCount> kDefaultNames = {
    "Desktop", "Downloads", "Documents", "Pictures", "Music", "Videos", "Templates", "Public"};
constexpr std::array<const char*, kStandardFolderCount> kTitles = {
    "Desktop", "Downloads", "Documents", "Pictures", "Music", "Videos", "Templates", "Public"};

// Covers more than the newline, including the Unicode separators U+2028 and U+2029. A CR LF pair
// counts as two breaks, which yields an extra empty line that parse_line rejects.
bool is_line_break(gunichar c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

bool is_space(gunichar c) {
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return true;
  if (c < 0x80) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Byte offset after leading white space (the text is valid UTF-8).
std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const char* p = text.data() + at;
    if (!is_space(g_utf8_get_char(p))) break;
    at = static_cast<std::size_t>(g_utf8_next_char(p) - text.data());
  }
  return at;
}

// Needs valid UTF-8, since it steps back from the end by whole characters.
std::string_view trim(std::string_view line) {
  line.remove_prefix(skip_space(line, 0));
  while (!line.empty()) {
    const char* end = line.data() + line.size();
    const char* last = g_utf8_find_prev_char(line.data(), end);
    if (last == nullptr || !is_space(g_utf8_get_char(last))) break;
    line.remove_suffix(static_cast<std::size_t>(end - last));
  }
  return line;
}

// The views point into text, which must outlive them. The last piece is added even when empty, so
// a final line without a break is not lost.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0, at = 0;
  while (at < text.size()) {
    const char* p = text.data() + at;
    const std::size_t next = static_cast<std::size_t>(g_utf8_next_char(p) - text.data());
    if (is_line_break(g_utf8_get_char(p))) {
      lines.push_back(text.substr(start, at - start));
      start = next;
    }
    at = next;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Replaces the variable at the start of the value, and there only when it is the whole value or a
// slash follows. With home /home/u, $HOME/Music becomes /home/u/Music, while $HOMEX/Music stays as
// it is and parse_line drops it for not starting with a slash.
std::string substitute_home(std::string_view raw, const std::string& home) {
  for (std::string_view name : {std::string_view("$HOME"), std::string_view("${HOME}")}) {
    if (raw == name || (raw.starts_with(name) && raw.size() > name.size() && raw[name.size()] == '/'))
      return home + std::string(raw.substr(name.size()));
  }
  return std::string(raw);
}

// Undoes backslash escapes of the quote, dollar, backtick and backslash. A backslash before
// another character is kept, and that character is then checked in the next round like any other.
// Control characters reject the whole value.
std::optional<std::string> resolve_escapes(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c < 0x20) return std::nullopt;
    if (c == '\\' && i + 1 < value.size()) {
      const char next = value[i + 1];
      if (next == '"' || next == '$' || next == '`' || next == '\\') {
        out += next;
        ++i;
        continue;
      }
      out += '\\';
      continue;
    }
    // An escaped dollar or backtick was consumed above, so one seen here is bare. $HOME must be
    // substituted before this runs, or its dollar sign would reject the value.
    if (c == '$' || c == '`') return std::nullopt;
    out += static_cast<char>(c);
  }
  if (out.find('\x7f') != std::string::npos) return std::nullopt;
  return out;
}

// Purely textual, so symbolic links are not followed and the path need not exist. /a/./b/../c/
// becomes /a/c, and a .. at the root is dropped. Exactly two leading slashes are kept, as POSIX
// allows them a meaning of their own: //a stays //a, but ///a becomes /a.
std::string normalise(std::string_view path) {
  const bool two = path.starts_with("//") && !path.starts_with("///");
  std::vector<std::string_view> kept;
  std::size_t at = 0;
  // at may equal the size: that last round sees an empty part, and moving one past the end then
  // stops the loop.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(at, slash - at);
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    at = slash + 1;
  }
  std::string out = two ? "/" : "";
  if (kept.empty()) return out + "/";
  for (const auto& part : kept) {
    out += '/';
    out += part;
  }
  return out;
}

// One line's kind and path, or none when the line does not count.
std::optional<std::pair<StandardFolderKind, std::string>> parse_line(std::string_view line, const std::string& home) {
  if (!line.starts_with("XDG_")) return std::nullopt;
  std::size_t at = 4;
  while (at < line.size() && line[at] >= 'A' && line[at] <= 'Z') ++at;
  // NAME is greedy over capitals, so "_DIR" must follow it directly.
  if (at == 4 || line.substr(at, 4) != "_DIR") return std::nullopt;
  // at stands on the underscore of _DIR. For XDG_MUSIC_DIR it is 9, so the name is the five
  // characters from position 4, and adding 4 skips the suffix.
  const std::string_view name = line.substr(4, at - 4);
  at = skip_space(line, at + 4);
  if (at >= line.size() || line[at] != '=') return std::nullopt;
  at = skip_space(line, at + 1);
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  const std::size_t value_start = ++at;
  while (at < line.size() && line[at] != '"') {
    if (line[at] == '\\') {
      if (at + 1 >= line.size()) return std::nullopt;
      // Steps over the escaped character whole, so an escaped quote does not end the value and a
      // multi-byte character is not cut.
      at = static_cast<std::size_t>(g_utf8_next_char(line.data() + at + 1) - line.data());
      continue;
    }
    ++at;
  }
  if (at >= line.size()) return std::nullopt;
  const std::string_view raw = line.substr(value_start, at - value_start);
  const std::size_t rest = skip_space(line, at + 1);
  // After the closing quote, only white space or a # comment may follow; anything else voids the
  // line.
  if (rest < line.size() && line[rest] != '#') return std::nullopt;
  const auto kind = standard_folder_of_key(name);
  if (!kind) return std::nullopt;
  const std::string substituted = substitute_home(raw, home);
  if (substituted.empty() || substituted.front() != '/') return std::nullopt;
  const auto resolved = resolve_escapes(substituted);
  if (!resolved) return std::nullopt;
  return std::pair{*kind, normalise(*resolved)};
}

}  // namespace

std::string UserDirsError::sentence() const {
  switch (kind) {
    case Kind::TooLarge: return translate("The user-dirs configuration is unexpectedly large.");
    case Kind::NotUtf8: return translate("The user-dirs configuration is not valid UTF-8 text.");
    case Kind::NotRegularFile: return translate("The user-dirs configuration is not a regular file.");
    // Leaves the switch for the formatted sentence below, the one that carries the system's text.
    case Kind::Io: break;
  }
  return translate_format("The user-dirs configuration could not be read: {error}.", {{"error", error}});
}

std::optional<StandardFolderKind> standard_folder_of_key(std::string_view name) {
  for (std::size_t i = 0; i < kKeys.size(); ++i)
    if (kKeys[i] == name) return static_cast<StandardFolderKind>(i);
  return std::nullopt;
}

std::string_view standard_folder_key(StandardFolderKind kind) { return kKeys.at(static_cast<std::size_t>(kind)); }

std::string_view standard_folder_default_name(StandardFolderKind kind) {
  return kDefaultNames.at(static_cast<std::size_t>(kind));
}

std::string standard_folder_title(StandardFolderKind kind) { return translate(kTitles.at(static_cast<std::size_t>(kind))); }

std::string_view standard_folder_english_title(StandardFolderKind kind) {
  return kTitles.at(static_cast<std::size_t>(kind));
}

std::expected<StandardFolderPaths, UserDirsError> parse_user_dirs(const std::filesystem::path& file,
                                                                  const std::filesystem::path& home) {
  using Kind = UserDirsError::Kind;
  // Non-blocking, so a FIFO in its place does not hang the caller.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // An absent file counts as naming no folders; other open failures are reported as Io.
    if (errno == ENOENT) return StandardFolderPaths{};
    return std::unexpected(UserDirsError{Kind::Io, g_strerror(errno)});
  }
  // Closes the descriptor on every return below. The error text is built from errno before this
  // destructor runs, so close cannot change it.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info{};
  // Asks the open descriptor, not the path, so type and size belong to the very file that is read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return std::unexpected(UserDirsError{Kind::Io, g_strerror(errno)});
  if (!S_ISREG(info.st_mode)) return std::unexpected(UserDirsError{Kind::NotRegularFile, {}});
  if (static_cast<std::uint64_t>(info.st_size) > kUserDirsLimit) return std::unexpected(UserDirsError{Kind::TooLarge, {}});
  // The one byte beyond the limit reveals a file that grew after the size check: 131072 bytes are
  // accepted, while a filled count of 131073 means too large.
  std::string text(kUserDirsLimit + 1, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(UserDirsError{Kind::Io, g_strerror(errno)});
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kUserDirsLimit) return std::unexpected(UserDirsError{Kind::TooLarge, {}});
  text.resize(filled);
  // Given a length, GLib also rejects NUL bytes. The character stepping in split_lines, trim and
  // parse_line relies on this check.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::unexpected(UserDirsError{Kind::NotUtf8, {}});
  StandardFolderPaths paths;
  const std::string home_text = home.string();
  // When several valid lines name one folder, the last wins; an invalid later line leaves the
  // earlier path in place.
  for (std::string_view line : split_lines(text))
    if (auto entry = parse_line(trim(line), home_text)) paths[entry->first] = entry->second;
  return paths;
}

StandardFolderPaths with_standard_defaults(const std::filesystem::path& home, const StandardFolderPaths& parsed) {
  StandardFolderPaths all;
  for (std::size_t i = 0; i < kStandardFolderCount; ++i) {
    const auto kind = static_cast<StandardFolderKind>(i);
    auto found = parsed.find(kind);
    all[kind] = found != parsed.end() ? found->second : home / kDefaultNames[i];
  }
  return all;
}

FolderLocations FolderLocations::create() {
  return {g_get_home_dir(), std::filesystem::path(g_get_user_config_dir()) / "user-dirs.dirs"};
}

StandardFolderPaths FolderLocations::read_paths() const {
  auto parsed = parse_user_dirs(user_dirs_file, home);
  if (!parsed) {
    g_log("tidewell", G_LOG_LEVEL_WARNING, "%s: %s Using the default standard folders.", user_dirs_file.c_str(),
          parsed.error().sentence().c_str());
    return with_standard_defaults(home, {});
  }
  return with_standard_defaults(home, *parsed);
}

// The heap copy of done travels as callback data and is deleted after the call. The path is made
// in the worker, passes to the task and becomes the callback's own through
// g_task_propagate_pointer; a null result is delivered as an empty path.
void templates_folder_task(std::function<void(std::filesystem::path)> done) {
  using Done = std::function<void(std::filesystem::path)>;
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
    auto* done = static_cast<Done*>(data);
    auto* path = static_cast<std::filesystem::path*>(g_task_propagate_pointer(G_TASK(result), nullptr));
    (*done)(path != nullptr ? std::move(*path) : std::filesystem::path());
    delete path;
    delete done;
  }, new Done(std::move(done)));
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer, GCancellable*) {
    // The lookup finds Templates even without a usable file, because read_paths fills in every
    // kind.
    auto* path = new std::filesystem::path(FolderLocations::create().read_paths().at(StandardFolderKind::Templates));
    tw::task_return_pointer(t, path, +[](gpointer p) { delete static_cast<std::filesystem::path*>(p); });
  });
  g_object_unref(task);
}

}  // namespace tw
