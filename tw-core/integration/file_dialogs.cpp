/*
 * Routes Open and Save dialogs to Tidewell by putting an entry into the desktop portal's settings
 * file, and takes that change back on request. The public operations near the end take one lock
 * and resolve the session's facts into their own copy of the registration; switching on then goes
 * through apply_file_dialogs, switching off through switch_off. A JSON record keeps the settings
 * text from before and after the change, so a restore can tell an untouched file from an edited
 * one. Separate switch files make GTK 3 and KDE apps use the portal, and are recognised by their
 * exact contents.
 */
#include "tw-core/integration/file_dialogs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>

#include "tw-core/i18n/plural.hpp"
#include "tw-core/integration/launch_shortcut.hpp"
#include "tw-core/integration/portal_service.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

// Matched word for word when an entry is removed, so after a change to this text the comment lines
// already in users' files would be left behind.
constexpr std::string_view kOwnComment = "# Open and Save dialogs: set by Tidewell (Settings > Default apps).";

// The views point into the caller's text, which must outlive them. A final newline adds no empty
// line: "a\n" gives one line, "a\n\n" gives "a" and "", and empty text gives none. A carriage
// return is dropped only in front of a newline, so text joined again has plain newlines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Joins the half-open range from..to with newlines between the lines and none at the end; callers
// add the last newline themselves. An empty range gives an empty string.
std::string join(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

// The error_code overload does not throw: a missing or unreachable path simply counts as not
// regular. Links are followed.
bool is_regular(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The key of an entry line, or none for a line without "=".
std::optional<std::string_view> key_of(std::string_view trimmed) {
  // Splits at the first "=", so a value may itself contain one. A commented entry keeps its "#" in
  // the key and thus does not match the plain key.
  std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return trim_white_space(trimmed.substr(0, equals));
}

}  // namespace

// The order of desktops is the order of preference, and a desktop's own file wins over the general
// one. With desktops "ubuntu" and "gnome", ubuntu-portals.conf is tried first, then
// gnome-portals.conf, then portals.conf.
std::optional<std::filesystem::path> find_portal_settings(const std::filesystem::path& folder,
                                                          const std::vector<std::string>& desktops) {
  for (const std::string& desktop : desktops)
    if (auto path = folder / (desktop + "-portals.conf"); is_regular(path)) return path;
  if (auto path = folder / "portals.conf"; is_regular(path)) return path;
  return std::nullopt;
}

// Folder order outranks desktop order: a plain portals.conf in an earlier folder wins over a
// desktop's own file in a later one.
std::optional<std::filesystem::path> find_system_portal_settings(
    const std::vector<std::filesystem::path>& system_folders, const std::vector<std::string>& desktops) {
  for (const std::filesystem::path& folder : system_folders)
    if (auto found = find_portal_settings(folder / "xdg-desktop-portal", desktops)) return found;
  return std::nullopt;
}

// Gives the file to edit, which may not exist yet. A custom folder is used as it is, while the
// configuration folder gets "xdg-desktop-portal" appended. An existing file is preferred, because
// creating a new one with a higher rank would hide its other settings.
std::filesystem::path portal_settings_path(const std::optional<std::filesystem::path>& custom_folder,
                                           const std::filesystem::path& config_folder,
                                           const std::vector<std::string>& desktops) {
  const std::filesystem::path folder = custom_folder ? *custom_folder : config_folder / "xdg-desktop-portal";
  if (auto found = find_portal_settings(folder, desktops)) return *found;
  return folder / (desktops.empty() ? std::string("portals.conf") : desktops.front() + "-portals.conf");
}

// Gives the value of the key inside [preferred], or none if it is not there. When the key occurs
// more than once, the last one wins, also across repeated [preferred] sections. An entry with
// nothing after "=" gives an empty string, which is not the same as none.
std::optional<std::string> preferred_value(std::string_view text, std::string_view key) {
  bool preferred = false;
  std::optional<std::string> value;
  for (std::string_view line : lines_of(text)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with('[')) {
      preferred = trimmed == "[preferred]";
      continue;
    }
    if (!preferred || trimmed.starts_with('#')) continue;
    if (key_of(trimmed) == key) value = std::string(trim_white_space(trimmed.substr(trimmed.find('=') + 1)));
  }
  return value;
}

// The value is a list separated by semicolons, and empty pieces are skipped: " ;gtk;kde" gives
// "gtk". An empty string means that no backend is named.
std::string first_backend(std::string_view value) {
  std::size_t start = 0;
  // Start may equal the size, for empty text or after a last semicolon; substr still accepts that,
  // and the next step goes past the size and ends the loop.
  while (start <= value.size()) {
    std::size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view piece = trim_white_space(value.substr(start, end - start));
    if (!piece.empty()) return std::string(piece);
    start = end + 1;
  }
  return {};
}

// Only the first backend in the list counts: for "gtk;x" the answer is true for "gtk" and false
// for "x". The "default" key is not consulted here.
bool names_backend(std::string_view text, std::string_view backend) {
  auto value = preferred_value(text, kFileChooserPortalKey);
  return value && first_backend(*value) == backend;
}

// Drops each entry with this key from the [preferred] sections and leaves the same key in other
// sections alone. A section header stays even if nothing is left under it.
std::string remove_preferred_entry(std::string_view text, std::string_view key) {
  std::vector<std::string_view> kept;
  bool preferred = false;
  for (std::string_view line : lines_of(text)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with('[')) {
      preferred = trimmed == "[preferred]";
      kept.push_back(line);
      continue;
    }
    if (preferred && key_of(trimmed) == key) {
      // The comment the program wrote above its entry goes with it.
      if (!kept.empty() && trim_white_space(kept.back()) == kOwnComment) kept.pop_back();
      continue;
    }
    kept.push_back(line);
  }
  std::string out = join(kept, 0, kept.size());
  // Joining loses the last newline, so it is put back if the text had one; text that becomes empty
  // stays empty.
  if (!text.empty() && text.ends_with('\n') && !out.empty()) out += '\n';
  return out;
}

// Removes the old entry first, so calling this again replaces the value and does not pile up
// duplicates. The result ends with a newline even if the input did not.
std::string set_preferred_entry(std::string_view text, std::string_view key, std::string_view value) {
  const std::string cleaned = remove_preferred_entry(text, key);
  const std::string block = std::string(kOwnComment) + "\n" + std::string(key) + "=" + std::string(value) + "\n";
  std::vector<std::string_view> lines = lines_of(cleaned);
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (trim_white_space(lines[at]) != "[preferred]") continue;
    // The entry goes at the end of the first [preferred] section but before its trailing blank
    // lines. From "[preferred]", "default=gtk", "", "[other]" the section end moves back from 3 to
    // 2, so the block follows "default=gtk" and the blank line still separates it from "[other]".
    std::size_t end = at + 1;
    while (end < lines.size() && !trim_white_space(lines[end]).starts_with('[')) ++end;
    while (end > at + 1 && trim_white_space(lines[end - 1]).empty()) --end;
    std::string out = join(lines, 0, end) + "\n" + block;
    if (end < lines.size()) out += join(lines, end, lines.size()) + "\n";
    return out;
  }
  // Trimmed at its end only, by whole characters of Unicode white space.
  const std::string_view trimmed = trim_white_space(cleaned);
  std::string out =
      trimmed.empty() ? std::string() : cleaned.substr(0, std::size_t(trimmed.data() - cleaned.data()) + trimmed.size());
  if (!out.empty()) out += "\n\n";
  return out + "[preferred]\n" + block;
}

// --- The switch-over ------------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kRecordLimit = 65'536;
constexpr std::string_view kTemporaryPrefix = ".orvalend-";
constexpr std::string_view kMadeByDefault = "Open and Save dialogs were enabled by Make Tidewell default.\n";

using Error = FileDialogError;
using Kind = FileDialogError::Kind;

// Every operation, from start to end: two never touch these files at once.
std::mutex& file_dialog_lock() {
  // Not recursive: code that runs under this lock must not call a public operation that takes it
  // again. It orders threads of this process only.
  static std::mutex lock;
  return lock;
}

// The number is an errno value. Callers whose cleanup could change errno save it first.
Error io_failure(const fs::path& path, int number) {
  return {Kind::Io, path.string(), system_error_text(IoError::from_errno(number))};
}

Error storage_failure(const fs::path& path, const PrivateStorageError& error) {
  // A system error is worded like the other I/O failures; the remaining kinds of storage error
  // bring their own message.
  if (const auto* system = std::get_if<PrivateStorageError::System>(&error.value))
    return {Kind::Io, path.string(), system_error_text(system->error)};
  return {Kind::Io, path.string(), error.message()};
}

// Creates missing parent folders, then replaces the file through the atomic writer, so the
// settings, the record and the switch files share one way of writing.
FileDialogResult<void> write_file(const fs::path& path, std::string_view bytes) {
  std::error_code made;
  fs::create_directories(path.parent_path(), made);
  if (made) return std::unexpected(io_failure(path, made.value()));
  if (auto written = write_data_file_atomically(path, kTemporaryPrefix, bytes); !written)
    return std::unexpected(storage_failure(path, written.error()));
  return {};
}

FileDialogResult<void> remove_file(const fs::path& path) {
  // A file that is already gone counts as removed, so an undo that stopped halfway can be run
  // again.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(io_failure(path, errno));
  return {};
}

// None when the file is missing.
FileDialogResult<std::optional<std::string>> read_text(const fs::path& path) {
  // O_NONBLOCK keeps the open from hanging if a FIFO without a writer stands at this path.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(io_failure(path, errno));
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved before the close, which may itself change errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(io_failure(path, error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Text that is not UTF-8 is refused here, since it may later be stored in the JSON record. An
  // empty file passes and gives an empty string, distinct from none for a missing file.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::unexpected(io_failure(path, EILSEQ));
  return std::optional<std::string>(std::move(text));
}

// Not following a link: none when nothing is there.
FileDialogResult<std::optional<struct stat>> own_metadata(const fs::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(io_failure(path, errno));
  }
  return std::optional<struct stat>(info);
}

bool is_regular_following(const fs::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool same_file(const fs::path& a, const fs::path& b) {
  // Comparing the names first lets paths that do not exist match, such as "/a/b/../c" and "/a/c";
  // canonical fails for a missing path. It is still needed for folders reached through links. If
  // either path cannot be resolved, they count as different.
  if (a.native() == b.native() || a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code failed_a, failed_b;
  const fs::path ca = fs::canonical(a, failed_a), cb = fs::canonical(b, failed_b);
  return !failed_a && !failed_b && ca == cb;
}

// Both kinds of installation are treated alike: nothing is switched on from them and the portal
// service is not asked for its folder.
bool unsupported_here(const FileDialogRegistration& r) { return r.sandboxed || r.from_image; }

// Replaces FromService with an answer, so that later steps of the same operation work with one
// folder. Fixed without a folder means the service names none and the usual places apply; Unknown
// keeps the reason for the error message.
void ask_portal_dir(FileDialogPaths& paths) {
  auto asked = portal_service_environment();
  if (asked)
    paths.portal_dir = {PortalDir::Kind::Fixed, *asked, {}};
  else
    paths.portal_dir = {PortalDir::Kind::Unknown, std::nullopt, asked.error()};
}

// Runs first in each public operation, under the lock. Facts the caller has already filled in are
// kept, and only open questions are asked.
void resolve_facts(FileDialogRegistration& r) {
  FileDialogPaths& paths = r.paths;
  if (paths.portal_dir.kind == PortalDir::Kind::FromService && !unsupported_here(r)) ask_portal_dir(paths);
  if (!paths.systemd_session) paths.systemd_session = graphical_session_active();
}

// The folder the portal reads its settings from instead of the usual ones, if any.
FileDialogResult<std::optional<fs::path>> portal_settings_folder(FileDialogPaths& paths) {
  // Covers registrations for which resolve_facts did not ask. An unknown folder is an error, not a
  // reason to fall back on the usual one, because the change could then land in a file the portal
  // does not read.
  if (paths.portal_dir.kind == PortalDir::Kind::FromService) ask_portal_dir(paths);
  if (paths.portal_dir.kind == PortalDir::Kind::Unknown)
    return std::unexpected(Error{Kind::PortalDirUnknown, {}, paths.portal_dir.reason});
  if (!paths.portal_dir.folder) return std::nullopt;
  const std::string& folder = *paths.portal_dir.folder;
  // A name that is set but empty fails here, unlike one that is not set, which returned none
  // above.
  if (folder.empty() || folder.front() != '/')
    return std::unexpected(Error{Kind::PortalDirUnusable, folder, "it is not an absolute path"});
  return std::optional<fs::path>(folder);
}

fs::path settings_file(const FileDialogPaths& paths, const std::optional<fs::path>& folder) {
  return portal_settings_path(folder, paths.config_home, paths.desktops);
}

// A link to the installed .portal file, made inside a custom portal folder. The target is kept so
// that the link is removed later only if it still points there.
struct PortalLink {
  fs::path path, target;
};

// What is needed to undo a switch. An empty previous means that the settings file did not exist
// and is to be deleted on restore; written is the exact text put into the file, and a file that
// differs from it has been edited since.
struct Record {
  fs::path file;
  std::optional<std::string> previous;
  std::string written;
  std::optional<PortalLink> link;
};

fs::path record_path(const FileDialogPaths& paths) { return paths.settings / "file-dialogs.json"; }
// Exists when the dialogs were switched on as part of making Tidewell the default;
// undo_file_dialogs_for_default acts only when it is there.
fs::path made_by_default_path(const FileDialogPaths& paths) { return paths.settings / "file-dialogs-by-make-default"; }

// JSON holds UTF-8 only: a path that is not cannot be recorded, and the switch is refused.
FileDialogResult<std::string> record_text(const Record& record) {
  // Checked up front because dump throws on text that is not valid UTF-8. The settings text was
  // already checked by read_text.
  for (const fs::path* path : {&record.file, record.link ? &record.link->path : nullptr,
                               record.link ? &record.link->target : nullptr}) {
    if (path != nullptr && !g_utf8_validate(path->c_str(), -1, nullptr))
      return std::unexpected(io_failure(*path, EILSEQ));
  }
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["file"] = record.file.string();
  // Null stands for "there was no file" and an empty string for "the file was empty"; restoring
  // deletes in the first case and writes an empty file in the second.
  object["previous"] = record.previous ? nlohmann::ordered_json(*record.previous) : nlohmann::ordered_json(nullptr);
  object["written"] = record.written;
  if (record.link) {
    nlohmann::ordered_json link = nlohmann::ordered_json::object();
    link["path"] = record.link->path.string();
    link["target"] = record.link->target.string();
    object["link"] = std::move(link);
  }
  return object.dump(2);
}

std::optional<Record> parse_record(std::string_view text) {
  // With exceptions off, broken JSON gives a discarded value, which is neither array nor object
  // and so ends as no record below.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  const nlohmann::json *file = nullptr, *previous = nullptr, *written = nullptr, *link = nullptr;
  // Two forms are accepted: an array of exactly four values in the order file, previous, written,
  // link, and the object that record_text writes.
  if (parsed.is_array() && parsed.size() == 4) {
    file = &parsed[0], previous = &parsed[1], written = &parsed[2], link = &parsed[3];
  } else if (parsed.is_object()) {
    auto find = [&](const char* key) -> const nlohmann::json* {
      auto found = parsed.find(key);
      return found == parsed.end() ? nullptr : &*found;
    };
    file = find("file"), previous = find("previous"), written = find("written"), link = find("link");
  } else {
    return std::nullopt;
  }
  // Without the file and the written text there is nothing to compare or restore. A missing
  // previous or link is treated like null, but one of the wrong type rejects the whole record.
  if (file == nullptr || !file->is_string() || written == nullptr || !written->is_string()) return std::nullopt;
  Record record{file->get<std::string>(), std::nullopt, written->get<std::string>(), std::nullopt};
  if (previous != nullptr && !previous->is_null()) {
    if (!previous->is_string()) return std::nullopt;
    record.previous = previous->get<std::string>();
  }
  if (link != nullptr && !link->is_null()) {
    // A link that is not an object gets end() for both iterators; the check below tests is_object
    // first, so neither is dereferenced then.
    auto path = link->is_object() ? link->find("path") : link->end();
    auto target = link->is_object() ? link->find("target") : link->end();
    if (!link->is_object() || path == link->end() || !path->is_string() || target == link->end() ||
        !target->is_string())
      return std::nullopt;
    record.link = PortalLink{path->get<std::string>(), target->get<std::string>()};
  }
  return record;
}

// A settings file name the portal reads: portals.conf or "<desktop>-portals.conf".
bool settings_file_name(const std::string& name) {
  if (name == "portals.conf") return true;
  constexpr std::string_view suffix = "-portals.conf";
  // The suffix alone is refused, as it has no desktop name in front.
  if (name.size() <= suffix.size() || !name.ends_with(suffix)) return false;
  // The name must survive portal_desktop_names, which allows ASCII letters, digits, "-" and "_".
  // The colon is checked separately because empty pieces are dropped there: "kde:" also gives
  // exactly one name.
  return portal_desktop_names(name.substr(0, name.size() - suffix.size()).c_str()).size() == 1 &&
         name.find(':') == std::string::npos;
}

// Read as a state file: the user's own regular file, no link, 64 KiB at most. A record naming a
// file that is not a portal settings file in the user's portal folders counts as absent, so a
// planted record cannot make the program rewrite or delete some other file.
FileDialogResult<std::optional<Record>> read_record(const FileDialogPaths& paths) {
  // No path through here returns an error: a record that cannot be opened, read or parsed is
  // reported as none. The portal folder should be resolved before the call, or a record for a file
  // in a custom folder is not accepted.
  const fs::path path = record_path(paths);
  auto opened = open_private_file(path, {});
  if (!opened) {
    if (const auto* system = std::get_if<PrivateStorageError::System>(&opened.error().value);
        system != nullptr && system->error.os_error == ENOENT)
      return std::nullopt;
    return std::optional<Record>();
  }
  auto text = read_private_file(std::move(*opened), path, kRecordLimit);
  if (!text) return std::optional<Record>();
  std::optional<Record> record = parse_record(*text);
  if (!record) return std::nullopt;
  const fs::path folder = record->file.parent_path();
  bool allowed = record->file.is_absolute() && settings_file_name(record->file.filename().string()) &&
                 (same_file(folder, paths.config_home / "xdg-desktop-portal") ||
                  (paths.portal_dir.folder && same_file(folder, *paths.portal_dir.folder)));
  // A link with another file name is dropped on its own; the settings text in the record stays
  // usable.
  if (record->link && record->link->path.filename() != "io.orvalend.Development.portal") record->link.reset();
  if (!allowed) return std::nullopt;
  return record;
}

// Tells whether a switch file may be written or removed: Absent may be created, Ours may be
// deleted, Foreign is left alone.
FileDialogResult<SwitchFileState> switch_file_state(const FileDialogPaths& paths, SwitchFile kind) {
  const fs::path path = switch_file_path(paths, kind);
  struct stat info{};
  // Uses lstat so that a link is seen as such and counts as foreign, whatever it points to.
  const bool have_metadata = ::lstat(path.c_str(), &info) == 0;
  if (have_metadata && S_ISLNK(info.st_mode)) return SwitchFileState::Foreign;
  auto text = read_text(path);
  if (text) {
    if (!*text) return SwitchFileState::Absent;
    // The whole content must match, so a file the user has edited by even one character becomes
    // foreign and is kept.
    return **text == switch_file_contents(kind) ? SwitchFileState::Ours : SwitchFileState::Foreign;
  }
  // Something is there but cannot be read as text, a folder for example. An error is returned only
  // if not even its presence could be established.
  if (have_metadata) return SwitchFileState::Foreign;
  return std::unexpected(text.error());
}

bool session_running(FileDialogPaths& paths) {
  // The answer is stored in the paths, so one operation asks at most once.
  if (!paths.systemd_session) paths.systemd_session = graphical_session_active();
  return *paths.systemd_session;
}

// Matches "KDE" in the environment too, since portal_desktop_names turns the names into lower
// case.
bool on_kde(const FileDialogPaths& paths) { return std::ranges::find(paths.desktops, "kde") != paths.desktops.end(); }

// EnvironmentD is not wanted in any session: that file is only removed by switch_off or replaced
// by migrate_gtk_environment_file.
std::vector<SwitchFile> wanted_switch_files(FileDialogPaths& paths) {
  std::vector<SwitchFile> wanted;
  if (session_running(paths)) wanted.push_back(SwitchFile::GtkMarker);
  if (on_kde(paths)) wanted.push_back(SwitchFile::PlasmaEnvironment);
  return wanted;
}

// For rollback, where the first error is the one to report and a failed cleanup must not replace
// it.
void remove_quietly(const std::vector<fs::path>& paths) {
  for (const fs::path& path : paths) (void)remove_file(path);
}

FileDialogResult<std::vector<fs::path>> write_switch_files(FileDialogPaths& paths) {
  // Holds only the files created by this call. The caller rolls back exactly these and does not
  // touch switch files from an earlier run.
  std::vector<fs::path> written;
  for (SwitchFile kind : wanted_switch_files(paths)) {
    auto state = switch_file_state(paths, kind);
    if (!state) {
      remove_quietly(written);
      return std::unexpected(state.error());
    }
    if (*state != SwitchFileState::Absent) continue;
    const fs::path path = switch_file_path(paths, kind);
    if (auto done = write_file(path, switch_file_contents(kind)); !done) {
      remove_quietly(written);
      return std::unexpected(done.error());
    }
    written.push_back(path);
  }
  return written;
}

bool switch_files_pending(FileDialogPaths& paths) {
  for (SwitchFile kind : wanted_switch_files(paths)) {
    auto state = switch_file_state(paths, kind);
    // A foreign file counts as pending as well, although write_switch_files will leave it alone.
    if (!state || *state != SwitchFileState::Ours) return true;
  }
  return false;
}

// Any doubt, such as an unknown folder or an unreadable file, counts as not in effect. With a
// custom folder the entry alone is not enough: the .portal file must be there as well.
bool entry_in_effect(FileDialogRegistration& r) {
  if (unsupported_here(r)) return false;
  auto folder = portal_settings_folder(r.paths);
  if (!folder) return false;
  auto text = read_text(settings_file(r.paths, *folder));
  if (!text || !*text || !names_backend(**text, r.portal_name)) return false;
  return !*folder || is_regular_following(**folder / (r.portal_name + ".portal"));
}

// Returns the link only if this call made it. None means a usable .portal file was already there,
// which must not be removed on rollback.
FileDialogResult<std::optional<PortalLink>> ensure_portal_link(const FileDialogRegistration& r, const fs::path& folder) {
  const fs::path link = folder / (r.portal_name + ".portal");
  // Looks at the entry itself, so a link whose target is gone is found and reported; symlink would
  // fail on it with EEXIST.
  auto there = own_metadata(link);
  if (!there) return std::unexpected(there.error());
  if (*there) {
    if (is_regular_following(link)) return std::nullopt;
    return std::unexpected(
        Error{Kind::PortalDirUnusable, folder.string(), link.string() + " is in the way and was not made by Tidewell"});
  }
  // The first system folder that holds the .portal file supplies the target, so the order of
  // system_dirs decides.
  for (const fs::path& dir : r.paths.system_dirs) {
    const fs::path target = dir / "xdg-desktop-portal" / "portals" / (r.portal_name + ".portal");
    if (!is_regular_following(target)) continue;
    if (::symlink(target.c_str(), link.c_str()) != 0) return std::unexpected(io_failure(link, errno));
    return std::optional<PortalLink>(PortalLink{link, target});
  }
  return std::unexpected(Error{Kind::PortalDirUnusable, folder.string(),
                               r.portal_name + ".portal is not installed in the system's data folders"});
}

FileDialogResult<void> remove_link_if_ours(const PortalLink& link) {
  std::error_code failed;
  const fs::path points_to = fs::read_symlink(link.path, failed);
  // A path that is missing or is not a link cannot be the one that was made, so there is nothing
  // to remove and that counts as success.
  if (failed) return {};
  if (points_to.native() != link.target.native() && points_to.lexically_normal() != link.target.lexically_normal())
    return {};
  return remove_file(link.path);
}

// Chooses between two ways back. If the file still holds exactly the recorded text, the earlier
// state returns in full. If it was edited since, only the file chooser entry is taken out, so the
// user's other edits survive. A file that is missing or names another backend first is left as it
// is.
FileDialogResult<DialogRestoreOutcome> restore_portal_settings(const FileDialogRegistration& r, const fs::path& file,
                                                         const std::optional<Record>& record) {
  auto there = own_metadata(file);
  if (!there) return std::unexpected(there.error());
  if (*there && S_ISLNK((*there)->st_mode)) return std::unexpected(Error{Kind::Symlink, file.string(), {}});
  auto text = read_text(file);
  if (!text) return std::unexpected(text.error());
  if (!*text) return DialogRestoreOutcome::NotInUse;
  if (record && record->written == **text) {
    // No earlier text means the switch created the file, so restoring deletes it and does not
    // leave an empty one.
    if (!record->previous) {
      if (auto removed = remove_file(file); !removed) return std::unexpected(removed.error());
    } else if (auto written = write_file(file, *record->previous); !written) {
      return std::unexpected(written.error());
    }
    return DialogRestoreOutcome::Restored;
  }
  if (names_backend(**text, r.portal_name)) {
    if (auto written = write_file(file, remove_preferred_entry(**text, kFileChooserPortalKey)); !written)
      return std::unexpected(written.error());
    return DialogRestoreOutcome::RemovedLine;
  }
  return DialogRestoreOutcome::NotInUse;
}

FileDialogResult<void> write_portal_settings(const FileDialogRegistration& r, const fs::path& file,
                                             const std::optional<fs::path>& folder,
                                             const std::optional<std::string>& current,
                                             const std::optional<Record>& record,
                                             const std::optional<PortalLink>& link) {
  std::string base;
  if (current) {
    base = *current;
  } else if (!folder) {
    // A settings file of the user's own takes the place of the system's, so its text is copied as
    // a start; otherwise the system's other preferences would stop applying. A custom folder
    // replaces the usual places altogether, and nothing is copied then.
    if (auto system = find_system_portal_settings(r.paths.system_dirs, r.paths.desktops))
      if (auto text = read_text(*system); text && *text) base = **text;
  }
  Record next{file, current, set_preferred_entry(base, kFileChooserPortalKey, r.portal_name), link};
  // When the file still holds text from an earlier switch, that text is not the user's original.
  // The older previous is carried on: if A became B and now becomes C, the record says A to C, and
  // restoring gives A.
  if (record && current && *current == record->written) next.previous = record->previous;
  // ensure_portal_link returns none for a link made by an earlier switch, so the recorded one is
  // carried over; otherwise it would not be removed on restore.
  if (!link && record) next.link = record->link;
  auto text = record_text(next);
  if (!text) return std::unexpected(text.error());
  // The record goes first. If the second write fails, the settings file is unchanged and the
  // record merely does not match it; in the other order a failure would leave a changed file with
  // no way back to its old text.
  if (auto saved = write_file(record_path(r.paths), *text); !saved) return saved;
  return write_file(file, next.written);
}

// Compares what is on disk with this process's environment, which was set at login. A file of ours
// without the variable therefore means that the change takes effect after the next login.
ToolkitState toolkit_state(bool applies, const FileDialogResult<SwitchFileState>& state, const char* variable) {
  if (!applies) return ToolkitState::NotApplicable;
  const char* value = g_getenv(variable);
  const bool set = value != nullptr && std::string_view(value) == "1";
  if (!state) return ToolkitState::Off;
  switch (*state) {
    case SwitchFileState::Ours: return set ? ToolkitState::Active : ToolkitState::AfterLogin;
    // With the variable set the toolkit uses the portal no matter who arranged it; if not, the
    // foreign file explains why nothing was written.
    case SwitchFileState::Foreign: return set ? ToolkitState::Active : ToolkitState::KeptForeign;
    case SwitchFileState::Absent: return ToolkitState::Off;
  }
  return ToolkitState::Off;
}

// Tells the caller what waits for the next login: 1 for GTK 3 apps, 2 for KDE apps, 3 for both and
// 0 for neither.
int outcome_bits(FileDialogPaths& paths) {
  const bool session = session_running(paths);
  int bits = 0;
  if (toolkit_state(session, switch_file_state(paths, SwitchFile::GtkMarker), "GTK_USE_PORTAL") ==
      ToolkitState::AfterLogin)
    bits |= 1;
  if (toolkit_state(on_kde(paths), switch_file_state(paths, SwitchFile::PlasmaEnvironment),
                    "PLASMA_INTEGRATION_USE_PORTAL") == ToolkitState::AfterLogin)
    bits |= 2;
  return bits;
}

// Checks what can be checked before writing, then creates the switch files, the link and finally
// the settings entry. If a later step fails, the switch files and the link made in this call are
// taken back.
FileDialogResult<void> apply_file_dialogs(FileDialogRegistration& r) {
  if (unsupported_here(r)) return std::unexpected(Error{Kind::Unavailable, {}, {}});
  auto folder = portal_settings_folder(r.paths);
  if (!folder) return std::unexpected(folder.error());
  // With the entry already working, the settings file and its record stay untouched and only
  // missing switch files are added.
  if (entry_in_effect(r)) {
    if (auto written = write_switch_files(r.paths); !written) return std::unexpected(written.error());
    return {};
  }
  if (*folder) {
    std::error_code made;
    fs::create_directories(**folder, made);
    if (made)
      return std::unexpected(Error{Kind::PortalDirUnusable, (*folder)->string(),
                                   system_error_text(IoError::from_errno(made.value()))});
  }
  const fs::path file = settings_file(r.paths, *folder);
  auto there = own_metadata(file);
  if (!there) return std::unexpected(there.error());
  // A link is refused, not followed or replaced: the file may be managed from another place, and
  // an atomic write would put a plain file where the link was.
  if (*there && S_ISLNK((*there)->st_mode)) return std::unexpected(Error{Kind::Symlink, file.string(), {}});
  auto current = read_text(file);
  if (!current) return std::unexpected(current.error());
  auto record = read_record(r.paths);
  if (!record) return std::unexpected(record.error());
  if (*record && !same_file((*record)->file, file)) {
    // The portal reads another file now: the earlier switch is undone first.
    if (auto restored = restore_portal_settings(r, (*record)->file, *record); !restored)
      return std::unexpected(restored.error());
    if ((*record)->link)
      if (auto unlinked = remove_link_if_ours(*(*record)->link); !unlinked) return unlinked;
    // Removed only after the old file and link are restored, so that a failure before this point
    // keeps the information for another attempt.
    if (auto removed = remove_file(record_path(r.paths)); !removed) return removed;
    // The new record must not inherit previous text or a link that belongs to the other file.
    record->reset();
  }
  auto written = write_switch_files(r.paths);
  if (!written) return std::unexpected(written.error());
  std::optional<PortalLink> link;
  if (*folder) {
    auto made = ensure_portal_link(r, **folder);
    if (!made) {
      remove_quietly(*written);
      return std::unexpected(made.error());
    }
    link = *made;
  }
  if (auto settings = write_portal_settings(r, file, *folder, *current, *record, link); !settings) {
    remove_quietly(*written);
    // The link is set only if ensure_portal_link created it in this call, so one that existed
    // before stays.
    if (link) (void)remove_link_if_ours(*link);
    return settings;
  }
  return {};
}

// Undoes the switch files, the settings entry and the link, and deletes the record and the marker
// last. A failure on the way returns early and leaves the record in place for another attempt.
FileDialogResult<DialogRestoreOutcome> switch_off(FileDialogRegistration& r) {
  for (SwitchFile kind : {SwitchFile::PlasmaEnvironment, SwitchFile::GtkMarker, SwitchFile::EnvironmentD}) {
    // A state that cannot be read is skipped here, so it does not keep the settings from being
    // restored.
    auto state = switch_file_state(r.paths, kind);
    if (state && *state == SwitchFileState::Ours)
      if (auto removed = remove_file(switch_file_path(r.paths, kind)); !removed)
        return std::unexpected(removed.error());
  }
  auto record = read_record(r.paths);
  if (!record) return std::unexpected(record.error());
  FileDialogResult<DialogRestoreOutcome> restored = DialogRestoreOutcome::NotInUse;
  if (!*record) {
    // Only without a record must the portal's folder be known; a record names its file, so
    // restoring works even if the service cannot be asked.
    auto folder = portal_settings_folder(r.paths);
    if (!folder) return std::unexpected(folder.error());
    restored = restore_portal_settings(r, settings_file(r.paths, *folder), std::nullopt);
    if (!restored) return restored;
  } else {
    restored = restore_portal_settings(r, (*record)->file, *record);
    if (!restored) return restored;
    if ((*record)->link)
      if (auto unlinked = remove_link_if_ours(*(*record)->link); !unlinked) return std::unexpected(unlinked.error());
  }
  if (auto removed = remove_file(record_path(r.paths)); !removed) return std::unexpected(removed.error());
  if (auto removed = remove_file(made_by_default_path(r.paths)); !removed) return std::unexpected(removed.error());
  return restored;
}

}  // namespace

// The meaning of path depends on the kind: a folder for PortalDirUnusable, a file for Symlink, and
// a file or a command name for Io. The other kinds do not use it.
std::string FileDialogError::text() const {
  switch (kind) {
    case Kind::Unavailable:
      return "Open and Save dialogs can be changed only in the installed package, not the Flatpak.";
    case Kind::Symlink: return "Refusing to replace a symlink: " + path;
    case Kind::PortalDirUnusable:
      return "The desktop portal reads its settings only from " + path +
             " (XDG_DESKTOP_PORTAL_DIR), which cannot be used: " + reason;
    case Kind::PortalDirUnknown: return "Cannot tell where the desktop portal reads its settings: " + reason;
    case Kind::PortalDirChanged:
      return "The desktop portal now reads its settings from another folder. Turn Open and Save dialogs on again.";
    case Kind::Io: return path + ": " + reason;
  }
  return {};
}

// Splits at colons, keeps the order and returns lower case: "ubuntu:GNOME" gives "ubuntu" and
// "gnome". A null pointer or text that is not UTF-8 gives no names.
std::vector<std::string> portal_desktop_names(const char* current_desktop) {
  std::vector<std::string> names;
  if (current_desktop == nullptr || !g_utf8_validate(current_desktop, -1, nullptr)) return names;
  std::string_view rest(current_desktop);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view piece = rest.substr(0, colon);
    // The names become part of file names, so a piece with any other character, such as "/" or
    // ".", is dropped whole and not repaired.
    const bool kept = !piece.empty() && std::ranges::all_of(piece, [](char c) {
      return g_ascii_isalnum(c) || c == '-' || c == '_';
    });
    if (kept) {
      std::string name(piece);
      for (char& c : name) c = g_ascii_tolower(c);
      names.push_back(std::move(name));
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return names;
}

FileDialogRegistration FileDialogRegistration::for_session(fs::path settings, bool sandboxed) {
  FileDialogRegistration r;
  r.paths.settings = std::move(settings);
  r.paths.config_home = g_get_user_config_dir();
  // Configuration folders come before data folders, and the first match wins in the searches, so
  // administrators' settings outrank packaged ones. The fixed folders at the end of each group may
  // repeat an entry, which only means a second look.
  for (const char* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir) r.paths.system_dirs.emplace_back(*dir);
  r.paths.system_dirs.emplace_back("/etc");
  for (const char* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) r.paths.system_dirs.emplace_back(*dir);
  r.paths.system_dirs.emplace_back("/usr/share");
  r.paths.desktops = portal_desktop_names(g_getenv("XDG_CURRENT_DESKTOP"));
  r.sandboxed = sandboxed;
  r.from_image = running_from_appdir();
  return r;
}

fs::path switch_file_path(const FileDialogPaths& paths, SwitchFile kind) {
  switch (kind) {
    case SwitchFile::PlasmaEnvironment: return paths.config_home / "plasma-workspace" / "env" / "tidewell-file-dialogs.sh";
    case SwitchFile::GtkMarker: return paths.settings / "file-dialogs" / "gtk-apps";
    case SwitchFile::EnvironmentD: return paths.config_home / "environment.d" / "60-tidewell-file-dialogs.conf";
  }
  return {};
}

// These texts also serve as the proof of ownership in switch_file_state. If one is changed, files
// already written with the old text count as foreign, and switch_off no longer removes them.
std::string_view switch_file_contents(SwitchFile kind) {
  switch (kind) {
    case SwitchFile::PlasmaEnvironment:
      return "# Open and Save dialogs of KDE apps go to the desktop portal, which sends them to\n"
             "# Tidewell. Set by Tidewell (Settings > Default apps); Restore removes it.\n"
             "export PLASMA_INTEGRATION_USE_PORTAL=1\n";
    case SwitchFile::GtkMarker:
      return "# Open and Save dialogs of GTK 3 apps go to the desktop portal, which sends them\n"
             "# to Tidewell: while this file is here, Tidewell's environment generator\n"
             "# sets GTK_USE_PORTAL=1 at login. Set by Tidewell (Settings > Default apps);\n"
             "# Restore removes it.\n";
    case SwitchFile::EnvironmentD:
      return "# Open and Save dialogs of GTK 3 apps go to the desktop portal, which sends them\n"
             "# to Tidewell. Set by Tidewell (Settings > Default apps); Restore removes it.\n"
             "GTK_USE_PORTAL=1\n";
  }
  return {};
}

// The registration is taken by value, so facts resolved here do not reach the caller's copy and
// are asked afresh next time. The number returned is that of outcome_bits.
FileDialogResult<int> enable_file_dialogs(FileDialogRegistration r) {
  std::lock_guard hold(file_dialog_lock());
  resolve_facts(r);
  if (auto applied = apply_file_dialogs(r); !applied) return std::unexpected(applied.error());
  return outcome_bits(r.paths);
}

// Differs from enable_file_dialogs in two ways: it returns 4 when there is nothing to do or the
// installation cannot do it, and it leaves a marker when this call was the one that switched the
// dialogs on.
FileDialogResult<int> enable_file_dialogs_for_default(FileDialogRegistration r) {
  std::lock_guard hold(file_dialog_lock());
  resolve_facts(r);
  if (unsupported_here(r)) return 4;
  if (entry_in_effect(r)) {
    if (!switch_files_pending(r.paths)) return 4;
    if (auto applied = apply_file_dialogs(r); !applied) return std::unexpected(applied.error());
    return outcome_bits(r.paths);
  }
  // Has to be asked before applying, since that writes the record. A record already there means an
  // earlier switch, which undoing the default must not take back, so no marker is written.
  const bool recorded = is_regular_following(record_path(r.paths));
  if (auto applied = apply_file_dialogs(r); !applied) return std::unexpected(applied.error());
  if (!recorded)
    if (auto marked = write_file(made_by_default_path(r.paths), kMadeByDefault); !marked)
      return std::unexpected(marked.error());
  return outcome_bits(r.paths);
}

FileDialogResult<DialogRestoreOutcome> disable_file_dialogs(FileDialogRegistration r) {
  std::lock_guard hold(file_dialog_lock());
  resolve_facts(r);
  return switch_off(r);
}

FileDialogResult<bool> undo_file_dialogs_for_default(FileDialogRegistration r) {
  std::lock_guard hold(file_dialog_lock());
  resolve_facts(r);
  if (unsupported_here(r)) return false;
  // Without the marker the dialogs were not switched on through the default, so they stay as they
  // are and false is returned.
  if (!is_regular_following(made_by_default_path(r.paths))) return false;
  // This also deletes the marker, so a second call returns false.
  if (auto off = switch_off(r); !off) return std::unexpected(off.error());
  return true;
}

// Restarts the portal only if it is running, then checks that it came back and still reads its
// settings from the same folder.
FileDialogResult<RestartOutcome> restart_desktop_portal(FileDialogRegistration r) {
  std::lock_guard hold(file_dialog_lock());
  resolve_facts(r);
  if (unsupported_here(r)) return std::unexpected(Error{Kind::Unavailable, {}, {}});
  if (r.paths.portal_dir.kind == PortalDir::Kind::Unknown)
    return std::unexpected(Error{Kind::PortalDirUnknown, {}, r.paths.portal_dir.reason});
  // Keeps two outcomes apart: an error means that systemctl could not be run, while false is its
  // answer to the verb.
  auto systemctl = [](std::string_view verb) -> FileDialogResult<bool> {
    auto ran = run_systemctl(verb);
    if (!ran) return std::unexpected(Error{Kind::Io, "systemctl", system_error_text(ran.error())});
    return *ran;
  };
  auto active = systemctl("is-active");
  if (!active) return std::unexpected(active.error());
  if (!*active) return RestartOutcome::NotRunning;
  auto restarted = systemctl("try-restart");
  if (!restarted) return std::unexpected(restarted.error());
  if (!*restarted) return std::unexpected(Error{Kind::Io, "systemctl", "xdg-desktop-portal.service could not be restarted"});
  // A successful restart command does not prove that the service stayed up, so its state is asked
  // once more.
  auto again = systemctl("is-active");
  if (!again) return std::unexpected(again.error());
  if (!*again) return std::unexpected(Error{Kind::Io, "systemctl", "xdg-desktop-portal.service did not start again"});
  if (r.paths.portal_dir.kind != PortalDir::Kind::Fixed) return RestartOutcome::Restarted;
  auto now = portal_service_environment();
  if (!now) return std::unexpected(Error{Kind::PortalDirUnknown, {}, now.error()});
  const std::optional<std::string>& before = r.paths.portal_dir.folder;
  // The settings were written for the folder known before the restart. It matches if neither side
  // names a folder or both name the same one; if only one does, the portal now looks elsewhere and
  // the error asks for a new switch.
  if ((!before && !*now) || (before && *now && same_file(*before, **now))) return RestartOutcome::Restarted;
  return std::unexpected(Error{Kind::PortalDirChanged, {}, {}});
}

// Only reads and reports no errors: where something cannot be determined, the status returns with
// the fields filled so far.
FileDialogStatus file_dialog_status(FileDialogRegistration r) {
  std::lock_guard hold(file_dialog_lock());
  resolve_facts(r);
  FileDialogStatus status;
  status.available = !unsupported_here(r);
  status.active = entry_in_effect(r);
  status.gtk3 = toolkit_state(session_running(r.paths), switch_file_state(r.paths, SwitchFile::GtkMarker),
                              "GTK_USE_PORTAL");
  status.kde = toolkit_state(on_kde(r.paths), switch_file_state(r.paths, SwitchFile::PlasmaEnvironment),
                             "PLASMA_INTEGRATION_USE_PORTAL");
  auto folder = portal_settings_folder(r.paths);
  if (!folder) return status;
  // Searches existing files only, unlike settings_file, which also names a file still to be
  // created.
  std::optional<fs::path> file =
      *folder ? find_portal_settings(**folder, r.paths.desktops)
              : find_portal_settings(r.paths.config_home / "xdg-desktop-portal", r.paths.desktops);
  // System settings count only if the user has no file and no custom folder is set, the same rule
  // by which write_portal_settings picks its starting text.
  if (!file && !*folder) file = find_system_portal_settings(r.paths.system_dirs, r.paths.desktops);
  if (!file) return status;
  auto text = read_text(*file);
  if (!text || !*text) return status;
  std::optional<std::string> value = preferred_value(**text, kFileChooserPortalKey);
  // A file without an entry for the file chooser falls back on its "default" entry. An entry that
  // is there but empty does not.
  if (!value) value = preferred_value(**text, "default");
  if (value) status.backend = first_backend(*value);
  return status;
}

// Replaces the environment.d file with the GTK marker and returns true only if that file was
// removed. A file the user has edited is not ours and stays.
FileDialogResult<bool> migrate_gtk_environment_file(FileDialogRegistration r) {
  std::lock_guard hold(file_dialog_lock());
  resolve_facts(r);
  auto legacy = switch_file_state(r.paths, SwitchFile::EnvironmentD);
  if (!legacy) return std::unexpected(legacy.error());
  if (*legacy != SwitchFileState::Ours) return false;
  auto marker = switch_file_state(r.paths, SwitchFile::GtkMarker);
  if (!marker) return std::unexpected(marker.error());
  // With a foreign file in the marker's place nothing is moved, so the old file goes on setting
  // the variable.
  if (*marker == SwitchFileState::Foreign) return false;
  // The marker is written before the old file is deleted. If the deletion fails, both exist and
  // the next call finds the marker in place and only has to delete.
  if (*marker == SwitchFileState::Absent)
    if (auto written = write_file(switch_file_path(r.paths, SwitchFile::GtkMarker),
                                  switch_file_contents(SwitchFile::GtkMarker));
        !written)
      return std::unexpected(written.error());
  if (auto removed = remove_file(switch_file_path(r.paths, SwitchFile::EnvironmentD)); !removed)
    return std::unexpected(removed.error());
  return true;
}

}  // namespace tw
